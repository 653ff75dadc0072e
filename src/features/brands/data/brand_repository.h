#pragma once

#include "core/cloud/cloud_path.h"
#include "core/data/list_delta_stream.h"
#include "core/data/mapped_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/brands/domain/brand.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class UnifiedArabicIdGenerator;

// The shop's brands, offline first: every write is the local record and its queue record in one
// commit of the box store; the list is a delta stream over the box "brands" that the cloud's
// changes are merged into, each of its lists de-duplicated by normalised name.
class BrandRepository : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("brands");
    static inline const QString kBox = QStringLiteral("brands");
    static constexpr int kBootstrapPage = 100;

    using BrandsStream = MappedDeltaStream<ListDeltaStream<Brand>, QList<Brand>>;

    BrandRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                    UnifiedArabicIdGenerator &ids, RepositoryEnvironment environment = {});

    // The shop's active brands, one per normalised name, by lower-cased name: the local ones at
    // once, then after every change. Each call opens a stream of its own.
    std::shared_ptr<BrandsStream> getBrands(const QString &shopId) const;

    // Trimmed, every run of white space one blank, lower-cased: the key brands are matched by.
    static QString normalizeBrandName(QStringView name);
    // One brand per normalised name (an id that is not temporary wins, else the later change,
    // else the later in the list), sorted by lower-cased name in code-unit order.
    static QList<Brand> deduplicate(const QList<Brand> &brands);

    // The new id, or none when the brand was not stored (nothing was written then).
    std::optional<QString> addBrand(Brand brand) const;
    // True when the change was stored and queued; only the fields that differ from the stored
    // copy travel, so a save never undoes another machine's change of another field.
    bool updateBrand(Brand brand) const;
    // Marks the brand inactive; false when it is found nowhere or the change fails.
    QCoro::Task<bool> deleteBrand(QString shopId, QString brandId) const;
    // The local record (active or not), else the cloud's when online; none otherwise.
    QCoro::Task<std::optional<Brand>> getBrand(QString shopId, QString brandId) const;
    // The first active brand whose normalised name matches, locally, else in the cloud when online.
    QCoro::Task<std::optional<Brand>> getBrandByName(QString shopId, QString name) const;
    // The brand of that name, created (trimmed, white space folded, case kept) when there is none.
    // A brand whose add failed comes back with an empty id.
    QCoro::Task<Brand> getOrCreateByName(QString name, QString shopId) const;

private:
    CloudPath _brandsCollection(const QString &shopId) const;
    void mergeRemote(const QString &shopId, const QList<Brand> &remote) const;

    UnifiedArabicIdGenerator &m_ids;
};

extern const Provider<BrandRepository> brandRepositoryProvider;

} // namespace norvale
