/*
 * Keeps a shop's parked carts in memory, read through a function that the provider binds to the
 * cart and the shop id. The list is read once when made and afterwards on refresh(), which signals
 * whether or not the read worked. The count stores no number: it passes the signal on and asks for
 * the list's size.
 */
#include "features/pos/application/saved_carts.h"

#include "features/pos/application/cart_notifier.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSavedCarts, "norvale.pos.saved_carts")

namespace norvale {

SavedCarts::SavedCarts(Reader reader, QObject *parent) : QObject(parent), m_reader(std::move(reader))
{
    read();
}

void SavedCarts::read()
{
    try {
        m_carts = m_reader();
        m_failed = false;
    } catch (const std::exception &e) {
        qCWarning(lcSavedCarts) << "the parked carts could not be read:" << e.what();
        // A throwing reader leaves the earlier list in place, so it is cleared here.
        m_carts.clear();
        m_failed = true;
    }
}

void SavedCarts::refresh()
{
    read();
    Q_EMIT changed();
}

SavedCartsCount::SavedCartsCount(std::shared_ptr<SavedCarts> carts, QObject *parent)
    : QObject(parent), m_carts(std::move(carts))
{
    connect(m_carts.get(), &SavedCarts::changed, this, &SavedCartsCount::changed);
}

const ProviderFamily<SavedCarts, QString> savedCartsProvider{
    "savedCartsProvider", [](ProviderContainer &c, const QString &shopId) {
        // The reader holds the cart by shared pointer, so the cart outlives the list that reads
        // from it.
        std::shared_ptr<CartNotifier> cart = c.read(cartNotifierProvider);
        return std::make_shared<SavedCarts>([cart, shopId] { return cart->readSavedCarts(shopId); });
    }};

const ProviderFamily<SavedCartsCount, QString> savedCartsCountProvider{
    "savedCartsCountProvider", [](ProviderContainer &c, const QString &shopId) {
        return std::make_shared<SavedCartsCount>(c.read(savedCartsProvider, shopId));
    }};

} // namespace norvale
