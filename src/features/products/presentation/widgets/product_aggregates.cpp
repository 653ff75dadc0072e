/*
 * Caches aggregate reads in one hash keyed by shop and product. A watch that misses stores a
 * loading entry and starts a detached coroutine, which overwrites that entry with data or a
 * failure and then emits changed, so a listener watches again to get the result. A failed entry
 * stays until forget drops it.
 */
#include "features/products/presentation/widgets/product_aggregates.h"

#include "core/base/async.h"

#include <QLoggingCategory>
#include <QPointer>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcProductAggregates, "norvale.products.aggregates")

namespace norvale {

ProductAggregates::ProductAggregates(Loader loader, QObject *parent) : QObject(parent), m_loader(std::move(loader)) {}

ProductAggregates::Loader ProductAggregates::fromContainer(ProviderContainer &container)
{
    // Held as a plain pointer, so the container must outlive the loader.
    ProviderContainer *c = &container;
    return [c](Product product, QString shopId) -> QCoro::Task<ProductAggregatedData> {
        auto value = c->read(productAggregatedDataProvider, ProductQuery{std::move(product), std::move(shopId)});
        ProductAggregatedData data = co_await value->value();
        co_return data;
    };
}

// The reference points into the hash: use it before the next watch or forget.
const ProductAggregates::Entry &ProductAggregates::watch(const Product &product, const QString &shopId)
{
    const QString key = shopId + u'/' + product.id.value_or(QString());
    auto it = m_entries.find(key);
    if (it != m_entries.end())
        return *it;
    m_entries.insert(key, Entry{});
    ++m_reads;
    // The read may end before this returns: the entry is looked up again after it started.
    startDetached(load(product, shopId, key), u"product aggregate"_s);
    return *m_entries.constFind(key);
}

void ProductAggregates::forget(const QString &productId)
{
    // The slash keeps product "7" from also matching the key "s1/17".
    const QString suffix = u'/' + productId;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it.key().endsWith(suffix))
            it = m_entries.erase(it);
        else
            ++it;
    }
}

QCoro::Task<void> ProductAggregates::load(Product product, QString shopId, QString key)
{
    QPointer<ProductAggregates> self(this);
    // Copied before the product is moved into the loader, as the signal needs it after the await.
    const QString productId = product.id.value_or(QString());
    Entry entry;
    try {
        entry.data = co_await m_loader(std::move(product), std::move(shopId));
        entry.status = Entry::Status::data;
    } catch (const std::exception &e) {
        qCWarning(lcProductAggregates) << "aggregate read failed:" << e.what();
        entry.status = Entry::Status::failed;
    }
    // The object may have been destroyed during the await, so no member is touched before this
    // check.
    if (!self)
        co_return;
    m_entries.insert(key, entry);
    Q_EMIT changed(productId);
}

} // namespace norvale
