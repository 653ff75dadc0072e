#include "core/services/local_records.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace norvale {

namespace record_forms {

QVariantMap storedAsIs(const QVariantMap &record)
{
    return record;
}

QVariantMap storedWithoutId(const QVariantMap &record)
{
    QVariantMap stored = record;
    stored.remove(u"id"_s);
    return stored;
}

QVariantMap readAsIs(QVariantMap stored, const std::optional<QString> &)
{
    return stored;
}

QVariantMap readWithId(QVariantMap stored, const std::optional<QString> &id)
{
    if (id)
        stored.insert(u"id"_s, *id);
    return stored;
}

QVariantMap readWithIdWhenMissing(QVariantMap stored, const std::optional<QString> &id)
{
    if (id && !stored.contains(u"id"_s))
        stored.insert(u"id"_s, *id);
    return stored;
}

QString idField(const QVariantMap &record)
{
    return record.value(u"id"_s).toString();
}

std::optional<Timestamp> readInstant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? std::optional(Timestamp::fromDateTime(value.toDateTime())) : std::nullopt;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Timestamp::fromMillis(value.toLongLong());
    case QMetaType::QString:
        return Timestamp::fromIso(value.toString());
    case QMetaType::QVariantMap: {
        const QVariantMap marker = value.toMap();
        if (marker.value(u"@type"_s).toString() == u"Timestamp"_s)
            return Timestamp::fromIso(marker.value(u"value"_s).toString());
        return std::nullopt;
    }
    default:
        if (value.metaType() == QMetaType::fromType<Timestamp>())
            return value.value<Timestamp>();
        return std::nullopt;
    }
}

void requireText(const QVariantMap &map, const char16_t *key, const char *kind)
{
    const QVariant value = map.value(QString::fromUtf16(key));
    if (value.typeId() != QMetaType::QString)
        throw FormatError(QString::fromLatin1(kind) + u": the field "_s + QString::fromUtf16(key) + u" must be text"_s);
}

} // namespace record_forms

using namespace record_forms;

namespace {
QString mapId(const QVariantMap &record)
{
    return idField(record);
}

QVariantMap storedProduct(const Product &product)
{
    return product.toFirestore();
}

Product readProduct(QVariantMap stored, const std::optional<QString> &id)
{
    return Product::fromMap(stored, id);
}

QString productId(const Product &product)
{
    return product.id.value_or(QString());
}

QVariantMap storedCostLayer(const CostLayer &layer)
{
    return layer.toMap();
}

CostLayer readCostLayer(QVariantMap stored, const std::optional<QString> &id)
{
    return CostLayer::fromMap(stored, id);
}

QString costLayerId(const CostLayer &layer)
{
    return layer.id.value_or(QString());
}

QVariantMap storedConsumedCostLayer(const ConsumedCostLayer &row)
{
    return row.toFirestore();
}

ConsumedCostLayer readConsumedCostLayer(QVariantMap stored, const std::optional<QString> &id)
{
    return ConsumedCostLayer::fromMap(stored, id.value_or(QString()));
}

QString consumedCostLayerId(const ConsumedCostLayer &row)
{
    return row.id;
}

QVariantMap storedMovement(const InventoryMovement &movement)
{
    return movement.toFirestore();
}

InventoryMovement readMovement(QVariantMap stored, const std::optional<QString> &id)
{
    return InventoryMovement::fromMap(stored, id.value_or(QString()));
}

QString movementId(const InventoryMovement &movement)
{
    return movement.id.value_or(QString());
}

QVariantMap storedCount(const InventoryCountSession &session)
{
    return session.toLocalMap();
}

InventoryCountSession readCount(QVariantMap stored, const std::optional<QString> &id)
{
    return InventoryCountSession::fromLocalMap(stored, id, Clock::system());
}

QString countId(const InventoryCountSession &session)
{
    return session.id;
}

QVariantMap storedEmployee(const Employee &employee)
{
    return employee.toFirestore();
}

Employee readEmployee(QVariantMap stored, const std::optional<QString> &id)
{
    // The id is the key's id part; the entry's own "id" is not read.
    return Employee::fromMap(stored, id.value_or(QString()));
}

QString employeeId(const Employee &employee)
{
    return employee.id;
}

QVariantMap storedSession(const CashDrawerSession &session)
{
    return session.toJson();
}

CashDrawerSession readSession(QVariantMap stored, const std::optional<QString> &)
{
    return CashDrawerSession::fromJson(stored);
}

QString sessionId(const CashDrawerSession &session)
{
    return session.id.value_or(QString());
}

QVariantMap storedCashMovement(const CashMovement &movement)
{
    return movement.toMap();
}

CashMovement readCashMovement(QVariantMap stored, const std::optional<QString> &id)
{
    return CashMovement::fromMap(stored, id);
}

QString cashMovementId(const CashMovement &movement)
{
    return movement.id.value_or(QString());
}

QVariantMap storedBrand(const Brand &brand)
{
    return brand.toMap();
}

Brand readBrand(QVariantMap stored, const std::optional<QString> &id)
{
    return Brand::fromMap(stored, id.value_or(stored.value(u"id"_s).toString()));
}

QString brandId(const Brand &brand)
{
    return brand.id;
}

QVariantMap storedCategory(const Category &category)
{
    return category.toMap();
}

Category readCategory(QVariantMap stored, const std::optional<QString> &id)
{
    return id ? Category::fromMap(*id, stored) : Category::fromMap(stored);
}

QString categoryId(const Category &category)
{
    return category.id;
}

QVariantMap storedSale(const Sale &sale)
{
    return sale.toMap();
}

Sale readSale(QVariantMap stored, const std::optional<QString> &id)
{
    // The id is the key's id part, whatever the entry's own "id" says.
    if (id)
        stored.insert(u"id"_s, *id);
    return Sale::fromMap(stored);
}

QString saleId(const Sale &sale)
{
    return sale.id.value_or(QString());
}

QVariantMap storedClient(const Client &client)
{
    return client.toMap();
}

Client readClient(QVariantMap stored, const std::optional<QString> &id)
{
    // The id is the key's id part; the entry's own "id" is not read.
    return Client::fromMap(stored, id);
}

QString clientId(const Client &client)
{
    return client.id.value_or(QString());
}

QVariantMap storedDiscount(const Discount &discount)
{
    return discount.toJson();
}

Discount readDiscount(QVariantMap stored, const std::optional<QString> &)
{
    return Discount::fromJson(stored);
}

QString discountId(const Discount &discount)
{
    return discount.id;
}

QVariantMap storedExpense(const ExpenseRecord &expense)
{
    return expense.toMap();
}

ExpenseRecord readExpense(QVariantMap stored, const std::optional<QString> &id)
{
    return ExpenseRecord::fromMap(stored, id.value_or(QString()));
}

QString expenseId(const ExpenseRecord &expense)
{
    return expense.id;
}

QVariantMap storedOwnerTransaction(const OwnerTransaction &transaction)
{
    return transaction.toMap();
}

OwnerTransaction readOwnerTransaction(QVariantMap stored, const std::optional<QString> &id)
{
    return OwnerTransaction::fromMap(stored, id.value_or(QString()));
}

QString ownerTransactionId(const OwnerTransaction &transaction)
{
    return transaction.id;
}

QVariantMap readOnlineOrder(QVariantMap stored, const std::optional<QString> &id)
{
    stored = readWithId(std::move(stored), id);
    requireText(stored, u"shopId", "online order");
    return stored;
}

QVariantMap readSupplier(QVariantMap stored, const std::optional<QString> &id)
{
    stored = readWithId(std::move(stored), id);
    requireText(stored, u"name", "supplier");
    return stored;
}
} // namespace

constinit const RecordCodec<MapRecord> PlainMapForm::codec{storedAsIs, readAsIs, mapId};
constinit const RecordCodec<MapRecord> PlainMapForm::codecWithIdWhenMissing{storedAsIs, readWithIdWhenMissing, mapId};
constinit const RecordCodec<Product> ProductForm::codec{storedProduct, readProduct, productId};
constinit const RecordCodec<Sale> SaleForm::codec{storedSale, readSale, saleId};
constinit const RecordCodec<Client> ClientForm::codec{storedClient, readClient, clientId};
constinit const RecordCodec<CostLayer> CostLayerForm::codec{storedCostLayer, readCostLayer, costLayerId};
constinit const RecordCodec<ConsumedCostLayer> ConsumedCostLayerForm::codec{storedConsumedCostLayer, readConsumedCostLayer,
                                                                          consumedCostLayerId};
constinit const RecordCodec<InventoryMovement> InventoryMovementForm::codec{storedMovement, readMovement, movementId};
constinit const RecordCodec<InventoryCountSession> InventoryCountSessionForm::codec{storedCount, readCount, countId};
constinit const RecordCodec<Brand> BrandForm::codec{storedBrand, readBrand, brandId};
constinit const RecordCodec<Category> CategoryForm::codec{storedCategory, readCategory, categoryId};
constinit const RecordCodec<Discount> DiscountForm::codec{storedDiscount, readDiscount, discountId};
constinit const RecordCodec<MapRecord> SupplierForm::codec{storedAsIs, readSupplier, mapId};
constinit const RecordCodec<MapRecord> PurchaseOrderForm::codec{storedWithoutId, readWithId, mapId};
constinit const RecordCodec<Employee> EmployeeForm::codec{storedEmployee, readEmployee, employeeId};
constinit const RecordCodec<ExpenseRecord> ExpenseForm::codec{storedExpense, readExpense, expenseId};
constinit const RecordCodec<OwnerTransaction> OwnerTransactionForm::codec{storedOwnerTransaction, readOwnerTransaction,
                                                                          ownerTransactionId};
constinit const RecordCodec<CashDrawerSession> CashDrawerSessionForm::codec{storedSession, readSession, sessionId};
constinit const RecordCodec<CashMovement> CashMovementForm::codec{storedCashMovement, readCashMovement,
                                                                   cashMovementId};
constinit const RecordCodec<MapRecord> OnlineOrderForm::codec{storedWithoutId, readOnlineOrder, mapId};

ClientForm::Record ClientForm::withMergedFields(Record fresh, const Record &stored)
{
    if (!fresh.openingBalanceDetails)
        fresh.openingBalanceDetails = stored.openingBalanceDetails;
    if (hasUnknownCreatedAt(fresh))
        fresh.createdAt = stored.createdAt;
    return fresh;
}

} // namespace norvale
