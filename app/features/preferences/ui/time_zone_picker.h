#pragma once

// The popup list of IANA zones with their GMT offsets, narrowed as the user types; "None"
// stands first. Choosing a row reports it, then closes the popup.

#include "app/features/preferences/application/time_zone_entries.h"

#include <QAbstractListModel>
#include <QWidget>

#include <functional>
#include <optional>

class QListView;

namespace quorin::ui {
class SearchField;
}

namespace quorin::preferences {

// "None" and the shown entries, one row each.
class TimeZoneListModel : public QAbstractListModel {
    Q_OBJECT
public:
    TimeZoneListModel(QList<TimeZoneEntry> entries, std::optional<QString> current, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void setSearch(const QString &search);
    // The zone of a row; none for "None" (row 0).
    std::optional<QString> zoneAt(int row) const;
    const TimeZoneEntry *entryAt(int row) const;

private:
    QList<TimeZoneEntry> m_entries;
    QList<const TimeZoneEntry *> m_shown;
    std::optional<QString> m_current;
};

class TimeZonePicker : public QWidget {
    Q_OBJECT
public:
    TimeZonePicker(std::optional<QString> current, std::function<void(const std::optional<QString> &)> onChosen,
                   QWidget *parent = nullptr);

    ui::SearchField *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    TimeZoneListModel *model() const { return m_model; }
    // The row of the current value, or -1 when it is not listed.
    int currentRow() const;
    // Chooses the row as a click does.
    void choose(int row);

private:
    std::optional<QString> m_current;
    std::function<void(const std::optional<QString> &)> m_onChosen;
    ui::SearchField *m_search;
    QListView *m_list;
    TimeZoneListModel *m_model;
};

} // namespace quorin::preferences
