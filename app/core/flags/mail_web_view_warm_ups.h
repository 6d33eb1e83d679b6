#pragma once

// The builders of the hidden web views that the main window keeps ready for the mail
// screens: one mail body view per tab and the compose window. The mail screens register
// them; while none is registered the shell makes no web view.

#include "app/core/tab_type.h"

#include <functional>

class QWidget;

namespace quorin {

struct MailWebViewWarmUps {
    // A hidden mail body view for `tab`, loaded with "about:blank", `width` wide.
    std::function<QWidget *(TabType tab, double width, QWidget *parent)> mailBodyView;
    // A hidden compose window loaded with "about:blank".
    std::function<QWidget *(QWidget *parent)> composeWindow;
};

void setMailWebViewWarmUps(MailWebViewWarmUps builders);
const MailWebViewWarmUps &mailWebViewWarmUps();

} // namespace quorin
