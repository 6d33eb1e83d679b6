#pragma once

#include <QObject>

namespace quorin::ui {

// The user's zoom and text scale. Qt Widgets cannot scale a live widget tree, so every
// size and font of the controls goes through px(); widgets re-read it on changed().
class UiMetrics : public QObject {
    Q_OBJECT
public:
    static UiMetrics &instance();

    double zoom() const { return m_zoom; }
    double textScale() const { return m_textScale; }
    void setZoom(double zoom);
    void setTextScale(double scale);

    // A logical size in device-independent pixels at the current zoom.
    static double px(double logical);
    // A font size: logical size times the text scale, at the current zoom.
    static double textPx(double logical);

Q_SIGNALS:
    void changed();

private:
    UiMetrics() = default;
    double m_zoom = 1.0;
    double m_textScale = 1.0;
};

inline double px(double logical)
{
    return UiMetrics::px(logical);
}

inline int ipx(double logical)
{
    return qRound(UiMetrics::px(logical));
}

} // namespace quorin::ui
