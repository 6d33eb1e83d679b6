#pragma once

// A notice is what a controller tells the user after an action it took: a text and its
// actions. Controllers raise notices here; whoever shows them (the design system's snack
// overlay in the program) sets the presenter of the container.

#include "app/core/state/provider.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

struct NoticeAction {
    QString label;
    std::function<void()> run;
};

struct Notice {
    QString text;
    QList<NoticeAction> actions;
    // How long it stays before it goes by itself; unset, the presenter's own time.
    std::optional<int> shownForMs = std::nullopt;
};

using NoticePresenter = std::function<void(const Notice &)>;

// The container's presenter; without one, notices are dropped.
class NoticeController : public state::Notifier<std::shared_ptr<const NoticePresenter>> {
public:
    std::shared_ptr<const NoticePresenter> build() override;
    void setPresenter(NoticePresenter presenter);
    void show(const Notice &notice) const;
};

// "noticeProvider"
extern const state::NotifierProvider<NoticeController> noticeProvider;

} // namespace quorin
