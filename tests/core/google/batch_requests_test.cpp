#include "app/core/google/batch_requests.h"
#include "tests/core/time/qt_printers.h"
#include "tests/peers/google_batch/google_batch_peer.h"
#include "tests/peers/redirect/redirect_peer.h"
#include "tests/support/async_test.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::GoogleBatchPeer;

namespace {

// Path and part id both come from the same id, so a test can tell from an answer which request it
// belongs to. The peer finds a resource by the full path, so tests must register it with
// "?format=full" included.
BatchRequestPart threadRequest(const QString &id)
{
    BatchRequestPart part;
    part.method = QStringLiteral("GET");
    part.path = batchRequestPath({"gmail", "v1", "users", "me", "threads", id}, {{"format", "full"}});
    part.contentType = QStringLiteral("application/http");
    part.id = id;
    return part;
}

// The subject is stored as the snippet, the field that tests read to see that text came through
// intact.
QJsonObject threadJson(const QString &id, const QString &subject = QStringLiteral("Hello"))
{
    return QJsonObject{{"id", id}, {"historyId", "42"}, {"snippet", subject}};
}

// GoogleTest builds a new fixture for each test, so resources, recorded posts and refusals do not
// carry over.
class BatchRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must equal the default token of run(), or the peer would turn down each POST.
        peer.setAccessToken(QStringLiteral("ya29.token"));
        setGoogleBatchBaseUrl(peer.baseUrl());
    }
    // The setting outlives the fixture while the peer does not, so it must not go on naming the
    // peer's address.
    void TearDown() override { setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com"))); }

    // The token is handed over as a function, which lets a test pass an empty or stale one without
    // touching the peer. The wait is limited to 30 seconds, which leaves room for the pauses
    // between chunks.
    QList<Result<QJsonObject>> run(const QString &api, const QList<BatchRequestPart> &requests,
                                   const QString &token = QStringLiteral("ya29.token"))
    {
        return quorin::test::runAsync(batchRequests(api, requests, [token] { return token; }), std::chrono::seconds(30));
    }

    GoogleBatchPeer peer;
};

} // namespace

TEST(BatchBody, IsWrittenLineByLineWithCrLf)
{
    // Differs from the thread part by its transfer encoding, so the two together show that this
    // header is written only when it is set.
    BatchRequestPart events;
    events.method = QStringLiteral("GET");
    events.path = QStringLiteral("/calendar/v3/calendars/primary/events?maxResults=250");
    events.contentType = QStringLiteral("application/http");
    events.id = QStringLiteral("primary");
    events.contentTransferEncoding = QStringLiteral("binary");
    // Each id gets the prefix "request-" and angle brackets. The first empty line of a part ends
    // its headers, the second ends the inner request, which has no headers of its own. The closing
    // boundary carries two more dashes and no line break after it.
    const QByteArray expected =
        "--batch_boundary\r\n"
        "Content-Type: application/http\r\n"
        "Content-ID: <request-t1>\r\n"
        "\r\n"
        "GET /gmail/v1/users/me/threads/t1?format=full\r\n"
        "\r\n"
        "--batch_boundary\r\n"
        "Content-Type: application/http\r\n"
        "Content-ID: <request-primary>\r\n"
        "Content-Transfer-Encoding: binary\r\n"
        "\r\n"
        "GET /calendar/v3/calendars/primary/events?maxResults=250\r\n"
        "\r\n"
        "--batch_boundary--";
    EXPECT_EQ(buildBatchBody({threadRequest("t1"), events}), expected);
    // No parts still give a closing boundary, not an empty body.
    EXPECT_EQ(buildBatchBody({}), QByteArray("--batch_boundary--"));
}

TEST(BatchResponse, ReadsEachPartByItsContentId)
{
    // Four parts, each with its own trap: a boundary-like text inside a JSON string and a brace in
    // the ETag header before the real object, a part without a Content-ID, an array in place of an
    // object, and a 204 with no body. None of them may disturb its neighbours.
    const QByteArray body =
        "--batch_abc\r\n"
        "Content-Type: application/http\r\n"
        "Content-ID: <response-request-t1>\r\n"
        "\r\n"
        "HTTP/1.1 200 OK\r\n"
        "ETag: \"{weak}\"\r\n"
        "Content-Type: application/json; charset=UTF-8\r\n"
        "\r\n"
        "{\"id\": \"t1\", \"snippet\": \"a --batch_ line inside the text\"}\r\n"
        "\r\n\r\n"
        "--batch_abc\r\n"
        "Content-Type: application/http\r\n"
        "\r\n"
        "HTTP/1.1 200 OK\r\n"
        "\r\n"
        "{\"id\": \"nobody\"}\r\n"
        "--batch_abc\r\n"
        "Content-ID: <response-request-array>\r\n"
        "\r\n"
        "HTTP/1.1 200 OK\r\n"
        "\r\n"
        "[]\r\n"
        "--batch_abc\r\n"
        "Content-ID: <response-request-gone>\r\n"
        "\r\n"
        "HTTP/1.1 204 No Content\r\n"
        "\r\n"
        "--batch_abc--\r\n";
    const QList<BatchResponsePart> parts = parseBatchResponse(body, "multipart/mixed; boundary=batch_abc");
    ASSERT_EQ(parts.size(), 4);
    // The angle brackets of the header are removed.
    EXPECT_EQ(parts[0].contentId, "response-request-t1");
    EXPECT_EQ(parts[0].status, 200);
    ASSERT_TRUE(parts[0].answer.has_value());
    EXPECT_EQ(parts[0].answer->value("snippet").toString(), "a --batch_ line inside the text");
    // The parser adds the content id to the answer object itself, so callers see a field that the
    // service did not send in the JSON.
    EXPECT_EQ(parts[0].answer->value("contentId").toString(), "response-request-t1");
    // A part without an id is kept under this name instead of being dropped, so the count still
    // matches the body.
    EXPECT_EQ(parts[1].contentId, "unknown");
    EXPECT_FALSE(parts[2].answer.has_value()); // a JSON array is no answer
    EXPECT_EQ(parts[3].status, 204);

    // Without the header's boundary every "--batch_" line splits, as the service's own lines do.
    const QByteArray plain =
        "--batch_x\r\nContent-ID: <response-request-a>\r\n\r\n{\"id\":\"a\"}\r\n--batch_x--";
    // This part also has no inner status line or headers: its JSON comes right after the blank
    // line and must still be found.
    const QList<BatchResponsePart> fallback = parseBatchResponse(plain);
    ASSERT_EQ(fallback.size(), 1);
    EXPECT_EQ(fallback[0].answer->value("id").toString(), "a");
}

// The blank line that ends a header block may mix CR LF and a bare LF on either line,
// header names may be in any case, and malformed UTF-8 is replaced rather than trusted.
TEST(BatchResponse, ReadsEveryLineBreakVariantOfTheBlankLine)
{
    struct Case {
        const char *name;
        QByteArray blank;
    };
    // All four pairings of the two line breaks are listed.
    const Case cases[] = {{"crlf crlf", "\r\n\r\n"}, {"lf lf", "\n\n"}, {"crlf lf", "\r\n\n"}, {"lf crlf", "\n\r\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The blank line is used twice, after the part's headers and after the status line, so
        // both splits are tested in each variant. The \xff byte is not valid UTF-8.
        const QByteArray body = "--batch_v\ncontent-id: <response-r1>" + c.blank + "HTTP/1.1 404 Not Found" + c.blank
                                + "{\"error\": {\"message\": \"caf\xff\"}}\n--batch_v--\n";
        // The boundary is in quotes here, which must not count as part of it.
        const QList<BatchResponsePart> parts = parseBatchResponse(body, "multipart/mixed; boundary=\"batch_v\"");
        ASSERT_EQ(parts.size(), 1);
        EXPECT_EQ(parts[0].contentId, "response-r1");
        // A 404 keeps its JSON as the answer; the parser reports the status and does not judge it.
        EXPECT_EQ(parts[0].status, 404);
        ASSERT_TRUE(parts[0].answer.has_value());
        // Only the bad byte turns into U+FFFD; the text around it and the rest of the object
        // survive.
        EXPECT_EQ(parts[0].answer->value("error").toObject().value("message").toString(), QString::fromUtf8("caf\uFFFD"));
    }
}

TEST_F(BatchRequestsTest, MatchesOutOfOrderAnswersAndFailsOnlyTheMissingPart)
{
    // Nothing is registered for "t2", so its part is the one that comes back as a 404.
    peer.setResource("/gmail/v1/users/me/threads/t1?format=full", threadJson("t1"));
    peer.setResource("/gmail/v1/users/me/threads/t3?format=full", threadJson("t3", QString::fromUtf8("Grüße – 会議 📅")));
    // "t1" is a prefix of "t10": matching must be exact, not by containment.
    peer.setResource("/gmail/v1/users/me/threads/t10?format=full", threadJson("t10"));

    const QList<Result<QJsonObject>> results = run("gmail/v1", {threadRequest("t1"), threadRequest("t2"), threadRequest("t3"), threadRequest("t10")});

    // Four requests fit into one chunk. It is an ASSERT because the next line reads the first
    // post.
    ASSERT_EQ(peer.posts().size(), 1) << peer.lastProblem().toStdString();
    const GoogleBatchPeer::ReceivedPost &post = peer.posts().first();
    EXPECT_EQ(post.api, "gmail/v1");
    ASSERT_EQ(post.parts.size(), 4);
    const QStringList ids = {"t1", "t2", "t3", "t10"};
    // The parts are written in the order of the requests.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(post.parts[i].method, "GET");
        EXPECT_EQ(post.parts[i].path, "/gmail/v1/users/me/threads/" + ids[i] + "?format=full");
        EXPECT_EQ(post.parts[i].contentType, "application/http");
        EXPECT_EQ(post.parts[i].contentId, "request-" + ids[i]);
        // threadRequest sets no transfer encoding, so the header must be missing, not empty.
        EXPECT_FALSE(post.parts[i].transferEncoding.has_value());
    }

    ASSERT_EQ(results.size(), 4);
    ASSERT_TRUE(results[0].isValue());
    EXPECT_EQ(results[0].value().value("id").toString(), "t1");
    // The service answers with "response-" put before the id that was sent: "t1" goes out as
    // "request-t1" and returns as "response-request-t1".
    EXPECT_EQ(results[0].value().value("contentId").toString(), "response-request-t1");
    // The failed part keeps its place in the list, so results can be matched to requests by index.
    ASSERT_TRUE(results[1].isFailure());
    EXPECT_EQ(results[1].failure().kind(), Failure::Kind::badRequest);
    // The status of the single part reaches the message, while the POST as a whole succeeded.
    EXPECT_TRUE(results[1].failure().message()->contains("404")) << results[1].failure().message()->toStdString();
    ASSERT_TRUE(results[2].isValue());
    // Text outside ASCII, including a character beyond 16 bits, must come through the multipart
    // body unchanged.
    EXPECT_EQ(results[2].value().value("snippet").toString(), QString::fromUtf8("Grüße – 会議 📅"));
    ASSERT_TRUE(results[3].isValue());
    EXPECT_EQ(results[3].value().value("id").toString(), "t10");
}

TEST_F(BatchRequestsTest, CalendarListingsGoToTheCalendarBatchWithBinaryParts)
{
    BatchRequestPart listing;
    listing.method = QStringLiteral("GET");
    // The path is already encoded and holds %40, while the id below keeps its plain @. They are
    // written to different places in the part and need not be spelled alike.
    listing.path = QStringLiteral("/calendar/v3/calendars/team%40example.com/events?singleEvents=false");
    listing.contentType = QStringLiteral("application/http");
    listing.id = QStringLiteral("team@example.com");
    listing.contentTransferEncoding = QStringLiteral("binary");
    peer.setResource(listing.path, QJsonObject{{"kind", "calendar#events"}, {"items", QJsonArray{}}});

    // The api name decides which batch address gets the POST; the paths of the parts do not.
    const QList<Result<QJsonObject>> results = run("calendar/v3", {listing});

    ASSERT_EQ(peer.posts().size(), 1) << peer.lastProblem().toStdString();
    EXPECT_EQ(peer.posts()[0].api, "calendar/v3");
    // Compared as an optional, so a missing header fails the test as well as a wrong one.
    EXPECT_EQ(peer.posts()[0].parts[0].transferEncoding, std::optional<QString>("binary"));
    ASSERT_TRUE(results[0].isValue());
    EXPECT_EQ(results[0].value().value("kind").toString(), "calendar#events");
}

TEST_F(BatchRequestsTest, ChunksOfAHundredWithAPauseAfterEach)
{
    QList<BatchRequestPart> requests;
    // 101 is the smallest number that needs a second chunk: 100 parts and then 1.
    for (int i = 0; i < 101; ++i) {
        const QString id = QStringLiteral("m%1").arg(i);
        requests << threadRequest(id);
        peer.setResource(requests.last().path, threadJson(id));
    }
    QElapsedTimer timer;
    timer.start();
    const QList<Result<QJsonObject>> results = run("gmail/v1", requests);
    const qint64 elapsed = timer.elapsed();

    ASSERT_EQ(peer.posts().size(), 2) << peer.lastProblem().toStdString();
    EXPECT_EQ(peer.posts()[0].parts.size(), 100);
    EXPECT_EQ(peer.posts()[1].parts.size(), 1);
    // Measured by the peer between the arrivals, so it shows the pause between two chunks, apart
    // from the total time below.
    EXPECT_GE(peer.posts()[1].atMs - peer.posts()[0].atMs, 100);
    // Two POSTs with 100 ms each give 200 ms.
    EXPECT_GE(elapsed, 200); // a pause after each POST, the last included
    ASSERT_EQ(results.size(), 101);
    // Index 100 comes from the second POST, so this also checks that the chunks are joined in
    // order.
    for (int i = 0; i < 101; ++i) {
        ASSERT_TRUE(results[i].isValue()) << i;
        EXPECT_EQ(results[i].value().value("id").toString(), QStringLiteral("m%1").arg(i));
    }
}

TEST_F(BatchRequestsTest, ARefusedChunkFailsItsOwnRequestsAsUnauthorized)
{
    QList<BatchRequestPart> requests;
    // 250 requests make three chunks: 0 to 99, 100 to 199 and 200 to 249.
    for (int i = 0; i < 250; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        requests << threadRequest(id);
        peer.setResource(requests.last().path, threadJson(id));
    }
    // Counted from one: the second POST is refused, the first and third are answered.
    peer.refusePost(2);
    const QList<Result<QJsonObject>> results = run("gmail/v1", requests);

    ASSERT_EQ(results.size(), 250);
    for (int i = 0; i < 250; ++i) {
        SCOPED_TRACE(i);
        // Only the middle chunk fails. The requests after it succeed, so a refused chunk does not
        // stop the ones that follow.
        if (i >= 100 && i < 200) {
            ASSERT_TRUE(results[i].isFailure());
            EXPECT_EQ(results[i].failure().kind(), Failure::Kind::unauthorized);
            EXPECT_TRUE(results[i].failure().message()->contains("401"));
        } else {
            ASSERT_TRUE(results[i].isValue());
            EXPECT_EQ(results[i].value().value("id").toString(), QStringLiteral("c%1").arg(i));
        }
    }
}

TEST_F(BatchRequestsTest, NothingIsSentWithoutWorkOrWithoutAToken)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(run("gmail/v1", {}).isEmpty());
    // The limit is the length of one pause, so a single needless pause would show.
    EXPECT_LT(timer.elapsed(), 100); // no POST, no pause

    // The empty token is passed explicitly, since run() would otherwise fill in the valid one.
    const QList<Result<QJsonObject>> noToken = run("gmail/v1", {threadRequest("t1")}, QString());
    ASSERT_EQ(noToken.size(), 1);
    ASSERT_TRUE(noToken[0].isFailure());
    EXPECT_EQ(noToken[0].failure().kind(), Failure::Kind::unauthorized);
    // Checked before the stale token is tried, because that run is meant to get as far as the
    // peer.
    EXPECT_TRUE(peer.posts().isEmpty());

    const QList<Result<QJsonObject>> wrongToken = run("gmail/v1", {threadRequest("t1")}, QStringLiteral("stale"));
    ASSERT_TRUE(wrongToken[0].isFailure());
    // A token that is refused and a token that is missing give the same kind, so callers can treat
    // both as a need to sign in.
    EXPECT_EQ(wrongToken[0].failure().kind(), Failure::Kind::unauthorized);
}

TEST_F(BatchRequestsTest, APartThatCannotBeWrittenSafelyFailsAloneAndIsNotSent)
{
    peer.setResource("/gmail/v1/users/me/threads/ok?format=full", threadJson("ok"));
    BatchRequestPart injected = threadRequest("x");
    // Written as it is, this id would close the Content-ID header early and add a header line of
    // its own.
    injected.id = QStringLiteral("x>\r\nContent-Type: text/evil");
    BatchRequestPart spaced = threadRequest("y");
    // The space and the line break would end the request line early and start a Host header.
    spaced.path = QStringLiteral("/gmail/v1/users/me/threads/y HTTP/1.1\r\nHost: elsewhere");

    // The good request stands between the two bad ones, so its result also shows that positions
    // hold when neighbours are left out.
    const QList<Result<QJsonObject>> results = run("gmail/v1", {injected, threadRequest("ok"), spaced});

    ASSERT_EQ(peer.posts().size(), 1) << peer.lastProblem().toStdString();
    // Only the good part was written, yet all three requests get a result.
    ASSERT_EQ(peer.posts()[0].parts.size(), 1);
    EXPECT_EQ(peer.posts()[0].parts[0].contentId, "request-ok");
    EXPECT_TRUE(results[0].isFailure());
    EXPECT_TRUE(results[1].isValue());
    EXPECT_TRUE(results[2].isFailure());
}

TEST(BatchPaths, SegmentsAndQueryValuesAreEncodedWhole)
{
    // A slash inside a segment becomes %2F, so a calendar id such as "team/room@..." stays one
    // segment. "?" and "#" in an id must not start a query or a fragment, and "&", "=" and "+" in
    // a query value must not be read as separators or a space.
    const struct {
        QStringList segments;
        QList<std::pair<QString, QString>> query;
        const char *path;
    } cases[] = {
        {{"gmail", "v1", "users", "me", "threads", "18c2f"}, {{"format", "full"}}, "/gmail/v1/users/me/threads/18c2f?format=full"},
        {{"calendar", "v3", "calendars", "team/room@group.calendar.google.com", "events"}, {},
         "/calendar/v3/calendars/team%2Froom%40group.calendar.google.com/events"},
        {{"gmail", "v1", "users", "me", "threads", "a?format=minimal#x"}, {}, "/gmail/v1/users/me/threads/a%3Fformat%3Dminimal%23x"},
        {{"gmail", "v1", "users", "me", "messages"}, {{"q", "from:a+b&c=d"}}, "/gmail/v1/users/me/messages?q=from%3Aa%2Bb%26c%3Dd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = batchRequestPath(c.segments, c.query);
        EXPECT_EQ(path, QString::fromLatin1(c.path));
        // An empty text means no problem: what the builder makes must pass the check applied to
        // raw paths.
        EXPECT_EQ(batchPathProblem(path), QString());
    }
}

TEST(BatchPaths, RawPathsThatLeaveTheirSegmentsAreRefused)
{
    // An encoded slash in a segment and a plain one in the query are accepted. Refused are a path
    // without a leading slash, dot segments (also when written as %2e%2E), an empty segment, a
    // second "?", a fragment, a space, a broken percent escape and a backslash.
    const struct {
        const char *path;
        bool refused;
    } cases[] = {
        {"/gmail/v1/users/me/threads/t1?format=full", false},
        {"/calendar/v3/calendars/a%2Fb/events?maxResults=250&pageToken=x/y", false},
        {"gmail/v1/users/me/threads/t1", true},
        {"/gmail/v1/users/me/threads/../../drafts", true},
        {"/gmail/v1/users/me/threads/%2e%2E/drafts", true},
        {"/gmail/v1/users/me/threads/./t1", true},
        {"/gmail/v1/users/me//threads", true},
        {"/gmail/v1/users/me/threads/t1?format=full?format=minimal", true},
        {"/gmail/v1/users/me/threads/t1#fragment", true},
        {"/gmail/v1/users/me/threads/t 1", true},
        {"/gmail/v1/users/me/threads/t1%zz", true},
        {"/gmail/v1/users/me/threads/t\\1", true},
    };
    // The check returns a description of the problem, so any text at all means refused.
    for (const auto &c : cases)
        EXPECT_EQ(!batchPathProblem(QString::fromLatin1(c.path)).isEmpty(), c.refused) << c.path;
}

TEST_F(BatchRequestsTest, ARawPathThatLeavesItsSegmentFailsAloneAndIsNotSent)
{
    peer.setResource("/gmail/v1/users/me/threads/ok?format=full", threadJson("ok"));
    BatchRequestPart climbing = threadRequest("x");
    // Two steps up from threads/ would lead to /gmail/v1/users/drafts, outside the resource that
    // was asked for.
    climbing.path = QStringLiteral("/gmail/v1/users/me/threads/../../drafts");
    BatchRequestPart queried = threadRequest("y");
    // Unlike the ids and paths with line breaks above, this one has only ordinary characters; it
    // is the second "?" that makes it fail.
    queried.path = QStringLiteral("/gmail/v1/users/me/threads/y?format=full?alt=media");

    const QList<Result<QJsonObject>> results = run("gmail/v1", {climbing, threadRequest("ok"), queried});

    // batchRequests must apply the path check itself, since these paths did not come from the
    // builder.
    ASSERT_EQ(peer.posts().size(), 1) << peer.lastProblem().toStdString();
    ASSERT_EQ(peer.posts()[0].parts.size(), 1);
    EXPECT_EQ(peer.posts()[0].parts[0].contentId, "request-ok");
    EXPECT_TRUE(results[0].isFailure());
    EXPECT_TRUE(results[1].isValue());
    EXPECT_TRUE(results[2].isFailure());
}

TEST_F(BatchRequestsTest, AnUnreachableServiceFailsEveryRequestClearly)
{
    // Port 1 on the local machine normally has no listener, so the connection is refused at once
    // and no timeout has to run out.
    setGoogleBatchBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:1")));
    const QList<Result<QJsonObject>> results = run("gmail/v1", {threadRequest("t1"), threadRequest("t2")});
    ASSERT_EQ(results.size(), 2);
    // Both requests shared the one POST, so both get its error. The kind is badRequest, not
    // unauthorized, because no service ever judged the token.
    for (const Result<QJsonObject> &result : results) {
        ASSERT_TRUE(result.isFailure());
        EXPECT_EQ(result.failure().kind(), Failure::Kind::badRequest);
        EXPECT_TRUE(result.failure().message()->contains("Batch request failed"));
    }
}

TEST_F(BatchRequestsTest, ARedirectToAnotherOriginGetsNeitherTheTokenNorTheBody)
{
    quorin::testpeer::RedirectPeer redirect;
    // Replaces the address set by the fixture; TearDown puts the public one back here too.
    setGoogleBatchBaseUrl(redirect.redirectingUrl());
    // Clients commonly turn a POST into a GET after 301 or 302, while 307 and 308 ask for the same
    // method and body again, so both ways of following are covered.
    for (int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        redirect.setRedirectStatus(status);
        // Clears what the previous status left behind, or the count of redirects would add up over
        // the loop.
        redirect.clear();
        const QList<Result<QJsonObject>> results = run(QStringLiteral("gmail/v1"), {threadRequest(QStringLiteral("t1"))});
        ASSERT_EQ(results.size(), 1);
        EXPECT_TRUE(results.first().isFailure());
        // Exactly one redirect was sent, so the POST reached the first server once and was not
        // repeated.
        EXPECT_EQ(redirect.redirectsSent(), 1);
        // The loop also passes if the target received nothing. If a request did arrive there, it
        // must carry no token, no body and no Host header naming the Google service.
        for (const auto &received : redirect.targetReceived()) {
            EXPECT_FALSE(received.headers.contains("authorization"));
            EXPECT_NE(received.headers.value("host"), "www.googleapis.com");
            EXPECT_TRUE(received.body.isEmpty());
        }
    }
}
