// Connecting and removing calendar accounts: the list as stored in the preference record
// (which the holder stands for here, republishing what it stores, as the program's
// preference listener does), and what a cancelled or refused sign-in or store leaves.

#include "app/core/errors.h"
#include "app/features/calendar/application/calendar_integration_list_controller.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/data/calendar_repository.h"
#include "tests/support/async_test.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::test;

namespace {

// The token is the part that tells an old sign-in from a new one when address and service are the
// same.
CalendarIntegrationAccount account(const char *email, IntegrationService type, const char *token = "t1")
{
    return {QString::fromLatin1(email), type, QJsonObject{{"accessToken", QString::fromLatin1(token)}}};
}

QStringList described(const QList<CalendarIntegrationAccount> &accounts)
{
    QStringList lines;
    for (const CalendarIntegrationAccount &entry : accounts) {
        lines << entry.email + (entry.type == IntegrationService::google ? QStringLiteral(" google ") : QStringLiteral(" microsoft "))
                     + entry.record.value("accessToken").toString();
    }
    return lines;
}

// Stands in for the program around the list controller: the holder keeps the accounts, and the
// store and connect callbacks act as the preference record and the sign-in. Both callbacks capture
// this object, so it must stay where it was built. The container is declared before the holder
// because the holder is initialised from it.
struct Accounts {
    state::ProviderContainer container{{calendarRepositoryProvider.overrideWith([](state::Ref &) {
        return std::make_shared<CalendarRepository>(CalendarRepository::Datasources{}, noAccountAccess());
    })}};
    std::shared_ptr<CalendarAccountsController> holder = container.notifier(calendarAccountsProvider);
    // Left empty, it makes the sign-in end without an account, which is how a cancelled one looks.
    std::optional<CalendarIntegrationAccount> signedIn;
    bool signInFails = false;
    bool storeFails = false;
    int stores = 0;

    Accounts()
    {
        holder->setAccounts(QList<CalendarIntegrationAccount>{account("ada@example.com", IntegrationService::google),
                                                              account("ada@example.com", IntegrationService::microsoft),
                                                              account("bob@example.com", IntegrationService::google)});
        // The attempt is counted before it can fail, and the holder is updated only after the
        // failure check, so a failed store leaves the old accounts in place.
        holder->setStore([this](QList<CalendarIntegrationAccount> list) -> QCoro::Task<> {
            ++stores;
            if (storeFails)
                throw StateError(QStringLiteral("the record could not be written"));
            holder->setAccounts(list);
            co_return;
        });
        holder->setConnect([this](IntegrationService) -> QCoro::Task<std::optional<CalendarIntegrationAccount>> {
            if (signInFails)
                throw StateError(QStringLiteral("the sign-in was refused"));
            co_return signedIn;
        });
    }

    std::shared_ptr<CalendarIntegrationListController> list()
    {
        return container.notifier(calendarIntegrationListControllerProvider);
    }
    // Reads through the controller and not the holder, so it shows what a user of the list would
    // see. It requires the list to have a value.
    QStringList shown() { return described(*list()->state().valueOrNull()); }
};

} // namespace

// An account is identified by address and service together. Connecting Ada's Google account again
// removes its old entry and appends the new one with token t2, while her Microsoft account under
// the same address stays.
TEST(CalendarIntegrations, AConnectedAccountGoesLastWithItsNewTokensAndARemovalKeepsTheOtherProvider)
{
    Accounts accounts;
    const auto list = accounts.list();
    accounts.signedIn = account("ada@example.com", IntegrationService::google, "t2");
    const Result<bool> connected = runAsync(list->connectCalendarAccount(IntegrationService::google));
    ASSERT_FALSE(connected.isFailure());
    EXPECT_TRUE(connected.value());
    const QStringList afterConnect{"ada@example.com microsoft t1", "bob@example.com google t1", "ada@example.com google t2"};
    EXPECT_EQ(accounts.shown(), afterConnect);
    EXPECT_EQ(described(*accounts.holder->state()), afterConnect);

    const UnitResult removed =
        runAsync(list->removeCalendarAccount(account("ada@example.com", IntegrationService::google, "any")));
    EXPECT_FALSE(removed.isFailure());
    EXPECT_EQ(accounts.shown(), (QStringList{"ada@example.com microsoft t1", "bob@example.com google t1"}));
    // One store for the connection and one for the removal; the replaced entry costs no extra
    // write.
    EXPECT_EQ(accounts.stores, 2);
}

// Separates two kinds of outcome: a cancelled or refused sign-in is a successful call that answers
// false and stores nothing, whereas a store that cannot be written is a failure. In both the shown
// list stays as it was.
TEST(CalendarIntegrations, ACancelledOrRefusedSignInOrAFailedStoreChangesNothing)
{
    Accounts accounts;
    const auto list = accounts.list();
    const QStringList before = accounts.shown();

    // Cancelled: no account comes back.
    Result<bool> connected = runAsync(list->connectCalendarAccount(IntegrationService::microsoft));
    EXPECT_FALSE(connected.isFailure());
    EXPECT_FALSE(connected.value());
    accounts.signInFails = true;
    connected = runAsync(list->connectCalendarAccount(IntegrationService::microsoft));
    EXPECT_FALSE(connected.isFailure());
    EXPECT_FALSE(connected.value());
    EXPECT_EQ(accounts.stores, 0);

    // The record cannot be written: the operation fails and the list is not shown.
    accounts.signInFails = false;
    accounts.storeFails = true;
    accounts.signedIn = account("cy@example.com", IntegrationService::microsoft);
    connected = runAsync(list->connectCalendarAccount(IntegrationService::microsoft));
    EXPECT_TRUE(connected.isFailure());
    const UnitResult removed = runAsync(list->removeCalendarAccount(account("bob@example.com", IntegrationService::google)));
    EXPECT_TRUE(removed.isFailure());
    // Neither the new account nor the removal is visible, because the list changes through the
    // holder, which the failed store did not reach.
    EXPECT_EQ(accounts.shown(), before);
}
