/*
 * Builds the text of a button's tooltip, matches held keys against the shortcuts it lists, and
 * paints the soft shadow behind rounded boxes. The text and the matcher both walk the tooltip's
 * items, each with a main key list and alternatives, but neither depends on the other having run.
 * Shadows are rendered once into an image, blurred, tinted and kept in a cache shared by later
 * calls, so repainting a box of the same look only draws a picture.
 */
#include "app/ui/button_tooltip.h"

#include "app/core/text_case.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QPainter>
#include <QCache>
#include <QImage>
#include <QPainterPath>

#include <algorithm>
#include <vector>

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
    // Escape matches only as the one key held and the one key of the candidate. Combinations with
    // it never match, and neither does an empty key list.
    const bool escapeAlone = pressed.size() == 1 && pressed.contains(LogicalKey::escape);
    if (candidate.isEmpty() || candidate.contains(LogicalKey::escape))
        return candidate == KeyList{LogicalKey::escape} && escapeAlone;
    const bool needControl = containsAny(candidate, {LogicalKey::control, LogicalKey::controlLeft, LogicalKey::controlRight});
    const bool needShift = containsAny(candidate, {LogicalKey::shift, LogicalKey::shiftLeft, LogicalKey::shiftRight});
    const bool needAlt = containsAny(candidate, {LogicalKey::alt, LogicalKey::altLeft, LogicalKey::altRight});
    // Control, Shift and Alt must agree both ways: a candidate of Control and K fails while Shift
    // is held too. The side of the modifier in the candidate makes no difference.
    if (needControl != isControlPressed(pressed) || needShift != isShiftPressed(pressed) || needAlt != isAltPressed(pressed))
        return false;
    // Modifiers were settled above; the other keys must all be held. Further ordinary keys held at
    // the same time do not prevent a match.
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
    // Indexed by the enum's value, so the names must stay in the order of its declaration: bottom
    // is 2 and picks the third name.
    static const char *names[] = {"none", "top", "bottom", "left", "right", "pointer"};
    return QStringLiteral("QuorinButtonTooltipLocation.") + QLatin1String(names[static_cast<int>(location)]);
}

BoxShadow popupShadow()
{
    // Alpha 51 of 255 is black at 20 %.
    return BoxShadow{QColor(0, 0, 0, 51), QPointF(0, 4), 12, 0};
}

namespace {

// Three box blurs approximate a Gaussian of the given radius on the alpha channel.
void blurAlpha(QImage &image, int radius)
{
    if (radius < 1)
        return;
    const int w = image.width();
    const int h = image.height();
    // The blur overwrites the pixels it reads, so each row or column is copied here first;
    // otherwise the window would pick up values already blurred.
    std::vector<int> line(std::max(w, h));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = qAlpha(row[x]);
            // A running sum over 2 * radius + 1 pixels makes the cost independent of the radius:
            // each step adds the pixel entering and drops the one leaving. Positions past an end
            // repeat the end pixel. With radius 1, the alphas 0, 255, 0 sum to 255 at each
            // position and become 85, 85, 85.
            int sum = 0;
            for (int x = -radius; x <= radius; ++x)
                sum += line[std::clamp(x, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                row[x] = qRgba(0, 0, 0, sum / (2 * radius + 1));
                sum += line[std::min(x + radius + 1, w - 1)] - line[std::max(x - radius, 0)];
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[y] = qAlpha(reinterpret_cast<QRgb *>(image.scanLine(y))[x]);
            int sum = 0;
            for (int y = -radius; y <= radius; ++y)
                sum += line[std::clamp(y, 0, h - 1)];
            for (int y = 0; y < h; ++y) {
                reinterpret_cast<QRgb *>(image.scanLine(y))[x] = qRgba(0, 0, 0, sum / (2 * radius + 1));
                sum += line[std::min(y + radius + 1, h - 1)] - line[std::max(y - radius, 0)];
            }
        }
    }
}

} // namespace

void paintBoxShadow(QPainter &painter, const QRectF &rect, double radius, const BoxShadow &shadow)
{
    const double blur = px(shadow.blurRadius);
    // A blur radius of r is a Gaussian of sigma r / 2; three box passes of about sigma
    // each come close to it.
    const int boxRadius = std::max(1, qRound(blur / 2 / 1.7));
    // The margin gives the blur room to fade out on all sides. With a blur of 12 pixels the box
    // radius is 4 and a 100 x 40 box needs a 124 x 64 image.
    const int pad = qCeil(blur);
    const QSize size = rect.size().toSize() + QSize(2 * pad, 2 * pad);
    // Checked before the cache and the allocation: a box whose padded image passes 1200 on either
    // side gets no shadow.
    if (size.width() > 1200 || size.height() > 1200)
        return;
    // The key holds what shapes the pixels: padded size, radius and blur in tenths, and colour
    // with alpha. The offset is left out because it only moves the finished image. A new property
    // that alters the pixels must join the key. Each entry costs 1, so at most 64 images are kept,
    // and the cache owns them.
    static QCache<QString, QImage> cache(64);
    const QString key = QStringLiteral("%1x%2r%3b%4c%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(qRound(radius * 10))
                            .arg(qRound(blur * 10))
                            .arg(shadow.color.rgba(), 0, 16);
    QImage *image = cache.object(key);
    if (!image) {
        auto *mask = new QImage(size, QImage::Format_ARGB32);
        // A new QImage starts with undefined pixels, which the blur would spread.
        mask->fill(Qt::transparent);
        {
            // The scope ends the painter before the blur writes to the image's scan lines.
            QPainter p(mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRoundedRect(QRectF(pad, pad, rect.width(), rect.height()), radius, radius);
        }
        blurAlpha(*mask, boxRadius);
        // Colour the blurred mask.
        for (int y = 0; y < mask->height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(mask->scanLine(y));
            for (int x = 0; x < mask->width(); ++x) {
                // Mask and colour alpha multiply: 128 under a colour alpha of 51 gives 25.
                const int a = qAlpha(row[x]) * shadow.color.alpha() / 255;
                row[x] = qRgba(shadow.color.red(), shadow.color.green(), shadow.color.blue(), a);
            }
        }
        image = mask;
        cache.insert(key, image);
    }
    painter.drawImage(rect.topLeft() + QPointF(px(shadow.offset.x()) - pad, px(shadow.offset.y()) - pad), *image);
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
    // A styled title span wins over the plain title; with neither, the text starts at the hint or
    // the items.
    if (tooltip.titleSpan)
        root.add(*tooltip.titleSpan);
    else if (tooltip.title)
        root.add(TextSpan::plain(*tooltip.title));

    // A shortcut text that is set replaces the item lines even when empty, so an empty one leaves
    // just the title.
    if (tooltip.shortcutText) {
        if (!tooltip.shortcutText->isEmpty()) {
            // A hint names keys ("1~7, W, M"): it is no sentence to case.
            TextSpan hint = TextSpan::plain(QStringLiteral("  ") + *tooltip.shortcutText);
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
        // When both spellings are listed, only the one with the symbol is shown.
        if (texts.contains(QStringLiteral("⌘ Delete")) && texts.contains(QStringLiteral("⌘ ⌫")))
            texts.removeAll(QStringLiteral("⌘ Delete"));
        // The line break goes between items, so the last line has none after it.
        TextSpan keys = TextSpan::plain(texts.join(QStringLiteral(" / ")) + (i + 1 < tooltip.items.size() ? QStringLiteral("\n") : QString()));
        keys.color = keyColor;
        root.add(keys);
    }
    return root;
}

std::optional<int> matchShortcut(const QuorinButtonTooltip &tooltip, const QSet<LogicalKey> &pressed)
{
    // Items are tried in order, each with its alternatives before the next item, so where two
    // items share a shortcut the earlier one wins.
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
