/*
 * Shows the filter's result as rows: each entry of m_rows is a position in the filter's sales, and
 * saleAt goes from a view's row through it to the sale. New sales, new criteria and, under a
 * search, new client names rebuild m_rows inside a model reset, which invalidates the indexes
 * views hold. Other name changes only announce their column. data() makes each text on request
 * from the sale, the cashier lookup and the client names.
 */
#include "features/sales/presentation/sales_history_model.h"

using namespace Qt::StringLiterals;

namespace norvale {

SalesHistoryModel::SalesHistoryModel(CashierLookup cashiers, QObject *parent)
    : QAbstractTableModel(parent), m_cashiers(std::move(cashiers))
{
}

void SalesHistoryModel::setSales(QList<Sale> sales)
{
    beginResetModel();
    // Both steps stay inside the reset, because the old positions may point past the end of the
    // new list and no view may read a row in between.
    m_filter.setSales(std::move(sales));
    m_rows = m_filter._filterSales(m_criteria);
    endResetModel();
}

void SalesHistoryModel::setCriteria(SalesHistoryCriteria criteria)
{
    m_criteria = std::move(criteria);
    refilter();
}

void SalesHistoryModel::setClientNames(QHash<QString, QString> names, bool loading)
{
    m_clientNames = std::move(names);
    m_clientsLoading = loading;
    // The names are kept twice, as given for display and lower-cased in the filter for the search.
    // The filter must have them before refilter() runs.
    m_filter.setClientNames(m_clientNames);
    // A name now known can keep a sale the search by name let go, and the other way round.
    if (!m_criteria.query.isEmpty())
        refilter();
    else if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, clientColumn), index(rowCount() - 1, clientColumn));
}

void SalesHistoryModel::cashiersChanged()
{
    // Cashier names are not searched, so the set of rows stays the same and one column is
    // announced. With no rows there is no last index to name.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, cashierColumn), index(rowCount() - 1, cashierColumn));
}

void SalesHistoryModel::refilter()
{
    beginResetModel();
    m_rows = m_filter._filterSales(m_criteria);
    endResetModel();
}

QList<Sale> SalesHistoryModel::shownSales() const
{
    QList<Sale> shown;
    shown.reserve(qsizetype(m_rows.size()));
    for (int i : m_rows)
        shown.append(m_filter.sales()[i]);
    return shown;
}

int SalesHistoryModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SalesHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant SalesHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Sale &sale = saleAt(index.row());
    // Lambdas, so the cashier lookup runs only for a role or column that shows the cashier.
    const auto cashier = [&] {
        // Without a lookup function there is no employee and nothing loading, which leaves the
        // sale's own cashier name or "غير معروف".
        const auto [employee, loading] = m_cashiers ? m_cashiers(sale.employeeId)
                                                    : std::pair<std::optional<Employee>, bool>{std::nullopt, false};
        return SalesHistoryFilter::cashierName(sale, employee, loading);
    };
    const auto client = [&] { return SalesHistoryFilter::clientName(sale.clientId, m_clientNames, m_clientsLoading); };
    // The table and the cards show the id as stored.
    const auto invoice = [&] { return sale.id.value_or(u"N/A"_s); };
    // The named roles ignore the column, so a card can read all its texts from any index of the
    // row; the table asks by DisplayRole and column.
    switch (role) {
    case invoiceRole:
        return invoice();
    case cashierRole:
        return cashier();
    case clientRole:
        return client();
    case dateRole:
        return SalesHistoryFilter::dateText(sale.createdAt);
    case totalRole:
        return SalesHistoryFilter::amountText(sale.totalInPrimaryCurrency);
    case Qt::DisplayRole:
        switch (index.column()) {
        case invoiceColumn:
            return invoice();
        case cashierColumn:
            return cashier();
        case clientColumn:
            return client();
        case dateColumn:
            return SalesHistoryFilter::dateText(sale.createdAt);
        case totalColumn:
            return SalesHistoryFilter::amountText(sale.totalInPrimaryCurrency);
        // The actions column ends here: it has a header but no text.
        default:
            return {};
        }
    case Qt::TextAlignmentRole:
        // AlignLeading follows the layout direction, so the text sits on the right in a
        // right-to-left view.
        return QVariant::fromValue(Qt::Alignment(Qt::AlignVCenter | Qt::AlignLeading));
    default:
        return {};
    }
}

QVariant SalesHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case invoiceColumn:
        return u"رقم الفاتورة"_s;
    case cashierColumn:
        return u"الكاشير"_s;
    case clientColumn:
        return u"العميل"_s;
    case dateColumn:
        return u"التاريخ"_s;
    case totalColumn:
        return u"المجموع"_s;
    case actionsColumn:
        return u"الإجراءات"_s;
    default:
        return {};
    }
}

} // namespace norvale
