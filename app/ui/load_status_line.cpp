#include "app/ui/load_status_line.h"

#include "app/ui/style_changed.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_metrics.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace quorin::ui {

namespace {

constexpr int kSweepMs = 1500;
constexpr int kFadeMs = 500;
constexpr int kHoldMs = 500;

// Opacity of the flash at `t` ms: fade in, hold, fade out.
double flashAt(double t)
{
    static const QEasingCurve curve = ease();
    if (t < kFadeMs)
        return curve.valueForProgress(t / kFadeMs);
    if (t < kFadeMs + kHoldMs)
        return 1;
    if (t < 2 * kFadeMs + kHoldMs)
        return 1 - curve.valueForProgress((t - kFadeMs - kHoldMs) / kFadeMs);
    return 0;
}

} // namespace

LoadStatusLine::LoadStatusLine(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_shimmer = new QVariantAnimation(this);
    m_shimmer->setStartValue(0.0);
    m_shimmer->setEndValue(1.0);
    m_shimmer->setDuration(kSweepMs);
    m_shimmer->setLoopCount(-1);
    connect(m_shimmer, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_phase = value.toDouble();
        update();
    });
    m_flashAnimation = new QVariantAnimation(this);
    m_flashAnimation->setStartValue(0.0);
    m_flashAnimation->setEndValue(double(2 * kFadeMs + kHoldMs));
    m_flashAnimation->setDuration(2 * kFadeMs + kHoldMs);
    connect(m_flashAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_flash = flashAt(value.toDouble());
        update();
    });
    onStyleChanged(this, [this] {
        setFixedHeight(sizeHint().height());
        update();
    });
    apply(Content::plain);
}

void LoadStatusLine::setOptions(const Options &options)
{
    const Content previous = content();
    const QColor previousResult = resultColour();
    m_options = options;
    setFixedHeight(sizeHint().height());
    // A changed result colour is a new result: it flashes again.
    apply(previous == Content::result && resultColour() != previousResult ? Content::plain : previous);
}

LoadStatusLine::Content LoadStatusLine::content() const
{
    if (!m_options.showStatus || (!m_options.isLoading && !m_options.isSuccess))
        return Content::plain;
    if (m_options.isLoading.value_or(false))
        return Content::shimmer;
    return Content::result;
}

QColor LoadStatusLine::baseColour() const
{
    return m_options.colour ? m_options.colour->resolve() : schemeBackgroundColor();
}

QColor LoadStatusLine::resultColour() const
{
    if (m_options.statusColour)
        return m_options.statusColour->resolve();
    if (!m_options.isSuccess)
        return Qt::transparent;
    return *m_options.isSuccess ? QColor(0x4C, 0xAF, 0x50) : QColor(0xF4, 0x43, 0x36);
}

QSize LoadStatusLine::sizeHint() const
{
    const double box = std::max(m_options.height, m_options.thickness);
    return QSize(QWidget::sizeHint().width(), std::max(1, qRound(px(box))));
}

void LoadStatusLine::apply(Content previous)
{
    const Content now = content();
    if (now == Content::shimmer) {
        if (m_shimmer->state() != QAbstractAnimation::Running)
            m_shimmer->start();
    } else {
        m_shimmer->stop();
    }
    if (now == Content::result && previous != Content::result) {
        m_flash = 0;
        m_flashAnimation->stop();
        m_flashAnimation->start();
    } else if (now != Content::result) {
        m_flashAnimation->stop();
        m_flash = 0;
    }
    update();
}

void LoadStatusLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The line is the top rows; the rest of the box stays clear.
    const QRectF line(0, 0, width(), std::max(1, qRound(px(m_options.thickness))));
    const QColor base = baseColour();
    painter.fillRect(line, base);
    switch (content()) {
    case Content::plain:
        break;
    case Content::shimmer: {
        // The band slides from one width left of the line to one width right of it.
        const double w = width();
        const double offset = -w + 2 * w * m_phase;
        QLinearGradient gradient(QPointF(offset, 0), QPointF(offset + w, line.height()));
        const QColor highlight = currentPrimaryColor();
        gradient.setColorAt(0, base);
        gradient.setColorAt(0.35, base);
        gradient.setColorAt(0.5, highlight);
        gradient.setColorAt(0.65, base);
        gradient.setColorAt(1, base);
        gradient.setSpread(QGradient::PadSpread);
        painter.fillRect(line, Qt::white);
        painter.fillRect(line, gradient);
        break;
    }
    case Content::result: {
        QColor flash = resultColour();
        flash.setAlphaF(flash.alphaF() * m_flash);
        painter.fillRect(line, flash);
        break;
    }
    }
}

} // namespace quorin::ui
