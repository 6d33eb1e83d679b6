#pragma once

// The nine tables of the local database: their definitions, the row records through
// which features read rows, and the companions through which they write them.
//
// A row record (`...Data`) has one field per column, in column order; a NULL column is a
// std::optional field. Date-times are stored as whole seconds since the Unix epoch
// (milliseconds dropped) and read back as local time; booleans as 0 or 1.
//
// A companion (`...Companion`) holds, for every column and for rowid, either "absent" or
// a value. Inserts and upserts write only the present columns; an insert must give every
// NOT NULL column, or it is refused before any SQL runs.

#include "app/db/column_value.h"
#include "app/db/sql_value.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quorin::db {

struct ColumnDefinition {
    QString name;
    QString type; // "TEXT", "BLOB" or "INTEGER"
    bool nullable = false;
    QString check; // e.g. CHECK ("is_asap" IN (0, 1)), or empty
};

struct TableDefinition {
    QString name;
    QList<ColumnDefinition> columns;
    QString primaryKey;

    const ColumnDefinition *column(const QString &name) const;
    // "CREATE TABLE IF NOT EXISTS ..." with every column and the primary key.
    QString createSql() const;
    // "ALTER TABLE <table> ADD COLUMN <definition>;"
    QString addColumnSql(const QString &column) const;
};

// ---- drift_model: the key-value cache ----------------------------------------------

struct DriftModelCompanion;
struct DriftModelData {
    QString key;
    QByteArray value;

    bool operator==(const DriftModelData &) const = default;
    QString toString() const;
    QJsonObject toJson() const;
    static DriftModelData fromJson(const QJsonObject &json);
    DriftModelCompanion toCompanion() const;
};
struct DriftModelCompanion {
    ColumnValue<QString> key;
    ColumnValue<QByteArray> value;
    ColumnValue<qint64> rowid;

    bool operator==(const DriftModelCompanion &) const = default;
    QString toString() const;
};

// ---- inbox_suggestion_model: the AI suggestion of one inbox item -------------------

struct InboxSuggestionModelCompanion;
struct InboxSuggestionModelData {
    QString id;
    std::optional<QString> summary;
    QString reason;
    std::optional<QString> reasoned_body;
    std::optional<QDateTime> target_date;
    std::optional<qint64> duration;
    std::optional<bool> is_asap;
    std::optional<bool> is_date_only;
    std::optional<QString> date_type;

    bool operator==(const InboxSuggestionModelData &) const = default;
    QString toString() const;
    QJsonObject toJson() const;
    static InboxSuggestionModelData fromJson(const QJsonObject &json);
    InboxSuggestionModelCompanion toCompanion() const;
};
struct InboxSuggestionModelCompanion {
    ColumnValue<QString> id;
    ColumnValue<std::optional<QString>> summary;
    ColumnValue<QString> reason;
    ColumnValue<std::optional<QString>> reasoned_body;
    ColumnValue<std::optional<QDateTime>> target_date;
    ColumnValue<std::optional<qint64>> duration;
    ColumnValue<std::optional<bool>> is_asap;
    ColumnValue<std::optional<bool>> is_date_only;
    ColumnValue<std::optional<QString>> date_type;
    ColumnValue<qint64> rowid;

    bool operator==(const InboxSuggestionModelCompanion &) const = default;
    QString toString() const;
};

// ---- message_team_model: one chat workspace ----------------------------------------

struct MessageTeamModelCompanion;
struct MessageTeamModelData {
    QString id;
    QString value;

    bool operator==(const MessageTeamModelData &) const = default;
    QString toString() const;
    QJsonObject toJson() const;
    static MessageTeamModelData fromJson(const QJsonObject &json);
    MessageTeamModelCompanion toCompanion() const;
};
struct MessageTeamModelCompanion {
    ColumnValue<QString> id;
    ColumnValue<QString> value;
    ColumnValue<qint64> rowid;

    bool operator==(const MessageTeamModelCompanion &) const = default;
    QString toString() const;
};

// ---- message_channel_model: one conversation ---------------------------------------

struct MessageChannelModelCompanion;
struct MessageChannelModelData {
    QString id;
    QString teamId;
    QString value;

    bool operator==(const MessageChannelModelData &) const = default;
    QString toString() const;
    QJsonObject toJson() const;
    static MessageChannelModelData fromJson(const QJsonObject &json);
    MessageChannelModelCompanion toCompanion() const;
};
struct MessageChannelModelCompanion {
    ColumnValue<QString> id;
    ColumnValue<QString> teamId;
    ColumnValue<QString> value;
    ColumnValue<qint64> rowid;

    bool operator==(const MessageChannelModelCompanion &) const = default;
    QString toString() const;
};

// ---- message_member_model, message_emoji_model, message_group_model ----------------
// Members, custom emoji and user groups of a workspace share one column layout.

#define QUORIN_DB_NAMED_TEAM_RECORD(Prefix)                                                         \
    struct Prefix##Companion;                                                                      \
    struct Prefix##Data {                                                                          \
        QString id;                                                                                \
        QString teamId;                                                                            \
        QString value;                                                                             \
        std::optional<QString> name;                                                               \
                                                                                                   \
        bool operator==(const Prefix##Data &) const = default;                                     \
        QString toString() const;                                                                  \
        QJsonObject toJson() const;                                                                \
        static Prefix##Data fromJson(const QJsonObject &json);                                     \
        Prefix##Companion toCompanion() const;                                                     \
    };                                                                                             \
    struct Prefix##Companion {                                                                     \
        ColumnValue<QString> id;                                                                   \
        ColumnValue<QString> teamId;                                                               \
        ColumnValue<QString> value;                                                                \
        ColumnValue<std::optional<QString>> name;                                                  \
        ColumnValue<qint64> rowid;                                                                 \
                                                                                                   \
        bool operator==(const Prefix##Companion &) const = default;                                \
        QString toString() const;                                                                  \
    };

QUORIN_DB_NAMED_TEAM_RECORD(MessageMemberModel)
QUORIN_DB_NAMED_TEAM_RECORD(MessageEmojiModel)
QUORIN_DB_NAMED_TEAM_RECORD(MessageGroupModel)
#undef QUORIN_DB_NAMED_TEAM_RECORD

// ---- connection_model: contacts for address completion -----------------------------

struct ConnectionModelCompanion;
struct ConnectionModelData {
    QString id;
    QString email;
    QString name;
    QString provider;

    bool operator==(const ConnectionModelData &) const = default;
    QString toString() const;
    QJsonObject toJson() const;
    static ConnectionModelData fromJson(const QJsonObject &json);
    ConnectionModelCompanion toCompanion() const;
};
struct ConnectionModelCompanion {
    ColumnValue<QString> id;
    ColumnValue<QString> email;
    ColumnValue<QString> name;
    ColumnValue<QString> provider;
    ColumnValue<qint64> rowid;

    bool operator==(const ConnectionModelCompanion &) const = default;
    QString toString() const;
};

// ---- chat_draft_model: one unsent chat message per conversation or thread ----------

struct ChatDraftModelCompanion;
struct ChatDraftModelData {
    QString id;
    QString teamId;
    QString channelId;
    std::optional<QString> threadId;
    QString content;
    std::optional<QString> editingMessageId;

    bool operator==(const ChatDraftModelData &) const = default;
    QString toString() const;
    QJsonObject toJson() const;
    static ChatDraftModelData fromJson(const QJsonObject &json);
    ChatDraftModelCompanion toCompanion() const;
};
struct ChatDraftModelCompanion {
    ColumnValue<QString> id;
    ColumnValue<QString> teamId;
    ColumnValue<QString> channelId;
    ColumnValue<std::optional<QString>> threadId;
    ColumnValue<QString> content;
    ColumnValue<std::optional<QString>> editingMessageId;
    ColumnValue<qint64> rowid;

    bool operator==(const ChatDraftModelCompanion &) const = default;
    QString toString() const;
};

// Hashes over all fields (bytes by content).
size_t qHash(const DriftModelData &row, size_t seed = 0);
size_t qHash(const InboxSuggestionModelData &row, size_t seed = 0);
size_t qHash(const MessageTeamModelData &row, size_t seed = 0);
size_t qHash(const MessageChannelModelData &row, size_t seed = 0);
size_t qHash(const MessageMemberModelData &row, size_t seed = 0);
size_t qHash(const MessageEmojiModelData &row, size_t seed = 0);
size_t qHash(const MessageGroupModelData &row, size_t seed = 0);
size_t qHash(const ConnectionModelData &row, size_t seed = 0);
size_t qHash(const ChatDraftModelData &row, size_t seed = 0);

// ---- table descriptors -------------------------------------------------------------

// One descriptor type per table. `definition()` gives the table's name, columns and key;
// `fromRow` reads a result row by column name (behind "prefix." when a prefix is given)
// and throws DatabaseError when a NOT NULL column is NULL or missing; `toColumns` gives
// the present columns of a companion with the values a statement binds.
template<typename DataT, typename CompanionT>
struct Table {
    using Data = DataT;
    using Companion = CompanionT;

    static const TableDefinition &definition();
    static Data fromRow(const SqlRow &row, const QString &prefix = {});
    static QList<std::pair<QString, SqlValue>> toColumns(const Companion &companion);
    // Throws DatabaseError naming the first NOT NULL column the companion lacks.
    static void requireInsertable(const Companion &companion);
};

using DriftModel = Table<DriftModelData, DriftModelCompanion>;
using InboxSuggestionModel = Table<InboxSuggestionModelData, InboxSuggestionModelCompanion>;
using MessageTeamModel = Table<MessageTeamModelData, MessageTeamModelCompanion>;
using MessageChannelModel = Table<MessageChannelModelData, MessageChannelModelCompanion>;
using MessageMemberModel = Table<MessageMemberModelData, MessageMemberModelCompanion>;
using MessageEmojiModel = Table<MessageEmojiModelData, MessageEmojiModelCompanion>;
using MessageGroupModel = Table<MessageGroupModelData, MessageGroupModelCompanion>;
using ConnectionModel = Table<ConnectionModelData, ConnectionModelCompanion>;
using ChatDraftModel = Table<ChatDraftModelData, ChatDraftModelCompanion>;

inline constexpr DriftModel driftModel{};
inline constexpr InboxSuggestionModel inboxSuggestionModel{};
inline constexpr MessageTeamModel messageTeamModel{};
inline constexpr MessageChannelModel messageChannelModel{};
inline constexpr MessageMemberModel messageMemberModel{};
inline constexpr MessageEmojiModel messageEmojiModel{};
inline constexpr MessageGroupModel messageGroupModel{};
inline constexpr ConnectionModel connectionModel{};
inline constexpr ChatDraftModel chatDraftModel{};

// The nine tables in their fixed order: drift_model, inbox_suggestion_model,
// message_channel_model, message_team_model, message_member_model, message_emoji_model,
// message_group_model, connection_model, chat_draft_model.
const QList<const TableDefinition *> &allTables();

} // namespace quorin::db
