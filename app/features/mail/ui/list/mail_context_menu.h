#pragma once

#include "app/features/mail/data/mail_entity.h"
#include "app/features/mail/data/mail_enums.h"

#include <QList>
#include <QString>

namespace quorin::mail_ui {


// For each target its thread's messages (or the target itself), in target order.
QList<MailEntity> threadMessagesOfTargets(const QList<MailEntity> &targets);

inline constexpr char32_t kReplyGlyph = 59554, kReplyAllGlyph = 59555, kForwardGlyph = 59558;

// The items of a mail row's context menu, in menu order.
QList<MailRightClickOptionType> mailContextMenuItems(const QString &currentLabel, const QList<MailEntity> &targets);
QString mailMenuItemTitle(MailRightClickOptionType item, const QList<MailEntity> &targets, const QString &currentLabel);
bool isDestructiveMenuItem(MailRightClickOptionType item, const QList<MailEntity> &targets, const QString &currentLabel);
char32_t mailMenuItemIcon(MailRightClickOptionType item, const QList<MailEntity> &targets);
// Whether the screen clears its selection and closes the details after the item.
bool menuItemClosesDetails(MailRightClickOptionType item);

} // namespace quorin::mail_ui
