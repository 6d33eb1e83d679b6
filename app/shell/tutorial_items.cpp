#include "app/shell/tutorial_items.h"

namespace quorin::shell {

namespace {

struct Row {
    const char *key;
    const char *extraTarget; // null when none
    const char *title;
    const char *shortText;
    const char *description;
};

// Texts are UTF-8 (curly apostrophes, the eye and the dash).
constexpr Row kRows[] = {
    {"inboxListDescriptionShowcaseKey", nullptr, "Smart Unified Inbox",
     "See all your emails and chats together, sorted by date with AI highlights.",
     "Integrated emails and chats are organized by date.\nAI Suggestions highlight what matters most, tagging items as "
     "Action Required, Need Review, Important, or Urgent.\nThey\u2019re also classified as Tasks or Calendar Events, with "
     "time information extracted automatically."},
    {"inboxItemShowcaseKey", nullptr, "Inbox from Mail & Chat",
     "Quickly access and manage your connected emails and chats in one inbox.",
     "Your connected emails and chats, all in one place.\nClick to read, Reply to respond, Drag & Drop to turn into tasks "
     "or calendar events."},
    {"taskCalendarShowcaseKey", nullptr, "Task & Calendar",
     "View all your calendars and tasks together, create new ones with a click or drag.",
     "See all your connected calendars and tasks in one view.\nDouble-click anywhere or drag on the screen to create a new "
     "task or calendar event instantly."},
    {"taskOnCalendarShowcaseKey", "eventOnCalendarShowcaseKey", "Inbox Linked Tasks & Events",
     "Tasks and events from the inbox stay linked to their original mail or chat.",
     "Any task or calendar event you create from the inbox stays connected.\nYou can always see which mail or chat it "
     "came from."},
    {"taskLinkedMailShowcaseKey", "taskOnCalendarShowcaseKey2", "Quick Mail Access",
     "Open linked emails instantly from any task or event.",
     "Click the \U0001F441 button to instantly open the linked mail in a popup."},
    {"taskLinkedChatShowcaseKey", "eventOnCalendarShowcaseKey", "Quick Chat Access",
     "Open linked chats instantly from any task or event.",
     "Also, click the \U0001F441 button to instantly open the linked chat in a popup."},
    {"taskLinkedMailDetailShowcaseKey", nullptr, "Full Mail Experience",
     "Read, reply, and manage emails directly from Home.",
     "Read, reply, forward, and manage your emails.\nAll right from the Home tab."},
    {"taskLinkedChatDetailShowcaseKey", nullptr, "Full Chat Experience",
     "Read and reply to chats without leaving Home.",
     "Read, reply, and keep your conversation context.\nAll without leaving the Home tab."},
    {"taskTabShowcaseKey", nullptr, "Task Tab", "Organize and manage all your Quorin tasks with filters and lists.",
     "Manage all your tasks created in Quorin with a familiar list view. Use filters like Unscheduled and Today to "
     "organize your tasks efficiently."},
    {"mailTabShowcaseKey", nullptr, "Full-Featured Mail Tab",
     "Use all standard mail features\u2014star, unread, trash, spam\u2014in the Mail tab.",
     "Access all the essential features of a standard mail app\u2014star, unread, trash, spam, and more\u2014right from "
     "the Mail tab."},
    {"chatTabShowcaseKey", nullptr, "Unified Chat Tab",
     "Manage all your chat channels and messages from every workspace in one place.",
     "View and manage channels from multiple workspaces in one place. Stay on top of new messages, reply, and react "
     "with ease."},
    {"calendarTabShowcaseKey", nullptr, "Comprehensive Calendar Tab",
     "See and manage your team\u2019s calendars and events in a full-featured calendar view.",
     "Manage your team\u2019s calendars together and focus on your schedule, even without tasks. Enjoy a full-featured "
     "calendar experience."},
    {"chatCreateTaskShowcaseKey", nullptr, "Create Tasks or Events from Chat",
     "Turn any chat message into a task or event instantly.",
     "Turn any chat message into a task or calendar event instantly. Just drag and drop or use the quick action button."},
    {"mailCreateTaskShowcaseKey", nullptr, "Create Tasks or Events from Mail",
     "Convert any email into a task or event to stay organized.",
     "Easily convert any email into a task or calendar event. Stay organized by turning important messages into "
     "actionable items."},
};

// A target key is the key the highlighted screen registers its control under; it reads
// as the showcase key it belongs to.
QString targetKeyOf(const char *key)
{
    return QString::fromLatin1(key);
}

ui::TutorialItem itemOf(const Row &row)
{
    ui::TutorialItem item;
    item.targetKey = targetKeyOf(row.key);
    if (row.extraTarget)
        item.extraTargetKeys << targetKeyOf(row.extraTarget);
    item.title = QString::fromUtf8(row.title);
    item.shortText = QString::fromUtf8(row.shortText);
    item.description = QString::fromUtf8(row.description);
    return item;
}

} // namespace

QList<std::pair<QString, ui::TutorialItem>> tutorialItems()
{
    QList<std::pair<QString, ui::TutorialItem>> items;
    for (const Row &row : kRows)
        items.append({QString::fromLatin1(row.key), itemOf(row)});
    return items;
}

std::optional<ui::TutorialItem> tutorialItemForKey(const QString &showcaseKey)
{
    for (const Row &row : kRows) {
        if (showcaseKey == QLatin1String(row.key))
            return itemOf(row);
    }
    return std::nullopt;
}

std::optional<QString> showcaseKeyForTarget(const QString &targetKey)
{
    for (const Row &row : kRows) {
        if (targetKeyOf(row.key) == targetKey)
            return QString::fromLatin1(row.key);
    }
    return std::nullopt;
}

QStringList tutorialTargetKeys()
{
    QStringList keys;
    for (const Row &row : kRows) {
        keys << targetKeyOf(row.key);
        if (row.extraTarget && !keys.contains(targetKeyOf(row.extraTarget)))
            keys << targetKeyOf(row.extraTarget);
    }
    return keys;
}

void describeTourStep(const QString &targetKey, ui::ShowcaseStep &step)
{
    if (!step.title.isEmpty())
        return;
    const std::optional<QString> showcaseKey = showcaseKeyForTarget(targetKey);
    const std::optional<ui::TutorialItem> item = showcaseKey ? tutorialItemForKey(*showcaseKey) : std::nullopt;
    if (!item)
        return;
    step.title = item->title;
    step.description = item->description;
}

void attachTourStep(QWidget *control, const QString &showcaseKey, ui::ShowcaseStep step)
{
    const std::optional<ui::TutorialItem> item = tutorialItemForKey(showcaseKey);
    if (!control || !item)
        return;
    describeTourStep(item->targetKey, step);
    ui::attachTutorialShowcase(control, item->targetKey, step);
}

std::optional<ShowcaseTabMove> tabForShowcaseKey(const std::optional<QString> &showcaseKey)
{
    if (!showcaseKey)
        return std::nullopt;
    static const std::pair<const char *, ShowcaseTabMove> kMoves[] = {
        {"inboxListDescriptionShowcaseKey", {TabType::home, false}},
        {"inboxItemShowcaseKey", {TabType::home, false}},
        {"taskCalendarShowcaseKey", {TabType::home, false}},
        {"taskOnCalendarShowcaseKey", {TabType::home, false}},
        {"taskLinkedMailShowcaseKey", {TabType::home, false}},
        {"taskLinkedChatShowcaseKey", {TabType::home, false}},
        {"taskLinkedMailDetailShowcaseKey", {TabType::home, false}},
        {"taskLinkedChatDetailShowcaseKey", {TabType::home, false}},
        {"taskTabShowcaseKey", {TabType::task, true}},
        {"mailTabShowcaseKey", {TabType::mail, false}},
        {"mailCreateTaskShowcaseKey", {TabType::mail, false}},
        {"chatTabShowcaseKey", {TabType::messages, false}},
        {"chatCreateTaskShowcaseKey", {TabType::messages, false}},
        {"calendarTabShowcaseKey", {TabType::calendar, false}},
    };
    for (const auto &[key, move] : kMoves) {
        if (*showcaseKey == QLatin1String(key))
            return move;
    }
    return std::nullopt;
}

} // namespace quorin::shell
