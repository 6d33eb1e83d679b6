/*
 * Lets the user pick a time on three scrolling wheels and reports the composed date and time
 * through a callback. Each wheel keeps an offset in logical pixels and the index of its middle
 * row; drags, wheel steps and the spring change both through setOffset, which tells the owner
 * about a new index. After a release or a pause in wheel steps, settle springs to a row, and
 * rested moves a looping wheel back to its middle copy before the idle callback. The owner keeps
 * the indices and composes the time from them.
 */
#include "app/ui/time_spinner.h"

#include "app/ui/style_changed.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace quorin::ui {

namespace {

constexpr int kHourCount = 12;
// Below this release speed (logical pixels per second) a drag does not fling.
constexpr double kFlingTolerance = 50;
constexpr int kSpringMs = 1000;
constexpr int kWheelIdleMs = 150;

// The platform's default scroll spring: mass 0.5, stiffness 100, damping ratio 1.1
// (over-damped), as the displacement from the target after `t` seconds.
double springDisplacement(double distance, double velocity, double t)
{
    const double mass = 0.5, stiffness = 100, damping = 1.1 * 2 * std::sqrt(mass * stiffness);
    // The damping ratio above 1 keeps this root real and above zero (242 - 200 = 42 under it), so
    // r1 and r2 differ and the division for c2 holds.
    const double root = std::sqrt(damping * damping - 4 * mass * stiffness);
    const double r1 = (-damping + root) / (2 * mass);
    const double r2 = (-damping - root) / (2 * mass);
    const double c2 = (velocity - r1 * distance) / (r2 - r1);
    const double c1 = distance - c2;
    return c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

bool loops(int count)
{
    return count >= 11;
}

// The rows of an hour or minute wheel: three copies when it loops, else blank rows
// around one copy.
QStringList numberRows(int count, int interval, bool hours)
{
    auto label = [&](int value) {
        const int number = value * interval;
        return hours && number == 0 ? QStringLiteral("12") : QString::number(number);
    };
    QStringList rows;
    if (loops(count)) {
        // Row r shows value r % count, so the same value recurs count rows further on, which lets
        // rested jump by one copy unseen.
        for (int r = 0; r < count * 3; ++r)
            rows << label(r % count);
    } else {
        rows << QString();
        for (int r = 0; r < count; ++r)
            rows << label(r);
        rows << QString();
    }
    return rows;
}

} // namespace

SpinnerWheel::SpinnerWheel(QStringList texts, int loopCount, double startOffset, QWidget *parent)
    : QWidget(parent), m_texts(std::move(texts)), m_loopCount(loopCount), m_offset(startOffset)
{
    // At offset 0 row 1 is in the middle: it spans 18 + 40 = 58 to 98, around 78, half the height
    // of 156.
    m_index = int(std::lround(m_offset / kRowHeight)) + 1;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spring = new QVariantAnimation(this);
    m_spring->setStartValue(0.0);
    m_spring->setEndValue(1.0);
    m_spring->setDuration(kSpringMs);
    connect(m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble() * kSpringMs / 1000.0;
        setOffset(m_springTo + springDisplacement(m_springFrom - m_springTo, m_springVelocity, t));
    });
    connect(m_spring, &QVariantAnimation::finished, this, [this] {
        setOffset(m_springTo);
        rested();
    });
    onStyleChanged(this, [this] {
        styleFixedHeight(this, kHeight);
        update();
    });
}

QSize SpinnerWheel::sizeHint() const
{
    return QSize(ipx(kRowWidth), ipx(kHeight));
}

double SpinnerWheel::maxOffset() const
{
    // The 36 rows of the hour wheel give 36 + 1440 - 156 = 1320, which puts row 34 in the middle.
    return std::max(0.0, 2 * kBlank + m_texts.size() * kRowHeight - kHeight);
}

QString SpinnerWheel::middleText() const
{
    return m_index >= 0 && m_index < m_texts.size() ? m_texts.at(m_index) : QString();
}

bool SpinnerWheel::isSettling() const
{
    return m_spring->state() == QAbstractAnimation::Running;
}

void SpinnerWheel::setOffset(double offset)
{
    m_offset = offset;
    const int index = int(std::lround(offset / kRowHeight)) + 1;
    update();
    if (index != m_index) {
        m_index = index;
        if (onIndexChanged)
            onIndexChanged(index);
    }
}

void SpinnerWheel::settle(double velocity)
{
    const double lastRow = std::floor(maxOffset() / kRowHeight);
    double row = std::clamp(m_offset / kRowHeight, 0.0, lastRow);
    if (std::abs(velocity) > kFlingTolerance)
        row += velocity > 0 ? 3 : -3;
    const double target = std::round(row) * kRowHeight;
    if (target == m_offset) {
        rested();
        return;
    }
    m_springFrom = m_offset;
    m_springTo = target;
    m_springVelocity = velocity;
    // start does nothing on a running animation, so it is stopped first; stopping midway does not
    // emit finished, so no rest is reported.
    m_spring->stop();
    m_spring->start();
}

void SpinnerWheel::rested()
{
    // A looping wheel that came to rest in the first or third copy moves to the middle one.
    if (m_loopCount > 0) {
        const int copy = m_index / m_loopCount;
        if (copy == 0 || copy == 2) {
            // With 12 values, index 5 moves to 17 and index 30 to 18, both showing the same text.
            // Offset and index move together, and before onIdle, because composedTime counts hours
            // from the middle copy: with the first day half chosen it would read index 5 as -7
            // hours, on the day before.
            const int shift = copy == 0 ? m_loopCount : -m_loopCount;
            m_offset += shift * kRowHeight;
            m_index += shift;
            if (onIndexChanged)
                onIndexChanged(m_index);
            update();
        }
    }
    if (onIdle)
        onIdle();
}

void SpinnerWheel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_spring->stop();
    m_dragging = true;
    m_pressY = m_lastY = event->position().y();
    m_pressOffset = m_offset;
    m_lastTime = UiClock::instance().isManual() ? UiClock::instance().now() : QDateTime::currentMSecsSinceEpoch();
    m_velocity = 0;
    event->accept();
}

void SpinnerWheel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const double y = event->position().y();
    const qint64 now = UiClock::instance().isManual() ? UiClock::instance().now() : QDateTime::currentMSecsSinceEpoch();
    const double logicalStep = (m_lastY - y) / px(1);
    // Two events in the same millisecond would divide by zero, so the earlier speed is kept. A
    // step of 8 logical pixels in 16 ms makes 500 per second.
    if (now > m_lastTime)
        m_velocity = logicalStep * 1000.0 / double(now - m_lastTime);
    m_lastY = y;
    m_lastTime = now;
    setOffset(std::clamp(m_pressOffset + (m_pressY - y) / px(1), 0.0, maxOffset()));
}

void SpinnerWheel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    const qint64 now = UiClock::instance().isManual() ? UiClock::instance().now() : QDateTime::currentMSecsSinceEpoch();
    // A pointer that rested before letting go does not fling.
    settle(now - m_lastTime > 100 ? 0 : m_velocity);
}

void SpinnerWheel::wheelEvent(QWheelEvent *event)
{
    m_spring->stop();
    setOffset(std::clamp(m_offset - event->angleDelta().y() / 120.0 * kRowHeight, 0.0, maxOffset()));
    // Each step outdates the timers before it, so only the last one settles; during a drag the
    // release does it instead.
    const quint64 serial = ++m_wheelSerial;
    UiClock::instance().singleShot(kWheelIdleMs, this, [this, serial] {
        if (serial == m_wheelSerial && !m_dragging)
            settle(0);
    });
    event->accept();
}

void SpinnerWheel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const TextStyle style = applyAppFont(titleSmallTextStyle());
    painter.setFont(style.font());
    painter.setPen(themeOutlineVariantColor());
    const double rowWidth = px(kRowWidth);
    const double left = (width() - rowWidth) / 2;
    // The first row that can reach into view: at offset 480, floor(462 / 40) = 11, whose top is at
    // 18 + 440 - 480 = -22.
    const int first = std::max(0, int(std::floor((m_offset - kBlank) / kRowHeight)));
    for (int r = first; r < m_texts.size(); ++r) {
        const double top = px(kBlank + r * kRowHeight - m_offset);
        if (top > height())
            break;
        painter.drawText(QRectF(left, top, rowWidth, px(kRowHeight)), Qt::AlignCenter, m_texts.at(r));
    }
}

TimeSpinner::TimeSpinner(std::optional<QDateTime> time, int minuteInterval,
                         std::function<void(const QDateTime &)> onTimeChange, QString amLabel, QString pmLabel,
                         QWidget *parent)
    : QWidget(parent), m_currentTime(time ? *time : QDateTime::currentDateTime()),
      m_interval(std::max(1, minuteInterval)), m_onTimeChange(std::move(onTimeChange))
{
    const int minuteCount = 60 / m_interval;
    const int h = m_currentTime.time().hour();
    const int m = m_currentTime.time().minute();
    // For 14:37 in steps of 5 the cycle starts at 12, the hour index is 2 + 12 = 14, the minute
    // index 12 + 7 = 19 (shown as 35) and the half index 2. The start offsets below must give the
    // wheels these same indices, since no callback runs during construction.
    m_minuteCycleStart = loops(minuteCount) ? minuteCount : 1;
    m_hourIndex = h % 12 + 12;
    m_minuteIndex = m_minuteCycleStart + m / m_interval;
    m_secondIndex = 60 + m_currentTime.time().second();
    m_halfIndex = h < 12 ? 1 : 2;

    m_hour = new SpinnerWheel(numberRows(kHourCount, 1, true), kHourCount, (h % 12 + 11) * SpinnerWheel::kRowHeight, this);
    m_minute = new SpinnerWheel(numberRows(minuteCount, m_interval, false), loops(minuteCount) ? minuteCount : 0,
                                (m_minuteIndex - 1) * SpinnerWheel::kRowHeight, this);
    m_half = new SpinnerWheel({QString(), amLabel, pmLabel, QString()}, 0, h < 12 ? 0 : SpinnerWheel::kRowHeight, this);
    m_hour->onIndexChanged = [this](int index) { m_hourIndex = index; };
    m_minute->onIndexChanged = [this](int index) { m_minuteIndex = index; };
    m_half->onIndexChanged = [this](int index) { m_halfIndex = index; };
    for (SpinnerWheel *wheel : {m_hour, m_minute, m_half})
        wheel->onIdle = [this] { report(); };

    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->addWidget(m_hour, 1);
    row->addWidget(m_minute, 1);
    row->addWidget(m_half, 1);
    styleMargins(this, row, QMarginsF(4, 0, 4, 0));
}

QStringList TimeSpinner::shownValues() const
{
    return {m_hour->middleText(), m_minute->middleText(), m_half->middleText()};
}

QDateTime TimeSpinner::composedTime() const
{
    // Middle-copy hour indices run from 12 to 23, so they serve unchanged for the second half and
    // less 12 for the first.
    const int hour = m_halfIndex == 2 ? m_hourIndex : m_hourIndex - 12;
    const int minute = (m_minuteIndex - m_minuteCycleStart) * m_interval;
    const int second = m_secondIndex - 60;
    // Parts out of range carry over as the calendar does, by calendar days.
    const qint64 seconds = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    // Division truncates toward zero, so negative values are rounded down by hand: -7 hours is
    // -25200 seconds, giving day -1 and 61200 seconds within it, 17:00.
    const qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const qint64 within = seconds - days * 86400;
    return QDateTime(m_currentTime.date().addDays(days), QTime(0, 0).addSecs(int(within)));
}

void TimeSpinner::report()
{
    if (m_onTimeChange)
        m_onTimeChange(composedTime());
}

} // namespace quorin::ui
