// The one-time hint cards: their texts and markers, what the button does and when the
// tip is recorded as seen.
#include "ui_fixture.h"

#include "app/ui/dialogs.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"
#include "app/ui/tutorial_tip.h"
#include "app/ui/ui_metrics.h"

namespace quorin::ui::test {
namespace {

// Checks the hint cards from their fixed texts to their painted pixels, and above all when a tip
// is recorded as seen. The fake host holds the done list in memory and logs each save, so a test
// can compare both the content and the number of writes. Tips are placed straight on the page or
// inside a popup route, and the two differ in timing: the inline drag tip saves at the press, a
// popup tip only after its route has gone. The tests step through time with flush and advance to
// tell these moments apart.
class FakeTipHost : public TutorialTipHost {
public:
    bool isRealUser() const override { return realUser; }
    QStringList tutorialDoneList() const override { return doneList; }
    // Receives the whole new list, not just the added marker. It replaces doneList, so a later
    // read sees the save, and is also logged, so that a second write of the same list would still
    // be noticed.
    void saveTutorialDoneList(const QStringList &list) override
    {
        saved.append(list);
        doneList = list;
    }
    // Counted apart from saved, because the mail tip is recorded through this call and not through
    // the done list.
    void markCreateTaskFromMailDone() override { ++deviceFlagWrites; }
    void openIntegrationSettings() override { ++settingsOpened; }

    bool realUser = true;
    QStringList doneList;
    QList<QStringList> saved;
    int deviceFlagWrites = 0;
    int settingsOpened = 0;
};

class TutorialTipTest : public UiTest {
protected:
    // Tips share this host, and a test may put a fresh one here between cases; only tips built
    // afterwards use the new one.
    std::shared_ptr<FakeTipHost> host = std::make_shared<FakeTipHost>();

    // A tip in a popup route above the first page, as the anchored popups hold it.
    TutorialTip *inPopup(FeatureTutorialType kind, std::function<void()> onContinue = {})
    {
        auto *tip = new TutorialTip(kind, host, std::move(onContinue));
        auto *holder = new QWidget;
        tip->setParent(holder);
        tip->move(20, 20);
        // Changing the parent hides a widget, so the tip has to be shown explicitly after
        // setParent.
        tip->show();
        // The route is kept so that a test can close the popup from outside or ask whether it is
        // closed.
        popup = root->pushPage(holder, QStringLiteral("popup"));
        flush();
        return tip;
    }
    // Null until inPopup has run, then the route it pushed last.
    Route *popup = nullptr;
};

TEST_F(TutorialTipTest, EveryKindHasItsTextsAndMarker)
{
    // A null marker stands for a kind without an entry in the done list, and picture tells whether
    // the kind has an image.
    struct Case {
        FeatureTutorialType kind;
        const char *name, *title, *button, *marker;
        bool picture;
    };
    const Case cases[] = {
        {FeatureTutorialType::inboxIntegration, "inboxIntegration", "This is your Inbox", "Set up integrations", nullptr, true},
        {FeatureTutorialType::inboxDragAndDrop, "inboxDragAndDrop", "Drag and drop task creation", "Got it", "desktopInboxDrag", true},
        {FeatureTutorialType::gcalPermission, "gcalPermission", "Grant full access to sync your calendar", "Continue", "desktopGcalPermission", true},
        {FeatureTutorialType::gmailPermission, "gmailPermission", "Grant full access to connect your Gmail", "Continue", "desktopGmailPermission", true},
        {FeatureTutorialType::inboxFilter, "inboxFilter", "Control what appears in your Inbox", "Got it", "desktopInboxFilter", false},
        {FeatureTutorialType::timeSaved, "timeSaved", "Switch less. Save more.", "Show my savings", "timeSaved", true},
        {FeatureTutorialType::timeSavedShare, "timeSavedShare", "Image copied to clipboard", "Continue", "timeSavedShare", false},
        {FeatureTutorialType::createTaskFromMail, "createTaskFromMail", "Turn mails into tasks", "Got it", nullptr, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toString(c.kind), QStringLiteral("FeatureTutorialType.") + QLatin1String(c.name));
        EXPECT_EQ(tutorialTipTitle(c.kind), QString::fromUtf8(c.title));
        EXPECT_EQ(tutorialTipButtonLabel(c.kind), QString::fromUtf8(c.button));
        EXPECT_EQ(tutorialTipMarker(c.kind), c.marker ? std::optional(QString::fromLatin1(c.marker)) : std::nullopt) << c.name;
        EXPECT_EQ(!tutorialTipImage(c.kind).isEmpty(), c.picture) << c.name;
        // A kind with a picture shows it at the card's width, above the title.
        TutorialTip tip(c.kind, host);
        // The tip is shown and flushed before its geometry is read, as positions mean nothing
        // until the layout has run.
        tip.show();
        flush();
        const QWidget *picture = tip.findChild<QWidget *>(QStringLiteral("tutorialTipPicture"));
        // Stops here on a mismatch, which also covers an image that is named but whose widget was
        // not created.
        ASSERT_EQ(picture != nullptr, c.picture) << c.name << ": " << qPrintable(tutorialTipImage(c.kind));
        if (picture) {
            EXPECT_EQ(picture->geometry(), QRect(0, 0, 232, 116)) << c.name;
            // The title starts at least 12 pixels under the 116 pixel high picture, so at y 128 or
            // lower.
            EXPECT_GE(tip.findChild<TextLabel *>(QStringLiteral("tutorialTipTitle"))->mapTo(&tip, QPoint()).y(), 116 + 12);
        }
    }
    EXPECT_EQ(tutorialTipBody(FeatureTutorialType::inboxFilter),
              QStringLiteral("Use inbox filter to choose which messages show up."));
    EXPECT_EQ(tutorialTipBody(FeatureTutorialType::timeSavedShare), QString());
}

TEST_F(TutorialTipTest, AddingAMarkerKeepsTheFirstOfEachValue)
{
    const QStringList list{"timeSaved", "desktopInboxDrag"};
    EXPECT_EQ(withTutorialMarker(list, "desktopInboxDrag"), list) << "no second copy";
    EXPECT_EQ(withTutorialMarker(list, "desktopInboxFilter"),
              (QStringList{"timeSaved", "desktopInboxDrag", "desktopInboxFilter"}));
    // Duplicates already in the list are removed as well: a, b, a, b with a added becomes a, b, in
    // the order of first appearance.
    EXPECT_EQ(withTutorialMarker({"a", "b", "a", "b"}, "a"), (QStringList{"a", "b"}));
    EXPECT_EQ(withTutorialMarker({}, "timeSaved"), QStringList{"timeSaved"});
}

TEST_F(TutorialTipTest, AGivenBodyReplacesTheKindsOwn)
{
    TutorialTip given(FeatureTutorialType::timeSavedShare, host, {}, QStringLiteral("Click Continue to open X"));
    EXPECT_EQ(given.findChild<TextLabel *>(QStringLiteral("tutorialTipBody"))->text(),
              QStringLiteral("Click Continue to open X"));
    TutorialTip own(FeatureTutorialType::timeSavedShare, host);
    // QString treats null and empty as equal, so this holds for either form of a missing body.
    EXPECT_EQ(own.findChild<TextLabel *>(QStringLiteral("tutorialTipBody"))->text(), QString());
}

TEST_F(TutorialTipTest, TheCardIs232WideOnTheOutlineFillWithAnEightyWideButtonForTheShortKinds)
{
    for (FeatureTutorialType kind : {FeatureTutorialType::inboxFilter, FeatureTutorialType::gcalPermission}) {
        auto *tip = new TutorialTip(kind, host, {}, std::nullopt, page);
        tip->move(30, 30);
        tip->show();
        flush();
        EXPECT_EQ(tip->width(), 232);
        // Only the filter tip has the fixed 80 pixel button here; for the permission tip a lower
        // bound is enough.
        if (kind == FeatureTutorialType::inboxFilter)
            EXPECT_EQ(tip->button()->width(), 80);
        else
            EXPECT_GT(tip->button()->width(), 60);
        const QImage frame = grabRoot();
        // Samples 4 pixels in from the card's left edge at half height, which is padding, so no
        // text can disturb the colour.
        EXPECT_TRUE(colorNear(frame.pixelColor(30 + 4, 30 + tip->height() / 2), themeOutlineColor(), 3));
        // The point lies 3 pixels inside the button's left edge, ahead of the label, and so reads
        // the plain fill.
        const QPoint button = tip->button()->mapTo(root.get(), QPoint(3, tip->button()->height() / 2));
        EXPECT_TRUE(colorNear(frame.pixelColor(button), currentPrimaryColor(), 3));
        delete tip;
    }
}

// Rows of `area` holding ink (pixels far from `fill`), counted as runs of touching rows:
// one run per painted line of text.
QList<std::pair<int, int>> inkLines(const QImage &frame, const QRect &area, const QColor &fill)
{
    QList<std::pair<int, int>> lines;
    // Clipping to the frame keeps pixelColor within the image. If the area lies wholly outside,
    // the box is empty, the loop does not run and the list stays empty.
    const QRect box = area.intersected(frame.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        bool ink = false;
        for (int x = box.left(); x <= box.right() && !ink; ++x) {
            const QColor c = frame.pixelColor(x, y);
            // Sums the differences of the three channels, so faint edge smoothing is not ink.
            // Against a fill of 250, 250, 250 a pixel of 210, 210, 210 gives 120 and does not
            // count, while 209, 209, 209 gives 123 and does.
            ink = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue())
                > 120;
        }
        if (!ink)
            continue;
        // A row right below the last run extends it, any other opens a new one: ink in rows 10,
        // 11, 12 and 20 gives the runs 10 to 12 and 20 to 20.
        if (!lines.isEmpty() && lines.last().second == y - 1)
            lines.last().second = y;
        else
            lines.append({y, y});
    }
    return lines;
}

// The card is as tall as its wrapped title and body, the button with its label, the
// gaps and the padding, at every zoom and text scale, whether it was built at them or
// they changed while it was shown.
TEST_F(TutorialTipTest, EveryBodyLineAndTheButtonsLabelAreInsideTheCardAtEveryScale)
{
    struct Metrics {
        double zoom, textScale;
    };
    const Metrics scales[] = {{1.0, 1.0}, {1.0, 1.5}, {1.0, 0.8}, {2.0, 1.0}, {1.25, 1.3}, {1.5, 1.5}};
    // The metrics are shared by the whole process, and a failed ASSERT returns from the test
    // early. Resetting them in a destructor keeps a scale from leaking into later tests on that
    // path too.
    struct Restore {
        ~Restore()
        {
            UiMetrics::instance().setZoom(1.0);
            UiMetrics::instance().setTextScale(1.0);
        }
    } restore;
    for (FeatureTutorialType kind :
         {FeatureTutorialType::inboxIntegration, FeatureTutorialType::gcalPermission, FeatureTutorialType::inboxFilter}) {
        for (const Metrics &m : scales) {
            for (bool changedWhileShown : {false, true}) {
                SCOPED_TRACE(toString(kind).toStdString() + " zoom " + std::to_string(m.zoom) + " text "
                             + std::to_string(m.textScale) + (changedWhileShown ? " changed while shown" : " built so"));
                // For the changed case the tip is first built and laid out at 1.0, and the scale
                // is set afterwards. This catches sizes that are computed once in the constructor
                // and not renewed.
                UiMetrics::instance().setZoom(changedWhileShown ? 1.0 : m.zoom);
                UiMetrics::instance().setTextScale(changedWhileShown ? 1.0 : m.textScale);
                auto *tip = new TutorialTip(kind, host, {}, std::nullopt, page);
                tip->move(20, 20);
                tip->show();
                flush();
                if (changedWhileShown) {
                    UiMetrics::instance().setZoom(m.zoom);
                    UiMetrics::instance().setTextScale(m.textScale);
                    flush();
                }
                ASSERT_EQ(tip->width(), ipx(232));
                // All boxes are mapped to the root, because they are compared with each other and
                // used to cut areas out of the root's picture.
                const QRect card(tip->mapTo(root.get(), QPoint()), tip->size());
                auto *body = tip->findChild<TextLabel *>(QStringLiteral("tutorialTipBody"));
                auto *title = tip->findChild<TextLabel *>(QStringLiteral("tutorialTipTitle"));
                auto *label = tip->button()->findChild<TextLabel *>();
                ASSERT_TRUE(body && title && label);
                const QRect button(tip->button()->mapTo(root.get(), QPoint()), tip->button()->size());
                const QRect bodyBox(body->mapTo(root.get(), QPoint()), body->size());
                const QRect labelBox(label->mapTo(root.get(), QPoint()), label->size());
                EXPECT_TRUE(card.contains(button)) << "the button lies inside the card";
                EXPECT_GE(labelBox.height(), label->sizeHint().height()) << "the label has its line";
                EXPECT_TRUE(button.contains(labelBox));
                // heightForWidth gives the wrapped height at the width the label really got, so a
                // body laid out for fewer lines than it needs fails here.
                EXPECT_GE(bodyBox.height(), body->heightForWidth(body->width())) << "the body has all its lines";
                EXPECT_LE(bodyBox.bottom(), button.top());

                const QImage frame = grabRoot();
                const QList<std::pair<int, int>> labelInk =
                    inkLines(frame, button.adjusted(ipx(4), 1, -ipx(4), -1), currentPrimaryColor());
                // Must be an ASSERT, as the next check reads the first run.
                ASSERT_EQ(labelInk.size(), 1) << "one painted line of label";
                EXPECT_GE(labelInk[0].second - labelInk[0].first + 1, qRound(px(6))) << "a whole line, not a sliver";
                // Turns the wrapped height into a number of lines; rounding absorbs fractions of a
                // pixel in the line height at odd scales.
                const int lines = qRound(body->heightForWidth(body->width()) / bodyMediumTextStyle().linePx());
                // The longer bodies must really wrap, otherwise the comparison of painted lines
                // would prove little for them.
                EXPECT_GE(lines, kind == FeatureTutorialType::inboxFilter ? 1 : 2);
                // The strip runs from the body's top to the row just above the button, so the
                // button's own fill is not taken for ink. A line cut off or hidden behind the
                // button lowers the count.
                const QRect bodyArea(card.left(), bodyBox.top(), card.width(), button.top() - bodyBox.top());
                EXPECT_EQ(inkLines(frame, bodyArea, themeOutlineColor()).size(), lines)
                    << "every body line painted above the button";
                delete tip;
            }
        }
    }
}

TEST_F(TutorialTipTest, GotItOnTheInlineDragTipSavesTheUserOnceAndMarksNothingAtDisposal)
{
    auto *tip = new TutorialTip(FeatureTutorialType::inboxDragAndDrop, host, {}, std::nullopt, page);
    // Set after the tip was built, yet expected in the save: the tip must read the list when it is
    // pressed, not when it is constructed, and must add to it.
    host->doneList = {"timeSaved"};
    tip->show();
    flush();
    QTest::mouseClick(tip->button(), Qt::LeftButton, {}, tip->button()->rect().center());
    advance(300);
    ASSERT_EQ(host->saved.size(), 1);
    EXPECT_EQ(host->saved[0], (QStringList{"timeSaved", "desktopInboxDrag"}));
    // Deleting the tip and letting time pass gives a write at disposal its chance to appear; the
    // count has to stay at 1.
    delete tip;
    advance(50);
    EXPECT_EQ(host->saved.size(), 1) << "the drag tip is marked at the press only";
}

TEST_F(TutorialTipTest, APopupTipIsMarkedSeenAfterTheFrameItLeftTheScreenInWhateverWay)
{
    struct Case {
        FeatureTutorialType kind;
        std::optional<QString> marker;
        int deviceWrites;
    };
    // Three kinds go to the done list, the mail tip only sets the device flag, and the integration
    // tip records nothing at all.
    for (const Case &c : {Case{FeatureTutorialType::inboxFilter, "desktopInboxFilter", 0},
                          Case{FeatureTutorialType::gcalPermission, "desktopGcalPermission", 0},
                          Case{FeatureTutorialType::timeSaved, "timeSaved", 0},
                          Case{FeatureTutorialType::createTaskFromMail, std::nullopt, 1},
                          Case{FeatureTutorialType::inboxIntegration, std::nullopt, 0}}) {
        SCOPED_TRACE(toString(c.kind).toStdString());
        // A new host for each case starts the log and the counter at zero; it has to be in place
        // before inPopup hands it to the tip.
        host = std::make_shared<FakeTipHost>();
        host->doneList = {"desktopInboxDrag"};
        inPopup(c.kind);
        // Closed from outside (a tap on the barrier), not by its button.
        popup->close();
        flush();
        EXPECT_TRUE(host->saved.isEmpty()) << "nothing is written in the frame the tip went away";
        // Moves on by one frame, after which the write must have arrived. Writing in the closing
        // frame itself would fail the check above.
        advance(16);
        if (c.marker) {
            ASSERT_EQ(host->saved.size(), 1);
            EXPECT_EQ(host->saved[0], (QStringList{"desktopInboxDrag", *c.marker}));
        } else {
            EXPECT_TRUE(host->saved.isEmpty()) << "the user record is not touched";
        }
        EXPECT_EQ(host->deviceFlagWrites, c.deviceWrites);
    }
}

TEST_F(TutorialTipTest, ContinueClosesThePopupFirstThenRunsTheConnectFlow)
{
    QStringList order;
    // The callback looks at the popup when it runs, so the recorded text shows whether the route
    // was already closed by then. It reads the member, which inPopup has set before any click.
    TutorialTip *tip = inPopup(FeatureTutorialType::gmailPermission, [&] {
        order << (popup->isClosed() ? QStringLiteral("continue after close") : QStringLiteral("continue while open"));
    });
    QTest::mouseClick(tip->button(), Qt::LeftButton, {}, tip->button()->rect().center());
    advance(300);
    flush();
    EXPECT_EQ(order, QStringList{"continue after close"});
    EXPECT_EQ(root->topRoute(), firstRoute);
    advance(16);
    ASSERT_EQ(host->saved.size(), 1);
    // The done list was empty, so the save holds the marker alone. The button therefore leads to
    // the same record as closing from outside.
    EXPECT_EQ(host->saved[0], QStringList{"desktopGmailPermission"});
}

TEST_F(TutorialTipTest, ThePlaceholderUserPressesInVainAndMarksNothing)
{
    host->realUser = false;
    bool continued = false;
    TutorialTip *tip = inPopup(FeatureTutorialType::gcalPermission, [&] { continued = true; });
    // Calls the handler directly, so that the refusal is shown to come from the host's answer and
    // not from a click that missed the button.
    tip->onButtonPressed();
    EXPECT_FALSE(continued);
    EXPECT_FALSE(popup->isClosed());
    auto *integration = new TutorialTip(FeatureTutorialType::inboxIntegration, host, {}, std::nullopt, page);
    integration->onButtonPressed();
    EXPECT_EQ(host->settingsOpened, 0);
    // Both tips now go away, and the wait is longer than the frame a real user's marker needs, so
    // a write for the placeholder user would be seen.
    popup->close();
    delete integration;
    advance(50);
    EXPECT_TRUE(host->saved.isEmpty());
    EXPECT_EQ(host->deviceFlagWrites, 0);

    // The same host now reports a real user, and the same press has an effect, which shows that
    // the silence above was due to that flag.
    host->realUser = true;
    auto *real = new TutorialTip(FeatureTutorialType::inboxIntegration, host, {}, std::nullopt, page);
    real->onButtonPressed();
    EXPECT_EQ(host->settingsOpened, 1) << "set up integrations opens the settings";
    delete real;
}

} // namespace
} // namespace quorin::ui::test
