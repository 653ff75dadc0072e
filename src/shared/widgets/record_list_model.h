#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace norvale {

// The rows of a list of cards a delegate paints from the records themselves: the model holds the
// records shown and names each for display and for the screen reader; the view asks only for the
// rows it shows.
template<typename Record>
class RecordListModel : public QAbstractListModel {
public:
    using TextOf = std::function<QString(const Record &)>;

    RecordListModel(TextOf textOf, QObject *parent) : QAbstractListModel(parent), m_textOf(std::move(textOf)) {}

    void setRecords(QList<Record> records)
    {
        beginResetModel();
        m_records = std::move(records);
        endResetModel();
    }
    const QList<Record> &records() const { return m_records; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_records.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_records.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_textOf(m_records.at(index.row()));
        return {};
    }

private:
    TextOf m_textOf;
    QList<Record> m_records;
};

} // namespace norvale
