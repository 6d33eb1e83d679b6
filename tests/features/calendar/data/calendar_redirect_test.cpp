/*
 * Drives the Google and Microsoft calendar data sources against a peer that answers with
 * redirects, then inspects what reached the redirect's target. The API base URLs and Google's
 * separate batch URL all point at that peer, so single calls and batched listings take the same
 * route. Each pass uses one status code and starts from an emptied record.
 */
#include "app/core/google/batch_requests.h"
#include "app/core/integrations/service_http.h"
#include "app/features/calendar/data/google_calendar_datasource.h"
#include "app/features/calendar/data/microsoft_calendar_datasource.h"
#include "tests/features/calendar/data/provider_fixture.h"
#include "tests/peers/redirect/redirect_peer.h"
#include "tests/support/async_test.h"

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::runAsync;

// Whatever status the redirect uses, the other origin never sees the token or a body.
TEST(CalendarRedirects, ARedirectToAnotherHostNeverCarriesTheToken)
{
    testpeer::RedirectPeer peer;
    // The batch address is a setting shared by the whole process and not part of the data source,
    // so it needs redirecting separately and restoring at the end.
    setGoogleBatchBaseUrl(peer.redirectingUrl());
    const QList<IntegrationAccount> accounts{{QStringLiteral("ada@example.com"), IntegrationService::google},
                                          {QStringLiteral("ada@example.org"), IntegrationService::microsoft}};
    auto access = std::make_shared<test::FixedAccountAccess>(accounts, QStringLiteral("secret-token"));
    GoogleCalendarDatasource google(access, peer.redirectingUrl());
    MicrosoftCalendarDatasource graph(access, peer.redirectingUrl());
    const CalendarEntity googleCalendar = test::googleCalendar("primary");
    const CalendarEntity outlookCalendar = test::outlookCalendar("work");
    const EventEntity googleEvent =
        googleEventEntity(GoogleEvent::fromJson(test::googleEventJson("e1", "2024-03-05T09:00:00Z")), googleCalendar);
    OutlookEventEntity outlook;
    outlook.id = QStringLiteral("o1");
    outlook.subject = QStringLiteral("Review");
    const EventEntity outlookEvent = outlookEventEntity(outlook, outlookCalendar);

    // 307 and 308 oblige a client to repeat the method and body, while 301 and 302 let it turn a
    // POST into a GET, so both kinds are tried.
    for (int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        peer.setRedirectStatus(status);
        peer.clear();
        EXPECT_THROW((void)runAsync(google.insertEvent(googleEvent)), ServiceRequestError);
        EXPECT_THROW((void)runAsync(google.deleteEvent(googleEvent)), ServiceRequestError);
        EXPECT_THROW((void)runAsync(graph.updateEvent(outlookEvent, std::nullopt)), ServiceRequestError);
        EXPECT_THROW((void)runAsync(graph.fetchEvents({outlookCalendar}, QDateTime::currentDateTimeUtc().addDays(1),
                                                      QDateTime::currentDateTimeUtc())),
                     ServiceRequestError);
        // Listing Google events does not throw like the calls above: the failure is reported per
        // calendar, so the result itself has to be checked.
        const CalendarEventFetchResult listed = runAsync(
            google.fetchEvents({googleCalendar}, QDateTime::currentDateTimeUtc().addDays(1), QDateTime::currentDateTimeUtc()),
            std::chrono::seconds(30));
        EXPECT_EQ(listed.failedCalendarIds, QSet<QString>{"primary"});
        // Five operations ran, so at least five redirects must have been sent. Without this count
        // the loop below could pass merely because no request was made.
        EXPECT_GE(peer.redirectsSent(), 5);
        for (const testpeer::RedirectPeer::Received &received : peer.targetReceived()) {
            EXPECT_FALSE(received.headers.contains("authorization")) << received.target.toStdString();
            EXPECT_FALSE(received.body.contains("secret-token"));
        }
    }
    // Tests that run later in the same process would otherwise send their batches to a peer that
    // is gone.
    setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com")));
}
