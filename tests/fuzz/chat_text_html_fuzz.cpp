// Slack mrkdwn and rich-text parts as message HTML: whatever the text or the parts, the
// HTML re-parsed holds only the message vocabulary, and the plain-text forms never fail.

#include "app/features/chat/data/format/slack_mrkdwn.h"
#include "app/features/chat/data/format/slack_rich_text.h"
#include "tests/fuzz/chat_html_vocabulary.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>

using namespace quorin;

namespace {

SlackFormatLookups fuzzLookups()
{
    SlackFormatLookups lookups;
    lookups.memberName = [](const QString &id) -> std::optional<QString> {
        if (id.startsWith(QLatin1Char('U')))
            return QStringLiteral("<b>\"Ann\" & co</b>");
        return std::nullopt;
    };
    lookups.groupHandle = [](const QString &id) -> std::optional<QString> {
        if (id.startsWith(QLatin1Char('S')))
            return QStringLiteral("design\"><img src=x>");
        return std::nullopt;
    };
    lookups.channel = [](const QString &id) -> std::optional<SlackFormatLookups::Channel> {
        if (id.startsWith(QLatin1Char('C')))
            return SlackFormatLookups::Channel{id, QStringLiteral("gen<eral>"), false};
        return std::nullopt;
    };
    lookups.customEmoji = [](const QString &name) -> std::optional<SlackFormatLookups::CustomEmoji> {
        if (name.startsWith(QLatin1Char('p')))
            return SlackFormatLookups::CustomEmoji{name, QStringLiteral("https://emoji.example.com/p.png\"x")};
        if (name.startsWith(QLatin1Char('j')))
            return SlackFormatLookups::CustomEmoji{name, QStringLiteral("javascript:alert(1)")};
        return std::nullopt;
    };
    return lookups;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const SlackFormatLookups lookups = fuzzLookups();
    const uint8_t mode = data[0];
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const bool forEditing = mode & 1;
    if (mode & 2) {
        // Rich-text parts as JSON.
        const QJsonArray parts = QJsonDocument::fromJson(rest).array();
        chat_vocabulary::requireVocabulary(richTextBlockToHtml(parts, lookups, forEditing));
        (void)richTextBlockToMrkdwn(parts, lookups);
        (void)isSingleEmojiSection(parts, lookups);
    } else {
        const QString text = QString::fromUtf8(rest);
        chat_vocabulary::requireVocabulary(mrkdwnToHtml(text, lookups, forEditing, mode & 4));
        (void)mrkdwnToMarkdown(text, lookups);
    }
    return 0;
}
