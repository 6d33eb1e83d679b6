#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorin::ui {
class QuorinButton;
}

namespace quorin::task {

// The popup body in which a task's colour is picked: the twelve task colours as swatches
// in rows of four, the current one ringed in the theme's primary colour. A tap hands the
// colour to the callback and closes the popup holding the picker; nothing is saved here.
class TaskColorPicker : public QWidget {
    Q_OBJECT
public:
    TaskColorPicker(const QColor &current, std::function<void(const QColor &)> onChanged,
                    QWidget *parent = nullptr);

    // The swatches in palette order.
    const QList<ui::QuorinButton *> &swatches() const { return m_swatches; }
    // The palette index of the swatch marked as current, none for a colour off the palette.
    std::optional<int> markedIndex() const { return m_marked; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void pick(const QColor &color);
    void layoutSwatches();
    int columnsFor(int width) const;

    std::function<void(const QColor &)> m_onChanged;
    QList<ui::QuorinButton *> m_swatches;
    std::optional<int> m_marked;
};

// Opens the picker in an anchored popup 180 px wide below `anchor`; a tap calls
// onChanged with the colour and closes the popup.
void showTaskColorPicker(QWidget *anchor, const QColor &current, std::function<void(const QColor &)> onChanged);

} // namespace quorin::task
