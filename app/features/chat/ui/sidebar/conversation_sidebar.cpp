#include "app/features/chat/ui/sidebar/conversation_sidebar.h"

#include "app/core/flags/preference_window_flag.h"
#include "app/core/start_task.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/ui/chat_button.h"
#include "app/features/chat/ui/chat_px.h"
#include "app/ui/app_theme.h"
#include "app/ui/dialogs.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace quorin::chat_ui {

namespace {

// A second press while the marks go, or in the rest after them, does nothing.
QCoro::Task<> markedThenRested(QCoro::Task<> marking, QPointer<ChatButton> button)
{
    std::exception_ptr failure;
    try {
        co_await marking;
    } catch (...) {
        failure = std::current_exception();
    }
    if (button) {
        QTimer::singleShot(ConversationSidebar::kReadAllRestMs, button.data(), [button] {
            if (button)
                button->setBusy(false);
        });
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool isDirect(const MessageChannelEntity &conversation)
{
    return conversation.slackChannel
           && (conversation.slackChannel->isIm.value_or(false) || conversation.slackChannel->isMpim.value_or(false));
}

QString idOf(const MessageChannelEntity &conversation)
{
    return conversation.slackChannel ? conversation.slackChannel->id.value_or(QString()) : QString();
}

} // namespace

SidebarLists sidebarLists(const QList<MessageChannelEntity> &conversations, const QString &search,
                          const SidebarOptions &options, const QString &openId)
{
    SidebarLists lists;
    const QString query = search.trimmed().toLower();
    const QSet<QString> hidden(options.hiddenIds.cbegin(), options.hiddenIds.cend());
    for (const MessageChannelEntity &conversation : conversations) {
        const QString name = conversation.customName.value_or(QString());
        if (name.isEmpty() || !conversation.slackChannel || !name.toLower().contains(query))
            continue;
        const QString id = idOf(conversation);
        if (hidden.contains(id))
            continue;
        const bool direct = isDirect(conversation);
        const bool unreadOnly = query.isEmpty() && (direct ? options.unreadDmsOnly : options.unreadChannelsOnly);
        if (unreadOnly && !channelHasUnread(conversation) && (id.isEmpty() || id != openId))
            continue;
        (direct ? lists.dms : lists.channels) << conversation;
    }
    // Names by code units, the id breaking ties so the order is total.
    auto nameKey = [](const MessageChannelEntity &c) { return std::make_tuple(c.customName.value_or(QString()), idOf(c)); };
    // Newest first; those without a latest message after them, then by name and id.
    auto recentKey = [](const MessageChannelEntity &c) {
        const std::optional<QDateTime> updated = c.slackChannel->lastUpdated;
        return std::make_tuple(updated ? 0 : 1, updated ? -updated->toMSecsSinceEpoch() : 0, c.customName.value_or(QString()),
                               idOf(c));
    };
    if (options.channelsByRecent) {
        std::sort(lists.channels.begin(), lists.channels.end(),
                  [&](const MessageChannelEntity &a, const MessageChannelEntity &b) { return recentKey(a) < recentKey(b); });
    } else {
        std::sort(lists.channels.begin(), lists.channels.end(),
                  [&](const MessageChannelEntity &a, const MessageChannelEntity &b) { return nameKey(a) < nameKey(b); });
    }
    std::sort(lists.dms.begin(), lists.dms.end(),
              [&](const MessageChannelEntity &a, const MessageChannelEntity &b) { return recentKey(a) < recentKey(b); });
    return lists;
}

ConversationList::ConversationList(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("conversationList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::styleQtWidget(verticalScrollBar());
    viewport()->setMouseTracking(true);
    ui::onStyleChanged(this, [this] {
        relayout();
        viewport()->update();
    });
}

void ConversationList::setLists(SidebarLists lists)
{
    m_lists = std::move(lists);
    relayout();
}

void ConversationList::setSelectedId(const QString &id)
{
    m_selected = id;
    viewport()->update();
}

void ConversationList::relayout()
{
    m_rows.clear();
    int y = px(4);
    const int width = viewport()->width();
    auto add = [&](Row::Kind kind, const MessageChannelEntity &conversation, int height) {
        m_rows.push_back(Row{kind, conversation, QRect(0, y, width, height)});
        y += height;
    };
    add(Row::Kind::channelsTitle, {}, px(32));
    if (m_channelsExpanded) {
        for (const MessageChannelEntity &channel : m_lists.channels)
            add(Row::Kind::conversation, channel, px(30));
    }
    y += px(8);
    add(Row::Kind::dmsTitle, {}, px(32));
    if (m_dmsExpanded) {
        for (const MessageChannelEntity &dm : m_lists.dms)
            add(Row::Kind::conversation, dm, px(30));
    }
    m_height = y + px(24);
    verticalScrollBar()->setRange(0, std::max(0, m_height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    viewport()->update();
}

QRect ConversationList::rowRect(const QString &conversationId) const
{
    for (const Row &row : m_rows) {
        if (row.kind == Row::Kind::conversation && idOf(row.conversation) == conversationId)
            return row.rect.translated(0, -verticalScrollBar()->value());
    }
    return {};
}

QRect ConversationList::sectionRect(bool dms) const
{
    for (const Row &row : m_rows) {
        if (row.kind == (dms ? Row::Kind::dmsTitle : Row::Kind::channelsTitle))
            return row.rect.translated(0, -verticalScrollBar()->value());
    }
    return {};
}

void ConversationList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void ConversationList::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), ui::surfaceVariantColor());
    painter.setRenderHint(QPainter::Antialiasing);
    const int value = verticalScrollBar()->value();
    const QFont title = ui::boldTextStyle(ui::labelLargeTextStyle()).font();
    const QFont name = ui::bodyMediumTextStyle().font();
    QFont unreadName = name;
    unreadName.setBold(true);
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        const Row &row = m_rows[i];
        const QRect at = row.rect.translated(0, -value);
        if (!at.intersects(viewport()->rect()))
            continue;
        if (row.kind != Row::Kind::conversation) {
            const bool dms = row.kind == Row::Kind::dmsTitle;
            const bool expanded = dms ? m_dmsExpanded : m_channelsExpanded;
            painter.setFont(title);
            painter.setPen(ui::secondaryTextColor());
            painter.drawText(at.adjusted(px(12), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             (expanded ? QStringLiteral("▾  ") : QStringLiteral("▸  "))
                                 + (dms ? QStringLiteral("DMs") : QStringLiteral("Channels")));
            continue;
        }
        const QString id = idOf(row.conversation);
        const bool unread = channelHasUnread(row.conversation);
        const QRect pill = at.adjusted(px(6), px(1), -px(6), -px(1));
        if (id == m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::withAlpha(ui::currentPrimaryColor(), 0.16));
            painter.drawRoundedRect(pill, px(6), px(6));
        } else if (i == m_hovered) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::withAlpha(ui::themeOnSurfaceColor(), 0.06));
            painter.drawRoundedRect(pill, px(6), px(6));
        }
        painter.setFont(name);
        painter.setPen(ui::secondaryTextColor());
        const QString icon = isDirect(row.conversation) ? QStringLiteral("●") : QStringLiteral("#");
        painter.drawText(QRect(pill.left() + px(8), pill.top(), px(16), pill.height()), Qt::AlignCenter, icon);
        painter.setFont(unread ? unreadName : name);
        painter.setPen(unread || id == m_selected ? ui::themeOnSurfaceColor() : ui::secondaryTextColor());
        const QRect text(pill.left() + px(30), pill.top(), pill.width() - px(30) - px(20), pill.height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(painter.font()).elidedText(row.conversation.customName.value_or(QString()),
                                                                  Qt::ElideRight, text.width()));
        if (unread) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::currentPrimaryColor());
            painter.drawEllipse(QPointF(pill.right() - px(10), pill.center().y()), px(3), px(3));
        }
    }
}

void ConversationList::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint() + QPoint(0, verticalScrollBar()->value());
    for (const Row &row : m_rows) {
        if (!row.rect.contains(point))
            continue;
        if (row.kind == Row::Kind::channelsTitle) {
            m_channelsExpanded = !m_channelsExpanded;
            relayout();
        } else if (row.kind == Row::Kind::dmsTitle) {
            m_dmsExpanded = !m_dmsExpanded;
            relayout();
        } else if (onSelect) {
            const MessageChannelEntity chosen = row.conversation;
            onSelect(chosen);
        }
        return;
    }
}

void ConversationList::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint() + QPoint(0, verticalScrollBar()->value());
    int hovered = -1;
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        if (m_rows[i].rect.contains(point))
            hovered = i;
    }
    if (hovered != m_hovered) {
        m_hovered = hovered;
        viewport()->update();
    }
}

void ConversationList::leaveEvent(QEvent *)
{
    m_hovered = -1;
    viewport()->update();
}

ConversationSidebar::ConversationSidebar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("conversationSidebar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    // The settings window on the page of the chosen entry.
    m_preferences = new ChatButton(QStringLiteral("⚙"), QStringLiteral("Chat perferences"), [this] {
        ui::RootHost *root = ui::UiGlobals::rootHost();
        if (!root)
            return;
        ui::AnchoredPopupRequest request;
        request.color = ui::ThemeColor(&ui::popupFillColor);
        request.width = 220;
        request.radius = 8;
        request.anchor = QPointF(m_preferences->mapTo(root, QPoint(0, m_preferences->height()))) + QPointF(0, px(8));
        request.anchorSize = QSizeF(m_preferences->size());
        request.content = [] {
            auto *list = new ui::OptionList({QStringLiteral("chat"), QStringLiteral("integration")}, [](const QVariant &page) {
                openPreferenceWindowOn(page.toString());
            });
            list->labelOf = [](const QVariant &page) {
                return page.toString() == u"chat" ? QStringLiteral("Edit channel lists") : QStringLiteral("Manage Integrations");
            };
            list->build();
            return list;
        };
        ui::showAnchoredPopup(request);
    }, this);
    m_preferences->setObjectName(QStringLiteral("chatPreferences"));
    header->addWidget(m_preferences);
    m_searchButton = new ChatButton(QStringLiteral("Search"), QStringLiteral("Search channels (Ctrl+F)"),
                                    [this] { openSearch(); }, this);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search channels"));
    m_search->setClearButtonEnabled(true);
    m_search->hide();
    m_search->installEventFilter(this);
    m_readAll = new ChatButton(QStringLiteral("Read All"), QStringLiteral("R"), [this] {
        if (!onReadAll)
            return;
        // The unread conversations listed: hidden ones stay as they are.
        QList<MessageChannelEntity> unread;
        for (const MessageChannelEntity &conversation : m_list->lists().channels + m_list->lists().dms) {
            if (channelHasUnread(conversation))
                unread << conversation;
        }
        m_readAll->setBusy(true);
        startTask(markedThenRested(onReadAll(unread), m_readAll), "marking every conversation read");
    }, this);
    header->addWidget(m_searchButton);
    header->addWidget(m_search, 1);
    header->addStretch();
    header->addWidget(m_readAll);
    column->addLayout(header);
    m_list = new ConversationList(this);
    column->addWidget(m_list, 1);
    ui::styleTextField(m_search);
    ui::onStyleChanged(this, [this, header] {
        setFixedWidth(px(220));
        header->setContentsMargins(px(8), px(8), px(8), px(4));
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, ui::surfaceVariantColor());
        setPalette(palette);
        setAutoFillBackground(true);
    });
    connect(m_search, &QLineEdit::textChanged, this, [this] { refilter(); });
    m_list->onSelect = [this](const MessageChannelEntity &conversation) {
        if (onSelect)
            onSelect(conversation);
    };
}

void ConversationSidebar::setConversations(QList<MessageChannelEntity> conversations)
{
    m_conversations = std::move(conversations);
    refilter();
}

void ConversationSidebar::setOptions(SidebarOptions options)
{
    if (options == m_options)
        return;
    m_options = std::move(options);
    refilter();
}

void ConversationSidebar::setSelectedId(const QString &id)
{
    m_list->setSelectedId(id);
    if (id == m_selectedId)
        return;
    m_selectedId = id;
    refilter();
}

void ConversationSidebar::refilter()
{
    const SidebarLists lists =
        sidebarLists(m_conversations, m_search->isVisible() ? m_search->text() : QString(), m_options, m_selectedId);
    bool anyUnread = false;
    for (const MessageChannelEntity &conversation : lists.channels + lists.dms)
        anyUnread = anyUnread || channelHasUnread(conversation);
    m_readAll->setVisible(anyUnread && !m_search->isVisible());
    m_list->setLists(lists);
}

void ConversationSidebar::openSearch()
{
    m_preferences->hide();
    m_searchButton->hide();
    m_search->show();
    m_search->setFocus();
    refilter();
}

void ConversationSidebar::closeSearch()
{
    m_search->clear();
    m_search->hide();
    m_preferences->show();
    m_searchButton->show();
    refilter();
}

bool ConversationSidebar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            closeSearch();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorin::chat_ui
