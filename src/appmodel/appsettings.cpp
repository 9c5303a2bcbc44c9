/*
 * Reads stored settings afresh on each call, falling back to a default where nothing usable is
 * stored.
 */
#include "appmodel/appsettings.h"

#include <QSettings>

int overlayPPMSetting() {
  bool ok = false;
  // Parsing as text makes "12.5" fail and yield 300.
  int ppm = QSettings().value("overlayPPM", kDefaultOverlayPPM).toString().toInt(&ok, 10);
  return ok && ppm > 0 ? ppm : kDefaultOverlayPPM;
}

bool checkUpdatesSetting() { return QSettings().value("checkUpdates", true).toBool(); }

QString updateFeedSetting() {
  const QString feed = QSettings().value("updateFeedURL").toString().trimmed();
  return feed.isEmpty() ? QString::fromLatin1(kDefaultUpdateFeed) : feed;
}
