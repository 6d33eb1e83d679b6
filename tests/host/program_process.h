/*
 * Starts a program as a child process and lets a test talk to it in lines: commands go to its
 * stdin, and both output streams are gathered in byte buffers that are searched for lines by
 * prefix. The process starts in the constructor and is killed in the destructor if it still runs.
 * Each stream has its own position, which moves past a line once a wait has returned it, so waits
 * on one stream must follow the order in which the lines are printed.
 */
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quorin::test {

// One run of the program, with its output collected line by line.
class ProgramProcess {
public:
    ProgramProcess(const QString &program, const QProcessEnvironment &environment, const QStringList &arguments = {})
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessEnvironment(environment);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { m_stdout += m_process.readAllStandardOutput(); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                         [this] { m_stderr += m_process.readAllStandardError(); });
        m_process.start();
    }

    ~ProgramProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess &process() { return m_process; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    // Waits for the process to end; -1 when it did not end in time or crashed.
    int exitCode(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        // waitForFinished() also returns false for a process that has already ended, so the state
        // decides whether this was a timeout.
        if (!m_process.waitForFinished(int(timeout.count())) && m_process.state() != QProcess::NotRunning)
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    void send(const QString &command)
    {
        // The write is buffered and goes out while a later wait, or the event loop, runs.
        m_process.write(command.toUtf8() + '\n');
    }

    // The first line of stdout from `from` on that starts with `prefix`, waiting for it.
    QString waitForLine(const QString &prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return waitIn(m_stdout, m_stdoutSeen, prefix, timeout);
    }
    QString waitForErrorLine(const QString &prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return waitIn(m_stderr, m_stderrSeen, prefix, timeout);
    }

    QStringList stdoutLines() const { return QString::fromUtf8(m_stdout).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    QStringList stderrLines() const { return QString::fromUtf8(m_stderr).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    QByteArray standardError() const { return m_stderr; }

private:
    // `seen` counts lines, and a match uses up the skipped lines before it as well; a failed wait
    // leaves it unchanged. After "plugins", "arguments" and "ready", a wait for "ready" sets it to
    // 3, and a later wait for "plugins" fails. Empty lines are kept in the split so that the count
    // stays stable.
    QString waitIn(const QByteArray &buffer, qsizetype &seen, const QString &prefix, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const QStringList lines = QString::fromUtf8(buffer).split(QLatin1Char('\n'));
            // The last element may be a line still being written.
            for (qsizetype i = seen; i + 1 < lines.size(); ++i) {
                if (lines[i].startsWith(prefix)) {
                    seen = i + 1;
                    return lines[i];
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_process.state() == QProcess::NotRunning) {
                // Output may still be unread when the process has ended, so it is read and
                // searched once more before giving up. Later waits then fail at once instead of
                // using up their timeout.
                if (m_process.state() == QProcess::NotRunning && left.count() > 0 && !m_drained) {
                    m_drained = true;
                    m_stdout += m_process.readAllStandardOutput();
                    m_stderr += m_process.readAllStandardError();
                    continue;
                }
                return QString();
            }
            // This wakes up for stdout alone, the current read channel. The limit of 50 ms bounds
            // how long a line on stderr goes unnoticed.
            m_process.waitForReadyRead(int(std::min<qint64>(left.count(), 50)));
            m_stdout += m_process.readAllStandardOutput();
            m_stderr += m_process.readAllStandardError();
        }
    }

    QProcess m_process;
    QByteArray m_stdout;
    QByteArray m_stderr;
    qsizetype m_stdoutSeen = 0;
    qsizetype m_stderrSeen = 0;
    bool m_drained = false;
};

} // namespace quorin::test
