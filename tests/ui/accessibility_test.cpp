// What assistive tools read of the design system's self-drawn controls: the words a
// painting shows, a button's name, role and press action, a keyed list's rows, a text's
// links.
#include "app/ui/accessibility.h"
#include "app/ui/app_icons.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"
#include "tests/ui/ui_fixture.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace quorin::ui::test {
namespace {

class AccessibilityTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        installAccessibility();
    }

    static QAccessibleInterface *of(QObject *object) { return QAccessible::queryAccessibleInterface(object); }
    static QStringList actionsOf(QAccessibleInterface *face)
    {
        QAccessibleActionInterface *actions = face ? face->actionInterface() : nullptr;
        return actions ? actions->actionNames() : QStringList();
    }
    static void press(QAccessibleInterface *face)
    {
        ASSERT_TRUE(face && face->actionInterface());
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
};

// A face that paints its caption itself.
class PaintedFace : public QWidget {
public:
    explicit PaintedFace(QString caption) : m_caption(std::move(caption)) {}
    QSize sizeHint() const override { return QSize(80, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintIcon(painter, QRectF(0, 0, 16, 16), 0xE86A, 16, Qt::black);
        painter.drawText(QRectF(0, 18, width(), 20), Qt::AlignCenter, m_caption);
    }

private:
    QString m_caption;
};

// A font the shipped faces have, at a size the capture measures as the screen does.
QFont textFont()
{
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(14);
    return font;
}

TEST_F(AccessibilityTest, PaintedWordsReadInDrawingOrder)
{
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    struct Case {
        const char *name;
        std::function<void(QPainter &)> paint;
        QString expected;
    };
    const QString glyph = QString::fromUcs4(U"\U0000E86A", 1);
    const Case cases[] = {
        {"one text", [&](QPainter &p) { p.drawText(QPointF(4, 20), QStringLiteral("Inbox")); }, QStringLiteral("Inbox")},
        {"two texts apart",
         [&](QPainter &p) {
             p.drawText(QPointF(4, 20), QStringLiteral("Anna Berg"));
             p.drawText(QPointF(200, 20), QStringLiteral("6:18 AM"));
             p.drawText(QPointF(4, 44), QStringLiteral("Cabin weekend"));
         },
         QStringLiteral("Anna Berg, 6:18 AM, Cabin weekend")},
        {"a run drawn on from the last",
         [&](QPainter &p) {
             const QString first = QStringLiteral("Release day: ");
             p.drawText(QPointF(4, 20), first);
             p.drawText(QPointF(4 + metrics.horizontalAdvance(first), 20), QStringLiteral("4.2"));
         },
         QStringLiteral("Release day: 4.2")},
        {"a wrapped paragraph",
         [&](QPainter &p) {
             p.drawText(QRectF(0, 0, metrics.horizontalAdvance(QStringLiteral("Looking forward")) + 2, 200),
                        Qt::TextWordWrap, QStringLiteral("Looking forward to it"));
         },
         QStringLiteral("Looking forward to it")},
        {"icon glyphs are no words",
         [&](QPainter &p) {
             paintIcon(p, QRectF(0, 0, 16, 16), 0xE86A, 16, Qt::black);
             p.setFont(font);
             p.drawText(QPointF(24, 14), glyph + QStringLiteral("Add task"));
         },
         QStringLiteral("Add task")},
        {"nothing drawn", [](QPainter &p) { p.drawRect(QRectF(0, 0, 10, 10)); }, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paintedText(
                      [&](QPainter &painter) {
                          painter.setFont(font);
                          c.paint(painter);
                      },
                      QSizeF(400, 200)),
                  c.expected);
    }
}

// A button reads as its label, else its tooltip; its press runs its tap, with the tap-up at
// its centre, and a disabled or inert button offers no press.
TEST_F(AccessibilityTest, ButtonsAreNamedAndPressedAsTheirTap)
{
    auto *row = new QHBoxLayout(page);
    const auto make = [&](const char *key) {
        auto *button = new QuorinButton({}, QuorinButtonAnimationType::scaleAndOpacity, page);
        button->setObjectName(QLatin1String(key));
        row->addWidget(button);
        return button;
    };
    QuorinButton *labelled = make("labelled");
    labelled->setChild(new TextLabel(QStringLiteral("See how it works"), [] { return bodyMediumTextStyle(); }, {}));
    QuorinButton *titled = make("titled");
    titled->setChild(new IconView(0xE8B8, 16));
    QuorinButtonTooltip title;
    title.title = QStringLiteral("Show / Hide calendars");
    titled->setOptions(title);
    QuorinButton *actions = make("actions");
    actions->setChild(new IconView(0xE5CB, 16));
    QuorinButtonTooltip items;
    items.items = {QuorinButtonTooltipItem({LogicalKey::arrowLeft}, QStringLiteral("previous day")),
                   QuorinButtonTooltipItem({LogicalKey::arrowLeft, LogicalKey::control}, QStringLiteral("previous week"))};
    actions->setOptions(items);
    QuorinButton *named = make("named");
    named->setChild(new IconView(0xE5CD, 16));
    named->setAccessibleName(QStringLiteral("Close"));
    QuorinButton *rich = make("rich");
    rich->setChild(new QLabel(QStringLiteral("<b>Log</b> in")));
    QuorinButton *painted = make("painted");
    // Rounded: its face is drawn through a clipping layer that keeps its last picture.
    QuorinButtonStyle rounded;
    rounded.borderRadius = 8;
    painted->setStyle(rounded);
    painted->setFixedSize(80, 40);
    painted->setChild(new PaintedFace(QStringLiteral("Sign In")));
    QuorinButton *disabled = make("disabled");
    disabled->setChild(new TextLabel(QStringLiteral("Send"), [] { return bodyMediumTextStyle(); }, {}));
    disabled->setButtonEnabled(false);
    QuorinButton *inert = make("inert");
    inert->setChild(new TextLabel(QStringLiteral("Heading"), [] { return bodyMediumTextStyle(); }, {}));
    flush();
    ASSERT_TRUE(painted->child()->graphicsEffect());
    painted->grab();

    int taps = 0;
    std::optional<TapDetails> tapUp;
    for (QuorinButton *button : {labelled, titled, actions, named, rich, painted, disabled}) {
        button->onTap = [&taps] { ++taps; };
        button->onTapUp = [&tapUp](const TapDetails &details) { tapUp = details; };
    }
    const std::pair<QuorinButton *, QString> names[] = {
        {labelled, QStringLiteral("See how it works")}, {titled, QStringLiteral("Show / Hide calendars")},
        {actions, QStringLiteral("Previous day, Previous week")}, {named, QStringLiteral("Close")},
        {rich, QStringLiteral("Log in")}, {painted, QStringLiteral("Sign In")}, {disabled, QStringLiteral("Send")}, {inert, QStringLiteral("Heading")},
    };
    for (const auto &[button, name] : names) {
        SCOPED_TRACE(qPrintable(button->objectName()));
        QAccessibleInterface *face = of(button);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->role(), QAccessible::Button);
        EXPECT_EQ(face->text(QAccessible::Name), name);
        // The content reads through the button's name, not as children of its own.
        EXPECT_EQ(face->childCount(), 0);
    }
    EXPECT_EQ(of(actions)->text(QAccessible::Description), QStringLiteral("Previous day ← Previous week Ctrl ←"));
    EXPECT_EQ(of(actions)->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
              (QStringList{QStringLiteral("←"), QStringLiteral("Ctrl ←")}));

    press(of(labelled));
    EXPECT_EQ(taps, 1);
    ASSERT_TRUE(tapUp);
    EXPECT_EQ(tapUp->globalPosition, QPointF(labelled->mapToGlobal(QRectF(labelled->rect()).center())));

    EXPECT_FALSE(actionsOf(of(disabled)).contains(QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(of(disabled)->state().disabled);
    press(of(disabled));
    EXPECT_FALSE(actionsOf(of(inert)).contains(QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(taps, 1) << "a disabled button's press does nothing";

    setAccessibleRole(labelled, QAccessible::Link);
    EXPECT_EQ(of(labelled)->role(), QAccessible::Link);
    labelled->setSelected(true);
    EXPECT_TRUE(of(labelled)->state().selected);

    // A button folded to no height is off screen; a hidden one is not shown either.
    EXPECT_FALSE(of(named)->state().offscreen);
    named->setFixedHeight(0);
    flush();
    EXPECT_TRUE(of(named)->state().offscreen);
    labelled->hide();
    EXPECT_TRUE(of(labelled)->state().invisible);
    EXPECT_FALSE(actionsOf(of(labelled)).contains(QAccessibleActionInterface::pressAction()));
}

// A button holding controls of its own (a row with its actions) shows them as children.
TEST_F(AccessibilityTest, AButtonWithControlsInsideShowsThemAsChildren)
{
    auto *outer = new QuorinButton({}, QuorinButtonAnimationType::scaleAndOpacity, page);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->addWidget(new TextLabel(QStringLiteral("Weekly review"), [] { return bodyMediumTextStyle(); }, {}));
    auto *inner = new QuorinButton({}, QuorinButtonAnimationType::scaleAndOpacity);
    inner->setChild(new TextLabel(QStringLiteral("Done"), [] { return bodyMediumTextStyle(); }, {}));
    inner->onTap = [] {};
    row->addWidget(inner);
    outer->setChild(content);
    outer->onTap = [] {};
    new QHBoxLayout(page);
    page->layout()->addWidget(outer);
    flush();

    QAccessibleInterface *face = of(outer);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Weekly review"));
    EXPECT_GT(face->childCount(), 0);
    EXPECT_EQ(of(inner)->text(QAccessible::Name), QStringLiteral("Done"));
}

// The master list reads as the rows on screen, each named by its texts (the row's own
// reading when it gives one, else the words it paints), selected as the list selects, and
// pressed as a click on it: a row opens its details.
TEST_F(AccessibilityTest, KeyedListRowsReadTheirTextsAndOpenOnPress)
{
    auto *view = new KeyedItemListView(page);
    view->setBreakpoint(400);
    new QHBoxLayout(page);
    page->layout()->addWidget(view);
    root->resize(800, 300);
    QList<ListSection> items;
    ListSection title;
    title.key = QStringLiteral("title");
    title.paintTile = [](QPainter &p, const QRectF &r, const ListTileState &) {
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Today"));
    };
    items << title;
    for (int i = 0; i < 30; ++i) {
        ListSection row;
        row.key = QStringLiteral("mail%1").arg(i);
        const QString sender = QStringLiteral("Sender %1").arg(i);
        row.paintTile = [sender](QPainter &p, const QRectF &r, const ListTileState &) {
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, sender);
        };
        if (i == 0)
            row.accessibleText = [] { return QStringLiteral("Anna Berg, Cabin weekend — are we still on for the 19th?"); };
        row.detailsBuilder = [](bool) -> QWidget * { return new QLabel(QStringLiteral("details")); };
        items << row;
    }
    view->setItems(items);
    flush();

    QAccessibleInterface *list = of(view->listArea());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    const int shown = list->childCount();
    const auto [first, last] = view->listArea()->visibleRange();
    EXPECT_EQ(shown, last - first + 1) << "only the rows on screen";
    EXPECT_LT(shown, 31);
    QAccessibleInterface *heading = list->child(0);
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("Today"));
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_TRUE(actionsOf(heading).isEmpty());
    QAccessibleInterface *firstMail = list->child(1);
    EXPECT_EQ(firstMail->text(QAccessible::Name), QStringLiteral("Anna Berg, Cabin weekend — are we still on for the 19th?"));
    QAccessibleInterface *second = list->child(2);
    EXPECT_EQ(second->role(), QAccessible::ListItem);
    EXPECT_EQ(second->text(QAccessible::Name), QStringLiteral("Sender 1"));
    EXPECT_EQ(second->rect(), QRect(view->listArea()->viewport()->mapToGlobal(QPoint(0, ipx(view->listArea()->displayTop(2)))),
                                    QSize(view->listArea()->viewport()->width(), ipx(view->listArea()->rowHeight(2)))));
    EXPECT_FALSE(second->state().selected);
    EXPECT_EQ(list->indexOfChild(second), 2);

    press(second);
    flush();
    ASSERT_TRUE(view->selectedSection());
    EXPECT_EQ(view->selectedSection()->key, QStringLiteral("mail1"));
    EXPECT_TRUE(second->state().selected);
    EXPECT_TRUE(view->currentDetailsPage() && view->currentDetailsPage()->isVisible());

    // Scrolled to the end, the list reads the rows now on screen; hidden, none.
    view->listArea()->revealBottom(30);
    flush();
    const QString lastName = list->child(list->childCount() - 1)->text(QAccessible::Name);
    EXPECT_EQ(lastName, QStringLiteral("Sender 29"));
    view->hide();
    EXPECT_EQ(list->childCount(), 0);
}

// A text with links reads as its words, each link a child that opens as a click on it.
TEST_F(AccessibilityTest, LinksInATextReadAsLinks)
{
    auto *terms = new QLabel(page);
    terms->setTextFormat(Qt::RichText);
    terms->setText(QStringLiteral("By registering, you agree to the <a href=\"/terms\">terms of service</a> and"
                                  "<a href=\"/privacy\"> privacy policy</a> of Quorin."));
    terms->resize(300, 40);
    terms->show();
    QStringList opened;
    QObject::connect(terms, &QLabel::linkActivated, terms, [&opened](const QString &href) { opened << href; });
    flush();

    QAccessibleInterface *face = of(terms);
    EXPECT_EQ(face->text(QAccessible::Name),
              QStringLiteral("By registering, you agree to the terms of service and privacy policy of Quorin."));
    ASSERT_EQ(face->childCount(), 2);
    EXPECT_EQ(face->child(0)->role(), QAccessible::Link);
    EXPECT_EQ(face->child(0)->text(QAccessible::Name), QStringLiteral("terms of service"));
    EXPECT_EQ(face->child(1)->text(QAccessible::Name), QStringLiteral("privacy policy"));
    press(face->child(1));
    EXPECT_EQ(opened, QStringList{QStringLiteral("/privacy")});
    // A plain text stays Qt's own.
    auto *plain = new QLabel(QStringLiteral("plain"), page);
    EXPECT_EQ(of(plain)->childCount(), 0);
    EXPECT_EQ(of(plain)->text(QAccessible::Name), QStringLiteral("plain"));
}

} // namespace
} // namespace quorin::ui::test
