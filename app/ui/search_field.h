#pragma once

#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QHBoxLayout;

namespace quorin::ui {

class IconView;
class LoadingSpinner;
class QuorinButton;

// The one-line search box above searchable lists: a rounded grey bar with a search icon
// (a spinner while results load), the input and a clear button.
class SearchField : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString initialText{};
        QString hint{};
        std::function<void(const QString &)> onChanged{};
        std::function<void(const QString &)> onSubmitted{};
        std::function<void()> onClear{};
        // Replaces the search icon and its left gap.
        std::function<QWidget *()> leading{};
        QMarginsF padding{8, 8, 8, 8};
        bool autofocus = false;
        bool showClear = true;
        // An input owned by the caller (the text controller); the field takes it over.
        QLineEdit *controller = nullptr;
    };
    explicit SearchField(Settings settings, QWidget *parent = nullptr);

    QLineEdit *input() const { return m_input; }
    QuorinButton *clearButton() const { return m_clear; }
    // Switches the search icon to a spinner and back; none shows the magnifier.
    void setLoading(std::optional<bool> loading);
    bool isShowingSpinner() const;

    static constexpr char32_t kSearchGlyph = 59561;
    static constexpr char32_t kCloseGlyph = 59420;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateClear();

    Settings m_settings;
    QLineEdit *m_input;
    QuorinButton *m_clear;
    IconView *m_icon = nullptr;
    LoadingSpinner *m_spinner = nullptr;
    QWidget *m_bar{};
    bool m_ownController{};
};

// The colour of the search and clear glyphs: onBackground in dark mode, shadow in light.
QColor searchIconColor();

} // namespace quorin::ui
