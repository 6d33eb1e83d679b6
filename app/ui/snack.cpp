#include "app/ui/snack.h"

#include "app/core/errors.h"
#include "app/ui/button_tooltip.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_globals.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QEasingCurve>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace quorin::ui {

namespace {

constexpr double kHiddenBottom = -74;
constexpr double kSlide = 90;
constexpr int kMoveMs = 500;
constexpr int kControllerMs = 250;
constexpr int kRemovalDelayMs = 50;
constexpr double kSwipeDismiss = 40;
constexpr double kShadowMargin = 16;

// The queue's lists are indexed by a snack's index and only grow, so an index a callback
// keeps stays valid for the life of the process.
struct Queue {
    QList<QPointer<QVariantAnimation>> controllers;
    QList<QPointer<SnackCard>> cards;
    QList<int> live;
    QPointer<QWidget> overlay;
};

Queue &queue()
{
    static Queue q;
    return q;
}

QuorinButton *actionButton(const SnackAction &action, const Snack &snack, const std::function<void()> &onClose,
                           bool secondRow)
{
    QuorinButtonStyle style;
    style.padding = secondRow ? QMarginsF(8, 5, 8, 5) : QMarginsF(8, 6, 8, 6);
    // An action that names no colours is the snack's main one: primary, its text on it.
    style.backgroundColor = action.backgroundColor.isSet() ? action.backgroundColor : ThemeColor(&currentPrimaryColor);
    style.borderRadius = 4;
    auto *button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity);
    button->setChild(new TextLabel(action.label, [] { return bodyMediumTextStyle(); },
                                   action.textColor.isSet() ? action.textColor : ThemeColor(&themeOnPrimaryColor)));
    auto callback = action.onTap;
    button->onTap = [callback, snack, onClose] {
        if (callback)
            callback(snack);
        if (onClose)
            onClose();
    };
    return button;
}

} // namespace

QString downloadFolderOf(const QString &savedPath, const std::optional<QString> &folder)
{
    if (folder)
        return *folder;
    // The platform's own path rules find the folder that holds the file.
    return QFileInfo(savedPath).absolutePath();
}

Snack downloadSnack(const QString &savedPath, const std::optional<QString> &folder)
{
    Snack snack;
    TextSpan downloaded = TextSpan::plain(QStringLiteral("Downloaded"));
    downloaded.weight = boldTextStyle(bodyLargeTextStyle()).weight;
    const int slash = savedPath.lastIndexOf(QLatin1Char('/'));
    const QString name = folder ? *folder : (slash < 0 ? savedPath : savedPath.mid(slash + 1));
    snack.message.add(downloaded);
    snack.message.add(TextSpan::plain(QStringLiteral(" ") + name));
    const QString folderToOpen = downloadFolderOf(savedPath, folder);
    snack.actions.append(SnackAction{QStringLiteral("Show in folder"),
                                     [folderToOpen](const Snack &) { UiGlobals::openPath(folderToOpen); },
                                     ThemeColor(&surfaceVariantColor), ThemeColor(&themeOnSurfaceColor)});
    snack.actions.append(SnackAction{QStringLiteral("Open"), [savedPath](const Snack &) { UiGlobals::openPath(savedPath); },
                                     ThemeColor(&currentPrimaryColor), ThemeColor(&themeOnPrimaryColor)});
    return snack;
}

SnackEntry::SnackEntry(Snack snack, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_snack(std::move(snack)), m_onClose(std::move(onClose))
{
    QuorinButtonStyle style;
    style.padding = QMarginsF(12, 8, 12, 8);
    style.backgroundColor = ThemeColor(&themeOutlineColor);
    style.borderRadius = 8;
    style.borderTop = ButtonBorder{ThemeColor(&surfaceVariantColor), 1};
    m_frame = new QuorinButton(style, QuorinButtonAnimationType::none, this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(0);
    auto *message = new TextLabel(m_snack.message, [] { return bodyLargeTextStyle(); }, ThemeColor(&themeOnSurfaceColor),
                                  Qt::AlignLeft);
    message->setObjectName(QStringLiteral("snackMessage"));
    onStyleChanged(message, [message] { message->setContentsMargins(0, ipx(4), 0, ipx(4)); });
    auto *messageBox = new QWidget;
    auto *messageLayout = new QVBoxLayout(messageBox);
    styleMargins(messageBox, messageLayout, QMarginsF(0, 4, 0, 4));
    messageLayout->addWidget(message);
    first->addWidget(messageBox, 1);
    if (m_snack.actions.size() < 2) {
        for (const SnackAction &action : m_snack.actions) {
            QuorinButton *button = actionButton(action, m_snack, m_onClose, false);
            addStyledSpacing(content, first, 8);
            first->addWidget(button, 0, Qt::AlignVCenter);
            m_actions << button;
        }
    }
    column->addLayout(first);
    if (m_snack.actions.size() >= 2) {
        addStyledSpacing(content, column, 8);
        auto *second = new QHBoxLayout;
        second->setContentsMargins(0, 0, 0, 0);
        second->setSpacing(0);
        second->addStretch(1);
        for (const SnackAction &action : m_snack.actions) {
            QuorinButton *button = actionButton(action, m_snack, m_onClose, true);
            addStyledSpacing(content, second, 8);
            second->addWidget(button);
            m_actions << button;
        }
        column->addLayout(second);
        addStyledSpacing(content, column, 4);
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_frame->setChild(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    setSizePolicy(policy);
}

int SnackEntry::heightForWidth(int width) const
{
    QWidget *content = m_frame->child();
    const int inner = width - ipx(24);
    const int contentHeight = content && content->layout() ? content->layout()->totalHeightForWidth(inner)
                                                           : (content ? content->sizeHint().height() : 0);
    return contentHeight + ipx(16);
}

QSize SnackEntry::sizeHint() const
{
    const int w = ipx(SnackOverlay::kWidth);
    return QSize(w, heightForWidth(w));
}

SnackCard::SnackCard(SnackEntry *entry, int index, QWidget *parent) : QWidget(parent), m_entry(entry), m_index(index)
{
    entry->setParent(this);
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kMoveMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(easeInOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        m_bottom = m_fromBottom + (m_toBottom - m_fromBottom) * t;
        m_opacity = m_fromOpacity + (m_toOpacity - m_fromOpacity) * t;
        place();
    });
    entry->frameButton()->installEventFilter(this);
    if (RootHost *root = qobject_cast<RootHost *>(parent))
        connect(root, &RootHost::resized, this, [this] { place(); });
}

void SnackCard::animateTo(double bottom, double opacity)
{
    m_animation->stop();
    m_fromBottom = m_bottom;
    m_fromOpacity = m_opacity;
    m_toBottom = bottom;
    m_toOpacity = opacity;
    m_animation->start();
}

void SnackCard::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    const int margin = ipx(kShadowMargin);
    const int w = ipx(SnackOverlay::kWidth);
    const int h = m_entry->heightForWidth(w);
    const int right = host->width() - ipx(16);
    const int bottom = host->height() - qRound(px(m_bottom + m_entry->snack().raisedBy)) + qRound(m_swipe);
    setGeometry(right - w - margin, bottom - h - margin, w + 2 * margin, h + 2 * margin);
    m_entry->setGeometry(margin, margin, w, h);
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect()))
        effect->setOpacity(m_opacity);
}

void SnackCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBoxShadow(painter, QRectF(m_entry->geometry()), px(8), popupShadow());
}

// A press on the snack that no action takes lands here (the frame button is inert), and
// the rest of that drag follows it; taps do nothing.
void SnackCard::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    swipe(event);
}

void SnackCard::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    swipe(event);
}

void SnackCard::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    swipe(event);
}

bool SnackCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_entry->frameButton())
        swipe(event);
    return false;
}

void SnackCard::swipe(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && !m_swipeStart)
            m_swipeStart = mouse->globalPosition();
        break;
    }
    case QEvent::MouseMove: {
        if (!m_swipeStart)
            break;
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a downward swipe moves the snack.
        m_swipe = std::max(0.0, mouse->globalPosition().y() - m_swipeStart->y());
        place();
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_swipeStart)
            break;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF delta = mouse->globalPosition() - *m_swipeStart;
        m_swipeStart.reset();
        m_swipe = 0;
        if (delta.y() >= px(kSwipeDismiss) && delta.y() > std::abs(delta.x())) {
            SnackOverlay::removeSnackAt(m_index);
            return;
        }
        place();
        break;
    }
    default: break;
    }
}

void SnackOverlay::showSnack(const Snack &snack)
{
    checkRootContext();
    RootHost *root = UiGlobals::rootHost();
    if (!root)
        return;
    showSnackInOverlay(root, [snack](int index) {
        return new SnackEntry(snack, [index] { removeSnackAt(index); });
    });
}

int SnackOverlay::showSnackInOverlay(QWidget *rootWidget, const std::function<SnackEntry *(int index)> &entryBuilder)
{
    auto *root = qobject_cast<RootHost *>(rootWidget);
    if (!root)
        return -1;
    Queue &q = queue();
    q.overlay = root;
    const int index = int(q.controllers.size());
    auto *controller = new QVariantAnimation(root);
    controller->setDuration(kControllerMs);
    controller->setStartValue(0.0);
    controller->setEndValue(1.0);
    q.controllers.append(controller);
    q.live.append(index);
    auto *card = new SnackCard(entryBuilder(index), index, root);
    q.cards.append(card);
    root->addOverlay(card);
    card->place();
    controller->start();
    UiClock::instance().singleShot(0, card, [card] { card->animateTo(kHiddenBottom + kSlide, 1.0); });
    const std::optional<int> rest = card->entry() ? card->entry()->snack().restMs : std::nullopt;
    UiClock::instance().singleShot(rest.value_or(kRestMs), card, [index] {
        Queue &q = queue();
        SnackCard *card = q.cards.value(index);
        if (!card || !q.live.contains(index))
            return;
        card->animateTo(kHiddenBottom, 0.0);
        QVariantAnimation *controller = q.controllers.value(index);
        if (!controller)
            return;
        controller->setDirection(QAbstractAnimation::Backward);
        QObject::connect(controller, &QVariantAnimation::finished, controller, [index, controller] {
            UiClock::instance().singleShot(kRemovalDelayMs, controller, [index] { removeSnackAt(index); });
        });
        controller->start();
    });
    return index;
}

void SnackOverlay::removeSnackAt(int index)
{
    Queue &q = queue();
    if (!q.live.contains(index))
        return;
    q.live.removeAll(index);
    if (SnackCard *card = q.cards.value(index)) {
        if (auto *root = qobject_cast<RootHost *>(card->parentWidget()))
            root->removeOverlay(card);
        card->hide();
        card->deleteLater();
    }
    if (QVariantAnimation *controller = q.controllers.value(index)) {
        controller->stop();
        controller->deleteLater();
    }
}

QList<int> SnackOverlay::liveIndices()
{
    return queue().live;
}

SnackCard *SnackOverlay::cardAt(int index)
{
    return queue().cards.value(index).data();
}

} // namespace quorin::ui
