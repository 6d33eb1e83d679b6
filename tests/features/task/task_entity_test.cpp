/*
 * Checks how tasks are written to JSON and read back, how copies of a task compare, and what the
 * derived getters return for tasks with few fields set. The second argument of taskToJson and
 * taskFromJson picks the form: true for the local one, false for the backend one, in which free
 * texts are encrypted. The backend tests rely on the passphrase that SetUp installs before each
 * test. The openssl command line tool serves as an independent second implementation of the
 * cipher.
 */
#include "app/core/encrypted_text.h"
#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/features/task/data/task_entity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// The fixture, the openssl child process and the direct encryptText call must all use this same
// value, or the texts of one side will not decrypt on the other.
const QString kPassphrase = QStringLiteral("task-test-passphrase");

class TaskRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        setEncryptionPassphrase(kPassphrase);
        // While signed out, taskStartAt can move sample dates to the current day; signing in keeps
        // the dates as stored.
        signedInNotifier().setValue(true);
    }
    // Only the sign-in flag is put back; the passphrase stays set.
    void TearDown() override { signedInNotifier().setValue(false); }
};

// Text that does not parse gives an empty object rather than an error, so a typo in a literal
// shows up as a row without keys.
QJsonObject object(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Runs `openssl enc` with the shared passphrase on `input`; empty output on failure.
QByteArray runOpenssl(const QStringList &arguments, const QByteArray &input)
{
    QProcess openssl;
    // The digest is named because openssl releases differ in their default, and another digest
    // would derive another key. -A keeps the base64 on one line in both directions, which suits a
    // JSON string value.
    QStringList all{QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-md"), QStringLiteral("md5"),
                    QStringLiteral("-a"), QStringLiteral("-A"), QStringLiteral("-pass"), QStringLiteral("env:QUORIN_TEST_PASS")};
    // The caller's extra arguments choose the direction: -d decrypts, an empty list encrypts.
    all << arguments;
    // setProcessEnvironment replaces the whole environment of the child, so start from a copy of
    // the current one and add the passphrase to it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORIN_TEST_PASS"), kPassphrase);
    openssl.setProcessEnvironment(environment);
    openssl.start(QStringLiteral("openssl"), all);
    // If openssl is not installed the result is empty, and the calling test fails rather than
    // being skipped.
    if (!openssl.waitForStarted(5000))
        return {};
    openssl.write(input);
    // The tool reads until end of input; without closing the channel it would keep waiting for
    // more until the timeout.
    openssl.closeWriteChannel();
    openssl.waitForFinished(10000);
    return openssl.exitCode() == 0 ? openssl.readAllStandardOutput() : QByteArray();
}

// Fills all six texts that the backend form encrypts: title and description of the task, title and
// sender of the mail, user and channel name of the message. Each call allocates new lists, so the
// tests compare single fields of two samples, not whole entities.
TaskEntity sampleTask()
{
    TaskEntity task;
    task.id = QStringLiteral("t-1");
    task.ownerId = QStringLiteral("u-1");
    // The emoji lies outside Latin-1, so a conversion through a one-byte encoding would lose it
    // and break the title comparisons.
    task.title = QStringLiteral("Quarterly report ✅");
    task.description = QStringLiteral("Numbers from finance");
    task.startAt = QDateTime(QDate(2025, 9, 13), QTime(4, 0), Qt::UTC);
    task.endAt = QDateTime(QDate(2025, 9, 13), QTime(5, 0), Qt::UTC);
    task.status = TaskStatus::done;
    LinkedMailEntity mail;
    mail.hostMail = QStringLiteral("me@example.com");
    mail.fromName = QStringLiteral("Dana Finance");
    mail.title = QStringLiteral("Q3 numbers");
    mail.messageId = QStringLiteral("m1");
    mail.threadId = QStringLiteral("th1");
    mail.date = QDateTime(QDate(2025, 9, 12), QTime(8, 0), Qt::UTC);
    // The list is const behind a shared pointer so that copies of the task can share it; a change
    // means building a new list.
    task.linkedMails = std::make_shared<const QList<LinkedMailEntity>>(QList<LinkedMailEntity>{mail});
    LinkedMessageEntity message;
    message.teamId = QStringLiteral("T1");
    message.channelId = QStringLiteral("C1");
    message.userId = QStringLiteral("U1");
    message.messageId = QStringLiteral("1726200000.000100");
    message.threadId = QStringLiteral("1726200000.000100");
    message.userName = QStringLiteral("Sam");
    message.channelName = QStringLiteral("general");
    message.date = QDateTime(QDate(2025, 9, 12), QTime(9, 0), Qt::UTC);
    task.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>(QList<LinkedMessageEntity>{message});
    return task;
}

} // namespace

TEST_F(TaskRecord, WritesTwentyKeysInOrderWithNullsAndUtcTimes)
{
    TaskEntity task;
    task.id = QStringLiteral("a");
    // Berlin is two hours ahead of UTC on this date, so 06:00 must be written as 04:00Z.
    task.startAt = QDateTime(QDate(2025, 9, 13), QTime(6, 0), QTimeZone("Europe/Berlin"));
    task.title = QString();
    const QJsonObject json = taskToJson(task, true);
    EXPECT_EQ(json.size(), 20);
    EXPECT_EQ(json.value("start_at").toString(), QStringLiteral("2025-09-13T04:00:00.000Z"));
    // value() returns undefined, not null, for a missing key, so this also proves that the key was
    // written.
    EXPECT_TRUE(json.value("title").isNull());
    EXPECT_TRUE(json.value("excluded_recurrence_date").isNull());
    EXPECT_EQ(json.value("linked_mails").toArray().size(), 0);
    EXPECT_EQ(json.value("status").toString(), QStringLiteral("none"));
}

TEST_F(TaskRecord, LocalFormReadsBackEveryStoredField)
{
    TaskEntity task = sampleTask();
    task.rrule = RecurrenceRule::fromString(QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE"));
    task.backgroundColor = QColor(QStringLiteral("#f44336"));
    task.reminders = std::make_shared<const QList<TaskReminder>>(QList<TaskReminder>{{QStringLiteral("popup"), 10}});
    task.excludedRecurrenceDate = std::make_shared<const QList<QDateTime>>(QList<QDateTime>{*task.startAt});
    task.editedRecurrenceTaskIds = std::make_shared<const QStringList>(QStringList{QStringLiteral("t-2")});
    const QJsonObject json = taskToJson(task, true);
    const TaskEntity back = taskFromJson(json, true);
    // Comparing the texts of two writes catches a field lost while reading; the direct comparisons
    // below also catch a loss while writing, for the fields they name. It needs no equality
    // between entities, whose lists are held by pointer.
    EXPECT_EQ(QJsonDocument(taskToJson(back, true)).toJson().toStdString(), QJsonDocument(json).toJson().toStdString());
    EXPECT_EQ(back.title, task.title);
    EXPECT_EQ(back.mails().at(0).fromName, QStringLiteral("Dana Finance"));
    // The time must come back as UTC and not be converted to the zone of the machine.
    EXPECT_EQ(back.messages().at(0).date.timeSpec(), Qt::UTC);
    EXPECT_EQ(back.rrule, task.rrule);
}

TEST_F(TaskRecord, BackendFormEncryptsExactlyTheFreeTexts)
{
    const QJsonObject json = taskToJson(sampleTask(), false);
    // Stop here if a list is empty, since everything below reads its first element.
    ASSERT_EQ(json.value("linked_mails").toArray().size(), 1);
    ASSERT_EQ(json.value("linked_messages").toArray().size(), 1);
    const QJsonObject mail = json.value("linked_mails").toArray().at(0).toObject();
    const QJsonObject message = json.value("linked_messages").toArray().at(0).toObject();
    const QStringList encrypted{json.value("title").toString(), json.value("description").toString(),
                                mail.value("title").toString(), mail.value("from_name").toString(),
                                message.value("user_name").toString(), message.value("channel_name").toString()};
    // Salted OpenSSL output starts with the bytes Salted__ followed by the salt, so the prefix
    // tells ciphertext from plain text without knowing the salt or decrypting.
    for (const QString &text : encrypted) {
        EXPECT_TRUE(QByteArray::fromBase64(text.toLatin1()).startsWith("Salted__")) << text.toStdString();
    }
    // The mail address and the channel id must stay readable in the backend form.
    EXPECT_EQ(mail.value("host_mail").toString(), QStringLiteral("me@example.com"));
    EXPECT_EQ(message.value("channel_id").toString(), QStringLiteral("C1"));
    const TaskEntity back = taskFromJson(json, false);
    EXPECT_EQ(back.title, sampleTask().title);
    EXPECT_EQ(back.messages().at(0).channelName, QStringLiteral("general"));
}

TEST_F(TaskRecord, EncryptedTitleInteroperatesWithOpensslBothWays)
{
    const QString ours = taskToJson(sampleTask(), false).value("title").toString();
    EXPECT_EQ(QString::fromUtf8(runOpenssl({QStringLiteral("-d")}, ours.toLatin1())), sampleTask().title);

    const QByteArray theirs = runOpenssl({}, QStringLiteral("From the shell ✓").toUtf8());
    // An empty result means that openssl failed; going on would test an empty description instead
    // of a foreign ciphertext.
    ASSERT_FALSE(theirs.isEmpty());
    // Only the description is replaced in an otherwise valid row, so a failed read points at the
    // text made by openssl.
    QJsonObject row = taskToJson(sampleTask(), false);
    // Trimming drops a line break that the tool may print after the base64, which is plain ASCII
    // and survives the Latin-1 conversion.
    row.insert(QStringLiteral("description"), QString::fromLatin1(theirs.trimmed()));
    EXPECT_EQ(taskFromJson(row, false).description, QStringLiteral("From the shell ✓"));
}

// Each row has one defect, and the whole read must throw rather than skip the field. A literal
// that failed to parse would become an empty row, which reads without error, so the test would
// notice it.
TEST_F(TaskRecord, MalformedRowsFailTheRead)
{
    const struct {
        const char *name;
        const char *json;
    } cases[] = {
        {"plain title in backend form", R"({"title": "not encrypted"})"},
        {"bad date", R"({"start_at": "yesterday"})"},
        {"repeated rule part", R"({"rrule": "FREQ=DAILY;FREQ=WEEKLY"})"},
        {"rule that is no rule", R"({"rrule": "FREQ=SOMETIMES"})"},
        {"mail without host", R"({"linked_mails": [{"message_id": "m", "thread_id": "t", "date": "2025-09-13T04:00:00.000Z"}]})"},
        {"mail without date", R"({"linked_mails": [{"host_mail": "h", "message_id": "m", "thread_id": "t"}]})"},
        {"message missing team", R"({"linked_messages": [{"channel_id": "c", "user_id": "u", "message_id": "m", "thread_id": "t", "date": "2025-09-13T04:00:00.000Z"}]})"},
        {"mail with plain sender", R"({"linked_mails": [{"host_mail": "h", "message_id": "m", "thread_id": "t", "from_name": "plain", "date": "2025-09-13T04:00:00.000Z"}]})"},
        {"wrong type", R"({"is_all_day": "yes"})"},
    };
    for (const auto &c : cases) {
        EXPECT_THROW(taskFromJson(object(c.json), false), Error) << c.name;
    }
}

// An absent, null or unknown status reads as none instead of throwing; the cancelled row shows
// that known names are still recognised.
TEST_F(TaskRecord, LenientReadsFollowTheirDefaults)
{
    const struct {
        const char *json;
        TaskStatus status;
    } statuses[] = {{R"({})", TaskStatus::none}, {R"({"status": null})", TaskStatus::none},
                    {R"({"status": "archived"})", TaskStatus::none}, {R"({"status": "cancelled"})", TaskStatus::cancelled}};
    for (const auto &c : statuses)
        EXPECT_EQ(taskFromJson(object(c.json), false).status, c.status) << c.json;

    // A mail row without "encrypted" keeps its stored title, but its sender is still decrypted.
    const QString sender = encryptText(QStringLiteral("Dana"), kPassphrase);
    QJsonObject mail = object(R"({"host_mail": "h", "message_id": "m", "thread_id": "t", "title": "kept", "date": "2025-09-13T04:00:00.000Z"})");
    mail.insert(QStringLiteral("from_name"), sender);
    const LinkedMailEntity read = linkedMailFromJson(mail, false);
    EXPECT_EQ(read.title, QStringLiteral("kept"));
    EXPECT_EQ(read.fromName, QStringLiteral("Dana"));
    // The local form writes "encrypted" true and still reads plain.
    EXPECT_EQ(linkedMailFromJson(linkedMailToJson(read, true), true).title, QStringLiteral("kept"));
    // An empty subject is null in both forms and reads back empty.
    LinkedMailEntity empty = read;
    empty.title.clear();
    // An empty subject must not be encrypted in the backend form: even empty input yields a salt
    // header and a padding block, so the value would no longer be null.
    for (bool local : {true, false}) {
        const QJsonObject json = linkedMailToJson(empty, local);
        EXPECT_TRUE(json.value("title").isNull());
        EXPECT_TRUE(linkedMailFromJson(json, local).title.isEmpty());
    }
}

TEST_F(TaskRecord, CopiesShareListsAndCompareByIdentity)
{
    const TaskEntity task = sampleTask();
    TaskChanges done;
    done.status = TaskStatus::done;
    const TaskEntity a = copyTask(task, done);
    const TaskEntity b = copyTask(task, done);
    EXPECT_TRUE(a.locallyChanged);
    // Both copies come from the same task with the same changes, so they point to the same lists
    // and compare equal.
    EXPECT_EQ(a, b);
    TaskChanges newList;
    newList.reminders = std::make_shared<const QList<TaskReminder>>();
    TaskEntity withEmpty = task;
    withEmpty.reminders = std::make_shared<const QList<TaskReminder>>();
    // Both reminder lists are empty, but they are separate objects, and the two copies do not
    // count as equal.
    EXPECT_FALSE(copyTask(task, newList) == copyTask(withEmpty, {}));

    TaskEntity recurring = task;
    recurring.rrule = RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY"));
    recurring.recurringTaskId = QStringLiteral("m");
    TaskChanges clear;
    clear.clearRrule = true;
    clear.clearRecurringTaskId = true;
    // A clear flag wins over a value given in the same changes: the copy ends up without a
    // recurringTaskId, not with "other".
    clear.recurringTaskId = QStringLiteral("other");
    const TaskEntity cleared = copyTask(recurring, clear);
    EXPECT_FALSE(cleared.rrule);
    EXPECT_FALSE(cleared.recurringTaskId);
}

// Without dates the getters return fallbacks that callers must not take for real data: the display
// start is local midnight of 1 January 1000, the calendar id is a fixed text, and the task counts
// as overdue although it has no start.
TEST_F(TaskRecord, DerivedValuesOfAnUndatedTask)
{
    const TaskEntity task;
    EXPECT_FALSE(taskStartAt(task));
    EXPECT_EQ(taskDisplayStart(task), QDate(1000, 1, 1).startOfDay(Qt::LocalTime));
    EXPECT_TRUE(isTaskOverdue(task));
    EXPECT_EQ(taskCalendarId(task), QStringLiteral("taskCalendarId"));
    EXPECT_EQ(taskKey(task), QString());
}

TEST_F(TaskRecord, LinkedGoogleAllDayEventDecidesAllDay)
{
    TaskEntity task;
    task.isAllDay = false;
    // A Google event whose start has "date" instead of a time lasts all day, and this overrides
    // the task's own isAllDay of false. The end date is exclusive, so 15 to 16 September covers
    // one day.
    task.linkedEvent = std::make_shared<const LinkedEvent>(LinkedEvent{object(
        R"({"calendarType": "google", "calendar": {"id": "cal", "email": "me@example.com"},
            "googleEvent": {"id": "ev", "summary": "Offsite", "start": {"date": "2025-09-15"}, "end": {"date": "2025-09-16"}}})")});
    EXPECT_TRUE(taskIsAllDay(task));
    EXPECT_EQ(taskDisplayTitle(task), QStringLiteral("Offsite"));
    EXPECT_EQ(taskItemId(task), QStringLiteral("ev"));
    // The key is the event id, a dash, the calendar id and the calendar's email, with nothing
    // between the last two.
    EXPECT_EQ(taskKey(task), QStringLiteral("ev-calme@example.com"));
    // The bare date is taken as midnight in local time, so the event stays on the 15th in any
    // zone.
    EXPECT_EQ(taskDisplayStart(task), QDate(2025, 9, 15).startOfDay(Qt::LocalTime));
}
