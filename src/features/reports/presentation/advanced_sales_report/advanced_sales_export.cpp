/*
 * Turns the controller's filtered and sorted sales into rows of text, and supplies the column
 * titles and the file name that go with them. rows() first maps client ids to names, then walks
 * the sales once, so each client is a lookup and not a search. Its cells are matched to headers()
 * by position alone.
 */
#include "features/reports/presentation/advanced_sales_report/advanced_sales_export.h"

#include "features/reports/application/advanced_sales_report_controller.h"
#include "shared/utils/shop_date_utils.h"

using namespace Qt::StringLiterals;

namespace norvale::AdvancedSalesExport {

namespace {

QString twoDecimals(double value)
{
    // A rounded loss of less than half a fils would read "-0.00".
    const QString text = QString::number(value, 'f', 2);
    // For example, -0.004 becomes "0.00", while -0.006 keeps its sign as "-0.01".
    return text == u"-0.00"_s ? u"0.00"_s : text;
}

} // namespace

const QStringList &headers()
{
    // Built once, on the first call. A column moved, added or removed here needs the same change
    // in rows().
    static const QStringList all{u"التاريخ"_s,
                                 u"الوقت"_s,
                                 u"العميل"_s,
                                 u"إجمالي المبلغ (العملة الأساسية)"_s,
                                 u"المبلغ المدفوع (العملة الأساسية)"_s,
                                 u"المبلغ المستحق (العملة الأساسية)"_s,
                                 u"التكلفة (العملة الأساسية)"_s,
                                 u"الربح (العملة الأساسية)"_s};
    return all;
}

QList<QVariantList> rows(const AdvancedSalesReportController &controller)
{
    const AdvancedSalesReportState &s = controller.state();
    QHash<QString, QString> names;
    names.reserve(s.clients.size());
    for (auto it = s.clients.cbegin(); it != s.clients.cend(); ++it) {
        // A client without an id can't be matched to a sale, so it is left out.
        if (it->id)
            names.insert(*it->id, it->name);
    }
    QList<QVariantList> out;
    const QList<Sale> sales = controller.filteredAndSortedSales();
    out.reserve(sales.size());
    for (const Sale &sale : sales) {
        const QDateTime at = ShopDateUtils::toIraqTime(sale.createdAt.toDateTime());
        // A sale without a client and one whose client isn't in the map both end at cend(), and so
        // show kNoClient.
        const auto client = sale.clientId ? names.constFind(*sale.clientId) : names.cend();
        // The last cell is worked out here: a total of 100 with a cost of 350 gives "-250.00".
        out.append(QVariantList{at.toString(u"yyyy-MM-dd"_s), at.toString(u"HH:mm:ss"_s),
                                client != names.cend() ? *client : kNoClient,
                                twoDecimals(sale.totalInPrimaryCurrency), twoDecimals(sale.paidInPrimaryCurrency),
                                twoDecimals(sale.dueInPrimaryCurrency), twoDecimals(sale.costInPrimaryCurrency),
                                twoDecimals(sale.totalInPrimaryCurrency - sale.costInPrimaryCurrency)});
    }
    return out;
}

QString fileName(const Timestamp &now)
{
    return u"تقرير_المبيعات_المتقدم_"_s + ShopDateUtils::toIraqTime(now.toDateTime()).toString(u"yyyyMMdd_HHmm"_s);
}

} // namespace norvale::AdvancedSalesExport
