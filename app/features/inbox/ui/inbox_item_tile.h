#pragma once

// One row of the inbox lists, painted: the unread dot, the source lines (logo, sender or
// conversation, time), the title, the snippet and the chips (the suggestion's reason and
// date, the count of linked tasks). Rows are painted, never widgets.

#include "app/features/inbox/data/inbox_entity.h"
#include "app/features/inbox/ui/inbox_tile_texts.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace quorin::inbox_ui {

// One source line of an item.
struct InboxItemSource {
    QString logo; // asset key
    QString label;
    QDateTime date;
    std::optional<QString> imageUrl;
};
// Mail first: the mail's logo and sender, then the chat logo and "#channel" (the name
// alone for a direct message).
QList<InboxItemSource> inboxItemSources(const inbox::InboxEntity &item);

struct InboxChip {
    enum class Kind { reason, date, linked };
    Kind kind = Kind::reason;
    char32_t icon = 0;
    QString text;
    QColor fill;
    QColor foreground;
};

// What one tile draws, worked out once per build of the list.
struct InboxTileModel {
    bool unread = false;
    bool isGroupHead = true;
    bool isSuggestionRow = false;
    bool isPinned = false;
    bool isReply = false;
    bool searchMode = false;
    bool showsOpenedItem = false;
    std::optional<QString> searchQuery;
    QList<InboxItemSource> sources;
    QString timeLabel;
    QString title;
    std::optional<QList<TextRun>> snippet; // none: no snippet line
    int snippetLines = 2;
    std::optional<QColor> reasonBar;
    QList<InboxChip> chips;
};

struct InboxTileInputs {
    const inbox::InboxEntity *item = nullptr;
    const QList<inbox::InboxEntity> *group = nullptr; // day rows only
    bool isGroupHead = true;
    bool isSuggestionRow = false;
    bool searchMode = false;
    bool showsOpenedItem = false;
    std::optional<QString> searchQuery;
    bool unread = false;
    int linkedTaskCount = 0;
};

InboxTileModel inboxTileModel(const InboxTileInputs &inputs, const QDateTime &now);

// The suggestion's date as the chips read it: the stored ASAP date counts as ASAP without a date.
SuggestedDate suggestedDateOf(const inbox::InboxSuggestionEntity &suggestion);

// The reason chip's label, colour and foreground ("Urgent" on deep orange …).
struct ReasonLook {
    QString label;
    QColor colour;
    QColor foreground;
};
ReasonLook reasonLook(const inbox::InboxEntity &item);

// The tile as a screen reader reads it: the source lines with their times, the title, the
// snippet and the chips, none shortened.
QString inboxTileAccessibleText(const InboxTileModel &model);

// Logical height of a tile laid out at `width` logical pixels.
double inboxTileHeight(const InboxTileModel &model, double width);
// Paints the tile into `rect` (logical pixels already scaled by the caller's painter).
void paintInboxTile(QPainter &painter, const QRectF &rect, const InboxTileModel &model);
// Where the chips stand in a tile painted into `rect`, in order.
QList<QRectF> inboxChipRects(const InboxTileModel &model, const QRectF &rect);

} // namespace quorin::inbox_ui
