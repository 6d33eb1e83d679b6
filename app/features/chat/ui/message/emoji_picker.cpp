#include "app/features/chat/ui/message/emoji_picker.h"

#include "app/features/chat/ui/chat_px.h"
#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quorin::chat_ui {

namespace {

bool isSkinToneVariant(const QString &codePoints)
{
    for (const char *tone : {"1F3FB", "1F3FC", "1F3FD", "1F3FE", "1F3FF"}) {
        if (codePoints.contains(QLatin1String(tone)))
            return true;
    }
    return false;
}

} // namespace

QString reactionNameOf(const emoji::EmojiEntry &entry)
{
    const QStringList codes = entry.shortCodes();
    return codes.isEmpty() ? QString() : codes.first();
}

const QList<EmojiCategory> &emojiCategories()
{
    static const QList<EmojiCategory> categories = [] {
        QList<EmojiCategory> built{{QStringLiteral("Frequently Used"), QStringLiteral("🕘"), {}},
                                   {QStringLiteral("Custom"), QStringLiteral("✨"), {}},
                                   {QStringLiteral("Smiley & People"), QStringLiteral("😀"), {}},
                                   {QStringLiteral("Animals & Nature"), QStringLiteral("🐻"), {}},
                                   {QStringLiteral("Food & Drink"), QStringLiteral("🍔"), {}},
                                   {QStringLiteral("Travel & Places"), QStringLiteral("🚗"), {}},
                                   {QStringLiteral("Activities"), QStringLiteral("⚽"), {}},
                                   {QStringLiteral("Objects"), QStringLiteral("💡"), {}},
                                   {QStringLiteral("Symbols"), QStringLiteral("❤"), {}},
                                   {QStringLiteral("Flags"), QStringLiteral("🏁"), {}}};
        const QList<QPair<QLatin1String, int>> groups{
            {QLatin1String("smileys"), 2}, {QLatin1String("people"), 2}, {QLatin1String("animals"), 3},
            {QLatin1String("food"), 4},    {QLatin1String("travel"), 5}, {QLatin1String("activit"), 6},
            {QLatin1String("objects"), 7}, {QLatin1String("symbols"), 8}, {QLatin1String("flags"), 9}};
        for (int i = 0; i < emoji::emojiCount(); ++i) {
            const emoji::EmojiEntry entry(i);
            if (entry.qualification() != emoji::EmojiQualification::fullyQualified || isSkinToneVariant(entry.codePoints()))
                continue;
            const QString group = entry.group().toLower();
            for (const auto &[name, section] : groups) {
                if (group.contains(name)) {
                    built[section].emojis << i;
                    break;
                }
            }
        }
        return built;
    }();
    return categories;
}

EmojiGrid::EmojiGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sections = emojiCategories();
    relayout();
}

void EmojiGrid::setFilter(const QString &text)
{
    const QString query = text.trimmed().toLower();
    if (query.isEmpty()) {
        m_sections = emojiCategories();
    } else {
        EmojiCategory found{QStringLiteral("Search Results"), {}, {}};
        for (const EmojiCategory &category : emojiCategories()) {
            for (const int index : category.emojis) {
                const emoji::EmojiEntry entry(index);
                bool match = entry.appleName().toLower().contains(query);
                for (const QString &code : entry.shortCodes())
                    match = match || code.contains(query);
                if (match)
                    found.emojis << index;
            }
        }
        m_sections = {found};
    }
    verticalScrollBar()->setValue(0);
    relayout();
}

void EmojiGrid::relayout()
{
    m_cells.clear();
    const int cell = px(32);
    const int columns = std::max(1, (viewport()->width() - px(8)) / cell);
    int y = px(4);
    for (const EmojiCategory &section : m_sections) {
        if (section.emojis.isEmpty())
            continue;
        m_cells.push_back(Cell{-1, section.title, QRect(px(8), y, viewport()->width() - px(16), px(24))});
        y += px(26);
        int column = 0;
        for (const int index : section.emojis) {
            m_cells.push_back(Cell{index, {}, QRect(px(4) + column * cell, y, cell, cell)});
            if (++column == columns) {
                column = 0;
                y += cell;
            }
        }
        if (column != 0)
            y += cell;
        y += px(6);
    }
    m_height = y;
    verticalScrollBar()->setRange(0, std::max(0, m_height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(cell);
    viewport()->update();
}

QRect EmojiGrid::rectOf(int emojiIndex) const
{
    for (const Cell &cell : m_cells) {
        if (cell.emoji == emojiIndex)
            return cell.rect.translated(0, -verticalScrollBar()->value());
    }
    return {};
}

void EmojiGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void EmojiGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), ui::popupFillColor());
    const int value = verticalScrollBar()->value();
    const QRect visible = viewport()->rect().translated(0, value);
    QFont emojiFont = ui::bodyLargeTextStyle().font();
    emojiFont.setPointSizeF(emojiFont.pointSizeF() * 1.35);
    const QFont titleFont = ui::labelMediumTextStyle().font();
    for (const Cell &cell : m_cells) {
        if (!cell.rect.intersects(visible))
            continue;
        const QRect at = cell.rect.translated(0, -value);
        if (cell.emoji < 0) {
            painter.setFont(titleFont);
            painter.setPen(ui::secondaryTextColor());
            painter.drawText(at, Qt::AlignLeft | Qt::AlignVCenter, cell.title);
            continue;
        }
        painter.setFont(emojiFont);
        painter.setPen(ui::themeOnSurfaceColor());
        painter.drawText(at, Qt::AlignCenter, emoji::EmojiEntry(cell.emoji).character());
    }
}

void EmojiGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint() + QPoint(0, verticalScrollBar()->value());
    for (const Cell &cell : m_cells) {
        if (cell.emoji >= 0 && cell.rect.contains(point)) {
            if (onChosen)
                onChosen(cell.emoji);
            return;
        }
    }
}

EmojiPicker::EmojiPicker(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emojiPicker"));
    auto *column = new QVBoxLayout(this);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search emoji"));
    m_grid = new EmojiGrid(this);
    column->addWidget(m_search);
    column->addWidget(m_grid, 1);
    ui::styleMargins(this, column, QMarginsF(8, 8, 8, 8));
    ui::styleTextField(m_search);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_grid->setFilter(text); });
    m_grid->onChosen = [this](int index) { choose(index); };
    ui::onStyleChanged(this, [this] { resize(px(340), px(360)); });
    hide();
}

EmojiPicker::~EmojiPicker() { qApp->removeEventFilter(this); }

void EmojiPicker::openAt(const QPoint &globalAnchor)
{
    QWidget *host = parentWidget();
    QPoint at = host->mapFromGlobal(globalAnchor);
    at.setY(at.y() - height() - px(8));
    at.setX(std::clamp(at.x(), px(8), std::max(px(8), host->width() - width() - px(8))));
    at.setY(std::clamp(at.y(), px(8), std::max(px(8), host->height() - height() - px(8))));
    move(at);
    m_search->clear();
    show();
    raise();
    m_search->setFocus();
    qApp->installEventFilter(this);
}

QRect EmojiPicker::emojiRect(const QString &shortCode) const
{
    const QString key = QLatin1Char(':') + shortCode + QLatin1Char(':');
    if (const std::optional<emoji::EmojiEntry> entry = emoji::findEmoji(key))
        return m_grid->rectOf(entry->index());
    return {};
}

void EmojiPicker::choose(int index)
{
    hide();
    qApp->removeEventFilter(this);
    if (onChosen)
        onChosen(emoji::EmojiEntry(index));
}

bool EmojiPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget != this && !isAncestorOf(widget)) {
            hide();
            qApp->removeEventFilter(this);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EmojiPicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        qApp->removeEventFilter(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void EmojiPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ui::themeOutlineVariantColor(), 1));
    painter.setBrush(ui::popupFillColor());
    painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), px(10), px(10));
}

} // namespace quorin::chat_ui
