// Derived values of the chat records: Slack timestamps, message times and copies, read
// marks, conversation kinds, file kinds and display names.

#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/slack_ts.h"
#include "tests/support/local_zone.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// Text that is not valid JSON gives an empty object here instead of an error, so a typo in a
// literal would make a test run on "{}".
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Takes the bare Slack record, not the wrapped form with "type" and "_slackMessage" in which pages
// carry it. Fields outside that record, such as pageToken, are set by the tests that need them.
MessageEntity message(const char *json)
{
    return MessageEntity{slackMessageEntityFromJson(parse(json))};
}

// The JSON describes the Slack record alone. The workspace and own-user ids are fixed, so a test
// of a copy has a non-empty teamId to compare.
MessageChannelEntity conversation(const char *json)
{
    MessageChannelEntity channel;
    channel.slackChannel = slackMessageChannelEntityFromJson(parse(json));
    channel.teamId = QStringLiteral("T01HARBOR");
    channel.meId = QStringLiteral("U02LKQ7M3");
    return channel;
}

// The signed-in state is shared by the whole process, and message times depend on it: while it is
// false, times are shifted by an offset. TearDown puts it back to false so that a later test does
// not inherit the signed-in state.
class SignedIn : public ::testing::Test {
protected:
    void SetUp() override { signedInNotifier().setValue(true); }
    void TearDown() override { signedInNotifier().setValue(false); }
};

// The text must be read as decimal digits up to the microsecond. The fraction is filled up to six
// digits, so ".1" is 100000 microseconds, and digits past the sixth are cut, not rounded:
// ".1234569" gives 123456, where rounding would give 123457. An exponent is accepted too.
TEST(SlackTs, TimestampsReadAsExactMicroseconds)
{
    struct Case {
        const char *ts;
        qint64 micros;
    };
    const Case cases[] = {
        {"1726023600.123456", 1726023600123456},
        // 1726023600.000001 is not a double: a double-based reading gets it wrong.
        {"1726023600.000001", 1726023600000001},
        {"1726023600.1", 1726023600100000},
        {"1726023600", 1726023600000000},
        {"1726023600.1234569", 1726023600123456},
        {"1.7e9", 1700000000000000},
        {"0", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(slackTsMicros(QLatin1String(c.ts)), c.micros) << c.ts;
    // Empty text, letters, a second point and a letter after valid digits must all be refused.
    // Reading just the leading digits of "1726023600.12x" would pass off a damaged timestamp as a
    // real one.
    for (const char *bad : {"", "abc", "17260.23.1", "1726023600.12x"})
        EXPECT_THROW((void)slackTsMicros(QLatin1String(bad)), FormatError) << bad;
}

// The two writers differ in their zeros. slackTsFromMicros writes six fraction digits, as in
// ".120000", because the ts is compared as text elsewhere; shortestDecimal drops trailing zeros
// but leaves one digit after the point, hence "2.0" and "0.0".
TEST(SlackTs, TimestampsAndDecimalsWriteExactly)
{
    EXPECT_EQ(slackTsFromMicros(1726023600000001), QStringLiteral("1726023600.000001"));
    EXPECT_EQ(slackTsFromMicros(1726023600120000), QStringLiteral("1726023600.120000"));
    // The second argument is the number of places the point moves left: 1726023600123 with 6
    // becomes 1726023.600123. This is the form in which read marks are written when a conversation
    // is copied.
    EXPECT_EQ(shortestDecimal(1726023600123, 6), QStringLiteral("1726023.600123"));
    EXPECT_EQ(shortestDecimal(1726023600000, 6), QStringLiteral("1726023.6"));
    EXPECT_EQ(shortestDecimal(2000000, 6), QStringLiteral("2.0"));
    EXPECT_EQ(shortestDecimal(0, 6), QStringLiteral("0.0"));
}

// Needs the signed-in state, since a signed-out reading would add the sample offset and miss the
// exact values below.
TEST_F(SignedIn, AMessageTimeIsItsTsInLocalTime)
{
    const MessageEntity m = message(R"({"ts": "1726023600.123456"})");
    ASSERT_TRUE(messageDateTime(m));
    // QDateTime holds milliseconds, so the last three of the six digits are lost: .123456 becomes
    // 123 ms. Code that needs the full precision has to use messageMicros, checked below.
    EXPECT_EQ(messageDateTime(m)->toMSecsSinceEpoch(), 1726023600123);
    EXPECT_EQ(messageDateTime(m)->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(createdAtMillis(m)->toMSecsSinceEpoch(), 1726023600123);
    EXPECT_EQ(messageMicros(m), 1726023600123456);
    // A missing ts and an unreadable one are different cases: the first gives no time, the second
    // throws. Callers must be ready for both.
    EXPECT_FALSE(messageDateTime(message("{}")));
    EXPECT_THROW((void)messageDateTime(message(R"({"ts": "soon"})")), FormatError);
}

TEST(MessageAccessors, SampleConversationsMoveByOneFixedOffsetWhileNobodyIsSignedIn)
{
    // This test does without the SignedIn fixture and sets the state itself, as it needs both
    // states in turn.
    signedInNotifier().setValue(false);
    const MessageEntity m = message(R"({"ts": "1757559600.000000"})"); // 2025-09-11 03:00 UTC
    // The offset is fixed at the first use, here in a zone far east of UTC. In every zone
    // the reference moment shows at about the time of that use, never hours ahead of it.
    std::optional<qint64> first;
    // The zones run from UTC+14 to UTC-11, so an offset worked out from local clock readings
    // instead of from moments would be off by many hours in at least one of them. The far eastern
    // zone comes first because the first use fixes the offset.
    for (const char *zone : {"Pacific/Kiritimati", "UTC", "Pacific/Pago_Pago", "Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        // The zone has to change before messageDateTime runs, so that both the conversion and the
        // current time below are taken in it.
        test::LocalZone local(zone);
        const QDateTime shown = *messageDateTime(m);
        // The first round sets the yardstick, so the equality check starts to tell something from
        // the second zone on.
        if (!first)
            first = shown.toMSecsSinceEpoch();
        EXPECT_EQ(shown.toMSecsSinceEpoch(), *first);
        // The difference is taken without its sign, as the shown time may lie on either side of
        // now. Two minutes leave room for the time that passes between fixing the offset and this
        // check.
        EXPECT_LT(std::abs(shown.secsTo(QDateTime::currentDateTime())), 120);
    }
    // The same record now gives its real time, which shows that the offset is applied on reading
    // and not stored in the message. The state is then set back for the tests that follow.
    signedInNotifier().setValue(true);
    EXPECT_EQ(messageDateTime(m)->toMSecsSinceEpoch(), 1757559600000);
    signedInNotifier().setValue(false);
}

// copyMessageWith takes a set of changes. A field left out of it keeps the source's value, except
// that missing reply state is filled in with zero and an empty list.
TEST(MessageAccessors, ACopyKeepsTheTsItWasReceivedWithAndFillsReplyState)
{
    MessageEntity m = message(R"({"ts": "1726023600.123400", "text": "Deck is up", "reactions": [{"name": "eyes"}]})");
    m.pageToken = QStringLiteral("3");
    const MessageEntity copy = copyMessageWith(m, {.reactions = QList<MessageReactionEntity>{
                                                       newReaction(QStringLiteral("tada"), 2,
                                                                   {QStringLiteral("U1"), QStringLiteral("U2")})}});
    // The trailing zeros matter: the ts is text that identifies the message, and a trip through a
    // number could shorten ".123400" to ".1234", which would no longer match.
    EXPECT_EQ(copy.slackMessage.ts, QStringLiteral("1726023600.123400"));
    // The source JSON has no reply fields, so these values come from the copy itself and not from
    // the record it was made from.
    EXPECT_EQ(copy.slackMessage.replyCount, 0);
    EXPECT_EQ(copy.slackMessage.replyUsers, QStringList());
    // Asserted before use, since the list is optional and the lines below dereference it and take
    // its first entry.
    ASSERT_TRUE(copy.slackMessage.reactions);
    ASSERT_EQ(copy.slackMessage.reactions->size(), 1);
    EXPECT_EQ(copy.slackMessage.reactions->first().name, QStringLiteral("tada"));
    EXPECT_EQ(copy.pageToken, QStringLiteral("3"));
    EXPECT_EQ(copy.slackMessage.text, m.slackMessage.text);
    // The source is unchanged.
    EXPECT_EQ(m.slackMessage.reactions->first().name, QStringLiteral("eyes"));

    // Sets the reply fields together and leaves reactions out, so the checks can tell replaced
    // values from carried-over ones.
    const MessageEntity replied = copyMessageWith(
        m, {.replyCount = 4, .latestReply = QStringLiteral("1726027211.004100"), .replyUsersCount = 1,
            .replyUsers = QStringList{QStringLiteral("U9")}, .countedReplyTs = QStringList{QStringLiteral("1726027211.004100")}});
    EXPECT_EQ(replied.slackMessage.replyCount, 4);
    EXPECT_EQ(replied.slackMessage.latestReply, QStringLiteral("1726027211.004100"));
    EXPECT_EQ(replied.slackMessage.replyUsersCount, 1);
    EXPECT_EQ(replied.slackMessage.replyUsers, QStringList{QStringLiteral("U9")});
    EXPECT_EQ(replied.slackMessage.reactions, m.slackMessage.reactions);
    // The counted replies belong to the message entity itself, not to the Slack record inside it,
    // so they need a check of their own.
    EXPECT_EQ(replied.countedReplyTs, QStringList{QStringLiteral("1726027211.004100")});

    // Even a copy without changes needs a ts in its source; without one it throws instead of
    // producing a message that cannot be identified.
    EXPECT_THROW((void)copyMessageWith(message(R"({"text": "no ts"})"), {}), FormatError);
}

// A read mark may be in seconds, "1726023600.123456", or in milliseconds moved six places,
// "1726023.600123". channelLastReadAt must give the same moment for both, since a conversation may
// hold either, depending on whether it has been copied.
TEST_F(SignedIn, ReadMarksReadBothScalesAndCopiesWriteTheMillisecondScale)
{
    // Slack's scale: seconds with microseconds.
    const MessageChannelEntity slack = conversation(R"({"last_read": "1726023600.123456", "unread_count_display": 5})");
    EXPECT_EQ(channelLastReadAt(slack)->toMSecsSinceEpoch(), 1726023600123);

    // An empty change still rewrites the mark: 1726023600.123456 seconds are 1726023600123 ms,
    // written as 1726023.600123. The last three digits of the microseconds are lost on the way.
    const MessageChannelEntity copied = withReadState(slack, {});
    EXPECT_EQ(copied.slackChannel->lastRead, QStringLiteral("1726023.600123"));
    EXPECT_EQ(channelLastReadAt(copied)->toMSecsSinceEpoch(), 1726023600123);
    // The JSON gives unread_count_display alone; the copy writes its 5 to both counters, so they
    // agree afterwards.
    EXPECT_EQ(copied.slackChannel->unreadCount, 5);
    EXPECT_EQ(copied.slackChannel->unreadCountDisplay, 5);

    // A time of whole milliseconds must come back unchanged after being written and read, here
    // with 250 ms as its fraction.
    const QDateTime readAt = QDateTime::fromMSecsSinceEpoch(1726030000250, Qt::LocalTime);
    const MessageChannelEntity marked = withReadState(slack, {.lastRead = readAt, .unreadCount = 0});
    EXPECT_EQ(channelLastReadAt(marked), readAt);
    EXPECT_EQ(marked.slackChannel->unreadCountDisplay, 0);
    EXPECT_FALSE(channelHasUnread(marked));
    EXPECT_TRUE(channelHasUnread(slack));

    // Only the read state changes.
    SlackMessageChannelEntity expected = *slack.slackChannel;
    // The expected record is the source with its three read fields replaced, so comparing whole
    // records also catches a change to some other field. The mark is taken from the copy because
    // its value was checked above.
    expected.lastRead = marked.slackChannel->lastRead;
    expected.unreadCount = 0;
    expected.unreadCountDisplay = 0;
    EXPECT_EQ(*marked.slackChannel, expected);
    EXPECT_EQ(marked.teamId, slack.teamId);

    // With no mark in the source and none in the change, the mark stays unset instead of turning
    // into zero. Zero is a value of its own: "0" reads as the start of the epoch.
    const MessageChannelEntity unread = withReadState(conversation("{}"), {.unreadCount = 3});
    EXPECT_FALSE(unread.slackChannel->lastRead);
    EXPECT_EQ(unread.slackChannel->unreadCount, 3);
    EXPECT_EQ(channelLastReadAt(conversation(R"({"last_read": "0"})"))->toMSecsSinceEpoch(), 0);
    // Without a Slack record there is nothing to write the read state to, and this is an error,
    // not a silent no-op.
    EXPECT_THROW((void)withReadState(MessageChannelEntity{}, {}), StateError);
}

// Covers how the flags of a conversation combine, including what a missing flag means.
TEST(MessageAccessors, ConversationKinds)
{
    struct Case {
        const char *json;
        bool channel;
        bool joined;
        bool deactivated;
    };
    // A direct message counts as joined without is_member, while a group message or a channel
    // depends on that flag, and a missing flag counts as false. The deleted-user flag marks a
    // direct message as deactivated but leaves it joined.
    const Case cases[] = {
        {R"({"is_im": true})", false, true, false},
        {R"({"is_im": true, "is_user_deleted": true})", false, true, true},
        {R"({"is_mpim": true, "is_member": false})", false, false, false},
        {R"({"is_channel": true, "is_member": true})", true, true, false},
        {R"({"is_channel": true})", true, false, false},
    };
    for (const Case &c : cases) {
        const MessageChannelEntity channel = conversation(c.json);
        EXPECT_EQ(isChannelConversation(channel), c.channel) << c.json;
        EXPECT_EQ(isJoinedConversation(channel), c.joined) << c.json;
        EXPECT_EQ(isDeactivatedDm(channel), c.deactivated) << c.json;
    }
    // Without a Slack record the answers fall back to a channel that is not joined.
    EXPECT_TRUE(isChannelConversation(MessageChannelEntity{}));
    EXPECT_FALSE(isJoinedConversation(MessageChannelEntity{}));
    EXPECT_EQ(channelName(conversation(R"({"name": "planning"})")), QStringLiteral("planning"));
}

// The three kinds are asked separately and may overlap: "clip.ogg" without a MIME type is both
// video and audio. Code that sorts files must not take one yes as a no to the others.
TEST(MessageAccessors, FileKinds)
{
    struct Case {
        const char *json;
        bool image;
        bool video;
        bool audio;
    };
    // A MIME type outweighs the name, so "cover.png" sent as application/pdf is no image. Without
    // one, the name, the private URL and the file type can each decide. Case is ignored, as
    // "photo.JPG" shows.
    const Case cases[] = {
        {R"({"name": "report.rar"})", false, false, true}, // ".ra" is an audio extension
        {R"({"name": "photo.JPG"})", true, false, false},
        {R"({"name": "cover.png", "mimetype": "application/pdf"})", false, false, false},
        {R"({"name": "clip.ogg", "mimetype": "video/ogg"})", false, true, false},
        {R"({"name": "clip.ogg"})", false, true, true},
        {R"({"name": "scan", "url_private": "https://files.slack.com/f/scan.webp"})", true, false, false},
        {R"({"name": "notes", "filetype": "mp3"})", false, false, true},
        {R"({"name": "notes.txt", "filetype": ""})", false, false, false},
    };
    for (const Case &c : cases) {
        const MessageFileEntity file{slackMessageFileEntityFromJson(parse(c.json))};
        EXPECT_EQ(isImageFile(file), c.image) << c.json;
        EXPECT_EQ(isVideoFile(file), c.video) << c.json;
        EXPECT_EQ(isAudioFile(file), c.audio) << c.json;
    }
    // An empty file type is read as none at all, so callers need not test for both.
    EXPECT_FALSE(fileType(MessageFileEntity{slackMessageFileEntityFromJson(parse(R"({"filetype": ""})"))}));

    const MessageEntity m = message(R"({"files": [{"id": "F1", "name": "a.png"}, {"id": "F2", "name": "b.mp4"},
                                                  {"id": "F3", "name": "c.flac"}, {"id": "F4", "name": "d.pdf"},
                                                  {"id": "F5", "name": "e.gif"}]})");
    // Dereferences the id unchecked, so the files in the JSON above must each have one.
    const auto ids = [](const QList<MessageFileEntity> &files) {
        QStringList list;
        for (const MessageFileEntity &file : files)
            list.append(*file.id());
        return list;
    };
    // The filters keep the message's order, F1 before F5. The names above are chosen to match one
    // kind each, which leaves the PDF as the one file for otherFiles.
    EXPECT_EQ(ids(imageFiles(m)), (QStringList{QStringLiteral("F1"), QStringLiteral("F5")}));
    EXPECT_EQ(ids(videoFiles(m)), QStringList{QStringLiteral("F2")});
    EXPECT_EQ(ids(audioFiles(m)), QStringList{QStringLiteral("F3")});
    EXPECT_EQ(ids(otherFiles(m)), QStringList{QStringLiteral("F4")});
}

// The first non-empty name wins, in the order display name, real name, account name. Empty text is
// passed over like a missing field: with both profile names empty, "ann" comes from the account
// name. With no name at all the result is none, not empty text.
TEST(MessageAccessors, MemberDisplayNames)
{
    struct Case {
        const char *json;
        std::optional<QString> shown;
    };
    const Case cases[] = {
        {R"({"name": "priya", "profile": {"display_name": "Priya N", "real_name": "Priya Nair"}})", QStringLiteral("Priya N")},
        {R"({"name": "ann", "profile": {"display_name": "", "real_name": "Ann"}})", QStringLiteral("Ann")},
        {R"({"name": "ann", "profile": {"display_name": "", "real_name": ""}})", QStringLiteral("ann")},
        {R"({"name": "deploybot"})", QStringLiteral("deploybot")},
        {R"({"profile": {}})", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(memberDisplayName(MessageMemberEntity{slackMessageMemberEntityFromJson(parse(c.json))}), c.shown)
            << c.json;
}

TEST(MessageAccessors, BlockAndElementKinds)
{
    const MessageBlockEntity richText{slackMessageBlockEntityFromJson(parse(R"({"type": "rich_text"})"))};
    EXPECT_EQ(blockType(richText), MessageBlockEntityType::richText);
    EXPECT_EQ(blockType(MessageBlockEntity{slackMessageBlockEntityFromJson(parse(R"({"type": "video"})"))}),
              MessageBlockEntityType::video);
    // A block without a Slack record has no type, and asking for it does not throw.
    EXPECT_FALSE(blockType(MessageBlockEntity{}));

    struct Case {
        const char *type;
        std::optional<MessageBlockRichTextElementEntityType> kind;
    };
    // The last three are containers that get no kind, although a section does. Callers of
    // elementType must therefore treat none as an ordinary answer and not as damaged data.
    const Case cases[] = {
        {"user", MessageBlockRichTextElementEntityType::user},
        {"broadcast", MessageBlockRichTextElementEntityType::broadcast},
        {"rich_text_section", MessageBlockRichTextElementEntityType::richTextSection},
        {"date", MessageBlockRichTextElementEntityType::date},
        {"color", MessageBlockRichTextElementEntityType::color},
        {"rich_text_list", std::nullopt},
        {"rich_text_quote", std::nullopt},
        {"rich_text_preformatted", std::nullopt},
    };
    for (const Case &c : cases) {
        const QJsonObject json{{QStringLiteral("type"), QLatin1String(c.type)}};
        EXPECT_EQ(elementType(MessageRichTextElementEntity{slackMessageBlockRichTextElementEntityFromJson(json)}), c.kind)
            << c.type;
    }
}

} // namespace
