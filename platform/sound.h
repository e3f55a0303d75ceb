#pragma once

#include <QString>

namespace platform {

/// The largest sound file handed to the player: the player reads and decodes
/// a whole file at once, and an answer sound lasts a second or two (4 MB is
/// 23 s of CD-quality stereo).
constexpr qint64 kMaxSoundBytes = 4 * 1024 * 1024;

/// Why `wavFile` must not go to the player, or "" when it may. Looked at
/// without ever waiting: it must be a regular file (a FIFO or a device is
/// never opened; links are followed), of at most kMaxSoundBytes, holding a
/// RIFF/WAVE header whose format chunk describes what the player decodes
/// (plain PCM of 8, 16, 24 or 32 bits, consistent sizes), and a data chunk
/// with samples that lies within the file.
QString soundFileProblem(const QString& wavFile);

/// Plays a WAV file without waiting, stopping whatever this program is
/// playing first. A missing file, a file that soundFileProblem() refuses, or
/// a machine without an audio device is silent, without a message. True when
/// the file went to the player.
bool playSound(const QString& wavFile);
/// Stops the sound playing, if any.
void stopSound();
/// The file last asked to play (tests).
QString lastSoundForTesting();
/// How many files went to the player so far (tests).
int playedForTesting();

}  // namespace platform
