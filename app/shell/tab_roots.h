#pragma once

#include "app/core/tab_type.h"

#include <QString>

class QWidget;

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

// What a tab shows while it has nothing of its own to show: the connect card of its kind
// of account (title, body and button), or a plain line of text.
struct TabEmptyState {
    QString title;
    QString body;
    QString buttonLabel; // empty: no connect card, only the title as a line of text
};
TabEmptyState tabEmptyState(TabType tab);

// The root screen of a tab: the task tab, the calendar screen, the mail tab, the inbox
// side beside the calendar pane for home and inbox; the other tabs show their empty
// state, global is an empty 0 by 0 page.
QWidget *tabRootFor(TabType tab, state::ProviderContainer &providers, QWidget *parent = nullptr);

// Opens the settings window on its integration page. The program has no settings window
// yet, so there is nothing to open.
void openIntegrationSettings();

} // namespace quorin::shell
