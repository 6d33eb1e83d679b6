#include "app/shell/title_bar.h"

#include "app/core/analytics/analytics.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/start_task.h"
#include "app/core/state/provider.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/shell/refresh_button.h"
#include "app/shell/tab_reload.h"
#include "app/shell/time_saved_summary.h"
#include "app/shell/tutorial_items.h"
#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quorin::shell {

using namespace quorin::ui;

namespace {

constexpr double kBarHeight = 40;
constexpr double kWindowButtonWidth = 46;
constexpr double kGlyphSize = 10;
constexpr char32_t kTourIcon = 59539;
constexpr char32_t kTourListIcon = 59494;

// A rectangle rounded on its left corners, its right corners, or both.
QPainterPath sideRoundedRect(const QRectF &r, double radius, bool left, bool right)
{
    QPainterPath path;
    const double lr = left ? radius : 0;
    const double rr = right ? radius : 0;
    path.moveTo(r.left() + lr, r.top());
    path.lineTo(r.right() - rr, r.top());
    if (rr > 0)
        path.arcTo(QRectF(r.right() - 2 * rr, r.top(), 2 * rr, 2 * rr), 90, -90);
    path.lineTo(r.right(), r.bottom() - rr);
    if (rr > 0)
        path.arcTo(QRectF(r.right() - 2 * rr, r.bottom() - 2 * rr, 2 * rr, 2 * rr), 0, -90);
    path.lineTo(r.left() + lr, r.bottom());
    if (lr > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * lr, 2 * lr, 2 * lr), 270, -90);
    path.lineTo(r.left(), r.top() + lr);
    if (lr > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * lr, 2 * lr), 180, -90);
    path.closeSubpath();
    return path;
}

// The primary-coloured half of the tour's split button, drawn behind its button.
class PillHalf : public QWidget {
public:
    PillHalf(bool left, QWidget *parent) : QWidget(parent), m_left(left) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(sideRoundedRect(QRectF(rect()), px(6), m_left, !m_left), currentPrimaryColor());
    }

private:
    bool m_left;
};

// Moves the window on a drag and maximises or restores it on a double click.
class DragArea : public QWidget {
public:
    explicit DragArea(QWidget *parent) : QWidget(parent) {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressAt = event->position();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
            return;
        if ((event->position() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_pressAt.reset();
        UiGlobals::startWindowDrag(this);
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_pressAt.reset(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_pressAt.reset();
        QWidget *frame = window();
        if (frame->isMaximized())
            frame->showNormal();
        else
            frame->showMaximized();
    }

private:
    std::optional<QPointF> m_pressAt;
};

} // namespace

const QStringList &titleBarTourKeys()
{
    static const QStringList keys = {
        QStringLiteral("inboxListDescriptionShowcaseKey"), QStringLiteral("inboxItemShowcaseKey"),
        QStringLiteral("taskCalendarShowcaseKey"),         QStringLiteral("taskOnCalendarShowcaseKey"),
        QStringLiteral("taskLinkedMailShowcaseKey"),       QStringLiteral("taskLinkedMailDetailShowcaseKey"),
        QStringLiteral("taskLinkedChatShowcaseKey"),       QStringLiteral("taskLinkedChatDetailShowcaseKey"),
        QStringLiteral("taskTabShowcaseKey"),              QStringLiteral("mailTabShowcaseKey"),
        QStringLiteral("mailCreateTaskShowcaseKey"),       QStringLiteral("chatTabShowcaseKey"),
        QStringLiteral("chatCreateTaskShowcaseKey"),       QStringLiteral("calendarTabShowcaseKey"),
    };
    return keys;
}

WindowGlyph maximizeGlyphFor(Qt::WindowStates states)
{
    return states.testFlag(Qt::WindowMaximized) ? WindowGlyph::restore : WindowGlyph::maximize;
}

// One of the window buttons' glyphs, 10 px, in a 1 px line.
class WindowGlyphView : public QWidget {
public:
    WindowGlyphView(WindowGlyph glyph, QWidget *parent = nullptr) : QWidget(parent), m_glyph(glyph)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        onStyleChanged(this, [this] {
            const int side = int(px(16));
            setFixedSize(side, side);
            update();
        });
    }
    void setGlyph(WindowGlyph glyph)
    {
        m_glyph = glyph;
        update();
    }
    WindowGlyph glyph() const { return m_glyph; }
    void setLight(bool light)
    {
        m_light = light;
        update();
    }
    QColor color() const { return m_light ? onErrorColor() : themeOnBackgroundColor(); }
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(color(), std::max(1.0, px(1)));
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const double side = px(kGlyphSize);
        const QRectF box(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
        switch (m_glyph) {
        case WindowGlyph::minimize:
            painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
            break;
        case WindowGlyph::maximize: painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5)); break;
        case WindowGlyph::restore: {
            const double offset = side * 0.2;
            const QRectF front = box.adjusted(0.5, offset + 0.5, -offset - 0.5, -0.5);
            painter.drawRect(front);
            QPainterPath back;
            back.moveTo(front.left() + offset, front.top());
            back.lineTo(front.left() + offset, box.top() + 0.5);
            back.lineTo(box.right() - 0.5, box.top() + 0.5);
            back.lineTo(box.right() - 0.5, front.bottom() - offset);
            back.lineTo(front.right(), front.bottom() - offset);
            painter.drawPath(back);
            break;
        }
        case WindowGlyph::close:
            painter.drawLine(box.topLeft(), box.bottomRight());
            painter.drawLine(box.topRight(), box.bottomLeft());
            break;
        }
    }

private:
    WindowGlyph m_glyph;
    bool m_light = false;
};

namespace {

QuorinButton *windowButton(WindowGlyphView *glyph, std::optional<ThemeColor> hover, QWidget *parent)
{
    QuorinButtonStyle style;
    style.width = kWindowButtonWidth;
    style.height = kBarHeight;
    style.cursor = Qt::PointingHandCursor;
    style.hoverColor = hover;
    style.borderRadius = 0;
    auto *button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, parent);
    button->setChild(glyph);
    return button;
}

} // namespace

AppWindowTitleBar::AppWindowTitleBar(state::ProviderContainer &providers,
                                     std::function<void(const QStringList &showcaseKeys)> startTour, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_startTour(std::move(startTour))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_timeSaved = new TimeSavedScreen(providers, this);
    row->addSpacing(8);
    row->addWidget(m_timeSaved, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    m_refresh = new RefreshButton(providers, this);
    row->addWidget(m_refresh, 0, Qt::AlignVCenter);
    buildTourButtons();
    row->addWidget(m_tourButtons, 0, Qt::AlignVCenter);
    m_dragArea = new DragArea(this);
    row->addWidget(m_dragArea, 1);

    m_minimize = windowButton(new WindowGlyphView(WindowGlyph::minimize), std::nullopt, this);
    m_minimize->onTap = [this] { window()->showMinimized(); };
    m_maximizeGlyph = new WindowGlyphView(WindowGlyph::maximize);
    m_maximize = windowButton(m_maximizeGlyph, std::nullopt, this);
    m_maximize->onTap = [this] {
        if (window()->isMaximized())
            window()->showNormal();
        else
            window()->showMaximized();
    };
    m_closeGlyph = new WindowGlyphView(WindowGlyph::close);
    m_close = windowButton(m_closeGlyph, ThemeColor(QColor(0xFF, 0x00, 0x00)), this);
    // White on the red hover fill, and while pressed.
    m_close->onHoverChanged = [this](bool hovered) { m_closeGlyph->setLight(hovered); };
    m_close->onTapDown = [this](const TapDetails &) { m_closeGlyph->setLight(true); };
    m_close->onTapCancel = [this] { m_closeGlyph->setLight(m_close->underMouse()); };
    m_close->onTap = [this] { window()->close(); };
    m_minimize->setAccessibleName(QStringLiteral("Minimize"));
    m_maximize->setAccessibleName(QStringLiteral("Maximize"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    row->addWidget(m_minimize);
    row->addWidget(m_maximize);
    row->addWidget(m_close);

    onStyleChanged(this, [this] {
        setFixedHeight(int(px(kBarHeight)));
        update();
    });

    const auto follow = [this](const UserEntity &user) { showForUser(isRealUser(user)); };
    follow(providers.read(authControllerProvider));
    m_userSubscription = std::make_unique<state::ProviderSubscription>(
        providers.listen(authControllerProvider, [follow](const UserEntity *, const UserEntity &next) { follow(next); }));
}

AppWindowTitleBar::~AppWindowTitleBar() = default;

void AppWindowTitleBar::setTutorialItems(TutorialItemLookup items)
{
    m_items = std::move(items);
    if (!m_items) {
        m_tourList->content = nullptr;
    } else {
        m_tourList->content = [this]() -> QWidget * {
            auto *box = new QWidget;
            box->setFixedHeight(int(px(400)));
            auto *column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            // A step played from the list is the shell's tour of one step, so it shows
            // the tab the step needs.
            column->addWidget(new OnboardingProgress(titleBarTourKeys(), m_items, nullptr,
                                                     [this](const QString &targetKey) {
                                                         if (m_startTour)
                                                             m_startTour({showcaseKeyForTarget(targetKey).value_or(targetKey)});
                                                     }));
            return box;
        };
    }
    m_tourList->build();
}

void AppWindowTitleBar::buildTourButtons()
{
    m_tourButtons = new QWidget(this);
    auto *row = new QHBoxLayout(m_tourButtons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *startHalf = new PillHalf(true, m_tourButtons);
    auto *startRow = new QHBoxLayout(startHalf);
    startRow->setContentsMargins(0, 0, 0, 0);
    QuorinButtonStyle startStyle;
    startStyle.height = 28;
    startStyle.padding = QMarginsF(8, 0, 8, 0);
    startStyle.cursor = Qt::PointingHandCursor;
    m_tourStart = new QuorinButton(startStyle, QuorinButtonAnimationType::scaleAndOpacity, startHalf);
    auto *content = new QWidget;
    auto *contentRow = new QHBoxLayout(content);
    contentRow->setContentsMargins(0, 0, 0, 0);
    contentRow->setSpacing(8);
    contentRow->addWidget(new IconView(kTourIcon, 16, ThemeColor(&themeOnPrimaryColor)));
    contentRow->addWidget(new TextLabel(QStringLiteral("See how it works"), [] { return bodyMediumTextStyle(); },
                                        ThemeColor(&themeOnPrimaryColor)));
    m_tourStart->setChild(content);
    m_tourStart->onTap = [this] { startTutorialTour(); };
    startRow->addWidget(m_tourStart);
    row->addWidget(startHalf);
    row->addSpacing(1);

    auto *listHalf = new PillHalf(false, m_tourButtons);
    auto *listRow = new QHBoxLayout(listHalf);
    listRow->setContentsMargins(0, 0, 0, 0);
    QuorinButtonStyle listStyle;
    listStyle.width = 28;
    listStyle.height = 28;
    listStyle.cursor = Qt::PointingHandCursor;
    m_tourList = new PopupAnchor(new IconView(kTourListIcon, 16, ThemeColor(&themeOnPrimaryColor)),
                                 PopupMenuLocation::bottom, listStyle, ContextMenuActionType::tap, listHalf);
    m_tourList->height = 400;
    // Named by what it opens: the list of the tour's steps.
    m_tourList->setAccessibleName(QStringLiteral("Play Showcase"));
    m_tourList->build();
    listRow->addWidget(m_tourList);
    row->addWidget(listHalf);
}

void AppWindowTitleBar::showForUser(bool realUser)
{
    m_refresh->setVisible(realUser);
    m_tourButtons->setVisible(!realUser);
}

void AppWindowTitleBar::startTutorialTour()
{
    RootHost *root = UiGlobals::hasRootHost() ? UiGlobals::rootHost() : nullptr;
    if (root)
        root->popUntil([](Route *route) { return isFirstRoute(route); });
    shellNotifiers().currentTab.setValue(TabType::home);
    reloadHomeForTour(tabReloadSteps(m_providers));
    startTask(trackEvent(QStringLiteral("onboarding_tutorial_button")), "recording the tour's start");
    if (m_startTour)
        m_startTour(titleBarTourKeys());
}

void AppWindowTitleBar::showWindowState(Qt::WindowStates states)
{
    const WindowGlyph glyph = maximizeGlyphFor(states);
    m_maximizeGlyph->setGlyph(glyph);
    // The glyphs' own names, as a screen reader reads the buttons.
    m_maximize->setAccessibleName(glyph == WindowGlyph::restore ? QStringLiteral("Restore") : QStringLiteral("Maximize"));
}

WindowGlyph AppWindowTitleBar::maximizeGlyph() const
{
    return m_maximizeGlyph->glyph();
}

QColor AppWindowTitleBar::closeIconColor() const
{
    return m_closeGlyph->color();
}

void AppWindowTitleBar::watchWindow()
{
    QWidget *frame = window();
    if (frame == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = frame;
    frame->installEventFilter(this);
    showWindowState(frame->windowState());
}

void AppWindowTitleBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchWindow();
}

bool AppWindowTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        showWindowState(m_watchedWindow->windowState());
    return QWidget::eventFilter(watched, event);
}

void AppWindowTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), themeOutlineColor());
}

} // namespace quorin::shell
