#include "features/products/application/product_search_keys.h"

#include "features/products/application/base_products.h"
#include "shared/utils/arabic_text_utils.h"

#include <QSet>

namespace norvale {

namespace {

// A new product comes first in the list and a deleted one leaves a gap: looking a few places
// ahead keeps the walk in step with the previous list without a look-up per product.
constexpr qsizetype kLookAhead = 8;

bool sameKeys(const Product &a, const Product &b)
{
    return a.id == b.id && a.name == b.name && a.barcode == b.barcode;
}

ProductSearchKeys::Entry makeEntry(const Product &product)
{
    return {ProductSearchKeys::searchKey(product.name), product.barcode.value_or(QString()).toLower()};
}

} // namespace

ProductSearchKeys::ProductSearchKeys(std::shared_ptr<BaseProducts> base, QObject *parent)
    : QObject(parent), m_base(std::move(base))
{
    connect(m_base.get(), &BaseProducts::changed, this, &ProductSearchKeys::follow);
    follow();
}

ProductSearchKeys::~ProductSearchKeys() = default;

QString ProductSearchKeys::searchKey(QStringView text)
{
    return normalizeArabicText(text).toLower();
}

std::optional<QString> ProductSearchKeys::keyOf(const QString &id) const
{
    const auto it = m_byId.constFind(id);
    if (it == m_byId.cend())
        return std::nullopt;
    return it->entry.nameKey;
}

QHash<QString, QString> ProductSearchKeys::keys() const
{
    QHash<QString, QString> keys;
    keys.reserve(m_byId.size());
    for (auto it = m_byId.cbegin(); it != m_byId.cend(); ++it)
        keys.insert(it.key(), it->entry.nameKey);
    return keys;
}

void ProductSearchKeys::follow()
{
    // Loading and failed states hold no products: the keys are those of no product.
    update(m_base->state().listOrEmpty());
    Q_EMIT updated();
}

void ProductSearchKeys::update(const QList<Product> &next)
{
    const QList<Product> previous = std::exchange(m_products, next);
    const QList<Entry> previousEntries = std::exchange(m_entries, {});
    m_entries.reserve(next.size());
    m_lastRecomputed = 0;

    // Positions of the previous list that the walk passed over, and the ids it met by look-up:
    // a passed product that is not met again has left the list.
    QList<qsizetype> passed;
    QSet<QString> lookedUp;
    qsizetype j = 0;
    for (const Product &product : next) {
        if (j < previous.size() && sameKeys(product, previous[j])) {
            m_entries.append(previousEntries[j]);
            ++j;
            continue;
        }
        bool inStep = false;
        for (qsizetype k = 1; k <= kLookAhead && j + k < previous.size(); ++k) {
            if (!sameKeys(product, previous[j + k]))
                continue;
            for (qsizetype skipped = j; skipped < j + k; ++skipped)
                passed.append(skipped);
            m_entries.append(previousEntries[j + k]);
            j += k + 1;
            inStep = true;
            break;
        }
        if (inStep)
            continue;
        if (!product.id) {
            m_entries.append(makeEntry(product));
            ++m_lastRecomputed;
            continue;
        }
        lookedUp.insert(*product.id);
        const auto made = m_byId.constFind(*product.id);
        if (made != m_byId.cend() && made->name == product.name && made->barcode == product.barcode) {
            m_entries.append(made->entry);
            continue;
        }
        Entry entry = makeEntry(product);
        ++m_lastRecomputed;
        m_byId.insert(*product.id, Made{product.name, product.barcode, entry});
        m_entries.append(std::move(entry));
    }
    for (qsizetype rest = j; rest < previous.size(); ++rest)
        passed.append(rest);
    for (qsizetype position : std::as_const(passed)) {
        const std::optional<QString> &id = previous[position].id;
        if (id && !lookedUp.contains(*id))
            m_byId.remove(*id);
    }
}

} // namespace norvale
