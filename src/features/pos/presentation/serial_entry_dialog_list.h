#pragma once

#include "features/inventory/domain/serial_number.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>

namespace norvale {

// The rows of the serial entry dialog's list: positions in the dialog's available serials, so a
// keystroke of filtering swaps a list of integers and copies no record.
class SerialEntryListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { costRole = Qt::UserRole + 1, chosenRole, positionRole };

    explicit SerialEntryListModel(const QList<SerialNumber> &available, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The positions shown, in order; the available list must not change without a call here.
    void setRows(QList<int> positions);
    const QList<int> &rows() const { return m_rows; }
    // The numbers of the chosen serials: their rows are marked and do nothing when tapped.
    void setChosen(QSet<QString> numbers);

private:
    const QList<SerialNumber> &m_available;
    QList<int> m_rows;
    QSet<QString> m_chosen;
};

// One row: the number in a monospace font, its purchase cost under it when known; a chosen row
// green with a check mark, any other with a tag mark and an "اختر" button.
class SerialEntryRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 58;

    explicit SerialEntryRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QFont m_numberFont;
    QFont m_costFont;
    QFont m_buttonFont;
};

} // namespace norvale
