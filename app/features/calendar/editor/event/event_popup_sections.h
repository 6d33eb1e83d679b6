#pragma once

// The parts of the event popup that other screens build too: the repeat chooser, a
// reminder row, the guest section and the answer bar. Each is rebuilt from the model at
// every redraw and calls the model's operations.

#include "app/core/time/recurrence_options.h"
#include "app/features/calendar/data/calendar_entity.h"
#include "app/features/calendar/data/event_parts.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorin::ui {
class QuorinButton;
}

namespace quorin::event_popup {

class EventPopupModel;

// The "Repeat" chip and its list of the eight options (284 wide, 6 below), enabled while
// the popup is editable.
QWidget *buildRepeatChooser(const std::shared_ptr<EventPopupModel> &model);
// A choice of the repeat list: presets at once; "Custom..." opens the custom recurrence
// dialog after the list has closed, and a rule it hands back becomes the recurrence.
void onRecurrenceOptionChosen(const std::shared_ptr<EventPopupModel> &model, RecurrenceOptionType option);
// One reminder: its label and a remove button.
QWidget *buildReminderRow(const std::shared_ptr<EventPopupModel> &model, int index, const EventReminderEntity &reminder);
// A reminder option of the add-reminder list: presets at once; "Custom..." opens the
// custom reminder dialog after the list has closed.
void onReminderOptionChosen(const std::shared_ptr<EventPopupModel> &model, ReminderOptionType option);

// The guided tour's step on linked chats, whose target is the popup's card or the
// editor's body: the one on screen last. The step is done `completionDelayMs` after the
// user moves on.
inline constexpr char kLinkedChatShowcaseKey[] = "taskLinkedChatShowcaseKey";
void attachLinkedChatShowcase(QWidget *target, int completionDelayMs = 0);

// One offered contact: its e-mail over its name; `onPick` runs on a tap.
ui::QuorinButton *buildGuestSuggestionRow(const EventAttendeeEntity &suggestion, std::function<void()> onPick);

// The tag input of the guests: chips, a text input ("Add guest") and the suggestions.
class GuestInput : public QWidget {
    Q_OBJECT
public:
    GuestInput(std::shared_ptr<EventPopupModel> model, QWidget *parent = nullptr);

    QLineEdit *input() const { return m_input; }
    // Rebuilds chips and suggestions from the model.
    void refresh();
    bool suggestionsOpen() const;
    void closeSuggestions();
    QList<ui::QuorinButton *> suggestionRows() const { return m_suggestionRows; }
    QList<ui::QuorinButton *> removeButtons() const { return m_removeButtons; }
    // What the input said about the last typed text ("Not an e-mail address"), if anything.
    QString problem() const { return m_problem; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void endTag();
    void search(const QString &text);

    std::shared_ptr<EventPopupModel> m_model;
    QWidget *m_chips;
    QLineEdit *m_input;
    QWidget *m_suggestions;
    QWidget *m_problemLabel;
    QList<ui::QuorinButton *> m_suggestionRows;
    QList<ui::QuorinButton *> m_removeButtons;
    QString m_problem;
    quint64 m_query = 0;
};

// The guest section: the summary of a long list, then the tag input.
class GuestSection : public QWidget {
    Q_OBJECT
public:
    GuestSection(std::shared_ptr<EventPopupModel> model, QWidget *parent = nullptr);
    void refresh();
    GuestInput *input() const { return m_input; }
    ui::QuorinButton *summaryButton() const { return m_summary; }

private:
    std::shared_ptr<EventPopupModel> m_model;
    ui::QuorinButton *m_summary;
    QWidget *m_summaryText;
    GuestInput *m_input;
};

// What the answer bar of an invitation draws and does: the user's own answer, the answer
// being sent (its button shows a spinner of `spinnerSize`), and the press of a button;
// without `onAnswer` (a new event) the buttons do nothing.
struct AnswerBarState {
    std::optional<EventAttendeeResponseStatus> current;
    std::optional<EventAttendeeResponseStatus> pending;
    int spinnerSize = 14;
    std::function<void(EventAttendeeResponseStatus)> onAnswer;
};
// "Going?" with "Yes", "No" and "Maybe", for accepted, declined and tentative.
QWidget *buildAnswerBar(const AnswerBarState &state, QList<ui::QuorinButton *> *buttons = nullptr);
// The popup's bar; none when the chosen calendar is no guest.
QWidget *buildAnswerBar(const std::shared_ptr<EventPopupModel> &model, QList<ui::QuorinButton *> *buttons = nullptr);

} // namespace quorin::event_popup
