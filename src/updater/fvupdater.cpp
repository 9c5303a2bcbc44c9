/*
 * Runs one feed check at a time as a chain of handlers on a single network reply and shows what it
 * found. startCheck sends the request, readAnswer and redirected watch size and addresses while it
 * runs, and answered hands the complete body to conclude, which compares versions. Errors go to
 * fail; both ways end in finish, unless the updater is destroyed first. A non-null reply_ means
 * that a check is running, and stopReply clears it before a result is reported.
 */
#include "updater/fvupdater.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

#include "updater/fvupdatewindow.h"
#include "updater/updatelimits.h"

// The kit's one line per failed check goes to the program's log (standard
// error) under its own category.
Q_LOGGING_CATEGORY(lcUpdate, "kestrel.update")

namespace {

// Whole seconds appear without a fraction: 15000 gives "15", 1500 gives "1.5".
QString seconds(int ms) {
  return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0, 'f', 1);
}

fv::FeedError redirectedAway(const QUrl& target) {
  return {fv::FeedError::Address, QStringLiteral("The server redirected to \"%1\", which is not an http or https address.")
                                      .arg(target.toDisplayString().left(200))};
}

}  // namespace

FvUpdater::FvUpdater(QObject* parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)), timeoutMs_(fv::kDefaultTimeoutMs) {
  // Started once per request and not restarted by data or redirects, so it limits the whole
  // exchange, not the pause between packets.
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    fail(fv::FeedError(fv::FeedError::Timeout,
                       QStringLiteral("The server did not answer within %1 seconds.").arg(seconds(timeoutMs_))));
  });
  // Windows are widgets: they go while the application still exists.
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &FvUpdater::closeWindow);
}

FvUpdater::~FvUpdater() {
  stopReply();
  closeWindow();
}

FvUpdater* FvUpdater::sharedUpdater() {
  // Becomes null when the application object deletes the updater, so a call under a later
  // application object makes a new one.
  static QPointer<FvUpdater> shared;
  if (!shared) shared = new FvUpdater(QCoreApplication::instance());
  return shared;
}

bool FvUpdater::CheckForUpdatesSilent() { return startCheck(false); }

bool FvUpdater::CheckForUpdatesNotSilent() { return startCheck(true); }

QString FvUpdater::productName() const {
  return productName_.isEmpty() ? QCoreApplication::applicationName() : productName_;
}

bool FvUpdater::startCheck(bool interactive) {
  // A silent call during an interactive check does not lower the flag.
  if (reply_) {
    // The user's question is answered by the check that already runs.
    interactive_ = interactive_ || interactive;
    return false;
  }
  interactive_ = interactive;
  answer_.clear();
  redirects_ = 0;
  // Follows the redirects as the base for relative targets, while feedUrl_ stays as set and the
  // next check starts from it again.
  currentUrl_ = feedUrl_;
  if (fv::webAddress(feedUrl_.toString()).isEmpty()) {
    fail(fv::FeedError(fv::FeedError::Address,
                       QStringLiteral("The feed address \"%1\" is not an http or https address.")
                           .arg(feedUrl_.toDisplayString().left(200))));
    // fail has already emitted checkFinished at this point, so a caller must connect to the signal
    // before it starts a check.
    return true;
  }
  QNetworkRequest request(feedUrl_);
  // Redirects stay within http and https and never go from https down to
  // http; each one is also counted and looked at (redirected).
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(fv::kMaxRedirects);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  // Compressed answers would be inflated before the size cap sees them.
  request.setRawHeader("Accept-Encoding", "identity");
  request.setHeader(QNetworkRequest::UserAgentHeader,
                    QStringLiteral("%1/%2").arg(QCoreApplication::applicationName(),
                                                QCoreApplication::applicationVersion()));
  reply_ = manager_->get(request);
  // Refuses a large answer by its announced length, before the body is read. The header may be
  // absent, so readAnswer counts the bytes as well.
  connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > fv::kMaxFeedBytes)
      fail(fv::FeedError::tooLarge());
  });
  connect(reply_, &QNetworkReply::readyRead, this, &FvUpdater::readAnswer);
  connect(reply_, &QNetworkReply::redirected, this, &FvUpdater::redirected);
  connect(reply_, &QNetworkReply::finished, this, &FvUpdater::answered);
  timer_.start(timeoutMs_);
  return true;
}

void FvUpdater::readAnswer() {
  if (!reply_) return;
  // Asks for at most one byte beyond the limit. With answer_ exactly full that is a single byte,
  // which is enough to prove the excess, and answer_ never grows past kMaxFeedBytes + 1.
  answer_.append(reply_->read(fv::kMaxFeedBytes + 1 - answer_.size()));
  if (answer_.size() > fv::kMaxFeedBytes)
    fail(fv::FeedError::tooLarge());
}

void FvUpdater::redirected(const QUrl& url) {
  if (!reply_) return;
  // The target may be relative: "new.xml" sent from /x/feed.xml means /x/new.xml.
  const QUrl target = currentUrl_.resolved(url);
  if (++redirects_ > fv::kMaxRedirects) {
    fail(fv::FeedError::tooManyRedirects());
    return;
  }
  if (fv::webAddress(target.toString()).isEmpty()) {
    fail(redirectedAway(target));
    return;
  }
  // The target is http or https by now, so this refuses only the step down; http to https passes.
  if (currentUrl_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
      target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
    fail(fv::FeedError::insecureRedirect());
    return;
  }
  currentUrl_ = target;
  // Bytes received before the redirect do not belong to the feed and would otherwise stand in
  // front of it.
  answer_.clear();
}

// The order of the tests decides the message. A 404 also sets a network error, so the status is
// reported before the general error is looked at.
void FvUpdater::answered() {
  if (!reply_) return;
  // Picks up what is still unread. It can itself fail and clear reply_, hence the second test.
  readAnswer();
  if (!reply_) return;  // too large
  const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QNetworkReply::NetworkError error = reply_->error();
  if (error == QNetworkReply::TooManyRedirectsError) {
    fail(fv::FeedError::tooManyRedirects());
    return;
  }
  if (error == QNetworkReply::InsecureRedirectError) {
    fail(fv::FeedError::insecureRedirect());
    return;
  }
  // A status such as 304 without a target resolves to currentUrl_, passes the address test and is
  // reported as a plain status below.
  if (status >= 300 && status < 400) {
    // A redirect Qt would not follow: to another scheme (file:, ftp: …).
    QUrl location = reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (location.isEmpty()) location = QUrl::fromEncoded(reply_->rawHeader("Location").trimmed());
    const QUrl target = currentUrl_.resolved(location);
    if (fv::webAddress(target.toString()).isEmpty()) {
      fail(redirectedAway(target));
      return;
    }
  }
  // Zero means that no HTTP status arrived; the network error below covers that case.
  if (status != 0 && status != 200) {
    const QString reason = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().simplified();
    fail(fv::FeedError(fv::FeedError::HttpStatus,
                       QStringLiteral("The server answered %1%2.")
                           .arg(status)
                           .arg(reason.isEmpty() ? QString() : QLatin1Char(' ') + reason.left(80))));
    return;
  }
  if (error != QNetworkReply::NoError) {
    fail(fv::FeedError(fv::FeedError::Network, reply_->errorString().simplified() + QLatin1Char('.')));
    return;
  }
  // A slot on checkFinished may start a new check, which clears answer_; the copy is not touched
  // by that. The reply is stopped first so that such a check is not turned away as a second one.
  const QByteArray feed = answer_;
  stopReply();
  conclude(feed);
}

void FvUpdater::conclude(const QByteArray& feed) {
  try {
    const fv::AppcastItem newest = fv::newestRelease(feed);
    const QString own = QCoreApplication::applicationVersion();
    const std::optional<fv::Version> current = fv::Version::parse(own);
    if (!current)
      throw fv::FeedError(fv::FeedError::BadVersion,
                          QStringLiteral("The program's own version \"%1\" is not a dotted number.").arg(own));
    result_ = Result{};
    result_.version = newest.displayVersion;
    // An equal or lower version in the feed counts as up to date.
    if (newest.version > *current) {
      const QString skipped = QSettings().value(QLatin1String(kSkippedVersionKey)).toString();
      const std::optional<fv::Version> skippedVersion = fv::Version::parse(skipped);
      // Only the very version that was skipped stays quiet: after skipping 2.1, a 2.2 is announced
      // again.
      if (!interactive_ && skippedVersion && *skippedVersion == newest.version) {
        result_.outcome = Outcome::Skipped;
      } else {
        result_.outcome = Outcome::Newer;
        auto* window = new FvUpdateWindow(newest, own, productName());
        // The version is captured by value because newest is gone when the button is pressed. Its
        // own text is stored, not displayVersion, since a later check has to parse it.
        connect(window, &FvUpdateWindow::skipRequested, this, [version = newest.version.toString()] {
          QSettings().setValue(QLatin1String(kSkippedVersionKey), version);
        });
        showWindow(window);
      }
    } else {
      result_.outcome = Outcome::UpToDate;
      if (interactive_) {
        auto* box = new QMessageBox(QMessageBox::Information, tr("Software Update"), tr("You're up to date!"));
        box->setInformativeText(tr("%1 %2 is the newest version available.").arg(productName(), own));
        showWindow(box);
      }
    }
    finish();
  } catch (const fv::FeedError& error) {
    fail(error);
  }
}

// Also called before a request exists, for a bad feed address; stopReply then only stops the
// timer.
void FvUpdater::fail(const fv::FeedError& error) {
  stopReply();
  result_ = Result{};
  result_.outcome = Outcome::Failed;
  result_.error = error.message();
  result_.code = error.code();
  qCWarning(lcUpdate).noquote() << QStringLiteral("Update check of %1 failed: %2")
                              .arg(feedUrl_.toDisplayString().left(200), error.message());
  if (interactive_) {
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Software Update"), tr("Could not check for updates."));
    box->setInformativeText(error.message());
    showWindow(box);
  }
  finish();
}

// Comes after showWindow, which reads interactive_. The flag is reset before the signal, because a
// slot may start a check that sets it anew.
void FvUpdater::finish() {
  interactive_ = false;
  emit checkFinished();
}

void FvUpdater::stopReply() {
  timer_.stop();
  if (!reply_) return;
  QNetworkReply* reply = reply_;
  // Cleared and disconnected before abort, which can emit finished at once and would otherwise
  // enter answered. Deletion is deferred because this may run inside one of the reply's own
  // signals.
  reply_ = nullptr;
  reply->disconnect(this);
  reply->abort();
  reply->deleteLater();
}

void FvUpdater::showWindow(QWidget* window) {
  // At most one window is open: a new answer replaces the previous one.
  closeWindow();
  window->setAttribute(Qt::WA_DeleteOnClose);
  // Open, it keeps the program running no longer than the main window.
  window->setAttribute(Qt::WA_QuitOnClose, false);
  // Asked for from a modal dialog (the preferences), the answer must take
  // the input; a silent check's news leaves the main window usable.
  window->setWindowModality(interactive_ ? Qt::ApplicationModal : Qt::NonModal);
  // The pointer turns null by itself when the user closes the window and it is deleted.
  window_ = window;
  window->show();
  window->raise();
  window->activateWindow();
}

void FvUpdater::closeWindow() {
  // Does nothing when no window is open, since deleting null has no effect.
  delete window_.data();
}
