// The parked carts of CartNotifier: the local list is the truth and is written before an
// operation returns; the cloud copy (shops/{shopId}/saved_carts/{id}) is only ever written, after
// the local part and in the background, so a cashier never waits on the network at the counter.

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/services/local_storage_service.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/saved_carts.h"
#include "features/pos/application/selected_client.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcParkedCarts, "norvale.pos.parked_carts")

namespace norvale {

namespace {

QString listKey(const QString &shopId) { return u"saved_carts_"_s + shopId; }

// A shop id or cart id names one path segment of the cloud copy; anything else is refused.
void requireSegment(const QString &text, const char *what)
{
    if (!CloudPath::isValidSegment(text))
        throw AppError(u"A parked cart needs a plain "_s + QString::fromLatin1(what) + u'.');
}

CloudPath cartPath(const QString &shopId, const QString &cartId)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, u"saved_carts"_s, cartId});
}

QVariant nullValue() { return QVariant::fromValue(nullptr); }

bool isCart(const QVariantMap &cart, const QString &id) { return cart.value(u"id"_s).toString() == id; }

void removeCart(QList<QVariantMap> &carts, const QString &id)
{
    carts.removeIf([&id](const QVariantMap &cart) { return isCart(cart, id); });
}

// The cloud's failure is never the cashier's: it is logged and the local part stands.
QCoro::Task<void> guarded(QPointer<CloudDatabase> cloud, QString what, std::function<QCoro::Task<void>(CloudDatabase &)> write)
{
    if (!cloud)
        co_return;
    try {
        co_await write(*cloud);
    } catch (const std::exception &e) {
        qCWarning(lcParkedCarts) << what << "did not reach the cloud:" << e.what();
    }
}

} // namespace

std::shared_ptr<Box> CartNotifier::savedCartsBox()
{
    if (!m_services.local)
        throw AppError(u"Parked carts need the local store."_s);
    return m_services.local->box(QString::fromUtf16(kSavedCartsBox));
}

QList<QVariantMap> CartNotifier::readSavedCarts(const std::shared_ptr<Box> &box, const QString &shopId) const
{
    QList<QVariantMap> carts;
    const QVariant stored = box->get(listKey(shopId));
    if (!stored.isValid() || stored.isNull())
        return carts;
    if (stored.typeId() != QMetaType::QVariantList)
        throw AppError(u"The parked carts of shop "_s + shopId + u" are not a list."_s, AppError::Kind::Format);
    for (const QVariant &element : stored.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            throw AppError(u"A parked cart of shop "_s + shopId + u" is not a map."_s, AppError::Kind::Format);
        carts.append(element.toMap());
    }
    return carts;
}

void CartNotifier::writeSavedCarts(const std::shared_ptr<Box> &box, const QString &shopId,
                                   const QList<QVariantMap> &carts)
{
    QVariantList list;
    list.reserve(carts.size());
    for (const QVariantMap &cart : carts)
        list.append(cart);
    box->put(listKey(shopId), list);
}

void CartNotifier::refreshSavedCarts(const QString &shopId)
{
    if (!m_services.scope)
        return;
    m_services.scope->read(savedCartsProvider, shopId)->refresh();
}

void CartNotifier::mirrorSet(const QString &shopId, const QString &cartId, QVariantMap data)
{
    startDetached(guarded(m_services.cloud, u"parking cart "_s + cartId,
                          [path = cartPath(shopId, cartId), data = std::move(data)](CloudDatabase &db) {
                              return db.set(path, data);
                          }),
                  u"parked cart cloud copy"_s);
}

void CartNotifier::mirrorUpdate(const QString &shopId, const QString &cartId, QVariantMap fields)
{
    startDetached(guarded(m_services.cloud, u"restoring cart "_s + cartId,
                          [path = cartPath(shopId, cartId), fields = std::move(fields)](CloudDatabase &db) {
                              return db.update(path, fields);
                          }),
                  u"restored cart cloud stamp"_s);
}

void CartNotifier::mirrorDelete(const QString &shopId, const QString &cartId)
{
    startDetached(guarded(m_services.cloud, u"deleting cart "_s + cartId,
                          [path = cartPath(shopId, cartId)](CloudDatabase &db) { return db.deleteDocument(path); }),
                  u"deleted cart cloud copy"_s);
}

QString CartNotifier::saveCart(const QString &shopId, const std::optional<QString> &customerName)
{
    if (m_state.items.isEmpty())
        throw AppError(u"السلة فارغة - لا يمكن الحفظ"_s);
    requireSegment(shopId, "shop id");
    const std::shared_ptr<Box> box = savedCartsBox();
    QList<QVariantMap> carts = readSavedCarts(box, shopId);

    // The id is the parking moment; two parks within one millisecond must not share it, or the
    // second restore would take the first cart.
    const Timestamp now = m_clock->now();
    qint64 millis = now.toMillis();
    const auto taken = [&carts](const QString &id) {
        return std::any_of(carts.cbegin(), carts.cend(), [&id](const QVariantMap &c) { return isCart(c, id); });
    };
    while (taken(QString::number(millis)))
        ++millis;
    const QString id = QString::number(millis);

    QVariantList items;
    items.reserve(m_state.items.size());
    for (const CartItem &item : m_state.items)
        items.append(item.toMap());
    // A loyalty redemption is not parked: its discount would come back without the points that
    // pay for it. The restored cart redeems again if the client still has them.
    const std::optional<Client> client = selectedClient();
    const std::optional<QString> customerId = client ? client->id : std::nullopt;
    const CartState parked = m_state.loyaltyRedemption ? m_state.copyWith({.clearCartDiscount = true}) : m_state;
    QVariantMap cart{
        {u"id"_s, id},
        {u"shopId"_s, shopId},
        // The instant in UTC, as every stored date of the sale records: a change of the machine's
        // zone moves no parked cart.
        {u"savedAt"_s, now.toIso()},
        {u"customerName"_s, customerName ? QVariant(*customerName) : nullValue()},
        {u"customerPhone"_s, nullValue()},
        {u"customerId"_s, customerId ? QVariant(*customerId) : nullValue()},
        {u"notes"_s, nullValue()},
        {u"items"_s, items},
        {u"cartDiscount"_s, parked.cartDiscount ? QVariant(parked.cartDiscount->toJson()) : nullValue()},
        {u"totalItemsCount"_s, parked.totalItems()},
        {u"grandTotalIqd"_s, parked.grandTotalIqd()},
        {u"grandTotalUsd"_s, parked.grandTotalUsd()},
    };
    carts.append(cart);
    writeSavedCarts(box, shopId, carts);

    QVariantMap cloudCopy = cart;
    cloudCopy.insert(u"savedAt"_s, QVariant::fromValue(now));
    mirrorSet(shopId, id, std::move(cloudCopy));
    refreshSavedCarts(shopId);
    return id;
}

QString CartNotifier::parkCart(const QString &shopId, const std::optional<QString> &customerName)
{
    const QString id = saveCart(shopId, customerName);
    clearCart();
    if (m_services.selectedClient && m_services.selectedClient->value())
        m_services.selectedClient->set(std::nullopt);
    return id;
}

QList<QVariantMap> CartNotifier::readSavedCarts(const QString &shopId)
{
    return readSavedCarts(savedCartsBox(), shopId);
}

QList<QVariantMap> CartNotifier::getSavedCarts(const QString &shopId)
{
    try {
        return readSavedCarts(shopId);
    } catch (const std::exception &e) {
        qCWarning(lcParkedCarts) << "the parked carts of shop" << shopId << "could not be read:" << e.what();
        return {};
    }
}

void CartNotifier::loadCart(const QString &shopId, const QString &cartId)
{
    const std::shared_ptr<Box> box = savedCartsBox();
    QList<QVariantMap> carts = readSavedCarts(box, shopId);
    const auto found =
        std::find_if(carts.cbegin(), carts.cend(), [&cartId](const QVariantMap &c) { return isCart(c, cartId); });
    if (found == carts.cend())
        throw AppError(u"السلة المحفوظة ما موجودة"_s);

    // Everything is read before anything is written: a line that can't be read leaves both the
    // cart and the parked list as they were.
    CartState restored;
    for (const QVariant &element : found->value(u"items"_s).toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            throw AppError(u"A line of parked cart "_s + cartId + u" is not a map."_s, AppError::Kind::Format);
        CartItem line = CartItem::fromMap(element.toMap());
        if (line.serialNumbers) {
            QList<SerialNumber> known;
            for (const SerialNumber &serial : *line.serialNumbers) {
                if (serial.id && !serial.id->isEmpty())
                    known.append(serial);
            }
            if (known.isEmpty())
                line.serialNumbers.reset();
            else
                line.serialNumbers = std::move(known);
        }
        restored.items.append(std::move(line));
    }
    const QVariant discount = found->value(u"cartDiscount"_s);
    if (discount.typeId() == QMetaType::QVariantMap)
        restored.cartDiscount = Discount::fromJson(discount.toMap(), *m_clock);

    requireSegment(shopId, "shop id");
    requireSegment(cartId, "cart id");
    removeCart(carts, cartId);
    writeSavedCarts(box, shopId, carts);
    publish(std::move(restored));

    mirrorUpdate(shopId, cartId, QVariantMap{{u"retrievedAt"_s, QVariant::fromValue(m_clock->now())}});
    refreshSavedCarts(shopId);
}

void CartNotifier::deleteSavedCart(const QString &shopId, const QString &cartId)
{
    const std::shared_ptr<Box> box = savedCartsBox();
    QList<QVariantMap> carts = readSavedCarts(box, shopId);
    removeCart(carts, cartId);
    writeSavedCarts(box, shopId, carts);
    if (CloudPath::isValidSegment(shopId) && CloudPath::isValidSegment(cartId))
        mirrorDelete(shopId, cartId);
}

} // namespace norvale
