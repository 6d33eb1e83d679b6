#include "app/core/integrations/slack_content_types.h"

#include <QSet>

namespace quorin {

bool slackMethodTakesJson(const QString &method)
{
    // The methods of Slack's reference whose "Content types" name application/json beside
    // application/x-www-form-urlencoded, among those this program calls: the writes.
    static const QSet<QString> kTakesJson{
        QStringLiteral("chat.postMessage"),   QStringLiteral("chat.update"),     QStringLiteral("chat.delete"),
        QStringLiteral("reactions.add"),      QStringLiteral("reactions.remove"), QStringLiteral("conversations.mark"),
        QStringLiteral("files.completeUploadExternal"),
    };
    return kTakesJson.contains(method);
}

} // namespace quorin
