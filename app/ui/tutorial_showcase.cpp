#include "app/ui/tutorial_showcase.h"

#include "app/ui/app_theme.h"
#include "app/ui/button_tooltip.h"
#include "app/ui/root_host.h"
#include "app/ui/rounded_fill.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/text_span.h"
#include "app/ui/ui_metrics.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin::ui {

namespace {

constexpr double kCardWidth = 280;
constexpr double kCardGap = 8;
constexpr double kWindowMargin = 12;
constexpr double kCardPadding = 8;

// The card's fill: the scheme's background behind the tooltip text.
class ShowcaseCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRounded(painter, rect(), px(8), schemeBackgroundColor());
    }
};

} // namespace

ShowcaseTargets &ShowcaseTargets::instance()
{
    static ShowcaseTargets targets;
    return targets;
}

void ShowcaseTargets::add(QWidget *target, const QString &key, const ShowcaseStep &step)
{
    m_entries.insert(key, Entry{target, step});
}

void ShowcaseTargets::remove(const QString &key)
{
    m_entries.remove(key);
}

QWidget *ShowcaseTargets::target(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    return it == m_entries.cend() ? nullptr : it->target.data();
}

std::optional<ShowcaseStep> ShowcaseTargets::step(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend() || !it->target)
        return std::nullopt;
    return it->step;
}

void attachTutorialShowcase(QWidget *target, const QString &key, const ShowcaseStep &step)
{
    ShowcaseTargets::instance().add(target, key, step);
    QObject::connect(target, &QObject::destroyed, [key] {
        // A later control under the same key stays.
        if (ShowcaseTargets::instance().target(key) == nullptr)
            ShowcaseTargets::instance().remove(key);
    });
}

ShowcaseOverlay::ShowcaseOverlay(RootHost *root, QWidget *target, ShowcaseStep step)
    : QWidget(root), m_root(root), m_target(target), m_step(std::move(step))
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_card = new ShowcaseCard(this);
    auto *column = new QVBoxLayout(m_card);
    m_title = new TextLabel(TextSpan::plain(m_step.title), [] { return boldTextStyle(titleSmallTextStyle()); },
                            ThemeColor(&themeOutlineVariantColor), Qt::AlignLeft, m_card);
    m_description = new TextLabel(TextSpan::plain(m_step.description), [] { return bodyMediumTextStyle(); },
                                  ThemeColor(&themeOutlineVariantColor), Qt::AlignLeft, m_card);
    column->addWidget(m_title);
    column->addWidget(m_description);
    m_card->setAttribute(Qt::WA_TransparentForMouseEvents);
    onStyleChanged(this, [this, column] {
        styleMargins(m_card, column, QMarginsF(kCardPadding, kCardPadding, kCardPadding, kCardPadding));
        styleSpacing(m_card, column, 4);
        place();
    });
}

void ShowcaseOverlay::place()
{
    if (!m_root)
        return;
    setGeometry(m_root->rect());
    if (!m_target)
        return;
    const QRectF target(m_target->mapTo(m_root, QPoint(0, 0)), QSizeF(m_target->size()));
    m_hole = target;
    // The card keeps to the side it was asked for unless the window has no room there.
    const double width = std::min(px(kCardWidth), double(m_root->width()) - 2 * px(kWindowMargin));
    const int cardWidth = std::max(1, qRound(width));
    const int cardHeight = m_card->layout()->hasHeightForWidth() ? m_card->layout()->totalHeightForWidth(cardWidth)
                                                                 : m_card->sizeHint().height();
    const double gap = px(kCardGap);
    const double margin = px(kWindowMargin);
    double y = m_step.tooltipPosition == ShowcaseTooltipPosition::bottom ? target.bottom() + gap
                                                                          : target.top() - gap - cardHeight;
    if (m_step.tooltipPosition == ShowcaseTooltipPosition::bottom && y + cardHeight > m_root->height() - margin)
        y = target.top() - gap - cardHeight;
    else if (m_step.tooltipPosition == ShowcaseTooltipPosition::top && y < margin)
        y = target.bottom() + gap;
    y = std::clamp(y, margin, std::max(margin, m_root->height() - margin - cardHeight));
    double x = target.center().x() - cardWidth / 2.0;
    x = std::clamp(x, margin, std::max(margin, m_root->width() - margin - cardWidth));
    m_card->setGeometry(qRound(x), qRound(y), cardWidth, cardHeight);
    m_card->raise();
    update();
}

void ShowcaseOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath barrier;
    barrier.addRect(rect());
    if (m_target && !m_hole.isEmpty()) {
        QPainterPath hole;
        hole.addRoundedRect(m_hole, px(m_step.radius), px(m_step.radius));
        barrier = barrier.subtracted(hole);
    }
    // Black at alpha 66 of 255, drawn at half opacity.
    painter.setOpacity(0.5);
    painter.fillPath(barrier, QColor(0, 0, 0, 66));
    painter.setOpacity(1);
    paintBoxShadow(painter, m_card->geometry(), px(8), popupShadow());
}

void ShowcaseOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ShowcaseOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    Q_EMIT clicked();
}

ShowcaseTour::ShowcaseTour(RootHost *root, QObject *parent) : QObject(parent), m_root(root) {}

ShowcaseTour::~ShowcaseTour()
{
    closeOverlay();
}

void ShowcaseTour::start(const QStringList &targetKeys)
{
    closeOverlay();
    m_keys = targetKeys;
    m_index = -1;
    m_started = !m_keys.isEmpty();
    show(0);
}

QString ShowcaseTour::currentKey() const
{
    return m_index >= 0 && m_index < m_keys.size() ? m_keys[m_index] : QString();
}

bool ShowcaseTour::isOnScreen(const QString &key) const
{
    QWidget *target = ShowcaseTargets::instance().target(key);
    return target && m_root && m_root->isAncestorOf(target) && target->isVisibleTo(m_root)
           && ShowcaseTargets::instance().step(key);
}

void ShowcaseTour::show(int index)
{
    QPointer<ShowcaseTour> self(this);
    const QStringList keys = m_keys;
    // A step whose control is not on screen is passed over: it completes at once, so the
    // owner can bring the next step's control on screen (show its tab) before it is looked for.
    const auto passOver = [&](int at) {
        if (onStepComplete)
            onStepComplete(at, keys[at]);
        return self && m_keys == keys;
    };
    while (index < keys.size() && !isOnScreen(keys[index])) {
        if (!passOver(index))
            return;
        ++index;
    }
    if (index >= keys.size() || !m_root) {
        finish();
        return;
    }
    m_index = index;
    const QString key = keys[index];
    if (onStepStart)
        onStepStart(index, key);
    if (!self || m_keys != keys)
        return;
    // The start callback may have switched tabs: look at the control again.
    if (!isOnScreen(key)) {
        m_index = -1;
        if (passOver(index))
            show(index + 1);
        return;
    }
    QWidget *target = ShowcaseTargets::instance().target(key);
    auto *overlay = new ShowcaseOverlay(m_root, target, *ShowcaseTargets::instance().step(key));
    m_overlay = overlay;
    connect(overlay, &ShowcaseOverlay::clicked, this, &ShowcaseTour::next);
    OverlayPlacement placement;
    placement.follow = target;
    placement.place = [overlay] { overlay->place(); };
    m_root->addOverlay(overlay, std::move(placement));
    overlay->place();
}

void ShowcaseTour::next()
{
    if (!m_overlay)
        return;
    QPointer<ShowcaseTour> self(this);
    const QStringList keys = m_keys;
    const int index = m_index;
    const QString key = currentKey();
    const int delay = m_overlay->step().completionDelayMs;
    closeOverlay();
    const auto goOn = [this, self, keys, index, key] {
        if (!self || m_keys != keys)
            return;
        if (onStepComplete)
            onStepComplete(index, key);
        if (self && m_keys == keys)
            show(index + 1);
    };
    if (delay > 0)
        QTimer::singleShot(delay, this, goOn);
    else
        goOn();
}

void ShowcaseTour::finish()
{
    const bool wasRunning = m_started;
    closeOverlay();
    m_index = -1;
    m_keys.clear();
    m_started = false;
    if (wasRunning && onFinish)
        onFinish();
}

void ShowcaseTour::closeOverlay()
{
    if (!m_overlay)
        return;
    ShowcaseOverlay *overlay = m_overlay;
    m_overlay = nullptr;
    if (m_root)
        m_root->removeOverlay(overlay);
    overlay->hide();
    overlay->deleteLater();
}

} // namespace quorin::ui
