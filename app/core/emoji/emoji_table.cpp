#include "app/core/emoji/emoji_table.h"

#include "app/core/emoji/emoji_table_data_p.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace quorin::emoji {

namespace {

QString toQString(data::Text text)
{
    return QString::fromUtf8(data::kPool + text.offset, text.length);
}

const data::Entry &entryAt(int index)
{
    return data::kEntries[index];
}

QStringList textList(std::uint16_t first, std::uint8_t count)
{
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(toQString(data::kLists[first + i]));
    return out;
}

// The entry a sorted key table gives for the UTF-8 key, or kEntryCount when none.
int findIn(const data::Key *keys, int count, std::string_view key)
{
    const data::Key *end = keys + count;
    const data::Key *found = std::lower_bound(keys, end, key, [](const data::Key &k, std::string_view wanted) {
        return std::string_view(data::kPool + k.offset, k.length) < wanted;
    });
    if (found == end || std::string_view(data::kPool + found->offset, found->length) != key)
        return data::kEntryCount;
    return found->entry;
}

std::string_view stripOneColonEachSide(std::string_view key)
{
    if (!key.empty() && key.front() == ':')
        key.remove_prefix(1);
    if (!key.empty() && key.back() == ':')
        key.remove_suffix(1);
    return key;
}

} // namespace

QString EmojiEntry::character() const { return toQString(entryAt(m_index).character); }
QString EmojiEntry::codePoints() const { return toQString(entryAt(m_index).codePoints); }
QString EmojiEntry::name() const { return toQString(entryAt(m_index).name); }
QString EmojiEntry::appleName() const { return toQString(entryAt(m_index).appleName); }

QStringList EmojiEntry::aliases() const
{
    const data::Entry &entry = entryAt(m_index);
    return textList(entry.aliasFirst, entry.aliasCount);
}

QString EmojiEntry::group() const
{
    const int group = entryAt(m_index).group;
    return group >= 0 && group < data::kGroupCount ? toQString(data::kGroupNames[group]) : QString();
}

QString EmojiEntry::subgroup() const
{
    const int subgroup = entryAt(m_index).subgroup;
    return subgroup >= 0 && subgroup < data::kSubgroupCount ? toQString(data::kSubgroupNames[subgroup]) : QString();
}

QString EmojiEntry::version() const
{
    const int tenths = entryAt(m_index).versionTenths;
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
}

EmojiQualification EmojiEntry::qualification() const
{
    switch (entryAt(m_index).qualification) {
    case 1:
        return EmojiQualification::minimallyQualified;
    case 2:
        return EmojiQualification::unqualified;
    case 3:
        return EmojiQualification::component;
    default:
        return EmojiQualification::fullyQualified;
    }
}

QStringList EmojiEntry::shortCodes() const
{
    const data::Entry &entry = entryAt(m_index);
    return textList(entry.shortCodeFirst, entry.shortCodeCount);
}

QStringList EmojiEntry::slackShortCodes() const
{
    const data::Entry &entry = entryAt(m_index);
    return textList(entry.shortCodeFirst, entry.slackShortCodeCount);
}

int emojiCount()
{
    return data::kEntryCount;
}

std::optional<EmojiEntry> findEmoji(QStringView key)
{
    if (key.isEmpty())
        return std::nullopt;
    const QByteArray utf8 = key.toUtf8();
    const std::string_view exact(utf8.constData(), std::size_t(utf8.size()));
    const QByteArray folded = key.toString().toLower().toUtf8();
    int best = findIn(data::kByCharacter, data::kByCharacterCount, exact);
    best = std::min(best, findIn(data::kByCodePoints, data::kByCodePointsCount, exact));
    best = std::min(best, findIn(data::kByFoldedName, data::kByFoldedNameCount,
                                 std::string_view(folded.constData(), std::size_t(folded.size()))));
    best = std::min(best, findIn(data::kByShortCode, data::kByShortCodeCount, stripOneColonEachSide(exact)));
    if (best >= data::kEntryCount)
        return std::nullopt;
    return EmojiEntry(best);
}

} // namespace quorin::emoji
