#pragma once

#include "app/core/record/mail_entity_type.h"
#include "app/core/record/enum_names.h"

#include <QString>

#include <array>

namespace quorin {

// Items of the actions popup of the mail details screen.
enum class MailActionPopupType { read, pin, archive, trash, spam };
// Items of the reply menu of a message card.
enum class MailSendPopupType { reply, replyAll, forward };
// Items of the context menu of a mail list row.
enum class MailRightClickOptionType { reply, replyAll, forward, read, pin, createTask, archive, delete_, spam, untrash };
// Which colour the compose editor's colour dialog sets.
enum class MailColorPickerType { text, background, both };
// How a local label change shows in the list on show: mails join it, leave it, or stay relabelled.
enum class LocalUpdateType { addMail, removeMail, updateLabel };
// The labels every account shares.
enum class CommonMailLabels { inbox, pinned, unread, draft, archive, sent, spam, trash, all };

// The label id of a common label ("INBOX", "STARRED", ...).
QString commonLabelId(CommonMailLabels label);

template <>
struct EnumNames<MailActionPopupType> {
    static constexpr const char *typeName = "MailActionPopupType";
    static constexpr std::array names{"read", "pin", "archive", "trash", "spam"};
};
template <>
struct EnumNames<MailSendPopupType> {
    static constexpr const char *typeName = "MailSendPopupType";
    static constexpr std::array names{"reply", "replyAll", "forward"};
};
template <>
struct EnumNames<MailRightClickOptionType> {
    static constexpr const char *typeName = "MailRightClickOptionType";
    static constexpr std::array names{"reply", "replyAll", "forward", "read", "pin",
                                      "createTask", "archive", "delete", "spam", "untrash"};
};
template <>
struct EnumNames<MailColorPickerType> {
    static constexpr const char *typeName = "MailColorPickerType";
    static constexpr std::array names{"text", "background", "both"};
};
template <>
struct EnumNames<LocalUpdateType> {
    static constexpr const char *typeName = "LocalUpdateType";
    static constexpr std::array names{"addMail", "removeMail", "updateLabel"};
};
template <>
struct EnumNames<CommonMailLabels> {
    static constexpr const char *typeName = "CommonMailLabels";
    static constexpr std::array names{"inbox", "pinned", "unread", "draft", "archive", "sent", "spam", "trash", "all"};
};

// The MailSendPopupType captions: "Reply", "Reply All", "Forward".
QString mailSendPopupCaption(MailSendPopupType type);

} // namespace quorin
