/*
 * Keeps the variants of each product asked for, keyed by product id. The first ask stores an
 * unfinished entry and starts a load, and later asks read that entry. When the load ends it fills
 * the entry and, on success, emits arrived, while keepOnly drops the entries of products no longer
 * wanted.
 */
#include "features/pos/presentation/widgets/variant_price_summaries.h"

#include "core/base/async.h"

#include <QLoggingCategory>
#include <QPointer>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcVariantSummaries, "norvale.pos.variant_summaries")

namespace norvale {

VariantPriceSummaries::VariantPriceSummaries(Loader loader, QObject *parent)
    : QObject(parent), m_loader(std::move(loader))
{
}

VariantPriceSummaries::~VariantPriceSummaries()
{
    *m_alive = false;
}

std::optional<QList<ProductVariant>> VariantPriceSummaries::variants(const VariantQuery &query)
{
    auto it = m_entries.find(query.productId);
    if (it != m_entries.end())
        return it->done && !it->failed ? std::optional(it->variants) : std::nullopt;
    Entry entry;
    // Ask, release and ask again, and the product holds generation 2 instead of 1, so the first
    // load's late answer no longer matches. The entry is stored before the load starts, because
    // the load looks it up when it ends.
    entry.generation = ++m_generation;
    m_entries.insert(query.productId, entry);
    if (m_loader)
        startDetached(load(query, entry.generation), u"variant price summary"_s);
    return std::nullopt;
}

void VariantPriceSummaries::keepOnly(const QSet<QString> &productIds)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (productIds.contains(it.key()))
            ++it;
        else
            it = m_entries.erase(it);
    }
}

QCoro::Task<void> VariantPriceSummaries::load(VariantQuery query, quint64 generation)
{
    // The flag is copied into the coroutine, so it can still be read after the object is gone.
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<VariantPriceSummaries> self(this);
    QList<ProductVariant> variants;
    bool failed = false;
    try {
        variants = co_await m_loader(query);
    } catch (const std::exception &error) {
        // The card keeps its "choose a variant" label.
        qCDebug(lcVariantSummaries) << "variants of" << query.productId << "failed:" << error.what();
        failed = true;
    }
    if (!*alive || !self)
        co_return;
    auto it = m_entries.find(query.productId);
    // Released meanwhile, or asked again after a release: this answer belongs to no cell.
    if (it == m_entries.end() || it->generation != generation)
        co_return;
    it->done = true;
    it->failed = failed;
    it->variants = std::move(variants);
    if (!failed)
        Q_EMIT arrived();
}

} // namespace norvale
