#include "app/features/preferences/ui/settings_widgets.h"

#include "app/features/preferences/application/preference_hooks.h"
#include "app/ui/accessibility.h"
#include "app/ui/app_icons.h"
#include "app/ui/option_list.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/rounded_fill.h"
#include "app/ui/root_host.h"
#include "app/ui/scrollable_page.h"
#include "app/ui/snack.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace quorin::preferences {

namespace {

constexpr char32_t kChevronGlyph = 0xE922;
constexpr int kSlideMs = 200;

} // namespace

ToggleSwitch::ToggleSwitch(bool checked, std::function<void(bool)> onToggled, QWidget *parent)
    : QWidget(parent), m_checked(checked), m_progress(checked ? 1 : 0), m_onToggled(std::move(onToggled)),
      m_slide(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Read as a check box (named by its row's caption); a toggle flips it as a click does.
    ui::setAccessibleControl(this, {.role = QAccessible::CheckBox,
                                    .name = {},
                                    .press = [this] { flip(); },
                                    .checked = [this] { return m_checked; }});
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
    ui::onStyleChanged(this, [this] {
        setFixedSize(ui::ipx(46), ui::ipx(26));
        update();
    });
}

QSize ToggleSwitch::sizeHint() const
{
    return QSize(ui::ipx(46), ui::ipx(26));
}

void ToggleSwitch::flip()
{
    m_checked = !m_checked;
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    m_slide->stop();
    m_slide->setStartValue(m_progress);
    m_slide->setEndValue(m_checked ? 1.0 : 0.0);
    m_slide->start();
    // The page may build itself again in reply, so this switch is not touched after.
    if (m_onToggled)
        m_onToggled(m_checked);
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        flip();
}

void ToggleSwitch::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
        flip();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor off = ui::themeOutlineColor();
    const QColor on = ui::currentPrimaryColor();
    QColor fill;
    fill.setRgbF(off.redF() + (on.redF() - off.redF()) * m_progress, off.greenF() + (on.greenF() - off.greenF()) * m_progress,
                 off.blueF() + (on.blueF() - off.blueF()) * m_progress);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = ui::px(20);
    const double margin = (height() - knob) / 2;
    const double x = margin + (width() - knob - 2 * margin) * m_progress;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, margin, knob, knob));
}

QWidget *settingsHeading(const QString &text, QWidget *parent)
{
    // A gap above sets the section off from the row before it.
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    ui::styleMargins(box, column, QMarginsF(0, 12, 0, 4));
    auto *label = new ui::TextLabel(text, [] { return ui::boldTextStyle(ui::titleSmallTextStyle()); },
                                    ui::ThemeColor(&ui::themeOnSurfaceColor), box);
    label->setObjectName(QStringLiteral("heading:") + text);
    column->addWidget(label);
    return box;
}

QWidget *settingsNote(const QString &text, QWidget *parent)
{
    auto *label = new ui::TextLabel(ui::TextSpan::plain(text), [] { return ui::bodySmallTextStyle(); },
                                    ui::ThemeColor(&ui::secondaryTextColor), Qt::AlignLeft, parent);
    return label;
}

NoteWithLink::NoteWithLink(QString lead, QString link, Underline underline, std::function<void()> onTap, QWidget *parent)
    : ui::TextLabel(ui::TextSpan(), [] { return ui::bodySmallTextStyle(); }, ui::ThemeColor(&ui::secondaryTextColor),
                    Qt::AlignLeft, parent),
      m_lead(std::move(lead)), m_link(std::move(link)), m_underline(underline), m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setMouseTracking(true);
    // The link's colour is the theme's: read again when the theme changes.
    ui::onStyleChanged(this, [this] { setSpan(spanOf(m_hovered)); });
}

ui::TextSpan NoteWithLink::spanOf(bool hovered) const
{
    ui::TextSpan span = ui::TextSpan::plain(m_lead);
    ui::TextSpan link = ui::TextSpan::plain(m_link);
    link.color = ui::themeSecondaryColor();
    link.underline = m_underline == Underline::always || hovered;
    span.add(link);
    return span;
}

int NoteWithLink::characterAt(QPointF point) const
{
    QTextDocument document;
    ui::layoutSpan(document, spanOf(m_hovered), ui::bodySmallTextStyle(), width(), false);
    return document.documentLayout()->hitTest(point, Qt::ExactHit);
}

bool NoteWithLink::isOnLink(QPointF point) const
{
    const int at = characterAt(point);
    return at >= m_lead.size() && at < m_lead.size() + m_link.size();
}

QRectF NoteWithLink::linkRect() const
{
    QTextDocument document;
    ui::layoutSpan(document, spanOf(m_hovered), ui::bodySmallTextStyle(), width(), false);
    const QTextBlock block = document.begin();
    const QTextLayout *layout = block.layout();
    const QPointF origin = document.documentLayout()->blockBoundingRect(block).topLeft();
    const int first = int(m_lead.size());
    const QTextLine line = layout->lineForTextPosition(first);
    if (!line.isValid())
        return {};
    const int lineEnd = line.textStart() + line.textLength();
    const int last = std::min<int>(first + int(m_link.size()), lineEnd);
    const double left = line.cursorToX(first);
    const double right = line.cursorToX(last);
    return QRectF(origin.x() + left, origin.y() + line.y(), right - left, line.height());
}

void NoteWithLink::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (hovered)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    if (m_underline == Underline::whileHovered)
        setSpan(spanOf(hovered));
}

void NoteWithLink::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(isOnLink(event->position()));
    ui::TextLabel::mouseMoveEvent(event);
}

void NoteWithLink::mousePressEvent(QMouseEvent *event)
{
    // A press on the note is the note's, words or link.
    event->accept();
}

void NoteWithLink::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && isOnLink(event->position()) && m_onTap)
        m_onTap();
}

void NoteWithLink::leaveEvent(QEvent *event)
{
    setHovered(false);
    ui::TextLabel::leaveEvent(event);
}

namespace {

// A provider's logo, drawn at the current zoom.
class BrandView : public QWidget {
public:
    BrandView(ui::BrandMark mark, double size) : m_mark(mark), m_size(size)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        ui::onStyleChanged(this, [this] { setFixedSize(ui::ipx(m_size), ui::ipx(m_size)); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), ui::brandPixmap(m_mark, QSizeF(size()), devicePixelRatioF()));
    }

private:
    ui::BrandMark m_mark;
    double m_size;
};

} // namespace

SettingsBox::SettingsBox(QWidget *parent) : QWidget(parent)
{
    ui::onStyleChanged(this, [this] { update(); });
}

void SettingsBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ui::fillRounded(painter, QRectF(rect()), ui::px(8), ui::surfaceVariantColor());
}

QWidget *settingsInfoBox(const QString &text)
{
    auto *box = new SettingsBox;
    auto *column = new QVBoxLayout(box);
    ui::styleMargins(box, column, QMarginsF(12, 12, 12, 12));
    auto *note = new ui::TextLabel(ui::TextSpan::plain(text), [] { return ui::bodySmallTextStyle(); },
                                   ui::ThemeColor(&ui::secondaryTextColor), Qt::AlignLeft);
    note->setObjectName(QStringLiteral("infoText"));
    column->addWidget(note);
    return box;
}

QWidget *providerBox(ui::BrandMark mark, const QString &name, QWidget *control)
{
    auto *box = new SettingsBox;
    box->setObjectName(name);
    auto *line = new QHBoxLayout(box);
    ui::styleMargins(box, line, QMarginsF(12, 0, 8, 0));
    ui::styleSpacing(box, line, 8);
    line->addWidget(new BrandView(mark, 18));
    line->addWidget(new ui::TextLabel(name, [] { return ui::boldTextStyle(ui::bodyMediumTextStyle()); },
                                      ui::ThemeColor(&ui::themeOnSurfaceColor)),
                    1);
    if (control)
        line->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    ui::onStyleChanged(box, [box] { box->setFixedHeight(ui::ipx(40)); });
    return box;
}

void showFailureSnack(const QString &text)
{
    ui::Snack snack;
    snack.message = ui::TextSpan::plain(text);
    ui::showSnack(snack);
}

QWidget *settingsRow(const QString &caption, QWidget *control, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(caption);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *label = new ui::TextLabel(caption, [] { return ui::bodyMediumTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor));
    line->addWidget(label, 1);
    line->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    if (qobject_cast<ToggleSwitch *>(control) && control->accessibleName().isEmpty())
        control->setAccessibleName(caption);
    ui::onStyleChanged(row, [row] { row->setMinimumHeight(ui::ipx(40)); });
    return row;
}

ui::PopupAnchor *settingsDropdown(DropdownSettings settings, QWidget *parent)
{
    auto *face = new QWidget;
    auto *line = new QHBoxLayout(face);
    ui::styleMargins(face, line, QMarginsF(10, 0, 6, 0));
    if (settings.face) {
        line->addWidget(settings.face(), 1);
    } else {
        auto *caption = new ui::TextLabel(settings.caption, [] { return ui::bodyMediumTextStyle(); },
                                          ui::ThemeColor(&ui::themeOnSurfaceColor));
        caption->setObjectName(QStringLiteral("dropdownCaption"));
        line->addWidget(caption, 1);
    }
    line->addWidget(new ui::IconView(kChevronGlyph, 12, ui::ThemeColor(&ui::secondaryTextColor)));
    ui::QuorinButtonStyle style;
    style.width = settings.width;
    style.height = 32;
    style.borderRadius = 6;
    style.backgroundColor = ui::ThemeColor(&ui::surfaceVariantColor);
    style.cursor = Qt::PointingHandCursor;
    auto *anchor = new ui::PopupAnchor(face, ui::PopupMenuLocation::bottom, style, ui::ContextMenuActionType::tap, parent);
    anchor->setObjectName(QStringLiteral("dropdown"));
    anchor->width = settings.popupWidth;
    anchor->height = settings.popupHeight;
    anchor->radius = 8;
    anchor->offset = QPointF(0, -2);
    if (settings.content) {
        anchor->content = settings.content;
    } else {
        anchor->content = [settings]() -> QWidget * {
            auto *list = new ui::OptionList(settings.values, settings.onChosen);
            list->current = settings.current;
            list->labelOf = settings.captionOf;
            list->rowBuilder = settings.rowBuilder;
            list->build();
            return list;
        };
    }
    anchor->build();
    return anchor;
}

SettingsPage::SettingsPage(std::shared_ptr<PreferenceHooks> hooks, QString title, bool singlePane, QWidget *parent)
    : QWidget(parent), m_hooks(std::move(hooks))
{
    makeFrame(title, singlePane, std::nullopt);
}

SettingsPage::SettingsPage(std::shared_ptr<PreferenceHooks> hooks, QString title, InDialog dialog, QWidget *parent)
    : QWidget(parent), m_hooks(std::move(hooks))
{
    makeFrame(title, true, dialog);
}

void SettingsPage::makeFrame(const QString &title, bool singlePane, std::optional<InDialog> dialog)
{
    m_host = new QWidget;
    auto *hostColumn = new QVBoxLayout(m_host);
    ui::styleMargins(m_host, hostColumn, QMarginsF(16, 8, 16, 64));
    ui::ScrollablePageSettings frame;
    frame.title = singlePane ? title : QString();
    frame.hideBackAction = !singlePane || dialog;
    if (dialog) {
        ui::HeaderAction close;
        close.key = QStringLiteral("close");
        close.icon = dialog->closeGlyph;
        QPointer<SettingsPage> self(this);
        close.onTap = [self] {
            ui::RootHost *root = ui::UiGlobals::rootHost();
            if (ui::Route *route = self && root ? root->routeOf(self) : nullptr)
                route->close();
        };
        frame.trailingActions = {close};
    }
    frame.sections = {m_host};
    m_frame = new ui::ScrollablePage(std::move(frame), this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_frame);
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::start(bool followLabels)
{
    QPointer<SettingsPage> self(this);
    const auto again = [self] {
        if (self && self->showsChangeOfRecords())
            self->scheduleRebuild();
    };
    if (m_hooks->watch)
        m_watch = m_hooks->watch(again);
    if (followLabels && m_hooks->watchMailLabels)
        m_watchLabels = m_hooks->watchMailLabels(again);
    rebuild();
}

void SettingsPage::scheduleRebuild()
{
    if (m_pending)
        return;
    m_pending = true;
    // After the current event: the control that caused the change may still be running.
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        rebuild();
    });
}

void SettingsPage::rebuild()
{
    QScrollBar *bar = m_frame->scrollArea() ? m_frame->scrollArea()->verticalScrollBar() : nullptr;
    const int scrolled = bar ? bar->value() : 0;
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    auto *content = new QWidget(m_host);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(content, column, 4);
    build(column);
    column->addStretch(1);
    m_host->layout()->addWidget(content);
    m_content = content;
    ++m_builds;
    if (bar)
        QTimer::singleShot(0, bar, [bar, scrolled] { bar->setValue(scrolled); });
}

} // namespace quorin::preferences
