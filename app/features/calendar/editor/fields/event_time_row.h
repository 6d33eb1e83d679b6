#pragma once

#include "app/features/calendar/editor/fields/event_times.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace quorin::ui {
class PopupAnchor;
class QuorinButton;
class TextLabel;
} // namespace quorin::ui

namespace quorin::calendar_editor {

// A rounded chip of the editors: filled with the primary colour while `filled`, else a
// one-pixel outline of the same size.
ui::QuorinButton *fieldChip(const QString &text, bool filled, std::function<void()> onTap = {});
// A date or time button that opens `content` below itself, `width` by `height`, 6 from it.
ui::PopupAnchor *fieldPopupButton(const QString &text, double width, double height, std::function<QWidget *()> content,
                                  bool enabled = true);

// The event popup's time row: start date, start time, "to", end date (all-day or several
// days) and end time, then the "All day" chip and the owner's repeat chooser. Every change
// goes through the shared rules and reaches `onChanged` with what changed.
class EventTimeRow : public QWidget {
    Q_OBJECT
public:
    enum class Change { start, end, allDay };
    struct Inputs {
        EventTimes times;
        bool editable = true;
        bool isGlobalTab = false;
        // The user's default length (home or other tab, 60 when unset), read at each use.
        std::function<std::optional<int>()> defaultDurationMinutes;
        // The repeat chooser, built by the owner for the current times (none: no chooser).
        std::function<QWidget *()> repeatChooser;
        std::function<void(const EventTimes &, Change)> onChanged;
    };

    explicit EventTimeRow(Inputs inputs, QWidget *parent = nullptr);

    const EventTimes &times() const { return m_inputs.times; }
    // The owner's new values: the row is drawn again.
    void setTimes(const EventTimes &times);
    void setEditable(bool editable);

    void onEventStartChanged(const QDateTime &start);
    void onEventEndChanged(const QDateTime &end);
    void toggleAllDay();

    ui::PopupAnchor *startDateButton() const;
    ui::PopupAnchor *startTimeButton() const;
    ui::PopupAnchor *endDateButton() const;
    ui::PopupAnchor *endTimeButton() const;
    ui::QuorinButton *allDayChip() const;
    // The texts of the first lines in order ("Wed, Sep 17", "9 AM", "to", ...).
    QStringList lineTexts() const;
    // How many lines the dates and times take (1, or 2 when the end moves to a new line).
    int dateLines() const { return m_dateLines; }

private:
    void rebuild();
    int defaultMinutes() const;
    void changed(Change change);

    Inputs m_inputs;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_body;
    QPointer<ui::PopupAnchor> m_startDate, m_startTime, m_endDate, m_endTime;
    QPointer<ui::QuorinButton> m_allDay;
    QStringList m_texts;
    int m_dateLines = 1;
};

} // namespace quorin::calendar_editor
