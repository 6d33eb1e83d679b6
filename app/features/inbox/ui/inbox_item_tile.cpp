#include "app/features/inbox/ui/inbox_item_tile.h"

#include "app/core/asset_bundle.h"
#include "app/features/inbox/application/inbox_items.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextLayout>

#include <cmath>

namespace quorin::inbox_ui {

using namespace inbox;

namespace {

constexpr char32_t kPinGlyph = 59537;
constexpr char32_t kReplyGlyph = 59551;
constexpr char32_t kEventReasonGlyph = 59406;
constexpr char32_t kTaskReasonGlyph = 59413;
constexpr char32_t kDateGlyph = 59590;
constexpr char32_t kLinkedGlyph = 59492;
const QColor kDeepOrange(0xFF, 0x57, 0x22);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kHighlight(0xFF, 0xEB, 0x3B);

ui::TextStyle sourceStyle() { return ui::bodyMediumTextStyle(); }
ui::TextStyle titleStyle()
{
    ui::TextStyle style = ui::bodyLargeTextStyle();
    style.weight = 500;
    return style;
}
ui::TextStyle snippetStyle() { return ui::labelSmallTextStyle(); }
ui::TextStyle chipStyle() { return ui::bodyMediumTextStyle(); }

double line(const ui::TextStyle &style) { return QFontMetricsF(style.font()).height(); }

// The number of lines `text` takes at `width` device pixels, at most `maxLines`.
int lineCount(const QString &text, const QFont &font, double width, int maxLines)
{
    if (text.isEmpty() || width <= 0)
        return 1;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int lines = 0;
    while (lines < maxLines) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return std::max(1, lines);
}

// Draws `text` wrapped into at most `maxLines` lines from `top`, the last one elided.
double drawWrapped(QPainter &painter, const QString &text, const QFont &font, const QColor &color, double left,
                   double top, double width, int maxLines)
{
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QList<QPair<int, int>> ranges;
    while (ranges.size() < maxLines) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(width);
        ranges.append({textLine.textStart(), textLine.textLength()});
    }
    layout.endLayout();
    double y = top;
    for (int i = 0; i < ranges.size(); ++i) {
        QString part = text.mid(ranges[i].first, i == ranges.size() - 1 ? -1 : ranges[i].second);
        part.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (i == ranges.size() - 1)
            part = metrics.elidedText(part.trimmed(), Qt::ElideRight, width);
        painter.drawText(QPointF(left, y + metrics.ascent()), part.trimmed());
        y += metrics.height();
    }
    return std::max<double>(y - top, metrics.height());
}

// Draws runs on one line from `left`, highlighted runs on `highlight`; elides at `right`.
void drawRuns(QPainter &painter, const QList<TextRun> &runs, const QFont &font, const QColor &color,
              const QColor &highlight, double left, double top, double right)
{
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    double x = left;
    for (const TextRun &run : runs) {
        if (x >= right)
            break;
        QString text = run.text;
        double width = metrics.horizontalAdvance(text);
        if (x + width > right) {
            text = metrics.elidedText(text, Qt::ElideRight, right - x);
            width = metrics.horizontalAdvance(text);
        }
        if (run.highlighted)
            painter.fillRect(QRectF(x, top, width, metrics.height()), highlight);
        painter.setPen(color);
        painter.drawText(QPointF(x, top + metrics.ascent()), text);
        x += width;
    }
}

const QPixmap &logoOf(const QString &key)
{
    static QHash<QString, QPixmap> cache;
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.insert(key, QPixmap(AssetBundle::instance().filePath(key)));
    return *found;
}

QString snippetText(const QList<TextRun> &runs)
{
    QString text;
    for (const TextRun &run : runs)
        text += run.text;
    return text;
}

double chipHeight() { return line(chipStyle()) / ui::px(1) + 6; }

} // namespace

QList<InboxItemSource> inboxItemSources(const InboxEntity &item)
{
    QList<InboxItemSource> sources;
    if (item.linkedMail) {
        const LinkedMailEntity &mail = *item.linkedMail;
        sources.append({mail.type == MailEntityType::microsoft ? QStringLiteral("assets/logos/logo_outlook.png")
                                                                : QStringLiteral("assets/logos/logo_gmail.png"),
                        mail.fromName, mail.date, std::nullopt});
    }
    if (item.linkedMessage) {
        const LinkedMessageEntity &message = *item.linkedMessage;
        sources.append({QStringLiteral("assets/logos/logo_slack.png"),
                        message.isDm.value_or(false) ? message.channelName : QStringLiteral("#") + message.channelName,
                        message.date, std::nullopt});
    }
    return sources;
}

SuggestedDate suggestedDateOf(const InboxSuggestionEntity &suggestion)
{
    SuggestedDate date;
    date.targetDate = suggestion.targetDate;
    date.isAsap = suggestion.isAsap.value_or(false);
    date.isDateOnly = suggestion.isDateOnly.value_or(false);
    date.durationMinutes = suggestion.duration;
    // The stored "as soon as possible" date is no date: a slot never opens in the year 1000.
    if (date.targetDate && isAsapTargetDate(*date.targetDate)) {
        date.targetDate.reset();
        date.isAsap = true;
    }
    return date;
}

ReasonLook reasonLook(const InboxEntity &item)
{
    if (!item.suggestion)
        return {QString(), Qt::transparent, ui::themeOnPrimaryColor()};
    switch (item.suggestion->reason) {
    case InboxSuggestionReason::urgent:
        return {QStringLiteral("Urgent"), kDeepOrange, Qt::white};
    case InboxSuggestionReason::important:
        return {QStringLiteral("Important"), kOrange, Qt::white};
    case InboxSuggestionReason::action_required:
        return {QStringLiteral("Action Required"), ui::themeSecondaryColor(), ui::themeOnSecondaryColor()};
    case InboxSuggestionReason::need_review:
        return {QStringLiteral("Need Review"), ui::tertiaryColor(), ui::onTertiaryColor()};
    case InboxSuggestionReason::none:
        break;
    }
    return {QString(), Qt::transparent, ui::onTertiaryColor()};
}

InboxTileModel inboxTileModel(const InboxTileInputs &inputs, const QDateTime &now)
{
    const InboxEntity &item = *inputs.item;
    InboxTileModel model;
    model.unread = inputs.unread;
    model.isGroupHead = inputs.isGroupHead;
    model.isSuggestionRow = inputs.isSuggestionRow;
    model.isPinned = item.isPinned.value_or(false);
    model.isReply = !inputs.searchMode && item.linkedMessage && !item.linkedMessage->threadId.isEmpty()
        && item.linkedMessage->threadId != item.linkedMessage->messageId;
    model.searchMode = inputs.searchMode;
    model.showsOpenedItem = inputs.showsOpenedItem;
    model.searchQuery = inputs.searchQuery;
    model.sources = inboxItemSources(item);
    QDateTime first = now;
    QDateTime second = now;
    if (inputs.isSuggestionRow) {
        first = second = inboxItemDate(item).toLocalTime();
    } else if (inputs.group && !inputs.group->isEmpty()) {
        first = inboxItemDate(inputs.group->last()).toLocalTime();
        second = inboxItemDate(inputs.group->first()).toLocalTime();
    }
    model.timeLabel = sourceTimeLabel(first, second, inputs.searchMode, now);
    model.title = item.title;
    const QString description = item.description.value_or(QString());
    if ((inputs.searchMode || inputs.isSuggestionRow) && !description.isEmpty()) {
        std::optional<QList<TextRun>> marked;
        if (inputs.isSuggestionRow && item.suggestion)
            marked = markedSnippet(description, item.suggestion->reasonedBody);
        if (marked) {
            model.snippet = marked;
            model.snippetLines = 3;
        } else {
            model.snippet = QList<TextRun>{{description, false}};
            model.snippetLines = inputs.searchMode && item.linkedMessage ? 4 : 2;
        }
    }
    if (inputs.isSuggestionRow) {
        const ReasonLook look = reasonLook(item);
        model.reasonBar = look.colour;
        if (item.suggestion) {
            const InboxSuggestionEntity &suggestion = *item.suggestion;
            const bool event = suggestion.dateType == InboxSuggestionDateType::event;
            model.chips.append({InboxChip::Kind::reason, event ? kEventReasonGlyph : kTaskReasonGlyph, look.label,
                                look.colour, look.foreground});
            const SuggestedDate date = suggestedDateOf(suggestion);
            if (date.targetDate) {
                const bool asap = date.isAsap;
                model.chips.append({InboxChip::Kind::date, kDateGlyph, dateChipText(date, now),
                                    asap ? kOrange : ui::themeScrimColor(), asap ? QColor(Qt::white) : ui::themeOnSurfaceColor()});
            }
        }
    }
    if (inputs.linkedTaskCount > 0)
        model.chips.append({InboxChip::Kind::linked, kLinkedGlyph, QString::number(inputs.linkedTaskCount),
                            ui::themeScrimColor(), ui::themeOnSurfaceColor()});
    return model;
}

namespace {

// Chip widths in device pixels.
double chipWidth(const InboxChip &chip)
{
    return ui::px(8 + 12 + 4 + 8) + QFontMetricsF(chipStyle().font()).horizontalAdvance(chip.text);
}

// The chips laid out in wrapping lines from (left, top) within `width`.
QList<QRectF> layoutChips(const QList<InboxChip> &chips, double left, double top, double width)
{
    QList<QRectF> rects;
    const double height = ui::px(chipHeight());
    double x = left;
    double y = top;
    for (const InboxChip &chip : chips) {
        const double w = std::min(chipWidth(chip), width);
        if (x > left && x + w > left + width) {
            x = left;
            y += height + ui::px(6);
        }
        rects << QRectF(x, y, w, height);
        x += w + ui::px(6);
    }
    return rects;
}

struct TileGeometry {
    double contentLeft = 0;
    double contentWidth = 0;
    double top = 0;
};

TileGeometry geometryOf(const InboxTileModel &model, const QRectF &rect)
{
    TileGeometry geometry;
    const double left = rect.left() + ui::px(model.isSuggestionRow ? 12 : 12);
    geometry.contentLeft = left + ui::px(6 + 6);
    geometry.contentWidth = std::max(1.0, rect.right() - ui::px(12) - geometry.contentLeft);
    geometry.top = rect.top() + ui::px(10);
    return geometry;
}

} // namespace

QString inboxTileAccessibleText(const InboxTileModel &model)
{
    QStringList parts;
    if (model.isGroupHead) {
        for (const InboxItemSource &source : model.sources)
            parts << source.label << model.timeLabel;
    }
    parts << model.title;
    if (model.snippet)
        parts << snippetText(*model.snippet).simplified();
    for (const InboxChip &chip : model.chips)
        parts << chip.text;
    parts.removeIf([](const QString &part) { return part.trimmed().isEmpty(); });
    return parts.join(QStringLiteral(", "));
}

double inboxTileHeight(const InboxTileModel &model, double width)
{
    const double contentWidth = std::max(1.0, ui::px(width - 12 - 12 - 12));
    double height = ui::px(10);
    if (model.isGroupHead)
        height += model.sources.size() * std::max(line(sourceStyle()), ui::px(20)) + ui::px(6);
    const int titleLines = lineCount(model.title, titleStyle().font(), contentWidth - (model.isReply ? ui::px(26) : 0),
                                     model.searchMode ? 4 : 2);
    height += titleLines * line(titleStyle());
    if (model.snippet)
        height += ui::px(6)
            + lineCount(snippetText(*model.snippet), snippetStyle().font(), contentWidth, model.snippetLines)
                * line(snippetStyle());
    if (!model.chips.isEmpty()) {
        const QList<QRectF> chips = layoutChips(model.chips, 0, 0, contentWidth);
        height += ui::px(8) + chips.last().bottom();
    }
    height += ui::px(10);
    return std::ceil(height / ui::px(1));
}

QList<QRectF> inboxChipRects(const InboxTileModel &model, const QRectF &rect)
{
    if (model.chips.isEmpty())
        return {};
    const TileGeometry geometry = geometryOf(model, rect);
    const double chipTop = rect.bottom() - ui::px(10);
    const QList<QRectF> relative = layoutChips(model.chips, 0, 0, geometry.contentWidth);
    QList<QRectF> rects;
    const double height = relative.last().bottom();
    for (const QRectF &chip : relative)
        rects << chip.translated(geometry.contentLeft, chipTop - height);
    return rects;
}

void paintInboxTile(QPainter &painter, const QRectF &rect, const InboxTileModel &model)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const TileGeometry geometry = geometryOf(model, rect);
    if (model.isSuggestionRow && model.reasonBar)
        painter.fillRect(QRectF(rect.left(), rect.top(), ui::px(2), rect.height()), *model.reasonBar);
    const QColor text = ui::themeOnSurfaceColor();
    const QColor secondary = ui::secondaryTextColor();
    // The unread dot keeps its place when the item is read.
    if (model.unread) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::currentPrimaryColor());
        painter.drawEllipse(QRectF(rect.left() + ui::px(12), geometry.top + ui::px(7), ui::px(6), ui::px(6)));
    }
    double y = geometry.top;
    const double right = geometry.contentLeft + geometry.contentWidth;
    if (model.isGroupHead) {
        double x = geometry.contentLeft;
        const double sourceLine = std::max(line(sourceStyle()), ui::px(20));
        if (model.isPinned && !model.sources.isEmpty()) {
            ui::paintIcon(painter, QRectF(x, y + (sourceLine - ui::px(14)) / 2, ui::px(14), ui::px(14)), kPinGlyph, 14,
                          ui::currentPrimaryColor());
            x += ui::px(14 + 6);
        }
        const QFont font = sourceStyle().font();
        const QFontMetricsF metrics(font);
        const double timeWidth = metrics.horizontalAdvance(model.timeLabel);
        for (const InboxItemSource &source : model.sources) {
            const QPixmap &logo = logoOf(source.logo);
            const QRectF logoRect(x, y + (sourceLine - ui::px(12)) / 2, ui::px(12), ui::px(12));
            if (!logo.isNull())
                painter.drawPixmap(logoRect, logo, QRectF(logo.rect()));
            const double labelLeft = logoRect.right() + ui::px(6);
            const double labelRight = std::max(labelLeft, right - timeWidth - ui::px(8));
            const double textTop = y + (sourceLine - metrics.height()) / 2;
            drawRuns(painter, highlightRuns(source.label, model.searchQuery), font, text, kHighlight, labelLeft, textTop,
                     labelRight);
            painter.setPen(secondary);
            painter.setFont(font);
            const double labelEnd = std::min(labelRight, labelLeft + metrics.horizontalAdvance(source.label));
            painter.drawText(QPointF(labelEnd + ui::px(8), textTop + metrics.ascent()), model.timeLabel);
            y += sourceLine;
        }
        y += ui::px(6);
    }
    double titleLeft = geometry.contentLeft;
    if (model.isReply) {
        const QRectF box(titleLeft, y, ui::px(18), ui::px(18));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::themeScrimColor());
        painter.drawRoundedRect(box, ui::px(4), ui::px(4));
        painter.save();
        painter.translate(box.center());
        painter.rotate(180);
        ui::paintIcon(painter, QRectF(-ui::px(6), -ui::px(6), ui::px(12), ui::px(12)), kReplyGlyph, 12, secondary);
        painter.restore();
        titleLeft += ui::px(18 + 8);
    }
    y += drawWrapped(painter, model.title, titleStyle().font(), model.showsOpenedItem ? text : text, titleLeft, y,
                     right - titleLeft, model.searchMode ? 4 : 2);
    if (model.snippet) {
        y += ui::px(6);
        const QFont font = snippetStyle().font();
        if (model.snippet->size() == 3 && model.snippet->at(1).highlighted) {
            // The marked passage: one line of before, passage and after.
            const QColor mark = ui::withAlpha(ui::tertiaryColor(), (ui::currentBrightness() == ui::Brightness::dark) ? 0.4 : 0.25);
            drawRuns(painter, *model.snippet, font, secondary, mark, geometry.contentLeft, y, right);
        } else {
            drawWrapped(painter, snippetText(*model.snippet), font, secondary, geometry.contentLeft, y,
                        geometry.contentWidth, model.snippetLines);
        }
    }
    const QList<QRectF> chips = inboxChipRects(model, rect);
    for (int i = 0; i < chips.size(); ++i) {
        const InboxChip &chip = model.chips[i];
        painter.setPen(Qt::NoPen);
        painter.setBrush(chip.fill);
        painter.drawRoundedRect(chips[i], ui::px(4), ui::px(4));
        const QRectF icon(chips[i].left() + ui::px(8), chips[i].center().y() - ui::px(6), ui::px(12), ui::px(12));
        ui::paintIcon(painter, icon, chip.icon, 12, chip.foreground);
        painter.setPen(chip.foreground);
        painter.setFont(chipStyle().font());
        const QRectF label(icon.right() + ui::px(4), chips[i].top(), chips[i].right() - icon.right() - ui::px(4),
                           chips[i].height());
        painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(chipStyle().font()).elidedText(chip.text, Qt::ElideRight, label.width()));
    }
    painter.restore();
}

} // namespace quorin::inbox_ui
