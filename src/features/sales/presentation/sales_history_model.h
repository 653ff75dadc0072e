#pragma once

#include "features/employees/domain/employee.h"
#include "features/sales/presentation/sales_history_filter.h"

#include <QAbstractTableModel>
#include <QHash>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace norvale {

// The sales history's one model, for the table and the cards alike: the delivered list narrowed by
// the criteria, row by row. A row's texts are made only when a view asks for them, which it does
// for the rows it shows; the cashier and client names come from lookups kept once per employee
// and per client.
class SalesHistoryModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { invoiceColumn, cashierColumn, clientColumn, dateColumn, totalColumn, actionsColumn, columnCount_ };
    enum Role { invoiceRole = Qt::UserRole + 1, cashierRole, clientRole, dateRole, totalRole };

    // The employee of a user id as far as known, and whether it still loads.
    using CashierLookup = std::function<std::pair<std::optional<Employee>, bool>(const QString &userId)>;

    explicit SalesHistoryModel(CashierLookup cashiers, QObject *parent = nullptr);

    void setSales(QList<Sale> sales);
    void setCriteria(SalesHistoryCriteria criteria);
    const SalesHistoryCriteria &criteria() const { return m_criteria; }
    // The client names by id as this machine holds them; `loading` until the list first came.
    void setClientNames(QHash<QString, QString> names, bool loading);
    // A cashier lookup answered: the names shown are read again.
    void cashiersChanged();

    const Sale &saleAt(int row) const { return m_filter.sales()[m_rows[std::size_t(row)]]; }
    // The shown sales, in order.
    QList<Sale> shownSales() const;
    const QHash<QString, QString> &clientNames() const { return m_clientNames; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void refilter();

    CashierLookup m_cashiers;
    SalesHistoryFilter m_filter;
    SalesHistoryCriteria m_criteria;
    std::vector<int> m_rows;
    QHash<QString, QString> m_clientNames;
    bool m_clientsLoading = true;
};

} // namespace norvale
