#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalSocket;

// One running program per user and settings folder. Linux has no "open this
// file" events: a second start hands its paths to the first program over a
// local socket and ends, and the first reads them as it would files opened
// from the desktop.
//
// Only the user's own processes can reach the socket (its file is open to
// its owner only), and the first program takes from a message nothing but
// absolute paths of files and folders on this machine, which it reads as
// fonts; a relative path or an address is dropped.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // The reply to a message that was received whole.
  static constexpr char kAcknowledged = 'K';
  // A message larger than this is refused (a few thousand long paths).
  static constexpr qsizetype kMaxMessage = 1 << 20;

  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  // The socket of this user and settings folder ($XDG_CONFIG_HOME, where
  // the settings store is): in the user's runtime folder when there is one,
  // else in the temporary folder. Tests with a settings folder of their own
  // never meet each other's program.
  static QString defaultServerName();

  // The message a second start sends: its paths, in order.
  static QByteArray encodeMessage(const QStringList& paths);
  // The paths of a whole message; false for anything else.
  static bool decodeMessage(const QByteArray& message, QStringList& paths);
  // The paths the first program reads: absolute paths of existing files
  // and folders on this machine, each as given.
  static QStringList acceptedPaths(const QStringList& paths);
  // Command-line arguments as paths the first program can read: relative
  // paths made absolute against this process's folder, local file URLs
  // made paths; anything else passes unchanged (and is refused there).
  static QStringList absoluteArguments(const QStringList& arguments);

  // Hands the paths (possibly none) to the program listening on `name`
  // and waits for its receipt. False when no program of this user answers
  // there: no socket, a socket left by a program that ended, a socket of
  // another user, or no receipt in time.
  static bool handOver(const QString& name, const QStringList& paths, int timeoutMs = 10000);

  // Listens on `name`. A socket file left by a program that ended is
  // removed and taken over; a socket some program answers on, or one that
  // belongs to another user, is left alone (false).
  bool listen(const QString& name);
  QString fullServerName() const { return server_.fullServerName(); }

 signals:
  // A second start asked for these paths (already checked); with none, it
  // only asked for the window.
  void openRequested(const QStringList& paths);

 private:
  void acceptConnections();
  void readMessage(QLocalSocket* socket);

  QLocalServer server_;
};
