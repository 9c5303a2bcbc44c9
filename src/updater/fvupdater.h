#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "updater/appcast.h"
#include "updater/feederror.h"

class QNetworkAccessManager;
class QNetworkReply;

// The update kit: reads an appcast feed and tells the user when it lists a
// version above the program's own (QCoreApplication::applicationVersion).
// One request at a time, through Qt's asynchronous network access in the
// caller's event loop: no thread of its own, a timeout, a few redirects
// within http and https (never from https down to http), at most
// kMaxFeedBytes read. It never downloads or runs anything: a newer version
// is shown with its notes and a button that opens its page in the user's
// browser. "Skip This Version" is kept in the settings store
// (kSkippedVersionKey); a silent check passes over the skipped version, a
// check the user asked for shows it anyway.
class FvUpdater : public QObject {
  Q_OBJECT

 public:
  // What the last finished check found.
  enum class Outcome { None, Newer, UpToDate, Skipped, Failed };
  struct Result {
    Outcome outcome = Outcome::None;
    // The feed's newest version as shown (Newer, UpToDate, Skipped).
    QString version;
    // Why it failed (Failed): a sentence, without the address.
    QString error;
    fv::FeedError::Code code = fv::FeedError::Network;
  };

  static constexpr char kSkippedVersionKey[] = "skippedUpdateVersion";

  explicit FvUpdater(QObject* parent = nullptr);
  ~FvUpdater() override;

  // The program's one updater, owned by the application object; its
  // windows close when the application quits.
  static FvUpdater* sharedUpdater();

  void SetFeedURL(const QUrl& url) { feedUrl_ = url; }
  void SetFeedURL(const QString& url) { feedUrl_ = QUrl(url); }
  QUrl feedURL() const { return feedUrl_; }
  // Time allowed for the whole answer; kDefaultTimeoutMs unless set.
  void setTimeout(int ms) { timeoutMs_ = ms; }
  // The program's name in the dialogs; the application name unless set.
  void setProductName(const QString& name) { productName_ = name; }

  bool isChecking() const { return reply_ != nullptr; }
  const Result& lastResult() const { return result_; }
  // The window the last check opened, while it is open.
  QWidget* window() const { return window_; }

 public slots:
  // Tells the user only when a newer version, not skipped, exists; a
  // failure is one line in the log. False when a check already runs.
  bool CheckForUpdatesSilent();
  // Tells the user in any case: the newer version, "up to date", or that
  // it could not check and why. A silent check that runs becomes this one.
  bool CheckForUpdatesNotSilent();

 signals:
  // A check ended, after its window (if any) was shown.
  void checkFinished();

 private:
  bool startCheck(bool interactive);
  void readAnswer();
  void redirected(const QUrl& url);
  void answered();
  void fail(const fv::FeedError& error);
  void conclude(const QByteArray& feed);
  void finish();
  void stopReply();
  void showWindow(QWidget* window);
  void closeWindow();
  QString productName() const;

  QNetworkAccessManager* manager_ = nullptr;
  QNetworkReply* reply_ = nullptr;
  QTimer timer_;
  QUrl feedUrl_;
  QUrl currentUrl_;
  QByteArray answer_;
  int redirects_ = 0;
  int timeoutMs_;
  bool interactive_ = false;
  QString productName_;
  Result result_;
  QPointer<QWidget> window_;
};
