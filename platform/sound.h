#pragma once

#include <QString>

namespace platform {

/// Plays a WAV file without waiting, stopping whatever this program is
/// playing first. A missing file, or a machine without an audio device, is
/// silent.
void playSound(const QString& wavFile);
/// Stops the sound playing, if any.
void stopSound();
/// The file last asked to play (tests).
QString lastSoundForTesting();

}  // namespace platform
