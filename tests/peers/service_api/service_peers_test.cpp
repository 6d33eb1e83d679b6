// The peers refuse what the services refuse: an unknown path, query parameter, body field,
// method or argument is answered with the service's own status and error body, and the
// same request without it passes.
#include "tests/peers/gmail/gmail_peer.h"
#include "tests/peers/google/google_peer.h"
#include "tests/peers/google_calendar/google_calendar_peer.h"
#include "tests/peers/graph_calendar/graph_calendar_peer.h"
#include "tests/peers/graph_mail/graph_mail_peer.h"
#include "tests/peers/slack/slack_peer.h"
#include "tests/support/async_test.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <functional>

using namespace quorin::test;

namespace {

struct Sent {
    int status = 0;
    QJsonObject body;
};

QCoro::Task<Sent> send(QString method, QUrl url, QByteArray body, QByteArray contentType, QByteArray token)
{
    QNetworkAccessManager client;
    QNetworkRequest request(url);
    request.setTransferTimeout(10000);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    std::unique_ptr<QNetworkReply> reply(client.sendCustomRequest(request, method.toLatin1(), body));
    co_await reply.get();
    Sent sent;
    sent.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    sent.body = QJsonDocument::fromJson(reply->readAll()).object();
    co_return sent;
}

QUrl at(const QUrl &base, const QString &pathAndQuery)
{
    return QUrl(base.toString() + pathAndQuery);
}

struct Case {
    const char *what;
    QString method;
    QString refused; // path and query (below the peer's base) that the service refuses
    QString accepted; // the same request without what the service refuses
    QByteArray refusedBody;
    QByteArray acceptedBody;
    int status;
    QString error; // a text of the refusal's error body
};

class ServicePeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        gmail.setAccessToken("gmail-token");
        gmail.addThread(QJsonObject{{"id", "t1"}, {"messages", QJsonArray{QJsonObject{{"id", "m1"}, {"threadId", "t1"}}}}});
        calendar.setAccessToken("calendar-token");
        graphMail.setAccessToken("graph-token");
        graphMail.setMessages(QJsonArray{QJsonObject{{"id", "m1"}, {"subject", "Plans"}, {"isRead", false}}});
        graphCalendar.setAccessToken("graph-token");
        slack.addToken("xoxp-slack");
        slack.setTeam(QJsonObject{{"id", "T01"}, {"name", "Harbor"}});
        slack.setAnswers(QStringLiteral("conversations.mark"), {{QJsonObject{{"ok", true}}}});
    }

    // Runs each case twice: refused as the service refuses it, then, without the fault, not.
    void check(const QUrl &base, const QByteArray &token, std::initializer_list<Case> cases,
               const std::function<bool(const Sent &)> &isRefusal)
    {
        for (const Case &c : cases) {
            const QByteArray type = c.refusedBody.isEmpty() ? QByteArray() : QByteArray("application/json");
            const Sent refused = runAsync(send(c.method, at(base, c.refused), c.refusedBody, type, token));
            EXPECT_EQ(refused.status, c.status) << c.what;
            EXPECT_TRUE(QString::fromUtf8(QJsonDocument(refused.body).toJson()).contains(c.error))
                << c.what << ": " << QJsonDocument(refused.body).toJson().toStdString();
            const QByteArray acceptedType = c.acceptedBody.isEmpty() ? QByteArray() : QByteArray("application/json");
            const Sent accepted = runAsync(send(c.method, at(base, c.accepted), c.acceptedBody, acceptedType, token));
            EXPECT_FALSE(isRefusal(accepted)) << c.what << " (without the fault): "
                                              << QJsonDocument(accepted.body).toJson().toStdString();
        }
    }

    GmailPeer gmail;
    GoogleCalendarPeer calendar;
    GooglePeer people{QStringLiteral("client"), QStringLiteral("secret")};
    GraphMailPeer graphMail;
    GraphCalendarPeer graphCalendar;
    SlackPeer slack;
};

bool googleRefusal(const Sent &sent)
{
    const QString message = sent.body.value("error").toObject().value("message").toString();
    return message.contains("Unknown name") || message.contains("was not found on this server")
        || message.contains("upload");
}

bool graphRefusal(const Sent &sent)
{
    const QString code = sent.body.value("error").toObject().value("code").toString();
    return sent.status == 400 && code != QLatin1String("ErrorInvalidIdMalformed");
}

} // namespace

TEST_F(ServicePeers, GoogleRefusesUnknownPathsParametersAndFields)
{
    check(gmail.baseUrl(), "gmail-token",
          {{"an unknown query parameter", "GET", "/gmail/v1/users/me/threads?labelIds=INBOX&sort=date",
            "/gmail/v1/users/me/threads?labelIds=INBOX", {}, {}, 400,
            "Unknown name \\\"sort\\\": Cannot bind query parameter"},
           {"an unknown path", "GET", "/gmail/v1/users/me/conversations", "/gmail/v1/users/me/threads", {}, {}, 404,
            "was not found"},
           {"an unknown body field", "POST", "/gmail/v1/users/me/messages/send", "/gmail/v1/users/me/messages/send",
            R"({"raw": "U3ViamVjdDogaGk=", "threadID": "t1"})", R"({"raw": "U3ViamVjdDogaGk=", "threadId": "t1"})", 400,
            "Unknown name \\\"threadID\\\" at 'message'"},
           {"an unknown nested field", "POST", "/gmail/v1/users/me/drafts", "/gmail/v1/users/me/drafts",
            R"({"message": {"raw": "U3ViamVjdDogaGk=", "attachments": []}})", R"({"message": {"raw": "U3ViamVjdDogaGk="}})",
            400, "Unknown name \\\"attachments\\\" at 'draft.message'"},
           {"an upload without its type", "POST", "/upload/gmail/v1/users/me/messages/send",
            "/upload/gmail/v1/users/me/messages/send?uploadType=media", "Subject: hi\r\n\r\nhi", "Subject: hi\r\n\r\nhi",
            400, "uploadType"}},
          googleRefusal);
    check(calendar.baseUrl(), "calendar-token",
          {{"an unknown query parameter", "GET", "/calendar/v3/calendars/primary/events?singleEvents=true&expand=true",
            "/calendar/v3/calendars/primary/events?singleEvents=true", {}, {}, 400, "Unknown name \\\"expand\\\""},
           {"an unknown body field", "POST", "/calendar/v3/calendars/primary/events",
            "/calendar/v3/calendars/primary/events", R"({"summary": "Plan", "start": {"dateTime": "2025-09-09T10:00:00Z",
            "zone": "UTC"}})", R"({"summary": "Plan", "start": {"dateTime": "2025-09-09T10:00:00Z", "timeZone": "UTC"}})",
            400, "Unknown name \\\"zone\\\" at 'event.start'"}},
          googleRefusal);
    people.addAccessToken(QStringLiteral("people-token"));
    check(people.url(), "people-token",
          {{"an unknown query parameter", "GET", "/v1/people/me?personFields=names&fields2=x",
            "/v1/people/me?personFields=names", {}, {}, 400, "Unknown name \\\"fields2\\\""}},
          googleRefusal);
}

TEST_F(ServicePeers, GraphRefusesUnknownPropertiesAndOptionsAndWhatItCannotOrder)
{
    const QUrl root = graphMail.graphRoot();
    const QUrl base(root.toString().chopped(int(qstrlen("/v1.0"))));
    check(base, "graph-token",
          {{"an unknown $select property", "GET", "/v1.0/me/messages?$select=subject,title", "/v1.0/me/messages?$select=subject",
            {}, {}, 400, "Could not find a property named 'title' on type 'microsoft.graph.message'"},
           {"an unknown query option", "GET", "/v1.0/me/messages?$sort=subject", "/v1.0/me/messages?$top=5", {}, {}, 400,
            "Query option '$sort' is not allowed"},
           {"an unknown body property", "PATCH", "/v1.0/me/messages/m1", "/v1.0/me/messages/m1", R"({"read": true})",
            R"({"isRead": true})", 400, "The property 'read' does not exist on type 'microsoft.graph.message'"},
           {"an unknown nested property", "PATCH", "/v1.0/me/messages/m1", "/v1.0/me/messages/m1",
            R"({"flag": {"status": "flagged"}})", R"({"flag": {"flagStatus": "flagged"}})", 400,
            "The property 'status' does not exist on type 'microsoft.graph.followupFlag'"},
           {"an order beside a search", "GET", "/v1.0/me/messages?$search=%22plans%22&$orderby=receivedDateTime%20desc",
            "/v1.0/me/messages?$search=%22plans%22", {}, {}, 400, "SearchWithOrderBy"},
           {"an order the filter does not lead", "GET",
            "/v1.0/me/messages?$filter=isRead%20eq%20false&$orderby=receivedDateTime%20desc",
            "/v1.0/me/messages?$filter=ReceivedDateTime%20ge%201900-01-01T00:00:00Z%20and%20isRead%20eq%20false"
            "&$orderby=receivedDateTime%20desc",
            {}, {}, 400, "InefficientFilter"},
           {"an absolute batch URL", "POST", "/v1.0/$batch", "/v1.0/$batch",
            QByteArray(R"({"requests": [{"id": "1", "method": "GET", "url": ")") + root.toString().toUtf8()
                + R"(/me/messages/m1"}]})",
            R"({"requests": [{"id": "1", "method": "GET", "url": "/me/messages/m1"}]})", 400, "must be relative"}},
          graphRefusal);
    const QUrl calendarBase(graphCalendar.graphRoot().toString().chopped(int(qstrlen("/v1.0"))));
    check(calendarBase, "graph-token",
          {{"an unknown $select property", "GET", "/v1.0/me/calendars?$select=name,colour", "/v1.0/me/calendars?$select=name",
            {}, {}, 400, "Could not find a property named 'colour' on type 'microsoft.graph.calendar'"}},
          graphRefusal);
}

TEST_F(ServicePeers, SlackRefusesUnknownMethodsArgumentsAndBodiesThatAreNoObject)
{
    const auto slackRefusal = [](const Sent &sent) {
        const QString error = sent.body.value("error").toString();
        return error == "unknown_method" || error == "invalid_arguments" || error == "invalid_json";
    };
    check(slack.url(), "xoxp-slack",
          {{"an unknown argument", "POST", "/api/conversations.mark", "/api/conversations.mark",
            R"({"channel": "C01", "ts": "1726023600.123456", "thread_ts": "1726023600.000100"})",
            R"({"channel": "C01", "ts": "1726023600.123456"})", 200, "unknown argument 'thread_ts'"},
           {"an unknown method", "POST", "/api/conversations.markRead", "/api/conversations.mark", R"({"channel": "C01"})",
            R"({"channel": "C01", "ts": "1726023600.123456"})", 200, "unknown_method"},
           {"a JSON body that is no object", "POST", "/api/conversations.mark", "/api/conversations.mark", "null",
            R"({"channel": "C01", "ts": "1726023600.123456"})", 200, "invalid_json"},
           // Methods that read no JSON body (the reads) are sent their arguments otherwise.
           {"a JSON body to a method that takes none", "POST", "/api/team.info", "/api/team.info", "{}", "", 200,
            "takes no JSON body"}},
          slackRefusal);
}
