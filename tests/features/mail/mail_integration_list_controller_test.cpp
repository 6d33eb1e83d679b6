/*
 * Checks the list of connected mail accounts: adding or removing one hands the new list to a
 * store, and a store that fails must leave the shown list as it was. The fixture's store plays the
 * preference record by setting the accounts straight back on the provider and counting its calls.
 * Tests seed the provider with load, act through the controller and compare accounts as short
 * strings.
 */
#include "mail_fixtures.h"

#include "app/core/errors.h"
#include "app/features/mail/application/mail_integration_list_controller.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mail_repository.h"
#include "tests/support/async_test.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace mail_test;
using quorin::test::runAsync;

namespace {

MailIntegrationAccount account(const QString &email, IntegrationService type, const QString &token)
{
    return {email, type, QJsonObject{{"email", email}, {"access_token", token}}};
}

// Joins address, service and token into one comparable string. Any type other than google reads as
// /m/, and a record without a token ends in an empty part.
QStringList describe(const QList<MailIntegrationAccount> &accounts)
{
    QStringList out;
    for (const MailIntegrationAccount &entry : accounts)
        out << entry.email + (entry.type == IntegrationService::google ? "/g/" : "/m/") + entry.record.value("access_token").toString();
    return out;
}

// The preference record's mail list as the accounts feature keeps it: a store that
// writes the list back as the record's new value.
class MailIntegrationListTest : public ::testing::Test {
protected:
    MailIntegrationListTest()
    {
        // Setting the accounts again stands for the record's new value arriving; the counter shows
        // how often a change was stored.
        container.notifier(mailAccountsProvider)->setStore([this](QList<MailIntegrationAccount> accounts) -> QCoro::Task<> {
            ++stores;
            container.notifier(mailAccountsProvider)->setAccounts(accounts);
            co_return;
        });
    }
    ~MailIntegrationListTest() override { container.dispose(); }
    void load(QList<MailIntegrationAccount> accounts) { container.notifier(mailAccountsProvider)->setAccounts(std::move(accounts)); }
    std::shared_ptr<MailIntegrationListController> list() { return container.notifier(mailIntegrationListControllerProvider); }
    QStringList shown() { return describe(container.read(mailIntegrationListControllerProvider).requireValue()); }

    state::ProviderContainer container{{mailRepositoryProvider.overrideWithValue(
        std::make_shared<MailRepository>(MailRepository::RemoteSources{}, nullptr, nullptr))}};
    int stores = 0;
};

} // namespace

TEST_F(MailIntegrationListTest, TheListFollowsThePreferenceRecordAndIsEmptyWithoutOne)
{
    EXPECT_TRUE(shown().isEmpty());
    load({account("ann@example.com", IntegrationService::google, "a1"), account("ann@example.com", IntegrationService::microsoft, "m1")});
    EXPECT_EQ(shown(), (QStringList{"ann@example.com/g/a1", "ann@example.com/m/m1"}));
}

// An account is identified by address and service together. From a1, m1 and b1, reconnecting ann's
// google account drops a1 and appends a2, giving m1, b1, a2, while her microsoft entry stays.
TEST_F(MailIntegrationListTest, ConnectingAndRemovingChangeOnlyTheSameAccount)
{
    struct Case {
        const char *name;
        std::function<QCoro::Task<QList<MailIntegrationAccount>>(MailIntegrationListController &)> change;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"a reconnection replaces the entry and moves it to the end",
         [](auto &c) { return c.addConnectedMailAccount(account("ann@example.com", IntegrationService::google, "a2")); },
         {"ann@example.com/m/m1", "bo@example.com/g/b1", "ann@example.com/g/a2"}},
        {"a new account joins at the end",
         [](auto &c) { return c.addConnectedMailAccount(account("cy@example.com", IntegrationService::microsoft, "c1")); },
         {"ann@example.com/g/a1", "ann@example.com/m/m1", "bo@example.com/g/b1", "cy@example.com/m/c1"}},
        {"removing one provider's account keeps the other's of the same address",
         [](auto &c) { return c.removeMailAccount(account("ann@example.com", IntegrationService::google, "")); },
         {"ann@example.com/m/m1", "bo@example.com/g/b1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // load bypasses the store, so it resets the list for each case without raising stores. The
        // counter itself runs on across cases, hence the comparison with before.
        load({account("ann@example.com", IntegrationService::google, "a1"), account("ann@example.com", IntegrationService::microsoft, "m1"),
              account("bo@example.com", IntegrationService::google, "b1")});
        const int before = stores;
        const QList<MailIntegrationAccount> answered = runAsync(c.change(*list()));
        // The answer, the controller's state and the provider must agree, and one change must cost
        // exactly one store call.
        EXPECT_EQ(describe(answered), c.expected);
        EXPECT_EQ(shown(), c.expected);
        EXPECT_EQ(describe(container.read(mailAccountsProvider).value()), c.expected);
        EXPECT_EQ(stores, before + 1);
    }
}

TEST_F(MailIntegrationListTest, AListThatCannotBeStoredIsNotShown)
{
    load({account("ann@example.com", IntegrationService::google, "a1")});
    container.notifier(mailAccountsProvider)->setStore([](QList<MailIntegrationAccount>) -> QCoro::Task<> {
        throw StateError(QStringLiteral("the preferences could not be written"));
        // Never reached, but the keyword makes the lambda a coroutine, so the throw is carried by
        // the task and surfaces when it is awaited.
        co_return;
    });
    // The failure has to reach the caller, and a1 has to stay listed.
    EXPECT_THROW(runAsync(list()->removeMailAccount(account("ann@example.com", IntegrationService::google, ""))), StateError);
    EXPECT_EQ(shown(), QStringList{"ann@example.com/g/a1"});
}
