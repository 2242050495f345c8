#pragma once

#include <QString>

namespace quorvel {

// Plays a WAV file; a missing or broken file stays silent.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QString& path) = 0;
};

} // namespace quorvel
