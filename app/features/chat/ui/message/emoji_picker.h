#pragma once

#include "app/core/emoji/emoji_table.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;

namespace quorin::chat_ui {

// One section of the picker: its title and its emoji (table indexes).
struct EmojiCategory {
    QString title;
    QString icon;
    QList<int> emojis;
};

// The picker's sections in their order, built once from the generated table: fully
// qualified emoji without skin-tone variants, Unicode's groups merged as the picker
// shows them. "Frequently Used" and "Custom" start empty.
const QList<EmojiCategory> &emojiCategories();
// The first Slack short code of an emoji (its reaction name); empty when it has none.
QString reactionNameOf(const emoji::EmojiEntry &entry);

class EmojiGrid;

// The emoji picker: a search field over a grid of every emoji by category. Choosing one
// calls `onChosen` and closes the picker; Escape or a press outside closes it too.
class EmojiPicker : public QWidget {
    Q_OBJECT
public:
    explicit EmojiPicker(QWidget *parent);
    ~EmojiPicker() override;

    std::function<void(const emoji::EmojiEntry &)> onChosen;

    // Opens the picker above or below `anchor` (in global coordinates), in the window.
    void openAt(const QPoint &globalAnchor);
    QLineEdit *searchField() const { return m_search; }
    EmojiGrid *grid() const { return m_grid; }
    // Where the emoji of the given short code is drawn now, in the grid's viewport.
    QRect emojiRect(const QString &shortCode) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choose(int index);
    QLineEdit *m_search;
    EmojiGrid *m_grid;
};

class EmojiGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit EmojiGrid(QWidget *parent);
    void setFilter(const QString &text);
    QRect rectOf(int emojiIndex) const;
    std::function<void(int emojiIndex)> onChosen;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Cell {
        int emoji = -1; // -1: a section title
        QString title;
        QRect rect;
    };
    void relayout();
    QList<EmojiCategory> m_sections;
    std::vector<Cell> m_cells;
    int m_height = 0;
};

} // namespace quorin::chat_ui
