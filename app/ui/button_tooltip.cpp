#include "app/ui/button_tooltip.h"

#include "app/core/text_case.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QPainter>
#include <QPainterPath>

namespace quorin::ui {

namespace {

const QList<LogicalKey> &modifierKeys()
{
    // Escape counts as a modifier for matching.
    static const QList<LogicalKey> keys = {
        LogicalKey::escape, LogicalKey::shift, LogicalKey::shiftRight, LogicalKey::shiftLeft,
        LogicalKey::control, LogicalKey::controlRight, LogicalKey::controlLeft, LogicalKey::meta,
        LogicalKey::metaRight, LogicalKey::metaLeft, LogicalKey::alt, LogicalKey::altLeft, LogicalKey::altRight};
    return keys;
}

bool containsAny(const KeyList &keys, std::initializer_list<LogicalKey> any)
{
    for (LogicalKey k : any) {
        if (keys.contains(k))
            return true;
    }
    return false;
}

bool candidateMatches(const KeyList &candidate, const QSet<LogicalKey> &pressed)
{
    const bool escapeAlone = pressed.size() == 1 && pressed.contains(LogicalKey::escape);
    if (candidate.isEmpty() || candidate.contains(LogicalKey::escape))
        return candidate == KeyList{LogicalKey::escape} && escapeAlone;
    const bool needControl = containsAny(candidate, {LogicalKey::control, LogicalKey::controlLeft, LogicalKey::controlRight});
    const bool needShift = containsAny(candidate, {LogicalKey::shift, LogicalKey::shiftLeft, LogicalKey::shiftRight});
    const bool needAlt = containsAny(candidate, {LogicalKey::alt, LogicalKey::altLeft, LogicalKey::altRight});
    if (needControl != isControlPressed(pressed) || needShift != isShiftPressed(pressed) || needAlt != isAltPressed(pressed))
        return false;
    for (LogicalKey key : candidate) {
        if (modifierKeys().contains(key))
            continue;
        if (!pressed.contains(key))
            return false;
    }
    return true;
}

QString cased(const QString &text, bool keepCase)
{
    return keepCase ? text : quorin::toSentenceCase(text);
}

} // namespace

QString toString(QuorinButtonTooltipLocation location)
{
    static const char *names[] = {"none", "top", "bottom", "left", "right", "pointer"};
    return QStringLiteral("QuorinButtonTooltipLocation.") + QLatin1String(names[static_cast<int>(location)]);
}

BoxShadow popupShadow()
{
    return BoxShadow{QColor(0, 0, 0, 51), QPointF(0, 4), 12, 0};
}

void paintBoxShadow(QPainter &painter, const QRectF &rect, double radius, const BoxShadow &shadow)
{
    const double blur = px(shadow.blurRadius);
    const int steps = qMax(1, qRound(blur / 2));
    const QRectF base = rect.translated(px(shadow.offset.x()), px(shadow.offset.y()));
    painter.save();
    painter.setPen(Qt::NoPen);
    // Concentric rounded rectangles, each adding a small share of the colour, fade out
    // over the blur radius like a Gaussian shadow.
    for (int i = steps; i >= 1; --i) {
        const double grow = blur * i / steps / 2;
        QColor c = shadow.color;
        c.setAlphaF(static_cast<float>(shadow.color.alphaF() / steps * 1.2));
        painter.setBrush(c);
        painter.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
    painter.restore();
}

QString shortcutLineText(const QuorinButtonTooltipItem &item)
{
    QStringList parts{keyListText(item.keys)};
    for (const KeyList &alt : item.alternatives)
        parts << keyListText(alt);
    return parts.join(QStringLiteral(" / "));
}

TextSpan tooltipMessage(const QuorinButtonTooltip &tooltip)
{
    TextSpan root;
    root.color = themeOutlineVariantColor();
    const QColor keyColor = keyTextColor();
    if (tooltip.titleSpan)
        root.add(*tooltip.titleSpan);
    else if (tooltip.title)
        root.add(TextSpan::plain(*tooltip.title));

    if (tooltip.shortcutText) {
        if (!tooltip.shortcutText->isEmpty()) {
            TextSpan hint = TextSpan::plain(QStringLiteral("  ") + cased(*tooltip.shortcutText, tooltip.keepCase));
            hint.color = keyColor;
            root.add(hint);
        }
        return root;
    }
    for (int i = 0; i < tooltip.items.size(); ++i) {
        const QuorinButtonTooltipItem &item = tooltip.items[i];
        if (!item.label.isEmpty())
            root.add(TextSpan::plain(cased(item.label, tooltip.keepCase) + QStringLiteral("  ")));
        QStringList texts{keyListText(item.keys)};
        for (const KeyList &alt : item.alternatives)
            texts << keyListText(alt);
        if (texts.contains(QStringLiteral("⌘ Delete")) && texts.contains(QStringLiteral("⌘ ⌫")))
            texts.removeAll(QStringLiteral("⌘ Delete"));
        TextSpan keys = TextSpan::plain(texts.join(QStringLiteral(" / ")) + (i + 1 < tooltip.items.size() ? QStringLiteral("\n") : QString()));
        keys.color = keyColor;
        root.add(keys);
    }
    return root;
}

std::optional<int> matchShortcut(const QuorinButtonTooltip &tooltip, const QSet<LogicalKey> &pressed)
{
    for (int i = 0; i < tooltip.items.size(); ++i) {
        const QuorinButtonTooltipItem &item = tooltip.items[i];
        if (candidateMatches(item.keys, pressed))
            return i;
        for (const KeyList &alt : item.alternatives) {
            if (candidateMatches(alt, pressed))
                return i;
        }
    }
    return std::nullopt;
}

} // namespace quorin::ui
