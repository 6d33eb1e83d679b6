/*
 * Asks whether a change to a recurring event or task applies to one occurrence, the following ones
 * too, or the whole series. Row taps and arrow keys go through choose, which stores the scope and
 * repaints the marks; confirm passes the stored scope to the task or event callback.
 * askRecurringEditScope wraps the dialog for callers that want either a scope or a cancellation,
 * and tells the two apart by a flag shared between the confirm callback and the route's
 * destruction.
 */
#include "app/features/calendar/editor/recurring_edit_dialog.h"

#include "app/core/guarded_call.h"
#include "app/features/calendar/editor/choice_box.h"
#include "app/ui/dialogs.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPainter>
#include <QVBoxLayout>

#include <array>

namespace quorin::calendar_editor {

using namespace quorin::ui;

namespace {

// The order of the rows, and also the table that chooseNext and choosePrevious index with the
// enum's numeric value. Positions here therefore have to match the enumerators' values.
constexpr std::array kScopes{RecurringEditScope::thisOnly, RecurringEditScope::thisAndFollowing,
                             RecurringEditScope::all};

// The radio mark of a row: a 20 px ring of a 2 px line, in the primary colour around a
// 10 px dot for the chosen row, for the others in the text colour at 40 % (the outline
// colour is the dialog's own fill).
class RadioMark : public QWidget {
public:
    RadioMark()
    {
        // Lets a click on the mark reach the row button beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        onStyleChanged(this, [this] {
            setFixedSize(ipx(20), ipx(20));
            update();
        });
    }
    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        update();
    }
    bool isChosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double line = px(2);
        // A pen is centred on its path, so the ring moves in by half a line: 20 px with a 2 px
        // line draws from 1 to 19, and the outer edge is not cut off.
        const QRectF ring = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
        const QColor color = m_chosen ? currentPrimaryColor() : withAlpha(themeOutlineVariantColor(), 0.4);
        painter.setPen(QPen(color, line));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);
        if (m_chosen) {
            const double dot = px(10);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            // Centred by stepping back half the dot from the middle: 10 - 5 = 5, so the dot covers
            // 5 to 15 of the 20 px.
            painter.drawEllipse(QRectF(QRectF(rect()).center() - QPointF(dot / 2, dot / 2), QSizeF(dot, dot)));
        }
    }

private:
    bool m_chosen = false;
};

QuorinButton *wideButton(std::optional<ThemeColor> fill)
{
    // The shared shape of OK and Cancel; only the fill differs, and nullopt leaves it unset. The
    // button gets its parent when the caller adds it to the column.
    QuorinButtonStyle look;
    look.height = 36;
    look.padding = QMarginsF(8, 5, 8, 5);
    look.borderRadius = 8;
    look.backgroundColor = fill;
    look.cursor = Qt::PointingHandCursor;
    return new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity);
}

} // namespace

QString recurringEditScopeLabel(RecurringEditScope scope, bool isTask)
{
    // Without a default case, compilers can warn when a new scope lacks a label. The empty string
    // after the switch is for values outside the enum.
    switch (scope) {
    case RecurringEditScope::thisOnly:
        return isTask ? QStringLiteral("This task only") : QStringLiteral("This event only");
    case RecurringEditScope::thisAndFollowing:
        return isTask ? QStringLiteral("This and following tasks") : QStringLiteral("This and following events");
    case RecurringEditScope::all:
        return isTask ? QStringLiteral("All tasks") : QStringLiteral("All events");
    }
    return {};
}

RecurringEditDialog::RecurringEditDialog(bool isTask, ScopeCallback onTaskScope, ScopeCallback onEventScope,
                                         QWidget *parent)
    : QWidget(parent), m_isTask(isTask), m_onTaskScope(std::move(onTaskScope)), m_onEventScope(std::move(onEventScope))
{
    auto *column = new QVBoxLayout(this);
    styleMargins(this, column, QMarginsF(16, 20, 16, 16));
    column->setSpacing(0);
    m_title = new TextLabel(isTask ? QStringLiteral("Edit recurring task") : QStringLiteral("Edit recurring event"),
                            [] { return boldTextStyle(themeTitleMediumStyle()); }, ThemeColor(&themeOutlineVariantColor));
    column->addWidget(m_title);
    addStyledSpacing(this, column, 12);

    for (RecurringEditScope scope : kScopes) {
        QuorinButtonStyle look;
        look.height = 36;
        look.padding = QMarginsF(4, 0, 8, 0);
        look.borderRadius = 6;
        look.hoverColor = ThemeColor(&themeScrimColor, 0.5);
        look.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        look.cursor = Qt::PointingHandCursor;
        auto *rowButton = new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity);
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        styleSpacing(content, line, 10);
        auto *mark = new RadioMark;
        line->addWidget(mark, 0, Qt::AlignVCenter);
        line->addWidget(new TextLabel(recurringEditScopeLabel(scope, isTask), [] { return bodyLargeTextStyle(); },
                                      ThemeColor(&themeOutlineVariantColor)),
                        1);
        rowButton->setChild(content);
        // The scope is captured by value, since the loop variable is gone by the time of a tap.
        rowButton->onTap = [this, scope] { choose(scope); };
        column->addWidget(rowButton);
        // Buttons and marks are appended in kScopes order; refresh relies on mark i belonging to
        // kScopes[i].
        m_rows << rowButton;
        m_marks << mark;
    }
    addStyledSpacing(this, column, 16);

    m_ok = wideButton(ThemeColor(&currentPrimaryColor));
    auto *okContent = new QWidget;
    auto *okLine = new QHBoxLayout(okContent);
    okLine->setContentsMargins(0, 0, 0, 0);
    m_okLabel = new TextLabel(QStringLiteral("OK"), [] { return labelLargeTextStyle(); }, ThemeColor(&themeOnPrimaryColor));
    m_okLabel->setAlignment(Qt::AlignCenter);
    m_spinner = new LoadingSpinner(18, ThemeColor(&themeOnPrimaryColor));
    // Label and spinner share the button's line, and setBusy shows one of them at a time. The
    // dialog starts idle, so the spinner starts hidden.
    m_spinner->hide();
    okLine->addWidget(m_okLabel, 1, Qt::AlignCenter);
    okLine->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_ok->setChild(okContent);
    QuorinButtonTooltip keys;
    keys.location = QuorinButtonTooltipLocation::none;
    QuorinButtonTooltipItem enter({LogicalKey::enter}, QStringLiteral("OK"));
    QuorinButtonTooltipItem down({LogicalKey::arrowDown}, QString());
    // The arrow items carry their own actions, which move the choice without confirming it.
    down.action = [this] {
        chooseNext();
        return true;
    };
    QuorinButtonTooltipItem up({LogicalKey::arrowUp}, QString());
    up.action = [this] {
        choosePrevious();
        return true;
    };
    keys.items = {enter, down, up};
    m_ok->setOptions(keys);
    m_ok->onTap = [this] { confirm(); };
    column->addWidget(m_ok);
    addStyledSpacing(this, column, 8);

    m_cancel = wideButton(std::nullopt);
    auto *cancelLabel = new TextLabel(QStringLiteral("Cancel"), [] { return labelLargeTextStyle(); },
                                      ThemeColor(&themeOutlineVariantColor));
    cancelLabel->setAlignment(Qt::AlignCenter);
    m_cancel->setChild(cancelLabel);
    m_cancel->onTap = [this] { cancel(); };
    column->addWidget(m_cancel);
    // Runs last, once the marks exist, so that the initial choice shows without a tap.
    refresh();
}

QString RecurringEditDialog::titleText() const
{
    return m_title->text();
}

void RecurringEditDialog::choose(RecurringEditScope scope)
{
    m_chosen = scope;
    refresh();
}

void RecurringEditDialog::chooseNext()
{
    // Wraps from the last scope to the first: (2 + 1) % 3 = 0.
    choose(kScopes[(int(m_chosen) + 1) % kScopes.size()]);
}

void RecurringEditDialog::choosePrevious()
{
    // The size is added before 1 is taken off because the arithmetic is unsigned. From the first
    // scope, (0 + 3 - 1) % 3 = 2 is the last one; a bare 0 - 1 would wrap to a huge number.
    choose(kScopes[(int(m_chosen) + kScopes.size() - 1) % kScopes.size()]);
}

void RecurringEditDialog::confirm()
{
    // Ignores a second confirm that arrives while the callback is still running, so one answer is
    // not reported twice.
    if (m_busy)
        return;
    setBusy(true);
    const QPointer<RecurringEditDialog> self(this);
    const ScopeCallback &callback = m_isTask ? m_onTaskScope : m_onEventScope;
    // The callback closes the dialog (and may delete it) before it applies the change.
    if (callback) {
        // The callback is a member and may delete the dialog during its own call. The copy keeps
        // the running function and its captures alive until it returns.
        const ScopeCallback keep = callback;
        keep(m_chosen);
    }
    // Touches the members only if the dialog outlived the callback; it then becomes usable again.
    if (self)
        setBusy(false);
}

void RecurringEditDialog::cancel()
{
    // Calls neither scope callback. In askRecurringEditScope the cancellation is noticed when the
    // route is destroyed.
    closeDialogOf(this);
}

void RecurringEditDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_okLabel->setVisible(!busy);
    m_spinner->setVisible(busy);
}

void RecurringEditDialog::refresh()
{
    // The cast holds because the constructor puts nothing but RadioMark objects into m_marks.
    for (qsizetype i = 0; i < m_marks.size(); ++i)
        static_cast<RadioMark *>(m_marks[i])->setChosen(kScopes[i] == m_chosen);
}

ModalDialogRoute *showRecurringEditDialog(bool isTask, RecurringEditDialog::ScopeCallback onTaskScope,
                                          RecurringEditDialog::ScopeCallback onEventScope)
{
    AppDialogOptions options;
    options.size = QSizeF(RecurringEditDialog::kWidth, 0);
    options.fitContent = true;
    // The builder captures copies of the callbacks, so it does not depend on this function's
    // arguments staying alive.
    return showAppDialog([=] { return new RecurringEditDialog(isTask, onTaskScope, onEventScope); }, options);
}

void askRecurringEditScope(bool isTask, RecurringEditDialog::ScopeCallback onConfirm, std::function<void()> onCancel)
{
    // The confirm callback is made before the dialog it has to close exists. It therefore shares a
    // holder for the route, which is filled in once the dialog is shown; the QPointer inside turns
    // null when the route is deleted.
    auto route = std::make_shared<QPointer<ModalDialogRoute>>();
    auto answered = std::make_shared<bool>(false);
    const RecurringEditDialog::ScopeCallback confirm = [route, answered, onConfirm](RecurringEditScope scope) {
        *answered = true;
        // The flag is already set at this point, because closing may destroy the route and the
        // handler below would otherwise report a cancellation. The dialog closes before onConfirm
        // runs, so the change is applied without it in the way.
        if (*route)
            (*route)->close();
        if (onConfirm)
            onConfirm(scope);
    };
    *route = showRecurringEditDialog(isTask, isTask ? confirm : RecurringEditDialog::ScopeCallback(),
                                     isTask ? RecurringEditDialog::ScopeCallback() : confirm);
    // With no dialog there is nobody to answer, so this counts as a cancellation and nothing is
    // connected.
    if (!*route) {
        if (onCancel)
            onCancel();
        return;
    }
    // Destruction of the route covers the ways of leaving without a choice, not just the Cancel
    // button. After a confirm the flag is true and onCancel stays silent, so a caller gets one of
    // the two callbacks, not both.
    QObject::connect(route->data(), &QObject::destroyed, guarded("recurring edit dialog closed", [answered, onCancel] {
        if (!*answered && onCancel)
            onCancel();
    }));
}

} // namespace quorin::calendar_editor
