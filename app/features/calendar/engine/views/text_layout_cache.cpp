#include "app/features/calendar/engine/views/text_layout_cache.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>

namespace quorin::calendar_engine {

namespace {

} // namespace

TextKey textKeyOf(const TextRequest &r)
{
    const ui::TextStyle &s = r.style;
    TextKey key;
    key.text = r.text;
    key.family = s.family.value_or(QString());
    key.size = s.size;
    key.weight = s.weight.value_or(-1);
    key.lineHeight = s.lineHeight.value_or(-1);
    key.letterSpacing = s.letterSpacing;
    key.hasColor = s.color.has_value();
    key.color = s.color ? s.color->rgba() : 0;
    key.underline = s.underline;
    key.maxWidth = r.maxWidth;
    key.maxLines = r.maxLines;
    key.textScale = r.textScale;
    key.strikeOut = r.strikeOut;
    key.alignment = int(r.alignment);
    return key;
}

size_t qHash(const TextKey &k, size_t seed)
{
    return qHashMulti(seed, k.text, k.family, k.size, k.weight, k.lineHeight, k.letterSpacing, k.color, k.hasColor,
                      k.underline, k.maxWidth, k.maxLines, k.textScale, k.strikeOut, k.alignment);
}

QFont fontOf(const ui::TextStyle &style, double textScale)
{
    QFont font = style.font();
    // The theme's styles know the app font and the default family; a named family of its
    // own (the icon font) leads the chain.
    if (style.family && *style.family != QLatin1String(ui::kAppFontFamily))
        font.setFamilies(QStringList{*style.family} + font.families());
    if (textScale != 1) {
        if (font.pixelSize() > 0)
            font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * textScale))));
        else
            font.setPointSizeF(font.pointSizeF() * textScale);
    }
    return font;
}

void LaidOutText::draw(QPainter &painter, const QPointF &topLeft) const
{
    painter.setPen(color);
    for (const QGlyphRun &run : glyphRuns)
        painter.drawGlyphRun(topLeft, run);
}

std::shared_ptr<const LaidOutText> layOutText(const TextRequest &r)
{
    auto out = std::make_shared<LaidOutText>();
    QFont font = fontOf(r.style, r.textScale);
    font.setStrikeOut(r.strikeOut);
    out->layout.setText(r.text);
    out->layout.setFont(font);
    QTextOption option(r.alignment);
    option.setWrapMode(r.maxLines == 1 ? QTextOption::NoWrap : QTextOption::WordWrap);
    out->layout.setTextOption(option);
    out->color = r.style.color.value_or(QColor(Qt::black));
    out->strikeOut = r.strikeOut;
    const QFontMetricsF metrics(font);
    const double lineStep = r.style.lineHeight ? std::max(metrics.height(), r.style.size * *r.style.lineHeight * r.textScale)
                                               : metrics.height();
    out->layout.beginLayout();
    double y = 0;
    double widest = 0;
    while (true) {
        if (r.maxLines > 0 && out->lineCount >= r.maxLines)
            break;
        QTextLine line = out->layout.createLine();
        if (!line.isValid())
            break;
        if (r.maxWidth >= 0)
            line.setLineWidth(r.maxWidth);
        line.setPosition(QPointF(0, y + (lineStep - line.height()) / 2));
        widest = std::max(widest, line.naturalTextWidth());
        y += lineStep;
        ++out->lineCount;
    }
    out->layout.endLayout();
    out->glyphRuns = out->layout.glyphRuns();
    if (r.maxWidth >= 0)
        widest = std::min(widest, r.maxWidth);
    out->size = QSizeF(widest, y);
    return out;
}

TextLayoutCache::TextLayoutCache(int capacity) : m_capacity(std::max(1, capacity)) {}

std::shared_ptr<const LaidOutText> TextLayoutCache::get(const TextRequest &request)
{
    const TextKey key = textKeyOf(request);
    const auto found = m_index.constFind(key);
    if (found != m_index.cend()) {
        m_entries.splice(m_entries.begin(), m_entries, found.value());
        return m_entries.front().second;
    }
    std::shared_ptr<const LaidOutText> text = layOutText(request);
    m_entries.emplace_front(key, text);
    m_index.insert(key, m_entries.begin());
    while (int(m_entries.size()) > m_capacity) {
        m_index.remove(m_entries.back().first);
        m_entries.pop_back();
    }
    return text;
}

void TextLayoutCache::clear()
{
    m_entries.clear();
    m_index.clear();
}

} // namespace quorin::calendar_engine
