/*
 * Turns one queued record into two cloud documents and a marker. The maps are parsed and stripped
 * before the cloud is touched; one transaction then looks at all three places and writes what is
 * missing. An exception from the parsing or the transaction goes through CloudSyncWriter::classify
 * and comes back as an outcome.
 */
#include "features/shop_setup/data/shop_creation_replay.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_transaction.h"
#include "features/employees/domain/employee.h"
#include "features/shop_setup/data/local_references.h"
#include "features/shop_setup/domain/shop.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcShopCreation, "norvale.shop.creation")

namespace norvale {

QCoro::Task<WriteOutcome> ShopCreationReplay::createShop(SyncTransaction t, QVariantMap marker)
{
    const QString shopId = t.id;
    QVariantMap shopDocument;
    QVariantMap ownerDocument;
    QString ownerId;
    try {
        const Shop shop = Shop::fromMap(t.data.value(u"shop"_s).toMap(), shopId, m_clock);
        const QVariantMap employeeMap = t.data.value(u"employee"_s).toMap();
        const QVariant mapId = employeeMap.value(u"id"_s);
        // With record "s1", an employee id "u7" leads to shops/s1/employees/u7; an id that is
        // missing, empty or not text leads to shops/s1/employees/s1.
        ownerId = mapId.metaType().id() == QMetaType::QString && !mapId.toString().isEmpty() ? mapId.toString() : t.id;
        const Employee owner = Employee::fromMap(employeeMap, ownerId, m_clock);
        shopDocument = withoutLocalReferences(shop.toMap());
        ownerDocument = withoutLocalReferences(owner.toFirestore());
    } catch (...) {
        co_return CloudSyncWriter::classify(std::current_exception());
    }

    const CloudPath shopPath = CloudPath::fromSegments({u"shops"_s, shopId});
    const CloudPath ownerPath = shopPath.child(u"employees"_s).child(ownerId);
    const CloudPath markerAt = CloudSyncWriter::markerPath(shopId, t.syncId);
    bool shopExisted = false;
    std::exception_ptr error;
    try {
        co_await m_database.runTransaction([&](CloudTransaction &tx) -> QCoro::Task<void> {
            // Reset on each run of the body, so that a repeated attempt doesn't keep the answer of
            // an earlier one.
            shopExisted = false;
            if ((co_await tx.get(markerAt)).exists())
                co_return;  // written before: a replay writes nothing
            shopExisted = (co_await tx.get(shopPath)).exists();
            // Both reads come before the first set, as Firestore transactions require.
            const bool ownerExisted = (co_await tx.get(ownerPath)).exists();
            if (!shopExisted)
                tx.set(shopPath, shopDocument);
            if (!ownerExisted)
                tx.set(ownerPath, ownerDocument);
            // Set even when both documents already stood, so the next replay of this record stops
            // at the marker.
            tx.set(markerAt, marker);
        });
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        co_return CloudSyncWriter::classify(error);
    if (shopExisted)
        qCInfo(lcShopCreation) << "shop" << shopId << "already exists in the cloud: its settings were kept";
    co_return WriteOutcome::applied();
}

} // namespace norvale
