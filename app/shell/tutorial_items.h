#pragma once

// The steps of the guided tour: what each showcase key highlights and says, and which tab
// a step needs on screen.

#include "app/core/tab_type.h"
#include "app/ui/onboarding_cards.h"
#include "app/ui/tutorial_showcase.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace quorin::shell {

// Every tour step in the tour's order, by showcase key.
QList<std::pair<QString, ui::TutorialItem>> tutorialItems();
// The item of a showcase key; none for a key the table does not know.
std::optional<ui::TutorialItem> tutorialItemForKey(const QString &showcaseKey);
// The showcase key of the item whose target key is `targetKey`; none when no item has it.
std::optional<QString> showcaseKeyForTarget(const QString &targetKey);
// Every target key the highlighted screens attach to, main and extra ones, each once.
QStringList tutorialTargetKeys();

// Fills in the title and description of the step of `targetKey` when its control
// registered none.
void describeTourStep(const QString &targetKey, ui::ShowcaseStep &step);
// Registers `control` as the step of `showcaseKey`, with the table's texts.
void attachTourStep(QWidget *control, const QString &showcaseKey, ui::ShowcaseStep step = {});

// Where the shell goes while a step is shown.
struct ShowcaseTabMove {
    TabType tab = TabType::home;
    // The task tab's step first closes dialogs and popups down to the first route.
    bool popToFirstRoute = false;
    bool operator==(const ShowcaseTabMove &) const = default;
};
// The tab a step of `showcaseKey` needs; none leaves the tab as it is.
std::optional<ShowcaseTabMove> tabForShowcaseKey(const std::optional<QString> &showcaseKey);

} // namespace quorin::shell
