#pragma once

#include "app/features/preferences/ui/settings_widgets.h"

namespace quorin::preferences {

// The content theme of mail bodies, each mail account's colour and its default signature.
class MailSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    MailSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent = nullptr);

protected:
    void build(QVBoxLayout *column) override;
};

} // namespace quorin::preferences
