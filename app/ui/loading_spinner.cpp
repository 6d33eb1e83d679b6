#include "app/ui/loading_spinner.h"

#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace quorin::ui {

namespace {

constexpr int kCycleMs = 1333;

} // namespace

LoadingSpinner::LoadingSpinner(double size, std::optional<ThemeColor> color, QWidget *parent)
    : QWidget(parent), m_size(size), m_color(std::move(color))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kCycleMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toDouble();
        update();
    });
    onStyleChanged(this, [this] {
        setFixedSize(sizeHint());
        update();
    });
}

QColor LoadingSpinner::arcColor() const
{
    return m_color ? m_color->resolve() : themeOnPrimaryColor();
}

bool LoadingSpinner::isSpinning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

QSize LoadingSpinner::sizeHint() const
{
    const int side = qRound(px(m_size));
    return QSize(side, side);
}

void LoadingSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void LoadingSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

void LoadingSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = px(strokeWidth());
    QPen pen(arcColor(), stroke);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // The progress settings' track padding keeps the arc off the box's edges.
    const double inset = px(currentComponents().progress.trackPadding) + stroke / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The arc grows and shrinks while the whole turns, like the platform's indeterminate
    // circular indicator.
    const double sweep = 20 + 250 * (0.5 - 0.5 * std::cos(m_phase * 2 * M_PI));
    const double start = -360 * m_phase * 1.5 - 90;
    painter.drawArc(box, qRound(start * 16), qRound(-sweep * 16));
}

} // namespace quorin::ui
