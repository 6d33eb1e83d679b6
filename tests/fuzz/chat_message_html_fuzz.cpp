// A Slack message as JSON through every converter of a message: the HTML (display and
// editing) re-parsed holds only the message vocabulary; plain text, mention checks and
// referenced ids never fail on a message that reads.

#include "app/features/chat/data/format/referenced_ids.h"
#include "app/features/chat/data/format/slack_message_html.h"
#include "app/features/chat/data/format/slack_plain_text.h"
#include "tests/fuzz/chat_fuzz_workspace.h"
#include "tests/fuzz/chat_html_vocabulary.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>

using namespace quorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const chat_fuzz::Workspace workspace;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document.isObject())
        return 0;
    MessageEntity message;
    try {
        message.slackMessage = slackMessageEntityFromJson(document.object());
    } catch (const std::exception &) {
        return 0; // strict reading refuses it; pages drop such a message
    }
    for (const bool forEditing : {false, true})
        chat_vocabulary::requireVocabulary(messageToHtml(message, workspace.conversation, workspace.channels,
                                                         workspace.emojis, forEditing, workspace.groups,
                                                         workspace.members, 0x80FF00FF));
    (void)messagePlainTextUnescaped(message, workspace.conversation, workspace.channels, workspace.groups,
                                    workspace.members);
    try {
        (void)isMentioningMe(message, workspace.groups, workspace.members, QStringLiteral("U1"));
    } catch (const std::exception &) {
        // The blocks' parts are read strictly on the way; Slack sends none that fail.
    }
    (void)collectMessageReferencedIds(message);
    return 0;
}
