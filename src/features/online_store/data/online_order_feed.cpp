/*
 * Holds the latest order list of a cloud listener and passes lists and errors on as signals. A
 * failure keeps the last good list; the next delivery clears the error. Attaching hands over the
 * registration that destruction removes.
 */
#include "features/online_store/data/online_order_feed.h"

#include "core/cloud/listener_registration.h"

namespace norvale {

OnlineOrderFeed::OnlineOrderFeed(QObject *parent) : QObject(parent) {}

OnlineOrderFeed::~OnlineOrderFeed()
{
    if (m_registration)
        m_registration->remove();
}

void OnlineOrderFeed::attach(std::unique_ptr<ListenerRegistration> registration)
{
    m_registration = std::move(registration);
}

void OnlineOrderFeed::deliver(QList<OnlineOrder> orders)
{
    m_lastError.clear();
    m_latest = std::move(orders);
    Q_EMIT ordersChanged(*m_latest);
}

void OnlineOrderFeed::fail(const QString &message)
{
    m_lastError = message;
    Q_EMIT failed(message);
}

} // namespace norvale
