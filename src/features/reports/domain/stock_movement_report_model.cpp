/*
 * Collects stock movements into a report. The builder takes them one at a time, keeps running sums
 * of the increases and decreases, and files every entry in a flat list and in two groupings, by
 * product and by type. build() copies that state into a report and derives the net change from the
 * two sums. Each entry can also give its own Arabic labels and the id it refers to.
 */
#include "features/reports/domain/stock_movement_report_model.h"

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

template<typename Key, typename IndexKey>
void appendTo(StockMovementGroups<Key> &groups, QHash<IndexKey, qsizetype> &at, const Key &key, IndexKey indexKey,
              const StockMovementEntry &entry)
{
    // The hash holds each key's position in the group list, which is what keeps first-appearance
    // order without a search. Groups may therefore only be appended, never removed or reordered.
    auto found = at.constFind(indexKey);
    if (found == at.cend()) {
        // The size before the append is the new group's index: the third new product gets 2.
        at.insert(indexKey, groups.size());
        groups.append({key, {entry}});
        return;
    }
    groups[*found].second.append(entry);
}

} // namespace

QString StockMovementEntry::typeDescription() const
{
    switch (type) {
    case InventoryMovementType::purchase:
        return u"مشتريات"_s;
    case InventoryMovementType::sale:
        return u"مبيعات"_s;
    case InventoryMovementType::adjustmentIn:
        return u"تعديل (زيادة)"_s;
    case InventoryMovementType::adjustmentOut:
        if (reasonCode == u"expired"_s)
            return u"إتلاف (منتهي الصلاحية)"_s;
        if (reasonCode == u"damage"_s)
            return u"إتلاف (تالف)"_s;
        return u"تعديل (نقص)"_s;
    case InventoryMovementType::initialStock:
        return u"مخزون مبدئي"_s;
    case InventoryMovementType::recount:
        return u"إعادة جرد"_s;
    case InventoryMovementType::returnIn:
        return u"مرتجع"_s;
    }
    return QString();
}

QString StockMovementEntry::csvLabel() const
{
    switch (type) {
    case InventoryMovementType::purchase:
        return u"شراء"_s;
    case InventoryMovementType::sale:
        return u"بيع"_s;
    case InventoryMovementType::adjustmentIn:
        return u"تعديل إيجابي"_s;
    case InventoryMovementType::adjustmentOut:
        return u"تعديل سلبي"_s;
    case InventoryMovementType::initialStock:
        return u"مخزون مبدئي"_s;
    case InventoryMovementType::recount:
        return u"إعادة جرد"_s;
    case InventoryMovementType::returnIn:
        return u"مرتجع"_s;
    }
    return QString();
}

QString StockMovementEntry::reference() const
{
    // Tests presence, not content: an id that is present but empty still wins over the ones below.
    if (relatedSaleId)
        return *relatedSaleId;
    if (relatedPurchaseOrderId)
        return *relatedPurchaseOrderId;
    if (relatedReturnId)
        return *relatedReturnId;
    return u"-"_s;
}

StockMovementReportBuilder StockMovementReport::builder()
{
    return StockMovementReportBuilder();
}

void StockMovementReportBuilder::addMovement(StockMovementEntry entry)
{
    if (entry.quantityChange > 0)
        m_increase += entry.quantityChange;
    else
        m_decrease += std::abs(entry.quantityChange);
    // Both groupings copy the entry, so the move into the flat list has to come last.
    appendTo(m_byProduct, m_productAt, entry.productId, entry.productId, entry);
    appendTo(m_byType, m_typeAt, entry.type, int(entry.type), entry);
    m_entries.append(std::move(entry));
}

StockMovementReport StockMovementReportBuilder::build() const
{
    StockMovementReport report;
    report.movements = m_entries;
    report.movementsByProduct = m_byProduct;
    report.movementsByType = m_byType;
    report.totalMovements = int(m_entries.size());
    report.totalIncrease = m_increase;
    report.totalDecrease = m_decrease;
    // Changes of +10, -3 and 0 give 10 in, 3 out and a net of 7, over three movements.
    report.netChange = m_increase - m_decrease;
    return report;
}

} // namespace norvale
