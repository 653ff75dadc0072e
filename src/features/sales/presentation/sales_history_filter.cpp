/*
 * Turns each sale into a row of comparable values plus a slice of one joined lower-case text, then
 * answers a search by walking those rows. setSales rebuilds the rows, the text and the list of
 * client ids together, and _filterSales reads them and returns positions into the delivered list,
 * so positions taken before a setSales call no longer apply after it. Client names come separately
 * through setClientNames and are matched once per distinct client. The static functions keep no
 * state and make the texts for display and export.
 */
#include "features/sales/presentation/sales_history_filter.h"

#include "shared/utils/number_text.h"
#include "shared/utils/shop_date_utils.h"

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Whether `text` holds `part`, code unit for code unit as QStringView::contains compares without a
// case rule. A row's texts are a few characters long and a keystroke asks this hundreds of
// thousands of times, where a plain loop here costs less than the library's call.
bool holds(QStringView text, QStringView part)
{
    const qsizetype n = part.size();
    // An empty part is held by any text. Leaving here also keeps needle[0] below from reading a
    // unit that does not exist.
    if (n == 0)
        return true;
    if (n > text.size())
        return false;
    const char16_t *hay = text.utf16();
    const char16_t *needle = part.utf16();
    const char16_t first = needle[0];
    // The last start where the part still fits, at least 0 after the size check: a text of 5 and a
    // part of 3 try the starts 0, 1 and 2.
    const qsizetype last = text.size() - n;
    for (qsizetype i = 0; i <= last; ++i) {
        if (hay[i] == first && std::equal(needle + 1, needle + n, hay + i + 1))
            return true;
    }
    return false;
}

} // namespace

// Appends invoice, id and amount without separators, so the three lengths are the only borders
// between them; passes() cuts the text in this same order. With invoice "inv-7", the same id and
// the amount "1500.0", the text grows by 11 units and the lengths are 5, 0 and 6.
SalesHistoryFilter::Row SalesHistoryFilter::rowOf(int index, QString &text) const
{
    const Sale &sale = m_sales.at(index);
    Row row;
    row.createdAt = sale.createdAt;
    row.sale = index;
    // An offset into the caller's text as it stands now; setSales replaces it once the rows are
    // ordered.
    row.text = int(text.size());
    const QString invoice = sale.invoiceNumber().toLower();
    text += invoice;
    row.invoiceLength = int(invoice.size());
    const QString id = sale.id.value_or(QString()).toLower();
    // Most ids read the same both ways: one comparison is enough.
    if (id != invoice) {
        text += id;
        row.idLength = int(id.size());
    }
    const QString amount = number_text::shortest(sale.totalInPrimaryCurrency);
    text += amount;
    row.amountLength = int(amount.size());
    // The flags add up over the entries, so a sale paid partly in cash and partly by card passes
    // both chips.
    for (const QVariantMap &entry : sale.paymentMethods) {
        const QString type = entry.value(u"type"_s).toString();
        row.cash = row.cash || type == u"cash"_s;
        row.card = row.card || type == u"card"_s;
        row.qr = row.qr || type == u"qr"_s;
    }
    return row;
}

void SalesHistoryFilter::setSales(QList<Sale> sales)
{
    // Read only through const access: the list is usually shared with the stream that delivered it,
    // and a write access would copy every sale.
    m_sales = std::move(sales);
    const std::size_t count = std::size_t(m_sales.size());
    // The rows and their texts are made in the list's own order, which reads the sales from front to
    // back; then ordered by time, stable for equal times; then their texts laid out in that order.
    QString text;
    // Only a starting size; longer texts make the string grow.
    text.reserve(qsizetype(count) * 24);
    std::vector<Row> made;
    made.reserve(count);
    m_clientIds.clear();
    QHash<QString, int> clients;
    for (int i = 0; i < int(count); ++i) {
        made.push_back(rowOf(i, text));
        const std::optional<QString> &clientId = m_sales.at(i).clientId;
        if (clientId && !clientId->isEmpty()) {
            auto slot = clients.constFind(*clientId);
            if (slot == clients.cend()) {
                // The size is read before the append, so it is the position the id is about to
                // take: the first client gets 0, the next new one 1.
                slot = clients.insert(*clientId, int(m_clientIds.size()));
                m_clientIds.append(*clientId);
            }
            // A sale with no client id, or an empty one, never gets here and keeps -1, which
            // passes() tests before it indexes clientFound.
            made.back().client = *slot;
        }
    }
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions instead of rows. Equal times compare false both ways, so they keep the
    // delivered order: times 10, 30, 10 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&made](int a, int b) { return made[std::size_t(a)].createdAt > made[std::size_t(b)].createdAt; });
    m_rows.clear();
    m_rows.reserve(count);
    m_text.clear();
    m_text.reserve(text.size());
    for (int i : order) {
        Row row = made[std::size_t(i)];
        const int length = row.invoiceLength + row.idLength + row.amountLength;
        const int at = int(m_text.size());
        // The three texts lie side by side, so one copy moves them all. The lengths stay true;
        // only the start changes, while row.sale still names the place in m_sales.
        m_text += QStringView(text).sliced(row.text, length);
        row.text = at;
        m_rows.push_back(row);
    }
}

// Leaves the rows alone, since names are looked up only while filtering; it may run before or
// after setSales, but a result already taken does not change.
void SalesHistoryFilter::setClientNames(const QHash<QString, QString> &namesById)
{
    m_clientNames.clear();
    m_clientNames.reserve(namesById.size());
    for (auto it = namesById.cbegin(); it != namesById.cend(); ++it)
        m_clientNames.insert(it.key(), it.value().toLower());
}

// Exact and case-sensitive, false for a sale without entries. passes() comes here only for a
// method that has no flag in the row.
bool SalesHistoryFilter::paidBy(const Sale &sale, const QString &method)
{
    return std::any_of(sale.paymentMethods.cbegin(), sale.paymentMethods.cend(), [&](const QVariantMap &entry) {
        return entry.value(u"type"_s).toString() == method;
    });
}

// A half-open span, the end left out. Days 3 to 5 give midnight of day 3 and midnight of day 6, so
// all of day 5 is inside; days given in reverse are swapped first.
std::pair<Timestamp, Timestamp> SalesHistoryFilter::rangeBounds(QDate first, QDate last)
{
    if (last < first)
        std::swap(first, last);
    return {Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(first)),
            Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(last.addDays(1)))};
}

// The query, the method and the range must all hold, while within the query one match of four is
// enough. clientFound needs one entry per m_clientIds when there is a query, and from and to are
// read only when a range is set.
bool SalesHistoryFilter::passes(const Row &row, const SalesHistoryCriteria &criteria, QStringView lowerQuery,
                                const std::vector<char> &clientFound, const Timestamp &from, const Timestamp &to) const
{
    if (!criteria.query.isEmpty()) {
        // This view runs on to the end of the whole text, so each part below is cut to its own
        // length; otherwise a search could match across into the next part or the next sale.
        const QStringView text = QStringView(m_text).sliced(row.text);
        // The amount is matched as typed: "1,500" finds nothing by amount, "1500" finds 21500.0.
        const bool found = holds(text.first(row.invoiceLength), lowerQuery)
                           || holds(text.sliced(row.invoiceLength + row.idLength, row.amountLength), criteria.query)
                           || (row.idLength > 0 && holds(text.sliced(row.invoiceLength, row.idLength), lowerQuery))
                           || (row.client >= 0 && clientFound[std::size_t(row.client)]);
        if (!found)
            return false;
    }
    if (criteria.method) {
        const QString &method = *criteria.method;
        // The three chip methods are answered from the row's flags; any other method goes back to
        // the sale's own entries.
        const bool paid = method == u"cash"_s ? row.cash
                          : method == u"card"_s ? row.card
                          : method == u"qr"_s   ? row.qr
                                                : paidBy(m_sales[row.sale], method);
        if (!paid)
            return false;
    }
    // A sale at the exact start passes, one at the exact end does not.
    if (criteria.range && (row.createdAt < from || !(row.createdAt < to)))
        return false;
    return true;
}

std::vector<int> SalesHistoryFilter::_filterSales(const SalesHistoryCriteria &criteria) const
{
    const QString lowerQuery = criteria.query.toLower();
    Timestamp from, to;
    if (criteria.range)
        std::tie(from, to) = rangeBounds(criteria.range->first, criteria.range->second);
    // Whether each client's name holds the search: asked once per client, not once per sale.
    std::vector<char> clientFound;
    // Without a query the vector stays empty, and passes() then never indexes it.
    if (!criteria.query.isEmpty()) {
        clientFound.resize(std::size_t(m_clientIds.size()));
        for (qsizetype c = 0; c < m_clientIds.size(); ++c) {
            const auto name = m_clientNames.constFind(m_clientIds[c]);
            // An id without a known name counts as not found, so such a sale can still match by
            // invoice, id or amount.
            clientFound[std::size_t(c)] = name != m_clientNames.cend() && name->contains(lowerQuery);
        }
    }
    std::vector<int> kept;
    kept.reserve(m_rows.size());
    // The rows are already newest first, so the result needs no sorting.
    for (const Row &row : m_rows) {
        if (passes(row, criteria, lowerQuery, clientFound, from, to))
            kept.push_back(row.sale);
    }
    return kept;
}

// Both setters must run before _filterSales. The kept sales are copied out, because the filter
// ends with this call.
QList<Sale> SalesHistoryFilter::filtered(QList<Sale> sales, const SalesHistoryCriteria &criteria,
                                         const QHash<QString, QString> &clientNames)
{
    SalesHistoryFilter filter;
    filter.setSales(std::move(sales));
    filter.setClientNames(clientNames);
    QList<Sale> kept;
    for (int i : filter._filterSales(criteria))
        kept.append(filter.m_sales.at(i));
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

// A "method" key that is present wins even when its value is empty or unknown; "type" is then not
// tried and the text is "غير محدد". Only the first entry counts, so a sale split over cash and
// card shows one of them.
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
    // An employee's name is shown even while loading is true. The trim only tests for an empty
    // name; the name is returned as stored.
    if (employee && !employee->name.trimmed().isEmpty())
        return employee->name;
    return loading ? kCashierLoading : kUnknownCashier;
}

QString SalesHistoryFilter::clientName(const std::optional<QString> &clientId,
                                       const QHash<QString, QString> &namesById, bool loading)
{
    if (!clientId || clientId->isEmpty())
        return kWalkIn;
    // Looked up before the loading flag, so a name already held shows at once, while a walk-in
    // sale never shows the loading text.
    if (const auto name = namesById.constFind(*clientId); name != namesById.cend())
        return *name;
    return loading ? kClientLoading : kWalkIn;
}

// The order must match the five values exportRows puts in each line.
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

// The name is exact to the minute, so two exports within one minute get the same one. No file
// extension is added here.
QString SalesHistoryFilter::exportFileName(const Timestamp &now)
{
    return kFilePrefix + ShopDateUtils::toIraqTime(now.toDateTime()).toString(u"yyyyMMdd_HHmm"_s);
}

} // namespace norvale
