#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QString>

#include <optional>

namespace norvale {

// The selling screen's function keys (F2, F3, F8, F9), relayed to the part that acts on them.
enum class PosShortcut { focusSearch, showSavedCarts, parkCart, pickCustomer };

// "PosShortcut.parkCart".
QString toString(PosShortcut shortcut);

struct PosShortcutEvent {
    PosShortcut shortcut;
};

// Holds the last press (none at start). Every fire() is a new event, told to the listeners also
// when the same key is pressed twice in a row.
class PosShortcutBus final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<PosShortcutEvent> &value() const { return m_value; }
    void fire(PosShortcut shortcut);

Q_SIGNALS:
    void fired(norvale::PosShortcutEvent event);

private:
    std::optional<PosShortcutEvent> m_value;
};

extern const Provider<PosShortcutBus> posShortcutBusProvider;

} // namespace norvale
