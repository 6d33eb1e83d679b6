// The location field against the local place search peer.
#include "app/core/asset_bundle.h"
#include "app/features/calendar/editor/fields/location_field.h"
#include "app/features/calendar/editor/fields/place_search.h"
#include "app/ui/quorin_button.h"

#include "tests/peers/places/places_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/program_assets.h"
#include "tests/ui/ui_fixture.h"
#include "tests/support/build_paths.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace quorin;
namespace ce = quorin::calendar_editor;
using namespace std::chrono_literals;

namespace {

const QByteArray kKey = "places-key-from-settings";

class LocationFieldTest : public ui::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        previousAssets = AssetBundle::instance().root();
        ASSERT_TRUE(test::makeAssetsFor(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR", "/assets"), assets.path(),
                                        QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("anon"),
                                        QJsonObject{{"googleAPiWeb", QString::fromLatin1(kKey)}}));
        AssetBundle::instance().setRoot(assets.path());
        peer.setApiKey(kKey);
        peer.setPlaces("cafe", {"Cafe Central", "Cafe Sperl", "Cafe Hawelka"});
        peer.setPlaces("c", {"Cologne"});
        ce::setPlacesRoot(peer.baseUrl());
    }
    void TearDown() override
    {
        ce::setPlacesRoot(QUrl(QStringLiteral("https://places.googleapis.com")));
        AssetBundle::instance().setRoot(previousAssets);
        UiTest::TearDown();
    }

    ce::LocationField *makeField(std::optional<QString> initial, bool large)
    {
        ce::LocationField::Inputs inputs;
        inputs.initialText = std::move(initial);
        inputs.large = large;
        inputs.onChanged = [this](const QString &text) { changes << text; };
        auto *field = new ce::LocationField(std::move(inputs), page);
        field->resize(300, 30);
        field->show();
        flush();
        return field;
    }
    // Types as a person does: a focused field, one key at a time.
    void type(ce::LocationField *field, const QString &text)
    {
        field->lineEdit()->setFocus();
        flush();
        QTest::keyClicks(field->lineEdit(), text);
    }
    // Waits for the answers and their 300 ms publication.
    bool waitForOptions(ce::LocationField *field, qsizetype count)
    {
        return test::spinUntil([&] {
            advance(50);
            const auto &options = field->autocomplete()->options();
            return options && options->size() == count;
        }, 5s);
    }

    QTemporaryDir assets;
    QString previousAssets;
    test::PlacesPeer peer;
    QStringList changes;
};

} // namespace

// The request names the key from the settings, the field mask, three places at most and
// the language; a choice reports exactly the place's display name and hides the list.
TEST_F(LocationFieldTest, TypingAsksThePlaceSearchAndAChoiceReportsTheDisplayName)
{
    ce::LocationField *field = makeField(std::nullopt, true);
    type(field, QStringLiteral("cafe"));
    ASSERT_TRUE(waitForOptions(field, 3)) << peer.received().size() << " " << peer.refusedCount() << " "
                                          << qPrintable(peer.lastProblem()) << " " << changes.size();
    EXPECT_EQ(changes.last(), QStringLiteral("cafe"));
    // One request per typed change, no debounce before it.
    EXPECT_TRUE(test::spinUntil([&] { return peer.received().size() == 4; }, 5s));
    // The request of the whole text (they arrive in any order).
    const auto whole = std::find_if(peer.received().cbegin(), peer.received().cend(), [](const auto &r) {
        return r.body.value("textQuery").toString() == u"cafe";
    });
    ASSERT_NE(whole, peer.received().cend());
    const test::PlacesPeer::Received &last = *whole;
    EXPECT_EQ(last.path, QStringLiteral("/v1/places:searchText"));
    EXPECT_EQ(last.apiKey, kKey);
    EXPECT_EQ(last.fieldMask, QByteArray("places.displayName,places.formattedAddress"));
    EXPECT_EQ(last.body.value("textQuery").toString(), QStringLiteral("cafe"));
    EXPECT_EQ(last.body.value("maxResultCount").toInt(), 3);
    EXPECT_EQ(last.body.value("languageCode").toString(), ce::currentLanguageCode());
    EXPECT_EQ(peer.refusedCount(), 0);

    // The list lies 52 below the large field's top and is 3 x 36 + 12 high.
    QWidget *box = field->autocomplete()->listBox();
    ASSERT_NE(box, nullptr);
    const QPoint fieldTop = field->lineEdit()->mapTo(root.get(), QPoint(0, 0));
    EXPECT_EQ(box->mapTo(root.get(), QPoint(0, 0)).y() - fieldTop.y(), 52);
    EXPECT_EQ(box->height(), 3 * 36 + 12);

    // Down twice and Enter chooses the second place.
    QTest::keyClick(field->lineEdit(), Qt::Key_Down);
    QTest::keyClick(field->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(field->autocomplete()->highlight(), QStringLiteral("Cafe Sperl"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(changes.last(), QStringLiteral("Cafe Sperl"));
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("Cafe Sperl"));
    EXPECT_FALSE(field->autocomplete()->options().has_value());
    EXPECT_EQ(field->autocomplete()->listBox(), nullptr);
}

TEST_F(LocationFieldTest, ClearingReportsTheEmptyTextSendsNothingAndHidesTheList)
{
    ce::LocationField *field = makeField(std::nullopt, false);
    type(field, QStringLiteral("c"));
    ASSERT_TRUE(waitForOptions(field, 1));
    // The small field's list: 40 below, one row of 48.
    ASSERT_NE(field->autocomplete()->listBox(), nullptr);
    EXPECT_EQ(field->autocomplete()->listBox()->height(), 48);
    const qsizetype sent = peer.received().size();
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(changes.last(), QString());
    ASSERT_TRUE(waitForOptions(field, 0));
    EXPECT_EQ(peer.received().size(), sent);
    EXPECT_EQ(field->autocomplete()->listBox(), nullptr);
}

// An event's location is the text and the one suggestion when the field takes the focus.
TEST_F(LocationFieldTest, AStoredLocationIsShownAndOfferedAlone)
{
    ce::LocationField *field = makeField(QStringLiteral("Room 4"), false);
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("Room 4"));
    field->lineEdit()->setFocus();
    flush();
    const auto &options = field->autocomplete()->options();
    ASSERT_TRUE(options.has_value());
    ASSERT_EQ(options->size(), 1);
    EXPECT_EQ(options->first().value, QStringLiteral("Room 4"));
    // Escape hides the list; no request went out.
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(field->autocomplete()->options()->isEmpty());
    EXPECT_TRUE(peer.received().isEmpty());
}

// The search uses the key of the settings only: a wrong one is refused by the service and
// the field shows nothing, keeping what was typed.
TEST_F(LocationFieldTest, ARefusedSearchShowsNoSuggestionsAndKeepsTheText)
{
    peer.setApiKey("another-key");
    ce::LocationField *field = makeField(std::nullopt, true);
    type(field, QStringLiteral("cafe"));
    ASSERT_TRUE(test::spinUntil([&] { return peer.refusedCount() == 4; }, 5s));
    ASSERT_TRUE(waitForOptions(field, 0));
    EXPECT_EQ(changes.last(), QStringLiteral("cafe"));
    EXPECT_EQ(field->autocomplete()->listBox(), nullptr);
}

// Up from no highlight lands on the second-to-last; Down wraps around.
TEST_F(LocationFieldTest, ArrowsMoveTheHighlightRoundTheList)
{
    ce::LocationField *field = makeField(std::nullopt, true);
    type(field, QStringLiteral("cafe"));
    ASSERT_TRUE(waitForOptions(field, 3));
    QTest::keyClick(field->lineEdit(), Qt::Key_Up);
    EXPECT_EQ(field->autocomplete()->highlight(), QStringLiteral("Cafe Sperl"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Down);
    QTest::keyClick(field->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(field->autocomplete()->highlight(), QStringLiteral("Cafe Central"));
}

// The client reads the display names of the answer, in order; a text nothing matches
// (an answer without "places") gives none.
TEST_F(LocationFieldTest, ThePlaceSearchReadsTheDisplayNames)
{
    const std::optional<QStringList> found = test::runAsync(ce::searchPlaceNames(QStringLiteral("cafe"), "en"), 5s);
    ASSERT_TRUE(found.has_value()) << peer.received().size() << " " << qPrintable(peer.lastProblem());
    EXPECT_EQ(*found, (QStringList{"Cafe Central", "Cafe Sperl", "Cafe Hawelka"}));
    EXPECT_FALSE(test::runAsync(ce::searchPlaceNames(QStringLiteral("nowhere"), "en"), 5s).has_value());
}
