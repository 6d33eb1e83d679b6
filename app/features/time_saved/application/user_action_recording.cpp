#include "app/features/time_saved/application/user_action_recording.h"

#include <QUuid>

namespace quorin {

const state::Provider<std::shared_ptr<UserLastActionNotifier>> userLastActionProvider{
    QStringLiteral("userLastActionProvider"),
    [](state::Ref &) { return std::make_shared<UserLastActionNotifier>(std::nullopt); }};

const state::Provider<std::shared_ptr<UserActionRecorder>> userActionRecorderProvider{
    QStringLiteral("userActionRecorderProvider"), [](state::Ref &) { return std::make_shared<UserActionRecorder>(); }};

UserActionEntity newUserAction(UserActionType type, std::optional<QString> oAuthType, std::optional<QString> identifier)
{
    UserActionEntity action;
    action.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    action.createdAt = QDateTime::currentDateTime();
    action.type = type;
    action.oAuthType = std::move(oAuthType);
    action.identifier = std::move(identifier);
    return action;
}

void recordUserAction(state::ProviderContainer &container, UserActionEntity action)
{
    if (container.isDisposed())
        return;
    if (const std::shared_ptr<UserActionRecorder> recorder = container.read(userActionRecorderProvider); recorder->record)
        recorder->record(std::move(action));
}

} // namespace quorin
