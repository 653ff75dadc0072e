/*
 * Plays the new-order alert through a replaceable player, logging standard exceptions instead of
 * passing them on, and stays silent while no player is installed, as in the shared instance at
 * first.
 */
#include "features/online_orders/application/order_sound_service.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcOrderSound, "norvale.online_orders.sound")

namespace norvale {

OrderSoundService::OrderSoundService(std::shared_ptr<SoundPlayer> player) : m_player(std::move(player)) {}

OrderSoundService &OrderSoundService::instance()
{
    static OrderSoundService service(nullptr);
    return service;
}

void OrderSoundService::playOrderSound()
{
    if (!m_player)
        return;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            m_player->play();
            // The first success ends the loop; the second attempt runs only after a failure.
            return;
        } catch (const std::exception &e) {
            qCWarning(lcOrderSound) << "alert sound failed, attempt" << attempt << ":" << e.what();
        }
    }
}

} // namespace norvale
