/*
 * Turns a request for a sound into a cue signal, unless sounds are switched off.
 */
#include "features/pos/application/pos_sound_service.h"

namespace norvale {

PosSoundService &PosSoundService::instance()
{
    static PosSoundService service;
    return service;
}

void PosSoundService::play(PosSoundType type)
{
    if (m_enabled)
        Q_EMIT cueRequested(type);
}

} // namespace norvale
