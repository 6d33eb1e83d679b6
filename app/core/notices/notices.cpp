#include "app/core/notices/notices.h"

namespace quorin {

std::shared_ptr<const NoticePresenter> NoticeController::build()
{
    const std::shared_ptr<const NoticePresenter> *current = stateOrNull();
    return current ? *current : nullptr;
}

void NoticeController::setPresenter(NoticePresenter presenter)
{
    setState(presenter ? std::make_shared<const NoticePresenter>(std::move(presenter)) : nullptr);
}

void NoticeController::show(const Notice &notice) const
{
    const std::shared_ptr<const NoticePresenter> *presenter = stateOrNull();
    if (presenter && *presenter)
        (**presenter)(notice);
}

const state::NotifierProvider<NoticeController> noticeProvider{QStringLiteral("noticeProvider")};

} // namespace quorin
