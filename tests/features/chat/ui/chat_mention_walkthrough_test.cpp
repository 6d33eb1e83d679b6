// Mentions of conversations from the composer of the started program, signed out: "@"
// and the start of a channel's name offer the channel after the people and groups, the
// pick writes "#" and its name, and the sent message names the channels by their ids.

#include "app/features/chat/ui/composer/message_composer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/features/chat/ui/chat_walkthrough.h"

using namespace quorin;
using namespace quorin::chat_walkthrough;
using namespace std::chrono_literals;

namespace {

QStringList offered(chat_ui::MessageComposer *composer)
{
    QStringList shown;
    for (const chat_ui::MentionCandidate &candidate : composer->mentionPopup()->candidates())
        shown << candidate.kind + u':' + candidate.label;
    return shown;
}

QString highlightedLabel(chat_ui::MessageComposer *composer)
{
    const chat_ui::MentionPopup *popup = composer->mentionPopup();
    return popup->candidates().value(popup->highlighted()).label;
}

// The ids of the elements of `type` in the message's blocks, in order.
QStringList elementIds(const MessageEntity &message, const QString &type, const QString &key)
{
    QStringList ids;
    const std::function<void(const QJsonValue &)> walk = [&](const QJsonValue &value) {
        if (value.isArray()) {
            for (const QJsonValue &item : value.toArray())
                walk(item);
            return;
        }
        const QJsonObject object = value.toObject();
        if (object.value(QStringLiteral("type")).toString() == type)
            ids << object.value(key).toString();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (it->isArray() || it->isObject())
                walk(*it);
    };
    walk(messageEntityToJson(message).value(QStringLiteral("_slackMessage")).toObject().value(QStringLiteral("blocks")));
    return ids;
}

} // namespace

TEST_F(ChatWalkthrough, AChannelPickedFromTheMentionListIsSentAsAMentionOfThatChannel)
{
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    chat_ui::ChatChannelView *view = openConversation(program.screen, QStringLiteral("C1001"));
    ASSERT_TRUE(view);
    chat_ui::MessageComposer *composer = view->composer();
    chat_ui::ComposerEdit *editor = composer->editor();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton);

    // "@ra": the random channel, after "#".
    QTest::keyClicks(editor, QStringLiteral("Notes in @ra"));
    ASSERT_TRUE(test::spinUntil([&] { return composer->mentionPopup()->isVisible(); }, 5s));
    EXPECT_EQ(offered(composer), QStringList{"channel:random"});
    grabStep(program.window, QStringLiteral("mention-01-channel-offered"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(composer->mentionPopup()->isVisible());
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Notes in \u200B#random\u200B "));
    EXPECT_EQ(editor->textCursor().position(), editor->toPlainText().size());

    // "@des": the design team group first, then the design channel; Down moves to the
    // channel, Up back to the group, Down again, and Enter picks the channel.
    QTest::keyClicks(editor, QStringLiteral("and @des"));
    ASSERT_TRUE(test::spinUntil([&] { return composer->mentionPopup()->isVisible(); }, 5s));
    EXPECT_EQ(offered(composer), (QStringList{"group:design-team", "channel:design"}));
    EXPECT_EQ(highlightedLabel(composer), "design-team");
    for (const auto &[key, expected] : {std::pair{Qt::Key_Down, "design"}, std::pair{Qt::Key_Up, "design-team"},
                                        std::pair{Qt::Key_Down, "design"}}) {
        QTest::keyClick(editor, key);
        EXPECT_EQ(highlightedLabel(composer), QLatin1String(expected));
    }
    grabStep(program.window, QStringLiteral("mention-02-group-and-channel"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Notes in \u200B#random\u200B and \u200B#design\u200B "));
    QStringList picked;
    for (const MessageChannelEntity &channel : composer->pickedChannels)
        picked << channel.slackChannel->id.value_or(QString());
    EXPECT_EQ(picked, (QStringList{"C1003", "C1002"}));
    EXPECT_TRUE(composer->pickedMembers.isEmpty());
    EXPECT_TRUE(composer->pickedGroups.isEmpty());

    // And a person, typed after the channels: the text before keeps its mentions.
    QTest::keyClicks(editor, QStringLiteral("cc @le"));
    ASSERT_TRUE(test::spinUntil([&] { return composer->mentionPopup()->isVisible(); }, 5s));
    EXPECT_EQ(offered(composer), QStringList{"member:Lena"});
    QTest::keyClick(editor, Qt::Key_Return);
    grabStep(program.window, QStringLiteral("mention-03-composed"));

    // Sent: the channels go as channel mentions by id, the person as a user mention.
    QTest::keyClick(editor, Qt::Key_Return);
    chat_ui::ChannelHistoryList *history = view->history();
    ASSERT_TRUE(test::spinUntil([&] {
        const std::optional<MessageEntity> sent = shownMessage(history, QStringLiteral("Notes in"));
        return sent && !sent->slackMessage.isLocalTempMessage.value_or(false);
    }, 10s));
    EXPECT_TRUE(editor->toPlainText().isEmpty());
    const MessageEntity sent = *shownMessage(history, QStringLiteral("Notes in"));
    EXPECT_EQ(elementIds(sent, QStringLiteral("channel"), QStringLiteral("channel_id")), (QStringList{"C1003", "C1002"}))
        << qPrintable(QString::fromUtf8(QJsonDocument(messageEntityToJson(sent)).toJson()));
    EXPECT_EQ(elementIds(sent, QStringLiteral("user"), QStringLiteral("user_id")), QStringList{"U1004"});
    EXPECT_TRUE(elementIds(sent, QStringLiteral("usergroup"), QStringLiteral("usergroup_id")).isEmpty());
    grabStep(program.window, QStringLiteral("mention-04-sent"));

    // A direct message offers the channels too, never the broadcasts.
    view = openConversation(program.screen, QStringLiteral("D2001"));
    ASSERT_TRUE(view);
    composer = view->composer();
    QTest::mouseClick(composer->editor()->viewport(), Qt::LeftButton);
    QTest::keyClicks(composer->editor(), QStringLiteral("@"));
    ASSERT_TRUE(test::spinUntil([&] { return composer->mentionPopup()->isVisible(); }, 5s));
    const QStringList all = offered(composer);
    EXPECT_FALSE(all.contains(QStringLiteral("broadcast:here")));
    EXPECT_EQ(all.filter(QStringLiteral("channel:")), (QStringList{"channel:general", "channel:design", "channel:random"}));
}
