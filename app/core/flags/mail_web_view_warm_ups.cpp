#include "app/core/flags/mail_web_view_warm_ups.h"

namespace quorin {

namespace {

MailWebViewWarmUps &registered()
{
    static MailWebViewWarmUps builders;
    return builders;
}

} // namespace

void setMailWebViewWarmUps(MailWebViewWarmUps builders)
{
    registered() = std::move(builders);
}

const MailWebViewWarmUps &mailWebViewWarmUps()
{
    return registered();
}

} // namespace quorin
