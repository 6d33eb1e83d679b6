#pragma once

// The plug-ins the time-saved program tests hand the program: a clipboard and a browser
// launcher that keep what they were given; a click in the middle of a widget, and the
// pictures of the steps.

#include "engine/plugins/clipboard.h"
#include "engine/plugins/url_launcher.h"
#include "tests/support/async_test.h"

#include <QDir>
#include <QList>
#include <QMap>
#include <QTest>
#include <QUrl>
#include <QWidget>

namespace quorin::test {

class RecordingClipboard final : public engine::Clipboard {
public:
    QString text() const override { return {}; }
    void setText(const QString &) override {}
    QByteArray data(const QString &mimeType) const override { return forms.value(mimeType); }
    QStringList formats() const override { return forms.keys(); }
    void setData(const QMap<QString, QByteArray> &given) override { forms = given; }
    QMap<QString, QByteArray> forms;
};

class RecordingLauncher final : public engine::UrlLauncher {
public:
    bool launch(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

inline void clickOn(QWidget *widget, QPoint at = {})
{
    if (widget)
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// Pictures of each step go to QUORIN_WALKTHROUGH_DIR when it is set.
inline void grabTimeSavedStep(QWidget &window, const QString &name)
{
    spin(std::chrono::milliseconds(150));
    const QString dir = qEnvironmentVariable("QUORIN_WALKTHROUGH_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window.grab().save(dir + QStringLiteral("/time-saved-") + name + QStringLiteral(".png"));
}

} // namespace quorin::test
