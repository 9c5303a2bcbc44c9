#pragma once

#include <QString>

// Settings whose stored form needs care when read, shared by the dialog
// that writes them and the code that uses them.

// "overlayPPM": the size in pixels per em at which the Overlay Fonts effect
// makes its pictures. A missing, non-numeric, 0 or negative value reads as
// 300, so that no reader ever asks for 0-pixel pictures.
int overlayPPMSetting();
inline constexpr int kDefaultOverlayPPM = 300;

// "checkUpdates": whether the program checks for updates at start; a key
// never stored means yes.
bool checkUpdatesSetting();

// "updateFeedURL": where the update check reads its appcast feed. Only this
// key moves it (tests point it at a server of their own); without it the
// check reads kDefaultUpdateFeed, over https.
QString updateFeedSetting();
inline constexpr char kDefaultUpdateFeed[] = "https://updates.marwick.example/kestrel4/appcast.xml";
