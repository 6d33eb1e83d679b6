// Pictures from web addresses against local picture hosts: the vector and raster paths,
// the caches, the fallback and where credentials may go.
#include "ui_fixture.h"

#include "app/ui/network_image_view.h"
#include "tests/peers/images/image_peer.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace quorin::ui::test {
namespace {

using quorin::test::ImagePeer;

class NetworkImageViewTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // An ASSERT here ends the set-up before the loader is given the path of a folder that
        // could not be created.
        ASSERT_TRUE(cacheDir.isValid());
        // The loader is a single shared instance, so each test points it at a temporary folder of
        // its own; files cached by one test cannot answer requests in the next.
        NetworkImageLoader::instance().setCacheFolder(cacheDir.path());
        NetworkImageLoader::instance().network();
        NetworkImageLoader::instance().setCacheFolder(cacheDir.path());
    }

    // Shows a view on the page and waits (at most 5 s) until it has a picture or failed.
    NetworkImageView *load(const QUrl &url, double width, double height, NetworkImageView::ErrorBuilder errors = {},
                           std::optional<ImageCredentials> credentials = std::nullopt)
    {
        auto *view = new NetworkImageView(url.toString(), width, height, std::nullopt, std::move(errors),
                                          std::move(credentials), page);
        // The spy is connected before show(), so a view that settles during show() is recorded
        // too.
        QSignalSpy settled(view, &NetworkImageView::settled);
        view->move(10, 10);
        view->show();
        // If the signal has already arrived, waiting would look for a second one and run into the
        // timeout.
        if (settled.isEmpty()) {
            EXPECT_TRUE(settled.wait(5000)) << "the view settles";
        }
        return view;
    }

    // The texts handed to the fallback are written through the two pointers, so both strings must
    // outlive the view that holds this builder.
    static NetworkImageView::ErrorBuilder recordingFallback(QString *url, QString *error)
    {
        return [url, error](QWidget *parent, const QString &u, const QString &e) -> QWidget * {
            *url = u;
            *error = e;
            return new QLabel(QStringLiteral("no picture"), parent);
        };
    }

    QTemporaryDir cacheDir;
};

TEST_F(NetworkImageViewTest, RasterPicturesAreDecodedAtTheirPhysicalPixelSize)
{
    struct Case {
        double width, height, ratio;
        QSize expected;
    };
    // Sizes are multiplied by the pixel ratio and rounded to whole pixels, with halves going up:
    // 33.3 x 1.25 = 41.625 gives 42, 10 x 1.25 = 12.5 gives 13, and 15 x 1.5 = 22.5 gives 23.
    for (const Case &c : {Case{20, 20, 1.5, {30, 30}}, Case{20, 20, 2, {40, 40}}, Case{20, 20, 1, {20, 20}},
                          Case{33.3, 10, 1.25, {42, 13}}, Case{15, 9, 1.5, {23, 14}}})
        EXPECT_EQ(imageDecodeSize(c.width, c.height, c.ratio), c.expected) << c.width << "x" << c.height << "@" << c.ratio;

    ImagePeer peer;
    NetworkImageView *view = load(peer.url(QStringLiteral("/avatar.png")), 20, 12);
    ASSERT_EQ(view->state(), NetworkImageView::State::shown);
    EXPECT_EQ(view->image().size(), QSize(20, 12)) << "the 64 x 64 picture is not kept at full size";
}

TEST_F(NetworkImageViewTest, TheSecondLoadOfAPictureComesFromTheCacheNotTheNetwork)
{
    ImagePeer peer;
    const QUrl url = peer.url(QStringLiteral("/avatar.png"));
    NetworkImageView *first = load(url, 24, 24);
    ASSERT_EQ(first->state(), NetworkImageView::State::shown);
    EXPECT_FALSE(first->cameFromCache());
    EXPECT_EQ(peer.requestsFor(QStringLiteral("/avatar.png")), 1);

    // Same address and same size, so the decoded picture from the first load can be used as it is.
    NetworkImageView *second = load(url, 24, 24);
    EXPECT_EQ(second->state(), NetworkImageView::State::shown);
    EXPECT_TRUE(second->cameFromCache());
    EXPECT_EQ(peer.requestsFor(QStringLiteral("/avatar.png")), 1) << "the decoded picture is kept in memory";

    // With the decoded pictures gone, the disk cache still answers, at another size too.
    NetworkImageLoader::instance().clearMemoryCache();
    // Asking for 32 x 32 also shows that the disk holds the picture as received and not the 24 x
    // 24 decoding.
    NetworkImageView *third = load(url, 32, 32);
    EXPECT_EQ(third->state(), NetworkImageView::State::shown);
    EXPECT_TRUE(third->cameFromCache());
    EXPECT_EQ(third->image().size(), QSize(32, 32));
    EXPECT_EQ(peer.requestsFor(QStringLiteral("/avatar.png")), 1) << "the disk cache answers";
    // The search goes into subfolders, since the cache may nest its files.
    QDirIterator files(cacheDir.path(), QDir::Files, QDirIterator::Subdirectories);
    EXPECT_TRUE(files.hasNext()) << "the cache lives in the cache folder";
}

TEST_F(NetworkImageViewTest, ARasterPictureFadesInOverHalfASecond)
{
    ImagePeer peer;
    NetworkImageView *view = load(peer.url(QStringLiteral("/avatar.png")), 24, 24);
    ASSERT_EQ(view->state(), NetworkImageView::State::shown);
    // Waiting for the picture takes real time, but the fade follows the test clock, so it is still
    // at its start here.
    EXPECT_LT(view->opacity(), 0.05);
    advance(250);
    // At 250 of 500 ms a linear fade would be at 0.5, so an ease-in curve has to lie below that.
    EXPECT_GT(view->opacity(), 0.2);
    EXPECT_LT(view->opacity(), 0.5) << "the ease-in curve starts slowly";
    // This makes 550 ms in all, past the end of the fade, so the opacity must be exactly 1.
    advance(300);
    EXPECT_EQ(view->opacity(), 1.0);
    const QImage frame = view->grab().toImage();
    // The picture is green on its left and red on its right; columns 2 and 21 of 24 stay well
    // clear of the border between them, where scaling may mix the colours.
    EXPECT_TRUE(colorNear(frame.pixelColor(2, 12), QColor(0, 160, 0), 8));
    EXPECT_TRUE(colorNear(frame.pixelColor(21, 12), QColor(200, 0, 0), 8));
}

TEST_F(NetworkImageViewTest, APictureThatCannotBeShownGivesWayToTheFallback)
{
    ImagePeer peer;
    struct Case {
        QUrl url;
        bool expectUrl;
    };
    // A picture that cannot be decoded, one the host does not have, an empty address, and a
    // missing picture on the vector path.
    for (const Case &c : {Case{peer.url(QStringLiteral("/broken.png")), true},
                          Case{peer.url(QStringLiteral("/missing.png")), true}, Case{QUrl(), true},
                          Case{peer.url(QStringLiteral("/missing.svg")), false}}) {
        SCOPED_TRACE(c.url.toString().toStdString());
        // Starting from "unset" tells a fallback called with empty texts from one that was never
        // called.
        QString url = QStringLiteral("unset"), error = QStringLiteral("unset");
        NetworkImageView *view = load(c.url, 20, 20, recordingFallback(&url, &error));
        EXPECT_EQ(view->state(), NetworkImageView::State::failed);
        ASSERT_TRUE(view->errorWidget());
        EXPECT_TRUE(view->errorWidget()->isVisible());
        EXPECT_EQ(url, c.expectUrl ? c.url.toString() : QString()) << "the vector path passes empty texts";
        // The raster path may word its error freely, so only the vector path's empty text is
        // checked.
        if (!c.expectUrl) {
            EXPECT_EQ(error, QString());
        }
        // The fallback inside the view points at url and error, which end with this pass of the
        // loop, so the view has to go first.
        delete view;
    }
    // Without a fallback the box stays empty.
    NetworkImageView *bare = load(peer.url(QStringLiteral("/broken.png")), 20, 20);
    EXPECT_EQ(bare->state(), NetworkImageView::State::failed);
    EXPECT_FALSE(bare->errorWidget());
}

// A view limited to https and a size: a plain http address is never asked for, and a
// picture above the size fails instead of being read whole.
TEST_F(NetworkImageViewTest, AViewLimitedToHttpsAndASizeFetchesNothingElse)
{
    ImagePeer peer;
    // The exact size of the served file puts the cases on both sides of the limit: one byte less
    // fails, while a picture of exactly the maximum is still shown.
    const qint64 size = ImagePeer::avatarPng().size();
    const struct {
        const char *what;
        bool httpsOnly;
        qint64 maximum;
        NetworkImageView::State state;
        int requests;
    } cases[] = {
        {"https only", true, 0, NetworkImageView::State::failed, 0},
        {"a size below the picture's", false, size - 1, NetworkImageView::State::failed, 1},
        {"a size the picture fits", false, size, NetworkImageView::State::shown, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        NetworkImageLoader::instance().clearMemoryCache();
        // The query gives each case an address of its own, so neither cache can answer for an
        // earlier case. The counts below are asked for by path without the query.
        const QUrl url = peer.url(QStringLiteral("/avatar.png?case=") + QString::fromLatin1(c.what).replace(u' ', u'-'));
        // Built by hand instead of through load(), because load() shows the view at once and the
        // limits have to be set before that.
        auto *view = new NetworkImageView(url.toString(), 20, 20, std::nullopt, {}, std::nullopt, page);
        view->setHttpsOnly(c.httpsOnly);
        view->setMaximumBytes(c.maximum);
        QSignalSpy settled(view, &NetworkImageView::settled);
        view->show();
        ASSERT_TRUE(settled.count() > 0 || settled.wait(5000));
        EXPECT_EQ(view->state(), c.state);
        // The plain http address is refused before any request, whereas the oversized picture is
        // requested once and then fails.
        EXPECT_EQ(peer.requestsFor(QStringLiteral("/avatar.png")), c.requests);
        delete view;
        // The next case counts its own requests.
        peer.clearRequests();
    }
}

TEST_F(NetworkImageViewTest, AddressesContainingSvgAnywhereTakeTheVectorPath)
{
    struct Case {
        const char *url;
        bool svg;
    };
    // What counts is ".svg" with its dot, at the end or not: a.svg.png takes the vector path,
    // while a folder named svg does not.
    for (const Case &c : {Case{"https://h/a.svg", true}, Case{"https://h/a.svg?size=2", true},
                          Case{"https://h/a.svg.png", true}, Case{"https://h/a.png", false},
                          Case{"https://h/svg/a.png", false}, Case{"", false}})
        EXPECT_EQ(isSvgImageUrl(QString::fromLatin1(c.url)), c.svg) << c.url;

    ImagePeer peer;
    // With the query added the address no longer ends in .svg, and it must still be recognised.
    const QUrl url(peer.url(QStringLiteral("/logo.svg")).toString() + QStringLiteral("?v=3"));
    NetworkImageView *view = load(url, 40, 20);
    ASSERT_EQ(view->state(), NetworkImageView::State::shown);
    EXPECT_TRUE(view->isSvg());
    // Fitted with contain: a square picture in a 40 x 20 box fills its middle 20 x 20.
    const QImage frame = view->grab().toImage();
    EXPECT_TRUE(colorNear(frame.pixelColor(20, 10), QColor(0, 0, 255)));
    // The fitted square covers columns 10 to 29, so column 3 must not be opaque blue.
    EXPECT_EQ(frame.pixelColor(3, 10).alpha() == 255 && colorNear(frame.pixelColor(3, 10), QColor(0, 0, 255)), false);
    load(url, 40, 20);
    EXPECT_EQ(peer.requestsFor(QStringLiteral("/logo.svg")), 2) << "the vector path does not cache";
}

TEST_F(NetworkImageViewTest, CredentialsApplyOnlyToTheChatServicesOwnHttpsHosts)
{
    const ImageCredentials slack = slackImageCredentials(QStringLiteral("xoxc-1"), QStringLiteral("c00kie"));
    struct Case {
        const char *url;
        bool applies;
    };
    // The host has to be slack.com or a name below it, in any letter case, and the scheme https. A
    // name that merely ends in the same letters, one that continues after slack.com, and an
    // address with a user name in it all get nothing, since a match would hand over the token.
    for (const Case &c : {Case{"https://slack.com/x.png", true}, Case{"https://files.slack.com/x.png", true},
                          Case{"https://FILES.Slack.com/x.png", true}, Case{"http://files.slack.com/x.png", false},
                          Case{"https://evilslack.com/x.png", false}, Case{"https://slack.com.evil.org/x.png", false},
                          Case{"https://a.slack-edge.com/x.png", false}, Case{"https://u@files.slack.com/x", false},
                          Case{"https://avatars.example.com/x.png", false}, Case{"", false}})
        EXPECT_EQ(slack.appliesTo(QUrl(QString::fromLatin1(c.url))), c.applies) << c.url;

    // The indexed reads below need both headers to be present.
    ASSERT_EQ(slack.headers.size(), 2);
    EXPECT_EQ(slack.headers[0].second, "Bearer xoxc-1");
    EXPECT_EQ(slack.headers[1].second, "d=c00kie");
    // Without a cookie its header is left out altogether instead of being sent empty.
    const ImageCredentials noCookie = slackImageCredentials(QStringLiteral("xoxp-2"), std::nullopt);
    ASSERT_EQ(noCookie.headers.size(), 1);
    EXPECT_EQ(noCookie.headers[0].first, "Authorization");
}

TEST_F(NetworkImageViewTest, AnotherHostNeverSeesTheChatCredentials)
{
    ImagePeer service(QHostAddress(QStringLiteral("127.0.0.1")));
    // Two loopback addresses count as two different hosts, so both peers can run on one machine.
    ImagePeer other(QHostAddress(QStringLiteral("127.0.0.2")));
    // The service's own host stands in for its https hosts here.
    ImageCredentials credentials = slackImageCredentials(QStringLiteral("xoxc-1"), QStringLiteral("c00kie"));
    credentials.hosts = {QStringLiteral("127.0.0.1")};
    credentials.scheme = QStringLiteral("http");

    NetworkImageView *own = load(service.url(QStringLiteral("/avatar.png")), 20, 20, {}, credentials);
    EXPECT_EQ(own->state(), NetworkImageView::State::shown);
    ASSERT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.requests()[0].authorization, "Bearer xoxc-1");
    EXPECT_EQ(service.requests()[0].cookie, "d=c00kie");

    // The same credentials are passed for the other host; whether they are sent is decided by the
    // address of the request, not by the caller.
    NetworkImageView *foreign = load(other.url(QStringLiteral("/avatar.png")), 20, 20, {}, credentials);
    EXPECT_EQ(foreign->state(), NetworkImageView::State::shown) << "the picture still loads, without credentials";
    NetworkImageView *foreignSvg = load(other.url(QStringLiteral("/logo.svg")), 20, 20, {}, credentials);
    EXPECT_EQ(foreignSvg->state(), NetworkImageView::State::shown);
    // A redirect from the service to the other host does not carry them along either.
    service.redirectTo(other.url(QString()));
    NetworkImageLoader::instance().clearMemoryCache();
    // The other host already served this path once, so the redirected request is counted from
    // here.
    const int before = other.requestsFor(QStringLiteral("/avatar.png"));
    NetworkImageView *moved = load(service.url(QStringLiteral("/moved.png")), 20, 20, {}, credentials);
    EXPECT_EQ(moved->state(), NetworkImageView::State::shown) << "the redirect is followed";
    EXPECT_EQ(other.requestsFor(QStringLiteral("/avatar.png")), before + 1);
    // The first hop still carries the token, so its absence on the other host is due to the
    // redirect and not to a request without credentials.
    EXPECT_EQ(service.requests().last().authorization, "Bearer xoxc-1");
    // The three are the raster picture, the vector picture and the redirected one. Fixing the
    // number first ensures that the loop below checks all of them and does not pass on an empty
    // list.
    ASSERT_EQ(other.requests().size(), 3);
    for (const ImagePeer::Request &request : other.requests()) {
        EXPECT_TRUE(request.authorization.isEmpty()) << request.path.toStdString();
        EXPECT_TRUE(request.cookie.isEmpty()) << request.path.toStdString();
    }
}

} // namespace
} // namespace quorin::ui::test
