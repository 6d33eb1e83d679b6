#pragma once

#include <QWidget>

#include <functional>

namespace quorin::ui {

// Turns a touchpad pinch over its child (or Ctrl + wheel where no pinch arrives) into a new
// value of a size the owner keeps. It scales nothing itself: the owner rebuilds with the
// value. The child takes events first; only what it leaves reaches the scale.
class PinchZoomScale : public QWidget {
    Q_OBJECT
public:
    PinchZoomScale(QWidget *child, double baseValue, double minValue, std::function<double()> currentValue,
                   std::function<void(double)> onValueChanged, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    double scale() const { return m_scale; }

    // One wheel notch (120) with Ctrl held scales by this factor.
    static constexpr double kWheelStepFactor = 1.1;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void start();
    void update(double factor);

    QWidget *m_child;
    double m_base;
    double m_min;
    std::function<void(double)> m_onValueChanged;
    double m_scale = 1.0;
    double m_startScale = 1.0;
    // Qt reports a pinch as increments of the magnification; this is their product.
    double m_gestureFactor = 1.0;
};

} // namespace quorin::ui
