#pragma once

// The inbox panel as the home and inbox tabs show it: what it needs of the mail and chat
// screens (the quick views) and of the accounts, put together for one tab.

#include "app/core/startup/app_module.h"
#include "app/core/state/provider.h"
#include "app/core/tab_type.h"

#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

namespace quorin {
struct EventEntity;
struct LinkedMailEntity;
struct TaskEntity;
}

namespace quorin::ui {
struct HeaderAction;
struct KeyEventInfo;
}

namespace quorin::inbox {

// What the inbox screens add to the inbox module; the tabs build the panel themselves
// (createInboxPanel), so nothing more is registered.
void addInboxScreens(startup::AppModule &module);

// A mail's thread for a tab: the tab's mail target moves to it and the view shows it.
// `openerActions` stand at its header's end.
QWidget *mailThreadView(state::ProviderContainer &providers, const LinkedMailEntity &mail, TabType tab,
                        std::function<void()> close, std::function<bool(const ui::KeyEventInfo &)> keyProbe,
                        QList<ui::HeaderAction> openerActions = {});

// The event a task was made into, when its stored record reads.
std::optional<EventEntity> linkedEventOf(const TaskEntity &task);

} // namespace quorin::inbox

namespace quorin::inbox_ui {

struct InboxPanelDrag {
    // An inbox row dragged over the calendar pane, at a global position divided by the zoom.
    std::function<void(const QPointF &)> moved;
    // Dropped there: the pane offers to make a task or an event of the item.
    std::function<void(const QVariant &item, const QPointF &)> ended;
    // A suggestion chip of a row: the pane shows the slot and offers the quick-create popup
    // for it, its top-left corner at the global point.
    std::function<void(const QVariant &item, const QDateTime &start, const QDateTime &end, bool isAllDay, bool isEvent,
                       const QPoint &popupTopLeft)>
        suggested;
};

// The inbox panel of a home or inbox tab, with the mail and chat quick views.
QWidget *createInboxPanel(state::ProviderContainer &providers, TabType tab, InboxPanelDrag drag,
                          QWidget *parent = nullptr);

} // namespace quorin::inbox_ui
