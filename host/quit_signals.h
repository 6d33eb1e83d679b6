#pragma once

#include <QObject>

class QSocketNotifier;

namespace quorin::host {

// Turns SIGTERM and SIGINT (a logout, a shutdown, Ctrl+C) into an ordinary quit of the
// application, so everything that runs at the end of the event loop (pending writes
// flushed on aboutToQuit) still runs. The handler only writes a byte to a socket pair;
// the quit happens on the event loop. One instance per process.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    bool isActive() const { return m_notifier != nullptr; }

private:
    void receive();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quorin::host
