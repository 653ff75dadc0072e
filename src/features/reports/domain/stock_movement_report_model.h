#pragma once

#include "core/base/timestamp.h"
#include "features/inventory/domain/inventory_movement.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace norvale {

// The window a person asked for; an absent bound takes the report's default.
struct StockMovementFilter {
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;

    // Replaces the bounds given, keeps the others; a bound can't be cleared through it.
    StockMovementFilter copyWith(std::optional<QDateTime> start, std::optional<QDateTime> end) const
    {
        StockMovementFilter next = *this;
        if (start)
            next.startDate = std::move(start);
        if (end)
            next.endDate = std::move(end);
        return next;
    }
};

// One movement of the window with its product's display name, code, category and unit.
struct StockMovementEntry {
    static inline const QString kNoCategory = QStringLiteral("بدون فئة");

    QString id;
    QString productId;
    QString productName;
    std::optional<QString> barcode;
    QString category;
    InventoryMovementType type = InventoryMovementType::adjustmentOut;
    int quantityChange = 0;
    int stockBefore = 0;
    int stockAfter = 0;
    std::optional<QString> unit;
    Timestamp timestamp;
    // "N/A" when the movement has none.
    QString userId;
    std::optional<QString> notes;
    std::optional<QString> relatedSaleId;
    std::optional<QString> relatedPurchaseOrderId;
    std::optional<QString> relatedReturnId;
    std::optional<QString> reasonCode;

    // The screen's and the spreadsheet's label: a downward adjustment reads by its reason.
    QString typeDescription() const;
    // The CSV's label of the same type.
    QString csvLabel() const;
    // The sale, else the purchase order, else the return; "-" without any.
    QString reference() const;
};

// A group of entries under one key, in order of first appearance.
template<typename Key>
using StockMovementGroups = QList<std::pair<Key, QList<StockMovementEntry>>>;

class StockMovementReportBuilder;

// The window's movements, newest first, with their four figures and two groupings.
struct StockMovementReport {
    int totalMovements = 0;
    int totalIncrease = 0;
    int totalDecrease = 0;
    int netChange = 0;
    QList<StockMovementEntry> movements;
    StockMovementGroups<QString> movementsByProduct;
    StockMovementGroups<InventoryMovementType> movementsByType;

    static StockMovementReportBuilder builder();
};

class StockMovementReportBuilder {
public:
    // A change above 0 counts in, any other its size out (0 moves no sum but is a movement).
    void addMovement(StockMovementEntry entry);
    StockMovementReport build() const;

private:
    QList<StockMovementEntry> m_entries;
    StockMovementGroups<QString> m_byProduct;
    StockMovementGroups<InventoryMovementType> m_byType;
    QHash<QString, qsizetype> m_productAt;
    QHash<int, qsizetype> m_typeAt;
    int m_increase = 0;
    int m_decrease = 0;
};

} // namespace norvale
