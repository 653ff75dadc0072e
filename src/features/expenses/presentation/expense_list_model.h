#pragma once

#include "features/expenses/domain/expense_record.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

namespace norvale {

// The transactions tab's rows: one per expense of the range, in the list's order. The view asks
// only for the rows it shows, so a range of ten thousand expenses costs no widget per row.
class ExpenseListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, AmountRole };

    explicit ExpenseListModel(QObject *parent = nullptr);

    void setExpenses(QList<ExpenseRecord> expenses);
    const QList<ExpenseRecord> &expenses() const { return m_expenses; }
    const ExpenseRecord &expenseAt(int row) const { return m_expenses.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The category label, " - " and the Iraq day as d/M/yyyy.
    static QString subtitle(const ExpenseRecord &expense);
    // The amount without decimals and " IQD".
    static QString amountText(double amount);

private:
    QList<ExpenseRecord> m_expenses;
};

// Paints a row: the description on at most two lines, the subtitle beneath, the amount in bold at
// the end. Everything is drawn as plain text.
class ExpenseRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kRowHeight = 72;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace norvale
