/*
 * Copies a shop's products and variants into its public collections field by field from fixed
 * lists, so a field added to a product stays private until it is listed here. Calls from outside
 * pass through run(), which checks the caller, the shop id and the shop's existence before
 * rebuild(). rebuild() does none of these checks itself. It gathers deletes and sets in one batch
 * and writes them after all its queries are done.
 */
#include "core/cloud/embedded/embedded_public_mirrors_function.h"

#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/embedded/embedded_access_rules.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/field_value.h"
#include "core/cloud/write_batch.h"

#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcPublicMirrorsFunction, "norvale.embedded.public_mirrors")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
const QString kShops = u"shops"_s;
const QString kProducts = u"products"_s;
const QString kVariants = u"variants"_s;
const QString kPublicProducts = u"public_products"_s;
const QString kPublicVariants = u"public_variants"_s;

// isTrue() and isFalse() both answer false for a missing or non-boolean value. Testing a flag with
// one or the other therefore picks its default: a product without "showInOnlineStore" is shown,
// and one without "isDeleted" counts as not deleted.
bool isTrue(const QVariant &v)
{
    return cloud_value::kindOf(v) == cloud_value::Kind::Boolean && v.toBool();
}
bool isFalse(const QVariant &v)
{
    return cloud_value::kindOf(v) == cloud_value::Kind::Boolean && !v.toBool();
}

void copyFields(const QVariantMap &from, QVariantMap &to, const QStringList &keys)
{
    for (const QString &key : keys) {
        // Missing and null fields are left out of the copy, not written as null.
        if (from.contains(key) && !cloud_value::isNull(from.value(key)))
            to.insert(key, from.value(key));
    }
}

// The writes of one commit stay within the platform's limit.
void commitInChunks(EmbeddedDatabaseServer &database, const QList<CloudWrite> &writes)
{
    // Each chunk is a commit of its own, applied in batch order. With a limit of 3, seven writes
    // would go out as 3, 3 and 1, since mid() shortens the last one.
    for (qsizetype at = 0; at < writes.size(); at += EmbeddedDatabaseServer::kPlatformWritesPerCommit)
        database.commit(writes.mid(at, EmbeddedDatabaseServer::kPlatformWritesPerCommit));
}
} // namespace

void EmbeddedPublicMirrorsFunction::registerOn(EmbeddedFunctionsServer &functions)
{
    functions.registerFunction(kName, [this](std::optional<FunctionCaller> caller, QVariant data) {
        return run(std::move(caller), std::move(data));
    });
}

QCoro::Task<QVariant> EmbeddedPublicMirrorsFunction::run(std::optional<FunctionCaller> caller, QVariant data)
{
    // The test for a missing caller must come first, because the later ones dereference it.
    if (!caller || caller->isAnonymous || !EmbeddedAccessRules::isAdministrator(m_database, caller->uid, caller->claims))
        throw CloudError(cloud_codes::permissionDenied, u"Only platform administrators may rebuild public mirrors."_s);
    const QVariant shopId = data.toMap().value(u"shopId"_s);
    // The id becomes one segment of a document path, so it has to be valid as a segment before any
    // path is built from it.
    if (cloud_value::kindOf(shopId) != cloud_value::Kind::String || !CloudPath::isValidSegment(shopId.toString()))
        throw CloudError(cloud_codes::invalidArgument, u"shopId is required."_s);
    if (!m_database.read(CloudPath::fromSegments({kShops, shopId.toString()})))
        throw CloudError(cloud_codes::notFound, u"No such shop."_s);
    co_return QVariant(rebuild(shopId.toString()));
}

QVariantMap EmbeddedPublicMirrorsFunction::rebuild(const QString &shopId)
{
    const CloudPath shop = CloudPath::fromSegments({kShops, shopId});
    WriteBatch batch;
    // What is there now goes first: a product hidden since the last rebuild must not stay public.
    for (const QString &collection : {kPublicProducts, kPublicVariants}) {
        // These deletes must stay ahead of the sets below. With p1 shown and p2 now hidden, the
        // batch reads delete p1, delete p2, set p1, which leaves p1 alone.
        const CloudQuery existing = CloudQuery::collection(CloudPath::fromSegments({kShops, shopId, collection}));
        for (const auto &doc : m_database.query(existing))
            batch.deleteDocument(doc.path);
    }
    int products = 0;
    QSet<QString> categories;
    const CloudQuery productQuery = CloudQuery::collection(CloudPath::fromSegments({kShops, shopId, kProducts}));
    for (const auto &doc : m_database.query(productQuery)) {
        const QVariantMap &p = doc.data;
        if (isTrue(p.value(u"isDeleted"_s)) || isFalse(p.value(u"showInOnlineStore"_s)))
            continue;
        QVariantMap copy{{u"shopId"_s, shopId}, {u"updatedAt"_s, FieldValue::serverTimestamp()}};
        copyFields(p, copy, {u"name"_s, u"description"_s, u"pricesIqd"_s, u"pricesUsd"_s, u"imageUrls"_s, u"stock"_s,
                             u"unit"_s, u"categoryId"_s, u"category"_s, u"hasVariants"_s, u"isOnSale"_s,
                             u"discountPercentage"_s});
        batch.set(CloudPath::fromSegments({kShops, shopId, kPublicProducts, doc.path.id()}), copy);
        ++products;
        // "categoryId" wins and "category" is the fallback. Two products with id "c1" and one with
        // just the category "Tea" count as 2 categories.
        const QVariant category = p.value(u"categoryId"_s).isNull() ? p.value(u"category"_s) : p.value(u"categoryId"_s);
        if (cloud_value::kindOf(category) == cloud_value::Kind::String && !category.toString().isEmpty())
            categories.insert(category.toString());
        // Runs after the visibility test, so variants of a hidden product are not copied even when
        // they are active themselves.
        const CloudQuery variantQuery =
            CloudQuery::collection(CloudPath::fromSegments({kShops, shopId, kProducts, doc.path.id(), kVariants}));
        for (const auto &variant : m_database.query(variantQuery)) {
            if (isFalse(variant.data.value(u"isActive"_s)))
                continue;
            // Public variants of all products share one collection, so the path no longer names
            // the product and "productId" has to.
            QVariantMap v{{u"shopId"_s, shopId}, {u"productId"_s, doc.path.id()}, {u"updatedAt"_s, FieldValue::serverTimestamp()}};
            copyFields(variant.data, v, {u"sku"_s, u"attributes"_s, u"pricesIqd"_s, u"imageUrls"_s, u"stock"_s});
            batch.set(CloudPath::fromSegments({kShops, shopId, kPublicVariants, variant.path.id()}), v);
        }
    }
    // Nothing has been written up to here, so an error while reading leaves the public copies as
    // they were.
    commitInChunks(m_database, batch.writes());
    qCInfo(lcPublicMirrorsFunction) << "public mirrors of" << shopId << "rebuilt:" << products << "products";
    QVariantMap stats{{u"products"_s, products}, {u"categories"_s, int(categories.size())}};
    return QVariantMap{{u"success"_s, true}, {u"stats"_s, stats}};
}

} // namespace norvale
