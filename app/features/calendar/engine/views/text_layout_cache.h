#pragma once

#include "app/ui/app_theme.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <list>
#include <memory>

class QPainter;

namespace quorin::calendar_engine {

// One text laid out for painting: up to `maxLines` lines wrapped to a width.
struct LaidOutText {
    // The text as laid out: the request's, or its start with the ellipsis.
    QString text;
    // The laid-out glyphs, drawn without shaping the text again.
    QList<QGlyphRun> glyphRuns;
    // The first line's baseline from the top; 0 without lines.
    double firstBaseline = 0;
    QSizeF size;
    // Where the lines reach, from the top-left: wider than `size` when a word overflows.
    QRectF inkBounds;
    int lineCount = 0;
    QColor color;
    bool strikeOut = false;

    void draw(QPainter &painter, const QPointF &topLeft) const;
};

struct TextRequest {
    QString text;
    ui::TextStyle style;
    // Negative: unbounded.
    double maxWidth = -1;
    int maxLines = 1;
    double textScale = 1;
    bool strikeOut = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    // Ends a text that does not fit its lines; none cuts it off.
    QString ellipsis = QString();
};

// Everything that changes a laid-out text's look.
struct TextKey {
    QString text;
    QString family;
    double size = 0;
    int weight = -1;
    double lineHeight = -1;
    double letterSpacing = 0;
    QRgb color = 0;
    bool hasColor = false;
    bool underline = false;
    double maxWidth = -1;
    int maxLines = 1;
    double textScale = 1;
    bool strikeOut = false;
    int alignment = 0;
    int direction = 0;
    QString ellipsis = QString();

    bool operator==(const TextKey &) const = default;
};
size_t qHash(const TextKey &key, size_t seed = 0);
TextKey textKeyOf(const TextRequest &request);

// Laid-out texts keyed by everything that changes their look (text, the full style with
// its colour, width, lines, scale), least recently used evicted beyond the capacity.
class TextLayoutCache {
public:
    explicit TextLayoutCache(int capacity = 1024);

    std::shared_ptr<const LaidOutText> get(const TextRequest &request);
    int size() const { return int(m_entries.size()); }
    int capacity() const { return m_capacity; }
    void clear();

private:
    using Entry = std::pair<TextKey, std::shared_ptr<const LaidOutText>>;
    int m_capacity;
    std::list<Entry> m_entries; // most recent first
    QHash<TextKey, std::list<Entry>::iterator> m_index;
};

// A laid-out text without caching.
std::shared_ptr<const LaidOutText> layOutText(const TextRequest &request);
// The font of a style at `textScale`, in logical pixels (the zoom is the painter's).
QFont fontOf(const ui::TextStyle &style, double textScale);
// The line height of a style at `textScale`, in logical pixels.
double lineHeightOf(const ui::TextStyle &style, double textScale);

} // namespace quorin::calendar_engine
