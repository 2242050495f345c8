#pragma once

#include "SoundPlayer.h"

#include <memory>

class QSoundEffect;

namespace quorvel {

class QtSoundPlayer final : public SoundPlayer
{
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    QtSoundPlayer(const QtSoundPlayer&) = delete;
    QtSoundPlayer& operator=(const QtSoundPlayer&) = delete;

    void play(const QString& path) override;

private:
    // One effect: a new sound replaces the one still playing, as an alarm should.
    std::unique_ptr<QSoundEffect> effect_;
};

} // namespace quorvel
