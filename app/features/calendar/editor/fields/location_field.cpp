/*
 * Offers place names under a location line edit. LocationField sets up a LocationAutocomplete,
 * whose textEdited() sends typed text to searchPlaces(); that reports the text to the owner and
 * then looks up names. An answer that still fits the text waits in m_pending for the publish
 * timer, after which setOptions() and rebuildList() show it. The list sits in a box in the root's
 * overlay and shows only while the field has focus and there are options. Keys and hovering set
 * the highlight, and Enter or a tap ends in choose().
 */
#include "app/features/calendar/editor/fields/location_field.h"

#include "app/core/guarded_call.h"
#include "app/core/start_task.h"
#include "app/features/calendar/editor/fields/place_search.h"
#include "app/ui/button_tooltip.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin::calendar_editor {

using namespace quorin::ui;

namespace {

constexpr double kRowHeight = 36;
constexpr double kListMargin = 6;
constexpr int kVisibleRows = 5;
// Counted from the arrival of an answer, not from the keystroke: the search itself starts at once.
constexpr int kPublishDelayMs = 300;
constexpr int kInitialOptionsDelayMs = 100;
constexpr int kRefocusDelayMs = 500;

// The suggestion box: a rounded panel with the popup shadow, in the inverse-primary
// colour in the dark theme and the scrim colour in the light one.
class SuggestionBox : public QWidget {
public:
    SuggestionBox()
    {
        // Leaves the corners outside the rounded panel see-through.
        setAttribute(Qt::WA_TranslucentBackground);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The focus has to stay in the line edit: losing it hides the list.
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->viewport()->setAutoFillBackground(false);
        styleQtWidget(scroll->verticalScrollBar());
        layout->addWidget(scroll);
        onStyleChanged(this, [this] { update(); });
    }

    QScrollArea *scroll;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        const double radius = px(6);
        paintBoxShadow(painter, box, radius, popupShadow());
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, isDarkMode() ? themeInversePrimaryColor() : themeScrimColor());
    }
};

} // namespace

LocationAutocomplete::LocationAutocomplete(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new QLineEdit(this);
    m_text->setPlaceholderText(m_inputs.hint);
    m_text->setFrame(false);
    m_text->setEnabled(m_inputs.enabled);
    TextFieldLook look;
    if (m_inputs.textStyle)
        look.text = m_inputs.textStyle;
    look.horizontalPadding = 0;
    styleTextField(m_text, look);
    // The line edit's focus, mouse and key events are handled in eventFilter().
    m_text->installEventFilter(this);
    layout->addWidget(m_text);
    // textEdited comes only from the user's typing and not from setText(), so filling in the first
    // location or a chosen one starts no search.
    connect(m_text, &QLineEdit::textEdited, this,
            guarded("location field textEdited", [this](const QString &text) { textEdited(text); }));

    m_publish.setSingleShot(true);
    m_publish.setInterval(kPublishDelayMs);
    connect(&m_publish, &QTimer::timeout, this, guarded("location field timeout", [this] { setOptions(m_pending); }));

    // After the first frame: the current location is the text and the only suggestion.
    QPointer<LocationAutocomplete> self(this);
    QTimer::singleShot(0, this, guarded("location field timer", [self] {
        if (!self)
            return;
        // An empty location counts as none here, so the list does not open with a blank row.
        const std::optional<SelectOption> &initial = self->m_inputs.initialOption;
        if (initial && !initial->value.isEmpty()) {
            self->m_text->setText(initial->value);
            self->setOptions(QList<SelectOption>{*initial});
        } else {
            self->setOptions(std::nullopt);
        }
    }));
}

LocationAutocomplete::~LocationAutocomplete()
{
    m_publish.stop();
    // The root may be going away itself (its children first): the list only hides and
    // goes later; the root's overlay entries drop it when it is deleted.
    if (m_overlay) {
        m_overlay->hide();
        m_overlay->deleteLater();
    }
}

// Row heights plus the margin above and below: no option or one gives 48, three give 3 * 36 + 12 =
// 120, and from five on it stays at 192 and the list scrolls.
double LocationAutocomplete::listHeight(qsizetype count)
{
    if (count <= 1)
        return kRowHeight + 2 * kListMargin;
    if (count <= kVisibleRows)
        return count * kRowHeight + 2 * kListMargin;
    return kVisibleRows * kRowHeight + 2 * kListMargin;
}

// Null unless the box is in the overlay and visible, so a box kept for the next focus does not
// count.
QWidget *LocationAutocomplete::listBox() const
{
    return m_overlay && m_inserted && m_overlay->isVisible() ? m_overlay.data() : nullptr;
}

void LocationAutocomplete::setEnabledField(bool enabled)
{
    m_inputs.enabled = enabled;
    m_text->setEnabled(enabled);
}

void LocationAutocomplete::setOptions(std::optional<QList<SelectOption>> options)
{
    m_options = std::move(options);
    rebuildList();
}

// The highlight is the option's text and not its index, so it stays with the same place when the
// options are replaced. An empty text means that nothing is highlighted.
void LocationAutocomplete::setHighlight(const QString &value)
{
    m_highlight = value;
}

void LocationAutocomplete::textEdited(const QString &text)
{
    if (!m_inputs.search)
        return;
    auto running = m_inputs.search(text);
    startTask(this, std::move(running), "location suggestions",
              std::function<void(std::optional<QList<SelectOption>>)>([this, text](std::optional<QList<SelectOption>> found) {
                  // Requests overlap: an answer to a text the field no longer holds is
                  // stale and would list places for what the user typed before.
                  if (m_text->text() != text)
                      return;
                  // A search without a result becomes an empty list, which hides the box once it
                  // is published.
                  m_pending = found.value_or(QList<SelectOption>{});
                  // Starting a running timer begins its wait again, so answers that come 100 ms
                  // apart lead to one update, 300 ms after the last, with the newest options.
                  m_publish.start();
              }));
}

// Puts the option in the field, hides the list by clearing the options and reports the choice
// last. `option` must not point into m_options, since it is still read after they are cleared.
void LocationAutocomplete::choose(const SelectOption &option)
{
    m_text->setText(option.value);
    m_text->setCursorPosition(int(option.value.size()));
    setOptions(std::nullopt);
    if (m_inputs.onSelected)
        m_inputs.onSelected(option);
}

void LocationAutocomplete::moveHighlight(int step)
{
    if (!m_options || m_options->isEmpty())
        return;
    const qsizetype n = m_options->size();
    // Stays -1 when nothing is highlighted or the highlighted text is no longer among the options.
    qsizetype i = -1;
    for (qsizetype k = 0; k < n; ++k) {
        if ((*m_options)[k].value == m_highlight) {
            i = k;
            break;
        }
    }
    // In C++ the remainder of a negative number is negative, hence the added n. With four options,
    // a step down from index 3 gives 0 and a step up from 0 gives -1 + 4 = 3.
    const qsizetype next = (((i + step) % n) + n) % n;
    setHighlight((*m_options)[next].value);
}

void LocationAutocomplete::focusChanged(bool focused)
{
    // Set before the list is touched, because rebuildList() shows or hides it by this flag.
    m_hasFocus = focused;
    if (!focused) {
        removeOverlay();
        rebuildList();
        return;
    }
    // A field opened with a location already has that as its suggestion; the others get the
    // owner's initial options a moment after the focus comes.
    if (!m_inputs.initialOption) {
        QPointer<LocationAutocomplete> self(this);
        QTimer::singleShot(kInitialOptionsDelayMs, this, guarded("location field timer 2", [self] {
            if (self)
                self->setOptions(self->m_inputs.initialOptions);
        }));
    }
    insertOverlay();
    rebuildList();
}

bool LocationAutocomplete::eventFilter(QObject *watched, QEvent *event)
{
    return runGuarded("LocationAutocomplete::eventFilter", false, [&]() -> bool {
        if (watched != m_text)
            return QWidget::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::FocusIn:
            focusChanged(true);
            break;
        case QEvent::FocusOut:
            focusChanged(false);
            break;
        case QEvent::MouseButtonPress:
            // A press that arrives before the focus event sets the flag itself, as setOptions()
            // would otherwise keep the list hidden.
            if (!m_hasFocus) {
                m_hasFocus = true;
                setOptions(m_inputs.initialOptions);
            }
            break;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            switch (key->key()) {
            case Qt::Key_Down:
                if (m_options && !m_options->isEmpty()) {
                    // Also true when a highlight is left over from earlier options, so Down then
                    // starts again at the first one.
                    const bool none = std::none_of(m_options->begin(), m_options->end(),
                                                   [this](const SelectOption &o) { return o.value == m_highlight; });
                    if (none)
                        setHighlight(m_options->first().value);
                    else
                        moveHighlight(+1);
                }
                break;
            case Qt::Key_Up:
                // From no highlight the step lands on the second-to-last option (-1 - 1).
                moveHighlight(-1);
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Without a highlight Enter chooses nothing and the typed text stands.
                if (m_options && !m_highlight.isEmpty()) {
                    for (const SelectOption &option : std::as_const(*m_options)) {
                        if (option.value == m_highlight) {
                            // Copied because choose() clears m_options and still needs the option
                            // afterwards. The break then leaves the loop before the cleared list
                            // is read again.
                            const SelectOption chosen = option;
                            choose(chosen);
                            break;
                        }
                    }
                }
                break;
            case Qt::Key_Escape: {
                // Hides the list but keeps the text. The ancestors see the key too, so half a
                // second later the focus is put back on the field if it still exists.
                setOptions(QList<SelectOption>{});
                QPointer<QLineEdit> field(m_text);
                QTimer::singleShot(kRefocusDelayMs, this, guarded("location field timer 3", [field] {
                    if (field)
                        field->setFocus(Qt::OtherFocusReason);
                }));
                break;
            }
            default:
                break;
            }
            break;
        }
        default:
            break;
        }
        // Never taken: the field and its ancestors see every key as well.
        return QWidget::eventFilter(watched, event);
    });
}

// Without a root host there is nowhere to put the list, and the field works on as a plain text
// field. The box is made at the first call and used again later; m_inserted keeps it from being
// added twice.
void LocationAutocomplete::insertOverlay()
{
    if (!UiGlobals::hasRootHost())
        return;
    RootHost *root = UiGlobals::rootHost();
    if (!m_overlay)
        m_overlay = new SuggestionBox;
    if (m_inserted)
        return;
    OverlayPlacement placement;
    QPointer<LocationAutocomplete> self(this);
    placement.place = [self] {
        if (self)
            self->placeList();
    };
    placement.follow = m_text;
    root->addOverlay(m_overlay, placement);
    m_inserted = true;
}

// Takes the box out of the root but does not delete it, so the next focus can insert it again.
void LocationAutocomplete::removeOverlay()
{
    if (m_overlay && m_inserted && UiGlobals::hasRootHost())
        UiGlobals::rootHost()->removeOverlay(m_overlay);
    m_inserted = false;
    if (m_overlay)
        m_overlay->hide();
}

void LocationAutocomplete::placeList()
{
    if (!m_overlay || !m_overlay->parentWidget())
        return;
    // mapTo() needs an ancestor of the field, which the box's parent may not be, so the position
    // goes by way of the window that both share.
    const QPoint topLeft = m_text->mapTo(m_overlay->parentWidget()->window(), QPoint(0, 0));
    const QPoint inParent = m_overlay->parentWidget()->mapFrom(m_overlay->parentWidget()->window(), topLeft);
    const int count = m_options ? int(m_options->size()) : 0;
    // The offset counts from the field's top left corner, so it has to cover the field's own
    // height for the list to lie under it.
    m_overlay->setGeometry(inParent.x() + ipx(m_inputs.overlayOffset.x()), inParent.y() + ipx(m_inputs.overlayOffset.y()),
                           width(), ipx(listHeight(count)));
}

// Brings the box in line with m_options and m_hasFocus; whatever changes either of them has to
// call this afterwards. The rows are made anew each time.
void LocationAutocomplete::rebuildList()
{
    const bool shown = m_options && m_hasFocus && !m_options->isEmpty();
    if (!shown) {
        m_rows.clear();
        if (m_overlay)
            m_overlay->hide();
        return;
    }
    if (!m_inserted)
        insertOverlay();
    // Still null when there is no root host to hold the box.
    if (!m_overlay)
        return;
    // The cast holds because insertOverlay(), the one place that creates the box, makes a
    // SuggestionBox.
    auto *box = static_cast<SuggestionBox *>(m_overlay.data());
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setSpacing(0);
    styleMargins(content, rows, QMarginsF(0, kListMargin, 0, kListMargin));
    m_rows.clear();
    QPointer<LocationAutocomplete> self(this);
    for (const SelectOption &option : std::as_const(*m_options)) {
        QuorinButtonStyle look;
        look.height = kRowHeight;
        look.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        look.hoverColor = ThemeColor(&themeOutlineColor, 0.3);
        look.cursor = Qt::PointingHandCursor;
        auto *row = new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity, content);
        // A row that took the focus on a press would trigger the field's focus-out, and the list
        // would be hidden before the tap is done.
        row->setFocusPolicy(Qt::NoFocus);
        QWidget *child = option.child ? option.child() : nullptr;
        if (!child) {
            auto *label = new TextLabel(option.value, [] { return bodySmallTextStyle(); }, ThemeColor(&themeOutlineVariantColor));
            label->setMaxLines(2);
            child = label;
        }
        row->setChild(child);
        const QString value = option.value;
        // When the pointer leaves a row the highlight is cleared, so Enter then chooses nothing
        // until a key or the pointer sets it again.
        row->onHoverChanged = [self, value](bool hovered) {
            if (self)
                self->setHighlight(hovered ? value : QString());
        };
        // A copy for the handler, which can outlive the current m_options.
        const SelectOption chosen = option;
        row->onTap = [self, chosen] {
            if (self)
                self->choose(chosen);
        };
        rows->addWidget(row);
        m_rows << row;
    }
    rows->addStretch(1);
    // setWidget() deletes the widget it replaces at once. Taking the old content out first lets it
    // go later from the event loop, in case one of its rows is still handling an event.
    QWidget *old = box->scroll->takeWidget();
    box->scroll->setWidget(content);
    // Has to come after setWidget(), which turns the fill on; the content would otherwise cover
    // the painted panel.
    content->setAutoFillBackground(false);
    if (old)
        old->deleteLater();
    placeList();
    m_overlay->show();
    m_overlay->raise();
}

LocationField::LocationField(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    LocationAutocomplete::Inputs config;
    config.enabled = m_inputs.enabled;
    if (m_inputs.initialText)
        config.initialOption = SelectOption{*m_inputs.initialText, {}};
    const bool large = m_inputs.large;
    // The owner's style wins; otherwise the size of the field decides between the two built-in
    // ones.
    config.textStyle = m_inputs.textStyle ? m_inputs.textStyle
                                          : std::function<TextStyle()>([large] {
                                                return large ? titleSmallTextStyle() : bodyMediumTextStyle();
                                            });
    // Without an offset from the owner the list starts 52 below the top of a large field and 40
    // below that of a small one.
    config.overlayOffset = m_inputs.overlayOffset.value_or(QPointF(0, large ? 52 : 40));
    config.goAction = large;
    config.hint = QStringLiteral("Location");
    QPointer<LocationField> self(this);
    config.search = [self](QString text) -> QCoro::Task<std::optional<QList<SelectOption>>> {
        // This lambda is not a coroutine itself but passes on the task of one, so no suspended
        // coroutine depends on its captures. The inner one, which stands in when the field is
        // gone, captures nothing.
        if (!self)
            return [] () -> QCoro::Task<std::optional<QList<SelectOption>>> { co_return std::nullopt; }();
        return self->searchPlaces(std::move(text));
    };
    // A chosen place reaches the owner through the same callback as typed text, so the owner
    // cannot tell the two apart.
    config.onSelected = [self](const SelectOption &option) {
        if (self && self->m_inputs.onChanged)
            self->m_inputs.onChanged(option.value);
    };
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_autocomplete = new LocationAutocomplete(std::move(config), this);
    layout->addWidget(m_autocomplete);
}

QLineEdit *LocationField::lineEdit() const
{
    return m_autocomplete->lineEdit();
}

// Takes the text by value, since it has to live on in the coroutine while the search is awaited.
QCoro::Task<std::optional<QList<SelectOption>>> LocationField::searchPlaces(QString text)
{
    // Comes before the first wait and before the test for empty text, so the owner hears of each
    // edit, a cleared field included, whatever the search brings.
    if (m_inputs.onChanged)
        m_inputs.onChanged(text);
    if (text.isEmpty())
        co_return std::nullopt;
    auto searching = searchPlaceNames(text, currentLanguageCode());
    const std::optional<QStringList> names = co_await searching;
    // From here on only local values are used, not members, as the field may have gone during the
    // wait.
    if (!names)
        co_return std::nullopt;
    QList<SelectOption> options;
    for (const QString &name : *names) {
        // Makes a new widget at each call, because rebuildList() deletes the earlier rows along
        // with the old content. The name is captured by value to outlast this loop.
        options << SelectOption{name, [name]() -> QWidget * {
                                    auto *holder = new QWidget;
                                    auto *row = new QHBoxLayout(holder);
                                    row->addWidget(new TextLabel(name, [] { return bodyLargeTextStyle(); },
                                                                 ThemeColor(&themeOutlineVariantColor)));
                                    styleMargins(holder, row, QMarginsF(12, 0, 12, 0));
                                    return holder;
                                }};
    }
    co_return options;
}

} // namespace quorin::calendar_editor
