#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QHttpServer;

namespace quorin::test {

// A local stand-in for Slack's web sign-in pages. "/signin" is the sign-in page; once
// "signed in" it goes on to "/ssb/redirect", which sets the session cookie "d" and
// defines the web client's boot data, as the mode says. "/client" is a client page with
// boot data, served by a second peer to play a page of another origin.
class SlackWebPeer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        // The sign-in page stays: the user has not signed in.
        waitForUser,
        // The sign-in page tries to open Slack's desktop application ("slack:").
        desktopAppLink,
        // Redirect with cookie "d" and the boot data.
        session,
        // Redirect with the boot data but no cookie.
        noCookie,
        // Redirect with cookie "d" but no boot data, then on to `elsewhere`.
        bootDataElsewhere,
    };

    SlackWebPeer();
    ~SlackWebPeer() override;

    QUrl url() const;
    void setMode(Mode mode) { m_mode = mode; }
    void setElsewhere(const QUrl &url) { m_elsewhere = url; }

    static constexpr char kTeamId[] = "T123";
    static constexpr char kUserId[] = "U9";
    static constexpr char kApiToken[] = "xoxc-web";
    static constexpr char kSessionCookie[] = "session-d";

    struct Request {
        QString path;
        QByteArray userAgent;
        qint64 atMs = 0;
    };
    const QList<Request> &requests() const { return m_requests; }
    // When the redirect was last served, in ms of this peer's clock; -1 before.
    qint64 redirectServedAtMs() const;
    // When the sign-in page last told "/leaving", just before it navigates to the
    // redirect: a time before the window can have seen the redirect; -1 before.
    qint64 leavingServedAtMs() const;
    qint64 nowMs() const { return m_clock.elapsed(); }
    int count(const QString &path) const;

private:
    void record(const QString &path, const QByteArray &userAgent);
    qint64 lastServedAtMs(const QString &path) const;

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    Mode m_mode = Mode::waitForUser;
    QUrl m_elsewhere;
    QList<Request> m_requests;
    QElapsedTimer m_clock;
};

} // namespace quorin::test
