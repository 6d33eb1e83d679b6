/*
 * Runs table queries through signed-in clients against the fixture's peer and checks both ends of
 * the exchange. SetUp signs in two users, and tests that need rows call seed() first, which stores
 * four rows for Ann and one for Bob. A query starts with from(), gathers filters and ends in a
 * select, upsert, update or remove, which a helper runs to its rows or its error. The tests then
 * compare ids, statuses and codes, and often look at the peer's recorded request or its full row
 * count, which no user's view limits.
 */
#include "tests/core/backend/backend_fixture.h"

#include <QJsonDocument>
#include <QUrlQuery>

using namespace quorin;
using namespace quorin::backend;
using namespace std::chrono_literals;

namespace {

// Holds one client per user along with that user's id. The ids are filled in during sign-in, so
// rows can only be built from SetUp onwards.
class Tables : public test::BackendFixture {
protected:
    // The base set-up comes before either sign-in. Each sign-in also writes the user's id through
    // the pointer, and seed() relies on that id as the row owner.
    void SetUp() override
    {
        BackendFixture::SetUp();
        ann = signedInClient(QStringLiteral("ann@example.com"), &annId);
        bob = signedInClient(QStringLiteral("bob@example.com"), &bobId);
    }

    // Builds a row with every column present. A note that is left out becomes JSON null rather
    // than a missing key, which is what the null filter later finds in t1, t3 and t4.
    QJsonObject task(const QString &id, const QString &owner, const QString &title, int rank, bool done,
                     const QJsonValue &note = QJsonValue::Null)
    {
        return {{QStringLiteral("id"), id},
                {QStringLiteral("owner_id"), owner},
                {QStringLiteral("title"), title},
                {QStringLiteral("rank"), rank},
                {QStringLiteral("done"), done},
                {QStringLiteral("note"), note}};
    }

    // Each user writes their own rows, because a row owned by somebody else is refused with 42501.
    // The values are picked to tell filters apart: "Buy" and "buy" differ in case, one title holds
    // a comma, and rank 10 sorts differently as text than as a number.
    void seed()
    {
        test::runAsync(ann->from(QStringLiteral("tasks")).upsert(QJsonArray{
            task(QStringLiteral("t1"), annId, QStringLiteral("Buy milk"), 1, false),
            task(QStringLiteral("t2"), annId, QStringLiteral("buy bread"), 2, true, QStringLiteral("corner shop")),
            task(QStringLiteral("t3"), annId, QStringLiteral("Call a, b"), 3, false),
            task(QStringLiteral("t4"), annId, QStringLiteral("Write report"), 10, true),
        }));
        test::runAsync(bob->from(QStringLiteral("tasks")).upsert(
            QJsonArray{task(QStringLiteral("b1"), bobId, QStringLiteral("Buy milk"), 1, false)}));
    }

    // Keeps the order of the answer, so a comparison with an expected list checks the order of the
    // rows and not just which ones came back.
    static QStringList ids(const QJsonArray &rows)
    {
        QStringList out;
        for (const QJsonValue &row : rows)
            out.append(row.toObject().value(QStringLiteral("id")).toString());
        return out;
    }

    QString annId;
    QString bobId;
    std::unique_ptr<BackendClient> ann;
    std::unique_ptr<BackendClient> bob;
};

TEST_F(Tables, SelectFiltersAreEvaluated)
{
    seed();
    // Each case adds its filters to a query passed by reference and lists the ids that must come
    // back, in order.
    struct Case {
        const char *name;
        std::function<void(TableQuery &)> build;
        QStringList expected;
    };
    // Bob's row also has the title "Buy milk", yet the expected ids are Ann's alone. With rank
    // below 9, a text comparison would let t4 in, since "10" sorts before "9"; as numbers only 1,
    // 2 and 3 pass. Descending rank gives 10, 3, 2, 1, and the limit of two leaves t4 and t3. In
    // the last two cases the whole text must stay one title value, which no row has, so nothing
    // matches.
    const QList<Case> cases = {
        {"eq text", [](TableQuery &q) { q.eq(QStringLiteral("title"), QStringLiteral("Buy milk")); }, {"t1"}},
        {"neq", [](TableQuery &q) { q.neq(QStringLiteral("id"), QStringLiteral("t1")); }, {"t2", "t3", "t4"}},
        {"gt number", [](TableQuery &q) { q.gt(QStringLiteral("rank"), QStringLiteral("2")); }, {"t3", "t4"}},
        {"gte lte", [](TableQuery &q) { q.gte(QStringLiteral("rank"), QStringLiteral("2")).lte(QStringLiteral("rank"), QStringLiteral("3")); }, {"t2", "t3"}},
        {"lt numbers compare as numbers", [](TableQuery &q) { q.lt(QStringLiteral("rank"), QStringLiteral("9")); }, {"t1", "t2", "t3"}},
        {"eq boolean", [](TableQuery &q) { q.eq(QStringLiteral("done"), QStringLiteral("true")); }, {"t2", "t4"}},
        {"like is case-sensitive", [](TableQuery &q) { q.like(QStringLiteral("title"), QStringLiteral("Buy*")); }, {"t1"}},
        {"ilike", [](TableQuery &q) { q.ilike(QStringLiteral("title"), QStringLiteral("buy*")); }, {"t1", "t2"}},
        {"is null", [](TableQuery &q) { q.isNull(QStringLiteral("note")); }, {"t1", "t3", "t4"}},
        {"in with a quoted value", [](TableQuery &q) { q.in(QStringLiteral("title"), {QStringLiteral("Call a, b"), QStringLiteral("Buy milk")}); }, {"t1", "t3"}},
        {"not", [](TableQuery &q) { q.filter(QStringLiteral("done"), QStringLiteral("not.eq"), QStringLiteral("true")); }, {"t1", "t3"}},
        {"order and limit", [](TableQuery &q) { q.order(QStringLiteral("rank"), false).limit(2); }, {"t4", "t3"}},
        {"a value cannot add a filter", [](TableQuery &q) { q.eq(QStringLiteral("title"), QStringLiteral("x&owner_id=neq.0")); }, {}},
        {"a value cannot change the SQL", [](TableQuery &q) { q.eq(QStringLiteral("title"), QStringLiteral("x' OR '1'='1")); }, {}},
    };
    for (const Case &c : cases) {
        // A fresh query for each case, since build changes it in place and filters would otherwise
        // pile up from one case to the next.
        TableQuery query = ann->from(QStringLiteral("tasks"));
        c.build(query);
        const QJsonArray rows = test::runAsync(query.select());
        EXPECT_EQ(ids(rows), c.expected) << c.name;
    }
    // The peer's own table counts Bob's row as well, hence five where Ann's selects can return
    // four at most. It also shows that none of the values above altered the table.
    EXPECT_EQ(peer.tableRows(QStringLiteral("tasks")).size(), 5);
}

TEST_F(Tables, SelectNamesColumnsAndSendsTheFilterSyntax)
{
    seed();
    // Forgets the requests recorded so far, so that the one examined below comes from this select.
    peer.clearRequests();
    const QJsonArray rows = test::runAsync(ann->from(QStringLiteral("tasks")).eq(QStringLiteral("id"), QStringLiteral("t2")).select(QStringLiteral("id,note")));
    ASSERT_EQ(rows.size(), 1);
    // Comparing whole objects also fails on an extra column, so this proves that only the two
    // named columns were returned.
    EXPECT_EQ(rows.at(0).toObject(), (QJsonObject{{QStringLiteral("id"), QStringLiteral("t2")}, {QStringLiteral("note"), QStringLiteral("corner shop")}}));
    const testpeer::PeerRequest sent = peer.requests().last();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, QStringLiteral("/rest/v1/tasks"));
    // The comma in the column list is percent-encoded, the column list comes first, and a filter
    // has the form column=operator.value.
    EXPECT_EQ(sent.query, QStringLiteral("select=id%2Cnote&id=eq.t2"));
    EXPECT_TRUE(sent.headers.value("authorization").startsWith("Bearer "));
    // A signed-in client must send its session token as bearer. With the anonymous key in its
    // place, the server could not tell whose rows to return.
    EXPECT_NE(sent.headers.value("authorization"), "Bearer " + peer.anonKey().toLatin1());
}

TEST_F(Tables, MalformedFiltersAndUnknownNamesAreRefused)
{
    // Pairs a query the peer must refuse with the HTTP status and the error code that the client
    // has to pass on.
    struct Case {
        const char *name;
        std::function<void(TableQuery &)> build;
        int status;
        const char *code;
    };
    // No rows are seeded, as these refusals do not depend on data. The list for "in" needs
    // parentheses, which "1,2" lacks. The last case uses "limit" as a column name, so the request
    // carries limit=x.y, which is not a number. Syntax errors give PGRST100, while a well-formed
    // filter on a column that does not exist gives PostgreSQL's 42703.
    const QList<Case> cases = {
        {"unknown operator", [](TableQuery &q) { q.filter(QStringLiteral("rank"), QStringLiteral("zz"), QStringLiteral("1")); }, 400, "PGRST100"},
        {"no operator", [](TableQuery &q) { q.filter(QStringLiteral("rank"), QStringLiteral(""), QStringLiteral("1")); }, 400, "PGRST100"},
        {"in without a list", [](TableQuery &q) { q.filter(QStringLiteral("rank"), QStringLiteral("in"), QStringLiteral("1,2")); }, 400, "PGRST100"},
        {"is with another value", [](TableQuery &q) { q.filter(QStringLiteral("note"), QStringLiteral("is"), QStringLiteral("maybe")); }, 400, "PGRST100"},
        {"unknown column", [](TableQuery &q) { q.eq(QStringLiteral("colour"), QStringLiteral("red")); }, 400, "42703"},
        {"bad limit", [](TableQuery &q) { q.filter(QStringLiteral("limit"), QStringLiteral("x"), QStringLiteral("y")); }, 400, "PGRST100"},
    };
    for (const Case &c : cases) {
        TableQuery query = ann->from(QStringLiteral("tasks"));
        c.build(query);
        const BackendError error = test::expectBackendError(query.select());
        EXPECT_EQ(error.status(), c.status) << c.name;
        EXPECT_EQ(error.code(), QString::fromLatin1(c.code)) << c.name;
    }
    // A missing table is reported as 404 with its own code, unlike a missing column, which is a
    // 400.
    const BackendError table = test::expectBackendError(ann->from(QStringLiteral("nope")).select());
    EXPECT_EQ(table.status(), 404);
    EXPECT_EQ(table.code(), QStringLiteral("PGRST205"));
}

TEST_F(Tables, UpsertMergesOnConflictAndReturnsTheRows)
{
    seed();
    peer.clearRequests();
    // The row leaves out title, rank and note on purpose. Its id already exists, so the conflict
    // on id must turn the insert into a merge that touches only the columns sent.
    const QJsonArray written = test::runAsync(ann->from(QStringLiteral("tasks")).upsert(
        QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("t1")}, {QStringLiteral("owner_id"), annId}, {QStringLiteral("done"), true}}},
        QStringLiteral("id")));
    ASSERT_EQ(written.size(), 1);
    const QJsonObject row = written.at(0).toObject();
    EXPECT_EQ(row.value(QStringLiteral("title")).toString(), QStringLiteral("Buy milk")); // kept
    EXPECT_TRUE(row.value(QStringLiteral("done")).toBool());
    // Taken here because the second upsert below would become the last recorded request.
    const testpeer::PeerRequest sent = peer.requests().last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.query, QStringLiteral("on_conflict=id"));
    EXPECT_TRUE(sent.headers.value("prefer").contains("resolution=merge-duplicates"));
    // Still five rows, so t1 was merged and not stored a second time.
    EXPECT_EQ(peer.tableRows(QStringLiteral("tasks")).size(), 5);

    const BackendError column = test::expectBackendError(ann->from(QStringLiteral("tasks")).upsert(
        QJsonArray{QJsonObject{{QStringLiteral("owner_id"), annId}, {QStringLiteral("colour"), QStringLiteral("red")}}}));
    // An unknown column in a written row has a different code from one in a filter, which is
    // 42703.
    EXPECT_EQ(column.code(), QStringLiteral("PGRST204"));
}

TEST_F(Tables, RowsOfOtherUsersAreNeitherSeenNorWritten)
{
    seed();
    // The query has no filter, so it is the server that narrows the answer to Bob's row.
    EXPECT_EQ(ids(test::runAsync(bob->from(QStringLiteral("tasks")).select())), QStringList{"b1"});
    // Writing a row for someone else, or taking over someone else's row.
    const BackendError forOther = test::expectBackendError(bob->from(QStringLiteral("tasks")).upsert(
        QJsonArray{task(QStringLiteral("b2"), annId, QStringLiteral("sneaky"), 1, false)}));
    // Bob is known but may not write this row, hence 403; a write without a session gives 401
    // further down.
    EXPECT_EQ(forOther.status(), 403);
    EXPECT_EQ(forOther.code(), QStringLiteral("42501"));
    // The new owner_id is Bob's own, so the row sent would be acceptable by itself. The refusal
    // comes from the stored t1, which belongs to Ann.
    const BackendError takeOver = test::expectBackendError(bob->from(QStringLiteral("tasks")).upsert(
        QJsonArray{task(QStringLiteral("t1"), bobId, QStringLiteral("mine now"), 1, false)}));
    EXPECT_EQ(takeOver.code(), QStringLiteral("42501"));
    // A batch with one refused row writes none of them.
    const BackendError batch = test::expectBackendError(bob->from(QStringLiteral("tasks")).upsert(
        QJsonArray{task(QStringLiteral("b3"), bobId, QStringLiteral("fine"), 1, false), task(QStringLiteral("b4"), annId, QStringLiteral("not"), 1, false)}));
    // Row b3 alone would be allowed; b4 names Ann as owner and brings the whole batch down.
    EXPECT_EQ(batch.code(), QStringLiteral("42501"));
    // A delete of another user's row deletes nothing.
    EXPECT_TRUE(test::runAsync(bob->from(QStringLiteral("tasks")).eq(QStringLiteral("id"), QStringLiteral("t1")).remove()).isEmpty());
    // Had b2, b3 or b4 been written the count would be higher, and had the delete worked it would
    // be lower.
    EXPECT_EQ(peer.tableRows(QStringLiteral("tasks")).size(), 5);
    // Ann can still see t1, so its owner did not change either.
    EXPECT_EQ(ids(test::runAsync(ann->from(QStringLiteral("tasks")).eq(QStringLiteral("id"), QStringLiteral("t1")).select())), QStringList{"t1"});

    // Without a session: nothing to read, nothing to write.
    auto anonymous = makeClient();
    // Reading without a session is not an error: the answer is just empty. Writing is an error.
    EXPECT_TRUE(test::runAsync(anonymous->from(QStringLiteral("tasks")).select()).isEmpty());
    const BackendError anonWrite = test::expectBackendError(anonymous->from(QStringLiteral("tasks")).upsert(
        QJsonArray{task(QStringLiteral("x"), annId, QStringLiteral("x"), 1, false)}));
    EXPECT_EQ(anonWrite.status(), 401);
}

TEST_F(Tables, DeleteNeedsAFilterAndReturnsTheDeletedRows)
{
    seed();
    const BackendError unfiltered = test::expectBackendError(ann->from(QStringLiteral("tasks")).remove());
    // A delete without a filter would hit every row the caller can reach, so it is refused with
    // 21000 before the filtered one runs.
    EXPECT_EQ(unfiltered.code(), QStringLiteral("21000"));
    const QJsonArray removed = test::runAsync(ann->from(QStringLiteral("tasks")).eq(QStringLiteral("done"), QStringLiteral("true")).remove());
    // The deleted rows themselves come back: t2 and t4 are the ones seeded as done.
    EXPECT_EQ(ids(removed), (QStringList{"t2", "t4"}));
    EXPECT_EQ(peer.requests().last().method, "DELETE");
    EXPECT_EQ(ids(test::runAsync(ann->from(QStringLiteral("tasks")).select())), (QStringList{"t1", "t3"}));
}

TEST_F(Tables, UpdateChangesTheCallersFilteredRowsOnly)
{
    seed();
    // Sets two columns. For t2, done is already true and the note "corner shop" gets replaced, so
    // an old value is no obstacle.
    const QJsonObject change{{QStringLiteral("done"), true}, {QStringLiteral("note"), QStringLiteral("weekly")}};
    const QJsonArray updated =
        test::runAsync(ann->from(QStringLiteral("tasks")).ilike(QStringLiteral("title"), QStringLiteral("buy%")).update(change));
    // The pattern uses "%" here and "*" in the select cases; both stand for any run of characters.
    // Case is ignored, so "Buy milk" and "buy bread" both match.
    EXPECT_EQ(ids(updated), (QStringList{"t1", "t2"}));
    for (const QJsonValue &row : updated) {
        EXPECT_EQ(row[QStringLiteral("note")].toString(), QStringLiteral("weekly"));
        EXPECT_EQ(row[QStringLiteral("title")].toString().isEmpty(), false) << "an update keeps the other columns";
    }
    // Copied before the selects below add requests of their own.
    const testpeer::PeerRequest sent = peer.requests().last();
    EXPECT_EQ(sent.method, "PATCH");
    // The query is parsed and decoded first, so the check does not depend on how the percent sign
    // is encoded on the wire.
    EXPECT_EQ(QUrlQuery(sent.query).queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded), QStringLiteral("ilike.buy%"));
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object(), change);
    // Bob's row of the same title is not matched, and Ann's others are unchanged.
    const QJsonArray bobs = test::runAsync(bob->from(QStringLiteral("tasks")).select());
    // Row b1 was seeded with a null note, so null here means the update passed it by.
    EXPECT_EQ(bobs.first()[QStringLiteral("note")], QJsonValue(QJsonValue::Null));
    EXPECT_EQ(ids(test::runAsync(ann->from(QStringLiteral("tasks")).eq(QStringLiteral("note"), QStringLiteral("weekly")).select())),
              (QStringList{"t1", "t2"}));

    // Stores a function that starts the update rather than the task itself, so each request is
    // made only when the loop reaches its case.
    struct Refusal {
        const char *what;
        std::function<QCoro::Task<QJsonArray>()> update;
        int status;
        const char *code;
    };
    // The lambdas capture the test's locals by reference and must run before it ends. An
    // unfiltered update gets the same 21000 as an unfiltered delete. Row t1 is Ann's to change,
    // but giving it Bob's id as owner is refused with 403.
    const QList<Refusal> refusals{
        {"no filter", [&] { return ann->from(QStringLiteral("tasks")).update(change); }, 400, "21000"},
        {"unknown column", [&] { return ann->from(QStringLiteral("tasks")).eq(QStringLiteral("id"), QStringLiteral("t1")).update({{QStringLiteral("colour"), 1}}); }, 400, "PGRST204"},
        {"row handed to another user", [&] { return ann->from(QStringLiteral("tasks")).eq(QStringLiteral("id"), QStringLiteral("t1")).update({{QStringLiteral("owner_id"), bobId}}); }, 403, "42501"},
    };
    for (const Refusal &refusal : refusals) {
        const BackendError error = test::expectBackendError(refusal.update());
        EXPECT_EQ(error.status(), refusal.status) << refusal.what;
        EXPECT_EQ(error.code(), QString::fromLatin1(refusal.code)) << refusal.what;
    }
    // Reads t1 back to show that the refused handover left its owner as it was.
    EXPECT_EQ(test::runAsync(ann->from(QStringLiteral("tasks")).eq(QStringLiteral("id"), QStringLiteral("t1")).select())
                  .first()[QStringLiteral("owner_id")].toString(),
              annId);
}

TEST_F(Tables, SingleObjectAnswersHoldExactlyOneRowOrAreRefusedWith406)
{
    seed();
    // Yields a JSON object directly, where select() yields an array of rows.
    const QJsonObject one = test::runAsync(ann->from(QStringLiteral("tasks")).eq(QStringLiteral("id"), QStringLiteral("t3")).selectSingle());
    EXPECT_EQ(one[QStringLiteral("title")].toString(), QStringLiteral("Call a, b"));
    // This media type in the Accept header is what asks the server for one object in place of an
    // array.
    EXPECT_EQ(peer.requests().last().headers.value("accept"), "application/vnd.pgrst.object+json");

    struct Case {
        const char *filter;
        int rows;
    };
    // No id equals "nothing", so "eq" finds no row and "neq" finds all four of Ann's. Too few and
    // too many are refused alike.
    for (const Case &c : {Case{"eq.nothing", 0}, Case{"neq.nothing", 4}}) {
        // Splits at the first dot: "eq.nothing" becomes the operator "eq" and the value "nothing".
        const BackendError error = test::expectBackendError(
            ann->from(QStringLiteral("tasks")).filter(QStringLiteral("id"), QString::fromLatin1(c.filter).section(u'.', 0, 0),
                                                      QString::fromLatin1(c.filter).section(u'.', 1)).selectSingle());
        EXPECT_EQ(error.status(), 406) << c.filter;
        EXPECT_EQ(error.code(), QStringLiteral("PGRST116")) << c.filter;
        EXPECT_TRUE(error.message().contains(QStringLiteral("Cannot coerce the result to a single JSON object"))) << error.message().toStdString();
    }
    // Bob's row is invisible to Ann: for her the filter matches nothing.
    EXPECT_EQ(test::expectBackendError(ann->from(QStringLiteral("tasks")).eq(QStringLiteral("id"), QStringLiteral("b1")).selectSingle()).status(), 406);

    // A single-row update of several rows changes none of them.
    const BackendError several = test::expectBackendError(
        ann->from(QStringLiteral("tasks")).eq(QStringLiteral("done"), QStringLiteral("true")).updateSingle({{QStringLiteral("rank"), 0}}));
    // Both t2 and t4 are done, so the filter matches two rows.
    EXPECT_EQ(several.status(), 406);
    // The seeded ranks are 1, 2, 3 and 10. A row with rank 0 could only come from the refused
    // update, so none may exist.
    EXPECT_TRUE(test::runAsync(ann->from(QStringLiteral("tasks")).eq(QStringLiteral("rank"), QStringLiteral("0")).select()).isEmpty());
    const QJsonObject updated = test::runAsync(
        ann->from(QStringLiteral("tasks")).eq(QStringLiteral("id"), QStringLiteral("t4")).updateSingle({{QStringLiteral("rank"), 0}}));
    EXPECT_EQ(updated[QStringLiteral("id")].toString(), QStringLiteral("t4"));
    EXPECT_EQ(updated[QStringLiteral("rank")].toInt(), 0);

    // The peer's refusal is the service's error body.
    const auto [status, body] = rawRequest("GET", QStringLiteral("/rest/v1/tasks?id=eq.nothing"),
                                           {{"apikey", peer.anonKey().toUtf8()},
                                            {"Authorization", "Bearer " + ann->auth().currentSession()->accessToken.toUtf8()},
                                            {"Accept", "application/vnd.pgrst.object+json"}});
    // The raw request goes round the query class, so the status and the body can be read exactly
    // as the peer sent them.
    EXPECT_EQ(status, 406);
    const QJsonObject refusal = QJsonDocument::fromJson(body).object();
    EXPECT_EQ(refusal[QStringLiteral("code")].toString(), QStringLiteral("PGRST116"));
    EXPECT_EQ(refusal[QStringLiteral("details")].toString(), QStringLiteral("The result contains 0 rows"));
    EXPECT_EQ(refusal[QStringLiteral("message")].toString(), QStringLiteral("Cannot coerce the result to a single JSON object"));
    // Only the presence of the key is checked; contains() is also true when its value is null.
    EXPECT_TRUE(refusal.contains(QStringLiteral("hint")));
}

TEST_F(Tables, ThePeerRefusesMissingOrForgedKeysAndTokens)
{
    const QByteArray key = peer.anonKey().toLatin1();
    // A copy of Ann's real token with its last two characters replaced. The tail of a JWT is its
    // signature, so the token still parses but no longer verifies.
    QString forged = ann->auth().currentSession()->accessToken;
    forged.chop(2);
    forged += QStringLiteral("xx");
    // The headers are sent as listed, and text is a fragment the response body must contain.
    struct Case {
        const char *name;
        QList<std::pair<QByteArray, QByteArray>> headers;
        int status;
        const char *text;
    };
    // The first two cases fail on the key. The last two send the right key, so their refusal must
    // come from the token: one is well formed with a bad signature, the other lacks the
    // dot-separated parts of a JWT.
    const QList<Case> cases = {
        {"no key", {}, 401, "No API key found"},
        {"wrong key", {{"apikey", "nope"}}, 401, "Invalid API key"},
        {"forged token", {{"apikey", key}, {"Authorization", "Bearer " + forged.toLatin1()}}, 401, "signature is invalid"},
        {"garbage token", {{"apikey", key}, {"Authorization", "Bearer abc"}}, 401, "malformed"},
    };
    for (const Case &c : cases) {
        const auto [status, body] = rawRequest("GET", QStringLiteral("/rest/v1/tasks?select=*"), c.headers);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_TRUE(body.contains(c.text)) << c.name << " " << body.toStdString();
    }
}

} // namespace
