/*
 * Builds a scrolling card with one button row per linked task, and the text that tells when a task
 * takes place and how long it lasts. The constructor creates the rows from the facts it is given,
 * with a title, an optional description and two chips that wrap to the width. Inner widgets let
 * mouse events through, so the row's button receives the click and passes its index and itself to
 * the callback. Sizes and colours that depend on the style are set in style callbacks or read
 * while painting, while the texts stay as they were when the card was built.
 */
#include "app/features/inbox/ui/linked_tasks_card.h"

#include "app/core/time/calendar_dates.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/network_image_view.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace quorin::inbox_ui {

namespace {

constexpr char32_t kLinkedTaskGlyph = 59413;
constexpr char32_t kLinkedTimeGlyph = 59590;
// These sizes are unscaled. Code here applies ui::ipx or the zoom where it sets pixels itself, and
// hands the plain numbers to the icon and image views.
constexpr double kLinkedChipIcon = 12;
constexpr double kLinkedChipGap = 6;
constexpr double kLinkedCardWidth = 300;

QString timeChipSpaces(QString text)
{
    text.replace(QChar(0x202F), QLatin1Char(' '));
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text;
}

QLabel *linkedCalendarLogo(bool google, QWidget *parent)
{
    auto *logo = new QLabel(parent);
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    const ui::BrandMark mark = google ? ui::BrandMark::googleCalendar : ui::BrandMark::outlook;
    // The size and the pixmap are set together, because both depend on the zoom. The pixmap also
    // takes the device pixel ratio, so that it stays sharp on dense screens.
    ui::onStyleChanged(logo, [logo, mark] {
        logo->setFixedSize(ui::ipx(kLinkedChipIcon), ui::ipx(kLinkedChipIcon));
        logo->setPixmap(ui::brandPixmap(mark, QSizeF(kLinkedChipIcon, kLinkedChipIcon) * ui::UiMetrics::instance().zoom(),
                                        logo->devicePixelRatioF()));
    });
    return logo;
}

// One chip: an icon 12 high, a 4-wide gap and a text, on a rounded fill.
class LinkedTaskChip : public QWidget {
public:
    // Takes over `icon`, which may come without a parent. The fill is a function rather than a
    // colour, so that it is asked again at each paint.
    LinkedTaskChip(QWidget *icon, const QString &text, std::function<QColor()> fill, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(std::move(fill))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        ui::styleMargins(this, row, QMarginsF(6, 4, 6, 4));
        row->setSpacing(0);
        icon->setParent(this);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        ui::addStyledSpacing(this, row, 4);
        m_text = new ui::TextLabel(text, [] { return ui::bodyMediumTextStyle(); },
                                   ui::ThemeColor(&ui::themeOnSurfaceColor), this);
        row->addWidget(m_text, 1, Qt::AlignVCenter);
        // The fill is read only while painting, so a style change has to ask for a repaint.
        ui::onStyleChanged(this, [this] { update(); });
    }

    QString text() const { return m_text->text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill());
        painter.drawRoundedRect(QRectF(rect()), ui::px(4), ui::px(4));
    }

private:
    std::function<QColor()> m_fill;
    ui::TextLabel *m_text = nullptr;
};

// The chips in lines, 6 apart and 6 between lines, as wide as the row allows.
class LinkedTaskChipFlow : public QWidget {
public:
    // Takes over the chips as child widgets. No layout manages them: arrange sets their geometry
    // whenever the flow is resized.
    explicit LinkedTaskChipFlow(QList<QWidget *> chips, QWidget *parent = nullptr) : QWidget(parent), m_chips(std::move(chips))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        for (QWidget *chip : std::as_const(m_chips))
            chip->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The height depends on how many lines the width allows, so the surrounding layout has to
        // ask heightForWidth instead of relying on the size hint alone.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override
    {
        int width = 0;
        // A gap is counted for each chip, the last included, so the preferred width holds them all
        // on one line: chips 80 and 60 wide with a gap of 6 give 152, of which 146 is needed.
        for (const QWidget *chip : m_chips)
            width += chip->sizeHint().width() + ui::ipx(kLinkedChipGap);
        return QSize(width, heightForWidth(width));
    }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }

private:
    // Measures and places with the same steps, so the reported height matches the placed chips;
    // with `place` false nothing moves. Chips of 80 and 60 by 20 with a gap of 6 and a width of
    // 140: the second would end at 146, so it goes to y = 26 and the result is 46. Without chips
    // the height is 0.
    int arrange(int width, bool place) const
    {
        const int gap = ui::ipx(kLinkedChipGap);
        int x = 0;
        int y = 0;
        int line = 0;
        for (QWidget *chip : m_chips) {
            // A chip wider than the whole row is cut to the row's width, and the lower bound of 1
            // keeps the width positive while the flow has no width yet.
            const QSize size(std::min(chip->sizeHint().width(), std::max(1, width)), chip->sizeHint().height());
            // The first chip of a line never wraps, which avoids an empty line above it.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += line + gap;
                line = 0;
            }
            if (place)
                chip->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + gap;
            line = std::max(line, size.height());
        }
        return y + line;
    }

    QList<QWidget *> m_chips;
};

// The icon comes back without a parent; the chip that receives it becomes its owner.
QWidget *linkedKindIcon(const LinkedTaskFacts &task)
{
    if (!task.isEvent)
        return new ui::IconView(kLinkedTaskGlyph, kLinkedChipIcon);
    const bool google = task.googleCalendar;
    if (!task.accountImageUrl || task.accountImageUrl->isEmpty())
        return linkedCalendarLogo(google, nullptr);
    // The logo builder captures the flag by value because it can run after `task`, a reference,
    // has gone.
    auto *image = new ui::NetworkImageView(*task.accountImageUrl, kLinkedChipIcon, kLinkedChipIcon, ui::ImageFit::cover,
                                           [google](QWidget *parent, const QString &, const QString &) -> QWidget * {
                                               return linkedCalendarLogo(google, parent);
                                           });
    image->setObjectName(QStringLiteral("linkedTaskAccountImage"));
    ui::onStyleChanged(image, [image] { image->setFixedSize(ui::ipx(kLinkedChipIcon), ui::ipx(kLinkedChipIcon)); });
    return image;
}

QWidget *linkedTaskRowContent(const LinkedTaskFacts &task, const QDateTime &now)
{
    auto *content = new QWidget;
    // This covers the child widgets as well, so a click on the title or a chip reaches the row's
    // button below.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new ui::TextLabel(task.title, [] { return ui::bodyLargeTextStyle(); },
                                    ui::ThemeColor(&ui::themeOnSurfaceColor), content);
    title->setObjectName(QStringLiteral("linkedTaskTitle"));
    column->addWidget(title);
    if (!task.description.isEmpty()) {
        ui::addStyledSpacing(content, column, 4);
        auto *description = new ui::TextLabel(ui::TextSpan::plain(task.description), [] { return ui::bodyMediumTextStyle(); },
                                              ui::ThemeColor(&ui::secondaryTextColor), Qt::AlignLeft, content);
        description->setObjectName(QStringLiteral("linkedTaskDescription"));
        description->setMaxLines(2);
        // The row's button does not pass a width down: the text takes the height it has
        // at the card's width less the row's spacing.
        ui::onStyleChanged(description, [description] {
            // The 24 is the left and right padding of 12 each that the card's constructor gives
            // the row, which leaves 300 - 24 = 276 before scaling. A change to that padding or to
            // the card width has to be made here too.
            description->setFixedHeight(description->heightForWidth(ui::ipx(kLinkedCardWidth - 24)));
        });
        column->addWidget(description);
    }
    ui::addStyledSpacing(content, column, 6);
    // Copied out of `task`, because the chip's fill function outlives this call.
    const QColor kind = task.kindColor;
    auto *kindChip = new LinkedTaskChip(linkedKindIcon(task), task.kindText, [kind] { return ui::withAlpha(kind, 0.35); });
    kindChip->setObjectName(QStringLiteral("linkedTaskKind"));
    // The time chip's fill picks its colour by brightness at each paint, so a switch between light
    // and dark needs only a repaint.
    auto *timeChip = new LinkedTaskChip(new ui::IconView(kLinkedTimeGlyph, kLinkedChipIcon),
                              linkedTaskTimeText(task.start, task.end, task.isAllDay, now), [] {
                                  return ui::currentBrightness() == ui::Brightness::dark ? ui::themeInversePrimaryColor()
                                                                                         : ui::themeScrimColor();
                              });
    timeChip->setObjectName(QStringLiteral("linkedTaskTime"));
    column->addWidget(new LinkedTaskChipFlow({kindChip, timeChip}, content));
    return content;
}

} // namespace

QString linkedTaskTimeText(const QDateTime &start, const QDateTime &end, bool isAllDay, const QDateTime &now)
{
    // The year, the day and the time shown are those of the local time zone, whatever zone `start`
    // is stored in.
    const QDateTime local = start.toLocalTime();
    QString date;
    // The year is written only when it differs from the current one, and an all-day task leaves
    // out the time of day.
    if (local.date().year() == now.date().year())
        date = isAllDay ? formatWithSkeleton(local, QStringLiteral("MMMd"))
                        : formatDatePattern(local, QStringLiteral("MMM d, h:mm a"));
    else
        date = formatDatePattern(local, isAllDay ? QStringLiteral("y MMM d") : QStringLiteral("y MMM d, h:mm a"));
    date = timeChipSpaces(date);

    // Seconds short of a full minute are dropped. From 10:00 to 11:30 is 90 minutes: 0 days, 90 /
    // 60 = 1 hour and a rest of 30, which gives "1h 30m"; 1500 minutes give 1 day, 25 % 24 = 1
    // hour and no rest, so "1d 1h".
    const qint64 minutes = start.secsTo(end) / 60;
    // The % operator keeps the sign of its left operand; adding the modulus and reducing again
    // brings the result into 0 to modulus - 1.
    const auto remainder = [](qint64 value, qint64 modulus) { return ((value % modulus) + modulus) % modulus; };
    const qint64 days = minutes / (24 * 60);
    const qint64 hours = remainder(minutes / 60, 24);
    const qint64 rest = remainder(minutes, 60);
    QStringList parts;
    if (days > 0)
        parts << QString::number(days) + QLatin1Char('d');
    if (hours > 0)
        parts << QString::number(hours) + QLatin1Char('h');
    if (rest > 0)
        parts << QString::number(rest) + QLatin1Char('m');
    return parts.isEmpty() ? date : date + QStringLiteral(", ") + parts.join(QLatin1Char(' '));
}

LinkedTasksCard::LinkedTasksCard(QList<LinkedTaskFacts> tasks, std::function<void(int, QWidget *)> openDetail,
                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("linkedTasksCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the width of the viewport, which fits with the horizontal scroll bar being
    // off: contents have to wrap or shrink instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Read once, so that all rows judge the current year by the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // The rows share one copy of the callback, and each tap handler keeps it alive through the
    // shared pointer.
    auto open = std::make_shared<std::function<void(int, QWidget *)>>(std::move(openDetail));
    for (int i = 0; i < tasks.size(); ++i) {
        ui::QuorinButtonStyle style;
        style.padding = QMarginsF(12, 10, 12, 10);
        style.hoverColor = ui::ThemeColor(&ui::themeScrimColor);
        style.borderRadius = 0;
        style.alignment = Qt::AlignLeft | Qt::AlignTop;
        style.cursor = Qt::PointingHandCursor;
        auto *row = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::none, list);
        row->setObjectName(QStringLiteral("linkedTaskRow"));
        row->setChild(linkedTaskRowContent(tasks[i], now));
        // The handler holds a guarded pointer that turns null when the row is deleted, and it does
        // nothing then or when no callback was given. The index is the task's place in `tasks`,
        // which is also its place in m_rows.
        QPointer<ui::QuorinButton> guard(row);
        row->onTap = [open, i, guard] {
            if (guard && *open)
                (*open)(i, guard);
        };
        column->addWidget(row);
        m_rows << row;
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    column->addStretch(1);
    // The scroll area needs the list's layout to be in place before it receives the widget, so
    // this comes after the rows are added.
    scroll->setWidget(list);
    outer->addWidget(scroll);
    // paintEvent reads the popup colour afresh, so a repaint is enough after a style change.
    ui::onStyleChanged(this, [this] { update(); });
}

void LinkedTasksCard::paintEvent(QPaintEvent *)
{
    // Square corners: the popup's own frame stands around the card.
    QPainter painter(this);
    painter.fillRect(rect(), ui::popupFillColor());
}

} // namespace quorin::inbox_ui
