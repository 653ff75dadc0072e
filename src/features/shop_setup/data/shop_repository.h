#pragma once

#include "core/data/doc_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/data/read_report.h"
#include "core/providers/provider_container.h"
#include "features/shop_setup/domain/shop.h"

#include <QCoroTask>
#include <QMap>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace norvale {

// The shop record between the local box "shops" (keyed by the shop id; a copy under the owner's
// user id carries "_shopId" when the two differ), the sync queue and the cloud document
// shops/{shopId}. Reads answer from the local copy without asking the cloud; the cloud reads
// that decide where a user lands after sign-in are bounded by 10 s on the clock. Writes are local
// first and never fail for lack of a network.
class ShopRepository : public OfflineBaseRepository {
public:
    static constexpr std::chrono::seconds kCloudReadLimit{10};
    // What every failed write reports.
    static inline const QString kWriteFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");

    using OfflineBaseRepository::OfflineBaseRepository;

    // The local copy (a cross-reference copy reads as the shop it names); without one the cloud
    // document, saved locally. None when the cloud has none or can't be read in time; only a
    // failing local read reaches the caller. A cloud read that failed marks `report` undecided.
    QCoro::Task<std::optional<Shop>> getShop(QString shopId, ReadReport *report = nullptr);
    // The local copy under `uid` when `uid` owns it; otherwise the first cloud shop whose owner
    // is `uid`, saved locally under its id and, when that differs from `uid`, as a
    // cross-reference copy under `uid`. None on any failure, which marks `report` undecided.
    QCoro::Task<std::optional<Shop>> getShopByOwnerId(QString uid, ReadReport *report = nullptr);
    // A local copy under `uid`, else whether shops/{uid} exists (saved locally when it does).
    // False on any failure, which marks `report` undecided.
    QCoro::Task<bool> checkShopExists(QString uid, ReadReport *report = nullptr);

    // The local shop first, then each cloud state of the document (saved locally), and the local
    // copy again after each change of the box. A cloud document without feature switches keeps
    // the local ones, and those are uploaded once per shop and run.
    std::shared_ptr<DocDeltaStream<Shop>> getShopStream(const QString &shopId);

    // Saves the whole record locally (its dates as ISO-8601 text, "updatedAt" this machine's
    // time) and queues only the keys that differ from the stored local copy, with the server time
    // as "updatedAt": a save from a copy read earlier never sends back a tax rate, rate or feature
    // map another machine changed meanwhile. Local picture references stay local. Throws AppError
    // kWriteFailed on any failure.
    void updateShop(const Shop &shop);
    // The feature switches alone, with "updatedAt", locally (when there is a local copy) and in
    // the queue. Throws AppError kWriteFailed on any failure.
    // Some entries of the feature map, each queued by its own field path ("shopFeatures.{id}"),
    // so an entry another writer changed meanwhile in the cloud is never put back.
    void updateShopFeatureEntries(const QString &shopId, const QMap<QString, bool> &changes);
    void updateShopFeatures(const QString &shopId, const QMap<QString, bool> &features);
    // Stores the shop at once (created now) and queues one createShop record under the shop id
    // carrying the shop and its owner's employee record (role "Owner"); creating it again
    // replaces a creation still waiting. Throws AppError kWriteFailed on any failure.
    void createShop(const std::optional<QString> &ownerEmail, const QString &ownerName, const Shop &shop);
    // Gives an existing shop whose owner has no employee record one (named "Shop Owner"), locally
    // and through the queue. Reports nothing.
    QCoro::Task<void> verifyOwnerEmployeeRecord(QString shopId, QString uid);

    // The shops whose locally kept features were uploaded in this run.
    const QSet<QString> &_featuresUploaded() const { return m_featuresUploaded; }

private:
    std::optional<Shop> readLocal(const QString &key);
    void saveLocal(const Shop &shop);
    QCoro::Task<void> saveStreamedShop(Shop remote, std::optional<Shop> local);
    void _uploadLocalFeatures(const QString &shopId, const QMap<QString, bool> &features);

    // Added before an upload starts and removed only when it fails, so a snapshot that arrives
    // meanwhile never uploads the same features twice.
    QSet<QString> m_featuresUploaded;
};

// Built from the cloud database, the local store, the sync service, the sign-in, the clock and
// the connectivity service of the container.
extern const Provider<ShopRepository> shopRepositoryProvider;

} // namespace norvale
