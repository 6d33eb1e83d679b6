// A tab's own event list controller feeding a calendar view, as the calendar screens will
// place them: signed out, the demonstration events reach the view's items.

#include "app/core/asset_bundle.h"
#include "app/core/state/provider.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/engine/view/widget/tab_event_source.h"
#include "engine_widget_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"

#include <qcoro/qcorotask.h>

using namespace quorin;
using namespace quorin::calendar_engine;
using namespace quorin::calendar_engine::test;

namespace {

class TabEventSourceTest : public EngineWidgetTest {};

// Replaces the three providers that would lead to a real account: the repository is a null
// pointer, the session reader returns a default session on each call, and the store is a default
// one.
std::vector<state::Override> signedOut()
{
    std::vector<state::Override> overrides;
    overrides.push_back(calendarRepositoryProvider.overrideWith([](state::Ref &) { return std::shared_ptr<CalendarRepository>(); }));
    overrides.push_back(calendarEventSessionProvider.overrideWith([](state::Ref &) -> CalendarEventSessionReader {
        return [] { return CalendarEventSession{}; };
    }));
    overrides.push_back(calendarEventStoreProvider.overrideWith([](state::Ref &) { return CalendarEventStore{}; }));
    return overrides;
}

TEST_F(TabEventSourceTest, TheTabsDemonstrationEventsReachTheCalendarView)
{
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_APP_DIR"));
    state::ProviderContainer container(signedOut());
    {
        // The inner scope destroys the view before the event source it was given, and both before
        // the container is disposed.
        TabEventSource events(container, TabType::calendar);
        CalendarViewWidgetConfig config = configFor(CalendarView::week, "2024-05-15T09:00");
        // Replaces the fixed 2024 date with one near today, because the demonstration events are
        // placed around the present.
        config.initialDisplayDate = QDateTime(QDate::currentDate().addDays(-3), QTime(9, 0));
        CalendarViewWidget view(config, events, controller, page);
        view.setGeometry(0, 0, 800, 600);
        view.show();
        // Lets pending work finish, since the next line requires the time zone to be loaded
        // already.
        settle();
        ASSERT_TRUE(view.state().isTimeZoneLoaded());
        // An empty start shows that the items counted later come from the load below.
        EXPECT_TRUE(view.state().allItems().isEmpty());

        const auto tab = container.notifier(calendarEventListControllerProvider(TabType::calendar));
        // Runs the asynchronous load to its end; the settle() after it gives the view its turn to
        // take up the change.
        ASSERT_FALSE(quorin::test::runAsync(tab->loadCalendarEvents({}, false, QDateTime::currentDateTime())).isFailure());
        settle();
        // Without this, two empty lists would satisfy the size comparisons below.
        ASSERT_FALSE(tab->events().isEmpty());
        EXPECT_EQ(view.state().allItems().size(), tab->events().size());
        // The demonstration week is moved to the present, so the shown week has some.
        EXPECT_FALSE(view.state().visibleItems().isEmpty());
        EXPECT_EQ(events.events().size(), tab->events().size());
    }
    container.dispose();
}

} // namespace
