/*
 * Creates the single shared notification service on the first call to instance().
 */
#include "features/online_orders/application/order_notification_service.h"

namespace norvale {

OrderNotificationService &OrderNotificationService::instance()
{
    static OrderNotificationService service;
    return service;
}

} // namespace norvale
