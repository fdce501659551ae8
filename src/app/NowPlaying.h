#pragma once
// The track the desktop's media player is playing, asked over MPRIS (D-Bus): every player on the
// session bus registers a name "org.mpris.MediaPlayer2.<player>" and tells its playback status
// and the track's metadata (xesam:artist, xesam:title, xesam:album, mpris:length).
#include "app/WeblogEditorText.h"

#include <QDBusConnection>

#include <optional>

namespace brontle {

// The first player that is playing, and its track; nothing when no player plays or none answers
// within the time given (each call waits at most that long).
std::optional<TNowPlayingTrack> CurrentTrack(const QDBusConnection& bus, int timeoutMs = 1500);

// A track length in microseconds as "m:ss", or "h:mm:ss" from an hour on; empty for none.
QString FormatTrackLength(qlonglong microseconds);

} // namespace brontle
