#pragma once

#include "app/ui/app_theme.h"

#include <QWidget>

#include <optional>

namespace quorin::ui {

class LoadingSpinner;

// The glyph-only indicators of a pull-to-refresh list: the header that moves down with
// the pulled content and the footer at the list's end. Every state text is empty.
class RefreshHeader : public QWidget {
    Q_OBJECT
public:
    enum class State { idle, ready, refreshing, completed, failed };
    static constexpr double kHeight = 60;
    static constexpr int kCompletionMs = 250;

    explicit RefreshHeader(QWidget *parent = nullptr);
    void setState(State state);
    State state() const { return m_state; }
    // The glyph shown in the current state, or none while the spinner runs.
    std::optional<char32_t> glyph() const;
    QColor glyphColor() const;
    double glyphSize() const { return 16; }
    LoadingSpinner *spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    State m_state = State::idle;
    LoadingSpinner *m_spinner;
};

class LoadMoreFooter : public QWidget {
    Q_OBJECT
public:
    enum class State { idle, ready, loading, noMore, failed };
    static constexpr double kHeight = 60;
    static constexpr int kCompletionMs = 300;

    // The spinner's size (12 when absent) and colour (the theme's secondary colour).
    explicit LoadMoreFooter(std::optional<double> size = std::nullopt, std::optional<ThemeColor> color = std::nullopt,
                            QWidget *parent = nullptr);
    void setState(State state);
    State state() const { return m_state; }
    std::optional<char32_t> glyph() const;
    QColor glyphColor() const;
    double glyphSize() const { return m_size * 16 / 12; }
    LoadingSpinner *spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double m_size;
    State m_state = State::idle;
    LoadingSpinner *m_spinner;
};

} // namespace quorin::ui
