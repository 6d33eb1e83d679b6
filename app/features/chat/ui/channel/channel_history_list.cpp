#include "app/features/chat/ui/channel/channel_history_list.h"

#include "app/features/chat/ui/message/emoji_picker.h"

#include "app/core/emoji/emoji_table.h"
#include "app/core/flags/app_flags.h"
#include "app/features/chat/data/format/slack_message_html.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/slack_ts.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/ui/files/file_preview_dialog.h"
#include "app/features/chat/ui/files/media_players.h"
#include "app/features/chat/ui/message/chat_image_store.h"
#include "app/features/chat/ui/message/message_file_download.h"
#include "app/features/chat/ui/message/message_body_document.h"
#include "app/features/chat/ui/chat_px.h"
#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>
#include <QTextBlock>
#include <QTextLayout>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <numeric>

namespace quorin::chat_ui {

namespace {

constexpr qsizetype kHeldDocuments = 300;

// A row without a message: the history's start or its loading row.
HistoryEntry markerEntry(HistoryEntry::Kind kind)
{
    HistoryEntry entry;
    entry.kind = kind;
    return entry;
}

QString reactionGlyph(const QString &name)
{
    if (const std::optional<emoji::EmojiEntry> entry = emoji::findEmoji(name))
        return entry->character();
    return QLatin1Char(':') + name + QLatin1Char(':');
}

QFont styleFont(const ui::TextStyle &style) { return style.font(); }

QString initials(const QString &name)
{
    QString letters;
    for (const QString &part : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        letters += part.at(0).toUpper();
        if (letters.size() == 2)
            break;
    }
    return letters.isEmpty() ? QStringLiteral("?") : letters;
}

QColor avatarColor(const QString &id)
{
    static const QColor colours[] = {QColor(0x4F, 0x7D, 0xD9), QColor(0xE0, 0x7A, 0x5F), QColor(0x3D, 0xA5, 0x8A),
                                     QColor(0x9B, 0x6A, 0xD6), QColor(0xD9, 0xA4, 0x3A)};
    return colours[qHash(id) % 5];
}

struct ReactionChip {
    QString name;
    QString glyph;
    QString count;
    bool mine;
};

QList<ReactionChip> chipsOf(const MessageEntity &message, const QString &meId)
{
    QList<ReactionChip> chips;
    for (const MessageReactionEntity &reaction : messageReactions(message)) {
        const SlackMessageReactionEntity &slack = reaction.slackMessageReaction;
        const QStringList users = slack.users.value_or(QStringList());
        const qint64 count = slack.count.value_or(users.size());
        chips << ReactionChip{slack.name.value_or(QString()), reactionGlyph(slack.name.value_or(QString())),
                              QString::number(count), users.contains(meId)};
    }
    return chips;
}

// The emoji in the shipped colour face, then the count in the small label style.
int chipWidth(const ReactionChip &chip)
{
    const QFontMetrics emoji(colourEmojiFont(14));
    const QFontMetrics count(styleFont(ui::bodySmallTextStyle()));
    const int glyph = chip.glyph.isEmpty() ? 0 : emoji.horizontalAdvance(chip.glyph) + px(6);
    return px(16) + glyph + count.horizontalAdvance(chip.count);
}

// Image files drawn at 200 high, their width from the file's ratio held to 40..280.
QSize imageTileSize(const MessageFileEntity &file)
{
    const SlackMessageFileEntity &slack = file.slackMessageFile;
    const std::optional<qint64> w = slack.original_w ? slack.original_w : slack.thumb_video_w;
    const std::optional<qint64> h = slack.original_h ? slack.original_h : slack.thumb_video_h;
    double width = 200;
    if (w && h && *h > 0)
        width = static_cast<double>(*w) / static_cast<double>(*h) * 200.0;
    width = std::clamp(width, 40.0, 280.0);
    return QSize(px(width), px(200));
}

QString imageUrlOf(const MessageFileEntity &file)
{
    const SlackMessageFileEntity &slack = file.slackMessageFile;
    return slack.thumb_360.value_or(slack.urlPrivate.value_or(QString()));
}

// The files of a message under its text, each followed by a 6 px gap: picture
// thumbnails side by side (a new line when the next does not fit), video tiles 280 high
// at the video's ratio, audio bars and the tiles of other files.
struct FileBox {
    enum class Kind { image, video, audio, tile } kind;
    QRect rect;
    MessageFileEntity file;
    int imageIndex = -1;
};

QSize videoTileSize(const MessageFileEntity &file, int width)
{
    const SlackMessageFileEntity &slack = file.slackMessageFile;
    const double w = static_cast<double>(slack.original_w.value_or(slack.thumb_video_w.value_or(0)));
    const double h = static_cast<double>(slack.original_h.value_or(slack.thumb_video_h.value_or(0)));
    const double ratio = w > 0 && h > 0 ? w / h : 497.78 / 280.0;
    const int tileWidth = std::min(width, px(280 * ratio));
    return QSize(tileWidth, std::min(px(280), static_cast<int>(tileWidth / ratio)));
}

QList<FileBox> fileBoxes(const MessageEntity &message, int left, int top, int width, int *bottom)
{
    QList<FileBox> boxes;
    int x = left;
    int y = top;
    int index = 0;
    bool firstImage = true;
    for (const MessageFileEntity &file : imageFiles(message)) {
        const QSize tile = imageTileSize(file);
        if (firstImage || x + tile.width() > left + width) {
            if (!firstImage)
                y += px(200) + px(6);
            x = left;
            firstImage = false;
        }
        boxes << FileBox{FileBox::Kind::image, QRect(x, y + px(4), std::min(tile.width(), width), tile.height() - px(4)), file, index++};
        x += tile.width() + px(6);
    }
    if (!firstImage)
        y += px(200) + px(6);
    for (const MessageFileEntity &file : videoFiles(message)) {
        const QSize tile = videoTileSize(file, width);
        boxes << FileBox{FileBox::Kind::video, QRect(QPoint(left, y + px(4)), tile), file};
        y += tile.height() + px(10);
    }
    for (const MessageFileEntity &file : audioFiles(message)) {
        boxes << FileBox{FileBox::Kind::audio, QRect(left, y + px(4), std::min(width, px(260)), px(56)), file};
        y += px(66);
    }
    for (const MessageFileEntity &file : otherFiles(message)) {
        boxes << FileBox{FileBox::Kind::tile, QRect(left, y + px(4), std::min(width, px(260)), px(48)), file};
        y += px(58);
    }
    if (bottom)
        *bottom = y;
    return boxes;
}

QString fileKey(const MessageFileEntity &file)
{
    return file.slackMessageFile.id.value_or(file.slackMessageFile.urlPrivateDownload.value_or(QString()));
}

} // namespace

bool isGroupedWith(const MessageEntity &message, const MessageEntity &older)
{
    const std::optional<QDateTime> at = messageDateTime(message);
    const std::optional<QDateTime> olderAt = messageDateTime(older);
    if (!at || !olderAt || message.slackMessage.replyCount.value_or(0) > 0)
        return false;
    if (at->date() != olderAt->date())
        return false;
    if (qAbs(olderAt->secsTo(*at) / 60) >= 5)
        return false;
    return message.slackMessage.user == older.slackMessage.user;
}

QString dateSeparatorText(const QDateTime &time, const QDate &today)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(time.date(), time.date().year() == today.year() ? QStringLiteral("ddd, MMM d")
                                                                             : QStringLiteral("MMM d, yyyy"));
}

QString groupDmNames(const QString &customName)
{
    const QStringList parts = customName.split(QLatin1Char(','));
    if (parts.size() < 2)
        return customName;
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + parts.last();
}

QString conversationStartSentence(const MessageChannelEntity &conversation)
{
    const QString name = conversation.customName.value_or(QString());
    const SlackMessageChannelEntity slack = conversation.slackChannel.value_or(SlackMessageChannelEntity{});
    const QString opening = QStringLiteral("This is the very beginning of your direct message history with");
    if (slack.isIm.value_or(false))
        return opening + QLatin1Char(' ') + name + QLatin1Char('.');
    if (slack.isMpim.value_or(false))
        return opening + QLatin1Char(' ') + groupDmNames(name) + QLatin1Char('.');
    return QStringLiteral("This is the very beginning of the") + QStringLiteral(" #") + name + QLatin1Char(' ')
           + QStringLiteral("Channel") + QLatin1Char('.');
}

QList<HistoryEntry> historyEntries(const QList<MessageEntity> &newestFirst, const ChatWorkspaceCache &cache,
                                   bool loading, bool atConversationStart,
                                   const std::optional<QString> &lastReadTs, bool hadUnread)
{
    QList<HistoryEntry> rows;
    if (loading) {
        rows << markerEntry(HistoryEntry::Kind::loading);
        return rows;
    }
    // A message is shown once its author is known.
    QList<const MessageEntity *> visible;
    for (const MessageEntity &message : newestFirst) {
        if (message.slackMessage.ts && message.slackMessage.user && cache.member(*message.slackMessage.user))
            visible << &message;
    }
    if (atConversationStart)
        rows << markerEntry(HistoryEntry::Kind::startHeader);
    // Each message's local day and instant, worked out once per message and kept by its ts
    // (a new page of a long history converts only what is new); a change of the zone's
    // offset, of the sign-in (the sample conversations are moved) or of the samples' shift
    // starts over.
    struct LocalTime {
        bool valid = false;
        QDate date;
        qint64 secs = 0;
    };
    thread_local QHash<QString, LocalTime> known;
    thread_local std::tuple<int, bool, qint64> knownFrame;
    const std::tuple<int, bool, qint64> frame{QDateTime::currentDateTime().offsetFromUtc(), signedInNotifier().value(),
                                              signedInNotifier().value() ? 0 : chatSampleDateOffsetMs()};
    if (frame != knownFrame || known.size() > 100000) {
        known.clear();
        knownFrame = frame;
    }
    const auto localTimeOf = [&](const MessageEntity &message) -> LocalTime {
        const QString &ts = *message.slackMessage.ts;
        if (const auto found = known.constFind(ts); found != known.cend())
            return *found;
        LocalTime time;
        if (const std::optional<QDateTime> at = messageDateTime(message))
            time = LocalTime{true, at->date(), at->toSecsSinceEpoch()};
        known.insert(ts, time);
        return time;
    };
    for (qsizetype i = visible.size() - 1; i >= 0; --i) {
        const MessageEntity &message = *visible.at(i);
        const MessageEntity *older = i + 1 < visible.size() ? visible.at(i + 1) : nullptr;
        HistoryEntry entry{HistoryEntry::Kind::message, message};
        const LocalTime at = localTimeOf(message);
        const LocalTime olderAt = older ? localTimeOf(*older) : LocalTime{};
        entry.showsDate = !older || (at.valid && olderAt.valid && at.date != olderAt.date);
        // Above the first message after the last one read, as the conversation was when
        // the view opened: the older neighbour is the read message itself (same exact ts).
        entry.showsNew = hadUnread && older && lastReadTs && older->slackMessage.ts == *lastReadTs;
        // The compact form: the same author within five minutes of the same day, no thread.
        entry.grouped = older && !entry.showsDate && !entry.showsNew && at.valid && olderAt.valid
                        && message.slackMessage.replyCount.value_or(0) <= 0 && qAbs((at.secs - olderAt.secs) / 60) < 5
                        && message.slackMessage.user == older->slackMessage.user;
        rows << entry;
    }
    return rows;
}

QString reactionTooltipText(const QStringList &users, const QString &meId, const QList<MessageMemberEntity> &members)
{
    QStringList names;
    QStringList others = users;
    if (!meId.isEmpty() && others.contains(meId)) {
        names << QStringLiteral("You");
        others.removeOne(meId);
    }
    for (const QString &id : others) {
        const auto member = std::find_if(members.cbegin(), members.cend(), [&](const MessageMemberEntity &m) {
            return m.slackMember.id == id;
        });
        if (member != members.cend())
            names << memberDisplayName(*member).value_or(QString());
    }
    return names.join(QStringLiteral(", "));
}

ChannelHistoryList::ChannelHistoryList(QWidget *parent) : QAbstractScrollArea(parent), m_images(new ChatImageStore(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The theme's thin bar, not the platform's light one.
    ui::styleQtWidget(verticalScrollBar());
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    connect(m_images, &ChatImageStore::imageReady, viewport(), [this] { viewport()->update(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // The chip moved from under the tooltip.
        if (m_tipController && m_tipController->isShow())
            m_tipController->hide();
        measureAround(verticalScrollBar()->value());
        Q_EMIT offsetChanged(offsetFromNewest());
        if (verticalScrollBar()->value() < px(200) && !m_askedOlder && !m_entries.isEmpty()) {
            m_askedOlder = true;
            Q_EMIT nearOldestEnd();
        }
    });
    ui::onStyleChanged(this, [this] {
        m_heightCache.clear();
        m_documents.clear();
        m_documentOrder.clear();
        relayout(topAnchor());
    });
}

ChannelHistoryList::~ChannelHistoryList() = default;

namespace {

// The parts of a context that bodies and row heights are drawn from: the conversation,
// the names of the conversations a mention may name, and how many members, groups and
// custom emoji are known (the cache only grows). Unread counts and read cursors of a
// republished list do not count.
size_t contextSignature(const HistoryContext &context)
{
    size_t seed = qHashMulti(0, context.conversation.teamId, context.conversation.meId,
                             context.conversation.customName.value_or(QString()), context.showsReplies,
                             static_cast<const void *>(context.cache.get()));
    if (context.conversation.slackChannel)
        seed = qHashMulti(seed, context.conversation.slackChannel->id.value_or(QString()),
                          context.conversation.slackChannel->name.value_or(QString()));
    for (const MessageChannelEntity &conversation : context.conversations) {
        if (conversation.slackChannel)
            seed = qHashMulti(seed, conversation.slackChannel->id.value_or(QString()),
                              conversation.slackChannel->name.value_or(QString()));
        seed = qHashMulti(seed, conversation.customName.value_or(QString()));
    }
    if (context.cache)
        seed = qHashMulti(seed, context.cache->members().size(), context.cache->groups().size(),
                          context.cache->emojis().size());
    return seed;
}

} // namespace

void ChannelHistoryList::setContext(HistoryContext context)
{
    const size_t signature = contextSignature(context);
    m_context = std::move(context);
    if (signature == m_contextSignature && !m_entries.isEmpty())
        return;
    m_contextSignature = signature;
    m_heightCache.clear();
    m_documents.clear();
    m_documentOrder.clear();
    relayout(topAnchor());
}

void ChannelHistoryList::setEntries(QList<HistoryEntry> oldestFirst)
{
    const bool atNewest = m_entries.isEmpty() || isAtNewestEnd();
    const std::optional<std::pair<QString, int>> anchor = atNewest ? std::nullopt : topAnchor();
    m_entries = std::move(oldestFirst);
    m_keys.clear();
    m_keys.reserve(m_entries.size());
    for (const HistoryEntry &entry : m_entries)
        m_keys.push_back(rowKeys(entry));
    if (m_bodies.size() > m_entries.size() + 256) {
        QHash<QString, BodyRecord> kept;
        for (const HistoryEntry &entry : m_entries)
            if (const auto found = m_bodies.constFind(entry.message.slackMessage.ts.value_or(QString())); found != m_bodies.cend())
                kept.insert(found.key(), *found);
        m_bodies = std::move(kept);
    }
    m_askedOlder = false;
    if (m_hovered >= m_entries.size())
        m_hovered = -1;
    if (indexOfTs(m_selectedTs) < 0)
        m_selectedTs.clear();
    relayout(anchor);
}

int ChannelHistoryList::offsetFromNewest() const
{
    return verticalScrollBar()->maximum() - verticalScrollBar()->value();
}

void ChannelHistoryList::scrollToNewest() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

void ChannelHistoryList::scrollToMessage(const QString &ts)
{
    const int index = indexOfTs(ts);
    if (index < 0)
        return;
    verticalScrollBar()->setValue(std::max(0, m_tops.at(index) - viewport()->height() / 3));
}

void ChannelHistoryList::selectMessage(const QString &ts)
{
    m_selectedTs = indexOfTs(ts) >= 0 ? ts : QString();
    if (!m_selectedTs.isEmpty()) {
        // The keys take over from the pointer until it moves to another row.
        m_hovered = -1;
        const int index = indexOfTs(m_selectedTs);
        const int top = m_tops.at(index);
        const int bottom = top + m_heights.at(index);
        const int value = verticalScrollBar()->value();
        if (top < value)
            verticalScrollBar()->setValue(top);
        else if (bottom > value + viewport()->height())
            verticalScrollBar()->setValue(bottom - viewport()->height());
    }
    viewport()->update();
}

QString ChannelHistoryList::newestMessageTs() const
{
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        const HistoryEntry &entry = m_entries.at(i);
        if (entry.kind == HistoryEntry::Kind::message && !entry.message.slackMessage.isLocalTempMessage.value_or(false))
            return entry.message.slackMessage.ts.value_or(QString());
    }
    return {};
}

QString ChannelHistoryList::messageTsBeside(const QString &ts, int steps) const
{
    const int from = indexOfTs(ts);
    if (from < 0 || steps == 0)
        return {};
    // The rows run oldest first: older is further up.
    const int direction = steps > 0 ? -1 : 1;
    int left = std::abs(steps);
    for (int i = from + direction; i >= 0 && i < m_entries.size(); i += direction) {
        const HistoryEntry &entry = m_entries.at(i);
        if (entry.kind != HistoryEntry::Kind::message || entry.message.slackMessage.isLocalTempMessage.value_or(false))
            continue;
        if (--left == 0)
            return entry.message.slackMessage.ts.value_or(QString());
    }
    return {};
}

int ChannelHistoryList::activeIndex() const { return m_hovered >= 0 ? m_hovered : indexOfTs(m_selectedTs); }

int ChannelHistoryList::indexOfTs(const QString &ts) const
{
    if (ts.isEmpty())
        return -1;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).kind == HistoryEntry::Kind::message && m_entries.at(i).message.slackMessage.ts == ts)
            return i;
    }
    return -1;
}

int ChannelHistoryList::bodyWidth() const { return std::max(px(80), viewport()->width() - px(64) - px(20)); }

ChannelHistoryList::RowKeys ChannelHistoryList::rowKeys(const HistoryEntry &entry)
{
    if (entry.kind != HistoryEntry::Kind::message)
        return {};
    const SlackMessageEntity &slack = entry.message.slackMessage;
    const QString ts = slack.ts.value_or(QString());
    // The body: everything the converters read of the message. A body met before under the
    // same ts keeps its number (the parts are shared with the earlier copy, so the check is
    // short); a changed one takes a new number.
    BodyRecord &record = m_bodies[ts];
    if (record.number == 0 || record.text != slack.text || record.blocks != slack.blocks
        || record.attachments != slack.attachments || record.subtype != slack.subtype || record.edited != slack.edited) {
        record = BodyRecord{slack.text, slack.blocks, slack.attachments, slack.subtype, slack.edited, ++m_bodyNumber};
    }
    const QString body = ts + QLatin1Char(':') + QString::number(record.number);
    size_t seed = qHashMulti(0, body, slack.replyCount.value_or(0), entry.grouped, entry.showsDate, entry.showsNew,
                             slack.isLocalTempMessage.value_or(false));
    for (const SlackMessageFileEntity &file : slack.files.value_or(QList<SlackMessageFileEntity>()))
        seed = qHashMulti(seed, file.id.value_or(QString()), file.name.value_or(QString()),
                          file.mimetype.value_or(QString()), file.thumb_360_w.value_or(0), file.thumb_360_h.value_or(0));
    for (const MessageReactionEntity &reaction : messageReactions(entry.message))
        seed = qHashMulti(seed, reaction.slackMessageReaction.name.value_or(QString()), reaction.slackMessageReaction.count.value_or(0));
    return RowKeys{body, ts + QLatin1Char(':') + QString::number(seed, 16)};
}

QString ChannelHistoryList::heightKey(int index) const
{
    return m_keys.at(index).height + QLatin1Char(':') + QString::number(bodyWidth());
}

QString ChannelHistoryList::bodyHtml(const MessageEntity &message) const
{
    if (!m_context.cache)
        return {};
    return messageToHtml(message, m_context.conversation, m_context.conversations, m_context.cache->emojis(), false,
                         m_context.cache->groups(), m_context.cache->members());
}

QTextDocument *ChannelHistoryList::bodyDocument(int index, int width)
{
    const HistoryEntry &entry = m_entries.at(index);
    // One document per body, whatever the width: a new width lays it out again.
    const QString &key = m_keys.at(index).body;
    if (const auto found = m_documents.constFind(key); found != m_documents.cend()) {
        m_documentOrder.removeOne(key);
        m_documentOrder.append(key);
        // Qt lays a document out again at every setTextWidth, even to the width it has.
        if ((*found)->textWidth() != width)
            (*found)->setTextWidth(width);
        return found->get();
    }
    auto document = std::make_shared<QTextDocument>();
    BodyLook look;
    look.font = styleFont(ui::bodyMediumTextStyle());
    look.text = ui::themeOnSurfaceColor();
    look.link = ui::currentPrimaryColor();
    look.mention = ui::currentPrimaryColor();
    look.mentionFill = ui::withAlpha(ui::currentPrimaryColor(), 0.12);
    look.codeFill = ui::surfaceVariantColor();
    look.quoteBar = ui::themeOutlineColor();
    renderMessageBody(*document, bodyHtml(entry.message), look);
    // The shaped glyphs stay with each line: without that Qt shapes every line again at
    // every paint, frame after frame while the row is in view.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    document->setTextWidth(width);
    m_documents.insert(key, document);
    m_documentOrder.append(key);
    while (m_documentOrder.size() > kHeldDocuments)
        m_documents.remove(m_documentOrder.takeFirst());
    return document.get();
}

QSizeF ChannelHistoryList::drawLabel(QPainter &painter, const QPointF &topLeft, const QString &text)
{
    const QString key = painter.font().key() + QChar(0x1f) + text;
    auto found = m_labels.find(key);
    if (found == m_labels.end()) {
        if (m_labels.size() >= kHeldLabels)
            m_labels.clear();
        QStaticText label(text);
        label.setTextFormat(Qt::PlainText);
        label.prepare(QTransform(), painter.font());
        found = m_labels.insert(key, label);
    }
    painter.drawStaticText(topLeft, *found);
    return found->size();
}

int ChannelHistoryList::rowHeight(int index)
{
    const HistoryEntry &entry = m_entries.at(index);
    if (entry.kind == HistoryEntry::Kind::loading)
        return px(2 * 52 + 16);
    if (entry.kind == HistoryEntry::Kind::startHeader)
        return px(96);
    const QString key = heightKey(index);
    if (const auto found = m_heightCache.constFind(key); found != m_heightCache.cend())
        return *found;
    int height = px(entry.grouped ? 2 : 8);
    if (entry.showsDate || entry.showsNew)
        height += px(32);
    if (!entry.grouped)
        height += px(20);
    height += static_cast<int>(std::ceil(bodyDocument(index, bodyWidth())->size().height()));
    int filesBottom = 0;
    fileBoxes(entry.message, 0, 0, bodyWidth(), &filesBottom);
    height += filesBottom;
    const QList<ReactionChip> chips = chipsOf(entry.message, m_context.conversation.meId);
    if (!chips.isEmpty()) {
        int x = 0;
        int lines = 1;
        for (const ReactionChip &chip : chips) {
            const int width = chipWidth(chip);
            if (x + width > bodyWidth() && x > 0) {
                ++lines;
                x = 0;
            }
            x += width + px(4);
        }
        height += lines * px(28) + px(4);
    }
    if (m_context.showsReplies && entry.message.slackMessage.replyCount.value_or(0) > 0)
        height += px(26);
    height += px(6);
    m_heightCache.insert(key, height);
    return height;
}

std::optional<std::pair<QString, int>> ChannelHistoryList::topAnchor() const
{
    if (m_entries.isEmpty() || m_tops.size() != static_cast<size_t>(m_entries.size()))
        return std::nullopt;
    const int value = verticalScrollBar()->value();
    const int index = entryAt(value);
    if (index < 0 || m_entries.at(index).kind != HistoryEntry::Kind::message)
        return std::nullopt;
    return std::make_pair(m_entries.at(index).message.slackMessage.ts.value_or(QString()), m_tops.at(index) - value);
}

int ChannelHistoryList::estimatedHeight(const HistoryEntry &entry, int charWidth, int lineHeight) const
{
    int height = px(entry.grouped ? 2 : 8) + px(6);
    if (entry.showsDate || entry.showsNew)
        height += px(32);
    if (!entry.grouped)
        height += px(20);
    const qsizetype chars = entry.message.slackMessage.text.value_or(QString()).size();
    height += static_cast<int>(1 + chars * charWidth / std::max(1, bodyWidth())) * lineHeight;
    if (!messageReactions(entry.message).isEmpty())
        height += px(32);
    if (entry.message.slackMessage.files)
        height += static_cast<int>(entry.message.slackMessage.files->size()) * px(206);
    if (m_context.showsReplies && entry.message.slackMessage.replyCount.value_or(0) > 0)
        height += px(26);
    return height;
}

void ChannelHistoryList::placeRows()
{
    const int viewportHeight = viewport()->height();
    const int content = std::accumulate(m_heights.cbegin(), m_heights.cend(), 0);
    // Short histories stand at the bottom, next to the composer.
    int y = std::max(0, viewportHeight - content);
    m_tops.assign(m_entries.size(), 0);
    for (size_t i = 0; i < m_heights.size(); ++i) {
        m_tops[i] = y;
        y += m_heights[i];
    }
    m_total = y;
    QScrollBar *bar = verticalScrollBar();
    const QSignalBlocker blocker(bar);
    bar->setRange(0, std::max(0, m_total - viewportHeight));
    bar->setPageStep(viewportHeight);
    bar->setSingleStep(px(40));
}

void ChannelHistoryList::relayout(std::optional<std::pair<QString, int>> anchor)
{
    const qsizetype count = m_entries.size();
    m_heights.assign(count, 0);
    m_measured.assign(count, 0);
    const QFontMetrics metrics(styleFont(ui::bodyMediumTextStyle()));
    const int charWidth = std::max(1, metrics.averageCharWidth());
    const int lineHeight = metrics.lineSpacing();
    for (qsizetype i = 0; i < count; ++i) {
        const HistoryEntry &entry = m_entries.at(i);
        if (entry.kind != HistoryEntry::Kind::message) {
            m_heights[i] = rowHeight(static_cast<int>(i));
            m_measured[i] = 1;
        } else {
            m_heights[i] = estimatedHeight(entry, charWidth, lineHeight);
        }
    }
    const int anchorIndex = anchor ? indexOfTs(anchor->first) : -1;
    // What the view is about to show, and a few screens either side of it, at its true height.
    const int reach = 3 * std::max(viewport()->height(), px(200));
    const qsizetype focus = anchorIndex >= 0 ? anchorIndex : count - 1;
    for (qsizetype i = focus, measured = 0; i >= 0 && measured < reach; --i) {
        if (!m_measured[i]) {
            m_heights[i] = rowHeight(static_cast<int>(i));
            m_measured[i] = 1;
        }
        measured += m_heights[i];
    }
    for (qsizetype i = focus + 1, measured = 0; i < count && measured < reach; ++i) {
        if (!m_measured[i]) {
            m_heights[i] = rowHeight(static_cast<int>(i));
            m_measured[i] = 1;
        }
        measured += m_heights[i];
    }
    placeRows();
    QScrollBar *bar = verticalScrollBar();
    {
        const QSignalBlocker blocker(bar);
        if (anchorIndex >= 0)
            bar->setValue(m_tops.at(anchorIndex) - anchor->second);
        else
            bar->setValue(bar->maximum());
    }
    m_widthForLayout = viewport()->width();
    viewport()->update();
    Q_EMIT offsetChanged(offsetFromNewest());
}

void ChannelHistoryList::measureAround(int contentY)
{
    if (m_measuring || m_tops.empty())
        return;
    const int viewportHeight = viewport()->height();
    const int first = entryAt(contentY - viewportHeight);
    const int last = entryAt(contentY + 2 * viewportHeight);
    bool changed = false;
    for (int i = first; i <= last; ++i) {
        if (m_measured[i])
            continue;
        const int before = m_heights[i];
        m_heights[i] = rowHeight(i);
        m_measured[i] = 1;
        changed = changed || m_heights[i] != before;
    }
    if (!changed)
        return;
    // The newest end stays the newest end; elsewhere the row at the top of the view keeps
    // its place on screen.
    QScrollBar *bar = verticalScrollBar();
    if (bar->isSliderDown()) {
        // The person drags the thumb: it stays under the pointer, the rows take their new
        // heights where the thumb points (re-anchoring would throw the thumb about).
        m_measuring = true;
        {
            const QSignalBlocker blocker(bar);
            const int value = bar->value();
            placeRows();
            bar->setValue(value);
        }
        m_measuring = false;
        viewport()->update();
        return;
    }
    const bool atNewest = contentY >= bar->maximum();
    const int top = entryAt(contentY);
    const int offset = m_tops.at(top) - contentY;
    m_measuring = true;
    placeRows();
    {
        const QSignalBlocker blocker(bar);
        bar->setValue(atNewest ? bar->maximum() : m_tops.at(top) - offset);
    }
    m_measuring = false;
    viewport()->update();
}

int ChannelHistoryList::entryAt(int contentY) const
{
    if (m_tops.empty())
        return -1;
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cend(), contentY);
    const int index = static_cast<int>(after - m_tops.cbegin()) - 1;
    return std::clamp(index, 0, static_cast<int>(m_tops.size()) - 1);
}

void ChannelHistoryList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout(isAtNewestEnd() ? std::nullopt : topAnchor());
}

void ChannelHistoryList::scrollContentsBy(int, int) { viewport()->update(); }

void ChannelHistoryList::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), ui::themeSurfaceColor());
    painter.setRenderHint(QPainter::Antialiasing);
    m_hits.clear();
    m_paintedRows = 0;
    if (m_entries.isEmpty())
        return;
    const int value = verticalScrollBar()->value();
    const int first = entryAt(value);
    for (int i = std::max(first, 0); i < m_entries.size(); ++i) {
        const int top = m_tops[i] - value;
        if (top > viewport()->height())
            break;
        paintEntry(painter, i, top, m_hits);
        ++m_paintedRows;
    }
}

void ChannelHistoryList::paintEntry(QPainter &painter, int index, int top, std::vector<Hit> &hits)
{
    const HistoryEntry &entry = m_entries.at(index);
    const QRect row(0, top, viewport()->width(), m_heights[index]);
    if (entry.kind == HistoryEntry::Kind::loading) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::surfaceVariantColor());
        for (int i = 0; i < 2; ++i) {
            const int y = top + px(8) + i * px(52);
            painter.drawRoundedRect(QRectF(px(16), y, px(36), px(36)), px(8), px(8));
            painter.drawRoundedRect(QRectF(px(60), y, px(60), px(16)), px(4), px(4));
            painter.drawRoundedRect(QRectF(px(60), y + px(22), px(104), px(12)), px(4), px(4));
        }
        return;
    }
    if (entry.kind == HistoryEntry::Kind::startHeader) {
        QFont title = styleFont(ui::themeTitleLargeStyle());
        title.setFamilies({QStringLiteral("Roboto")});
        painter.setFont(title);
        painter.setPen(ui::themeOnSurfaceColor());
        painter.drawText(QRect(px(16), top + px(16), row.width() - px(32), px(32)), Qt::AlignLeft | Qt::AlignVCenter,
                         QLatin1Char('#') + m_context.conversation.customName.value_or(QString()));
        painter.setFont(styleFont(ui::bodyMediumTextStyle()));
        painter.setPen(ui::secondaryTextColor());
        painter.drawText(QRect(px(16), top + px(52), row.width() - px(32), px(36)), Qt::AlignLeft | Qt::TextWordWrap,
                         conversationStartSentence(m_context.conversation));
        return;
    }
    paintMessage(painter, index, row, hits);
}

void ChannelHistoryList::paintMessage(QPainter &painter, int index, QRect row, std::vector<Hit> &hits)
{
    const HistoryEntry &entry = m_entries.at(index);
    const MessageEntity &message = entry.message;
    const QString meId = m_context.conversation.meId;
    int y = row.top() + px(entry.grouped ? 2 : 8);
    if (entry.showsDate || entry.showsNew) {
        const QColor lineColour = entry.showsNew ? ui::schemeAccentColor() : ui::surfaceVariantColor();
        const int middle = y + px(12);
        painter.setPen(QPen(lineColour, 1));
        painter.setFont(styleFont(ui::labelMediumTextStyle()));
        QString label;
        if (entry.showsDate) {
            if (const std::optional<QDateTime> at = messageDateTime(message))
                label = dateSeparatorText(*at, QDate::currentDate());
        }
        const QFontMetrics metrics(painter.font());
        const int labelWidth = label.isEmpty() ? 0 : metrics.horizontalAdvance(label) + px(24);
        const int newWidth = entry.showsNew ? metrics.horizontalAdvance(QStringLiteral("New")) + px(12) : 0;
        const int lineEnd = row.width() - px(16) - newWidth;
        const int centre = (px(16) + lineEnd) / 2;
        if (labelWidth > 0) {
            painter.drawLine(px(16), middle, centre - labelWidth / 2, middle);
            painter.drawLine(centre + labelWidth / 2, middle, lineEnd, middle);
            painter.setPen(ui::themeOnSurfaceColor());
            painter.drawText(QRect(centre - labelWidth / 2, y, labelWidth, px(24)), Qt::AlignCenter, label);
        } else {
            painter.drawLine(px(16), middle, lineEnd, middle);
        }
        if (entry.showsNew) {
            painter.setPen(ui::schemeAccentColor());
            painter.drawText(QRect(lineEnd + px(6), y, newWidth, px(24)), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("New"));
        }
        y += px(32);
    }
    const QRect content(row.left(), y - px(4), row.width(), row.bottom() - y + px(4));
    if (entry.highlighted)
        painter.fillRect(content, ui::withAlpha(ui::currentPrimaryColor(), 0.10));
    else if (index == activeIndex())
        painter.fillRect(content, ui::withAlpha(ui::themeOnSurfaceColor(), 0.04));

    const MessageMemberEntity *author =
        m_context.cache && message.slackMessage.user ? m_context.cache->member(*message.slackMessage.user) : nullptr;
    const QString authorName = author ? memberDisplayName(*author).value_or(QString()) : QString();
    const int textLeft = px(64);
    if (!entry.grouped) {
        const QRectF avatar(px(16), y, px(36), px(36));
        QPainterPath clip;
        clip.addRoundedRect(avatar, px(8), px(8));
        painter.save();
        painter.setClipPath(clip);
        painter.fillRect(avatar, ui::themeInversePrimaryColor());
        const QString picture = author && author->slackMember.profile
                                    ? author->slackMember.profile->image_72.value_or(QString())
                                    : QString();
        const QImage image = picture.isEmpty() ? QImage() : m_images->image(picture, m_context.credentials);
        if (!image.isNull()) {
            painter.drawImage(avatar, image);
        } else if (picture.isEmpty() || m_images->failed(picture)) {
            painter.fillRect(avatar, avatarColor(message.slackMessage.user.value_or(QString())));
            painter.setPen(Qt::white);
            painter.setFont(styleFont(ui::labelLargeTextStyle()));
            painter.drawText(avatar, Qt::AlignCenter, initials(authorName));
        }
        painter.restore();
        QFont nameFont = styleFont(ui::boldTextStyle(ui::titleSmallTextStyle()));
        painter.setFont(nameFont);
        painter.setPen(ui::themeOnSurfaceColor());
        const QFontMetrics nameMetrics(nameFont);
        int x = textLeft + static_cast<int>(std::ceil(drawLabel(painter, QPointF(textLeft, y), authorName).width())) + px(6);
        if (author && author->slackMember.isBot.value_or(false)) {
            painter.setFont(styleFont(ui::labelSmallTextStyle()));
            const QRect badge(x, y + px(2), QFontMetrics(painter.font()).horizontalAdvance(QStringLiteral("APP")) + px(6), px(14));
            painter.fillRect(badge, ui::themeScrimColor());
            painter.drawText(badge, Qt::AlignCenter, QStringLiteral("APP"));
            x = badge.right() + px(6);
        }
        if (const std::optional<QDateTime> at = messageDateTime(message)) {
            painter.setFont(styleFont(ui::bodySmallTextStyle()));
            painter.setPen(ui::secondaryTextColor());
            // On the name's baseline.
            drawLabel(painter, QPointF(x, y + nameMetrics.ascent() - QFontMetrics(painter.font()).ascent()),
                      at->toString(QStringLiteral("HH:mm")));
        }
        y += px(20);
    }
    QTextDocument *body = bodyDocument(index, bodyWidth());
    painter.save();
    painter.translate(textLeft, y);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, ui::themeOnSurfaceColor());
    if (message.slackMessage.isLocalTempMessage.value_or(false))
        context.palette.setColor(QPalette::Text, ui::secondaryTextColor());
    body->documentLayout()->draw(&painter, context);
    painter.restore();
    hits.push_back(Hit{QRect(textLeft, y, bodyWidth(), static_cast<int>(body->size().height())), index, Hit::Kind::link, {}});
    y += static_cast<int>(std::ceil(body->size().height()));

    int filesBottom = y;
    for (const FileBox &box : fileBoxes(message, textLeft, y, bodyWidth(), &filesBottom))
        paintFile(painter, index, box.kind == FileBox::Kind::image ? FileShape::image
                                  : box.kind == FileBox::Kind::video ? FileShape::video
                                  : box.kind == FileBox::Kind::audio ? FileShape::audio
                                                                     : FileShape::tile,
                  box.rect, box.file, box.imageIndex, hits);
    y = filesBottom;
    const QList<ReactionChip> chips = chipsOf(message, meId);
    if (!chips.isEmpty()) {
        const QFont font = styleFont(ui::bodySmallTextStyle());
        const QFont emojiFont = colourEmojiFont(14);
        const QFontMetrics emojiMetrics(emojiFont);
        int cx = textLeft;
        int cy = y + px(4);
        for (const ReactionChip &chip : chips) {
            const int width = chipWidth(chip);
            if (cx + width > textLeft + bodyWidth() && cx > textLeft) {
                cx = textLeft;
                cy += px(28);
            }
            const QRect box(cx, cy, width, px(24));
            painter.setPen(QPen(chip.mine ? ui::currentPrimaryColor() : ui::themeOutlineVariantColor(), 1));
            painter.setBrush(chip.mine ? ui::withAlpha(ui::currentPrimaryColor(), 0.12) : ui::surfaceVariantColor());
            painter.drawRoundedRect(box, px(12), px(12));
            QRect content = box.adjusted(px(8), 0, -px(8), 0);
            if (!chip.glyph.isEmpty()) {
                painter.setFont(emojiFont);
                painter.setPen(ui::themeOnSurfaceColor());
                const int glyphWidth = emojiMetrics.horizontalAdvance(chip.glyph);
                painter.drawText(QRect(content.left(), content.top(), glyphWidth, content.height()), Qt::AlignCenter, chip.glyph);
                content.setLeft(content.left() + glyphWidth + px(6));
            }
            painter.setFont(font);
            painter.setPen(chip.mine ? ui::themeOnSurfaceColor() : ui::secondaryTextColor());
            painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, chip.count);
            hits.push_back(Hit{box, index, Hit::Kind::reaction, chip.name});
            cx += width + px(4);
        }
        y = cy + px(28);
    }
    const qint64 replies = message.slackMessage.replyCount.value_or(0);
    if (m_context.showsReplies && replies > 0) {
        painter.setFont(styleFont(ui::boldTextStyle(ui::bodySmallTextStyle())));
        painter.setPen(ui::currentPrimaryColor());
        const QString label = replies == 1 ? QStringLiteral("1 reply") : QString::number(replies) + QStringLiteral(" replies");
        const QRect box(textLeft, y + px(2), QFontMetrics(painter.font()).horizontalAdvance(label) + px(8), px(20));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, label);
        hits.push_back(Hit{box, index, Hit::Kind::replies, {}});
    }
    if (index == activeIndex() && !message.slackMessage.isLocalTempMessage.value_or(false)) {
        // The hover actions stand at the row's top right.
        struct Action {
            const char *name;
            QString glyph;
            bool own;
        };
        const bool own = message.slackMessage.user == meId;
        QList<Action> actions{{kActionReact, QStringLiteral("☺+"), false}};
        if (m_context.showsReplies)
            actions << Action{kActionThread, QStringLiteral("💬"), false};
        actions << Action{kActionTask, QStringLiteral("☑"), false};
        if (own && entry.ownActions)
            actions << Action{kActionEdit, QStringLiteral("✎"), true} << Action{kActionDelete, QStringLiteral("🗑"), true};
        const int size = px(28);
        const int barWidth = static_cast<int>(actions.size()) * size + px(8);
        QRect bar(row.width() - barWidth - px(12), content.top() - px(6), barWidth, size + px(8));
        // Within the history's own area: the newest row's bar stays above the composer.
        if (bar.bottom() > viewport()->height() - px(4))
            bar.moveBottom(viewport()->height() - px(4));
        if (bar.top() < px(2))
            bar.moveTop(px(2));
        painter.setPen(QPen(ui::themeOutlineVariantColor(), 1));
        painter.setBrush(ui::themeSurfaceColor());
        painter.drawRoundedRect(bar, px(8), px(8));
        painter.setFont(styleFont(ui::bodyMediumTextStyle()));
        painter.setPen(ui::themeOnSurfaceColor());
        for (int i = 0; i < actions.size(); ++i) {
            const QRect box(bar.left() + px(4) + i * size, bar.top() + px(4), size, size);
            painter.drawText(box, Qt::AlignCenter, actions.at(i).glyph);
            hits.push_back(Hit{box, index, Hit::Kind::action, QString::fromLatin1(actions.at(i).name)});
        }
    }
}

MessageAudioPlayer *ChannelHistoryList::audioPlayerFor(const MessageFileEntity &file)
{
    const QString key = fileKey(file);
    if (MessageAudioPlayer *player = m_audio.value(key))
        return player;
    constexpr qsizetype kHeldPlayers = 24;
    if (m_audio.size() >= kHeldPlayers) {
        for (auto it = m_audio.begin(); it != m_audio.end();) {
            if (!it.value()->isPlaying() && !it.value()->isDownloading()) {
                it.value()->deleteLater();
                it = m_audio.erase(it);
            } else {
                ++it;
            }
        }
    }
    auto *player = new MessageAudioPlayer(file, m_context.credentials, this);
    connect(player, &MessageAudioPlayer::changed, viewport(), [this] { viewport()->update(); });
    m_audio.insert(key, player);
    return player;
}

MessageAudioPlayer *ChannelHistoryList::audioPlayer(const QString &fileName) const
{
    for (MessageAudioPlayer *player : m_audio) {
        if (player->file().slackMessageFile.name == fileName)
            return player;
    }
    return nullptr;
}

void ChannelHistoryList::paintFile(QPainter &painter, int index, FileShape shape, const QRect &box,
                                   const MessageFileEntity &file, int imageIndex, std::vector<Hit> &hits)
{
    const SlackMessageFileEntity &slack = file.slackMessageFile;
    const QString name = slack.name.value_or(QString());
    const auto downloadButton = [&](const QRect &button, bool busy) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::withAlpha(ui::themeOnSurfaceColor(), 0.06));
        painter.drawRoundedRect(button, px(6), px(6));
        painter.setPen(busy ? ui::secondaryTextColor() : ui::themeOnSurfaceColor());
        painter.setFont(styleFont(ui::bodyLargeTextStyle()));
        painter.drawText(button, Qt::AlignCenter, busy ? QStringLiteral("…") : QStringLiteral("⤓"));
        hits.push_back(Hit{button, index, Hit::Kind::file, QString::fromLatin1(kFileDownload), file, imageIndex});
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (shape) {
    case FileShape::image:
    case FileShape::video: {
        QPainterPath clip;
        clip.addRoundedRect(box, px(8), px(8));
        painter.setClipPath(clip);
        painter.fillRect(box, shape == FileShape::video ? QColor(Qt::black) : ui::surfaceVariantColor());
        const QString url = shape == FileShape::video ? slack.thumb_video.value_or(QString()) : imageUrlOf(file);
        const QImage image = url.isEmpty() ? QImage() : m_images->image(url, m_context.credentials);
        if (!image.isNull())
            painter.drawImage(box, image.scaled(box.size() * painter.device()->devicePixelRatioF(),
                                                Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        if (shape == FileShape::video) {
            const QRect disc(box.center() - QPoint(px(24), px(24)), QSize(px(48), px(48)));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 140));
            painter.drawEllipse(disc);
            painter.setPen(Qt::white);
            painter.setFont(styleFont(ui::themeTitleLargeStyle()));
            painter.drawText(disc, Qt::AlignCenter, QStringLiteral("▶"));
        }
        hits.push_back(Hit{box, index, Hit::Kind::file, QString::fromLatin1(kFileOpen), file, imageIndex});
        break;
    }
    case FileShape::audio: {
        MessageAudioPlayer *player = audioPlayerFor(file);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::surfaceVariantColor());
        painter.drawRoundedRect(box, px(8), px(8));
        const QRect play(box.left() + px(10) + px(6), box.center().y() - px(16), px(32), px(32));
        painter.setBrush(ui::currentPrimaryColor());
        painter.drawEllipse(play);
        painter.setPen(ui::themeOnPrimaryColor());
        painter.setFont(styleFont(ui::bodyMediumTextStyle()));
        painter.drawText(play, Qt::AlignCenter,
                         player->isPreparing() ? QStringLiteral("…")
                         : player->isPlaying() ? QStringLiteral("⏸")
                                               : QStringLiteral("▶"));
        hits.push_back(Hit{play, index, Hit::Kind::file, QString::fromLatin1(kFilePlay), file, imageIndex});
        const QRect download(box.right() - px(6) - px(36), box.center().y() - px(18), px(36), px(36));
        const QRect text(play.right() + px(6) + px(6), box.top() + px(6), download.left() - play.right() - px(18),
                         box.height() - px(12));
        const QFont nameFont = styleFont(ui::bodyMediumTextStyle());
        painter.setFont(nameFont);
        painter.setPen(ui::themeOnSurfaceColor());
        const QFontMetrics metrics(nameFont);
        painter.drawText(QRect(text.left(), text.top() + px(2), text.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(name, Qt::ElideRight, text.width()));
        painter.setFont(styleFont(ui::bodySmallTextStyle()));
        painter.setPen(ui::secondaryTextColor());
        painter.drawText(QRect(text.left(), text.top() + px(2) + metrics.height() + px(4), text.width(), px(16)),
                         Qt::AlignLeft | Qt::AlignVCenter, player->timeText());
        downloadButton(download, player->isDownloading());
        break;
    }
    case FileShape::tile: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::surfaceVariantColor());
        painter.drawRoundedRect(box, px(8), px(8));
        const QRect download(box.right() - px(7) - px(3) - px(36), box.center().y() - px(18), px(36), px(36));
        const QRect text(box.left() + px(7) + px(10), box.top(), download.left() - box.left() - px(23), box.height());
        const QFont nameFont = styleFont(ui::bodyMediumTextStyle());
        painter.setFont(nameFont);
        painter.setPen(ui::themeOnSurfaceColor());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, text.width()));
        downloadButton(download, m_downloading.contains(fileKey(file)));
        break;
    }
    }
    painter.restore();
}

void ChannelHistoryList::activateFile(const MessageEntity &message, const Hit &hit)
{
    const MessageFileEntity &file = hit.file;
    const SlackMessageFileEntity &slack = file.slackMessageFile;
    if (hit.name == QLatin1String(kFilePlay)) {
        audioPlayerFor(file)->togglePlaying();
        return;
    }
    if (hit.name == QLatin1String(kFileOpen)) {
        if (isVideoFile(file)) {
            MessageVideoScreen::open(file, m_context.credentials);
            return;
        }
        MessageFilePreviewDialog::Inputs inputs;
        inputs.initialFile = file;
        inputs.files = imageFiles(message);
        inputs.dialogSize = previewDialogSize(inputs.files, window()->size());
        inputs.credentials = m_context.credentials;
        MessageFilePreviewDialog::open(std::move(inputs));
        return;
    }
    const QString key = fileKey(file);
    MessageAudioPlayer *player = isAudioFile(file) ? audioPlayerFor(file) : nullptr;
    if (m_downloading.contains(key) || (player && player->isDownloading()))
        return;
    const QString type = slack.filetype.value_or(QString());
    if (player)
        player->setDownloading(true);
    else
        m_downloading.insert(key);
    viewport()->update();
    const QPointer<ChannelHistoryList> self(this);
    const QPointer<MessageAudioPlayer> audio(player);
    downloadMessageFile(this, type.isEmpty() ? std::nullopt : std::optional<QString>(type), slack.name.value_or(QString()),
                        m_context.credentials, slack.urlPrivateDownload.value_or(QString()), [self, audio, key](bool) {
                            if (audio)
                                audio->setDownloading(false);
                            if (self) {
                                self->m_downloading.remove(key);
                                self->viewport()->update();
                            }
                        });
}

QRect ChannelHistoryList::fileRect(const QString &ts, const QString &fileName, const QString &part) const
{
    const int index = indexOfTs(ts);
    for (const Hit &hit : m_hits) {
        if (hit.entry == index && hit.kind == Hit::Kind::file && hit.name == part && hit.file.slackMessageFile.name == fileName)
            return hit.rect;
    }
    return {};
}

const ChannelHistoryList::Hit *ChannelHistoryList::hitAt(const QPoint &point) const
{
    // Later hits lie on top (the hover bar over the body).
    for (auto it = m_hits.crbegin(); it != m_hits.crend(); ++it) {
        if (it->rect.contains(point))
            return &*it;
    }
    return nullptr;
}

QRect ChannelHistoryList::messageRect(const QString &ts) const
{
    const int index = indexOfTs(ts);
    if (index < 0)
        return {};
    const QRect rect(0, m_tops.at(index) - verticalScrollBar()->value(), viewport()->width(), m_heights.at(index));
    return rect.intersects(viewport()->rect()) ? rect : QRect();
}

QRect ChannelHistoryList::reactionRect(const QString &ts, const QString &name) const
{
    const int index = indexOfTs(ts);
    for (const Hit &hit : m_hits) {
        if (hit.entry == index && hit.kind == Hit::Kind::reaction && hit.name == name)
            return hit.rect;
    }
    return {};
}

QRect ChannelHistoryList::repliesRect(const QString &ts) const
{
    const int index = indexOfTs(ts);
    for (const Hit &hit : m_hits) {
        if (hit.entry == index && hit.kind == Hit::Kind::replies)
            return hit.rect;
    }
    return {};
}

QRect ChannelHistoryList::hoverActionRect(const QString &ts, const QString &action) const
{
    const int index = indexOfTs(ts);
    for (const Hit &hit : m_hits) {
        if (hit.entry == index && hit.kind == Hit::Kind::action && hit.name == action)
            return hit.rect;
    }
    return {};
}

bool ChannelHistoryList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Wheel)
        m_askedOlder = m_askedOlder && verticalScrollBar()->value() < px(200);
    return QAbstractScrollArea::viewportEvent(event);
}

void ChannelHistoryList::mouseMoveEvent(QMouseEvent *event)
{
    const int y = event->position().toPoint().y() + verticalScrollBar()->value();
    int hovered = entryAt(y);
    if (hovered >= 0 && (m_entries.at(hovered).kind != HistoryEntry::Kind::message || y < m_tops.at(hovered)))
        hovered = -1;
    const Hit *hit = hitAt(event->position().toPoint());
    viewport()->setCursor(hit && hit->kind != Hit::Kind::link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    showReactionTooltip(hit && hit->kind == Hit::Kind::reaction ? hit : nullptr);
    if (hovered != m_hovered) {
        m_hovered = hovered;
        if (hovered >= 0)
            m_selectedTs.clear();
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

std::optional<MessageEntity> ChannelHistoryList::hoveredMessage() const
{
    const int active = activeIndex();
    if (active < 0 || active >= m_entries.size() || m_entries.at(active).kind != HistoryEntry::Kind::message)
        return std::nullopt;
    const MessageEntity &message = m_entries.at(active).message;
    if (message.slackMessage.isLocalTempMessage.value_or(false))
        return std::nullopt;
    return message;
}

void ChannelHistoryList::showReactionTooltip(const Hit *hit)
{
    QString text;
    if (hit && hit->entry >= 0 && hit->entry < m_entries.size()) {
        for (const MessageReactionEntity &reaction : messageReactions(m_entries.at(hit->entry).message)) {
            if (reaction.slackMessageReaction.name == hit->name) {
                text = reactionTooltipText(reaction.slackMessageReaction.users.value_or(QStringList()),
                                           m_context.conversation.meId,
                                           m_context.cache ? m_context.cache->members() : QList<MessageMemberEntity>());
                break;
            }
        }
    }
    if (text.isEmpty()) {
        if (m_tipController && m_tipController->isShow())
            m_tipController->hide();
        return;
    }
    if (!m_tip) {
        // The app's tooltip above the chip: an invisible anchor stands where the chip is drawn.
        m_tipAnchor = new QWidget(viewport());
        m_tipAnchor->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_tipController = new ui::TooltipOverlayController(this);
        m_tip = new ui::TooltipOverlay(m_tipAnchor, m_tipController);
        m_tip->direction = ui::TooltipDirection::top;
        m_tip->axis = Qt::Vertical;
        m_tip->edgeMargin = QMarginsF(6, 16, 6, 16);
        const ui::ComponentSettings::Tooltip &look = ui::currentComponents().tooltip;
        m_tip->padding = QMarginsF(look.paddingH, look.paddingV, look.paddingH, look.paddingV);
        m_tip->radius = look.radius;
        m_tip->fill = [] { return ui::popupFillColor(); };
        m_tip->message = [this] { return ui::TextSpan::plain(m_tipText); };
    }
    const bool moved = m_tipAnchor->geometry() != hit->rect || text != m_tipText;
    m_tipText = text;
    m_tipAnchor->setGeometry(hit->rect);
    m_tipAnchor->show();
    if (moved && m_tipController->isShow())
        m_tipController->hide();
    if (!m_tipController->isShow())
        m_tipController->show();
}

ui::TooltipBox *ChannelHistoryList::reactionTooltip() const
{
    return m_tip && m_tipController->isShow() ? m_tip->box() : nullptr;
}

void ChannelHistoryList::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    showReactionTooltip(nullptr);
    viewport()->update();
    QAbstractScrollArea::leaveEvent(event);
}

void ChannelHistoryList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const QPoint point = event->position().toPoint();
    const Hit *hit = hitAt(point);
    if (!hit || hit->entry < 0 || hit->entry >= m_entries.size())
        return QAbstractScrollArea::mousePressEvent(event);
    const MessageEntity message = m_entries.at(hit->entry).message;
    switch (hit->kind) {
    case Hit::Kind::reaction:
        Q_EMIT reactionClicked(message, hit->name);
        break;
    case Hit::Kind::replies:
        Q_EMIT threadRequested(message);
        break;
    case Hit::Kind::action:
        if (hit->name == QLatin1String(kActionReact))
            Q_EMIT reactionPickerRequested(message, viewport()->mapToGlobal(hit->rect.bottomLeft()));
        else if (hit->name == QLatin1String(kActionThread))
            Q_EMIT threadRequested(message);
        else if (hit->name == QLatin1String(kActionTask))
            Q_EMIT taskRequested(message, hit->rect);
        else if (hit->name == QLatin1String(kActionEdit))
            Q_EMIT editRequested(message);
        else if (hit->name == QLatin1String(kActionDelete))
            Q_EMIT deleteRequested(message);
        break;
    case Hit::Kind::file: {
        const Hit pressed = *hit;
        activateFile(message, pressed);
    }
        break;
    case Hit::Kind::link: {
        QTextDocument *body = bodyDocument(hit->entry, bodyWidth());
        const QString anchor = body->documentLayout()->anchorAt(point - hit->rect.topLeft());
        const QUrl url(anchor);
        if (!anchor.isEmpty() && isOpenableChatLink(url))
            Q_EMIT linkActivated(url);
        break;
    }
    }
    event->accept();
}

} // namespace quorin::chat_ui
