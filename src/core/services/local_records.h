#pragma once

#include "core/base/timestamp.h"
#include "features/brands/domain/brand.h"
#include "features/cash_drawer/domain/cash_drawer_session.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/categories/domain/category.h"
#include "features/clients/domain/client.h"
#include "features/discounts/domain/discount.h"
#include "features/deposits/domain/owner_transaction.h"
#include "features/employees/domain/employee.h"
#include "features/expenses/domain/expense_record.h"
#include "features/inventory/domain/consumed_cost_layer.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/inventory/domain/inventory_count_session.h"
#include "features/inventory/domain/inventory_movement.h"
#include "features/products/domain/product.h"
#include "features/sales/domain/sale.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace norvale {

// How one kind of record is written to its box and read back. `fromStored` receives the
// text-keyed copy of the stored map and the id the operation supplies (none when the stored map
// carries its own), and throws to reject an entry it can't read.
template<typename Record>
struct RecordCodec {
    QVariantMap (*toStored)(const Record &record);
    Record (*fromStored)(QVariantMap stored, const std::optional<QString> &id);
    QString (*idOf)(const Record &record);
};

// The record forms the local store keeps. Until a subsystem brings its record type, its records
// travel as their map form (a QVariantMap holding "id"); the subsystem then replaces `Record` and
// the functions of its form with the type's own conversions, and every store operation follows.
namespace record_forms {
// Shared building blocks of the map forms.
QVariantMap storedAsIs(const QVariantMap &record);
QVariantMap storedWithoutId(const QVariantMap &record);
QVariantMap readAsIs(QVariantMap stored, const std::optional<QString> &id);
QVariantMap readWithId(QVariantMap stored, const std::optional<QString> &id);
QVariantMap readWithIdWhenMissing(QVariantMap stored, const std::optional<QString> &id);
QString idField(const QVariantMap &record);

// The instant of a stored date: a Timestamp, a QDateTime, integer milliseconds since the epoch,
// ISO-8601 text or the {"@type": "Timestamp", "value": ISO} marker; none when unreadable.
std::optional<Timestamp> readInstant(const QVariant &value);
// Throws FormatError unless `key` holds text.
void requireText(const QVariantMap &map, const char16_t *key, const char *kind);
} // namespace record_forms

using MapRecord = QVariantMap;

struct PlainMapForm {
    using Record = MapRecord;
    static const RecordCodec<Record> codec;                 // copies as stored
    static const RecordCodec<Record> codecWithIdWhenMissing;  // "id" from the key when absent
};

struct ProductForm {
    using Record = Product;  // stored as Product.toFirestore: no "id"
    static const RecordCodec<Record> codec;
    static QString id(const Record &r) { return r.id.value_or(QString()); }
    static bool isDeleted(const Record &r) { return r.isDeleted; }
};

struct SaleForm {
    using Record = Sale;  // stored as Sale.toMap, read with the key's id
    static const RecordCodec<Record> codec;
};

struct ClientForm {
    using Record = Client;  // stored as Client.toMap, read with the key's id
    static const RecordCodec<Record> codec;
    // The zero timestamp means the creation time is unknown.
    static bool hasUnknownCreatedAt(const Record &r) { return r.createdAt == Timestamp(); }
    // `fresh` with the stored opening-balance details when it has none, and the stored creation
    // time when its own is unknown.
    static Record withMergedFields(Record fresh, const Record &stored);
};

struct CostLayerForm {
    using Record = CostLayer;  // CostLayer.toMap, "id" included
    static const RecordCodec<Record> codec;
    static QString shopId(const Record &r) { return r.shopId; }
    static QString purchaseOrderId(const Record &r) { return r.purchaseOrderId; }
};

struct ConsumedCostLayerForm {
    using Record = ConsumedCostLayer;  // ConsumedCostLayer.toFirestore: no "id"
    static const RecordCodec<Record> codec;
};

struct InventoryMovementForm {
    using Record = InventoryMovement;  // stored as InventoryMovement.toFirestore, read with the key's id
    static const RecordCodec<Record> codec;
    static QString shopId(const Record &r) { return r.shopId; }
    static QString relatedPurchaseOrderId(const Record &r) { return r.relatedPurchaseOrderId.value_or(QString()); }
};

struct InventoryCountSessionForm {
    using Record = InventoryCountSession;  // InventoryCountSession.toLocalMap, "id" included
    static const RecordCodec<Record> codec;
};

struct BrandForm {
    using Record = Brand;  // Brand.toMap, read with the key's id
    static const RecordCodec<Record> codec;
    static bool isActive(const Record &r) { return r.isActive; }
    static QString name(const Record &r) { return r.name; }
};

struct CategoryForm {
    using Record = Category;  // Category.toMap, read with the key's id
    static const RecordCodec<Record> codec;
};

struct DiscountForm {
    using Record = Discount;  // stored as Discount.toJson, "id" included
    static const RecordCodec<Record> codec;
};

struct SupplierForm {
    using Record = MapRecord;  // Supplier.toMap
    static const RecordCodec<Record> codec;
};

struct PurchaseOrderForm {
    using Record = MapRecord;  // PurchaseOrder.toFirestore: no "id"
    static const RecordCodec<Record> codec;
};

struct EmployeeForm {
    using Record = Employee;  // stored as Employee.toFirestore, read with the key's id
    static const RecordCodec<Record> codec;
};

struct ExpenseForm {
    using Record = ExpenseRecord;  // ExpenseRecord.toMap, read with the key's id
    static const RecordCodec<Record> codec;
};

struct OwnerTransactionForm {
    using Record = OwnerTransaction;  // OwnerTransaction.toMap: no "id"; read with the key's id
    static const RecordCodec<Record> codec;
};

struct CashDrawerSessionForm {
    using Record = CashDrawerSession;  // CashDrawerSession.toJson, "id" included
    static const RecordCodec<Record> codec;
    static QString id(const Record &r) { return r.id.value_or(QString()); }
    static QString shopId(const Record &r) { return r.shopId; }
    static bool isOpen(const Record &r) { return r.status == CashDrawerStatus::open; }
    static bool isClosed(const Record &r) { return r.status == CashDrawerStatus::closed; }
};

struct CashMovementForm {
    using Record = CashMovement;  // CashMovement.toMap: no "id"
    static const RecordCodec<Record> codec;
    static QString shopId(const Record &r) { return r.shopId; }
    static QString sessionId(const Record &r) { return r.sessionId; }
    static std::optional<Timestamp> createdAt(const Record &r) { return r.createdAt; }
};

struct OnlineOrderForm {
    using Record = MapRecord;  // OnlineOrder.toLocalStorageMap: no "id"
    static const RecordCodec<Record> codec;
    static QString id(const Record &r) { return record_forms::idField(r); }
    static QString shopId(const Record &r) { return r.value(QStringLiteral("shopId")).toString(); }
    static std::optional<Timestamp> createdAt(const Record &r)
    {
        return record_forms::readInstant(r.value(QStringLiteral("createdAt")));
    }
};

} // namespace norvale
