#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace quorin::test {

// Collects the log lines written while it lives (and still passes them on).
class LogCapture {
public:
    LogCapture() { m_previous = qInstallMessageHandler(&LogCapture::handle); current() = this; }
    ~LogCapture()
    {
        current() = nullptr;
        qInstallMessageHandler(m_previous);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    QString text() const { return m_lines.join(u'\n'); }
    QStringList linesContaining(const QString &part) const { return m_lines.filter(part); }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (LogCapture *capture = current()) {
            capture->m_lines.append(message);
            if (capture->m_previous)
                capture->m_previous(type, context, message);
        }
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

} // namespace quorin::test
