// The composer's HTML (any text) as an outgoing message: every built part is an object with
// a type, and the parts drawn again as message HTML stay inside the message vocabulary.

#include "app/features/chat/data/format/outgoing_message.h"
#include "app/features/chat/data/format/slack_rich_text.h"
#include "app/features/chat/data/format/workspace_lookups.h"
#include "tests/fuzz/chat_fuzz_workspace.h"
#include "tests/fuzz/chat_html_vocabulary.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quorin;

namespace {

void requireTyped(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    if (!value.isObject() || !object.value(QLatin1String("type")).isString()) {
        std::fprintf(stderr, "a built element without a type\n");
        std::abort();
    }
    for (const QJsonValue &child : object.value(QLatin1String("elements")).toArray())
        requireTyped(child);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const chat_fuzz::Workspace workspace;
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const MessageEntity message = buildOutgoingMessage(workspace.channels, workspace.conversation, {}, workspace.groups,
                                                       html, QStringLiteral("U1"), workspace.members);
    const SlackFormatLookups lookups
        = workspaceFormatLookups(workspace.channels, workspace.emojis, workspace.groups, workspace.members);
    for (const SlackMessageBlockEntity &block : message.slackMessage.blocks.value_or(QList<SlackMessageBlockEntity>())) {
        QJsonArray parts;
        for (const QJsonObject &part : block.elements.value_or(QList<QJsonObject>())) {
            requireTyped(part);
            parts.append(normalizeElementStyle(part));
        }
        for (const bool forEditing : {false, true})
            chat_vocabulary::requireVocabulary(richTextBlockToHtml(parts, lookups, forEditing));
    }
    return 0;
}
