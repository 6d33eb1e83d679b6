#pragma once

#include "app/core/emoji/emoji_table.h"
#include "app/features/chat/data/slack_workspace_entities.h"
#include "app/ui/network_image_view.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QVariantAnimation;

namespace quorin::chat_ui {

class ChatImageStore;

// One section of the picker: its title, its tab's glyph (of the shipped icon font), its
// Unicode emoji (table indexes) and its custom emoji.
struct EmojiCategory {
    QString title;
    char32_t icon = 0;
    QList<int> emojis;
    QList<MessageEmojiEntity> customs;
};

// The picker's ten sections in their order, built once from the generated table:
// "Frequently Used" and "Custom" empty; "Smiley & People" the fully qualified smileys and
// people with a Slack short code, skin-tone variants left out; every other group its
// emoji with a Slack short code.
const QList<EmojiCategory> &emojiCategories();
// The first Slack short code of an emoji (its reaction name); empty when it has none.
QString reactionNameOf(const emoji::EmojiEntry &entry);
// The shipped colour emoji face at `logicalSize` pixels, the text faces after it.
QFont colourEmojiFont(double logicalSize);

// What the person picked: the reaction name, and the character for a Unicode emoji (empty
// for a custom emoji drawn as a picture).
struct PickedEmoji {
    QString name;
    QString character;
};

class EmojiGrid;
class EmojiTabs;

// The emoji picker: the category tabs, a search field and a grid of the frequently used,
// the workspace's custom and every Unicode emoji by category. Choosing one calls
// `onChosen` and closes the picker; Escape or a press outside closes it too.
class EmojiPicker : public QWidget {
    Q_OBJECT
public:
    explicit EmojiPicker(QWidget *parent);
    ~EmojiPicker() override;

    std::function<void(const PickedEmoji &)> onChosen;

    // The reaction names used lately, most recent first (at most 27 are shown).
    void setFrequentlyUsed(const QStringList &ids);
    // The custom emoji of the conversation's workspace, their pictures from `images`.
    void setCustomEmojis(const QList<MessageEmojiEntity> &emojis, ChatImageStore *images,
                         std::optional<ui::ImageCredentials> credentials);

    // Opens the picker above or below `anchor` (in global coordinates), in the window.
    void openAt(const QPoint &globalAnchor);
    QLineEdit *searchField() const { return m_search; }
    EmojiGrid *grid() const { return m_grid; }
    EmojiTabs *tabs() const { return m_tabs; }
    // Where the emoji of the given reaction name is drawn now, in the grid's viewport (the
    // first cell of that name).
    QRect emojiRect(const QString &name) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choose(const PickedEmoji &picked);
    void close();
    QLineEdit *m_search;
    EmojiGrid *m_grid;
    EmojiTabs *m_tabs;
};

// The row of category tabs: one per category, spread over the width.
class EmojiTabs : public QWidget {
    Q_OBJECT
public:
    explicit EmojiTabs(QWidget *parent);
    QRect tabRect(int category) const;
    // The highlighted tab, none while a search text is entered.
    std::optional<int> highlighted() const { return m_enabled ? std::optional<int>(m_selected) : std::nullopt; }
    void setSelected(int category);
    void setEnabledTabs(bool enabled);
    std::function<void(int category)> onPressed;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_selected = 0;
    bool m_enabled = true;
};

class EmojiGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit EmojiGrid(QWidget *parent);
    void setFilter(const QString &text);
    void setFrequentlyUsed(const QStringList &ids);
    void setCustomEmojis(const QList<MessageEmojiEntity> &emojis);
    void setImages(ChatImageStore *images, std::optional<ui::ImageCredentials> credentials);
    // Scrolls so that the category's section starts at the top (animated).
    void scrollToCategory(int category);
    // The category of the first section seen at the top.
    int firstVisibleCategory() const;
    QRect rectOfName(const QString &name) const;
    // The section titles in their order, as shown now.
    QStringList sectionTitles() const;
    // The reaction names of a shown section's cells, in their order.
    QStringList namesIn(const QString &title) const;
    std::function<void(const PickedEmoji &)> onChosen;
    std::function<void(int category)> onScrolled;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Cell {
        enum class Kind { title, unicode, custom, empty } kind = Kind::title;
        int category = -1;
        QString title;
        int emoji = -1;
        // A custom emoji: its name and the picture's address.
        QString name;
        QString url;
        QRect rect;
    };
    void rebuild();
    void relayout();
    void addCells(std::vector<Cell> &cells, int category, const EmojiCategory &section, const QStringList &ids) const;
    Cell customCell(const MessageEmojiEntity &emoji, const QList<MessageEmojiEntity> &among) const;
    static QString nameOf(const Cell &cell);
    QList<EmojiCategory> m_sections;
    QStringList m_frequent;
    QList<MessageEmojiEntity> m_customs;
    QString m_query;
    QPointer<ChatImageStore> m_images;
    std::optional<ui::ImageCredentials> m_credentials;
    std::vector<Cell> m_cells;
    QVariantAnimation *m_scroll = nullptr;
    int m_height = 0;
};

} // namespace quorin::chat_ui
