/*
 * Checks the path from stored inbox items to the rows on screen: grouping into sections, buckets
 * and threads, the filters by kind and by account, the choice and order of suggestion rows, and
 * the search. The helpers build small items in memory whose title is a short name, and ids() reads
 * these names back, so an expected list shows both what passed and in which order. mail() gives
 * its item a config row, chat() gives none, and withState() adds or changes one; the unread checks
 * depend on that difference. groupAt() puts the dates on one day, leaving the time as the variable
 * part.
 */
#include "app/features/inbox/ui/inbox_grouping.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::inbox;
using namespace quorin::inbox_ui;

namespace {

QDateTime groupAt(int h, int m = 0) { return QDateTime(QDate(2025, 3, 5), QTime(h, m)); }

// The title repeats the short id because ids() returns titles. The row carries a user and a date
// but no read state, so the labels decide whether the mail is unread until withState() sets it.
InboxEntity mail(const QString &id, const QDateTime &date, const QString &thread, QStringList labels = {})
{
    InboxEntity item;
    item.id = QStringLiteral("mail_google_a@x.test_") + id;
    item.title = id;
    LinkedMailEntity linked;
    linked.hostMail = QStringLiteral("a@x.test");
    linked.messageId = id;
    linked.threadId = thread;
    linked.date = date;
    linked.labelIds = labels;
    item.linkedMail = linked;
    InboxConfigEntity row;
    row.id = QStringLiteral("u_mail_google_") + id;
    row.userId = QStringLiteral("u");
    row.dateTime = date;
    item.config = row;
    return item;
}

// No config row is made, so the read state has to come from the conversation or from withState().
InboxEntity chat(const QString &ts, const QDateTime &date, const QString &channel, bool dm, bool tagged)
{
    InboxEntity item;
    item.id = QStringLiteral("message_slack_T1_") + channel + QLatin1Char('_') + ts;
    item.title = ts;
    LinkedMessageEntity linked;
    linked.teamId = QStringLiteral("T1");
    linked.channelId = channel;
    linked.messageId = ts;
    linked.date = date;
    linked.isDm = dm;
    linked.isUserTagged = tagged;
    item.linkedMessage = linked;
    return item;
}

// Works on its own copy, so the caller's item stays as it was. Both states are overwritten: an
// empty optional clears a state rather than keeping the old one.
InboxEntity withState(InboxEntity item, std::optional<bool> read, std::optional<bool> deleted)
{
    if (!item.config)
        item.config = InboxConfigEntity{};
    item.config->isRead = read;
    item.config->isDeleted = deleted;
    return item;
}

QStringList ids(const QList<InboxEntity> &items)
{
    QStringList out;
    for (const InboxEntity &item : items)
        out << item.title;
    return out;
}

SharedSuggestion suggestion(InboxSuggestionReason reason, std::optional<QDateTime> target)
{
    auto made = std::make_shared<InboxSuggestionEntity>();
    made->reason = reason;
    made->targetDate = target;
    return made;
}

} // namespace

TEST(InboxGrouping, SectionsBucketsAndThreadsNewestFirst)
{
    GroupingInputs inputs;
    // m1 and m3 share thread t1, and m2 from another thread stands between them in the input. The
    // expected order m1, m3, m2 therefore can't come from keeping the input order.
    inputs.items = {mail(QStringLiteral("m1"), groupAt(14, 30), QStringLiteral("t1")),
                    mail(QStringLiteral("m2"), groupAt(13, 0), QStringLiteral("t2")),
                    mail(QStringLiteral("m3"), groupAt(14, 0), QStringLiteral("t1")),
                    mail(QStringLiteral("m4"), groupAt(9, 0), QStringLiteral("t4")),
                    mail(QStringLiteral("old"), groupAt(7, 0), QStringLiteral("t5"))};
    // The oldest page ended at 8:00: older items are not shown; an item on a separator is in its bucket.
    inputs.separators = {groupAt(8, 0), groupAt(13, 0)};
    // Five items go in and four come out: m1, m3 and m2 lie between 12:00 and 15:00 and form noon,
    // m4 at 9:00 forms morning.
    const GroupedInboxItems grouped = groupInboxItems(inputs);
    ASSERT_EQ(grouped.size(), 2);
    EXPECT_EQ(grouped[0].section, TimeSectionOfDay::noon);
    EXPECT_EQ(grouped[1].section, TimeSectionOfDay::morning);
    // Thread t1 (m1, m3) before m2: groups by their oldest item, newest first.
    EXPECT_EQ(ids(flatItems(grouped)), (QStringList{QStringLiteral("m1"), QStringLiteral("m3"), QStringLiteral("m2"),
                                                    QStringLiteral("m4")}));
    EXPECT_EQ(groupOfItem(grouped, mail(QStringLiteral("m3"), groupAt(14), QStringLiteral("t1")).id)->size(), 2);

    inputs.separators.clear();
    EXPECT_TRUE(groupInboxItems(inputs).isEmpty()) << "without separators nothing shows";

    // In search mode everything falls into one section, grouped per message.
    inputs.separators = {groupAt(0, 0)};
    // The separator at 0:00 also admits the item from 7:00, and m1 and m3 no longer join by
    // thread, so five groups result.
    inputs.searchMode = true;
    const GroupedInboxItems search = groupInboxItems(inputs);
    ASSERT_EQ(search.size(), 1);
    // The items run from 7:00 to 14:30, so night is a fixed section for search and not derived
    // from their times.
    EXPECT_EQ(search[0].section, TimeSectionOfDay::night);
    EXPECT_EQ(search[0].buckets[0].groups.size(), 5);
}

TEST(InboxGrouping, ItemFiltersAndTheUnreadSnapshot)
{
    // u and r carry the same UNREAD label; the row of r says read and wins over the label.
    const InboxEntity unreadMail = mail(QStringLiteral("u"), groupAt(10), QStringLiteral("t"), {QStringLiteral("UNREAD")});
    const InboxEntity readByRow = withState(mail(QStringLiteral("r"), groupAt(10), QStringLiteral("t2"), {QStringLiteral("UNREAD")}), true, {});
    const InboxEntity deleted = withState(mail(QStringLiteral("d"), groupAt(10), QStringLiteral("t3")), {}, true);
    const InboxEntity message = chat(QStringLiteral("1.1"), groupAt(10), QStringLiteral("D1"), true, false);
    // With no channels known, no read state can be looked up for the chat item, which is why 1.1
    // is missing from the unread case.
    const QList<MessageChannelEntity> none;
    struct Case {
        InboxFilterType filter;
        QStringList shown;
    };
    const QList<InboxEntity> items{unreadMail, readByRow, deleted, message};
    const Case cases[] = {{InboxFilterType::all, {QStringLiteral("u"), QStringLiteral("r"), QStringLiteral("1.1")}},
                          {InboxFilterType::unread, {QStringLiteral("u")}},
                          {InboxFilterType::chat, {QStringLiteral("1.1")}},
                          {InboxFilterType::mail, {QStringLiteral("u"), QStringLiteral("r")}},
                          {InboxFilterType::deleted, {QStringLiteral("d")}}};
    for (const Case &c : cases) {
        QStringList shown;
        for (const InboxEntity &item : items) {
            if (passesItemFilter(item, c.filter, std::nullopt, none))
                shown << item.title;
        }
        EXPECT_EQ(shown, c.shown) << int(c.filter);
    }
    // Under a snapshot an item read or deleted since stays, a new one does not come in.
    const QStringList snapshot{QStringLiteral("u")};
    EXPECT_TRUE(passesItemFilter(withState(unreadMail, true, true), InboxFilterType::unread, snapshot, none));
    EXPECT_FALSE(passesItemFilter(mail(QStringLiteral("new"), groupAt(11), QStringLiteral("t9"), {QStringLiteral("UNREAD")}),
                                  InboxFilterType::unread, snapshot, none));
    // A chat item whose conversation is unknown is read unless its row says otherwise.
    EXPECT_FALSE(isInboxItemUnread(message, none));
    EXPECT_TRUE(isInboxItemUnread(withState(message, false, {}), none));
}

TEST(InboxGrouping, AccountFilters)
{
    InboxUser user;
    user.slackAccounts.insert(QStringLiteral("T1"), QStringLiteral("me@x.test"));
    const InboxEntity dm = chat(QStringLiteral("1"), groupAt(10), QStringLiteral("D1"), true, false);
    const InboxEntity channel = chat(QStringLiteral("2"), groupAt(10), QStringLiteral("C1"), false, false);
    const InboxEntity mention = chat(QStringLiteral("3"), groupAt(10), QStringLiteral("C1"), false, true);
    EXPECT_TRUE(passesAccountFilters(dm, user)) << "a DM without an entry is shown";
    EXPECT_FALSE(passesAccountFilters(channel, user)) << "a channel message without an entry needs a mention";
    EXPECT_TRUE(passesAccountFilters(mention, user));
    user.channelFilterTypes.insert(QStringLiteral("T1me@x.test"), MessageInboxFilterType::all);
    EXPECT_TRUE(passesAccountFilters(channel, user));
    user.dmFilterTypes.insert(QStringLiteral("T1me@x.test"), MessageInboxFilterType::none);
    EXPECT_FALSE(passesAccountFilters(dm, user));
    // A workspace with no connected account lets its items pass.
    EXPECT_TRUE(passesAccountFilters(chat(QStringLiteral("4"), groupAt(10), QStringLiteral("C1"), false, false), InboxUser{}));

    const InboxEntity labelled = mail(QStringLiteral("m"), groupAt(10), QStringLiteral("t"), {QStringLiteral("L1")});
    user.mailFilterTypes.insert(QStringLiteral("a@x.test"), MailInboxFilterType::withSpecificLables);
    EXPECT_FALSE(passesAccountFilters(labelled, user)) << "no chosen labels hides the account's mails";
    user.mailFilterLabelIds.insert(QStringLiteral("a@x.test"), {QStringLiteral("L1")});
    EXPECT_TRUE(passesAccountFilters(labelled, user));
    // Replaces the type under the same key. The chosen labels are still stored, and none hides the
    // mail despite its matching label.
    user.mailFilterTypes.insert(QStringLiteral("a@x.test"), MailInboxFilterType::none);
    EXPECT_FALSE(passesAccountFilters(labelled, user));
}

TEST(InboxGrouping, SuggestionRowsFilterAndSort)
{
    using R = InboxSuggestionReason;
    const auto item = [](const QString &name, const QDateTime &date, R reason, std::optional<QDateTime> target) {
        InboxEntity made = mail(name, date, name);
        made.suggestion = suggestion(reason, target);
        return made;
    };
    // Two entries are expected in no case: "none" has a suggestion whose reason is none, "plain"
    // has no suggestion at all.
    const QList<InboxEntity> items{item(QStringLiteral("review"), groupAt(10), R::need_review, groupAt(18)),
                                   item(QStringLiteral("urgent"), groupAt(10), R::urgent, std::nullopt),
                                   item(QStringLiteral("important"), groupAt(9), R::important, groupAt(12)),
                                   item(QStringLiteral("action"), groupAt(11), R::action_required, groupAt(15)),
                                   item(QStringLiteral("none"), groupAt(12), R::none, groupAt(8)),
                                   mail(QStringLiteral("plain"), groupAt(12), QStringLiteral("p"))};
    struct Case {
        // The filters are steps on a scale, not exact matches: important also admits urgent, and
        // actionRequired admits both along with its own reason. need_review shows under all.
        InboxSuggestionFilterType filter;
        // By date, action at 11:00 leads, urgent and review tie at 10:00 and go by reason, and
        // important at 9:00 ends the list. By due, the targets run 12:00, 15:00, 18:00, then the
        // item without one.
        InboxSuggestionSortType sort;
        QStringList expected;
    };
    const Case cases[] = {
        // Recent first; the same time goes by importance.
        {InboxSuggestionFilterType::all, InboxSuggestionSortType::date,
         {QStringLiteral("action"), QStringLiteral("urgent"), QStringLiteral("review"), QStringLiteral("important")}},
        // Earliest due first; the undated one last.
        {InboxSuggestionFilterType::all, InboxSuggestionSortType::due,
         {QStringLiteral("important"), QStringLiteral("action"), QStringLiteral("review"), QStringLiteral("urgent")}},
        {InboxSuggestionFilterType::all, InboxSuggestionSortType::importance,
         {QStringLiteral("urgent"), QStringLiteral("important"), QStringLiteral("action"), QStringLiteral("review")}},
        {InboxSuggestionFilterType::urgent, InboxSuggestionSortType::date, {QStringLiteral("urgent")}},
        {InboxSuggestionFilterType::important, InboxSuggestionSortType::importance,
         {QStringLiteral("urgent"), QStringLiteral("important")}},
        {InboxSuggestionFilterType::actionRequired, InboxSuggestionSortType::importance,
         {QStringLiteral("urgent"), QStringLiteral("important"), QStringLiteral("action")}},
        {InboxSuggestionFilterType::none, InboxSuggestionSortType::date, {}},
    };
    for (const Case &c : cases) {
        const QList<InboxEntity> rows = suggestionRows(items, c.filter, c.sort);
        EXPECT_EQ(ids(rows), c.expected) << int(c.filter) << " " << int(c.sort);
        // The helper above sets no isSuggestion; the rows have to come back with it set, and an
        // empty value counts as false.
        for (const InboxEntity &row : rows)
            EXPECT_TRUE(row.isSuggestion.value_or(false));
    }
    // Under Sort by importance equal reasons and times fall back to the due date.
    const QList<InboxEntity> tied{item(QStringLiteral("undated"), groupAt(10), R::urgent, std::nullopt),
                                  item(QStringLiteral("dated"), groupAt(10), R::urgent, groupAt(20))};
    EXPECT_EQ(ids(suggestionRows(tied, InboxSuggestionFilterType::all, InboxSuggestionSortType::importance)),
              (QStringList{QStringLiteral("dated"), QStringLiteral("undated")}));
}

// The search compares folded texts made once per row: any case, the sender of a mail, a
// channel's "#name", and a conversation group's channel for each of its rows.
TEST(InboxGrouping, SearchMatchesFoldedTextsAndLabels)
{
    // The words are spread over title, sender and description, so the query that hits tells which
    // of the texts was searched.
    InboxEntity fromBo = mail(QStringLiteral("Figures"), groupAt(9), QStringLiteral("t1"));
    fromBo.linkedMail->fromName = QStringLiteral("Bo Ärlig");
    fromBo.description = QStringLiteral("The STRASSE plan");
    InboxEntity inChannel = chat(QStringLiteral("1.1"), groupAt(9), QStringLiteral("C1"), false, false);
    // Searched as #general: #gen is found at its start, while #eneral is not, since the # stands
    // directly before the g.
    inChannel.linkedMessage->channelName = QStringLiteral("general");
    InboxEntity inDm = chat(QStringLiteral("1.2"), groupAt(9), QStringLiteral("D1"), true, false);
    inDm.linkedMessage->channelName = QStringLiteral("general");
    // Two names for one channel: when the group is passed, the head's "design" is searched in
    // place of this row's "own".
    InboxEntity inGroup = chat(QStringLiteral("1.3"), groupAt(9), QStringLiteral("C2"), false, false);
    inGroup.linkedMessage->channelName = QStringLiteral("own");
    InboxEntity groupHead = chat(QStringLiteral("1.4"), groupAt(9), QStringLiteral("C2"), false, false);
    groupHead.linkedMessage->channelName = QStringLiteral("design");
    const QList<InboxEntity> group{groupHead, inGroup};
    // Capitals after a plain start, and a capital before a letter beyond ASCII.
    InboxEntity late = mail(QStringLiteral("notes from the BOARD meeting"), groupAt(9), QStringLiteral("t2"));
    late.description = QStringLiteral("See you in ZÜRICH");
    // Texts beyond ASCII whose folding changes only their capitals A to Z, and texts that
    // fold further: accents, quotes, emoji, Greek, a capital beyond the Basic Multilingual
    // Plane, the Kelvin sign.
    InboxEntity accented = mail(QStringLiteral("Notes: \u201cDéjà vu\u201d at the café \U0001F389"), groupAt(9), QStringLiteral("t3"));
    accented.description = QStringLiteral("été");
    accented.linkedMail->fromName = QStringLiteral("ΣΟΦΊΑ");
    // The Kelvin sign folds to k, U+10400 to U+10428 and É to é, which is why "5 k," and "été"
    // both hit this title.
    InboxEntity beyond = mail(QStringLiteral("Temperature 5 \u212A, \U00010400 and ÉTÉ"), groupAt(9), QStringLiteral("t4"));

    struct Case {
        // The query is folded like the texts, so capitals on either side don't matter. Accents do:
        // "cafe" misses "café", since folding changes case and strips nothing.
        QString query;
        const InboxEntity *item;
        const QList<InboxEntity> *group;
        bool shown;
    };
    const Case cases[] = {
        {QStringLiteral("figURES"), &fromBo, nullptr, true},
        {QStringLiteral("ärl"), &fromBo, nullptr, true},
        {QStringLiteral("strasse plan"), &fromBo, nullptr, true},
        {QStringLiteral("figures!"), &fromBo, nullptr, false},
        {QStringLiteral("#gen"), &inChannel, nullptr, true},
        {QStringLiteral("#general"), &inChannel, nullptr, true},
        {QStringLiteral("#eneral"), &inChannel, nullptr, false},
        {QStringLiteral("#gen"), &inDm, nullptr, false},
        {QStringLiteral("neral"), &inDm, nullptr, true},
        {QStringLiteral("design"), &inGroup, &group, true},
        {QStringLiteral("own"), &inGroup, &group, false},
        {QStringLiteral("own"), &inGroup, nullptr, true},
        {QStringLiteral("the board"), &late, nullptr, true},
        {QStringLiteral("notes from"), &late, nullptr, true},
        {QStringLiteral("in zürich"), &late, nullptr, true},
        {QStringLiteral("See You IN"), &late, nullptr, true},
        {QStringLiteral("DÉJÀ VU"), &accented, nullptr, true},
        {QStringLiteral("\u201cdéjà vu\u201d"), &accented, nullptr, true},
        {QStringLiteral("café \U0001F389"), &accented, nullptr, true},
        {QStringLiteral("cafe"), &accented, nullptr, false},
        {QStringLiteral("ÉTÉ"), &accented, nullptr, true},
        {QStringLiteral("σοφία"), &accented, nullptr, true},
        {QStringLiteral("ΣΟΦ"), &accented, nullptr, true},
        {QStringLiteral("été"), &beyond, nullptr, true},
        {QStringLiteral("5 k,"), &beyond, nullptr, true},
        {QStringLiteral("\U00010428 and"), &beyond, nullptr, true},
        {QStringLiteral("\u212Aelvin"), &late, nullptr, false},
        {QStringLiteral("temperature 5 \u212A"), &beyond, nullptr, true},
        {QStringLiteral("NOTES FROM THE \u212A"), &late, nullptr, false},
        {QStringLiteral("meeting \u212A"), &late, nullptr, false},
        {QStringLiteral("BOAR\u212A"), &late, nullptr, false},
        {QStringLiteral("\u212Ai"), &beyond, nullptr, false},
    };
    // A Kelvin sign in a query becomes k as well, so the misses that hold one fail on the letters
    // around it: "notes from the k" is not in "notes from the board meeting".
    for (const Case &c : cases) {
        EXPECT_EQ(matchesInboxSearch(inboxSearchTexts(*c.item, c.group), InboxSearchQuery(c.query)), c.shown)
            << c.query.toStdString() << " on " << c.item->title.toStdString();
    }
}

// The search's texts are Qt's folding of every character: kept as they stand (only capitals
// A to Z then differ from the folding) or folded.
TEST(InboxGrouping, SearchTextsAreQtsFoldingOfEveryCharacter)
{
    InboxEntity item = mail(QStringLiteral("m"), groupAt(9), QStringLiteral("t"));
    // Gives the folded title a search compares against. With the kTitle bit set the title was kept
    // as it stands, so A to Z are lowered here first; without the bit it is taken as already
    // folded. Each call overwrites the title of the one captured item.
    const auto searched = [&item](const QString &text) {
        item.title = text;
        const InboxSearchTexts texts = inboxSearchTexts(item, nullptr);
        QString title = texts.title;
        if (texts.asIs & InboxSearchTexts::kTitle) {
            for (QChar &c : title) {
                // The two cases lie 32 apart, so A, 65, becomes a, 97. Other characters are left
                // alone, so a title kept as it stands although it needs more folding shows up as a
                // difference.
                if (c >= u'A' && c <= u'Z')
                    c = QChar(c.unicode() + (u'a' - u'A'));
            }
        }
        return title;
    };
    // Caps the output: the loop stops after five failures instead of reporting up to 1,112,064
    // code points.
    int wrong = 0;
    for (char32_t code = 0; code <= 0x10ffff && wrong < 5; ++code) {
        if (QChar::isSurrogate(code))
            continue;
        // The A needs plain lowering, and the é is beyond ASCII but already folded, so the
        // character between them alone decides whether more than A to Z has to change. Codes above
        // 0xFFFF become a surrogate pair here.
        const QString text = QStringLiteral("Ab ") + QString::fromUcs4(&code, 1) + QStringLiteral(" é");
        if (searched(text) != text.toCaseFolded()) {
            ++wrong;
            ADD_FAILURE() << "U+" << std::hex << unsigned(code);
        }
    }
    // Lone surrogates before and after the first character that folds, and at the end.
    const QString lone[] = {QString(QChar(0xd801)), QString(QChar(0xdc00)) + QStringLiteral("X"),
                            QStringLiteral("X") + QChar(0xd801) + QStringLiteral("Y") + QChar(0xdc00),
                            QString(QChar(0xd801)) + QChar(0xd801) + QChar(0xdc00), QStringLiteral("AB") + QChar(0xd801),
                            QStringLiteral("É") + QChar(0xdc00) + QChar(0xd801), QString(QChar(0xd801)) + QStringLiteral("Σé")};
    // In the fourth string a lone 0xd801 stands before a real pair: 0xd801 0xdc00 is U+10400,
    // which folds to U+10428, so the pair has to be recognised right after the lone half.
    for (const QString &text : lone)
        EXPECT_EQ(searched(text), text.toCaseFolded());
}
