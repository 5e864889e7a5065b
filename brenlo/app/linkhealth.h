// The link's health in words, for the tray icon and the info window: they
// read the link's health record; the link knows neither of them.
#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

#include "kellink.h"

// Half the watchdog without a frame or keep-alive mark: the unit counts as silent.
constexpr int64_t kSilentAfterMs = TKelLink::kKeepAliveMs / 2;

// Not connected, or connected to a unit that has fallen silent.
bool LinkIsDown(const TKelLink &link, int64_t nowMs);
// "connected", "connecting", "waiting to retry", "refused, waiting to retry",
// "silent (nothing received for 2.0 s)", ...
QString LinkStateWords(const TKelLink &link, int64_t nowMs);
// The info window's "Link" block: a heading, then the unit, the state,
// connected since, the last frame's age, the traffic, the reconnects and the
// last error, one a line.
QStringList LinkHealthLines(const TKelLink &link, int64_t nowMs);
