#include "features/clients/application/client_transaction_history.h"

#include "core/base/app_error.h"
#include "core/base/timestamp.h"
#include "core/data/cash_movement_repository.h"
#include "core/providers/provider_container.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/sales/data/sales_repository.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/utils/timestamp_converter.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcClientHistory, "norvale.clients.history")

namespace norvale {

namespace {

// The whole of time a record can carry: the client's whole history is one window.
const Timestamp kEarliest = Timestamp::fromMicros(Timestamp::kMinSeconds * 1'000'000);
const Timestamp kLatest = Timestamp::fromMicros(Timestamp::kMaxSeconds * 1'000'000 + 999'999);

QDateTime iraqTimeOf(const Timestamp &instant)
{
    return ShopDateUtils::toIraqTime(instant.toDateTime());
}

ClientTransaction saleRow(const Sale &sale, bool grouped)
{
    ClientTransaction row;
    row.type = ClientTransaction::kSale;
    row.date = iraqTimeOf(sale.createdAt);
    row.amount = sale.dueInPrimaryCurrency;
    row.description = ClientTransactionHistory::saleDescription(sale, grouped);
    row.referenceId = sale.id;
    return row;
}

} // namespace

ClientTransactionHistory::ClientTransactionHistory(LocalStorageService &local, SalesRepository &sales,
                                                   CashMovementRepository &cash, Options options)
    : m_local(local), m_sales(sales), m_cash(cash), m_options(options)
{
}

ClientTransactionHistory::~ClientTransactionHistory() = default;

std::unique_ptr<ClientTransactionHistory> ClientTransactionHistory::create(ProviderContainer &container, Options options)
{
    return std::make_unique<ClientTransactionHistory>(*container.read(localStorageServiceProvider),
                                                      *container.read(salesRepositoryProvider),
                                                      *container.read(cashMovementRepositoryProvider), options);
}

QString ClientTransactionHistory::saleDescription(const Sale &sale, bool groupedTotal)
{
    const QString total = groupedTotal ? IraqiFormatter::formatIqd(sale.totalInPrimaryCurrency)
                                       : number_text::fixed(sale.totalInPrimaryCurrency, 0) + u" د.ع"_s;
    const QString status = sale.dueInPrimaryCurrency <= 0.01 ? u"مدفوع بالكامل"_s : u"مدفوع جزئياً"_s;
    return u"مبيعات - فاتورة #"_s + sale.id.value_or(u"غير محدد"_s) + u" ("_s + total + u" - "_s + status + u')';
}

QList<ClientTransaction> ClientTransactionHistory::withRunningBalance(QList<ClientTransaction> rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ClientTransaction &a, const ClientTransaction &b) { return a.date < b.date; });
    double sum = 0;
    for (ClientTransaction &row : rows) {
        sum += row.amount;
        row.balance = sum;
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

QList<ClientTransaction> ClientTransactionHistory::inPeriod(const QList<ClientTransaction> &rows,
                                                            const StatementPeriod &period)
{
    // Iraq days, whatever the machine's zone: the first day's midnight to the next day's after the last.
    const QDateTime from = ShopDateUtils::startOfDayIraq(period.first);
    const QDateTime until = ShopDateUtils::startOfDayIraq(period.last.addDays(1));
    QList<ClientTransaction> kept;
    for (const ClientTransaction &row : rows) {
        if (row.date >= from && row.date < until)
            kept.append(row);
    }
    return kept;
}

const DecodedBoxIndex<Sale> &ClientTransactionHistory::decodedSales() const
{
    if (!m_decodedSales) {
        m_decodedSales = std::make_unique<DecodedBoxIndex<Sale>>(
            [this] { return m_local.box(u"sales"_s); },
            [](const QString &key, const QVariant &stored) -> std::optional<Sale> {
                if (stored.typeId() != QMetaType::QVariantMap)
                    return std::nullopt;
                // The sale's id is the key's, after the shop id and its underscore.
                QVariantMap map = stored.toMap();
                map.remove(u"id"_s);
                Sale sale = Sale::fromMap(map);
                if (const qsizetype cut = key.indexOf(u'_'); cut >= 0)
                    sale.id = key.mid(cut + 1);
                return sale;
            },
            [](const Sale &sale) { return sale.createdAt; },
            [](const QVariant &stored) -> std::optional<Timestamp> {
                try {
                    if (const std::optional<std::int64_t> micros =
                            timestamp_detail::parseMicros(stored.toMap().value(u"createdAt"_s)))
                        return Timestamp::fromMicros(*micros);
                } catch (const std::exception &) {
                }
                return std::nullopt;
            });
    }
    return *m_decodedSales;
}

QList<Sale> ClientTransactionHistory::localSalesOf(const QString &shopId, const QString &clientId) const
{
    // Every sale of the shop is looked at, but only the client's are read into records: the
    // client id is a text field of the stored sale.
    const QString prefix = shopId + u'_';
    const auto select = [&](const QString &key, const QVariant &stored, const Sale *sale) {
        if (!key.startsWith(prefix))
            return false;
        if (sale)
            return sale->clientId == clientId;
        const QVariant client = stored.toMap().value(u"clientId"_s);
        return client.typeId() == QMetaType::QString && client.toString() == clientId;
    };
    QList<Sale> found;
    decodedSales().forEachInWindow(kEarliest, kLatest, select, [&](const QString &, const Sale &sale) {
        if (sale.clientId == clientId)
            found.append(sale);
    });
    return found;
}

QList<ClientTransaction> ClientTransactionHistory::paymentRowsOf(const QString &shopId, const QString &clientId) const
{
    static const QString kClientPayment = cashMovementTypeToString(CashMovementType::clientPayment);
    static const QString kInstallmentPayment = cashMovementTypeToString(CashMovementType::installmentPayment);
    const auto isPayment = [](CashMovementType type) {
        return type == CashMovementType::clientPayment || type == CashMovementType::installmentPayment;
    };
    const auto select = [&](const QString &, const QVariant &stored, const CashMovement *movement) {
        if (movement)
            return movement->shopId == shopId && movement->relatedDocumentId == clientId && isPayment(movement->type);
        const QVariantMap map = stored.toMap();
        const QString type = map.value(u"type"_s).toString();
        return map.value(u"shopId"_s).toString() == shopId && map.value(u"relatedDocumentId"_s).toString() == clientId
               && (type == kClientPayment || type == kInstallmentPayment);
    };
    QList<ClientTransaction> rows;
    m_cash.decodedMovements().forEachInWindow(kEarliest, kLatest, select, [&](const QString &, const CashMovement &m) {
        if (m.shopId != shopId || m.relatedDocumentId != clientId || !isPayment(m.type) || m.amountInPrimaryCurrency <= 0)
            return;
        ClientTransaction row;
        row.type = ClientTransaction::kPayment;
        row.date = iraqTimeOf(m.createdAt);
        row.amount = -m.amountInPrimaryCurrency;
        const QString reason = m.reason.value_or(QString());
        row.description = reason.isEmpty() ? u"دفعة نقدية"_s : u"دفعة نقدية - "_s + reason;
        row.referenceId = m.id;
        rows.append(row);
    });
    return rows;
}

std::optional<ClientTransaction> ClientTransactionHistory::openingRowOf(const QString &shopId,
                                                                        const QString &clientId) const
{
    std::optional<Client> client;
    try {
        client = m_local.getClient(shopId, clientId);
    } catch (const std::exception &e) {
        // The statement is still worth showing without its opening row.
        qCWarning(lcClientHistory) << "the client could not be read for its opening balance:" << e.what();
        return std::nullopt;
    }
    if (!client || client->initialDebtInPrimaryCurrency <= 0)
        return std::nullopt;
    ClientTransaction row;
    row.type = ClientTransaction::kOpeningBalance;
    row.date = iraqTimeOf(client->createdAt);
    row.amount = client->initialDebtInPrimaryCurrency;
    const QString details = client->openingBalanceDetails.value_or(QString()).trimmed();
    row.description = details.isEmpty() ? u"رصيد سابق"_s : u"رصيد سابق — "_s + details;
    row.referenceId = client->id.value_or(clientId);
    return row;
}

QCoro::Task<QList<ClientTransaction>> ClientTransactionHistory::_getClientTransactions(QString clientId,
                                                                                      QString shopId)
{
    QList<ClientTransaction> rows;
    try {
        QList<Sale> sales = localSalesOf(shopId, clientId);
        if (sales.isEmpty()) {
            QList<Sale> fetched;
            try {
                fetched = co_await m_sales.getSalesByClientId(shopId, clientId);
            } catch (const std::exception &e) {
                qCInfo(lcClientHistory) << "the client's sales could not be read from the cloud:" << e.what();
            }
            for (const Sale &sale : fetched)
                m_local.saveSale(shopId, sale);
            sales = fetched;
        }
        for (const Sale &sale : sales) {
            if (sale.totalInPrimaryCurrency <= 0 && sale.paidInPrimaryCurrency <= 0 && sale.dueInPrimaryCurrency <= 0)
                continue;
            rows.append(saleRow(sale, m_options.groupedSaleTotals));
        }
        rows += paymentRowsOf(shopId, clientId);
        if (std::optional<ClientTransaction> opening = openingRowOf(shopId, clientId))
            rows.append(*opening);
    } catch (const std::exception &e) {
        qCWarning(lcClientHistory) << "the client's transactions could not be read:" << e.what();
        throw AppError(kFailure);
    }
    if (rows.isEmpty())
        co_return rows;
    rows = withRunningBalance(std::move(rows));
    // The period is read now, after the loads: one chosen meanwhile applies.
    if (m_period)
        rows = inPeriod(rows, *m_period);
    co_return rows;
}

} // namespace norvale
