#pragma once

#include <QObject>

namespace norvale {

// The cues the point of sale may sound.
enum class PosSoundType { add, success, error };

// The point of sale's sounds: one instance for the whole run. No sound is played yet; `play`
// returns at once and announces the cue, so a player can be attached later without touching the
// callers (the cart after a new line, the cart panel after a sale or a new error).
class PosSoundService final : public QObject {
    Q_OBJECT
public:
    static PosSoundService &instance();

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // Does nothing while switched off.
    void play(PosSoundType type);

Q_SIGNALS:
    void cueRequested(norvale::PosSoundType type);

private:
    PosSoundService() = default;

    bool m_enabled = true;
};

} // namespace norvale
