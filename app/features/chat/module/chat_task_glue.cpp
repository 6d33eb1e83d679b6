#include "app/features/chat/module/chat_task_glue.h"

#include "app/core/state/provider.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/chat/ui/message/chat_task_request.h"
#include "app/features/task/ui/create_event_or_task_popup.h"
#include "app/features/task/ui/task_detail_popup.h"

namespace quorin {

namespace {

LinkedMessageEntity linkedMessageOf(const chat_ui::ChatTaskRequest &request)
{
    LinkedMessageEntity linked;
    linked.teamId = request.teamId;
    linked.channelId = request.channelId;
    linked.userId = request.userId;
    linked.messageId = request.messageTs;
    linked.threadId = request.threadTs;
    linked.userName = request.userName;
    linked.channelName = request.channelName;
    linked.type = MessageEntityType::slack;
    linked.date = request.date;
    linked.link = request.link;
    linked.pageToken = request.pageToken;
    linked.isDm = request.isDm;
    linked.isGroupDm = request.isGroupDm;
    linked.isChannel = request.isChannel;
    linked.isUserTagged = request.isUserTagged;
    linked.isMe = request.isMe;
    return linked;
}

} // namespace

void handChatTasksToTasks(state::ProviderContainer &container)
{
    if (container.isDisposed())
        return;
    state::ProviderContainer *c = &container;
    container.read(chat_ui::chatTaskHooksProvider)->openCreateTask = [c](const chat_ui::ChatTaskRequest &request) {
        if (c->isDisposed() || !request.anchor)
            return;
        task::CreateEventOrTaskInputs inputs;
        inputs.isEvent = false;
        inputs.isAllDay = false;
        inputs.start = chat_ui::chatTaskStart(QDateTime::currentDateTime());
        const qint64 minutes = c->read(authControllerProvider).taskDefaultDurationInMinutes.value_or(60);
        inputs.end = inputs.start.addSecs(minutes * 60);
        inputs.tabType = request.tab;
        inputs.sourceType = CalendarTaskEditSourceType::message;
        inputs.suggestedTitle = request.title;
        inputs.linkedMessage = linkedMessageOf(request);
        task::TaskPopupPlace place;
        place.anchor = request.anchor;
        place.anchorRect = request.anchorRect;
        place.width = 300;
        task::showCreateEventOrTaskPopup(*c, place, std::move(inputs));
    };
}

} // namespace quorin
