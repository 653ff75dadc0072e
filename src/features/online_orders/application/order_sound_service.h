#pragma once

#include <functional>
#include <memory>

namespace norvale {

// Plays one short alert; throws when the system could not play it.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play() = 0;
};

// The new-order alert sound: tried once more when the player fails, then silence. It never fails
// towards the caller.
class OrderSoundService {
public:
    explicit OrderSoundService(std::shared_ptr<SoundPlayer> player);

    // The application's shared instance, made on first use without a player: the interface
    // installs the system beep (the application layer has no widgets to beep with).
    static OrderSoundService &instance();
    void setPlayer(std::shared_ptr<SoundPlayer> player) { m_player = std::move(player); }
    // An empty step: the system beep needs nothing loaded first.
    void prepare() {}
    void playOrderSound();

    SoundPlayer *player() const { return m_player.get(); }

private:
    std::shared_ptr<SoundPlayer> m_player;
};

} // namespace norvale
