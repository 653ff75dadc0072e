#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QVariant>
#include <QString>
#include <QVariantMap>

#include <array>
#include <optional>

namespace norvale {

class DocumentSnapshot;

// What moved stock. The order is the order in which a stored type is matched.
enum class InventoryMovementType { purchase, sale, adjustmentIn, adjustmentOut, initialStock, recount, returnIn };

// The value's bare name ("adjustmentIn").
QString inventoryMovementTypeName(InventoryMovementType type);
// The stored text: "InventoryMovementType." and the bare name.
QString inventoryMovementTypeText(InventoryMovementType type);
// The stored text read back: the full text, or a bare name as another writer may have stored it;
// anything else (other text, not text, absent) is adjustmentOut.
InventoryMovementType inventoryMovementTypeFromText(const QVariant &stored);

// One change of a product's (or a variant's) stock: the cloud's shops/{shopId}/products/
// {productId}/inventoryMovements/{id}, and the local box "inventory_movements" (<shopId>_<id>,
// holding toFirestore with the timestamp as a Timestamp). Movements are only ever added.
struct InventoryMovement {
    std::optional<QString> id;
    QString productId;
    std::optional<QString> variantId;
    QString shopId;
    InventoryMovementType type = InventoryMovementType::adjustmentOut;
    int quantityChange = 0;  // in internal units; 0 only for a recount
    int stockBefore = 0;     // of the variant when one is set, else of the product
    int stockAfter = 0;      // stockBefore + quantityChange
    Timestamp timestamp;
    std::optional<QString> userId;
    std::optional<QString> notes;
    std::optional<QString> relatedSaleId;
    std::optional<QString> relatedReturnId;
    std::optional<QString> relatedPurchaseOrderId;
    std::optional<QString> relatedSupplierId;
    std::optional<QString> relatedBulkAdjustmentId;
    std::optional<QString> reasonCode;
    std::optional<QString> purchaseCurrency;
    std::optional<double> unitCostInPurchaseCurrency;
    std::optional<double> unitCostInPrimaryCurrency;
    std::optional<double> exchangeRate;
    std::optional<QString> unit;

    QDateTime timestampDate() const { return timestamp.toDateTime(); }

    // The cloud map: the seven keys productId, shopId, type (full text), quantityChange,
    // stockBefore, stockAfter and timestamp (a Timestamp), then each optional field only when set.
    // Without "id".
    QVariantMap toFirestore() const;
    // The plain map: "id", the seven keys with "timestamp" as ISO text of Iraq time without zone,
    // the twelve fields from "userId" to "exchangeRate" always (null when absent), "variantId" and
    // "unit" only when set.
    QVariantMap toMap() const;

    // Either map form, with the id given (never the map's). Throws FormatError when "productId"
    // or "shopId" is not text, a quantity is missing or not a number, or an optional field holds
    // the wrong kind. A timestamp that can't be read, or none, reads as `clock`'s now.
    static InventoryMovement fromMap(const QVariantMap &map, const QString &id, const Clock &clock = Clock::system());
    // A cloud document; one without data throws CloudError "unknown".
    static InventoryMovement fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());
    // The instant a stored "timestamp" holds, as the reader reads it; none when it can't be read.
    static std::optional<Timestamp> storedTimestamp(const QVariant &value);
    // The one reader of both.
    static InventoryMovement _fromMap(const QString &id, const QVariantMap &map, const Clock &clock = Clock::system());
};

// Reads a stored movement one field at a time, as InventoryMovement::fromMap reads the whole map,
// for a reader that walks the stored bytes without building the map: the same rules and errors,
// field by field. A field given twice counts with its last value, as in a map.
class InventoryMovementFieldReader {
public:
    static constexpr int kKeptFields = 21;

    // The field a stored name (in UTF-8) is; -1 for a name a movement does not read, whose value
    // need not be decoded.
    static int fieldOf(QByteArrayView utf8Name);
    // The stored value of a field fieldOf named.
    void set(int field, QVariant value);
    // The movement with `id` as its id. Throws FormatError as fromMap.
    InventoryMovement finish(const QString &id, const Clock &clock = Clock::system()) const;

private:
    std::array<QVariant, kKeptFields> m_values;
};

} // namespace norvale
