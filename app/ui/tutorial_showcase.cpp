/*
 * Walks the user through a list of keyed controls, dimming the window around one at a time and
 * showing a card of text with it. Controls are registered in a shared table and looked up by key
 * when their turn comes. show() goes either to present(), which puts up an overlay, or to
 * waitFor(), whose timer polls until the control is usable or its time is up. A click leads to
 * next(), which removes the overlay, reports the step and shows the following index; finish()
 * clears the state. After onStepStart or onStepComplete the tour checks that it still exists and
 * has the same keys.
 */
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

// Unscaled lengths. The first three go through px() where they are used, while kCardPadding is
// handed to styleMargins as it is.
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

// Inserting under a key that is already present overwrites its entry, so the newest control for a
// key wins.
void ShowcaseTargets::add(QWidget *target, const QString &key, const ShowcaseStep &step)
{
    m_entries.insert(key, Entry{target, step});
}

void ShowcaseTargets::remove(const QString &key)
{
    m_entries.remove(key);
}

// Null both for an unknown key and for an entry whose control has been destroyed, since the entry
// holds a QPointer.
QWidget *ShowcaseTargets::target(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    return it == m_entries.cend() ? nullptr : it->target.data();
}

// Gives out a copy, so a caller can alter the texts without changing what is registered. A dead
// control yields nullopt even while its entry is still in the table.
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
    // By the time destroyed is emitted the QPointer in the entry already reads null, so a null
    // lookup means the key still belongs to the dying control. If another live control has taken
    // the key over, the lookup finds that one and the entry is kept.
    QObject::connect(target, &QObject::destroyed, [key] {
        // A later control under the same key stays.
        if (ShowcaseTargets::instance().target(key) == nullptr)
            ShowcaseTargets::instance().remove(key);
    });
}

// The parameter is moved into m_step first, so the labels below must read their texts from m_step;
// step is empty of them by then.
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
    // Clicks on the card fall through to the overlay beneath, so they advance the tour like clicks
    // on the barrier.
    m_card->setAttribute(Qt::WA_TransparentForMouseEvents);
    onStyleChanged(this, [this, column] {
        styleMargins(m_card, column, QMarginsF(kCardPadding, kCardPadding, kCardPadding, kCardPadding));
        styleSpacing(m_card, column, 4);
        place();
    });
}

// Covers the whole root, then works out the hole and the card. The preferred side is tried first,
// then the opposite one, then a clamp into the window, and last a place to the left or right. If
// the target is gone, the previous hole and card geometry stay.
void ShowcaseOverlay::place()
{
    if (!m_root)
        return;
    setGeometry(m_root->rect());
    if (!m_target)
        return;
    const QRectF target = targetRect();
    m_hole = target;
    // The card keeps to the side it was asked for unless the window has no room there.
    const double width = std::min(px(kCardWidth), double(m_root->width()) - 2 * px(kWindowMargin));
    // In a very narrow root the width above can drop to zero or below, so at least one pixel is
    // kept. The height is then asked for at this width because wrapped text grows taller as the
    // card narrows.
    const int cardWidth = std::max(1, qRound(width));
    const int cardHeight = m_card->layout()->hasHeightForWidth() ? m_card->layout()->totalHeightForWidth(cardWidth)
                                                                 : m_card->sizeHint().height();
    const double gap = px(kCardGap);
    const double margin = px(kWindowMargin);
    double y = m_step.tooltipPosition == ShowcaseTooltipPosition::bottom ? target.bottom() + gap
                                                                          : target.top() - gap - cardHeight;
    // With px() leaving lengths unchanged, take a root 560 high, a card 60 high and a target from
    // 460 to 500. Below, y is 508 and the card would end at 568, past the limit of 548, so it
    // moves above to 460 - 8 - 60 = 392.
    if (m_step.tooltipPosition == ShowcaseTooltipPosition::bottom && y + cardHeight > m_root->height() - margin)
        y = target.top() - gap - cardHeight;
    else if (m_step.tooltipPosition == ShowcaseTooltipPosition::top && y < margin)
        y = target.bottom() + gap;
    // The inner max keeps the upper bound from falling under the lower one when the card is taller
    // than the space, which std::clamp does not allow. The card then starts at the margin and runs
    // over the far edge.
    y = std::clamp(y, margin, std::max(margin, m_root->height() - margin - cardHeight));
    double x = target.center().x() - cardWidth / 2.0;
    x = std::clamp(x, margin, std::max(margin, m_root->width() - margin - cardWidth));
    // A target too tall for the card above or below it (a pane, a list) gets the card
    // beside it, on the side with room.
    if (QRectF(x, y, cardWidth, cardHeight).intersects(target)) {
        // Beside the target the card lines up with its top edge, moved only as far as needed to
        // stay within the margins. Right is tried before left; if neither has room, the clamped
        // position stands and the card overlaps the target.
        const double top = std::clamp(target.top(), margin, std::max(margin, m_root->height() - margin - cardHeight));
        if (target.right() + gap + cardWidth <= m_root->width() - margin) {
            x = target.right() + gap;
            y = top;
        } else if (target.left() - gap - cardWidth >= margin) {
            x = target.left() - gap - cardWidth;
            y = top;
        }
    }
    m_card->setGeometry(qRound(x), qRound(y), cardWidth, cardHeight);
    m_card->raise();
    update();
}

// An area callback is asked again on each call, so a part that moves inside its control is
// followed. mapTo needs the root to be an ancestor of the target, which shownTarget() checks
// before a tour creates an overlay.
QRectF ShowcaseOverlay::targetRect() const
{
    if (!m_root || !m_target)
        return {};
    const QRect part = m_step.area ? m_step.area() : m_target->rect();
    return QRectF(QRect(m_target->mapTo(m_root, part.topLeft()), part.size()));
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
    // The two factors multiply: 66/255 times 0.5 darkens by about 13 percent. Opacity goes back to
    // 1 afterwards so that the card's shadow is not halved as well.
    painter.fillPath(barrier, QColor(0, 0, 0, 66));
    painter.setOpacity(1);
    paintBoxShadow(painter, m_card->geometry(), px(8), popupShadow());
}

// Accepting the press keeps it from passing on to the parent and makes this widget the receiver of
// the matching release, which is what advances the tour.
void ShowcaseOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ShowcaseOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    Q_EMIT clicked();
}

ShowcaseTour::ShowcaseTour(RootHost *root, QObject *parent) : QObject(parent), m_root(root)
{
    m_waitTimer = new QTimer(this);
    m_waitTimer->setInterval(kWaitCheckMs);
    connect(m_waitTimer, &QTimer::timeout, this, &ShowcaseTour::checkWaiting);
}

// The overlay is parented to the root, not to the tour, so it has to be taken down here. No
// callbacks run.
ShowcaseTour::~ShowcaseTour()
{
    closeOverlay();
}

// Replaces a running tour without calling onFinish for it. An empty list leaves m_started false,
// so show(0) ends in finish() without calling onFinish either.
void ShowcaseTour::start(const QStringList &targetKeys)
{
    closeOverlay();
    m_waitTimer->stop();
    m_keys = targetKeys;
    m_index = -1;
    m_announced = -1;
    m_started = !m_keys.isEmpty();
    show(0);
}

QString ShowcaseTour::currentKey() const
{
    return m_index >= 0 && m_index < m_keys.size() ? m_keys[m_index] : QString();
}

namespace {

// The control registered for `key` while it is visible in `root` and not on a closing
// (fading out) route, with its step; null otherwise.
QWidget *shownTarget(RootHost *root, const QString &key, std::optional<ShowcaseStep> &step)
{
    QWidget *target = ShowcaseTargets::instance().target(key);
    step = ShowcaseTargets::instance().step(key);
    // isVisibleTo asks whether the control would be visible if the root were, so a control on a
    // hidden tab is rejected.
    if (!target || !step || !root || !root->isAncestorOf(target) || !target->isVisibleTo(root))
        return nullptr;
    for (QWidget *up = target; up && up != root; up = up->parentWidget()) {
        if (const auto *route = qobject_cast<Route *>(up); route && route->isClosed())
            return nullptr;
    }
    return target;
}

} // namespace

bool ShowcaseTour::isOnScreen(const QString &key) const
{
    std::optional<ShowcaseStep> step;
    if (!shownTarget(m_root, key, step))
        return false;
    return !step->area || !step->area().isEmpty();
}

bool ShowcaseTour::isLayingOut(const QString &key) const
{
    std::optional<ShowcaseStep> step;
    return shownTarget(m_root, key, step) && step->area && step->area().isEmpty();
}

// Running past the last key, or losing the root, ends the tour here.
void ShowcaseTour::show(int index)
{
    m_waitTimer->stop();
    if (index >= m_keys.size() || !m_root) {
        finish();
        return;
    }
    if (isOnScreen(m_keys[index]))
        present(index);
    else
        waitFor(index);
}

// m_index is set already, so currentKey() names the step being waited for. There is no overlay
// meanwhile, and next() does nothing.
void ShowcaseTour::waitFor(int index)
{
    m_index = index;
    m_waitIndex = index;
    m_waitClock.start();
    m_waitChecks = 0;
    m_waitTimer->start();
}

void ShowcaseTour::checkWaiting()
{
    const int index = m_waitIndex;
    if (index < 0 || index >= m_keys.size()) {
        m_waitTimer->stop();
        return;
    }
    if (isOnScreen(m_keys[index])) {
        m_waitTimer->stop();
        present(index);
        return;
    }
    // The limit is chosen afresh on each tick, so a control that turns up without its area laid
    // out moves from the short limit to the long one, counted from the same start.
    const int waitMs = isLayingOut(m_keys[index]) ? kAreaWaitMs : kTargetWaitMs;
    // Both limits must be reached. For 1500 ms at 16 ms a check that means at least 93 checks and
    // 1500 ms on the clock, so one long stall cannot use up the wait.
    if (++m_waitChecks < waitMs / kWaitCheckMs || m_waitClock.elapsed() < waitMs)
        return;
    // The control never came: the step is passed over as completed, so the owner can
    // bring on the next one.
    m_waitTimer->stop();
    // The callback may delete the tour or start another, so what is needed afterwards is copied to
    // locals first.
    QPointer<ShowcaseTour> self(this);
    const QStringList keys = m_keys;
    m_index = -1;
    if (onStepComplete)
        onStepComplete(index, keys[index]);
    if (self && m_keys == keys)
        show(index + 1);
}

void ShowcaseTour::present(int index)
{
    QPointer<ShowcaseTour> self(this);
    const QStringList keys = m_keys;
    m_index = index;
    const QString key = keys[index];
    if (m_announced != index) {
        m_announced = index;
        if (onStepStart)
            onStepStart(index, key);
        if (!self || m_keys != keys)
            return;
    }
    // The start callback may have switched tabs: look at the control again.
    if (!isOnScreen(key)) {
        waitFor(index);
        return;
    }
    QWidget *target = ShowcaseTargets::instance().target(key);
    // Safe to dereference because isOnScreen() has just found the entry and its control.
    // describeStep edits this copy, and the registered step keeps its texts.
    ShowcaseStep step = *ShowcaseTargets::instance().step(key);
    if (describeStep)
        describeStep(key, step);
    auto *overlay = new ShowcaseOverlay(m_root, target, std::move(step));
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
    // Read before closeOverlay(), which clears m_overlay.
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
    // With the tour as context object, a delayed continuation is dropped if the tour is destroyed
    // first. If the tour was finished or given other keys meanwhile, the key comparison stops it.
    if (delay > 0)
        QTimer::singleShot(delay, this, goOn);
    else
        goOn();
}

// State is cleared before onFinish runs, so the callback can start a new tour, and a repeated call
// does not report the end twice.
void ShowcaseTour::finish()
{
    const bool wasRunning = m_started;
    m_waitTimer->stop();
    m_waitIndex = -1;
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
    // Cleared before the root is told, so a nested call returns at once.
    m_overlay = nullptr;
    if (m_root)
        m_root->removeOverlay(overlay);
    overlay->hide();
    // Deletion is deferred because this can run inside the overlay's own mouseReleaseEvent, by way
    // of clicked and next().
    overlay->deleteLater();
}

} // namespace quorin::ui
