#pragma once

#include "app/features/calendar/editor/event/event_popup_model.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace quorin::ui {
class QuorinButton;
class DismissBarrierRoute;
} // namespace quorin::ui
namespace quorin::calendar_editor {
class EventTimeRow;
class LocationField;
} // namespace quorin::calendar_editor

namespace quorin::event_popup {

class GuestSection;

// The small card in which one event is looked at and edited in place: a floating bar of
// duplicate, delete, confirm and cancel above it, then title, location, description, time
// and repetition, guests, reminders, conference link and calendar, with the answer bar at
// its foot. It renders the model and calls its operations; it saves nothing itself.
class EventPopup : public QWidget {
    Q_OBJECT
public:
    explicit EventPopup(std::shared_ptr<EventPopupModel> model, QWidget *parent = nullptr);
    ~EventPopup() override;

    const std::shared_ptr<EventPopupModel> &model() const { return m_model; }

    QPlainTextEdit *titleField() const { return m_title; }
    QLineEdit *locationField() const { return m_location; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    GuestSection *guestSection() const { return m_guests; }
    QWidget *locationSection() const { return m_locationRow; }
    QWidget *descriptionSection() const { return m_descriptionRow; }
    QWidget *header() const { return m_header; }
    ui::QuorinButton *duplicateButton() const { return m_duplicate; }
    ui::QuorinButton *deleteButton() const { return m_delete; }
    ui::QuorinButton *confirmButton() const { return m_confirm; }
    ui::QuorinButton *cancelButton() const { return m_cancel; }
    calendar_editor::EventTimeRow *timeRow() const { return m_timeRow; }
    calendar_editor::LocationField *locationInput() const { return m_locationInput; }
    QWidget *answerBar() const { return m_answerBar; }
    QWidget *card() const { return m_card; }
    // The rows rebuilt at every redraw, by object name ("reminders", "conference",
    // "bottomRow", "calendarChooser", "addReminder", "addConference", ...).
    QWidget *part(const QString &name) const;

    // Redraws from the model.
    void refresh();
    // The title field as tall as its wrapped lines, at most the values' line limit.
    void fitTitleHeight();

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildHeader();
    void rebuildTimeRow();
    void rebuildReminders();
    void rebuildConference();
    void rebuildBottomRow();
    void rebuildAnswerBar();
    // Escape in a field: closes the guest suggestions, else cancels.
    void escape();

    std::shared_ptr<EventPopupModel> m_model;
    QWidget *m_header = nullptr;
    ui::QuorinButton *m_duplicate = nullptr;
    ui::QuorinButton *m_delete = nullptr;
    ui::QuorinButton *m_confirm = nullptr;
    ui::QuorinButton *m_cancel = nullptr;
    QWidget *m_card = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_sections = nullptr;
    QPlainTextEdit *m_title = nullptr;
    QWidget *m_locationRow = nullptr;
    QLineEdit *m_location = nullptr;
    calendar_editor::LocationField *m_locationInput = nullptr;
    QWidget *m_descriptionRow = nullptr;
    QPlainTextEdit *m_description = nullptr;
    calendar_editor::EventTimeRow *m_timeRow = nullptr;
    GuestSection *m_guests = nullptr;
    QWidget *m_reminders = nullptr;
    QWidget *m_conference = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_bottomRow = nullptr;
    QWidget *m_answerBar = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    bool m_firstFrameDone = false;
    bool m_refreshing = false;
};

// Where the opener puts the popup: beside `anchorRect` of `anchor` (in its own
// coordinates), else with its top-left corner at the global point `topLeft`.
struct EventPopupPlace {
    QWidget *anchor = nullptr;
    QRect anchorRect;
    QPoint topLeft;
    int width = 276;
};

// Opens the popup as an anchored popup route whose close runs the model's save. The
// model's close callbacks are set here.
ui::DismissBarrierRoute *showEventPopupRoute(std::shared_ptr<EventPopupModel> model, const EventPopupPlace &place);

} // namespace quorin::event_popup
