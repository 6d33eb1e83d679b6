#pragma once

#include "app/features/calendar/editor/dialog/event_editor_state.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace quorin::state {
class ProviderContainer;
}
namespace quorin::ui {
class ModalDialogRoute;
class PanelHeader;
class PopupAnchor;
class QuorinButton;
} // namespace quorin::ui
namespace quorin::calendar_editor {
class LocationField;
}

namespace quorin::event_editor {

class EventEditorController;

// The full event editor: title bar, title, location, description, date, time and repeat,
// calendar, guests, reminders and conference. It draws its controller's state and calls
// its operations.
class EventEditor : public QWidget {
    Q_OBJECT
public:
    EventEditor(state::ProviderContainer &container, EventEditorInputs inputs, QWidget *parent = nullptr);
    ~EventEditor() override;

    EventEditorController *controller() const { return m_controller; }
    ui::PanelHeader *header() const { return m_header; }
    QLineEdit *titleField() const { return m_title; }
    calendar_editor::LocationField *locationField() const { return m_location; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    // The section controls by name ("startDay", "startTime", "endDay", "endTime",
    // "duration45", "allDay", "repeat", "calendar", "reminderMenu", "conference",
    // "differentEndDate"); none when not shown.
    QWidget *control(const QString &name) const;
    // The save, duplicate and delete actions of the title bar (none when not shown).
    ui::QuorinButton *saveButton() const;
    ui::QuorinButton *duplicateButton() const;
    ui::QuorinButton *deleteButton() const;
    // The chip texts of the current sections, for a person reading a test.
    QStringList reminderTexts() const;
    QStringList guestTexts() const;
    bool showsSaveSpinner() const;

    // The "Save" press, as the title bar runs it.
    void pressSave();
    void pressDuplicate();
    void pressDelete();

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void rebuildHeader();
    void rebuildSections();
    QWidget *buildDateSection();
    QWidget *buildCalendarSection();
    QWidget *buildGuestSection();
    QWidget *buildReminderSection();
    QWidget *buildAddRow();
    void chooseRecurrenceOption(int option);
    void chooseReminder(qint64 minutes);
    void remember(const QString &name, QWidget *widget);

    EventEditorController *m_controller;
    QVBoxLayout *m_column;
    ui::PanelHeader *m_header = nullptr;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rows;
    QLineEdit *m_title;
    calendar_editor::LocationField *m_location;
    QPlainTextEdit *m_description;
    QPointer<QWidget> m_sections;
    QVBoxLayout *m_sectionRows = nullptr;
    QHash<QString, QPointer<QWidget>> m_controls;
    QStringList m_reminderTexts;
    QStringList m_guestTexts;
};

// The editor of a new event as the calendar's new-event action opens it: a modal dialog
// of the slot `start` to `end` in `tab`.
ui::ModalDialogRoute *openNewEventEditor(state::ProviderContainer &container, const QDateTime &start,
                                         const QDateTime &end, bool isAllDay, TabType tab,
                                         CalendarTaskEditSourceType source);
// The editor of an existing event, opened on the occurrence that starts at `occurrenceStart`.
ui::ModalDialogRoute *openExistingEventEditor(state::ProviderContainer &container, const EventEntity &event,
                                              const QDateTime &occurrenceStart, TabType tab);
// Any editor as a modal dialog.
ui::ModalDialogRoute *showEventEditor(state::ProviderContainer &container, EventEditorInputs inputs);
// The editor as a widget for a host popup (the task editor's event mode): `inputs` carry
// the remembered title, description, dates and the change callbacks.
EventEditor *makeEmbeddedEventEditor(state::ProviderContainer &container, EventEditorInputs inputs,
                                     QWidget *parent = nullptr);

} // namespace quorin::event_editor
