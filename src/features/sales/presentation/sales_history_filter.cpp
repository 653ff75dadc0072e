#include "features/sales/presentation/sales_history_filter.h"

#include "shared/utils/number_text.h"
#include "shared/utils/shop_date_utils.h"

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace norvale {

SalesHistoryFilter::Keys SalesHistoryFilter::keysOf(const Sale &sale)
{
    Keys keys;
    keys.invoice = sale.invoiceNumber().toLower();
    keys.id = sale.id.value_or(QString()).toLower();
    // Most ids read the same both ways: one comparison is enough.
    if (keys.id == keys.invoice)
        keys.id.clear();
    keys.amount = number_text::shortest(sale.totalInPrimaryCurrency);
    keys.clientId = sale.clientId.value_or(QString());
    for (const QVariantMap &entry : sale.paymentMethods) {
        const QString type = entry.value(u"type"_s).toString();
        keys.cash = keys.cash || type == u"cash"_s;
        keys.card = keys.card || type == u"card"_s;
        keys.qr = keys.qr || type == u"qr"_s;
    }
    return keys;
}

void SalesHistoryFilter::setSales(QList<Sale> sales)
{
    m_sales = std::move(sales);
    m_keys.clear();
    m_keys.reserve(std::size_t(m_sales.size()));
    for (const Sale &sale : std::as_const(m_sales))
        m_keys.push_back(keysOf(sale));
    m_order.resize(std::size_t(m_sales.size()));
    std::iota(m_order.begin(), m_order.end(), 0);
    std::stable_sort(m_order.begin(), m_order.end(),
                     [this](int a, int b) { return m_sales[a].createdAt > m_sales[b].createdAt; });
}

void SalesHistoryFilter::setClientNames(const QHash<QString, QString> &namesById)
{
    m_clientNames.clear();
    m_clientNames.reserve(namesById.size());
    for (auto it = namesById.cbegin(); it != namesById.cend(); ++it)
        m_clientNames.insert(it.key(), it.value().toLower());
}

bool SalesHistoryFilter::paidBy(const Sale &sale, const QString &method)
{
    return std::any_of(sale.paymentMethods.cbegin(), sale.paymentMethods.cend(), [&](const QVariantMap &entry) {
        return entry.value(u"type"_s).toString() == method;
    });
}

std::pair<Timestamp, Timestamp> SalesHistoryFilter::rangeBounds(QDate first, QDate last)
{
    if (last < first)
        std::swap(first, last);
    return {Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(first)),
            Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(last.addDays(1)))};
}

bool SalesHistoryFilter::passes(int index, const SalesHistoryCriteria &criteria, const QString &lowerQuery,
                                const Timestamp &from, const Timestamp &to) const
{
    const Keys &keys = m_keys[std::size_t(index)];
    const Sale &sale = m_sales[index];
    if (!criteria.query.isEmpty()) {
        // The amount is matched as typed: "1,500" finds nothing by amount, "1500" finds 21500.0.
        bool found = keys.invoice.contains(lowerQuery) || keys.amount.contains(criteria.query)
                     || keys.id.contains(lowerQuery);
        if (!found && !keys.clientId.isEmpty()) {
            const auto name = m_clientNames.constFind(keys.clientId);
            found = name != m_clientNames.cend() && name->contains(lowerQuery);
        }
        if (!found)
            return false;
    }
    if (criteria.method) {
        const QString &method = *criteria.method;
        const bool paid = method == u"cash"_s ? keys.cash
                          : method == u"card"_s ? keys.card
                          : method == u"qr"_s   ? keys.qr
                                                : paidBy(sale, method);
        if (!paid)
            return false;
    }
    if (criteria.range && (sale.createdAt < from || !(sale.createdAt < to)))
        return false;
    return true;
}

std::vector<int> SalesHistoryFilter::_filterSales(const SalesHistoryCriteria &criteria) const
{
    const QString lowerQuery = criteria.query.toLower();
    Timestamp from, to;
    if (criteria.range)
        std::tie(from, to) = rangeBounds(criteria.range->first, criteria.range->second);
    std::vector<int> kept;
    kept.reserve(std::size_t(m_sales.size()));
    for (int i : m_order) {
        if (passes(i, criteria, lowerQuery, from, to))
            kept.push_back(i);
    }
    return kept;
}

QList<Sale> SalesHistoryFilter::filtered(QList<Sale> sales, const SalesHistoryCriteria &criteria,
                                         const QHash<QString, QString> &clientNames)
{
    SalesHistoryFilter filter;
    filter.setSales(std::move(sales));
    filter.setClientNames(clientNames);
    QList<Sale> kept;
    for (int i : filter._filterSales(criteria))
        kept.append(filter.m_sales[i]);
    return kept;
}

QString SalesHistoryFilter::amountText(double amount)
{
    return number_text::fixed(amount, 0) + u" د.ع"_s;
}

QString SalesHistoryFilter::dateText(const Timestamp &at)
{
    return ShopDateUtils::toIraqTime(at.toDateTime()).toString(u"yyyy-MM-dd HH:mm"_s);
}

QString SalesHistoryFilter::_getPaymentMethodText(const Sale &sale)
{
    QString method = u"cash"_s;
    if (!sale.paymentMethods.isEmpty()) {
        const QVariantMap &first = sale.paymentMethods.first();
        if (first.contains(u"method"_s))
            method = first.value(u"method"_s).toString();
        else if (first.contains(u"type"_s))
            method = first.value(u"type"_s).toString();
    }
    if (method == u"cash"_s)
        return u"نقدي"_s;
    if (method == u"card"_s)
        return u"بطاقة"_s;
    if (method == u"qr"_s)
        return u"QR كود"_s;
    return u"غير محدد"_s;
}

QString SalesHistoryFilter::cashierName(const Sale &sale, const std::optional<Employee> &employee, bool loading)
{
    if (sale.cashierName) {
        const QString own = sale.cashierName->trimmed();
        if (!own.isEmpty())
            return own;
    }
    if (employee && !employee->name.trimmed().isEmpty())
        return employee->name;
    return loading ? kCashierLoading : kUnknownCashier;
}

QString SalesHistoryFilter::clientName(const std::optional<QString> &clientId,
                                       const QHash<QString, QString> &namesById, bool loading)
{
    if (!clientId || clientId->isEmpty())
        return kWalkIn;
    if (const auto name = namesById.constFind(*clientId); name != namesById.cend())
        return *name;
    return loading ? kClientLoading : kWalkIn;
}

QStringList SalesHistoryFilter::exportHeaders()
{
    return {u"رقم الفاتورة"_s, u"التاريخ"_s, u"المبلغ الإجمالي"_s, u"طريقة الدفع"_s, u"عدد الأصناف"_s};
}

QList<QVariantList> SalesHistoryFilter::exportRows(const QList<Sale> &sales)
{
    QList<QVariantList> rows;
    rows.reserve(sales.size());
    for (const Sale &sale : sales) {
        // Every value as text: an id or a name typed elsewhere never becomes a formula.
        rows.append({sale.invoiceNumber(),
                     ShopDateUtils::toIraqTime(sale.createdAt.toDateTime()).toString(u"yyyy/MM/dd HH:mm"_s),
                     amountText(sale.totalInPrimaryCurrency), _getPaymentMethodText(sale),
                     QString::number(sale.items.size())});
    }
    return rows;
}

QString SalesHistoryFilter::exportFileName(const Timestamp &now)
{
    return kFilePrefix + ShopDateUtils::toIraqTime(now.toDateTime()).toString(u"yyyyMMdd_HHmm"_s);
}

} // namespace norvale
