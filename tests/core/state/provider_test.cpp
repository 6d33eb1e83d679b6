/*
 * Checks how a provider container builds, caches, refreshes and disposes of values, first with
 * synchronous providers and then with a notifier that loads asynchronously. A state change in a
 * notifier makes its dependents stale: those with a listener are rebuilt during the change, the
 * others on their next read, and an equal result stops the spread. Tests count builds and log
 * callbacks to tell these cases apart. The build counter and the static settings of the list
 * controller are shared between tests, so they are reset before use.
 */
#include "app/core/state/async_notifier.h"
#include "app/core/state/provider.h"
#include "tests/support/async_test.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::state;
using namespace std::chrono_literals;

namespace {

// A counter notifier: its state is an int that methods replace.
class CounterController : public Notifier<int> {
public:
    int build() override { return 0; }
    void increment() { setState(state() + 1); }
    void set(int value) { setState(value); }
};

// The provider object is a shared constant, but the counter belongs to a container, so each test
// starts from 0 with its own container.
const NotifierProvider<CounterController> counterProvider{"counterProvider"};

// Counts runs of the doubled provider's build across all containers, which makes a cached read
// distinguishable from a rebuild that gives the same number.
int builds = 0;
const Provider<int> doubledProvider{"doubledProvider", [](Ref &ref) {
                                        ++builds;
                                        return ref.watch(counterProvider) * 2;
                                    }};

class ProviderTest : public ::testing::Test {
protected:
    // The counter is a global and would otherwise carry builds over from the test before.
    void SetUp() override { builds = 0; }
};

} // namespace

TEST_F(ProviderTest, ReadBuildsOnceAndFamiliesKeyByValue)
{
    int made = 0;
    const Family<QString, QString> greeting{"greetingProvider", [&made](Ref &, const QString &name) -> QString {
                                                ++made;
                                                return QStringLiteral("hello ") + name;
                                            }};
    ProviderContainer container;
    EXPECT_EQ(container.read(greeting(QStringLiteral("ann"))), QStringLiteral("hello ann"));
    EXPECT_EQ(container.read(greeting(QStringLiteral("ann"))), QStringLiteral("hello ann"));
    EXPECT_EQ(container.read(greeting(QStringLiteral("bob"))), QStringLiteral("hello bob"));
    // Three reads with two distinct names make two builds. The second "ann" is a separate QString,
    // so the match is by value and not by object.
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(container.exists(greeting(QStringLiteral("ann"))));
    // Asking whether "cy" exists does not build it.
    EXPECT_FALSE(container.exists(greeting(QStringLiteral("cy"))));
}

TEST_F(ProviderTest, WatchRebuildsWhenTheDependencyChanges)
{
    ProviderContainer container;
    std::vector<std::pair<int, int>> heard;
    // The previous value comes as a pointer because there may be none. Null is recorded as -1,
    // which no doubled counter in this test can produce.
    auto subscription = container.listen(doubledProvider, [&](const int *previous, const int &next) {
        heard.emplace_back(previous ? *previous : -1, next);
    });
    // Subscribing builds the provider to have a value to compare with, but does not call the
    // listener.
    EXPECT_EQ(builds, 1);
    container.notifier(counterProvider)->increment();
    container.notifier(counterProvider)->increment();
    // The counter goes 0, 1, 2 and the doubled value 0, 2, 4. One build at subscription and one
    // for each increment make 3, so this read adds none.
    EXPECT_EQ(container.read(doubledProvider), 4);
    EXPECT_EQ(builds, 3);
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{0, 2}, {2, 4}}));

    // An equal state notifies nobody and rebuilds nothing.
    container.notifier(counterProvider)->set(2);
    EXPECT_EQ(builds, 3);
}

TEST_F(ProviderTest, StaleProvidersWithoutListenersRebuildOnTheNextRead)
{
    ProviderContainer container;
    EXPECT_EQ(container.read(doubledProvider), 0);
    container.notifier(counterProvider)->set(5);
    container.notifier(counterProvider)->set(6);
    // Without a listener both changes only leave the value stale, so the build count is still 1.
    EXPECT_EQ(builds, 1);
    // The two changes cost one rebuild, which sees just the latest counter: 6 * 2 = 12.
    EXPECT_EQ(container.read(doubledProvider), 12);
    EXPECT_EQ(builds, 2);
}

TEST_F(ProviderTest, ADiamondRebuildsEachProviderOnce)
{
    int bottomBuilds = 0;
    const Provider<int> left{"left", [](Ref &ref) { return ref.watch(counterProvider) + 1; }};
    const Provider<int> right{"right", [](Ref &ref) { return ref.watch(counterProvider) + 2; }};
    const Provider<int> bottom{"bottom", [&](Ref &ref) {
                                   ++bottomBuilds;
                                   return ref.watch(left) + ref.watch(right);
                               }};
    ProviderContainer container;
    std::vector<int> heard;
    auto subscription = container.listen(bottom, [&](const int *, const int &next) { heard.push_back(next); });
    container.notifier(counterProvider)->set(10);
    // The bottom provider builds once on subscription, giving 1 + 2 = 3, and once after the
    // change, giving 11 + 12 = 23. Rebuilding after each side separately would add a third build
    // and let the listener hear a mixed sum such as 11 + 2 = 13.
    EXPECT_EQ(bottomBuilds, 2);
    EXPECT_EQ(heard, std::vector<int>{23});
}

// A dependency that rebuilds to an equal value leaves what watches it through it alone,
// whether that is listened to (rebuilt at once) or only read later.
TEST_F(ProviderTest, ARebuildToAnEqualValueRebuildsNothingFurtherDown)
{
    int parityBuilds = 0;
    int heardBuilds = 0;
    int readBuilds = 0;
    const Provider<bool> odd{"odd", [&](Ref &ref) {
                                 ++parityBuilds;
                                 return ref.watch(counterProvider) % 2 == 1;
                             }};
    const Provider<QString> heardName{"heardName", [&](Ref &ref) {
                                          ++heardBuilds;
                                          return ref.watch(odd) ? QStringLiteral("odd") : QStringLiteral("even");
                                      }};
    const Provider<QString> readName{"readName", [&](Ref &ref) {
                                         ++readBuilds;
                                         return ref.watch(heardName).toUpper();
                                     }};
    // The chain is counter, odd, heardName, readName. The listener sits on heardName, so
    // everything above it refreshes at once, while readName waits for a read.
    ProviderContainer container;
    QStringList heard;
    auto subscription = container.listen(heardName, [&](const QString *, const QString &next) { heard << next; });
    EXPECT_EQ(container.read(readName), QStringLiteral("EVEN"));

    // Build counts are running totals that include the first build. One expected number serves
    // both name providers, since they rebuild for the same steps.
    struct Step {
        int counter;
        int parityBuilds;
        int nameBuilds;
        QString read;
    };
    const Step steps[] = {
        {2, 2, 1, QStringLiteral("EVEN")}, // parity rebuilt, the same: nothing below
        {4, 3, 1, QStringLiteral("EVEN")},
        {5, 4, 2, QStringLiteral("ODD")},  // parity changed: both below rebuild
        {7, 5, 2, QStringLiteral("ODD")},
    };
    for (const Step &step : steps) {
        container.notifier(counterProvider)->set(step.counter);
        // Checked before the read below, so these two builds must have happened inside the state
        // change itself.
        EXPECT_EQ(parityBuilds, step.parityBuilds) << step.counter;
        EXPECT_EQ(heardBuilds, step.nameBuilds) << step.counter;
        EXPECT_EQ(container.read(readName), step.read) << step.counter;
        // Checked after the read, because nothing listens to readName and its rebuild is due only
        // then.
        EXPECT_EQ(readBuilds, step.nameBuilds) << step.counter;
    }
    // Of the four steps only the one from 4 to 5 changes the parity, so one change is heard. The
    // first "even" was built on subscription and is not reported.
    EXPECT_EQ(heard, QStringList{QStringLiteral("odd")});
}

// A dependency whose build fails, and later succeeds again, reaches what watches it
// through others even though its last good value stays the same.
TEST_F(ProviderTest, AFailingDependencyReachesItsDependentsAndSoDoesItsRecovery)
{
    bool failing = false;
    const Provider<int> source{"source", [&](Ref &ref) -> int {
                                   // The watch comes before the throw, so a failing build has also
                                   // registered its dependency and the next counter change can
                                   // trigger another attempt.
                                   ref.watch(counterProvider);
                                   if (failing)
                                       throw std::runtime_error("offline");
                                   return 1;
                               }};
    const Provider<int> middle{"middle", [&](Ref &ref) { return ref.watch(source) + 1; }};
    const Provider<int> top{"top", [&](Ref &ref) { return ref.watch(middle) * 10; }};
    ProviderContainer container;
    EXPECT_EQ(container.read(top), 20);
    failing = true;
    // The failing flag is a plain variable that the container cannot observe. The counter has to
    // change as well for the source to be built again.
    container.notifier(counterProvider)->set(1);
    EXPECT_THROW(container.read(top), std::runtime_error);
    failing = false;
    container.notifier(counterProvider)->set(2);
    // The source goes from 1 to a failure and back to 1. Comparing only its good values would show
    // no change and leave the two providers above it stuck on the error.
    EXPECT_EQ(container.read(top), 20);
}

TEST_F(ProviderTest, ListenersRunInSubscriptionOrderOverASnapshot)
{
    ProviderContainer container;
    QStringList calls;
    // Declared ahead of the listeners, which close or assign each other's subscriptions by
    // reference. They come after the container and are therefore destroyed before it.
    ProviderSubscription first, second, third, late;
    first = container.listen(counterProvider, [&](const int *, const int &) {
        calls << QStringLiteral("first");
        // Closing a later listener from an earlier one: it is not called this time.
        third.close();
        // Added now: heard only from the next change on.
        late = container.listen(counterProvider, [&](const int *, const int &) { calls << QStringLiteral("late"); });
    });
    second = container.listen(counterProvider, [&](const int *, const int &) {
        calls << QStringLiteral("second");
        first.close();
    });
    third = container.listen(counterProvider, [&](const int *, const int &) { calls << QStringLiteral("third"); });

    container.notifier(counterProvider)->increment();
    // The second listener closes the first one too late to matter for this round, since that one
    // has already run.
    EXPECT_EQ(calls, (QStringList{"first", "second"}));
    calls.clear();
    container.notifier(counterProvider)->increment();
    // By now the first and third are closed. The late one was added after the second and is called
    // after it.
    EXPECT_EQ(calls, (QStringList{"second", "late"}));
}

TEST_F(ProviderTest, ListenCanFireImmediatelyAndStopsWhenClosedOrDestroyed)
{
    ProviderContainer container;
    std::vector<int> heard;
    {
        auto subscription = container.listen(
            counterProvider,
            [&](const int *previous, const int &next) {
                // The previous value is null just for the immediate call, when nothing has been
                // heard yet. The call for the increment gets the old value 0.
                EXPECT_EQ(previous == nullptr, heard.empty());
                heard.push_back(next);
            },
            true);
        container.notifier(counterProvider)->increment();
    }
    // The subscription went out of scope above, so the change from 1 to 2 is not heard.
    container.notifier(counterProvider)->increment();
    EXPECT_EQ(heard, (std::vector<int>{0, 1}));
}

TEST_F(ProviderTest, InvalidateRunsDisposeCallbacksAndRebuilds)
{
    QStringList log;
    int generation = 0;
    const Provider<int> session{"session", [&](Ref &ref) {
                                    // A copy for this build: the dispose callback runs after later
                                    // builds may have raised the shared counter, and must still
                                    // log its own number.
                                    const int mine = ++generation;
                                    log << QStringLiteral("build %1").arg(mine);
                                    ref.onDispose([&log, mine] { log << QStringLiteral("dispose %1").arg(mine); });
                                    return mine;
                                }};
    ProviderContainer container;
    std::vector<int> heard;
    auto subscription = container.listen(session, [&](const int *, const int &next) { heard.push_back(next); });
    // The listener makes the rebuild happen within this call. The old build's callback runs before
    // the new build starts, so the two never overlap.
    container.invalidate(session);
    EXPECT_EQ(heard, std::vector<int>{2});
    EXPECT_EQ(log, (QStringList{"build 1", "dispose 1", "build 2"}));
}

TEST_F(ProviderTest, DisposeGoesFromDependentsToDependenciesAndEndsTheContainer)
{
    QStringList log;
    const Provider<int> base{"base", [&](Ref &ref) {
                                 ref.onDispose([&] { log << QStringLiteral("base"); });
                                 return 1;
                             }};
    const Provider<int> middle{"middle", [&](Ref &ref) {
                                   ref.onDispose([&] { log << QStringLiteral("middle"); });
                                   return ref.watch(base) + 1;
                               }};
    const Provider<int> top{"top", [&](Ref &ref) {
                                ref.onDispose([&] { log << QStringLiteral("top"); });
                                return ref.watch(middle) + 1;
                            }};
    auto container = std::make_unique<ProviderContainer>();
    EXPECT_EQ(container->read(top), 3);
    // Only the top provider was read, but its watches created the other two, and the names come
    // out with dependencies ahead of dependents.
    EXPECT_EQ(container->elementNames(), (QList<QString>{"base", "middle", "top"}));

    int heard = 0;
    auto subscription = container->listen(base, [&](const int *, const int &) { ++heard; });
    container->dispose();
    // Dependents are torn down first, so a dispose callback can still rely on what its provider
    // watched.
    EXPECT_EQ(log, (QStringList{"top", "middle", "base"}));
    EXPECT_TRUE(container->elementNames().isEmpty());
    EXPECT_THROW(container->read(top), StateError);
    EXPECT_FALSE(subscription.isActive());
    // Subscriptions and containers may go in either order.
    container.reset();
    // Closing a subscription whose container is already gone must be harmless, because an owner
    // may keep it longer than the container.
    subscription.close();
    EXPECT_EQ(heard, 0);
}

TEST_F(ProviderTest, NotifiersAreUnmountedWhenTheirContainerGoes)
{
    // The shared pointer keeps the controller object itself alive beyond the container, as a
    // request still in progress could. Being unmounted is a state of its own, not the same as
    // being destroyed.
    std::shared_ptr<CounterController> kept;
    {
        ProviderContainer container;
        kept = container.notifier(counterProvider);
        EXPECT_TRUE(kept->mounted());
    }
    EXPECT_FALSE(kept->mounted());
    EXPECT_THROW(kept->ref(), StateError);
    EXPECT_NO_THROW(kept->set(4)); // a late write from a finished request is dropped
}

TEST_F(ProviderTest, AutoDisposeAfterTheLastListenerUnlessKeptAlive)
{
    int disposed = 0;
    KeepAliveLink link;
    bool keep = false;
    const Provider<int> temporary{"temporary",
                                  [&](Ref &ref) {
                                      // The callback runs when the element is disposed of, so the
                                      // counter shows that it was really torn down and not just
                                      // hidden from lookups.
                                      ref.onDispose([&] { ++disposed; });
                                      if (keep)
                                          link = ref.keepAlive();
                                      return 7;
                                  },
                                  ProviderOptions{.autoDispose = true}};
    ProviderContainer container;
    {
        auto subscription = container.listen(temporary, [](const int *, const int &) {});
        // The event loop gets time to run before each check, since automatic disposal may be
        // deferred. Here it shows that a listener prevents it.
        test::spin(10ms);
        EXPECT_TRUE(container.exists(temporary));
    }
    test::spin(10ms);
    EXPECT_FALSE(container.exists(temporary));
    EXPECT_EQ(disposed, 1);

    // The flag is looked at during the build, so it must be set before the read that creates the
    // element again.
    keep = true;
    container.read(temporary);
    test::spin(10ms);
    // There is no listener this time, so the link taken during the build is all that holds the
    // element. Closing it lets the disposal go ahead.
    EXPECT_TRUE(container.exists(temporary));
    link.close();
    test::spin(10ms);
    EXPECT_FALSE(container.exists(temporary));
}

TEST_F(ProviderTest, ReadIfExistsNeverBuilds)
{
    ProviderContainer container;
    EXPECT_FALSE(container.readIfExists(doubledProvider).has_value());
    EXPECT_EQ(container.notifierIfExists(counterProvider), nullptr);
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(container.read(doubledProvider), 0);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(container.readIfExists(doubledProvider), 0);
    // Reading the doubled value built the counter as well through its watch, so the notifier can
    // now be found.
    EXPECT_NE(container.notifierIfExists(counterProvider), nullptr);
}

TEST_F(ProviderTest, ReadIfExistsThroughARefLeavesOtherFeaturesClosed)
{
    std::optional<int> seen;
    // Starts as true so that the false expected below can only come from the probe's build having
    // run.
    bool sawNotifier = true;
    const Provider<int> probe{"probe", [&](Ref &ref) {
                                  seen = readProviderIfExists(ref, doubledProvider);
                                  sawNotifier = readNotifierIfExists(ref, counterProvider) != nullptr;
                                  return 0;
                              }};
    ProviderContainer container;
    container.read(probe);
    EXPECT_FALSE(seen.has_value());
    EXPECT_FALSE(sawNotifier);
    EXPECT_FALSE(container.exists(doubledProvider));
    EXPECT_EQ(builds, 0);

    container.read(doubledProvider);
    // The probe's result is cached, so it is invalidated to make it look again now that the
    // doubled provider and its counter exist.
    container.invalidate(probe);
    container.read(probe);
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(sawNotifier);
}

TEST_F(ProviderTest, OverridesReplaceTheBuild)
{
    class FixedCounter : public CounterController {
    public:
        int build() override { return 40; }
    };
    ProviderContainer container({counterProvider.overrideWith([] { return std::make_shared<FixedCounter>(); }),
                                 doubledProvider.overrideWith([](Ref &ref) { return ref.watch(counterProvider) + 2; })});
    // The overridden build uses the overridden counter: 40 + 2 = 42. With the normal doubling it
    // would be 80.
    EXPECT_EQ(container.read(doubledProvider), 42);
    ProviderContainer plain;
    // Overrides belong to the container they were given to, so another one still builds 0 * 2 = 0.
    EXPECT_EQ(plain.read(doubledProvider), 0);
}

TEST_F(ProviderTest, BuildErrorsAndCyclesAreThrownOnRead)
{
    const Provider<int> broken{"broken", [](Ref &) -> int { throw std::runtime_error("no database"); }};
    ProviderContainer container;
    EXPECT_THROW(container.read(broken), std::runtime_error);

    // The pointer lets the first provider refer to the second before that exists. It is followed
    // only when a build runs, so it has to be set before the read.
    const Provider<int> *other = nullptr;
    const Provider<int> a{"a", [&other](Ref &ref) { return ref.watch(*other); }};
    const Provider<int> b{"b", [&a](Ref &ref) { return ref.watch(a); }};
    other = &b;
    // The build of a needs b, which needs a again. The container reports this as an error instead
    // of recursing without end.
    EXPECT_THROW(container.read(a), StateError);
}

namespace {

// Loads a list after a delay; fails when asked to.
class ListController : public AsyncNotifier<QStringList> {
public:
    // The provider creates the controller itself, so tests cannot pass settings in and use statics
    // instead. They outlive a test, which is why each one resets the load count and the failure
    // flag.
    static inline int loads = 0;
    static inline bool fail = false;
    static inline int delayMs = 20;

    void setFailure(Failure failure) { setState(AsyncValue<QStringList>::error(std::move(failure))); }

protected:
    QCoro::Task<QStringList> buildAsync() override
    {
        // Taken before the wait, so that a load overtaken by a newer one still carries its own
        // number and its result can be recognised.
        const int mine = ++loads;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delayMs);
        co_await timer;
        // Looked at after the delay, so what counts is the flag's value when the load ends, not
        // when it starts.
        if (fail)
            throw std::runtime_error("offline");
        co_return QStringList{QStringLiteral("load %1").arg(mine)};
    }
};

const NotifierProvider<ListController> listProvider{"listControllerProvider"};

} // namespace

TEST(AsyncNotifier, LoadingThenDataOrError)
{
    ListController::loads = 0;
    ListController::fail = false;
    ProviderContainer container;
    // The first read starts the load and returns at once, without waiting for the delay.
    EXPECT_TRUE(container.read(listProvider).isLoading());
    const QStringList value = test::runAsync(container.notifier(listProvider)->future());
    EXPECT_EQ(value, QStringList{"load 1"});
    EXPECT_EQ(container.read(listProvider), AsyncValue<QStringList>::data({"load 1"}));

    // A refresh keeps the previous value while it loads, then reports the error.
    ListController::fail = true;
    container.invalidate(listProvider);
    const AsyncValue<QStringList> refreshing = container.read(listProvider);
    EXPECT_TRUE(refreshing.isLoading());
    ASSERT_TRUE(refreshing.valueOrNull());
    // A refresh is loading and holds a value at the same time, so a caller must not take the
    // loading state to mean that there is nothing to show.
    EXPECT_EQ(*refreshing.valueOrNull(), QStringList{"load 1"});
    EXPECT_THROW(test::runAsync(container.notifier(listProvider)->future()), std::runtime_error);
    EXPECT_TRUE(container.read(listProvider).hasError());
    EXPECT_EQ(container.read(listProvider).errorText(), QStringLiteral("offline"));
    // The error side is the Failure the exception became; reading a value names it.
    const AsyncValue<QStringList> failed = container.read(listProvider);
    ASSERT_TRUE(failed.error().has_value());
    // A plain runtime_error is turned into a failure of this kind, with its text kept as the
    // message.
    EXPECT_EQ(failed.error()->kind(), Failure::Kind::badRequest);
    EXPECT_EQ(failed.error()->message(), QStringLiteral("offline"));
    EXPECT_EQ(failed.when([](const QStringList &) { return QString(); }, [](const Failure &f) { return f.toString(); },
                          [] { return QString(); }),
              failed.error()->toString());
    try {
        (void)failed.requireValue();
        ADD_FAILURE() << "requireValue() of an error state returned";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("the state holds a failure: ") + failed.error()->toString());
    }
    ListController::fail = false;
}

// A failure set by the controller itself (no load threw) still ends future() clearly.
TEST(AsyncNotifier, FutureOfASetFailureNamesIt)
{
    ListController::loads = 0;
    ListController::fail = false;
    ProviderContainer container;
    auto controller = container.notifier(listProvider);
    (void)test::runAsync(controller->future());
    const Failure failure = Failure::unauthorized();
    // The first load has already succeeded, so no exception is at hand to rethrow. The future has
    // to report the failure from the state itself, as a StateError that includes its text.
    controller->setFailure(failure);
    try {
        (void)test::runAsync(controller->future());
        ADD_FAILURE() << "future() of a failure returned";
    } catch (const StateError &error) {
        EXPECT_TRUE(error.message().contains(failure.toString())) << error.message().toStdString();
    }
}

TEST(AsyncNotifier, ARebuildDiscardsTheLoadItReplaced)
{
    ListController::loads = 0;
    ListController::fail = false;
    ProviderContainer container;
    std::vector<AsyncValue<QStringList>::Status> statuses;
    auto subscription = container.listen(listProvider, [&](const auto *, const AsyncValue<QStringList> &next) {
        statuses.push_back(next.status());
    });
    container.invalidate(listProvider); // the first load is now stale
    const QStringList value = test::runAsync(container.notifier(listProvider)->future());
    EXPECT_EQ(value, QStringList{"load 2"});
    // Twice the load delay, so the replaced first load has had time to end. Had its result been
    // accepted, the value would now read "load 1".
    test::spin(40ms);
    EXPECT_EQ(container.read(listProvider).requireValue(), QStringList{"load 2"});
    EXPECT_EQ(statuses.back(), AsyncValue<QStringList>::Status::data);
}

TEST(AsyncNotifier, DisposalDuringALoadWakesWaitersAndDropsTheResult)
{
    ListController::loads = 0;
    ListController::fail = false;
    auto container = std::make_unique<ProviderContainer>();
    auto controller = container->notifier(listProvider);
    // Fires at 5 ms, well inside the 20 ms load, so the container goes while the future is
    // awaited. The controller pointer held here keeps the object valid for the load that is still
    // running.
    QTimer::singleShot(5ms, [&] { container.reset(); });
    // The waiter is woken with an error. Without that it would wait for a result that is dropped.
    EXPECT_THROW(test::runAsync(controller->future()), StateError);
    test::spin(40ms); // the load finishes against an unmounted controller
    EXPECT_FALSE(controller->mounted());
}
