/*
 * Keeps the consumed cost of each sale summed per shop, so a caller gets a shop's costs without
 * going through the stored rows again. costBySale builds the sums on first use and again when the
 * store hands out a different box; in between, the box's change events reach apply, which takes
 * out a key's old row and adds the new one. m_rows remembers what each key contributed, and
 * m_costs and m_rowCounts must change together with it.
 */
#include "features/reports/application/consumed_cost_index.h"

#include "core/base/parallel_slices.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"

#include <QLoggingCategory>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcConsumedCostIndex, "norvale.reports.consumed_cost_index")

namespace norvale {

namespace {

// These are the fields apply reads. One it comes to need must be added here too, or rows decoded
// from stored bytes would lack it.
const QStringList kFields{u"saleId"_s, u"quantityConsumed"_s, u"costAtTimeOfConsumption"_s};

// A missing or unreadable number makes the row's cost 0, but the row still counts for its sale.
double number(const QVariant &value)
{
    bool ok = false;
    const double n = value.toDouble(&ok);
    return ok ? n : 0;
}

} // namespace

ConsumedCostIndex::ConsumedCostIndex(LocalStorageService &store) : m_store(store) {}

ConsumedCostIndex::~ConsumedCostIndex() = default;

ConsumedCostIndex &ConsumedCostIndex::of(LocalStorageService &store)
{
    return store.attachment<ConsumedCostIndex>([&store] { return std::make_unique<ConsumedCostIndex>(store); });
}

// The key must not be present yet, or its old cost would stay in the sum. The row is moved last
// because the sums read it first.
void ConsumedCostIndex::add(const QString &key, Row row)
{
    m_costs[row.shopId][row.saleId] += row.cost;
    ++m_rowCounts[row.shopId][row.saleId];
    m_rows.insert(key, std::move(row));
}

void ConsumedCostIndex::remove(const QString &key)
{
    const auto it = m_rows.constFind(key);
    if (it == m_rows.constEnd())
        return;
    QHash<QString, double> &costs = m_costs[it->shopId];
    QHash<QString, int> &counts = m_rowCounts[it->shopId];
    // A sale whose rows are all gone has no entry, as if never costed by rows.
    if (--counts[it->saleId] <= 0) {
        counts.remove(it->saleId);
        costs.remove(it->saleId);
    } else {
        costs[it->saleId] -= it->cost;
    }
    // Erased last, since the steps above still read the row through the iterator.
    m_rows.erase(it);
}

void ConsumedCostIndex::apply(const QString &key, const QVariant &value, bool deleted)
{
    // Without this an update would count twice: a row going from 30 to 50 would leave 80.
    remove(key);
    if (deleted || value.typeId() != QMetaType::QVariantMap)
        return;
    // The shop id is everything before the last underscore, so it may contain underscores itself:
    // a_b_7 belongs to shop a_b.
    const qsizetype cut = key.lastIndexOf(u'_');
    if (cut <= 0)
        return;
    const QVariantMap map = value.toMap();
    const QString saleId = map.value(u"saleId"_s).toString();
    if (saleId.isEmpty())
        return;
    add(key, Row{key.left(cut), saleId,
                 number(map.value(u"quantityConsumed"_s)) * number(map.value(u"costAtTimeOfConsumption"_s))});
}

void ConsumedCostIndex::rebuild(const std::shared_ptr<Box> &box)
{
    m_rows.clear();
    m_costs.clear();
    m_rowCounts.clear();
    // Replacing the watcher drops the connection to the previous box.
    m_watch = std::make_unique<QObject>();
    QObject::connect(box.get(), &Box::changed, m_watch.get(),
                     [this](const BoxEvent &event) { apply(event.key, event.value, event.deleted); });
    m_rows.reserve(box->size());
    // Entries the box has not decoded are read field by field from their stored bytes, on
    // several threads: after a start that is every one of hundreds of thousands of rows.
    struct Pending {
        QString key;
        QByteArray encoded;
        std::optional<QVariantMap> fields;
        bool unreadable = false;
    };
    std::vector<Pending> pending;
    box->forEachStored([&](const QString &key, const QVariant &value, const QByteArray &encoded) {
        if (value.isValid())
            apply(key, value, false);
        else
            pending.push_back({key, encoded, std::nullopt, false});
    });
    const Box &stored = *box;
    // Each thread writes only its own entries of pending, which no longer grows; the shared sums
    // are touched afterwards, on the calling thread.
    forEachSlice(pending.size(), [&pending, &stored](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            try {
                pending[i].fields = stored.decodeStoredFields(pending[i].encoded, kFields);
            } catch (...) {
                // Caught per row, so one bad row does not cost the rest of its slice.
                pending[i].unreadable = true;
            }
        }
    });
    for (const Pending &entry : pending) {
        if (entry.unreadable)
            qCWarning(lcConsumedCostIndex) << "left out unreadable consumed row" << entry.key;
        else if (entry.fields)
            apply(entry.key, *entry.fields, false);
    }
    // Set last, so a rebuild that throws is tried again on the next call.
    m_box = box;
}

QHash<QString, double> ConsumedCostIndex::costBySale(const QString &shopId)
{
    const std::shared_ptr<Box> box = m_store.box(kBox);
    // An empty result would look like sales without consumed cost, so the failure is thrown.
    if (!box)
        throw std::runtime_error("the consumed cost rows can't be opened");
    if (m_box.lock() != box)
        rebuild(box);
    return m_costs.value(shopId);
}

} // namespace norvale
