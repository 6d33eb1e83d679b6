#include "app/features/calendar/engine/views/text_layout_cache.h"

#include "app/ui/app_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>

namespace quorin::calendar_engine {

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
    key.direction = int(r.direction);
    key.ellipsis = r.ellipsis;
    return key;
}

size_t qHash(const TextKey &k, size_t seed)
{
    return qHashMulti(seed, k.text, k.family, k.size, k.weight, k.lineHeight, k.letterSpacing, k.color, k.hasColor,
                      k.underline, k.maxWidth, k.maxLines, k.textScale, k.strikeOut, k.alignment, k.direction,
                      k.ellipsis);
}

QFont fontOf(const ui::TextStyle &style, double textScale)
{
    // Logical sizes: the pages paint through a painter already scaled by the zoom, so the
    // zoom must not enter the font a second time.
    QFont font;
    const bool app = style.family && *style.family == QLatin1String(ui::kAppFontFamily);
    QStringList families = app ? ui::appFontFamilies() : ui::defaultFontFamilies();
    // A named family of its own (the icon font) leads the chain.
    if (style.family && !app)
        families.prepend(*style.family);
    font.setFamilies(families);
    font.setPointSizeF(std::max(0.5, ui::pixelsToPoints(style.size * textScale)));
    font.setWeight(static_cast<QFont::Weight>(style.weight.value_or(QFont::Normal)));
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing * textScale);
    font.setUnderline(style.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

double lineHeightOf(const ui::TextStyle &style, double textScale)
{
    return style.size * style.lineHeight.value_or(1.2) * textScale;
}

void LaidOutText::draw(QPainter &painter, const QPointF &topLeft) const
{
    painter.setPen(color);
    for (const QGlyphRun &run : glyphRuns)
        painter.drawGlyphRun(topLeft, run);
}

namespace {

// A style's font and line step at a text scale, made once per thread: a font made afresh
// for every text looks its engine up again in the font database, which costs more than
// laying the text out.
struct FontEntry {
    QStringList families;
    QFont font;
    double height = 0;
};

struct FontKey {
    QString family;
    bool named = false;
    double points = 0;
    int weight = -1;
    double letterSpacing = 0;
    bool underline = false;
    bool strikeOut = false;
    bool operator==(const FontKey &) const = default;
};

size_t qHash(const FontKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.family, k.named, k.points, k.weight, k.letterSpacing, k.underline, k.strikeOut);
}

const FontEntry &fontEntryOf(const ui::TextStyle &style, double textScale, bool strikeOut)
{
    // Never destroyed: a font must not outlive the application's font database, which
    // goes before thread-local objects do at exit.
    thread_local auto *fonts = new QHash<FontKey, FontEntry>;
    const bool app = style.family && *style.family == QLatin1String(ui::kAppFontFamily);
    const FontKey key{style.family.value_or(QString()), style.family.has_value(),
                      ui::pixelsToPoints(style.size * textScale), style.weight.value_or(-1), style.letterSpacing * textScale,
                      style.underline, strikeOut};
    const QStringList families = app ? ui::appFontFamilies() : ui::defaultFontFamilies();
    auto found = fonts->find(key);
    if (found == fonts->end() || found->families != families) {
        FontEntry entry;
        entry.families = families;
        entry.font = fontOf(style, textScale);
        entry.font.setStrikeOut(strikeOut);
        entry.height = QFontMetricsF(entry.font).height();
        found = fonts->insert(key, std::move(entry));
    }
    return *found;
}

// The width `text` takes on one line: a line given no width lays out nothing.
double naturalWidthOf(const QString &text, const QFont &font)
{
    QTextLayout probe(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    probe.setTextOption(option);
    probe.beginLayout();
    double widest = 0;
    for (QTextLine line = probe.createLine(); line.isValid(); line = probe.createLine()) {
        line.setNumColumns(int(text.size()));
        widest = std::max(widest, line.naturalTextWidth());
    }
    probe.endLayout();
    return widest;
}

// Lays `text` out into `out`; whether all of it found room.
bool layOutInto(QTextLayout &layout, LaidOutText &out, const QString &text, const FontEntry &entry, const TextRequest &r)
{
    const QFont &font = entry.font;
    layout.clearLayout();
    layout.setText(text);
    layout.setFont(font);
    // The shaped glyphs stay until the glyph runs are taken: without, the layout lets
    // them go at its end and shapes every line's text again for its runs.
    layout.setCacheEnabled(true);
    QTextOption option(r.alignment);
    option.setTextDirection(r.direction);
    option.setWrapMode(r.maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const double lineStep = r.style.lineHeight ? std::max(entry.height, lineHeightOf(r.style, r.textScale)) : entry.height;
    // Unbounded, each line is as wide as the whole text (a little more, so that rounding
    // does not wrap it).
    const double lineWidth = r.maxWidth >= 0 ? r.maxWidth : naturalWidthOf(text, font) + 1;
    layout.beginLayout();
    double y = 0;
    double widest = 0;
    int end = 0;
    out.lineCount = 0;
    while (r.maxLines <= 0 || out.lineCount < r.maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y + (lineStep - line.height()) / 2));
        widest = std::max(widest, line.naturalTextWidth());
        end = line.textStart() + line.textLength();
        y += lineStep;
        ++out.lineCount;
    }
    layout.endLayout();
    bool fits = end >= text.size();
    if (r.maxWidth >= 0 && widest > r.maxWidth + 0.01)
        fits = false;
    if (r.maxWidth >= 0)
        widest = std::min(widest, r.maxWidth);
    out.size = QSizeF(widest, y);
    return fits;
}

} // namespace

std::shared_ptr<const LaidOutText> layOutText(const TextRequest &r)
{
    auto out = std::make_shared<LaidOutText>();
    const FontEntry &font = fontEntryOf(r.style, r.textScale, r.strikeOut);
    out->color = r.style.color.value_or(QColor(Qt::black));
    out->strikeOut = r.strikeOut;
    QTextLayout layout;
    bool fits = layOutInto(layout, *out, r.text, font, r);
    if (!fits && !r.ellipsis.isEmpty() && r.maxWidth >= 0) {
        // The longest start of the text that fits with the ellipsis after it.
        qsizetype lo = 0;
        qsizetype hi = r.text.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            QTextLayout probeLayout;
            LaidOutText probe;
            if (layOutInto(probeLayout, probe, r.text.left(mid) + r.ellipsis, font, r))
                lo = mid;
            else
                hi = mid - 1;
        }
        layOutInto(layout, *out, r.text.left(lo) + r.ellipsis, font, r);
    }
    out->text = layout.text();
    out->glyphRuns = layout.glyphRuns();
    out->inkBounds = layout.boundingRect();
    if (layout.lineCount() > 0)
        out->firstBaseline = layout.lineAt(0).y() + layout.lineAt(0).ascent();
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
