// The pieces of the chat screens that decide what a person sees: which links open, where
// credentials go, how a body is taken from outside HTML, what the composer sends, and how
// the history and the sidebar lay out their rows.

#include "app/core/state/provider.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/logic/chat_app_hooks.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/ui/channel/channel_history_list.h"
#include "app/features/chat/ui/channel/chat_view_support.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/chat/ui/message/chat_image_store.h"
#include "app/features/chat/ui/message/emoji_picker.h"
#include "app/features/chat/ui/message/message_body_document.h"
#include "app/features/chat/ui/sidebar/conversation_sidebar.h"
#include "app/ui/network_image_view.h"
#include "tests/support/async_test.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::chat_ui;

namespace {

MessageEntity message(const QString &ts, const QString &user, const QString &text = QStringLiteral("hi"))
{
    MessageEntity built;
    built.slackMessage.ts = ts;
    built.slackMessage.user = user;
    built.slackMessage.text = text;
    return built;
}

MessageMemberEntity member(const QString &id, const QString &name)
{
    MessageMemberEntity built;
    built.slackMember.id = id;
    built.slackMember.name = name;
    return built;
}

MessageChannelEntity conversation(const QString &id, const QString &name, bool direct = false,
                                  std::optional<QDateTime> updated = std::nullopt)
{
    MessageChannelEntity built;
    built.slackChannel = SlackMessageChannelEntity{};
    built.slackChannel->id = id;
    built.slackChannel->isIm = direct;
    built.slackChannel->lastUpdated = updated;
    built.customName = name;
    return built;
}

// Every fragment's text with its anchor, in order.
QList<QPair<QString, QString>> anchoredRuns(const QTextDocument &document)
{
    QList<QPair<QString, QString>> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isAnchor())
                runs << qMakePair(fragment.text(), fragment.charFormat().anchorHref());
        }
    }
    return runs;
}

} // namespace

TEST(ChatLinks, OpenOnlyForTheWebMailAndTheChatServicesOwnApp)
{
    const std::pair<const char *, bool> cases[] = {
        {"https://example.com/a", true}, {"http://example.com", true}, {"mailto:kim@example.com", true},
        {"slack://channel?team=T1&id=C1", true}, {"javascript:alert(1)", false}, {"file:///etc/passwd", false},
        {"data:text/html,hi", false}, {"ftp://example.com", false}, {"https://", false}, {"vbscript:x", false},
    };
    for (const auto &[url, opens] : cases)
        EXPECT_EQ(isOpenableChatLink(QUrl(QString::fromLatin1(url))), opens) << url;
}

TEST(ChatImageCredentials, GoOnlyToSlacksOwnHttpsHosts)
{
    const ui::ImageCredentials credentials = ui::slackImageCredentials(QStringLiteral("xoxp-1"), QStringLiteral("d-cookie"));
    const std::pair<const char *, bool> cases[] = {
        {"https://slack.com/x.png", true},           {"https://files.slack.com/a/b.png", true},
        {"https://avatars.slack-edge.com/1.jpg", false}, {"http://files.slack.com/a.png", false},
        {"https://slack.com.attacker.example/a.png", false}, {"https://notslack.com/a.png", false},
        {"https://example.com/avatar.png", false},   {"https://secure.gravatar.com/avatar/1", false},
    };
    for (const auto &[url, withCredentials] : cases) {
        const auto headers = headersFor(QUrl(QString::fromLatin1(url)), credentials);
        EXPECT_EQ(!headers.isEmpty(), withCredentials) << url;
    }
    EXPECT_TRUE(headersFor(QUrl(QStringLiteral("https://files.slack.com/a.png")), std::nullopt).isEmpty());
}

TEST(MessageBody, TakesOnlyTheElementsOfAMessageAndLinksThatMayOpen)
{
    QTextDocument document;
    BodyLook look;
    look.font = QFont();
    renderMessageBody(document,
                      QStringLiteral("<p>Hi <span class=\"user-mention\" data-user-id=\"U1\">@Kim</span> "
                                     "<strong>bold</strong> <a class=\"link\" href=\"https://example.com\">site</a> "
                                     "<a href=\"javascript:alert(1)\">trap</a><script>alert(2)</script>"
                                     "<img src=\"https://tracker.example/p.gif\">"
                                     "<emoji class=\"emoji\" name=\"tada\" unicode=\"1f389\"></emoji></p>"
                                     "<ul><li>one</li><li>two</li></ul><pre>a  b</pre>"),
                      look);
    const QString text = document.toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Hi @Kim bold site trap🎉"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("alert")));
    EXPECT_TRUE(text.contains(QStringLiteral("a  b"))) << "preformatted text keeps its blanks";
    const auto runs = anchoredRuns(document);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs.at(0), qMakePair(QStringLiteral("@Kim"), QStringLiteral("quorin-mention:user-mention/U1")));
    EXPECT_EQ(runs.at(1), qMakePair(QStringLiteral("site"), QStringLiteral("https://example.com")));
    int listItems = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        listItems += block.textList() ? 1 : 0;
    EXPECT_EQ(listItems, 2);
}

TEST(ComposerText, AMentionQueryIsTheWordAfterAnAtThatStartsAWord)
{
    const std::tuple<const char *, int, std::optional<QString>> cases[] = {
        {"@ki", 3, QStringLiteral("ki")},      {"hello @ki", 9, QStringLiteral("ki")},
        {"@", 1, QString()},                    {"mail@ki", 7, std::nullopt},
        {"@ki there", 9, std::nullopt},         {"@ki", 0, std::nullopt},
        {"a \u200B@Kim\u200B x", 10, std::nullopt},
    };
    for (const auto &[text, caret, query] : cases)
        EXPECT_EQ(mentionQueryBefore(QString::fromUtf8(text), caret), query) << text << " at " << caret;
}

// What "@" followed by a query offers: names that begin with it in any case, in the
// workspace's order; never a name that only contains it, a deleted member, the user or an
// empty group; the same before the members' index is ready and after.
TEST(ComposerMentions, OfferNamesThatBeginWithTheQuery)
{
    ChatWorkspaceCache cache;
    MessageMemberEntity gone = member(QStringLiteral("U5"), QStringLiteral("Andrea"));
    gone.slackMember.deleted = true;
    cache.appendMembers({member(QStringLiteral("U1"), QStringLiteral("anna")), member(QStringLiteral("U2"), QStringLiteral("Dana")),
                         member(QStringLiteral("U3"), QStringLiteral("Andy")), member(QStringLiteral("U0ME"), QStringLiteral("Anselm")),
                         gone, member(QStringLiteral("U6"), QStringLiteral("Team Lead")),
                         member(QStringLiteral("U7"), QStringLiteral("Team"))});
    MessageGroupEntity design;
    design.slackGroup.id = QStringLiteral("S1");
    design.slackGroup.handle = QStringLiteral("android");
    design.slackGroup.users = QStringList{QStringLiteral("U1")};
    MessageGroupEntity empty;
    empty.slackGroup.id = QStringLiteral("S2");
    empty.slackGroup.handle = QStringLiteral("annex");
    empty.slackGroup.users = QStringList{};
    MessageGroupEntity crew;
    crew.slackGroup.id = QStringLiteral("S3");
    crew.slackGroup.handle = QStringLiteral("deck-crew");
    crew.slackGroup.name = QStringLiteral("Deck crew");
    crew.slackGroup.users = QStringList{QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")};
    cache.appendGroups({design, empty, crew});
    MessageChannelEntity direct = conversation(QStringLiteral("D1"), QStringLiteral("Dana"), true);
    direct.meId = QStringLiteral("U0ME");
    MessageChannelEntity channel = conversation(QStringLiteral("C1"), QStringLiteral("general"));
    channel.meId = QStringLiteral("U0ME");

    const auto labels = [&](const MessageChannelEntity &where, const char *query) {
        QStringList shown;
        // A group's row shows its size after the handle.
        for (const MentionCandidate &candidate : mentionCandidates(cache, where, QString::fromUtf8(query)))
            shown << candidate.kind + u':' + candidate.label
                         + (candidate.kind == u"group" ? u' ' + candidate.detail : QString());
        return shown;
    };
    const struct {
        const MessageChannelEntity *where;
        const char *query;
        QStringList offered;
    } cases[] = {
        {&direct, "an", {"member:anna", "member:Andy", "group:android (1 member)"}},
        {&direct, "AN", {"member:anna", "member:Andy", "group:android (1 member)"}},
        {&direct, "dan", {"member:Dana"}},
        {&direct, "de", {"group:deck-crew (3 members)"}},
        {&direct, "ana", {}},
        {&direct, "team l", {"member:Team Lead"}},
        {&direct, "team", {"member:Team Lead", "member:Team"}},
        {&channel, "h", {"broadcast:here"}},
        {&channel, "", {"broadcast:channel", "broadcast:here", "member:anna", "member:Dana", "member:Andy", "member:Team Lead",
                        "member:Team", "group:android (1 member)", "group:deck-crew (3 members)"}},
    };
    for (const bool indexed : {false, true}) {
        if (indexed) {
            ASSERT_TRUE(test::spinUntil([&] { return cache.memberIndexComplete(); }, std::chrono::seconds(20)));
        }
        for (const auto &step : cases)
            EXPECT_EQ(labels(*step.where, step.query), step.offered) << step.query << (indexed ? " indexed" : " before the index");
    }

    // Members that arrive after the index was built are offered at once, in their place.
    cache.appendMembers({member(QStringLiteral("U8"), QStringLiteral("Anika"))});
    EXPECT_EQ(labels(direct, "ani"), QStringList{"member:Anika"});
    EXPECT_EQ(labels(direct, "an"), (QStringList{"member:anna", "member:Andy", "member:Anika", "group:android (1 member)"}));
}

// Conversations offered after "#": the joined, not archived channels of the open
// conversation's workspace whose Slack name begins with the query, after the people and
// groups; never a direct message or another workspace's channel, each name once.
TEST(ComposerMentions, OfferTheWorkspacesJoinedChannelsAfterThePeople)
{
    ChatWorkspaceCache cache;
    cache.appendMembers({member(QStringLiteral("U1"), QStringLiteral("planner"))});
    const auto channel = [](const char *id, const char *name, const char *team, bool joined = true, bool archived = false) {
        MessageChannelEntity built = conversation(QString::fromLatin1(id), QString::fromLatin1(name));
        built.slackChannel->name = QString::fromLatin1(name);
        built.slackChannel->isMember = joined;
        built.slackChannel->isArchived = archived;
        built.teamId = QString::fromLatin1(team);
        return built;
    };
    MessageChannelEntity dm = conversation(QStringLiteral("D1"), QStringLiteral("planning-dm"), true);
    dm.slackChannel->name = QStringLiteral("planning-dm");
    dm.teamId = QStringLiteral("T1");
    const QList<MessageChannelEntity> known{channel("C1", "planning", "T1"),    channel("C2", "Plans", "T1"),
                                            channel("C3", "plan-old", "T1", true, true),
                                            channel("C4", "plaza", "T1", false), channel("C5", "planning", "T2"),
                                            channel("C6", "replan", "T1"),      channel("C7", "planning", "T1"),
                                            dm};
    const MessageChannelEntity here = channel("C9", "general", "T1");
    const struct {
        const char *query;
        QStringList offered;
    } cases[] = {
        {"plan", {"member:planner", "channel:planning", "channel:Plans"}},
        {"PLANS", {"channel:Plans"}},
        {"planning", {"channel:planning"}},
        {"pla", {"member:planner", "channel:planning", "channel:Plans"}},
        {"x", {}},
    };
    for (const auto &step : cases) {
        QStringList shown;
        for (const MentionCandidate &candidate : mentionCandidates(cache, here, QString::fromUtf8(step.query), known)) {
            if (candidate.kind == u"broadcast")
                continue;
            shown << candidate.kind + u':' + candidate.label;
            if (candidate.kind == u"channel") {
                EXPECT_EQ(candidate.channel->teamId, "T1") << step.query;
            }
        }
        EXPECT_EQ(shown, step.offered) << step.query;
    }
    const QList<MentionCandidate> planning = mentionCandidates(cache, here, QStringLiteral("planning"), known);
    ASSERT_EQ(planning.size(), 1);
    EXPECT_EQ(planning.first().channel->slackChannel->id, "C1");
}

TEST(ComposerText, TheDocumentGoesAsParagraphsWithItsEmphasisAndItsTextEscaped)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("a <b> & "));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("strong"), bold);
    cursor.insertBlock();
    cursor.insertText(mentionText(QStringLiteral("Kim")), QTextCharFormat());
    cursor.insertBlock();
    EXPECT_EQ(composerDocumentHtml(document),
              QStringLiteral("<p>a &lt;b&gt; &amp; <strong>strong</strong><br/>\u200B@Kim\u200B <br/></p>"));
}

TEST(HistoryRows, DatesNewMarkerGroupingAndAuthorsAsThePersonReadsThem)
{
    ChatWorkspaceCache cache;
    cache.appendMembers({member(QStringLiteral("U1"), QStringLiteral("kim")), member(QStringLiteral("U2"), QStringLiteral("lena"))});
    // Local times: two on one day, 4:59 and then 5:00 apart, one the next day; one by an
    // author not loaded.
    const qint64 day = QDateTime(QDate(2026, 3, 2), QTime(9, 0)).toSecsSinceEpoch();
    auto ts = [&](qint64 seconds) -> QString { return QString::number(day + seconds) + QStringLiteral(".000250"); };
    QList<MessageEntity> newestFirst{message(ts(86400), QStringLiteral("U1")), message(ts(600), QStringLiteral("U9")),
                                     message(ts(599), QStringLiteral("U1")), message(ts(299), QStringLiteral("U1")),
                                     message(ts(0), QStringLiteral("U1"))};
    // Exact ts of the last message read (microseconds that are not whole milliseconds).
    const QList<HistoryEntry> rows = historyEntries(newestFirst, cache, false, true, ts(599), true);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.at(0).kind, HistoryEntry::Kind::startHeader);
    struct Expect {
        QString ts;
        bool date;
        bool newMarker;
        bool grouped;
    };
    const Expect expected[] = {{ts(0), true, false, false},
                               {ts(299), false, false, true},
                               {ts(599), false, false, false},
                               {ts(86400), true, true, false}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const HistoryEntry &row = rows.at(i + 1);
        EXPECT_EQ(row.message.slackMessage.ts, expected[i].ts);
        EXPECT_EQ(row.showsDate, expected[i].date);
        EXPECT_EQ(row.showsNew, expected[i].newMarker);
        EXPECT_EQ(row.grouped, expected[i].grouped);
    }
    // Opened without unread messages: no marker, whatever arrives later.
    for (const HistoryEntry &row : historyEntries(newestFirst, cache, false, false, ts(599), false))
        EXPECT_FALSE(row.showsNew);
    // While the first page loads: the placeholder only.
    const QList<HistoryEntry> loading = historyEntries({}, cache, true, true, std::nullopt, false);
    ASSERT_EQ(loading.size(), 1);
    EXPECT_EQ(loading.first().kind, HistoryEntry::Kind::loading);
}

TEST(HistoryList, ALongHistoryBuildsOnlyTheBodiesNearTheViewAndItsNewestEndStaysInReach)
{
    auto cache = std::make_shared<ChatWorkspaceCache>();
    cache->appendMembers({member(QStringLiteral("U1"), QStringLiteral("kim"))});
    // Bodies of one line to many short ones, so that a guessed height is seldom the true one.
    QList<MessageEntity> newestFirst;
    for (int i = 2000; i > 0; --i) {
        newestFirst << message(QString::number(1700000000 + qint64(i) * 400) + QStringLiteral(".000100"), QStringLiteral("U1"),
                               QStringLiteral("line\n").repeated(1 + (i * 37) % 12));
    }
    ChannelHistoryList list;
    list.resize(500, 400);
    list.show();
    HistoryContext context;
    context.cache = cache;
    context.conversation = conversation(QStringLiteral("C1"), QStringLiteral("general"));
    list.setContext(context);
    list.setEntries(historyEntries(newestFirst, *cache, false, false, std::nullopt, false));
    EXPECT_TRUE(list.isAtNewestEnd());
    EXPECT_LT(list.heldDocumentCount(), 150);
    QScrollBar *bar = list.verticalScrollBar();
    bar->setValue(3000);
    // A narrower window lays the rows out again from where the person reads, far from the end.
    list.resize(420, 400);
    bar->setValue(bar->maximum());
    EXPECT_TRUE(list.isAtNewestEnd());
    EXPECT_LT(list.heldDocumentCount(), 300);
}

TEST(HistoryRows, TheStartHeaderNamesTheConversation)
{
    MessageChannelEntity group = conversation(QStringLiteral("G1"), QStringLiteral("Ann,Bob,Cid"));
    group.slackChannel->isMpim = true;
    EXPECT_EQ(conversationStartSentence(group),
              "This is the very beginning of your direct message history with Ann, Bob and Cid.");
    EXPECT_EQ(groupDmNames(QStringLiteral("Ann")), "Ann");
    EXPECT_EQ(conversationStartSentence(conversation(QStringLiteral("C1"), QStringLiteral("general"))),
              "This is the very beginning of the #general Channel.");
    EXPECT_EQ(dateSeparatorText(QDateTime(QDate(2026, 9, 10), QTime(8, 0)), QDate(2026, 12, 17)), "Thu, Sep 10");
    EXPECT_EQ(dateSeparatorText(QDateTime(QDate(2025, 9, 10), QTime(8, 0)), QDate(2026, 12, 17)), "Sep 10, 2025");
}

// What a sent message's mentions are resolved against: the workspace's lists, then what
// the composer's mention list gave that they do not hold (a channel the conversation list
// no longer has, a member or group the cache has not got yet), each once.
TEST(ComposerMentions, TheSendFlowAlsoResolvesWhatWasPickedEachOnce)
{
    state::ProviderContainer providers;
    ChatWorkspaceCache cache;
    cache.appendMembers({member(QStringLiteral("U1"), QStringLiteral("kim")), member(QStringLiteral("U2"), QStringLiteral("lena"))});
    MessageGroupEntity design;
    design.slackGroup.id = QStringLiteral("S1");
    design.slackGroup.handle = QStringLiteral("design");
    cache.appendGroups({design});
    MessageGroupEntity ops = design;
    ops.slackGroup.id = QStringLiteral("S2");
    ops.slackGroup.handle = QStringLiteral("ops");
    MessageComposer composer(QStringLiteral("Message"));
    composer.pickedMembers = {member(QStringLiteral("U2"), QStringLiteral("lena")), member(QStringLiteral("U3"), QStringLiteral("new")),
                              member(QStringLiteral("U3"), QStringLiteral("new"))};
    composer.pickedGroups = {ops, design};
    composer.pickedChannels = {conversation(QStringLiteral("C9"), QStringLiteral("archive")),
                               conversation(QStringLiteral("C9"), QStringLiteral("archive"))};
    const MentionSources sources = mentionSources(providers, cache, composer);
    QStringList members, groups, channels;
    for (const MessageMemberEntity &m : sources.members)
        members << *m.slackMember.id;
    for (const MessageGroupEntity &g : sources.groups)
        groups << *g.slackGroup.id;
    for (const MessageChannelEntity &c : sources.channels)
        channels << *c.slackChannel->id;
    EXPECT_EQ(members, (QStringList{"U1", "U2", "U3"}));
    EXPECT_EQ(groups, (QStringList{"S1", "S2"}));
    EXPECT_EQ(channels, QStringList{"C9"});
}

TEST(SidebarRows, ChannelsByCodeUnitsDirectMessagesNewestFirstAndTheSearchNarrowsBoth)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QList<MessageChannelEntity> all{conversation(QStringLiteral("C2"), QStringLiteral("design")),
                                          conversation(QStringLiteral("C1"), QStringLiteral("Zeta")),
                                          conversation(QStringLiteral("C3"), QString()),
                                          conversation(QStringLiteral("D1"), QStringLiteral("Kim"), true, now.addSecs(-60)),
                                          conversation(QStringLiteral("D2"), QStringLiteral("Ann"), true),
                                          conversation(QStringLiteral("D3"), QStringLiteral("Lena"), true, now)};
    const auto ids = [](const QList<MessageChannelEntity> &list) {
        QStringList shown;
        for (const MessageChannelEntity &c : list)
            shown << *c.slackChannel->id;
        return shown;
    };
    const SidebarLists lists = sidebarLists(all, {});
    EXPECT_EQ(ids(lists.channels), (QStringList{"C1", "C2"})) << "an unnamed conversation is never listed";
    EXPECT_EQ(ids(lists.dms), (QStringList{"D3", "D1", "D2"}));
    const SidebarLists searched = sidebarLists(all, QStringLiteral("E"));
    EXPECT_EQ(ids(searched.channels), (QStringList{"C1", "C2"}));
    EXPECT_EQ(ids(searched.dms), (QStringList{"D3"}));
}

// The display options of the settings' Chat page: hidden conversations never listed,
// unread only per section (the open one and, while searching, every one stays), channels
// newest first with those never written in last.
TEST(SidebarRows, TheDisplayOptionsHideFilterAndOrderEachSection)
{
    const QDateTime now = QDateTime::currentDateTime();
    QList<MessageChannelEntity> all{conversation(QStringLiteral("C1"), QStringLiteral("alpha"), false, now.addSecs(-300)),
                                    conversation(QStringLiteral("C2"), QStringLiteral("beta"), false, now),
                                    conversation(QStringLiteral("C3"), QStringLiteral("gamma")),
                                    conversation(QStringLiteral("C4"), QStringLiteral("Delta"), false, now.addSecs(-60)),
                                    conversation(QStringLiteral("D1"), QStringLiteral("Kim"), true, now.addSecs(-60)),
                                    conversation(QStringLiteral("D2"), QStringLiteral("Ann"), true, now)};
    all[1].slackChannel->unreadCountDisplay = 2; // C2
    all[4].slackChannel->unreadCountDisplay = 1; // D1
    // Two workspaces: C1, C2 and D1 in T1, the others in T2.
    for (MessageChannelEntity &c : all)
        c.teamId = QStringList{"C1", "C2", "D1"}.contains(*c.slackChannel->id) ? QStringLiteral("T1") : QStringLiteral("T2");
    const auto ids = [](const QList<MessageChannelEntity> &list) {
        QStringList shown;
        for (const MessageChannelEntity &c : list)
            shown << *c.slackChannel->id;
        return shown;
    };
    struct Case {
        const char *name;
        SidebarOptions options;
        QString search;
        QString openId;
        QStringList channels;
        QStringList dms;
        QString workspace{};
    };
    const Case cases[] = {
        {"defaults", {}, {}, {}, {"C4", "C1", "C2", "C3"}, {"D2", "D1"}},
        {"hidden", {{"C1", "D2"}}, {}, {}, {"C4", "C2", "C3"}, {"D1"}},
        {"unread channels", {{}, true}, {}, {}, {"C2"}, {"D2", "D1"}},
        {"unread channels, one open", {{}, true}, {}, QStringLiteral("C3"), {"C2", "C3"}, {"D2", "D1"}},
        {"unread only while searching", {{}, true, true}, QStringLiteral("a"), {}, {"C4", "C1", "C2", "C3"}, {"D2"}},
        {"unread direct messages", {{}, false, true}, {}, {}, {"C4", "C1", "C2", "C3"}, {"D1"}},
        {"newest first", {{}, false, false, true}, {}, {}, {"C2", "C4", "C1", "C3"}, {"D2", "D1"}},
        {"hidden and unread", {{"C2"}, true}, {}, QStringLiteral("C2"), {}, {"D2", "D1"}},
        {"one workspace", {}, {}, {}, {"C4", "C3"}, {"D2"}, QStringLiteral("T2")},
        {"one workspace, searched", {}, QStringLiteral("a"), {}, {"C1", "C2"}, {}, QStringLiteral("T1")},
        {"one workspace, unread channels", {{}, true}, {}, {}, {"C2"}, {"D1"}, QStringLiteral("T1")},
        {"a workspace without conversations", {}, {}, {}, {}, {}, QStringLiteral("T3")},
    };
    for (const Case &c : cases) {
        const SidebarLists lists = sidebarLists(all, c.search, c.options, c.openId, c.workspace);
        EXPECT_EQ(ids(lists.channels), c.channels) << c.name;
        EXPECT_EQ(ids(lists.dms), c.dms) << c.name;
    }
}

// The picker's sections: Slack's emoji in their groups, people without skin tones, and a
// search over the emoji's names in category order, custom emoji after them.
TEST(EmojiPickerSections, HoldSlacksEmojiByGroupAndTheSearchReadsNames)
{
    const QList<chat_ui::EmojiCategory> &categories = chat_ui::emojiCategories();
    ASSERT_EQ(categories.size(), 10);
    const auto names = [](const chat_ui::EmojiCategory &category) {
        QStringList out;
        for (const int index : category.emojis)
            out << chat_ui::reactionNameOf(emoji::EmojiEntry(index));
        return out;
    };
    EXPECT_TRUE(categories.at(0).emojis.isEmpty());
    EXPECT_TRUE(categories.at(1).emojis.isEmpty());
    const QStringList people = names(categories.at(2));
    EXPECT_TRUE(people.contains(QStringLiteral("grinning"))) << qPrintable(people.mid(0, 5).join(u','));
    EXPECT_TRUE(people.contains(QStringLiteral("+1"))) << qPrintable(people.mid(150, 40).join(u','));
    for (const int index : categories.at(2).emojis)
        EXPECT_FALSE(emoji::EmojiEntry(index).codePoints().contains(QLatin1String("1F3FB"))) << index;
    EXPECT_TRUE(names(categories.at(6)).contains(QStringLiteral("tada")));
    EXPECT_FALSE(names(categories.at(9)).isEmpty());
    for (const chat_ui::EmojiCategory &category : categories.mid(2))
        for (const QString &name : names(category))
            EXPECT_FALSE(name.isEmpty()) << qPrintable(category.title);

    chat_ui::EmojiGrid grid(nullptr);
    grid.resize(358, 300);
    MessageEmojiEntity party;
    party.slackEmoji = {QStringLiteral("party-parrot"), QStringLiteral("https://emoji.slack-edge.com/parrot.gif")};
    MessageEmojiEntity alias;
    alias.slackEmoji = {QStringLiteral("yay"), QStringLiteral("alias:tada")};
    grid.setCustomEmojis({party, alias});
    grid.setFrequentlyUsed({QStringLiteral("yay"), QStringLiteral("+1"), QStringLiteral("nothing-of-that-name")});
    EXPECT_EQ(grid.sectionTitles().mid(0, 3),
              (QStringList{QStringLiteral("Frequently Used"), QStringLiteral("Custom"), QStringLiteral("Smiley & People")}));
    EXPECT_EQ(grid.namesIn(QStringLiteral("Frequently Used")),
              (QStringList{QStringLiteral("yay"), QStringLiteral("+1"), QStringLiteral("nothing-of-that-name")}));
    EXPECT_EQ(grid.namesIn(QStringLiteral("Custom")), (QStringList{QStringLiteral("party-parrot"), QStringLiteral("yay")}));
    grid.setFilter(QStringLiteral("PARTY"));
    EXPECT_EQ(grid.sectionTitles(), QStringList{QStringLiteral("Search result")});
    EXPECT_EQ(grid.namesIn(QStringLiteral("Search result")),
              (QStringList{QStringLiteral("partying_face"), QStringLiteral("tada"), QStringLiteral("party-parrot")}));
    grid.setFilter(QString());
    grid.setFrequentlyUsed({});
    EXPECT_EQ(grid.sectionTitles().first(), QStringLiteral("Custom")) << "an empty section takes no room";
}

TEST(ReactionTooltip, NamesYouFirstThenTheKnownMembersInTheReactionsOrder)
{
    QList<MessageMemberEntity> members;
    for (const auto &[id, name] : {std::pair{"U1", "Kim"}, std::pair{"U2", "Lena"}, std::pair{"U3", "Priya"}}) {
        MessageMemberEntity member;
        member.slackMember.id = QString::fromLatin1(id);
        member.slackMember.profile = SlackMessageMemberProfileEntity{};
        member.slackMember.profile->displayName = QString::fromLatin1(name);
        members << member;
    }
    struct Row {
        QStringList users;
        QString me;
        QString shown;
    };
    const Row rows[] = {
        {{"U2", "U1", "U0ME"}, "U0ME", "You, Lena, Kim"},
        {{"U3", "U9", "U1"}, "U0ME", "Priya, Kim"},
        {{"U0ME"}, "U0ME", "You"},
        {{"U1"}, "", "Kim"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(chat_ui::reactionTooltipText(row.users, row.me, members), row.shown) << qPrintable(row.users.join(u','));
}

TEST(FrequentEmoji, TheNewestFirstWithoutRepeatsAndAtMostTwentySeven)
{
    EXPECT_EQ(withFrequentEmoji({}, QStringLiteral("tada")), QStringList{QStringLiteral("tada")});
    EXPECT_EQ(withFrequentEmoji({QStringLiteral("eyes"), QStringLiteral("tada"), QStringLiteral("+1")}, QStringLiteral("tada")),
              (QStringList{QStringLiteral("tada"), QStringLiteral("eyes"), QStringLiteral("+1")}));
    QStringList full;
    for (int i = 0; i < 27; ++i)
        full << QStringLiteral("e%1").arg(i);
    const QStringList next = withFrequentEmoji(full, QStringLiteral("new"));
    EXPECT_EQ(next.size(), 27);
    EXPECT_EQ(next.first(), QStringLiteral("new"));
    EXPECT_EQ(next.last(), QStringLiteral("e25"));
}
