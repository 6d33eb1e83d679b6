#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace quorin::ui {

// One wheel of the time spinner: rows 40 high of which three show, the middle one being
// the value. A wheel of a looping count repeats its rows three times.
class SpinnerWheel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 40;
    static constexpr double kRowWidth = 76;
    static constexpr double kHeight = 156;
    static constexpr double kBlank = 18;

    // `texts` are the rows top to bottom; `loopCount` > 0 for a looping wheel.
    SpinnerWheel(QStringList texts, int loopCount, double startOffset, QWidget *parent = nullptr);

    double offset() const { return m_offset; }
    // round(offset / 40) + 1: the row in the middle.
    int index() const { return m_index; }
    QString middleText() const;
    bool isSettling() const;
    double maxOffset() const;

    // Called with the index while the wheel scrolls, and once the wheel came to rest
    // after the user let go.
    std::function<void(int)> onIndexChanged;
    std::function<void()> onIdle;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void setOffset(double offset);
    void settle(double velocity);
    void rested();

    QStringList m_texts;
    int m_loopCount;
    double m_offset;
    int m_index;
    bool m_dragging = false;
    double m_pressY = 0;
    double m_pressOffset = 0;
    double m_lastY = 0;
    qint64 m_lastTime = 0;
    double m_velocity = 0;
    quint64 m_wheelSerial = 0;
    QVariantAnimation *m_spring;
    double m_springFrom = 0, m_springTo = 0, m_springVelocity = 0;
};

// Hours 12, 1 … 11, minutes in steps of `minuteInterval` and the two day halves on three
// wheels; every time a wheel comes to rest the composed time is reported.
class TimeSpinner : public QWidget {
    Q_OBJECT
public:
    TimeSpinner(std::optional<QDateTime> time, int minuteInterval, std::function<void(const QDateTime &)> onTimeChange,
                QString amLabel, QString pmLabel, QWidget *parent = nullptr);

    SpinnerWheel *hourWheel() const { return m_hour; }
    SpinnerWheel *minuteWheel() const { return m_minute; }
    SpinnerWheel *halfWheel() const { return m_half; }
    // The middle rows of the three wheels.
    QStringList shownValues() const;
    QDateTime composedTime() const;

private:
    void report();

    QDateTime m_currentTime;
    int m_interval;
    std::function<void(const QDateTime &)> m_onTimeChange;
    int m_minuteCycleStart;
    int m_hourIndex, m_minuteIndex, m_secondIndex, m_halfIndex;
    SpinnerWheel *m_hour;
    SpinnerWheel *m_minute;
    SpinnerWheel *m_half;
};

} // namespace quorin::ui
