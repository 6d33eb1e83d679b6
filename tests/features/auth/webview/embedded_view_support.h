#pragma once

// What the tests of embedded views share: why one cannot run here, and a script's value.

#include "app/core/webview/webview_environment.h"
#include "app/core/webview/webview_module.h"
#include "app/features/mail/data/mail_entity.h"
#include "app/features/mail/ui/tab/mail_list_screen.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/ui_metrics.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <QString>
#include <QVariant>

#include <optional>
#include <string>

namespace quorin::test {

// Why web views cannot run in this test process, or nothing when they can.
inline std::optional<std::string> embeddedViewsUnavailable()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::string("no display: the web view tests run under xvfb-run");
    if (!webview::webEngineRuntimeAvailable())
        return "Qt WebEngine cannot start: " + webview::webEngineUnavailableReason().toStdString();
    return std::nullopt;
}

// The whole program started from the source tree in a fresh home, its window 1500×900.
struct StartedProgram {
    TempHome home;
    SourceTreeProgram surroundings;
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = startProgram(window, plugins, owner, modules);

    StartedProgram() { window.resize(1500, 900); }
};

// The first shown widget of this class (and name, when given) in the window, or null.
template <typename T>
T *visibleOf(QWidget &window, const QString &name = {})
{
    for (T *each : window.findChildren<T *>(name)) {
        if (each->isVisible())
            return each;
    }
    return nullptr;
}

// The value of `script` in the view's page; invalid when it gave none within 10 s.
inline QVariant scriptValue(webview::EmbeddedView *view, const QString &script)
{
    QVariant result;
    bool answered = false;
    view->runScript(script, [&](const QVariant &value) {
        result = value;
        answered = true;
    });
    spinUntil([&] { return answered; }, std::chrono::seconds(10));
    return result;
}

inline int rowWithSubject(mail_ui::MailListScreen *list, const QString &subject)
{
    const QList<MailEntity> rows = list->rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).subject() == subject)
            return i;
    }
    return -1;
}

// Scrolls the row into view and clicks it (row 0 of the view is the multi-select item).
inline void clickRow(mail_ui::MailListScreen *list, int row)
{
    ui::KeyedListArea *area = list->listView()->listArea();
    const double top = area->rowTop(row + 1) * ui::px(1);
    const double height = area->rowHeight(row + 1) * ui::px(1);
    area->verticalScrollBar()->setValue(int(top));
    spin(std::chrono::milliseconds(50));
    const double shown = top - area->verticalScrollBar()->value();
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, QPoint(area->viewport()->width() / 2, int(shown + height / 2)));
}

} // namespace quorin::test
