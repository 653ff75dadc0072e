/*
 * Resolves brand names for the products of one report load. refresh() drops what the previous
 * generation left, maps each branded product to its brand id and starts a detached lookUp() per
 * distinct id. An answer lands in m_names and emits namesChanged(), after which brandOf() finds it
 * through both maps. The generation number and a shared alive flag decide whether a late answer
 * still counts.
 */
#include "features/reports/presentation/advanced_sales_report/product_brand_names.h"

#include "core/base/async.h"

#include <QLoggingCategory>
#include <QSet>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcProductBrandNames, "norvale.reports.advanced_sales.brands")

namespace norvale {

ProductBrandNames::ProductBrandNames(BrandLookup lookup, QObject *parent) : QObject(parent), m_lookup(std::move(lookup))
{
}

// Running lookups share this flag, so it outlives the object and tells them to stop.
ProductBrandNames::~ProductBrandNames()
{
    *m_alive = false;
}

void ProductBrandNames::refresh(const QString &shopId, const QHash<QString, Product> &products, quint64 generation)
{
    if (m_generation == generation)
        return;
    m_generation = generation;
    m_brandIdOfProduct.clear();
    m_names.clear();
    QSet<QString> asked;
    for (auto it = products.cbegin(); it != products.cend(); ++it) {
        const std::optional<QString> &brandId = it.value().brandId;
        if (!brandId || brandId->isEmpty())
            continue;
        m_brandIdOfProduct.insert(it.key(), *brandId);
        if (!m_lookup || asked.contains(*brandId))
            continue;
        asked.insert(*brandId);
        startDetached(lookUp(shopId, *brandId, generation), u"brand name lookup"_s);
    }
}

QString ProductBrandNames::brandOf(const QString &productId) const
{
    const auto it = m_brandIdOfProduct.constFind(productId);
    return it == m_brandIdOfProduct.cend() ? QString() : m_names.value(*it);
}

QCoro::Task<void> ProductBrandNames::lookUp(QString shopId, QString brandId, quint64 generation)
{
    // Copied into the coroutine's frame, so it can be read after the co_await even when the object
    // is gone; it must be checked before any member.
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<Brand> brand;
    try {
        brand = co_await m_lookup(shopId, brandId);
    } catch (const std::exception &e) {
        // A brand that can't be read shows no badge; the row stands without it.
        qCInfo(lcProductBrandNames) << "brand" << brandId << "not read:" << e.what();
        co_return;
    }
    // A lookup of an earlier load answers nothing for this one.
    if (!*alive || m_generation != generation || !brand || brand->name.isEmpty())
        co_return;
    m_names.insert(brandId, brand->name);
    Q_EMIT namesChanged();
}

} // namespace norvale
