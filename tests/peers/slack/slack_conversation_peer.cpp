#include "tests/peers/slack/slack_conversation_peer.h"

#include "tests/peers/service_api/service_api.h"

#include "tests/peers/google/oauth_peer_support.h"

#include <QFuture>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

namespace quorin::test {

namespace {

QJsonObject refused(const QString &error) { return QJsonObject{{"ok", false}, {"error", error}}; }

// Slack's message ids: seconds, a dot and six digits.
bool isSlackTs(const QString &ts)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9]{1,12}\\.[0-9]{6}$"));
    return shape.match(ts).hasMatch();
}

qint64 microsOf(const QString &ts)
{
    const qsizetype dot = ts.indexOf(u'.');
    return ts.left(dot).toLongLong() * 1'000'000 + ts.mid(dot + 1).toLongLong();
}

QString tsOf(qint64 micros)
{
    return QString::number(micros / 1'000'000) + u'.' + QStringLiteral("%1").arg(micros % 1'000'000, 6, 10, QLatin1Char('0'));
}

QString text(const QJsonObject &arguments, const char *key)
{
    const QJsonValue value = arguments.value(QLatin1String(key));
    return value.isString() ? value.toString() : value.isDouble() ? QString::number(value.toDouble()) : QString();
}

bool isReplyMessage(const QJsonObject &message)
{
    const QString thread = message.value(QStringLiteral("thread_ts")).toString();
    return !thread.isEmpty() && thread != message.value(QStringLiteral("ts")).toString();
}

// The arguments as Slack reads them: a JSON body, else the query or a form body.
QJsonObject argumentsOf(const QHttpServerRequest &request)
{
    const QJsonDocument body = QJsonDocument::fromJson(request.body());
    if (body.isObject())
        return body.object();
    QJsonObject arguments;
    QUrlQuery query = request.query();
    if (query.isEmpty() && !request.body().isEmpty())
        query = QUrlQuery(QString::fromUtf8(request.body()));
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        arguments.insert(key, value);
    return arguments;
}

} // namespace

SlackConversationPeer::SlackConversationPeer(QString token, QString userId)
    : m_server(std::make_unique<QHttpServer>()), m_token(std::move(token)), m_userId(std::move(userId))
{
    const auto handle = [this](const QString &method, const QHttpServerRequest &request) {
        const QString token = bearerToken(request);
        QJsonObject arguments = argumentsOf(request);
        QJsonObject body;
        // Read as Slack reads them: a form body's values decoded, a JSON body only where
        // the method takes one.
        const auto refusal = service_api::checkSlackRequest(method, request.query(), requestHeader(request, "Content-Type"),
                                                            request.body(), &arguments);
        m_requests.append({method, arguments});
        if (refusal)
            body = refusal->body;
        else if (token.isEmpty())
            body = refused(QStringLiteral("not_authed"));
        else if (token != m_token)
            body = refused(QStringLiteral("invalid_auth"));
        else
            body = answer(method, arguments);
        // The answer is made now, in request order; only its delivery waits (on a worker
        // thread, so other requests are answered meanwhile).
        const int delay = nextDelay(method);
        std::atomic<int> *answered = &m_answered;
        return QtConcurrent::run([body, delay, answered] {
            if (delay > 0)
                QThread::msleep(static_cast<unsigned long>(delay));
            ++*answered;
            return jsonResponse(body);
        });
    };
    m_server->route(QStringLiteral("/api/<arg>"), QHttpServerRequest::Method::Get, handle);
    m_server->route(QStringLiteral("/api/<arg>"), QHttpServerRequest::Method::Post, handle);
    m_server->route(QStringLiteral("/files/<arg>"), QHttpServerRequest::Method::Get,
                    [this](const QString &name, const QHttpServerRequest &request) {
                        m_fileRequests.append({name, requestHeader(request, "Authorization"), requestHeader(request, "cookie")});
                        if (m_redirects.contains(name)) {
                            QHttpServerResponse moved(QHttpServerResponse::StatusCode::Found);
                            moved.addHeader("Location", m_redirects.value(name).toEncoded());
                            return moved;
                        }
                        if (!m_files.contains(name))
                            return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
                        return QHttpServerResponse(QByteArray("application/octet-stream"), m_files.value(name));
                    });
    // The upload address takes the bytes of the file it was given for, once, as a
    // multipart "file" part; the answer waits the delays set for "upload".
    m_server->route(QStringLiteral("/upload/<arg>"), QHttpServerRequest::Method::Post,
                    [this](const QString &id, const QHttpServerRequest &request) {
                        const auto found = m_uploads.find(id);
                        const bool carriesFile = request.body().contains("name=\"file\"");
                        const bool takes = found != m_uploads.end() && !found->received && carriesFile;
                        if (takes)
                            found->received = true;
                        const int delay = nextDelay(QStringLiteral("upload"));
                        const qsizetype size = request.body().size();
                        return QtConcurrent::run([takes, delay, size] {
                            if (delay > 0)
                                QThread::msleep(static_cast<unsigned long>(delay));
                            if (!takes)
                                return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
                            return QHttpServerResponse(QByteArray("text/plain"), QByteArray("OK - ") + QByteArray::number(size));
                        });
                    });
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

QJsonObject SlackConversationPeer::uploadAddress(const QJsonObject &arguments)
{
    // Slack gives no address for a file without a name or of no bytes.
    const QString name = text(arguments, "filename");
    bool isNumber = false;
    const qint64 length = text(arguments, "length").toLongLong(&isNumber);
    if (name.isEmpty() || !isNumber || length <= 0)
        return refused(QStringLiteral("missing_argument"));
    const QString id = QStringLiteral("UP%1").arg(m_uploads.size() + 1);
    const QString fileId = QStringLiteral("F0UPLOAD%1").arg(m_uploads.size() + 1);
    m_uploads.insert(id, Upload{fileId, name, length});
    const QString address = QStringLiteral("http://127.0.0.1:%1/upload/%2").arg(m_port).arg(id);
    return QJsonObject{{"ok", true}, {"upload_url", address}, {"file_id", fileId}};
}

QString SlackConversationPeer::uploadedFileIdOf(const QString &name) const
{
    for (const Upload &upload : m_uploads) {
        if (upload.name == name)
            return upload.fileId;
    }
    return {};
}

QJsonObject SlackConversationPeer::completeUpload(const QJsonObject &arguments)
{
    const QString channelId = text(arguments, "channel_id");
    if (!m_channels.contains(channelId))
        return refused(QStringLiteral("channel_not_found"));
    const QJsonArray wanted = QJsonDocument::fromJson(text(arguments, "files").toUtf8()).array();
    if (wanted.isEmpty())
        return refused(QStringLiteral("invalid_arguments"));
    QJsonArray files;
    for (const QJsonValue &value : wanted) {
        const QString fileId = value.toObject().value(QStringLiteral("id")).toString();
        const auto upload = std::find_if(m_uploads.cbegin(), m_uploads.cend(),
                                         [&](const Upload &held) { return held.fileId == fileId && held.received; });
        // A file whose bytes never arrived is not one Slack can share.
        if (upload == m_uploads.cend())
            return refused(QStringLiteral("file_not_found"));
        files.append(QJsonObject{{"id", fileId}, {"name", upload->name},
                                 {"title", value.toObject().value(QStringLiteral("title")).toString(upload->name)},
                                 {"size", upload->length}, {"user", m_userId}});
    }
    const QString ts = newTs();
    QJsonObject message{{"type", "message"}, {"user", m_userId}, {"ts", ts}, {"files", files},
                        {"text", text(arguments, "initial_comment")}};
    const QJsonArray blocks = QJsonDocument::fromJson(text(arguments, "blocks").toUtf8()).array();
    if (!blocks.isEmpty())
        message.insert(QStringLiteral("blocks"), blocks);
    if (!text(arguments, "thread_ts").isEmpty())
        message.insert(QStringLiteral("thread_ts"), text(arguments, "thread_ts"));
    m_channels[channelId].append(message);
    QJsonObject event = message;
    event.insert(QStringLiteral("channel"), channelId);
    event.insert(QStringLiteral("event_ts"), ts);
    m_events.append(event);
    return QJsonObject{{"ok", true}, {"files", files}};
}

QUrl SlackConversationPeer::fileUrl(const QString &name) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/files/").arg(m_port) + name);
}

SlackConversationPeer::~SlackConversationPeer() = default;

QUrl SlackConversationPeer::apiUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(m_port)); }

int SlackConversationPeer::nextDelay(const QString &method)
{
    const QList<int> delays = m_delays.value(method);
    if (delays.isEmpty())
        return 0;
    const int at = m_delayed[method]++;
    return delays.at(std::min<int>(at, static_cast<int>(delays.size()) - 1));
}

int SlackConversationPeer::requestsTo(const QString &method) const
{
    return static_cast<int>(std::count_if(m_requests.cbegin(), m_requests.cend(),
                                          [&](const Request &request) { return request.method == method; }));
}

QList<QJsonObject> SlackConversationPeer::takeEvents() { return std::exchange(m_events, {}); }

void SlackConversationPeer::addMessage(const QString &channelId, const QJsonObject &message)
{
    m_channels[channelId].append(message);
    m_lastMicros = std::max(m_lastMicros, microsOf(message.value(QStringLiteral("ts")).toString()));
}

QList<QJsonObject> SlackConversationPeer::history(const QString &channelId) const
{
    QList<QJsonObject> top;
    for (const QJsonObject &message : m_channels.value(channelId)) {
        if (!isReplyMessage(message))
            top.append(message);
    }
    std::sort(top.begin(), top.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return microsOf(a.value(QStringLiteral("ts")).toString()) > microsOf(b.value(QStringLiteral("ts")).toString());
    });
    return top;
}

QJsonObject SlackConversationPeer::message(const QString &channelId, const QString &ts) const
{
    for (const QJsonObject &message : m_channels.value(channelId)) {
        if (message.value(QStringLiteral("ts")).toString() == ts)
            return message;
    }
    return {};
}

QJsonObject *SlackConversationPeer::find(const QString &channelId, const QString &ts)
{
    auto channel = m_channels.find(channelId);
    if (channel == m_channels.end())
        return nullptr;
    for (QJsonObject &message : *channel) {
        if (message.value(QStringLiteral("ts")).toString() == ts)
            return &message;
    }
    return nullptr;
}

void SlackConversationPeer::dropMessage(const QString &channelId, const QString &ts)
{
    m_channels[channelId].removeIf([&](const QJsonObject &m) { return m.value(QStringLiteral("ts")).toString() == ts; });
}

QString SlackConversationPeer::newTs()
{
    if (!m_nextTs.isEmpty()) {
        const QString ts = std::exchange(m_nextTs, QString());
        m_lastMicros = std::max(m_lastMicros, microsOf(ts));
        return ts;
    }
    m_lastMicros += 100;
    return tsOf(m_lastMicros);
}

QJsonObject SlackConversationPeer::answer(const QString &method, const QJsonObject &arguments)
{
    if (method == u"conversations.history")
        return history(arguments);
    if (method == u"conversations.replies")
        return replies(arguments);
    if (method == u"chat.postMessage")
        return post(arguments);
    if (method == u"chat.update")
        return update(arguments);
    if (method == u"chat.delete")
        return remove(arguments);
    if (method == u"reactions.add")
        return react(arguments, true);
    if (method == u"reactions.remove")
        return react(arguments, false);
    if (method == u"conversations.mark")
        return mark(arguments);
    if (method == u"files.getUploadURLExternal")
        return uploadAddress(arguments);
    if (method == u"files.completeUploadExternal")
        return completeUpload(arguments);
    if (method == u"users.info") {
        const QString id = text(arguments, "user");
        if (!m_members.contains(id))
            return refused(QStringLiteral("user_not_found"));
        return QJsonObject{{"ok", true}, {"user", m_members.value(id)}};
    }
    if (method == u"usergroups.list")
        return QJsonObject{{"ok", true}, {"usergroups", QJsonArray()}};
    if (method == u"emoji.list")
        return m_answers.value(method, QJsonObject{{"ok", true}, {"emoji", QJsonObject()}});
    if (m_answers.contains(method))
        return m_answers.value(method);
    return refused(QStringLiteral("unknown_method"));
}

QJsonObject SlackConversationPeer::history(const QJsonObject &arguments) const
{
    const QString channelId = text(arguments, "channel");
    if (!m_channels.contains(channelId))
        return refused(QStringLiteral("channel_not_found"));
    const QList<QJsonObject> top = history(channelId);
    const int limit = std::max(1, text(arguments, "limit").toInt() > 0 ? text(arguments, "limit").toInt() : 100);
    const int from = text(arguments, "cursor").isEmpty() ? 0 : text(arguments, "cursor").mid(7).toInt();
    QJsonArray page;
    for (int i = from; i < std::min<int>(from + limit, static_cast<int>(top.size())); ++i)
        page.append(top.at(i));
    const bool more = from + limit < top.size();
    QJsonObject answer{{"ok", true}, {"messages", page}, {"has_more", more}};
    answer.insert(QStringLiteral("response_metadata"),
                  QJsonObject{{"next_cursor", more ? QStringLiteral("offset:") + QString::number(from + limit) : QString()}});
    return answer;
}

QJsonObject SlackConversationPeer::replies(const QJsonObject &arguments) const
{
    const QString channelId = text(arguments, "channel");
    const QString ts = text(arguments, "ts");
    if (!m_channels.contains(channelId))
        return refused(QStringLiteral("channel_not_found"));
    QJsonArray thread;
    for (const QJsonObject &message : m_channels.value(channelId)) {
        const QString own = message.value(QStringLiteral("ts")).toString();
        if (own == ts || message.value(QStringLiteral("thread_ts")).toString() == ts)
            thread.append(message);
    }
    if (thread.isEmpty())
        return refused(QStringLiteral("thread_not_found"));
    return QJsonObject{{"ok", true}, {"messages", thread}, {"has_more", false}};
}

QJsonObject SlackConversationPeer::post(const QJsonObject &arguments)
{
    const QString channelId = text(arguments, "channel");
    if (!m_channels.contains(channelId))
        return refused(QStringLiteral("channel_not_found"));
    const QJsonArray blocks = QJsonDocument::fromJson(text(arguments, "blocks").toUtf8()).array();
    const QString body = text(arguments, "text");
    if (body.isEmpty() && blocks.isEmpty() && !arguments.contains(QStringLiteral("attachments")))
        return refused(QStringLiteral("no_text"));
    const QString threadTs = text(arguments, "thread_ts");
    if (!threadTs.isEmpty() && !find(channelId, threadTs))
        return refused(QStringLiteral("thread_not_found"));
    const QString ts = newTs();
    QJsonObject message{{"type", "message"}, {"user", m_userId}, {"text", body}, {"ts", ts}};
    if (!blocks.isEmpty())
        message.insert(QStringLiteral("blocks"), blocks);
    if (!threadTs.isEmpty()) {
        message.insert(QStringLiteral("thread_ts"), threadTs);
        QJsonObject *parent = find(channelId, threadTs);
        QJsonArray users = parent->value(QStringLiteral("reply_users")).toArray();
        if (!users.contains(m_userId))
            users.append(m_userId);
        parent->insert(QStringLiteral("thread_ts"), threadTs);
        parent->insert(QStringLiteral("reply_count"), parent->value(QStringLiteral("reply_count")).toInt() + 1);
        parent->insert(QStringLiteral("latest_reply"), ts);
        parent->insert(QStringLiteral("reply_users"), users);
        parent->insert(QStringLiteral("reply_users_count"), users.size());
    }
    m_channels[channelId].append(message);
    QJsonObject event = message;
    event.insert(QStringLiteral("channel"), channelId);
    event.insert(QStringLiteral("event_ts"), ts);
    m_events.append(event);
    return QJsonObject{{"ok", true}, {"channel", channelId}, {"ts", ts}, {"message", message}};
}

QJsonObject SlackConversationPeer::update(const QJsonObject &arguments)
{
    const QString channelId = text(arguments, "channel");
    const QString ts = text(arguments, "ts");
    if (!m_channels.contains(channelId))
        return refused(QStringLiteral("channel_not_found"));
    QJsonObject *stored = find(channelId, ts);
    if (!stored)
        return refused(QStringLiteral("message_not_found"));
    if (stored->value(QStringLiteral("user")).toString() != m_userId)
        return refused(QStringLiteral("cant_update_message"));
    const QJsonArray blocks = QJsonDocument::fromJson(text(arguments, "blocks").toUtf8()).array();
    const QString body = text(arguments, "text");
    if (body.isEmpty() && blocks.isEmpty())
        return refused(QStringLiteral("no_text"));
    const QJsonObject previous = *stored;
    stored->insert(QStringLiteral("text"), body);
    if (!blocks.isEmpty())
        stored->insert(QStringLiteral("blocks"), blocks);
    const QString eventTs = newTs();
    stored->insert(QStringLiteral("edited"), QJsonObject{{"user", m_userId}, {"ts", eventTs}});
    m_events.append(QJsonObject{{"type", "message"}, {"subtype", "message_changed"}, {"channel", channelId},
                                {"hidden", true}, {"ts", eventTs}, {"event_ts", eventTs}, {"message", *stored},
                                {"previous_message", previous}});
    return QJsonObject{{"ok", true}, {"channel", channelId}, {"ts", ts}, {"text", body}, {"message", *stored}};
}

QJsonObject SlackConversationPeer::remove(const QJsonObject &arguments)
{
    const QString channelId = text(arguments, "channel");
    const QString ts = text(arguments, "ts");
    if (!m_channels.contains(channelId))
        return refused(QStringLiteral("channel_not_found"));
    QJsonObject *stored = find(channelId, ts);
    if (!stored)
        return refused(QStringLiteral("message_not_found"));
    if (stored->value(QStringLiteral("user")).toString() != m_userId)
        return refused(QStringLiteral("cant_delete_message"));
    const QJsonObject previous = *stored;
    QList<QJsonObject> &messages = m_channels[channelId];
    messages.erase(std::remove_if(messages.begin(), messages.end(),
                                  [&](const QJsonObject &m) { return m.value(QStringLiteral("ts")).toString() == ts; }),
                   messages.end());
    const QString eventTs = newTs();
    m_events.append(QJsonObject{{"type", "message"}, {"subtype", "message_deleted"}, {"channel", channelId},
                                {"hidden", true}, {"ts", eventTs}, {"event_ts", eventTs}, {"deleted_ts", ts},
                                {"previous_message", previous}});
    return QJsonObject{{"ok", true}, {"channel", channelId}, {"ts", ts}};
}

QJsonObject SlackConversationPeer::react(const QJsonObject &arguments, bool add)
{
    const QString channelId = text(arguments, "channel");
    const QString ts = text(arguments, "timestamp");
    const QString name = text(arguments, "name");
    if (name.isEmpty())
        return refused(QStringLiteral("invalid_name"));
    if (!isSlackTs(ts))
        return refused(QStringLiteral("bad_timestamp"));
    if (!m_channels.contains(channelId))
        return refused(QStringLiteral("channel_not_found"));
    QJsonObject *stored = find(channelId, ts);
    if (!stored)
        return refused(QStringLiteral("message_not_found"));
    QJsonArray reactions = stored->value(QStringLiteral("reactions")).toArray();
    qsizetype at = -1;
    for (qsizetype i = 0; i < reactions.size(); ++i) {
        if (reactions.at(i).toObject().value(QStringLiteral("name")).toString() == name)
            at = i;
    }
    QJsonObject reaction = at >= 0 ? reactions.at(at).toObject() : QJsonObject{{"name", name}, {"users", QJsonArray()}, {"count", 0}};
    QJsonArray users = reaction.value(QStringLiteral("users")).toArray();
    if (add && users.contains(m_userId))
        return refused(QStringLiteral("already_reacted"));
    if (!add && !users.contains(m_userId))
        return refused(QStringLiteral("no_reaction"));
    if (add)
        users.append(m_userId);
    else
        for (qsizetype i = 0; i < users.size(); ++i) {
            if (users.at(i).toString() == m_userId) {
                users.removeAt(i);
                break;
            }
        }
    reaction.insert(QStringLiteral("users"), users);
    reaction.insert(QStringLiteral("count"), users.size());
    if (users.isEmpty())
        reactions.removeAt(at);
    else if (at >= 0)
        reactions.replace(at, reaction);
    else
        reactions.append(reaction);
    stored->insert(QStringLiteral("reactions"), reactions);
    if (reactions.isEmpty())
        stored->remove(QStringLiteral("reactions"));
    m_events.append(QJsonObject{{"type", add ? "reaction_added" : "reaction_removed"}, {"user", m_userId},
                                {"reaction", name}, {"item_user", stored->value(QStringLiteral("user"))},
                                {"item", QJsonObject{{"type", "message"}, {"channel", channelId}, {"ts", ts}}},
                                {"event_ts", newTs()}});
    return QJsonObject{{"ok", true}};
}

QJsonObject SlackConversationPeer::mark(const QJsonObject &arguments)
{
    const QString channelId = text(arguments, "channel");
    const QString ts = text(arguments, "ts");
    if (!m_channels.contains(channelId))
        return refused(QStringLiteral("channel_not_found"));
    if (!isSlackTs(ts))
        return refused(QStringLiteral("invalid_timestamp"));
    m_marks.insert(channelId, ts);
    return QJsonObject{{"ok", true}};
}

} // namespace quorin::test
