#pragma once

#include "app/features/mail/data/mail_datasource.h"

#include <qcoro/qcorotask.h>

namespace quorin {

// The two demo accounts a signed-out user sees.
inline constexpr char kDemoGmailAccount[] = "maya.lindqvist@gmail.com";
inline constexpr char kDemoOutlookAccount[] = "maya@northwindstudio.com";

// The label ids a demo Outlook message shows under, by its folder and state.
QStringList demoOutlookLabels(const OutlookMessageEntity &message);

// The demo pages of a label view, from the assets under "assets/mock/mail/": each Gmail
// thread and Outlook conversation headed by its last message under the label, no paging.
// Throws when an asset is missing or malformed.
QCoro::Task<MailPages> demoMailPages(QString labelId);

} // namespace quorin
