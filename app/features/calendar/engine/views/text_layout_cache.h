#pragma once

#include "app/ui/app_theme.h"

#include <QFont>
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
    QTextLayout layout;
    QSizeF size;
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
};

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
    using Entry = std::pair<QString, std::shared_ptr<const LaidOutText>>;
    int m_capacity;
    std::list<Entry> m_entries; // most recent first
    QHash<QString, std::list<Entry>::iterator> m_index;
};

// A laid-out text without caching.
std::shared_ptr<const LaidOutText> layOutText(const TextRequest &request);
QFont fontOf(const ui::TextStyle &style, double textScale);

} // namespace quorin::calendar_engine
