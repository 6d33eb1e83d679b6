/*
 * Checks the model behind an inbox tile: which chips a suggestion shows, what the head of a group
 * shows beyond its members, and the text of a linked task's time chip. The tile tests fill
 * InboxTileInputs, whose item and group point to local objects that must outlive the call, pass a
 * fixed now and read the resulting model. They then change the inputs and build a second model to
 * compare the two situations.
 */
#include "app/features/inbox/ui/inbox_item_tile.h"
#include "app/features/inbox/ui/linked_tasks_card.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::inbox;
using namespace quorin::inbox_ui;

namespace {

QDateTime tileAt(int d, int h, int m = 0) { return QDateTime(QDate(2025, 3, d), QTime(h, m)); }

// The items share the thread t; the type is what varies the logo between Gmail and Outlook.
InboxEntity mailItem(const QString &id, const QDateTime &date, MailEntityType type = MailEntityType::google)
{
    InboxEntity item;
    item.id = id;
    item.title = QStringLiteral("Title ") + id;
    item.description = QStringLiteral("Please pay the invoice by Friday");
    LinkedMailEntity mail;
    mail.fromName = QStringLiteral("Anna");
    mail.messageId = id;
    mail.threadId = QStringLiteral("t");
    mail.date = date;
    mail.type = type;
    item.linkedMail = mail;
    return item;
}

QList<InboxChip::Kind> kinds(const InboxTileModel &model)
{
    QList<InboxChip::Kind> out;
    for (const InboxChip &chip : model.chips)
        out << chip.kind;
    return out;
}

} // namespace

TEST(InboxTile, SuggestionChipsReadTheStoredAsapDateAsNoDate)
{
    const QDateTime now = tileAt(5, 10, 7);
    InboxEntity item = mailItem(QStringLiteral("m1"), tileAt(5, 9));
    auto suggestion = std::make_shared<InboxSuggestionEntity>();
    suggestion->reason = InboxSuggestionReason::urgent;
    suggestion->isAsap = true;
    suggestion->targetDate = asapTargetDate();
    // The item shares this object, so the targetDate set further down reaches the next model
    // without assigning the suggestion again.
    item.suggestion = suggestion;
    InboxTileInputs inputs;
    inputs.item = &item;
    inputs.isSuggestionRow = true;

    InboxTileModel model = inboxTileModel(inputs, now);
    EXPECT_EQ(kinds(model), QList<InboxChip::Kind>{InboxChip::Kind::reason}) << "no date chip for the ASAP sentinel";
    EXPECT_EQ(model.chips[0].text, QStringLiteral("Urgent"));
    // The reason chip's slot starts at the next quarter hour, not in the year 1000.
    const SuggestedSlot slot = suggestedSlot(suggestedDateOf(*suggestion), false, std::nullopt, now);
    EXPECT_EQ(slot.start, tileAt(5, 10, 15));
    // Neither a length nor a default is given, so the slot lasts an hour from 10:15.
    EXPECT_EQ(slot.end, tileAt(5, 11, 15));

    // ASAP with a real date: an orange "ASAP" chip; a linked task adds its count.
    suggestion->targetDate = tileAt(6, 9);
    inputs.linkedTaskCount = 2;
    model = inboxTileModel(inputs, now);
    // The order is part of the check: reason, date, linked. The first model had no linked chip, as
    // no count was set for it.
    EXPECT_EQ(kinds(model), (QList<InboxChip::Kind>{InboxChip::Kind::reason, InboxChip::Kind::date, InboxChip::Kind::linked}));
    EXPECT_EQ(model.chips[1].text, QStringLiteral("ASAP"));
    EXPECT_EQ(model.chips[1].fill, QColor(0xFF, 0x98, 0x00));
    EXPECT_EQ(model.chips[2].text, QStringLiteral("2"));
    EXPECT_TRUE(model.snippet.has_value()) << "suggestion rows show the snippet";
}

TEST(InboxTile, GroupHeadsCarryTheSourceAndTheGroupsTimeRange)
{
    const QDateTime now = tileAt(5, 12);
    const InboxEntity newer = mailItem(QStringLiteral("m2"), tileAt(5, 9, 40), MailEntityType::microsoft);
    const InboxEntity older = mailItem(QStringLiteral("m1"), tileAt(5, 9, 5));
    const QList<InboxEntity> group{newer, older};
    InboxTileInputs inputs;
    // The time range comes from the group, not from this item: the head is the older mail, yet its
    // label runs from 9:05 to 9:40. The logo does follow the item, google here and microsoft for
    // the member below.
    inputs.item = &older;
    inputs.group = &group;
    inputs.isGroupHead = true;
    const InboxTileModel head = inboxTileModel(inputs, now);
    EXPECT_EQ(head.timeLabel, QString::fromUtf8("9:05 AM – 9:40 AM"));
    ASSERT_EQ(head.sources.size(), 1);
    EXPECT_EQ(head.sources[0].logo, QStringLiteral("assets/logos/logo_gmail.png"));
    EXPECT_FALSE(head.snippet) << "day rows outside search show no snippet";
    EXPECT_TRUE(head.chips.isEmpty());

    inputs.item = &newer;
    inputs.isGroupHead = false;
    const InboxTileModel member = inboxTileModel(inputs, now);
    EXPECT_FALSE(member.isGroupHead);
    EXPECT_EQ(member.sources[0].logo, QStringLiteral("assets/logos/logo_outlook.png"));
    // Both heights are taken at the same width of 280, so the difference comes from the content;
    // the exact heights are not checked.
    EXPECT_LT(inboxTileHeight(member, 280), inboxTileHeight(head, 280)) << "only the head shows the source line";

    // A direct message is named without "#"; a channel with it.
    InboxEntity message;
    message.id = QStringLiteral("c");
    message.title = QStringLiteral("hi");
    LinkedMessageEntity linked;
    linked.channelName = QStringLiteral("general");
    linked.isDm = false;
    message.linkedMessage = linked;
    EXPECT_EQ(inboxItemSources(message)[0].label, QStringLiteral("#general"));
    message.linkedMessage->isDm = true;
    message.linkedMessage->channelName = QStringLiteral("Anna");
    EXPECT_EQ(inboxItemSources(message)[0].label, QStringLiteral("Anna"));
}

// The time chip of a linked task: the date in this year's or another year's form, then
// the whole days, hours and minutes of its length, each left out at zero.
TEST(InboxTile, LinkedTaskTimeChipReadsTheDateAndTheLength)
{
    // The year of now decides the form: a task on the same day still reads Mar 5 and not Today.
    const QDateTime now = tileAt(5, 8);
    struct Case {
        const char *name;
        QDateTime start;
        QDateTime end;
        // All-day tasks leave out the clock time; midnight to the next midnight counts as 1d.
        bool allDay;
        QString text;
    } cases[] = {
        {"timed this year", tileAt(5, 10), tileAt(5, 11, 30), false, QStringLiteral("Mar 5, 10:00 AM, 1h 30m")},
        {"all day this year", tileAt(5, 0), tileAt(6, 0), true, QStringLiteral("Mar 5, 1d")},
        {"all day another year", QDateTime(QDate(2024, 3, 5), QTime(0, 0)), QDateTime(QDate(2024, 3, 6), QTime(0, 0)),
         true, QStringLiteral("2024 Mar 5, 1d")},
        {"timed another year", QDateTime(QDate(2024, 3, 5), QTime(15, 5)), QDateTime(QDate(2024, 3, 5), QTime(15, 50)),
         false, QStringLiteral("2024 Mar 5, 3:05 PM, 45m")},
        {"no length", tileAt(5, 10), tileAt(5, 10), false, QStringLiteral("Mar 5, 10:00 AM")},
        {"days and minutes", tileAt(5, 10), tileAt(7, 10, 5), false, QStringLiteral("Mar 5, 10:00 AM, 2d 5m")},
        {"end before start", tileAt(5, 10), tileAt(5, 9), false, QStringLiteral("Mar 5, 10:00 AM, 23h")},
    };
    // The parts come from one length: March 5 10:00 to March 7 10:05 gives 2d 5m, with the zero
    // hours left out. An end one hour before the start reads 23h, a day less that hour.
    for (const Case &each : cases)
        EXPECT_EQ(linkedTaskTimeText(each.start, each.end, each.allDay, now), each.text) << each.name;
}
