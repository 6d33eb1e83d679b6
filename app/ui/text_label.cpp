/*
 * Paints a text in a theme style, either as one elided line or as a rich span laid out by
 * QTextDocument. m_rich picks the path, and setText() and setSpan() switch it. Size hints and
 * painting both start from resolvedStyle(), so they agree on the metrics. The plain path caches
 * its font and its laid-out line; the span path lays out a new document each time.
 */
#include "app/ui/text_label.h"

#include "app/ui/ui_metrics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>

namespace quorin::ui {

TextLabel::TextLabel(QString text, std::function<TextStyle()> style, ThemeColor color, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_style(std::move(style)), m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&UiMetrics::instance(), &UiMetrics::changed, this, [this] { updateGeometry(); });
}

TextLabel::TextLabel(TextSpan span, std::function<TextStyle()> style, ThemeColor color, Qt::Alignment alignment,
                     QWidget *parent)
    : QWidget(parent), m_span(std::move(span)), m_rich(true), m_style(std::move(style)), m_color(color),
      m_alignment(alignment)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A wrapped span grows taller as it gets narrower, so the layout has to ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&UiMetrics::instance(), &UiMetrics::changed, this, [this] { updateGeometry(); });
}

void TextLabel::setText(const QString &text)
{
    m_text = text;
    m_rich = false;
    updateGeometry();
    update();
}

void TextLabel::setSpan(const TextSpan &span)
{
    m_span = span;
    m_rich = true;
    updateGeometry();
    update();
}

// The label's own colour wins, then the style's, then black. The colour is thus always set, which
// paintEvent() relies on when it dereferences it.
TextStyle TextLabel::resolvedStyle() const
{
    TextStyle style = m_style ? m_style() : TextStyle();
    style.color = m_color.isSet() ? m_color.resolve() : style.color.value_or(QColor(Qt::black));
    return style;
}

const QFont &TextLabel::cachedFont(const TextStyle &style) const
{
    // Building a QFont with its fallback families costs more than painting the text.
    TextStyle key = style;
    // Colour does not affect the font, so a theme change that alters only colour keeps the cached
    // one.
    key.color.reset();
    const double scale = UiMetrics::textPx(1);
    // The scale is compared separately because an equal style still gives a different font at
    // another text scale.
    if (!m_fontStyle || !(*m_fontStyle == key) || m_fontScale != scale) {
        m_fontStyle = key;
        m_fontScale = scale;
        m_font = style.font();
        // No widget has a negative width, so this forces paintEvent() to lay the line out again
        // with the new font.
        m_staticWidth = -1;
    }
    return m_font;
}

QSize TextLabel::sizeHint() const
{
    const TextStyle style = resolvedStyle();
    if (m_rich) {
        QTextDocument doc;
        layoutSpan(doc, m_span, style, -1, false);
        return QSize(qCeil(doc.idealWidth()), clampedHeight(doc.size().height(), style));
    }
    QFontMetricsF metrics(cachedFont(style));
    // The line box is the style's line height, whatever the font's own height.
    return QSize(qCeil(metrics.horizontalAdvance(m_text)) + 1, qCeil(style.linePx()));
}

QSize TextLabel::minimumSizeHint() const
{
    // Zero width lets a layout shrink the label below its text, which is then elided.
    return QSize(0, sizeHint().height());
}

int TextLabel::heightForWidth(int width) const
{
    if (!m_rich)
        return sizeHint().height();
    QTextDocument doc;
    const TextStyle style = resolvedStyle();
    layoutSpan(doc, m_span, style, width, m_alignment & Qt::AlignHCenter);
    return clampedHeight(doc.size().height(), style);
}

int TextLabel::clampedHeight(double height, const TextStyle &style) const
{
    if (m_maxLines > 0)
        height = std::min(height, m_maxLines * style.linePx());
    // Absorbs rounding noise: 40.005 becomes 40, where a plain round-up would give 41.
    return qCeil(height - 0.01);
}

void TextLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const TextStyle style = resolvedStyle();
    if (m_rich) {
        QTextDocument doc;
        layoutSpan(doc, m_span, style, width(), m_alignment & Qt::AlignHCenter);
        // The half-pixel margin keeps a text that just fits from being elided. With two lines of
        // 20, eliding starts above 40.5.
        if (m_maxLines > 0 && doc.size().height() > m_maxLines * style.linePx() + 0.5) {
            // Past its last line the text ends in an ellipsis.
            const QString shown = elideToLines(m_span.plainText(), cachedFont(style), width(), m_maxLines);
            // The shortened text is laid out as a plain span, so formatting within the original
            // span is dropped here.
            layoutSpan(doc, TextSpan::plain(shown), style, width(), m_alignment & Qt::AlignHCenter);
        }
        doc.drawContents(&painter);
        return;
    }
    const QFont &font = cachedFont(style);
    painter.setFont(font);
    painter.setPen(*style.color);
    QFontMetricsF metrics(font);
    // The laid-out line is kept until the text, font or width changes.
    if (m_staticWidth != width() || m_staticSource != m_text) {
        // A font change shows up here only through the width that cachedFont() resets, so that
        // call has to come before this check.
        m_staticWidth = width();
        m_staticSource = m_text;
        m_static = QStaticText(metrics.elidedText(m_text, Qt::ElideRight, width()));
        m_static.setTextFormat(Qt::PlainText);
        m_static.setPerformanceHint(QStaticText::AggressiveCaching);
        m_static.prepare(QTransform(), font);
    }
    const QSizeF size = m_static.size();
    double x = 0;
    if (m_alignment & Qt::AlignHCenter)
        x = (width() - size.width()) / 2;
    else if (m_alignment & Qt::AlignRight)
        x = width() - size.width();
    // Centred vertically unless top or bottom is asked for; a line taller than the widget gets a
    // negative y and overflows evenly.
    double y = (height() - size.height()) / 2;
    if (m_alignment & Qt::AlignTop)
        y = 0;
    else if (m_alignment & Qt::AlignBottom)
        y = height() - size.height();
    painter.drawStaticText(QPointF(x, y), m_static);
}

} // namespace quorin::ui
