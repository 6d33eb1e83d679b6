/*
 * Asks for confirmation before a deletion and follows the caller's coroutine while it runs. Delete
 * leads to confirm(), which turns the dialog busy, awaits that coroutine and then closes the
 * surrounding ModalDialogRoute; Cancel goes straight to closing. confirmDeleteEvent uses the same
 * dialog as a plain question: its coroutine only reports the answer, and the route's closed signal
 * reports a refusal if there was no answer before.
 */
#include "app/features/calendar/editor/event/delete_event_dialog.h"

#include "app/core/guarded_call.h"
#include "app/core/start_task.h"
#include "app/ui/dialogs.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace quorin::event_popup {

using namespace quorin::ui;

namespace {

QuorinButton *dialogButton()
{
    QuorinButtonStyle look;
    look.height = 36;
    look.padding = QMarginsF(8, 5, 8, 5);
    look.borderRadius = 8;
    look.hoverColor = ThemeColor(&themeScrimColor, 0.5);
    look.cursor = Qt::PointingHandCursor;
    return new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity);
}

} // namespace

DeleteEventDialog::DeleteEventDialog(std::function<QCoro::Task<>()> onConfirm, QWidget *parent)
    : QWidget(parent), m_onConfirm(std::move(onConfirm))
{
    auto *column = new QVBoxLayout(this);
    styleMargins(this, column, QMarginsF(16, 24, 16, 16));
    column->setSpacing(0);
    auto *title = new TextLabel(TextSpan::plain(QStringLiteral("Are you sure?")),
                                [] { return boldTextStyle(themeTitleMediumStyle()); },
                                ThemeColor(&themeOutlineVariantColor), Qt::AlignHCenter);
    column->addWidget(title);
    addStyledSpacing(this, column, 12);
    auto *message = new TextLabel(TextSpan::plain(QStringLiteral("This will delete the event and cannot be undone.")),
                                  [] { return bodyLargeTextStyle(); }, ThemeColor(&themeOutlineVariantColor),
                                  Qt::AlignHCenter);
    column->addWidget(message);
    addStyledSpacing(this, column, 20);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    styleSpacing(this, row, 8);
    m_cancel = dialogButton();
    auto *cancelLabel = new TextLabel(QStringLiteral("Cancel"), [] { return labelLargeTextStyle(); },
                                      ThemeColor(&themeOutlineVariantColor));
    cancelLabel->setAlignment(Qt::AlignCenter);
    m_cancel->setChild(cancelLabel);
    m_cancel->onTap = [this] { cancel(); };
    m_delete = dialogButton();
    // Label and spinner share the button's content, and setBusy shows one of them at a time. The
    // spinner starts hidden to match m_busy being false.
    auto *deleteContent = new QWidget;
    auto *deleteLine = new QHBoxLayout(deleteContent);
    deleteLine->setContentsMargins(0, 0, 0, 0);
    m_deleteLabel = new TextLabel(QStringLiteral("Delete"), [] { return labelLargeTextStyle(); },
                                  ThemeColor(&schemeAccentColor));
    m_deleteLabel->setAlignment(Qt::AlignCenter);
    m_spinner = new LoadingSpinner(18, ThemeColor(&schemeAccentColor));
    m_spinner->hide();
    deleteLine->addWidget(m_deleteLabel, 1, Qt::AlignCenter);
    deleteLine->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_delete->setChild(deleteContent);
    m_delete->onTap = [this] { confirm(); };
    row->addWidget(m_cancel, 1);
    row->addWidget(m_delete, 1);
    column->addLayout(row);
}

void DeleteEventDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_deleteLabel->setVisible(!busy);
    m_spinner->setVisible(busy);
}

// The dialog is only the content of a route, so it looks for the nearest one among its parents.
// Without a route above it nothing happens.
void DeleteEventDialog::closeOwnDialog()
{
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *route = qobject_cast<ModalDialogRoute *>(up)) {
            route->close();
            return;
        }
    }
}

void DeleteEventDialog::confirm()
{
    // Further taps are ignored while a deletion runs, so it cannot be started twice at once.
    if (m_busy)
        return;
    ++m_runs;
    setBusy(true);
    // Cancel still works during the deletion, so the dialog may be gone when the coroutine
    // resumes.
    QPointer<DeleteEventDialog> guard(this);
    // The lambda takes its values as parameters instead of capturing them. Parameters are copied
    // into the coroutine's frame, whereas captures would die with the lambda object when confirm()
    // returns. The copied callback also does not depend on the dialog staying alive.
    auto run = [](QPointer<DeleteEventDialog> dialog, std::function<QCoro::Task<>()> onConfirm) -> QCoro::Task<> {
        if (onConfirm) {
            auto confirming = onConfirm();
            co_await confirming;
        }
        if (!dialog)
            co_return;
        // Busy is cleared first because the dialog may not outlive the closing of its route.
        dialog->setBusy(false);
        dialog->closeOwnDialog();
    };
    // A failed deletion leaves the dialog busy; Cancel still closes it.
    startTask(run(guard, m_onConfirm), "deleting after the confirmation");
}

void DeleteEventDialog::cancel()
{
    closeOwnDialog();
}

ModalDialogRoute *showDeleteEventDialog(std::function<QCoro::Task<>()> onConfirm)
{
    AppDialogOptions options;
    options.size = QSizeF(DeleteEventDialog::kWidth, 0);
    options.fitContent = true;
    return showAppDialog([onConfirm] { return new DeleteEventDialog(onConfirm); }, options);
}

ModalDialogRoute *confirmDeleteEvent(state::ProviderContainer &, const EventEntity &, TabType,
                                     std::function<void(bool confirmed)> done)
{
    // The Delete callback and the closed handler each hold a copy of answer, so the flag has to be
    // shared between them. After Delete the dialog closes as well, and the flag drops that second,
    // false answer.
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered, done](bool confirmed) {
        // The flag is set before done runs, so a done that itself closes the dialog cannot cause
        // another answer.
        if (*answered)
            return;
        *answered = true;
        if (done)
            done(confirmed);
    };
    // Finishes at once, so the dialog closes without waiting for whatever done starts.
    ModalDialogRoute *route = showDeleteEventDialog([answer]() -> QCoro::Task<> {
        answer(true);
        co_return;
    });
    // If no dialog could be shown, that counts as a refusal, and done hears it before this
    // function returns.
    if (!route) {
        answer(false);
        return nullptr;
    }
    QObject::connect(route, &Route::closed, route, guarded("delete event dialog closed", [answer](const QVariant &) { answer(false); }));
    return route;
}

} // namespace quorin::event_popup
