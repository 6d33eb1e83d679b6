#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace quorin::ui {

// The factor by which the interface is scaled: the preferred pixel ratio over the
// display's. Without a preference the window's own ratio is preferred.
double zoomFactorFor(std::optional<double> preferredRatio, double windowRatio, double displayRatio);

// The factor the last zoom scope computed; code that converts between view and screen
// coordinates reads it.
double currentZoomFactor();

// Sits around the whole interface below the root. Qt Widgets cannot scale a live tree, so
// the factor is carried out through UiMetrics (every size goes through px()): the content
// lays out in 1 / factor of the scope's logical space and is drawn factor times larger.
class AppZoomScope : public QWidget {
    Q_OBJECT
public:
    explicit AppZoomScope(QWidget *child, QWidget *parent = nullptr);

    // The stored preference ("device_pixel_ratio"); the owner calls refresh() when it changes.
    std::function<std::optional<double>()> preferredRatio;
    // Recomputes the factor from the preference and the window's display; a scope on
    // screen also makes it the process-wide factor.
    void refresh();

    QWidget *child() const { return m_child; }
    double factor() const { return m_factor; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_child;
    double m_factor = 1.0;
};

// Sits around content that keeps the display's own scale inside the zoomed interface (the
// web view of a mail body): the content fills the scope's device pixels, and its own
// sizes use neutralPx() rather than px(), so the zoom leaves it as it is.
class ZoomNeutralScope : public QWidget {
    Q_OBJECT
public:
    explicit ZoomNeutralScope(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
};

// The scale `widget` is drawn at: 1 inside a ZoomNeutralScope, the zoom factor elsewhere.
double zoomScaleOf(const QWidget *widget);
// `logical` pixels for content under `widget`, at the scale it is drawn at.
double neutralPx(const QWidget *widget, double logical);
// The width `widget` is laid out in, in its own logical pixels.
double laidOutWidth(const QWidget *widget);

} // namespace quorin::ui
