#include "app/features/preferences/ui/time_zone_picker.h"

#include "app/ui/root_host.h"
#include "app/ui/search_field.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QLineEdit>
#include <QPointer>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace quorin::preferences {

namespace {

constexpr int kOffsetRole = Qt::UserRole + 1;
constexpr int kSelectedRole = Qt::UserRole + 2;

// Paints a row: the name on one line and, below it, the offset in the secondary style.
class TimeZoneRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(ui::ipx(180), ui::ipx(36)); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option.rect).adjusted(ui::px(4), ui::px(1), -ui::px(4), -ui::px(1));
        if (index.data(kSelectedRole).toBool() || (option.state & QStyle::State_MouseOver)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(ui::surfaceVariantColor());
            painter->drawRoundedRect(box, ui::px(6), ui::px(6));
        }
        const QRectF text = QRectF(option.rect).adjusted(ui::px(12), 0, -ui::px(12), 0);
        const QString name = index.data(Qt::DisplayRole).toString();
        const QString offset = index.data(kOffsetRole).toString();
        const ui::TextStyle main = ui::bodyMediumTextStyle();
        const QFont mainFont = main.font();
        painter->setFont(mainFont);
        painter->setPen(ui::themeOnSurfaceColor());
        const QFontMetricsF metrics(mainFont);
        if (offset.isEmpty()) {
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(name, Qt::ElideRight, text.width()));
        } else {
            const ui::TextStyle small = ui::bodySmallTextStyle();
            const QFont smallFont = small.font();
            const double total = metrics.height() + ui::px(2) + QFontMetricsF(smallFont).height();
            const double top = text.top() + (text.height() - total) / 2;
            painter->drawText(QRectF(text.left(), top, text.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(name, Qt::ElideRight, text.width()));
            painter->setFont(smallFont);
            painter->setPen(ui::secondaryTextColor());
            painter->drawText(QRectF(text.left(), top + metrics.height() + ui::px(2), text.width(), QFontMetricsF(smallFont).height()),
                              Qt::AlignLeft | Qt::AlignVCenter, offset);
        }
        painter->restore();
    }
};

} // namespace

TimeZoneListModel::TimeZoneListModel(QList<TimeZoneEntry> entries, std::optional<QString> current, QObject *parent)
    : QAbstractListModel(parent), m_entries(std::move(entries)), m_shown(filterTimeZoneEntries(m_entries, QString())),
      m_current(std::move(current))
{
}

int TimeZoneListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size()) + 1;
}

QVariant TimeZoneListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const TimeZoneEntry *entry = entryAt(index.row());
    if (role == Qt::DisplayRole)
        return entry ? entry->name : QStringLiteral("None");
    if (role == kOffsetRole)
        return entry ? entry->offsetLabel : QString();
    if (role == kSelectedRole)
        return entry ? std::optional<QString>(entry->name) == m_current : !m_current;
    return {};
}

void TimeZoneListModel::setSearch(const QString &search)
{
    beginResetModel();
    m_shown = filterTimeZoneEntries(m_entries, search);
    endResetModel();
}

const TimeZoneEntry *TimeZoneListModel::entryAt(int row) const
{
    return row >= 1 && row <= m_shown.size() ? m_shown.at(row - 1) : nullptr;
}

std::optional<QString> TimeZoneListModel::zoneAt(int row) const
{
    const TimeZoneEntry *entry = entryAt(row);
    return entry ? std::optional<QString>(entry->name) : std::nullopt;
}

TimeZonePicker::TimeZonePicker(std::optional<QString> current, std::function<void(const std::optional<QString> &)> onChosen,
                               QWidget *parent)
    : QWidget(parent), m_current(std::move(current)), m_onChosen(std::move(onChosen))
{
    setObjectName(QStringLiteral("timeZonePicker"));
    loadTimeZoneDatabase();
    m_model = new TimeZoneListModel(buildTimeZoneEntries(), m_current, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ui::SearchField::Settings search;
    search.hint = QStringLiteral("Search timezone...");
    search.autofocus = true;
    search.onChanged = [this](const QString &text) { m_model->setSearch(text); };
    // The clear button empties the search, which lists every zone again.
    search.onClear = [this] { m_search->input()->clear(); };
    m_search = new ui::SearchField(search);
    column->addWidget(m_search);
    m_list = new QListView;
    m_list->setModel(m_model);
    m_list->setItemDelegate(new TimeZoneRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    column->addWidget(m_list, 1);
    ui::addStyledSpacing(this, column, 12);
    ui::onStyleChanged(this, [this] {
        ui::styleQtWidget(m_list);
        setFixedHeight(ui::ipx(400));
    });
}

int TimeZonePicker::currentRow() const
{
    if (!m_current)
        return 0;
    for (int row = 1; row < m_model->rowCount(); ++row) {
        if (m_model->zoneAt(row) == m_current)
            return row;
    }
    return -1;
}

void TimeZonePicker::choose(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const std::optional<QString> zone = m_model->zoneAt(row);
    // The choice is reported first, then the popup closes.
    QPointer<TimeZonePicker> self(this);
    const auto onChosen = m_onChosen;
    if (onChosen)
        onChosen(zone);
    ui::RootHost *root = ui::UiGlobals::rootHost();
    if (!self || !root)
        return;
    if (ui::Route *route = root->routeOf(this))
        route->close();
}

} // namespace quorin::preferences
