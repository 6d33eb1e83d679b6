#pragma once

// Pieces the task detail screen and the task popup share: the growing text fields, the
// rows with a leading icon and the tooltips of their controls.

#include "app/core/tab_type.h"
#include "app/ui/button_tooltip.h"
#include "app/ui/app_theme.h"

#include <QMarginsF>
#include <QPlainTextEdit>

#include <functional>
#include <optional>

namespace quorin::ui {
class Route;
}

namespace quorin::task {

// A tooltip of one line with its shortcut keys, acting while `tab` is current.
ui::QuorinButtonTooltip taskControlTooltip(TabType tab, const QString &label, ui::KeyList keys = {},
                                           QList<ui::KeyList> alternatives = {});

// The colour's name in sentence case ("Deep orange"), its hex text off the palette.
QString taskColorTooltipText(const QColor &color);

// A multi-line field without border that grows with its text, up to `maxLines` lines.
class GrowingTextField : public QPlainTextEdit {
public:
    GrowingTextField(const QString &placeholder, std::function<ui::TextStyle()> style,
                     std::optional<int> maxLines = std::nullopt, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();

    std::optional<int> m_maxLines;
};

// A 16 by 16 square in a colour, corner radius 4, letting presses through. With `filled`
// it is the done box: an outline in the colour, filled with a check mark while `filled()`.
class TaskColorBox : public QWidget {
public:
    explicit TaskColorBox(std::function<QColor()> color, std::function<bool()> filled = {});
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QColor()> m_color;
    std::function<bool()> m_filled;
};

// The route (popup, dialog) `widget` lives in, or none.
ui::Route *routeAround(QWidget *widget);

// A row of a 16-pixel icon and `content`, inside `margins`.
QWidget *taskIconRow(char32_t glyph, QWidget *content, QMarginsF margins, bool alignTop = true);

} // namespace quorin::task
