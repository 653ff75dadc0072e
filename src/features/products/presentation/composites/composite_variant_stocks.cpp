/*
 * Fetches the stock of the variants that bundle lines name and keeps it by variant id. load()
 * gathers the distinct products and starts a detached read() for each. A read that is still
 * current files its stocks and emits changed(), so the figures fill in product by product. A new
 * load() turns unfinished reads stale through m_generation.
 */
#include "features/products/presentation/composites/composite_variant_stocks.h"

#include "core/base/async.h"
#include "core/providers/async_provider_value.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCompositeVariantStocks, "norvale.products.composites.variants")

namespace norvale {

CompositeVariantStocks::CompositeVariantStocks(ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
}

CompositeVariantStocks::~CompositeVariantStocks()
{
    *m_alive = false;
    // m_keys grows over all loads, so products absent from the latest list are invalidated too.
    for (const VariantQuery &key : std::as_const(m_keys))
        m_container.invalidate(variantsForProductProvider, key);
}

void CompositeVariantStocks::load(const QList<CompositeProduct> &bundles, const QString &shopId)
{
    QList<VariantQuery> wanted;
    for (const CompositeProduct &bundle : bundles) {
        for (const CompositeComponent &line : bundle.components) {
            if (!line.variantId || line.variantId->isEmpty() || line.componentProductId.isEmpty())
                continue;
            const VariantQuery key{shopId, line.componentProductId};
            // Two lines on different variants of one product share one query.
            if (!wanted.contains(key))
                wanted.append(key);
        }
    }
    ++m_generation;
    // Set before the loop, as a read that finishes at once already counts it down.
    m_pending = int(wanted.size());
    for (const VariantQuery &key : std::as_const(wanted)) {
        if (!m_keys.contains(key))
            m_keys.append(key);
        ++m_queries;
        startDetached(read(key, m_generation), u"bundle variant stock"_s);
    }
}

QCoro::Task<void> CompositeVariantStocks::read(VariantQuery query, quint64 generation)
{
    std::weak_ptr<bool> alive = m_alive;
    QList<ProductVariant> variants;
    try {
        std::shared_ptr<AsyncProviderValue<QList<ProductVariant>>> value = m_container.read(variantsForProductProvider, query);
        variants = co_await value->value();
    } catch (const std::exception &e) {
        // A product whose variants can't be read counts its variant lines as 0, like a missing one.
        qCWarning(lcCompositeVariantStocks) << "variants of" << query.productId << "not read:" << e.what();
    }
    // The pointer is tested first: m_generation is gone with the object. A stale read leaves
    // m_pending alone, since the newer load has reset it.
    if (alive.expired() || generation != m_generation)
        co_return;
    for (const ProductVariant &variant : std::as_const(variants))
        if (variant.id && !variant.id->isEmpty())
            m_stocks.insert(*variant.id, variant.stock);
    --m_pending;
    Q_EMIT changed();
}

} // namespace norvale
