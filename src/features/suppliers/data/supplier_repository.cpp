#include "features/suppliers/data/supplier_repository.h"

#include "core/config/cloud_providers.h"
#include "core/data/saga_scope.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "shared/utils/phone_utils.h"
#include "shared/utils/white_space.h"

#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSuppliers, "norvale.suppliers.repository")

namespace norvale {

namespace {

QVariantMap serverTimeMarker()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

QVariantMap incrementBy(double amount)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, amount}};
}

bool isArabicMark(char16_t c)
{
    return (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06ED);
}

bool containsFolded(const std::optional<QString> &field, const QString &query)
{
    return field && field->toLower().contains(query);
}

std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = white_space::trim(text);
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

} // namespace

SupplierRepository::SupplierRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                                       UnifiedArabicIdGenerator &ids, RepositoryEnvironment environment)
    : SupplierRepository(database, localStorage, sync, ids, nullptr, environment)
{
}

SupplierRepository::SupplierRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                                       UnifiedArabicIdGenerator &ids, std::shared_ptr<CashDrawerRepository> cash,
                                       RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, nullptr, environment), m_ids(ids), m_cash(std::move(cash))
{
}

QList<Supplier> SupplierRepository::storedSuppliers(const QString &shopId) const
{
    QList<Supplier> suppliers;
    for (const QVariantMap &stored : localStorage().getAllSuppliers(shopId)) {
        try {
            suppliers.append(Supplier::fromMap(stored, stored.value(u"id"_s).toString()));
        } catch (const std::exception &e) {
            qCWarning(lcSuppliers) << "unreadable supplier left out:" << e.what();
        }
    }
    return suppliers;
}

QCoro::Task<QList<Supplier>> SupplierRepository::searchSuppliers(QString query, QString shopId) const
{
    try {
        const QList<Supplier> all = storedSuppliers(shopId);
        const QString wanted = white_space::trim(query).toLower();
        if (wanted.isEmpty())
            co_return all;
        QList<Supplier> found;
        for (const Supplier &s : all) {
            if (s.name.toLower().contains(wanted) || containsFolded(s.phoneNumber, wanted)
                || containsFolded(s.email, wanted))
                found.append(s);
        }
        co_return found;
    } catch (const std::exception &e) {
        qCWarning(lcSuppliers) << "supplier search failed:" << e.what();
        co_return QList<Supplier>();
    }
}

QCoro::Task<std::optional<Supplier>> SupplierRepository::getSupplierById(QString shopId, QString supplierId) const
{
    const std::optional<QVariantMap> stored = localStorage().getSupplier(shopId, supplierId);
    if (!stored)
        co_return std::nullopt;
    co_return Supplier::fromMap(*stored, supplierId);
}

QCoro::Task<std::optional<Supplier>> SupplierRepository::getSupplier(QString shopId, QString supplierId) const
{
    co_return co_await getSupplierById(shopId, supplierId);
}

QString SupplierRepository::toCanonicalKey(const std::optional<QString> &code, const QString &name,
                                           const std::optional<QString> &phone)
{
    if (code) {
        const QString c = white_space::trim(*code).toLower();
        if (!c.isEmpty())
            return u"code:"_s + c;
    }
    if (phone) {
        QString digits = PhoneUtils::canonical(phone).value_or(QString());
        if (digits.isEmpty()) {
            for (QChar ch : *phone)
                if (ch >= u'0' && ch <= u'9')
                    digits.append(ch);
        }
        if (!digits.isEmpty())
            return u"phone:"_s + digits;
    }
    QString folded = name.toLower();
    folded.removeIf([](QChar c) { return isArabicMark(c.unicode()); });
    return u"name:"_s + white_space::fold(folded);
}

QString SupplierRepository::keyDocumentId(const QString &key)
{
    QString id = key;
    for (QChar &c : id) {
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-'))
            c = u'_';
    }
    return id;
}

QCoro::Task<QString> SupplierRepository::ensureSupplierByKey(QString key, SupplierInput input) const
{
    for (const Supplier &stored : storedSuppliers(input.shopId)) {
        if (stored.id && toCanonicalKey(std::nullopt, stored.name, stored.phoneNumber) == key)
            co_return *stored.id;
    }

    const Timestamp now = clock().now();
    Supplier supplier;
    supplier.id = m_ids.generateId(DocumentType::supplier);
    supplier.name = white_space::trim(input.name);
    supplier.phoneNumber = trimmedOrNone(input.phone);
    supplier.email = trimmedOrNone(input.email);
    supplier.address = trimmedOrNone(input.address);
    supplier.notes = trimmedOrNone(input.notes);
    supplier.createdAt = now;
    supplier.updatedAt = now;

    QVariantMap queued = supplier.toFirestore();
    queued.insert(u"createdAt"_s, serverTimeMarker());
    queued.insert(u"updatedAt"_s, serverTimeMarker());
    const QString indexId = keyDocumentId(key);
    const QVariantMap index{{u"supplierId"_s, *supplier.id}, {u"canonicalKey"_s, key}, {u"createdAt"_s, serverTimeMarker()}};

    // The supplier and its key index reach the box, the queue and the cloud together: a supplier
    // is never found by its key on one machine and missing from the index on the others.
    SagaScope saga = beginSaga(u"supplier_"_s + *supplier.id);
    saga.write(SyncOperation::add, input.shopId, kCollection, *supplier.id, queued,
               [&] { localStorage().saveSupplier(input.shopId, supplier.toMap()); });
    saga.write(SyncOperation::add, input.shopId, kKeyIndexCollection, indexId, index, {});
    saga.commit();
    co_return *supplier.id;
}

// ---- debt and payments ----

Supplier SupplierRepository::supplierForChange(const QString &shopId, const QString &supplierId,
                                               const SagaScope *saga) const
{
    std::optional<QVariantMap> stored;
    if (saga) {
        const QVariant entry = saga->read(kBox, shopId + u'_' + supplierId);
        if (entry.isValid())
            stored = entry.toMap();
    } else {
        stored = localStorage().getSupplier(shopId, supplierId);
    }
    if (!stored)
        throw AppError(kNotFoundPrefix + supplierId);
    return Supplier::fromMap(*stored, supplierId);
}

void SupplierRepository::stageSupplier(SagaScope &saga, const QString &shopId, const Supplier &supplier,
                                       const QVariantMap &data) const
{
    const QVariantMap stored = supplier.toMap();
    saga.write(
        SyncOperation::update, shopId, kCollection, *supplier.id, data,
        [this, shopId, stored] { localStorage().saveSupplier(shopId, stored); }, {},
        {{kBox, shopId + u'_' + *supplier.id, stored}});
}

QCoro::Task<void> SupplierRepository::adjustSupplierDebt(QString shopId, QString supplierId, double amount,
                                                         SagaScope *saga) const
{
    std::optional<SagaScope> own;
    if (!saga)
        own.emplace(beginSaga(u"supplier_debt_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    SagaScope &scope = saga ? *saga : *own;
    Supplier supplier = supplierForChange(shopId, supplierId, &scope);
    supplier.debtInPrimaryCurrency += amount;
    supplier.totalDebtInPrimaryCurrency += amount;
    supplier.updatedAt = clock().now();
    stageSupplier(scope, shopId, supplier,
                  {{u"debtInPrimaryCurrency"_s, incrementBy(amount)},
                   {u"totalDebtInPrimaryCurrency"_s, incrementBy(amount)},
                   {u"updatedAt"_s, serverTimeMarker()}});
    if (own)
        own->commit();
    co_return;
}

QCoro::Task<void> SupplierRepository::recordPayment(QString notes, QString shopId, QString supplierId, double amount,
                                                    SagaScope *saga) const
{
    std::optional<SagaScope> own;
    if (!saga)
        own.emplace(beginSaga(u"supplier_payment_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    SagaScope &scope = saga ? *saga : *own;
    Supplier supplier = supplierForChange(shopId, supplierId, &scope);
    if (!m_cash)
        throw AppError(kNoSessionForPayment);
    const std::optional<CashDrawerSession> session = co_await m_cash->getCurrentOpenSession(shopId);
    if (!session || !session->id)
        throw AppError(kNoSessionForPayment);

    CashMovement::Args args;
    args.shopId = shopId;
    args.sessionId = *session->id;
    args.employeeId = u"system"_s;
    args.type = CashMovementType::purchasePayment;
    args.amountIqd = amount;
    args.amountUsd = 0;
    args.amountInPrimaryCurrency = amount;
    args.reason = u"دفعة للمورد: "_s + supplier.name + u" - "_s + notes;
    args.relatedDocumentId = supplierId;
    m_cash->recordCashMovement(CashMovement::create(args, clock()), *session->id, shopId, &scope);

    // The debt as this machine knows it never goes below 0; the cloud gets the same change.
    const double before = supplier.debtInPrimaryCurrency;
    const double after = std::max(0.0, before - amount);
    const Timestamp now = clock().now();
    supplier.debtInPrimaryCurrency = after;
    supplier.totalPaidInPrimaryCurrency += amount;
    supplier.lastPaymentDate = now;
    supplier.updatedAt = now;
    stageSupplier(scope, shopId, supplier,
                  {{u"debtInPrimaryCurrency"_s, incrementBy(after - before)},
                   {u"totalPaidInPrimaryCurrency"_s, incrementBy(amount)},
                   {u"lastPaymentDate"_s, QVariant::fromValue(now)},
                   {u"updatedAt"_s, serverTimeMarker()}});
    if (own)
        own->commit();
}

const Provider<SupplierRepository> supplierRepositoryProvider{
    "supplierRepositoryProvider", [](ProviderContainer &c) {
        return std::make_shared<SupplierRepository>(*c.read(firestoreProvider), *c.read(localStorageServiceProvider),
                                                    *c.read(syncServiceProvider), *c.read(unifiedArabicIdGeneratorProvider),
                                                    c.read(cashDrawerRepositoryProvider));
    }};

} // namespace norvale
