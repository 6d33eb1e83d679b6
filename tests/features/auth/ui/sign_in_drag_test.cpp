#include "tests/features/auth/ui/auth_ui_fixture.h"

#include <QLineEdit>
#include <QMouseEvent>

namespace quorin::test {
namespace {

using SignInDragBandTest = AuthUiFixture;

void moveOver(QWidget *band, QPointF at)
{
    QMouseEvent move(QEvent::MouseMove, at, band->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(band, &move);
}

// The band over the dialog stands in for a title bar: the press takes the focus out of
// the fields, and only a drag that has started moves the window, once per press.
TEST_F(SignInDragBandTest, OnlyAStartedDragMovesTheWindow)
{
    int drags = 0;
    ui::UiGlobals::setWindowDragHandler([&](QWidget *) { ++drags; });
    SignInDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    QWidget *band = child(dialog, "dragBand");
    ASSERT_TRUE(band);
    auto *field = dialog->findChild<QLineEdit *>();
    ASSERT_TRUE(field);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());

    const QPoint pressAt = band->rect().center();
    QTest::mousePress(band, Qt::LeftButton, {}, pressAt);
    EXPECT_EQ(drags, 0) << "the press alone moves nothing";
    EXPECT_FALSE(field->hasFocus());
    moveOver(band, QPointF(pressAt) + QPointF(1, 0));
    EXPECT_EQ(drags, 0) << "a move below the drag distance is no drag";
    moveOver(band, QPointF(pressAt) + QPointF(QApplication::startDragDistance() + 5, 0));
    moveOver(band, QPointF(pressAt) + QPointF(QApplication::startDragDistance() + 15, 0));
    EXPECT_EQ(drags, 1);
    QTest::mouseRelease(band, Qt::LeftButton, {}, pressAt + QPoint(QApplication::startDragDistance() + 15, 0));

    QTest::mouseClick(band, Qt::LeftButton, {}, pressAt);
    flush();
    EXPECT_EQ(drags, 1) << "a click is no drag";
    ui::UiGlobals::setWindowDragHandler({});
}

} // namespace
} // namespace quorin::test
