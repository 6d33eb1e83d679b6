#pragma once

// The event editor as a test finds it in the dialog route that opened it.

#include "app/features/calendar/editor/dialog/event_editor.h"
#include "app/ui/dialogs.h"

#include <QCoreApplication>
#include <QEvent>

namespace quorin::test {

// Runs what is posted, the deferred deletions included.
inline void flushEditorEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The editor inside `route` once it is built; none without a route.
inline event_editor::EventEditor *editorIn(ui::ModalDialogRoute *route)
{
    flushEditorEvents();
    return route ? route->findChild<event_editor::EventEditor *>() : nullptr;
}

} // namespace quorin::test
