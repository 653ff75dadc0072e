// Voiding a recorded sale: the refusals, then every change the void makes as one saga.

#include "features/sales/application/sales_controller.h"

#include "core/cloud/cloud_auth.h"
#include "core/data/saga_scope.h"
#include "core/services/local_storage_service.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/clients/data/client_repository.h"
#include "features/installments/application/installment_service.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/serial_number_repository.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "features/sales/data/sales_repository.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/clients/data/client_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSaleVoid, "norvale.sales.controller.void")

namespace norvale {

namespace {

// The key that keeps two voids of one sale from running side by side.
QString voidKey(const QString &shopId, const QString &saleId)
{
    return shopId + u"_void_"_s + saleId;
}

} // namespace

QCoro::Task<void> SalesController::voidSale(Sale sale)
{
    // The right comes first: a cashier's attempt reads nothing, not even the shop.
    if (!m_services.canVoidSales || !m_services.canVoidSales())
        throw AppError(kVoidNotAllowed);
    const std::optional<Shop> shop = m_services.currentShop ? m_services.currentShop() : std::nullopt;
    const std::optional<CloudUser> user = m_services.auth ? m_services.auth->currentUser() : std::nullopt;
    const QString saleId = sale.id.value_or(QString());
    if (!shop || shop->id.isEmpty() || !user || user->uid.isEmpty() || saleId.isEmpty())
        throw AppError(kVoidMissingData);
    if (sale.hasReturns)
        throw AppError(kVoidHasReturns);
    if (m_voiding.contains(saleId))
        co_return;
    m_voiding.insert(saleId);
    QPointer<SalesController> self(this);
    try {
        co_await runVoidChecked(std::move(sale), shop->id, user->uid);
    } catch (...) {
        if (self)
            m_voiding.remove(saleId);
        throw;
    }
    if (self)
        m_voiding.remove(saleId);
}

QCoro::Task<void> SalesController::runVoidChecked(Sale sale, QString shopId, QString uid)
{
    const QString saleId = *sale.id;
    if (const std::optional<Sale> server = co_await m_services.sales->fetchSaleFromServer(shopId, saleId)) {
        if (server->hasReturns)
            throw AppError(kVoidHasReturns);
    }

    // Another void of the sale (another screen's) ends before this one begins its own saga. Only
    // voids take this key, each before any stock key: no two sagas wait on each other in a circle.
    KeyedLock::Guard voiding = co_await m_services.costLayers->locks().acquire(voidKey(shopId, saleId));
    SagaScope saga = m_services.sales->beginVoidSaga(saleId, shopId);
    saga.keep(std::move(voiding));
    const std::optional<Sale> before = SaleLocalRecords(*m_services.local).getSale(shopId, saleId);
    co_await holdKeysInOrder(saga, m_services.costLayers->locks(),
                             SalesRepository::stockKeysOf(shopId, before ? before->items : sale.items));

    // Read again under the keys: the sale as this machine holds it now is what gets undone.
    const std::optional<Sale> held = SaleLocalRecords(*m_services.local).getSale(shopId, saleId);
    if (!held) {
        // Voided already (here, or its delete came from another machine): nothing to undo twice.
        qCInfo(lcSaleVoid) << "sale" << saleId << "is not held here any more; the void applies nothing";
        co_return;
    }
    if (held->hasReturns)
        throw AppError(kVoidHasReturns);
    co_await runVoid(*held, shopId, uid, saga);
    step(u"void commit"_s, saga);
    saga.commit();
}

QCoro::Task<void> SalesController::runVoid(Sale sale, QString shopId, QString uid, SagaScope &saga)
{
    const QString saleId = *sale.id;

    step(u"refund"_s, saga);
    double cashIn = 0;
    bool refunded = false;
    for (const CashMovement &movement : CashDrawerLocalRecords(*m_services.local).getAllCashMovements(shopId)) {
        if (movement.relatedDocumentId != saleId)
            continue;
        if (movement.type == CashMovementType::salePayment)
            cashIn += movement.amountInPrimaryCurrency;
        else if (movement.type == CashMovementType::refundPayment)
            refunded = true;
    }
    if (cashIn > 0 && !refunded) {
        const std::optional<CashDrawerSession> session = co_await m_services.cashDrawer->getCurrentOpenSession(shopId);
        // Paying out without a session would leave the drawer counting the cash of a sale that is
        // gone: the void waits for a session instead.
        if (!session || !session->id || session->id->isEmpty())
            throw AppError(ClientRepository::kNoOpenSession);
        bookDrawerPayment(saga, *session->id, shopId, uid, saleId, CashMovementType::refundPayment, cashIn,
                          kVoidReasonPrefix + saleId.toUpper());
    }

    const std::optional<QString> clientId = sale.clientId && !sale.clientId->isEmpty() ? sale.clientId : std::nullopt;
    if (clientId && sale.dueInPrimaryCurrency > 0) {
        step(u"debt reversal"_s, saga);
        reverseDebt(saga, *clientId, saleId, shopId, sale.dueInPrimaryCurrency);
    }

    step(u"serials back"_s, saga);
    // The units are found by the sale they were sold in: a stored sale's lines keep the units'
    // numbers but not their record ids.
    for (const SerialNumber &unit : m_services.serials->_loadAllLocal(shopId)) {
        if (unit.saleId != saleId || unit.status != SerialStatus::sold || !unit.id)
            continue;
        co_await m_services.serials->markAsReturned(*unit.id, saleId + u"_void"_s, kVoidReasonPrefix + saleId.toUpper(),
                                                    shopId, &saga);
    }

    if (clientId) {
        step(u"loyalty back"_s, saga);
        if (!co_await m_services.loyalty->takeBackAward(saleId, shopId, saga))
            throw AppError(kVoidLoyaltyFailed);
    }
    // The points the client spent as the sale's discount go back with it; a redemption names its
    // own account, so a sale recorded without a client gives them back too.
    step(u"redemption back"_s, saga);
    if (!co_await m_services.loyalty->giveBackRedemption(saleId, shopId, saga))
        throw AppError(kVoidLoyaltyFailed);
    if (clientId) {
        step(u"plan cancel"_s, saga);
        co_await m_services.installments->cancelPlanOfVoidedSale(saleId, shopId, saga);
    }

    step(u"delete"_s, saga);
    co_await m_services.sales->deleteSale(shopId, saleId, &saga);
}

void SalesController::reverseDebt(SagaScope &saga, const QString &clientId, const QString &saleId,
                                  const QString &shopId, double due) const
{
    if (ClientLocalRecords(*m_services.local).getClient(shopId, clientId)) {
        m_services.clients->reverseSaleTransaction(clientId, saleId, shopId, due, &saga);
        return;
    }
    // Booked for a client this machine doesn't hold, the debt went to the cloud alone; it leaves
    // the same way.
    SyncService::QueueOptions options;
    options.queueIdOverride = ClientRepository::_stableIncrementKey(saleId, u"debt_rev"_s);
    options.firestoreDocumentId = clientId;
    saga.write(SyncOperation::update, shopId, ClientRepository::kCollection, clientId,
               ClientRepository::debtChange(-due), {}, options);
}

} // namespace norvale
