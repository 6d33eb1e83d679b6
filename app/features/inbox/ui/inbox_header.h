#pragma once

// The bar at the top of the inbox panel: the day with its picker, the search button and
// Today / Previous day / Next day; in search mode the search field alone. It keeps no
// inbox state: the panel gives the day, the mode and the callbacks.

#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/search_field.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLineEdit;

namespace quorin::inbox_ui {

// "Today", "Yest.", "Tomorrow" or "Mar 3" for the header's date button.
QString headerDayLabel(const QDateTime &date, const QDateTime &now);
// Next day is offered while the date lies before the start of today.
bool nextDayAvailable(const QDateTime &date, const QDateTime &now);

class InboxHeader : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QDateTime &)> onDatePicked;
        std::function<void()> onToday;
        std::function<void()> onPreviousDay;
        std::function<void()> onNextDay;
        std::function<void()> onSearchTap;
        std::function<void(const QString &)> onSearchSubmitted;
        std::function<void()> onSearchClosed;
    };
    InboxHeader(Callbacks callbacks, QWidget *parent = nullptr);

    // Shows the day (browsing) or the search field.
    void present(const QDateTime &date, bool isSearching);
    void setSearchBusy(bool busy);

    QLineEdit *searchInput() const;
    ui::SearchField *searchField() const { return m_search; }
    ui::PopupAnchor *dateButton() const { return m_dateButton; }
    ui::QuorinButton *searchButton() const { return m_searchButton; }
    ui::QuorinButton *todayButton() const { return m_today; }
    ui::QuorinButton *previousButton() const { return m_previous; }
    ui::QuorinButton *nextButton() const { return m_next; }
    QString dayLabel() const { return m_dayText; }
    QString weekdayLabel() const { return m_weekdayText; }

private:
    void build();

    Callbacks m_callbacks;
    QDateTime m_date;
    bool m_searching = false;
    bool m_built = false;
    QString m_dayText;
    QString m_weekdayText;
    QHBoxLayout *m_row = nullptr;
    QPointer<QWidget> m_content;
    QPointer<ui::PopupAnchor> m_dateButton;
    QPointer<ui::QuorinButton> m_searchButton;
    QPointer<ui::QuorinButton> m_today;
    QPointer<ui::QuorinButton> m_previous;
    QPointer<ui::QuorinButton> m_next;
    QPointer<ui::SearchField> m_search;
};

} // namespace quorin::inbox_ui
