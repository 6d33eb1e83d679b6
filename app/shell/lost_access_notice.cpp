#include "app/shell/lost_access_notice.h"

namespace quorin::shell {

LostAccessNotices::LostAccessNotices(state::ProviderContainer &providers, QObject *parent)
    : QObject(parent), m_providers(providers)
{
}

LostAccessNotices::~LostAccessNotices() = default;

void LostAccessNotices::showLostAccessNotice() {}

bool LostAccessNotices::shown() const
{
    return m_shown;
}

} // namespace quorin::shell
