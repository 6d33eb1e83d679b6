#include "app/features/chat/ui/sidebar/conversation_sidebar.h"

#include "app/core/flags/preference_window_flag.h"
#include "app/core/start_task.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/ui/chat_button.h"
#include "app/ui/quorin_button.h"
#include "app/features/chat/ui/chat_px.h"
#include "app/features/chat/ui/message/chat_image_store.h"
#include "app/ui/accessibility.h"
#include "app/ui/accessible_rows.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/dialogs.h"
#include "app/ui/loading_spinner.h"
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
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace quorin::chat_ui {

namespace {

constexpr char32_t kChevronGlyph = 59579;   // expand_more: points down while open
constexpr char32_t kCloseGlyph = 59416;
constexpr char32_t kSearchGlyph = 59561;
constexpr char32_t kWorkspaceGlyph = 59466; // people, while a workspace has no picture
const QString kTutorialTitle = QStringLiteral("Edit channel list");

// A picture drawn in `box` with rounded corners, covering it.
void paintRoundedImage(QPainter &painter, const QRect &box, const QImage &image, qreal radius)
{
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), radius, radius);
    painter.save();
    painter.setClipPath(clip);
    const QSize scaled = image.size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(box.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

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
                          const SidebarOptions &options, const QString &openId, const QString &workspaceId)
{
    SidebarLists lists;
    const QString query = search.trimmed().toLower();
    const QSet<QString> hidden(options.hiddenIds.cbegin(), options.hiddenIds.cend());
    for (const MessageChannelEntity &conversation : conversations) {
        const QString name = conversation.customName.value_or(QString());
        if (name.isEmpty() || !conversation.slackChannel || !name.toLower().contains(query))
            continue;
        if (!workspaceId.isEmpty() && conversation.teamId != workspaceId)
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
    // A folded section's chevron turns a quarter back; each turns on its own.
    const auto chevron = [this](double *turn) {
        auto *animation = new QVariantAnimation(this);
        animation->setDuration(kChevronTurnMs);
        animation->setEasingCurve(QEasingCurve::InOutCubic);
        connect(animation, &QVariantAnimation::valueChanged, this, [this, turn](const QVariant &value) {
            *turn = value.toDouble();
            viewport()->update();
        });
        return animation;
    };
    m_channelsChevron = chevron(&m_channelsTurn);
    m_dmsChevron = chevron(&m_dmsTurn);
    // A screen reader reads the rows as a list: the section titles (a press folds them), the
    // card by its button and each conversation by its name.
    const auto keyOf = [](const Row &row) -> QString {
        switch (row.kind) {
        case Row::Kind::channelsTitle: return QStringLiteral("title:channels");
        case Row::Kind::dmsTitle: return QStringLiteral("title:dms");
        case Row::Kind::tutorial: return QStringLiteral("card");
        case Row::Kind::conversation: break;
        }
        return QStringLiteral("conversation:") + idOf(row.conversation);
    };
    const auto find = [this, keyOf](const QString &key) -> const Row * {
        for (const Row &row : m_rows) {
            if (keyOf(row) == key)
                return &row;
        }
        return nullptr;
    };
    const auto shownAt = [this](const Row &row) { return row.rect.translated(0, -verticalScrollBar()->value()); };
    ui::AccessibleRows rows;
    rows.shownKeys = [this, keyOf, shownAt] {
        QStringList keys;
        for (const Row &row : m_rows) {
            if (shownAt(row).intersects(viewport()->rect()))
                keys << keyOf(row);
        }
        return keys;
    };
    rows.listed = [find](const QString &key) { return find(key) != nullptr; };
    rows.shown = [this, find, shownAt](const QString &key) {
        const Row *row = find(key);
        return row && shownAt(*row).intersects(viewport()->rect());
    };
    rows.name = [find](const QString &key) -> QString {
        const Row *row = find(key);
        if (!row)
            return QString();
        switch (row->kind) {
        case Row::Kind::channelsTitle: return QStringLiteral("Channels");
        case Row::Kind::dmsTitle: return QStringLiteral("DMs");
        case Row::Kind::tutorial: return kTutorialTitle;
        case Row::Kind::conversation: break;
        }
        return row->conversation.customName.value_or(QString());
    };
    rows.rect = [this, find, shownAt](const QString &key) {
        const Row *row = find(key);
        if (!row)
            return QRect();
        const QRect at = shownAt(*row);
        return QRect(viewport()->mapToGlobal(at.topLeft()), at.size());
    };
    rows.pressable = [](const QString &) { return true; };
    rows.selected = [this, find](const QString &key) {
        const Row *row = find(key);
        return row && row->kind == Row::Kind::conversation && idOf(row->conversation) == m_selected;
    };
    rows.press = [this, find](const QString &key) {
        const Row *row = find(key);
        if (!row)
            return;
        switch (row->kind) {
        case Row::Kind::channelsTitle:
        case Row::Kind::dmsTitle: toggleSection(row->kind == Row::Kind::dmsTitle); return;
        case Row::Kind::tutorial:
            if (onTutorialPressed)
                onTutorialPressed();
            return;
        case Row::Kind::conversation: break;
        }
        if (onSelect) {
            const MessageChannelEntity chosen = row->conversation;
            onSelect(chosen);
        }
    };
    ui::setAccessibleRows(this, std::move(rows));
    ui::onStyleChanged(this, [this] {
        relayout();
        viewport()->update();
    });
}

ConversationList::~ConversationList() = default;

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

void ConversationList::setWorkspaces(QHash<QString, SidebarWorkspace> workspaces)
{
    if (workspaces == m_workspaces)
        return;
    m_workspaces = std::move(workspaces);
    viewport()->update();
}

QImage ConversationList::personPictureOf(const QString &conversationId) const
{
    const Row *row = rowOf(conversationId);
    if (!row || !m_images || !pictureOf || !row->conversation.slackChannel
        || !row->conversation.slackChannel->isIm.value_or(false))
        return {};
    const QString url = pictureOf(row->conversation);
    return url.isEmpty() ? QImage() : m_images->image(url, std::nullopt);
}

void ConversationList::setImageStore(ChatImageStore *images)
{
    m_images = images;
    connect(images, &ChatImageStore::imageReady, viewport(), qOverload<>(&QWidget::update));
}

void ConversationList::setTutorialShown(bool shown)
{
    if (shown == m_tutorialShown)
        return;
    m_tutorialShown = shown;
    relayout();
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
        if (m_tutorialShown)
            add(Row::Kind::tutorial, {}, px(92));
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

const ConversationList::Row *ConversationList::rowOf(const QString &conversationId) const
{
    for (const Row &row : m_rows) {
        if (row.kind == Row::Kind::conversation && idOf(row.conversation) == conversationId)
            return &row;
    }
    return nullptr;
}

QRect ConversationList::rowRect(const QString &conversationId) const
{
    const Row *row = rowOf(conversationId);
    return row ? row->rect.translated(0, -verticalScrollBar()->value()) : QRect();
}

QRect ConversationList::sectionRect(bool dms) const
{
    for (const Row &row : m_rows) {
        if (row.kind == (dms ? Row::Kind::dmsTitle : Row::Kind::channelsTitle))
            return row.rect.translated(0, -verticalScrollBar()->value());
    }
    return {};
}

QRect ConversationList::iconBox(const QRect &rowAt) const
{
    const QRect pill = rowAt.adjusted(px(6), px(1), -px(6), -px(1));
    return QRect(pill.left() + px(8), pill.center().y() - px(8), px(16), px(16));
}

QRect ConversationList::workspaceIconRect(const QString &conversationId) const
{
    if (!showsWorkspaceIcons())
        return {};
    const QRect row = rowRect(conversationId);
    return row.isEmpty() ? QRect() : iconBox(row);
}

QRect ConversationList::tutorialButtonIn(const QRect &cardAt) const
{
    const QRect card = cardAt.adjusted(px(10), px(6), -px(10), -px(6));
    const QFont label = ui::labelLargeTextStyle().font();
    const int width = px(14) + px(6) + QFontMetrics(label).horizontalAdvance(kTutorialTitle) + px(24);
    return QRect(card.center().x() - width / 2, card.top() + px(44), width, px(28));
}

QRect ConversationList::tutorialButtonRect() const
{
    for (const Row &row : m_rows) {
        if (row.kind == Row::Kind::tutorial)
            return tutorialButtonIn(row.rect.translated(0, -verticalScrollBar()->value()));
    }
    return {};
}

QImage ConversationList::workspaceIconOf(const QString &conversationId) const
{
    const Row *row = rowOf(conversationId);
    if (!row || !showsWorkspaceIcons() || !m_images)
        return {};
    const auto workspace = m_workspaces.constFind(row->conversation.teamId);
    if (workspace == m_workspaces.cend() || workspace->iconUrl.isEmpty())
        return {};
    return m_images->image(workspace->iconUrl, std::nullopt);
}

void ConversationList::expandSection(bool dms)
{
    if (!(dms ? m_dmsExpanded : m_channelsExpanded))
        toggleSection(dms);
}

void ConversationList::toggleSection(bool dms)
{
    bool &expanded = dms ? m_dmsExpanded : m_channelsExpanded;
    expanded = !expanded;
    QVariantAnimation *chevron = dms ? m_dmsChevron : m_channelsChevron;
    chevron->stop();
    chevron->setStartValue(dms ? m_dmsTurn : m_channelsTurn);
    chevron->setEndValue(expanded ? 0.0 : -0.25);
    chevron->start();
    relayout();
}

void ConversationList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void ConversationList::paintHeader(QPainter &painter, const Row &row, const QRect &at) const
{
    const bool dms = row.kind == Row::Kind::dmsTitle;
    const QFont title = ui::boldTextStyle(ui::labelLargeTextStyle()).font();
    const QColor color = ui::secondaryTextColor();
    const QRect icon(at.left() + px(14), at.center().y() - px(8), px(16), px(16));
    painter.setFont(ui::bodyMediumTextStyle().font());
    painter.setPen(color);
    painter.drawText(icon, Qt::AlignCenter, dms ? QStringLiteral("●") : QStringLiteral("#"));
    painter.setFont(title);
    const QString text = dms ? QStringLiteral("DMs") : QStringLiteral("Channels");
    const QRect label(icon.right() + px(8), at.top(), QFontMetrics(title).horizontalAdvance(text) + px(2), at.height());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, text);
    const QRectF chevron(label.right() + px(6), at.center().y() - px(7), px(14), px(14));
    painter.save();
    painter.translate(chevron.center());
    painter.rotate(360.0 * chevronTurn(dms));
    ui::paintIcon(painter, QRectF(-chevron.width() / 2, -chevron.height() / 2, chevron.width(), chevron.height()), kChevronGlyph,
                  10, color);
    painter.restore();
}

void ConversationList::paintTutorial(QPainter &painter, const QRect &at) const
{
    const QRect card = at.adjusted(px(10), px(6), -px(10), -px(6));
    painter.setPen(QPen(ui::themeOutlineVariantColor(), 1));
    painter.setBrush(ui::withAlpha(ui::currentPrimaryColor(), 0.06));
    painter.drawRoundedRect(card, px(8), px(8));
    painter.setFont(ui::boldTextStyle(ui::bodyMediumTextStyle()).font());
    painter.setPen(ui::themeOnSurfaceColor());
    painter.drawText(QRect(card.left(), card.top() + px(10), card.width(), px(22)), Qt::AlignCenter, kTutorialTitle);
    // 12 below the title: the button with the preferences glyph and its text.
    const QRect button = tutorialButtonIn(at);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::currentPrimaryColor());
    painter.drawRoundedRect(button, px(6), px(6));
    painter.setPen(ui::themeOnPrimaryColor());
    const QFont label = ui::labelLargeTextStyle().font();
    QFont glyph = label;
    glyph.setPixelSize(px(14));
    painter.setFont(glyph);
    const QRect glyphBox(button.left() + px(12), button.top(), px(14), button.height());
    painter.drawText(glyphBox, Qt::AlignCenter, QStringLiteral("⚙"));
    painter.setFont(label);
    painter.drawText(QRect(glyphBox.right() + px(6), button.top(), button.width(), button.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, kTutorialTitle);
}

void ConversationList::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), ui::surfaceVariantColor());
    painter.setRenderHint(QPainter::Antialiasing);
    const int value = verticalScrollBar()->value();
    const QFont name = ui::bodyMediumTextStyle().font();
    QFont unreadName = name;
    unreadName.setBold(true);
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        const Row &row = m_rows[i];
        const QRect at = row.rect.translated(0, -value);
        if (!at.intersects(viewport()->rect()))
            continue;
        if (row.kind == Row::Kind::tutorial) {
            paintTutorial(painter, at);
            continue;
        }
        if (row.kind != Row::Kind::conversation) {
            paintHeader(painter, row, at);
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
        const QImage workspaceIcon = workspaceIconOf(id);
        const QImage person = workspaceIcon.isNull() ? personPictureOf(id) : QImage();
        const QRect icon = iconBox(at);
        if (!workspaceIcon.isNull()) {
            paintRoundedImage(painter, icon.adjusted(px(1), px(1), -px(1), -px(1)), workspaceIcon, px(3));
        } else if (!person.isNull()) {
            paintRoundedImage(painter, icon.adjusted(px(1), px(1), -px(1), -px(1)), person, icon.width() / 2.0);
        } else if (isDirect(row.conversation)) {
            // The person glyph until the picture is there.
            const char32_t glyph = 0xe7fd;
            painter.setFont(ui::iconFont(14));
            painter.setPen(ui::secondaryTextColor());
            painter.drawText(icon, Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
        } else {
            painter.setFont(name);
            painter.setPen(ui::secondaryTextColor());
            painter.drawText(icon, Qt::AlignCenter, QStringLiteral("#"));
        }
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
        if (row.kind == Row::Kind::channelsTitle || row.kind == Row::Kind::dmsTitle) {
            toggleSection(row.kind == Row::Kind::dmsTitle);
        } else if (row.kind == Row::Kind::tutorial) {
            if (tutorialButtonIn(row.rect).contains(point) && onTutorialPressed)
                onTutorialPressed();
        } else if (showsWorkspaceIcons() && iconBox(row.rect).contains(point)) {
            // The workspace's picture narrows the search to it.
            if (onWorkspaceFilter)
                onWorkspaceFilter(row.conversation.teamId);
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

WorkspaceChip::WorkspaceChip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("workspaceChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Read as the workspace's name; its press lets the workspace go, as its clear mark does.
    ui::setAccessibleControl(this, {.name = [this] { return m_workspace.name; }, .press = [this] {
                                        if (onClear)
                                            onClear();
                                    },
                                    .checked = {}});
    ui::onStyleChanged(this, [this] {
        updateGeometry();
        update();
    });
}

void WorkspaceChip::setWorkspace(SidebarWorkspace workspace, int maximumNameWidth)
{
    m_workspace = std::move(workspace);
    m_maximumNameWidth = maximumNameWidth;
    updateGeometry();
    update();
}

bool WorkspaceChip::showsPicture() const
{
    return m_images && !m_workspace.iconUrl.isEmpty() && !m_images->image(m_workspace.iconUrl, std::nullopt).isNull();
}

QSize WorkspaceChip::sizeHint() const
{
    const QFontMetrics metrics(ui::labelLargeTextStyle().font());
    const int name = std::min(metrics.horizontalAdvance(m_workspace.name), std::max(0, m_maximumNameWidth));
    return QSize(px(6) + px(18) + px(8) + name + px(4) + px(18) + px(4), px(28));
}

QRect WorkspaceChip::clearRect() const { return QRect(width() - px(22), (height() - px(18)) / 2, px(18), px(18)); }

void WorkspaceChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::withAlpha(ui::themeOnSurfaceColor(), 0.08));
    painter.drawRoundedRect(rect(), px(6), px(6));
    const QRect icon(px(6), (height() - px(18)) / 2, px(18), px(18));
    const QImage picture = m_images && !m_workspace.iconUrl.isEmpty() ? m_images->image(m_workspace.iconUrl, std::nullopt) : QImage();
    if (!picture.isNull())
        paintRoundedImage(painter, icon, picture, px(4));
    else
        ui::paintIcon(painter, icon, kWorkspaceGlyph, 16, ui::secondaryTextColor());
    const QFont font = ui::labelLargeTextStyle().font();
    painter.setFont(font);
    painter.setPen(ui::themeOnSurfaceColor());
    const QRect name(icon.right() + px(8), 0, clearRect().left() - px(4) - icon.right() - px(8), height());
    painter.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(m_workspace.name, Qt::ElideRight, name.width()));
    ui::paintIcon(painter, clearRect(), kCloseGlyph, 14, ui::secondaryTextColor());
}

void WorkspaceChip::mousePressEvent(QMouseEvent *event)
{
    if (clearRect().contains(event->position().toPoint()) && onClear)
        onClear();
}

ConversationSidebar::ConversationSidebar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("conversationSidebar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    // The settings window on the page of the chosen entry.
    // The settings glyph with the app's tooltip.
    ui::QuorinButtonStyle preferencesStyle;
    preferencesStyle.padding = QMarginsF(6, 6, 6, 6);
    preferencesStyle.borderRadius = 6;
    preferencesStyle.hoverColor = ui::ThemeColor(&ui::surfaceVariantColor);
    m_preferences = new ui::QuorinButton(preferencesStyle, ui::QuorinButtonAnimationType::scaleAndOpacity, this);
    m_preferences->setChild(new ChatGlyph(0xe8b8, 16, [] { return ui::themeOnSurfaceColor(); }));
    ui::QuorinButtonTooltip preferencesTip;
    preferencesTip.title = QStringLiteral("Chat perferences");
    preferencesTip.keepCase = true;
    m_preferences->setOptions(preferencesTip);
    m_preferences->onTap = [this] {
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
    };
    m_preferences->setObjectName(QStringLiteral("chatPreferences"));
    header->addWidget(m_preferences);
    m_searchButton = new ChatButton(QStringLiteral("Search"), QStringLiteral("Search channels (Ctrl+F)"),
                                    [this] { openSearch(); }, this);
    m_images = new ChatImageStore(this);
    m_chip = new WorkspaceChip(this);
    m_chip->setImageStore(m_images);
    m_chip->hide();
    m_chip->onClear = [this] {
        m_workspaceFilter.clear();
        m_chip->hide();
        showSearchLead();
        refilter();
    };
    connect(m_images, &ChatImageStore::imageReady, m_chip, qOverload<>(&QWidget::update));
    m_search = new QLineEdit(this);
    // Drawn inside the field, before its text.
    m_searchGlyph = new ui::IconView(kSearchGlyph, 16, ui::ThemeColor(&ui::secondaryTextColor), m_search);
    m_searchGlyph->setObjectName(QStringLiteral("conversationSearchGlyph"));
    m_searchGlyph->hide();
    m_searchSpinner = new ui::LoadingSpinner(14, ui::ThemeColor(&ui::secondaryTextColor), m_search);
    m_searchSpinner->setObjectName(QStringLiteral("conversationSearchSpinner"));
    m_searchSpinner->hide();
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
    header->addWidget(m_chip);
    header->addWidget(m_search, 1);
    header->addStretch();
    header->addWidget(m_readAll);
    column->addLayout(header);
    m_list = new ConversationList(this);
    m_list->setImageStore(m_images);
    column->addWidget(m_list, 1);
    ui::styleTextField(m_search);
    ui::onStyleChanged(this, [this, header] {
        setFixedWidth(px(220));
        // The chip takes its room from the field's text.
        m_search->setMinimumWidth(px(40));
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
    m_list->onWorkspaceFilter = [this](const QString &workspaceId) { openSearchIn(workspaceId); };
    m_list->onTutorialPressed = [this] {
        if (onEditChannelList)
            onEditChannelList();
    };
}

void ConversationSidebar::setWorkspaces(QHash<QString, SidebarWorkspace> workspaces)
{
    m_workspaces = std::move(workspaces);
    m_list->setWorkspaces(m_workspaces);
    showChip();
}

void ConversationSidebar::setTutorialShown(bool shown) { m_list->setTutorialShown(shown); }

void ConversationSidebar::showChip()
{
    const auto workspace = m_workspaceFilter.isEmpty() ? m_workspaces.cend() : m_workspaces.constFind(m_workspaceFilter);
    if (workspace == m_workspaces.cend() || !m_search->isVisible()) {
        m_chip->hide();
        showSearchLead();
        return;
    }
    m_chip->setWorkspace(*workspace, width() - px(140));
    m_chip->show();
    showSearchLead();
    // Placed at once: the chip stands where its clear button is drawn.
    layout()->activate();
}

void ConversationSidebar::showSearchLead()
{
    const bool lead = !m_search->isHidden() && m_chip->isHidden();
    m_search->setTextMargins(lead ? px(18) : 0, 0, 0, 0);
    for (QWidget *shown : {static_cast<QWidget *>(m_searchGlyph), static_cast<QWidget *>(m_searchSpinner)}) {
        const QSize size = shown->sizeHint();
        shown->setGeometry(px(8), (m_search->height() - size.height()) / 2, size.width(), size.height());
    }
    m_searchGlyph->setVisible(lead && !m_listLoading);
    m_searchSpinner->setVisible(lead && m_listLoading);
}

void ConversationSidebar::setListLoading(bool loading)
{
    if (loading == m_listLoading)
        return;
    m_listLoading = loading;
    showSearchLead();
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
        sidebarLists(m_conversations, m_search->isVisible() ? m_search->text() : QString(), m_options, m_selectedId,
                     m_search->isVisible() ? m_workspaceFilter : QString());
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
    showChip();
    refilter();
}

void ConversationSidebar::openSearchIn(const QString &workspaceId)
{
    m_workspaceFilter = workspaceId;
    openSearch();
}

void ConversationSidebar::closeSearch()
{
    m_search->clear();
    m_workspaceFilter.clear();
    m_chip->hide();
    m_search->hide();
    showSearchLead();
    m_preferences->show();
    m_searchButton->show();
    refilter();
}

bool ConversationSidebar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::Resize)
        showSearchLead();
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
