/*
 * Relays a key press as an event: fire() keeps it as the last one and then signals it, without
 * comparing it to the one before.
 */
#include "features/pos/application/pos_shortcut_bus.h"

using namespace Qt::StringLiterals;

namespace norvale {

QString toString(PosShortcut shortcut)
{
    switch (shortcut) {
    case PosShortcut::focusSearch:
        return u"PosShortcut.focusSearch"_s;
    case PosShortcut::showSavedCarts:
        return u"PosShortcut.showSavedCarts"_s;
    case PosShortcut::parkCart:
        return u"PosShortcut.parkCart"_s;
    case PosShortcut::pickCustomer:
        return u"PosShortcut.pickCustomer"_s;
    }
    // Reached only by a value that matches no enumerator, such as a cast number.
    return {};
}

void PosShortcutBus::fire(PosShortcut shortcut)
{
    // Stored first, so a listener that reads value() finds this press.
    m_value = PosShortcutEvent{shortcut};
    Q_EMIT fired(*m_value);
}

const Provider<PosShortcutBus> posShortcutBusProvider{
    "posShortcutBusProvider", [](ProviderContainer &) { return std::make_shared<PosShortcutBus>(); }};

} // namespace norvale
