#include "app/features/chat/ui/message/emoji_picker.h"

#include "app/features/chat/ui/chat_px.h"
#include "app/features/chat/ui/message/chat_image_store.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace quorin::chat_ui {

namespace {

bool isSkinToneVariant(const QString &codePoints)
{
    static const QRegularExpression tone(QStringLiteral("1F3F[B-F]"));
    return tone.match(codePoints).hasMatch();
}

constexpr int kFrequentShown = 27;
constexpr int kColumns = 9;

QString aliasTarget(const QString &url)
{
    return url.startsWith(QLatin1String("alias:")) ? url.mid(6) : QString();
}

} // namespace

QString reactionNameOf(const emoji::EmojiEntry &entry)
{
    const QStringList codes = entry.slackShortCodes();
    return codes.isEmpty() ? QString() : codes.first();
}

QFont colourEmojiFont(double logicalSize)
{
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("Noto Sans")});
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px(logicalSize)))));
    return font;
}

const QList<EmojiCategory> &emojiCategories()
{
    static const QList<EmojiCategory> categories = [] {
        QList<EmojiCategory> built{{QStringLiteral("Frequently Used"), 0xe192, {}, {}},
                                   {QStringLiteral("Custom"), 0xe838, {}, {}},
                                   {QStringLiteral("Smiley & People"), 0xea22, {}, {}},
                                   {QStringLiteral("Animals & Nature"), 0xea1c, {}, {}},
                                   {QStringLiteral("Food & Drink"), 0xea1b, {}, {}},
                                   {QStringLiteral("Travel & Places"), 0xea1f, {}, {}},
                                   {QStringLiteral("Activities"), 0xea23, {}, {}},
                                   {QStringLiteral("Objects"), 0xea24, {}, {}},
                                   {QStringLiteral("Symbols"), 0xea1e, {}, {}},
                                   {QStringLiteral("Flags"), 0xea19, {}, {}}};
        const QList<QPair<QLatin1String, int>> groups{
            {QLatin1String("smileys"), 2}, {QLatin1String("people"), 2}, {QLatin1String("animals"), 3},
            {QLatin1String("food"), 4},    {QLatin1String("travel"), 5}, {QLatin1String("activit"), 6},
            {QLatin1String("objects"), 7}, {QLatin1String("symbols"), 8}, {QLatin1String("flags"), 9}};
        for (int i = 0; i < emoji::emojiCount(); ++i) {
            const emoji::EmojiEntry entry(i);
            if (entry.slackShortCodes().isEmpty())
                continue;
            const QString group = entry.group().toLower();
            for (const auto &[name, section] : groups) {
                if (!group.contains(name))
                    continue;
                if (section == 2
                    && (entry.qualification() != emoji::EmojiQualification::fullyQualified
                        || (name == QLatin1String("people") && isSkinToneVariant(entry.codePoints()))))
                    break;
                built[section].emojis << i;
                break;
            }
        }
        return built;
    }();
    return categories;
}

EmojiTabs::EmojiTabs(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emojiTabs"));
    setCursor(Qt::PointingHandCursor);
    ui::onStyleChanged(this, [this] {
        updateGeometry();
        update();
    });
}

QSize EmojiTabs::sizeHint() const { return QSize(px(358), px(28 + 16)); }

QRect EmojiTabs::tabRect(int category) const
{
    const int count = static_cast<int>(emojiCategories().size());
    const int inner = width() - px(24);
    const int left = px(12) + inner * category / count;
    const int right = px(12) + inner * (category + 1) / count;
    return QRect(left, px(8), right - left, px(28));
}

void EmojiTabs::setSelected(int category)
{
    if (category == m_selected)
        return;
    m_selected = category;
    update();
}

void EmojiTabs::setEnabledTabs(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    update();
}

void EmojiTabs::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<EmojiCategory> &categories = emojiCategories();
    for (int i = 0; i < categories.size(); ++i) {
        const QRect box = tabRect(i);
        const bool lit = highlighted() == i;
        if (lit) {
            QColor shade = ui::currentPrimaryColor();
            shade.setAlphaF(0.14);
            painter.setPen(Qt::NoPen);
            painter.setBrush(shade);
            painter.drawRoundedRect(QRectF(box).adjusted(1, 0, -1, 0), px(6), px(6));
        }
        const char32_t glyph = categories.at(i).icon;
        painter.setFont(ui::iconFont(20));
        painter.setPen(lit ? ui::currentPrimaryColor() : ui::secondaryTextColor());
        painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
    }
}

void EmojiTabs::mousePressEvent(QMouseEvent *event)
{
    // While a search text is entered the tabs do nothing.
    if (!m_enabled)
        return;
    for (int i = 0; i < emojiCategories().size(); ++i) {
        if (tabRect(i).contains(event->position().toPoint())) {
            if (onPressed)
                onPressed(i);
            return;
        }
    }
}

EmojiGrid::EmojiGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll = new QVariantAnimation(this);
    m_scroll->setDuration(500);
    m_scroll->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { verticalScrollBar()->setValue(value.toInt()); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (onScrolled && m_query.isEmpty())
            onScrolled(firstVisibleCategory());
    });
    rebuild();
}

void EmojiGrid::setFilter(const QString &text)
{
    m_query = text.trimmed().toLower();
    verticalScrollBar()->setValue(0);
    rebuild();
}

void EmojiGrid::setFrequentlyUsed(const QStringList &ids)
{
    if (ids == m_frequent)
        return;
    m_frequent = ids;
    rebuild();
}

void EmojiGrid::setCustomEmojis(const QList<MessageEmojiEntity> &emojis)
{
    // One cell per name, whichever list it came from first.
    QList<MessageEmojiEntity> unique;
    QSet<QString> names;
    for (const MessageEmojiEntity &emoji : emojis)
        if (!names.contains(emoji.slackEmoji.name)) {
            names.insert(emoji.slackEmoji.name);
            unique << emoji;
        }
    if (unique == m_customs)
        return;
    m_customs = unique;
    rebuild();
}

void EmojiGrid::setImages(ChatImageStore *images, std::optional<ui::ImageCredentials> credentials)
{
    if (m_images != images) {
        if (m_images)
            disconnect(m_images, nullptr, this, nullptr);
        m_images = images;
        if (images)
            connect(images, &ChatImageStore::imageReady, this, [this] { viewport()->update(); });
    }
    m_credentials = std::move(credentials);
}

void EmojiGrid::rebuild()
{
    m_sections = emojiCategories();
    m_sections[1].customs = m_customs;
    if (!m_query.isEmpty()) {
        // One section: the Unicode emoji whose name holds the text, in category order, then
        // the custom emoji whose name holds it.
        EmojiCategory found{QStringLiteral("Search result"), 0xe8b6, {}, {}};
        for (const EmojiCategory &category : m_sections) {
            for (const int index : category.emojis) {
                if (emoji::EmojiEntry(index).appleName().toLower().contains(m_query))
                    found.emojis << index;
            }
        }
        for (const MessageEmojiEntity &custom : m_customs) {
            if (custom.slackEmoji.name.toLower().contains(m_query))
                found.customs << custom;
        }
        m_sections = {found};
    }
    relayout();
}

EmojiGrid::Cell EmojiGrid::customCell(const MessageEmojiEntity &emoji, const QList<MessageEmojiEntity> &among) const
{
    Cell cell;
    cell.kind = Cell::Kind::custom;
    cell.name = emoji.slackEmoji.name;
    const QString target = aliasTarget(emoji.slackEmoji.url);
    if (target.isEmpty()) {
        cell.url = emoji.slackEmoji.url;
        return cell;
    }
    // An alias of a Unicode emoji shows that character; of another custom emoji its picture.
    if (const std::optional<emoji::EmojiEntry> unicode = emoji::findEmoji(QString(QLatin1Char(':') + target + QLatin1Char(':')))) {
        cell.emoji = unicode->index();
        return cell;
    }
    for (const MessageEmojiEntity &other : among) {
        if (other.slackEmoji.name == target) {
            cell.url = other.slackEmoji.url;
            break;
        }
    }
    return cell;
}

void EmojiGrid::addCells(std::vector<Cell> &cells, int category, const EmojiCategory &section, const QStringList &ids) const
{
    if (!ids.isEmpty()) {
        for (const QString &id : ids.mid(0, kFrequentShown)) {
            Cell cell;
            const auto custom = std::find_if(m_customs.cbegin(), m_customs.cend(),
                                             [&](const MessageEmojiEntity &e) { return e.slackEmoji.name == id; });
            if (custom != m_customs.cend()) {
                cell = customCell(*custom, m_customs);
            } else if (const std::optional<emoji::EmojiEntry> unicode = emoji::findEmoji(QString(QLatin1Char(':') + id + QLatin1Char(':')))) {
                cell.kind = Cell::Kind::unicode;
                cell.emoji = unicode->index();
            } else {
                // A name that matches nothing keeps its place, empty.
                cell.kind = Cell::Kind::empty;
                cell.name = id;
            }
            cell.category = category;
            cells.push_back(cell);
        }
        return;
    }
    for (const int index : section.emojis) {
        Cell cell;
        cell.kind = Cell::Kind::unicode;
        cell.emoji = index;
        cell.category = category;
        cells.push_back(cell);
    }
    for (const MessageEmojiEntity &custom : section.customs) {
        Cell cell = customCell(custom, section.customs);
        cell.category = category;
        cells.push_back(cell);
    }
}

void EmojiGrid::relayout()
{
    m_cells.clear();
    const int gap = px(6);
    const int available = std::max(px(32), viewport()->width() - px(24));
    const int cell = std::max(px(24), std::min(px(32), (available - (kColumns - 1) * gap) / kColumns));
    int y = 0;
    for (int category = 0; category < m_sections.size(); ++category) {
        const EmojiCategory &section = m_sections.at(category);
        std::vector<Cell> cells;
        addCells(cells, category, section, category == 0 && m_query.isEmpty() ? m_frequent : QStringList());
        // A section without cells takes no room (its tab stays).
        if (cells.empty())
            continue;
        y += px(8);
        m_cells.push_back(Cell{Cell::Kind::title, category, section.title, -1, {}, {}, QRect(px(12), y, available, px(20))});
        y += px(20) + px(8);
        int column = 0;
        for (Cell &entry : cells) {
            entry.rect = QRect(px(12) + column * (cell + gap), y, cell, cell);
            m_cells.push_back(entry);
            if (++column == kColumns) {
                column = 0;
                y += cell + gap;
            }
        }
        if (column != 0)
            y += cell + gap;
    }
    m_height = y + px(8);
    verticalScrollBar()->setRange(0, std::max(0, m_height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(cell);
    viewport()->update();
}

void EmojiGrid::scrollToCategory(int category)
{
    for (const Cell &cell : m_cells) {
        if (cell.kind == Cell::Kind::title && cell.category >= category) {
            m_scroll->stop();
            m_scroll->setStartValue(verticalScrollBar()->value());
            m_scroll->setEndValue(std::min(verticalScrollBar()->maximum(), std::max(0, cell.rect.top() - px(8))));
            m_scroll->start();
            return;
        }
    }
}

int EmojiGrid::firstVisibleCategory() const
{
    const int top = verticalScrollBar()->value();
    int category = 0;
    for (const Cell &cell : m_cells) {
        if (cell.kind != Cell::Kind::title)
            continue;
        if (cell.rect.top() - px(8) > top)
            break;
        category = cell.category;
    }
    return category;
}

QString EmojiGrid::nameOf(const Cell &cell)
{
    if (cell.kind == Cell::Kind::unicode)
        return reactionNameOf(emoji::EmojiEntry(cell.emoji));
    return cell.name;
}

QRect EmojiGrid::rectOfName(const QString &name) const
{
    for (const Cell &cell : m_cells) {
        if (cell.kind != Cell::Kind::title && nameOf(cell) == name)
            return cell.rect.translated(0, -verticalScrollBar()->value());
    }
    return {};
}

QStringList EmojiGrid::sectionTitles() const
{
    QStringList titles;
    for (const Cell &cell : m_cells)
        if (cell.kind == Cell::Kind::title)
            titles << cell.title;
    return titles;
}

QStringList EmojiGrid::namesIn(const QString &title) const
{
    QStringList names;
    bool inside = false;
    for (const Cell &cell : m_cells) {
        if (cell.kind == Cell::Kind::title) {
            if (inside)
                break;
            inside = cell.title == title;
            continue;
        }
        if (inside)
            names << nameOf(cell);
    }
    return names;
}

void EmojiGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void EmojiGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(viewport()->rect(), ui::popupFillColor());
    const int value = verticalScrollBar()->value();
    const QRect visible = viewport()->rect().translated(0, value);
    const QFont emojiFont = colourEmojiFont(22);
    const QFont titleFont = ui::labelMediumTextStyle().font();
    for (const Cell &cell : m_cells) {
        if (!cell.rect.intersects(visible))
            continue;
        const QRect at = cell.rect.translated(0, -value);
        switch (cell.kind) {
        case Cell::Kind::title:
            painter.setFont(titleFont);
            painter.setPen(ui::secondaryTextColor());
            painter.drawText(at, Qt::AlignLeft | Qt::AlignVCenter, cell.title);
            break;
        case Cell::Kind::unicode:
        case Cell::Kind::custom:
            if (cell.emoji >= 0) {
                painter.setFont(emojiFont);
                painter.setPen(ui::themeOnSurfaceColor());
                painter.drawText(at, Qt::AlignCenter, emoji::EmojiEntry(cell.emoji).character());
            } else if (m_images && !cell.url.isEmpty()) {
                const QImage image = m_images->image(cell.url, m_credentials);
                if (!image.isNull()) {
                    // Fit to cover the cell, clipped to its rounded corners.
                    QPainterPath clip;
                    clip.addRoundedRect(QRectF(at).adjusted(px(2), px(2), -px(2), -px(2)), px(6), px(6));
                    painter.save();
                    painter.setClipPath(clip);
                    const QSizeF size = QSizeF(image.size()).scaled(QSizeF(at.size()), Qt::KeepAspectRatioByExpanding);
                    painter.drawImage(QRectF(at.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
                    painter.restore();
                }
            }
            break;
        case Cell::Kind::empty:
            break;
        }
    }
}

void EmojiGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint() + QPoint(0, verticalScrollBar()->value());
    for (const Cell &cell : m_cells) {
        if (cell.kind == Cell::Kind::title || cell.kind == Cell::Kind::empty || !cell.rect.contains(point))
            continue;
        PickedEmoji picked{nameOf(cell), cell.emoji >= 0 && cell.kind == Cell::Kind::unicode
                                             ? emoji::EmojiEntry(cell.emoji).character()
                                             : QString()};
        if (onChosen)
            onChosen(picked);
        return;
    }
}

EmojiPicker::EmojiPicker(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emojiPicker"));
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    m_tabs = new EmojiTabs(this);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search emoji"));
    m_search->setClearButtonEnabled(true);
    m_grid = new EmojiGrid(this);
    auto *line = new QWidget(this);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("emojiPickerLine"));
    column->addWidget(m_tabs);
    column->addWidget(line);
    column->addSpacing(px(4));
    column->addWidget(m_search);
    column->addSpacing(px(4));
    column->addWidget(m_grid, 1);
    ui::styleMargins(this, column, QMarginsF(0, 0, 0, 8));
    ui::styleTextField(m_search);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_grid->setFilter(text);
        m_tabs->setEnabledTabs(text.trimmed().isEmpty());
        if (text.trimmed().isEmpty())
            m_tabs->setSelected(m_grid->firstVisibleCategory());
    });
    m_tabs->onPressed = [this](int category) {
        m_tabs->setSelected(category);
        m_grid->scrollToCategory(category);
    };
    m_grid->onScrolled = [this](int category) { m_tabs->setSelected(category); };
    m_grid->onChosen = [this](const PickedEmoji &picked) { choose(picked); };
    ui::onStyleChanged(this, [this, line] {
        resize(px(358), px(420));
        m_search->setFixedWidth(px(334));
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, ui::themeOutlineVariantColor());
        line->setPalette(palette);
        line->setAutoFillBackground(true);
    });
    static_cast<QVBoxLayout *>(layout())->setAlignment(m_search, Qt::AlignHCenter);
    hide();
}

EmojiPicker::~EmojiPicker() { qApp->removeEventFilter(this); }

void EmojiPicker::setFrequentlyUsed(const QStringList &ids) { m_grid->setFrequentlyUsed(ids); }

void EmojiPicker::setCustomEmojis(const QList<MessageEmojiEntity> &emojis, ChatImageStore *images,
                                  std::optional<ui::ImageCredentials> credentials)
{
    m_grid->setImages(images, std::move(credentials));
    m_grid->setCustomEmojis(emojis);
}

void EmojiPicker::openAt(const QPoint &globalAnchor)
{
    QWidget *host = parentWidget();
    QPoint at = host->mapFromGlobal(globalAnchor);
    at.setY(at.y() - height() - px(8));
    at.setX(std::clamp(at.x(), px(8), std::max(px(8), host->width() - width() - px(8))));
    at.setY(std::clamp(at.y(), px(8), std::max(px(8), host->height() - height() - px(8))));
    move(at);
    m_search->clear();
    m_grid->verticalScrollBar()->setValue(0);
    m_tabs->setSelected(0);
    show();
    raise();
    m_search->setFocus();
    qApp->installEventFilter(this);
}

QRect EmojiPicker::emojiRect(const QString &name) const { return m_grid->rectOfName(name); }

void EmojiPicker::close()
{
    hide();
    qApp->removeEventFilter(this);
}

void EmojiPicker::choose(const PickedEmoji &picked)
{
    close();
    if (onChosen)
        onChosen(picked);
}

bool EmojiPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget != this && !isAncestorOf(widget))
            close();
    }
    return QWidget::eventFilter(watched, event);
}

void EmojiPicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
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
    painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), px(12), px(12));
}

} // namespace quorin::chat_ui
