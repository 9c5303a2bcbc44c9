#include "app/singleinstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

#include "appmodel/logcategory.h"

namespace {

// What a message begins with; the paths follow, each ended by a zero byte
// (which no path holds).
constexpr char kMagic[] = "kestrel-open 1";
// A connection that has not sent its whole message by then is dropped.
constexpr int kReadTimeoutMs = 10000;
// How long a connection attempt may take before the socket counts as dead.
constexpr int kConnectTimeoutMs = 1000;

bool ownedByUs(const QString& path) { return QFileInfo(path).ownerId() == ::getuid(); }

// A length (4 bytes, big-endian), then the text.
QByteArray framed(const QByteArray& text) {
  QByteArray out;
  QDataStream stream(&out, QIODevice::WriteOnly);
  stream << quint32(text.size());
  return out + text;
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance() { server_.close(); }

QString SingleInstance::defaultServerName() {
  const QString settings = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QByteArray key =
      QCryptographicHash::hash(QFile::encodeName(settings), QCryptographicHash::Sha256).toHex().left(16);
  const QString name = QStringLiteral("kestrel-%1-%2").arg(::getuid()).arg(QString::fromLatin1(key));
  // The runtime folder is the user's alone; in the shared temporary folder
  // another user could have put a file of that name first.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QFileInfo folder(runtime);
  if (!runtime.isEmpty() && folder.isAbsolute() && folder.isDir() && ownedByUs(runtime))
    return QDir(runtime).filePath(name);
  return QDir(QDir::tempPath()).filePath(name);
}

QByteArray SingleInstance::encodeMessage(const QStringList& paths) {
  QByteArray text(kMagic);
  text.append('\0');
  for (const QString& path : paths) {
    const QByteArray bytes = path.toUtf8();
    if (bytes.contains('\0')) continue;
    text.append(bytes);
    text.append('\0');
  }
  return framed(text);
}

bool SingleInstance::decodeMessage(const QByteArray& message, QStringList& paths) {
  paths.clear();
  if (message.size() < 4) return false;
  QDataStream stream(message);
  quint32 length = 0;
  stream >> length;
  if (qsizetype(length) != message.size() - 4) return false;
  const QByteArray text = message.mid(4);
  if (!text.endsWith('\0')) return false;
  QList<QByteArray> parts = text.split('\0');
  parts.removeLast();  // after the last zero byte
  if (parts.isEmpty() || parts.first() != kMagic) return false;
  for (qsizetype i = 1; i < parts.size(); ++i) paths.append(QString::fromUtf8(parts[i]));
  return true;
}

QStringList SingleInstance::acceptedPaths(const QStringList& paths) {
  QStringList accepted;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    // Only what a user could have named on the command line of this
    // machine; a FIFO or a device would hang or never end the reading.
    if (!path.startsWith(QLatin1Char('/')) || !info.exists() || !(info.isFile() || info.isDir())) {
      qWarning().noquote() << "Not opened (no absolute path of a file or folder):" << path;
      continue;
    }
    accepted.append(path);
  }
  return accepted;
}

QStringList SingleInstance::absoluteArguments(const QStringList& arguments) {
  QStringList paths;
  for (const QString& argument : arguments) {
    if (argument.startsWith(QStringLiteral("file:"))) {
      const QUrl url(argument);
      paths.append(url.isLocalFile() ? url.toLocalFile() : argument);
    } else if (!argument.contains(QStringLiteral("://"))) {
      paths.append(QFileInfo(argument).absoluteFilePath());
    } else {
      paths.append(argument);
    }
  }
  return paths;
}

bool SingleInstance::handOver(const QString& name, const QStringList& paths, int timeoutMs) {
  const QFileInfo socketFile(name);
  if (!socketFile.exists() || !ownedByUs(name)) return false;
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  socket.write(encodeMessage(paths));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  // The first program answers from its event loop, which may be busy
  // reading fonts for a moment.
  while (socket.bytesAvailable() < 1)
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  char reply = 0;
  return socket.getChar(&reply) && reply == kAcknowledged;
}

bool SingleInstance::listen(const QString& name) {
  server_.close();
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (QFileInfo::exists(name)) {
    // Someone else's file, or a program that still answers: not ours to take.
    if (!ownedByUs(name)) return false;
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(kConnectTimeoutMs)) {
      probe.abort();
      return false;
    }
    qCDebug(lcApp).noquote() << "Taking over the socket of a program that ended:" << name;
    QLocalServer::removeServer(name);
  }
  return server_.listen(name);
}

void SingleInstance::acceptConnections() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
    // A client that never finishes its message is not kept waiting for.
    QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
    readMessage(socket);
  }
}

void SingleInstance::readMessage(QLocalSocket* socket) {
  const qsizetype available = socket->bytesAvailable();
  if (available < 4) return;
  QDataStream stream(socket->peek(4));
  quint32 length = 0;
  stream >> length;
  if (qsizetype(length) > kMaxMessage) {
    qWarning() << "Refused a message of" << length << "bytes on the program's socket";
    socket->abort();
    return;
  }
  if (available < 4 + qsizetype(length)) return;
  const QByteArray message = socket->read(4 + qsizetype(length));
  QStringList paths;
  if (!decodeMessage(message, paths)) {
    qWarning() << "Refused a malformed message on the program's socket";
    socket->abort();
    return;
  }
  socket->putChar(kAcknowledged);
  socket->flush();
  socket->disconnectFromServer();
  emit openRequested(acceptedPaths(paths));
}
