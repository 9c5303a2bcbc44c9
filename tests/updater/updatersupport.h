#pragma once

// Helpers of the update check's tests. FeedServer: a small HTTP server on
// 127.0.0.1; each path answers as its route says (a feed, an error status,
// a redirect, or no answer at all) and every request is kept. It runs in
// the test's own event loop, as the updater does.

#include <QByteArray>
#include <QDesktopServices>
#include <QTextBrowser>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace updatersupport {

struct Route {
  int status = 200;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  // Sends no Content-Length: the body ends when the connection closes.
  bool noLength = false;
  // Reads the request and never answers.
  bool silent = false;
};

// An appcast of one release with this sparkle:version.
inline QByteArray appcast(const QByteArray& version, const QByteArray& description = "Bug fixes.") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
         " <channel>\n  <title>Kestrel</title>\n  <item>\n   <title>Version " +
         version +
         "</title>\n"
         "   <link>https://marwick.example/kestrel/download</link>\n"
         "   <sparkle:releaseNotesLink>https://marwick.example/kestrel/notes.html</sparkle:releaseNotesLink>\n"
         "   <description><![CDATA[" +
         description +
         "]]></description>\n"
         "   <enclosure url=\"https://marwick.example/kestrel/Kestrel.zip\" sparkle:version=\"" +
         version + "\" length=\"1000\" type=\"application/octet-stream\"/>\n  </item>\n </channel>\n</rss>\n";
}

// The "billion laughs" document: ten entities of ten references each, nine
// deep, in an appcast whose channel title uses the last one (10^9 "lol"s
// once expanded).
inline QByteArray billionLaughs() {
  QByteArray dtd = "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [\n <!ENTITY lol \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    dtd += " <!ENTITY lol" + QByteArray::number(i) + " \"";
    for (int j = 0; j < 10; ++j) dtd += "&lol" + (i > 1 ? QByteArray::number(i - 1) : QByteArray()) + ";";
    dtd += "\">\n";
  }
  QByteArray feed = appcast("4.0.2");
  feed = feed.mid(feed.indexOf("<rss"));
  return dtd + "]>\n" + feed.replace("<title>Kestrel</title>", "<title>&lol9;</title>");
}

// Elements nested `depth` deep inside an otherwise good appcast.
inline QByteArray deepFeed(int depth) {
  QByteArray inner;
  for (int i = 0; i < depth; ++i) inner += "<d>";
  for (int i = 0; i < depth; ++i) inner += "</d>";
  QByteArray feed = appcast("4.0.2");
  return feed.replace("</item>", inner + "</item>");
}

// Catches the addresses handed to the user's browser, so that none starts.
// The handler is called by method name; a text browser's anchorClicked(QUrl)
// signal serves as that method, which spares a meta-object of its own.
class UrlCatcher {
 public:
  QList<QUrl> urls;
  UrlCatcher() {
    QObject::connect(&receiver_, &QTextBrowser::anchorClicked, [this](const QUrl& url) { urls.append(url); });
    for (const char* scheme : {"http", "https"})
      QDesktopServices::setUrlHandler(QLatin1String(scheme), &receiver_, "anchorClicked");
  }
  ~UrlCatcher() {
    for (const char* scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
  }

 private:
  QTextBrowser receiver_;
};

class FeedServer {
 public:
  FeedServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(&server_);
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { read(socket); });
      }
    });
  }

  bool listening() const { return server_.isListening(); }
  QUrl url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
  }
  void route(const QString& path, Route route) { routes_[path] = std::move(route); }
  void feed(const QString& path, const QByteArray& body) { routes_[path] = Route{200, body, {}, false, false}; }

  // Paths requested, in order.
  QStringList requests;

 private:
  void read(QTcpSocket* socket) {
    QByteArray& buffer = pending_[socket];
    buffer.append(socket->readAll());
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
    pending_.remove(socket);
    const QString path = first.size() >= 2 ? QString::fromLatin1(first[1]) : QString();
    requests.append(path);
    const auto found = routes_.constFind(path);
    Route route = found != routes_.constEnd() ? *found : Route{404, "not here", {}, false, false};
    if (route.silent) return;
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reason(route.status) + "\r\n";
    answer += "Connection: close\r\n";
    if (!route.noLength) answer += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    for (const auto& header : route.headers) answer += header.first + ": " + header.second + "\r\n";
    answer += "\r\n" + route.body;
    socket->write(answer);
    socket->disconnectFromHost();
  }

  static QByteArray reason(int status) {
    switch (status) {
      case 200: return "OK";
      case 302: return "Found";
      case 404: return "Not Found";
      case 500: return "Internal Server Error";
      default: return "Status";
    }
  }

  QTcpServer server_;
  QMap<QString, Route> routes_;
  QMap<QTcpSocket*, QByteArray> pending_;
};

}  // namespace updatersupport
