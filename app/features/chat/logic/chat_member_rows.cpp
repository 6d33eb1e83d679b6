#include "app/features/chat/logic/chat_member_rows.h"

#include "app/core/start_task.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/data/message_accessors.h"

#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcMemberRows, "quorin.chat.memberrows")

// Rows are told apart, and compared with what was sent, by 64-bit keys and digests made
// of the hashes of their parts: a conversation's part is hashed once for all its rows, a
// member's once for all conversations. Two ids that share a key only cost a row sent
// again, never a row left out: the digest of the row itself decides what is sent.
quint64 mixed(quint64 a, quint64 b)
{
    quint64 x = a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

quint64 textHash(const QString &text) { return quint64(qHash(QStringView(text), size_t(0x51ed270b27f3b7a9ULL))); }

// Absent and empty differ: one is sent as null, the other as "".
quint64 optionalTextHash(const std::optional<QString> &text) { return text ? mixed(1, textHash(*text)) : 0; }

constexpr quint64 kMemberTag = 0x6d656d626572ULL;
constexpr quint64 kGroupTag = 0x67726f7570ULL;

} // namespace

struct MemberRowUploads::Shared {
    // Per row key, the digest of the row the backend last took. Only the upload that
    // runs touches it, from one worker at a time.
    struct Taken {
        QHash<quint64, quint64> digests;
    };

    // The rows of one upload that differ from what was taken.
    struct Plan {
        struct Conversation {
            QString id;
            QString name;
            bool isChannel = true;
            bool isDm = false;
            quint64 key = 0;
            quint64 digest = 0;
        };
        struct Entry {
            bool group = false;
            QString id;
            std::optional<QString> name;
            std::optional<QStringList> memberIds;
            quint64 key = 0;
            quint64 digest = 0;
        };
        struct Team {
            QString id;
            QString name;
            std::vector<Conversation> conversations;
            std::vector<Entry> entries;
        };
        struct Row {
            quint32 team;
            quint32 conversation;
            quint32 entry;
            quint64 key;
            quint64 digest;
        };
        QString userId;
        std::vector<Team> teams;
        std::vector<Row> changed;
        qsizetype total = 0;
    };

    std::shared_ptr<ChatMemberInfoWriter> writer;
    std::deque<MemberRowsInput> waiting;
    bool running = false;
    std::shared_ptr<Taken> taken = std::make_shared<Taken>();

    static std::shared_ptr<const Plan> plan(const MemberRowsInput &input, const Taken &taken);
    static QByteArray encode(const Plan &plan, qsizetype from, qsizetype to);
    static void record(Taken &taken, const Plan &plan, qsizetype from, qsizetype to);
    static QCoro::Task<> run(std::weak_ptr<Shared> weak);
};

std::shared_ptr<const MemberRowUploads::Shared::Plan> MemberRowUploads::Shared::plan(const MemberRowsInput &input,
                                                                                    const Taken &taken)
{
    auto plan = std::make_shared<Plan>();
    plan->userId = input.userId;
    const quint64 userHash = textHash(input.userId);
    for (const MemberRowsTeam &team : input.teams) {
        Plan::Team prepared;
        prepared.id = team.teamId;
        prepared.name = team.teamName;
        QSet<QString> seen;
        for (const MessageMemberEntity &member : team.members.value_or(QList<MessageMemberEntity>())) {
            const std::optional<QString> &id = member.slackMember.id;
            if (!id || id->isEmpty() || seen.contains(*id))
                continue;
            seen.insert(*id);
            Plan::Entry entry;
            entry.id = *id;
            entry.name = memberDisplayName(member);
            entry.key = mixed(kMemberTag, textHash(*id));
            entry.digest = mixed(entry.key, optionalTextHash(entry.name));
            prepared.entries.push_back(std::move(entry));
        }
        seen.clear();
        for (const MessageGroupEntity &group : team.groups.value_or(QList<MessageGroupEntity>())) {
            const std::optional<QString> &id = group.id();
            if (!id || id->isEmpty() || seen.contains(*id))
                continue;
            seen.insert(*id);
            Plan::Entry entry;
            entry.group = true;
            entry.id = *id;
            entry.name = group.slackGroup.handle;
            if (group.users() && !group.users()->isEmpty())
                entry.memberIds = group.users();
            entry.key = mixed(kGroupTag, textHash(*id));
            quint64 digest = mixed(entry.key, optionalTextHash(entry.name));
            digest = mixed(digest, entry.memberIds ? mixed(2, textHash(entry.memberIds->join(u','))) : 0);
            entry.digest = digest;
            prepared.entries.push_back(std::move(entry));
        }
        if (prepared.entries.empty())
            continue;
        const quint64 teamHash = mixed(textHash(team.teamId), optionalTextHash(team.teamName.isEmpty()
                                                                                    ? std::nullopt
                                                                                    : std::optional<QString>(team.teamName)));
        seen.clear();
        for (const MessageChannelEntity &channel : team.conversations) {
            if (!channel.slackChannel || !channel.slackChannel->id || channel.slackChannel->id->isEmpty()
                || seen.contains(*channel.slackChannel->id))
                continue;
            seen.insert(*channel.slackChannel->id);
            Plan::Conversation conversation;
            conversation.id = *channel.slackChannel->id;
            conversation.name = channel.customName.value_or(QString());
            conversation.isChannel = isChannelConversation(channel);
            conversation.isDm = channel.slackChannel->isIm.value_or(false);
            conversation.key = mixed(textHash(team.teamId), textHash(conversation.id));
            quint64 digest = mixed(conversation.key, teamHash);
            digest = mixed(digest, textHash(conversation.name));
            digest = mixed(digest, (conversation.isChannel ? 1 : 0) | (conversation.isDm ? 2 : 0));
            conversation.digest = mixed(digest, userHash);
            prepared.conversations.push_back(std::move(conversation));
        }
        plan->teams.push_back(std::move(prepared));
    }
    for (quint32 t = 0; t < plan->teams.size(); ++t) {
        const Plan::Team &team = plan->teams[t];
        plan->total += qsizetype(team.conversations.size() * team.entries.size());
        for (quint32 c = 0; c < team.conversations.size(); ++c) {
            const Plan::Conversation &conversation = team.conversations[c];
            for (quint32 e = 0; e < team.entries.size(); ++e) {
                const quint64 key = mixed(conversation.key, team.entries[e].key);
                const quint64 digest = mixed(conversation.digest, team.entries[e].digest);
                const auto held = taken.digests.constFind(key);
                if (held == taken.digests.cend() || *held != digest)
                    plan->changed.push_back({t, c, e, key, digest});
            }
        }
    }
    return plan;
}

QByteArray MemberRowUploads::Shared::encode(const Plan &plan, qsizetype from, qsizetype to)
{
    QJsonArray rows;
    for (qsizetype i = from; i < to; ++i) {
        const Plan::Row &row = plan.changed[size_t(i)];
        const Plan::Team &team = plan.teams[row.team];
        const Plan::Conversation &conversation = team.conversations[row.conversation];
        const Plan::Entry &entry = team.entries[row.entry];
        const QString prefix = entry.group ? QStringLiteral("group-") : QStringLiteral("member-");
        // Every row carries every key: the backend takes a batch only when all its rows
        // name the same columns.
        rows.append(QJsonObject{
            {QStringLiteral("id"), QString(prefix + team.id + u'-' + conversation.id + u'-' + entry.id)},
            {QStringLiteral("team_id"), team.id},
            {QStringLiteral("channel_id"), conversation.id},
            {QStringLiteral("member_id"), entry.id},
            {QStringLiteral("member_name"), entry.name ? QJsonValue(*entry.name) : QJsonValue()},
            {QStringLiteral("channel_name"), conversation.name},
            {QStringLiteral("team_name"), team.name.isEmpty() ? QJsonValue() : QJsonValue(team.name)},
            {QStringLiteral("is_channel"), conversation.isChannel},
            {QStringLiteral("is_dm"), conversation.isDm},
            {QStringLiteral("user_id"), plan.userId},
            {QStringLiteral("member_ids"), entry.memberIds ? QJsonValue(QJsonArray::fromStringList(*entry.memberIds)) : QJsonValue()},
        });
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

void MemberRowUploads::Shared::record(Taken &taken, const Plan &plan, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        taken.digests.insert(plan.changed[size_t(i)].key, plan.changed[size_t(i)].digest);
}

QCoro::Task<> MemberRowUploads::Shared::run(std::weak_ptr<Shared> weak)
{
    for (;;) {
        std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            co_return;
        if (shared->waiting.empty()) {
            shared->running = false;
            co_return;
        }
        MemberRowsInput input = std::move(shared->waiting.front());
        shared->waiting.pop_front();
        const std::shared_ptr<ChatMemberInfoWriter> writer = shared->writer;
        const std::shared_ptr<Taken> taken = shared->taken;
        shared.reset();

        QFuture<std::shared_ptr<const Plan>> planning =
            QtConcurrent::run([taken, input = std::move(input)] { return plan(input, *taken); });
        const std::shared_ptr<const Plan> planned = co_await planning;
        const qsizetype changed = qsizetype(planned->changed.size());
        // The rows of the request last taken are recorded while the next one is encoded.
        std::optional<std::pair<qsizetype, qsizetype>> toRecord;
        qsizetype sent = 0;
        bool refused = false;
        for (qsizetype from = 0; from < changed; from += kRowsPerRequest) {
            const qsizetype to = std::min(changed, from + kRowsPerRequest);
            QFuture<QByteArray> encoding = QtConcurrent::run([taken, planned, toRecord, from, to] {
                if (toRecord)
                    record(*taken, *planned, toRecord->first, toRecord->second);
                return encode(*planned, from, to);
            });
            QByteArray body = co_await encoding;
            toRecord.reset();
            if (weak.expired())
                co_return;
            bool took = true;
            try {
                auto writing = writer->upsertMemberInfo(std::move(body));
                co_await writing;
            } catch (...) {
                took = false;
            }
            if (!took) {
                qCInfo(lcMemberRows).nospace() << "the backend did not take " << (to - from) << " membership rows; "
                                               << (changed - sent) << " of " << planned->total << " wait for the next upload";
                refused = true;
                break;
            }
            sent = to;
            toRecord = std::pair{from, to};
        }
        if (toRecord) {
            QFuture<void> recording = QtConcurrent::run(
                [taken, planned, toRecord] { record(*taken, *planned, toRecord->first, toRecord->second); });
            co_await recording;
        }
        if (!refused)
            qCDebug(lcMemberRows).nospace() << sent << " of " << planned->total << " membership rows sent, the others unchanged";
    }
}

MemberRowUploads::MemberRowUploads(std::shared_ptr<ChatMemberInfoWriter> writer) : m_shared(std::make_shared<Shared>())
{
    m_shared->writer = std::move(writer);
}

MemberRowUploads::~MemberRowUploads() = default;

void MemberRowUploads::upload(MemberRowsInput input)
{
    if (!m_shared->writer)
        return;
    m_shared->waiting.push_back(std::move(input));
    if (m_shared->running)
        return;
    m_shared->running = true;
    startTask(Shared::run(m_shared), "sending the membership rows");
}

bool MemberRowUploads::idle() const { return !m_shared->running && m_shared->waiting.empty(); }

const state::Provider<std::shared_ptr<MemberRowUploads>> memberRowUploadsProvider{
    QStringLiteral("memberRowUploadsProvider"),
    [](state::Ref &ref) { return std::make_shared<MemberRowUploads>(ref.watch(chatMemberInfoWriterProvider)); }};

} // namespace quorin
