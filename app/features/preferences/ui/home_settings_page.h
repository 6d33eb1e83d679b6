#pragma once

#include "app/features/preferences/ui/settings_widgets.h"

namespace quorin::preferences {

// The defaults of new tasks and the options of the home tab's calendar.
class HomeSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    HomeSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent = nullptr);

protected:
    void build(QVBoxLayout *column) override;
};

// The options of the calendar tab.
class CalendarSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    CalendarSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent = nullptr);

protected:
    void build(QVBoxLayout *column) override;
};

} // namespace quorin::preferences
