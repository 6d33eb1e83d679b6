#pragma once

// Layouts of backend tables that several tests give the peer.

#include "tests/peers/backend/backend_peer.h"

namespace quorin::testpeer {

// "notifications": one row per user and device.
inline PeerTableSpec notificationsTable()
{
    return {QStringLiteral("notifications"),
            {QStringLiteral("id"), QStringLiteral("device_id"), QStringLiteral("user_id"), QStringLiteral("platform"),
             QStringLiteral("fcm_token"), QStringLiteral("show_task_notification"), QStringLiteral("show_gmail_notification"),
             QStringLiteral("linked_gmails"), QStringLiteral("gmail_server_code"), QStringLiteral("gmail_notification_image"),
             QStringLiteral("show_outlook_mail_notification"), QStringLiteral("linked_outlook_mails"),
             QStringLiteral("outlook_mail_server_code"), QStringLiteral("outlook_mail_notification_image"),
             QStringLiteral("show_calendar_notification"), QStringLiteral("linked_google_calendars"),
             QStringLiteral("gcal_server_code"), QStringLiteral("gcal_notification_image"), QStringLiteral("linked_slack_teams"),
             QStringLiteral("token_slack_teams"), QStringLiteral("slack_notification_image"),
             QStringLiteral("show_slack_notification"), QStringLiteral("apns_token"), QStringLiteral("slack_server_code")},
            QStringLiteral("id"),
            QStringLiteral("user_id")};
}

// "inbox_config": the user's marks on inbox items (read, deleted, made a task).
inline PeerTableSpec inboxConfigTable()
{
    return {QStringLiteral("inbox_config"),
            {QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("date_time"), QStringLiteral("is_read"),
             QStringLiteral("is_deleted"), QStringLiteral("is_task"), QStringLiteral("updated_at")},
            QStringLiteral("id"),
            QStringLiteral("user_id")};
}

// "message_member_info": one row per chat conversation and member or user group, taken
// in writes of up to 1,000 rows.
inline PeerTableSpec memberInfoTable()
{
    PeerTableSpec table{QStringLiteral("message_member_info"),
                        {QStringLiteral("id"), QStringLiteral("team_id"), QStringLiteral("channel_id"), QStringLiteral("member_id"),
                         QStringLiteral("member_name"), QStringLiteral("channel_name"), QStringLiteral("team_name"),
                         QStringLiteral("is_channel"), QStringLiteral("is_dm"), QStringLiteral("user_id"),
                         QStringLiteral("member_ids")},
                        QStringLiteral("id"),
                        QStringLiteral("user_id")};
    table.maxRowsPerWrite = 1000;
    return table;
}

} // namespace quorin::testpeer
