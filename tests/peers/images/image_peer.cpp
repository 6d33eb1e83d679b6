#include "tests/peers/images/image_peer.h"

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QImage>
#include <QPainter>

namespace quorin::test {

namespace {

QByteArray header(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

const char kSvg[] = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>"
                    "<rect width='10' height='10' fill='#0000ff'/></svg>";

} // namespace

QByteArray ImagePeer::avatarPng()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(200, 0, 0));
    QPainter(&image).fillRect(0, 0, 32, 64, QColor(0, 160, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ImagePeer::ImagePeer(const QHostAddress &address) : m_server(std::make_unique<QHttpServer>()), m_address(address)
{
    m_server->route(QStringLiteral("/<arg>"), [this](const QString &, const QHttpServerRequest &request) {
        const QString path = request.url().path();
        m_requests.append({path, header(request, "Authorization"), header(request, "cookie")});
        if (path == u"/avatar.png") {
            QHttpServerResponse response("image/png", avatarPng());
            response.setHeader("Cache-Control", "max-age=3600");
            return response;
        }
        if (path == u"/broken.png")
            return QHttpServerResponse("image/png", QByteArray("this is not a picture"));
        if (path == u"/logo.svg")
            return QHttpServerResponse("image/svg+xml", QByteArray(kSvg));
        if (path == u"/moved.png" && m_redirectBase.isValid()) {
            QHttpServerResponse response(QHttpServerResponse::StatusCode::TemporaryRedirect);
            response.setHeader("Location", (m_redirectBase.toString() + QStringLiteral("/avatar.png?moved=1")).toUtf8());
            return response;
        }
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    });
    m_port = m_server->listen(address, 0);
}

ImagePeer::~ImagePeer() = default;

QUrl ImagePeer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://%1:%2%3").arg(m_address.toString()).arg(m_port).arg(path));
}

int ImagePeer::requestsFor(const QString &path) const
{
    return int(std::count_if(m_requests.begin(), m_requests.end(), [&](const Request &r) { return r.path == path; }));
}

} // namespace quorin::test
