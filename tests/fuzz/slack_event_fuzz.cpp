// Slack events as the backend forwards them on the user's channel ("slack_changed"): the
// payload, what the chat logic reads from it, and the message it carries.

#include "app/core/errors.h"
#include "app/features/chat/data/slack_message_event.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>

using namespace quorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document.isObject())
        return 0;
    MessageChannelEntity channel;
    channel.slackChannel = SlackMessageChannelEntity{};
    channel.slackChannel->id = QStringLiteral("C03PLAN");
    channel.teamId = QStringLiteral("T01HARBOR");
    channel.meId = QStringLiteral("U02LKQ7M3");
    try {
        const MessageEventEntity event = parseSlackEventPayload(document.object());
        (void)messageEventEntityToJson(event);
        for (auto accessor : {eventTeamId, eventChannelId, eventMessageTs, eventThreadTs, eventInnerMessageTs,
                              eventMessageThreadTs, eventUserId}) {
            try {
                (void)accessor(event);
            } catch (const Error &) {
            }
        }
        try {
            (void)eventDateTime(event);
        } catch (const Error &) {
        }
        (void)eventToMessage(event, channel);
    } catch (const Error &) {
        // An event the reader refuses, with a clear error.
    }
    return 0;
}
