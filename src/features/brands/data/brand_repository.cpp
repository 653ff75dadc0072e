/*
 * Looks brands up in the local box before the cloud, and stores changes locally together with a
 * queued cloud change. For lists, cloud records pass through mergeRemote into the box, are read
 * back by loadLocal and go through deduplicate before a listener sees them. Deleting is an update
 * that clears isActive, so it takes the same path as an edit. The single lookups and the writes
 * log a caught failure and answer none or false.
 */
#include "features/brands/data/brand_repository.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/data/delta_stream_config.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/products/data/changed_fields.h"
#include "shared/utils/white_space.h"
#include "features/brands/data/brand_local_records.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBrands, "norvale.brands.repository")

namespace norvale {

namespace {

// Queued in place of a local time, so the time kept in the cloud is the server's and does not
// depend on this machine's clock.
QVariantMap serverTimeMarker()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

bool isTemporary(const Brand &brand)
{
    return brand.id.startsWith(u"temp_"_s);
}

// Whether `later` (met after `held` in the list) takes the name from it.
bool replaces(const Brand &held, const Brand &later)
{
    // When just one of the two ids is temporary, times don't matter: a held temp_1 changed at
    // 10:00 still gives way to b7 changed at 9:00.
    if (isTemporary(held) != isTemporary(later))
        return isTemporary(held);
    // Seconds first, then nanoseconds: the order of Timestamp itself.
    return later.updatedAt >= held.updatedAt;
}

} // namespace

BrandRepository::BrandRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                                 UnifiedArabicIdGenerator &ids, RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, nullptr, environment), m_ids(ids)
{
}

// Gives shops/<shop id>/brands. The lookups test their ids with isValidSegment before they build
// on it.
CloudPath BrandRepository::_brandsCollection(const QString &shopId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kCollection});
}

// "  Al  Noor " and "al noor" both give "al noor", so they count as one brand.
QString BrandRepository::normalizeBrandName(QStringView name)
{
    return white_space::fold(name).toLower();
}

QList<Brand> BrandRepository::deduplicate(const QList<Brand> &brands)
{
    // Maps each key to its index in survivors. Entries are only appended or overwritten in place
    // while this loop runs, so the indexes stay valid; sorting has to wait until it ends.
    QHash<QString, qsizetype> slotOf;
    QList<Brand> survivors;
    for (const Brand &brand : brands) {
        const QString key = normalizeBrandName(brand.name);
        const auto slot = slotOf.constFind(key);
        if (slot == slotOf.cend()) {
            slotOf.insert(key, survivors.size());
            survivors.append(brand);
        } else if (replaces(survivors[*slot], brand)) {
            survivors[*slot] = brand;
        }
    }
    // The local listing comes in character-code order, with "Zed" before "apple"; comparing
    // lower-cased names puts "apple" first.
    std::stable_sort(survivors.begin(), survivors.end(),
                     [](const Brand &a, const Brand &b) { return a.name.toLower() < b.name.toLower(); });
    return survivors;
}

// ---- reads ----

void BrandRepository::mergeRemote(const QString &shopId, const QList<Brand> &remote) const
{
    // A brand changed here and still queued is newer here than in the cloud.
    const QSet<QString> queued = delta_streams::queuedDocumentIds(localStorage(), kCollection);
    for (const Brand &brand : remote) {
        if (brand.id.isEmpty() || queued.contains(brand.id))
            continue;
        // This is the quiet save, so one record that can't be written is logged and the rest are
        // still merged.
        BrandLocalRecords(localStorage()).saveBrand(shopId, brand);
    }
}

std::shared_ptr<BrandRepository::BrandsStream> BrandRepository::getBrands(const QString &shopId) const
{
    DeltaStreamArgs<Brand> args;
    args.label = u"Brands_"_s + shopId;
    args.boxName = kBox;
    args.collectionName = kCollection;
    args.shopId = shopId;
    // Inactive brands come too, so a brand deleted on another machine leaves this one's list; the
    // local listing keeps the active ones. The fill pages through the whole collection.
    args.query = CloudQuery::collection(_brandsCollection(shopId)).orderBy(u"name");
    args.bootstrapLimit = kBootstrapPage;
    args.fillWholeQuery = true;
    // saveLocal ignores its second argument, so the merge has no need of the local list.
    args.mergeReadsLocal = false;
    args.idOf = [](const Brand &b) { return b.id; };
    // The callbacks outlive this call, so they hold a pointer to the clock and, further down,
    // this. The repository and its clock must therefore outlive every stream opened here.
    const Clock *clockHandle = &clock();
    args.fromDoc = [clockHandle](const DocumentSnapshot &doc) { return Brand::fromFirestore(doc, *clockHandle); };
    args.loadLocal = [this, shopId] { return BrandLocalRecords(localStorage()).getAllBrands(shopId); };
    args.saveLocal = [this, shopId](QList<Brand> remote, QList<Brand>) -> QCoro::Task<void> {
        mergeRemote(shopId, remote);
        co_return;
    };
    return BrandsStream::create(deltaStream(std::move(args)), &BrandRepository::deduplicate);
}

QCoro::Task<std::optional<Brand>> BrandRepository::getBrand(QString shopId, QString brandId) const
{
    try {
        if (std::optional<Brand> local = BrandLocalRecords(localStorage()).getBrand(shopId, brandId))
            co_return local;
        // An id that can't be a path segment names no document, so it counts as not found before a
        // path is built from it.
        if (!CloudPath::isValidSegment(brandId) || !CloudPath::isValidSegment(shopId))
            co_return std::nullopt;
        if (!co_await isOnlineQuick())
            co_return std::nullopt;
        const DocumentSnapshot doc = co_await database().get(_brandsCollection(shopId).child(brandId));
        if (!doc.exists())
            co_return std::nullopt;
        const Brand brand = Brand::fromFirestore(doc, clock());
        // Under the shop it was read from: the document's path names it, whatever the record says.
        BrandLocalRecords(localStorage()).saveBrand(shopId, brand);
        co_return brand;
    } catch (const std::exception &e) {
        qCWarning(lcBrands) << "getBrand failed:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<Brand>> BrandRepository::getBrandByName(QString shopId, QString name) const
{
    const QString key = normalizeBrandName(name);
    try {
        for (const Brand &brand : BrandLocalRecords(localStorage()).getAllBrands(shopId)) {
            if (normalizeBrandName(brand.name) == key) {
                // A local match without an id names no document, so the search leaves the local
                // list and goes on to the cloud.
                if (brand.id.isEmpty())
                    break;
                co_return brand;
            }
        }
        if (!CloudPath::isValidSegment(shopId) || !co_await isOnlineQuick())
            co_return std::nullopt;
        // The cloud compares stored names exactly and knows nothing of normalised ones, so all
        // active brands are fetched and matched here.
        const QuerySnapshot snapshot = co_await database().get(
            CloudQuery::collection(_brandsCollection(shopId)).where(u"isActive", FilterOp::Equal, true));
        for (const DocumentSnapshot &doc : snapshot.docs()) {
            if (!doc.data())
                co_return std::nullopt;
            const Brand brand = Brand::fromMap(*doc.data(), doc.id(), clock());
            if (normalizeBrandName(brand.name) == key) {
                // Kept locally, so the next lookup of this name can be answered without a
                // connection.
                BrandLocalRecords(localStorage()).saveBrand(shopId, brand);
                co_return brand;
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcBrands) << "getBrandByName failed:" << e.what();
    }
    co_return std::nullopt;
}

QCoro::Task<Brand> BrandRepository::getOrCreateByName(QString name, QString shopId) const
{
    const QString trimmed = white_space::trim(name);
    if (std::optional<Brand> found = co_await getBrandByName(shopId, trimmed))
        co_return *found;
    Brand brand;
    brand.name = white_space::fold(trimmed);
    brand.shopId = shopId;
    // These are the times the caller sees. addBrand works on a copy with its own times, so only
    // the id comes back from it.
    brand.createdAt = brand.updatedAt = clock().now();
    // A brand whose add failed is not written locally: an entry without an id would name no
    // document. The caller uses its name alone.
    if (const std::optional<QString> id = addBrand(brand))
        brand.id = *id;
    co_return brand;
}

// ---- writes ----

std::optional<QString> BrandRepository::addBrand(Brand brand) const
{
    try {
        const Timestamp now = clock().now();
        brand.createdAt = now;
        brand.updatedAt = now;
        // The id is made here, without asking the cloud, so the local record and the queued one
        // share it even offline.
        brand.id = m_ids.generateId(DocumentType::brand);
        // Only the queued copy gets the markers. The local record keeps real times, which
        // deduplicate needs to compare.
        QVariantMap queued = brand.toFirestore();
        queued.insert(u"createdAt"_s, serverTimeMarker());
        queued.insert(u"updatedAt"_s, serverTimeMarker());
        // Uses the raising save: a failed local write ends in the catch below instead of returning
        // the id of a brand that was not kept.
        localFirstAdd(kCollection, queued, brand.id, [&] { BrandLocalRecords(localStorage()).storeBrand(brand.shopId, brand); },
                      brand.shopId);
        return brand.id;
    } catch (const std::exception &e) {
        qCWarning(lcBrands) << "addBrand failed:" << e.what();
        return std::nullopt;
    }
}

bool BrandRepository::updateBrand(Brand brand) const
{
    try {
        if (!CloudPath::isValidSegment(brand.id))
            throw AppError(u"not a valid brand id: "_s + brand.id);
        brand.updatedAt = clock().now();
        const std::optional<Brand> stored = BrandLocalRecords(localStorage()).getBrand(brand.shopId, brand.id);
        // With a stored copy only the differences travel: if just the name went from "A" to "B",
        // the description is not sent. Without one there is nothing to compare with, so the whole
        // record goes.
        QVariantMap changes =
            stored ? changedFields(brand.toFirestore(), stored->toFirestore()) : brand.toFirestore();
        const auto save = [&] { BrandLocalRecords(localStorage()).storeBrand(brand.shopId, brand); };
        // With no field changed, the local record is written again with its new time and nothing
        // is queued for the cloud.
        if (changes.isEmpty() && stored) {
            save();
            return true;
        }
        changes.insert(u"updatedAt"_s, serverTimeMarker());
        localFirstUpdate(kCollection, changes, brand.id, save, brand.shopId);
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcBrands) << "updateBrand failed:" << e.what();
        return false;
    }
}

QCoro::Task<bool> BrandRepository::deleteBrand(QString shopId, QString brandId) const
{
    try {
        // getBrand also keeps a copy it fetched from the cloud, which gives updateBrand something
        // to compare with, so the queued change can be the flag alone. A brand that is already
        // inactive is no failure.
        std::optional<Brand> brand = co_await getBrand(shopId, brandId);
        if (!brand)
            co_return false;
        brand->isActive = false;
        co_return updateBrand(*brand);
    } catch (const std::exception &e) {
        qCWarning(lcBrands) << "deleteBrand failed:" << e.what();
        co_return false;
    }
}

// ---- providers ----

const Provider<BrandRepository> brandRepositoryProvider{
    "brandRepositoryProvider", [](ProviderContainer &c) {
        // m_ids is a plain reference, so the generator has to outlive the repository.
        return std::make_shared<BrandRepository>(*c.read(firestoreProvider), *c.read(localStorageServiceProvider),
                                                 *c.read(syncServiceProvider), *c.read(unifiedArabicIdGeneratorProvider));
    }};

} // namespace norvale
