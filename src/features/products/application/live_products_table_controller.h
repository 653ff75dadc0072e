#pragma once

#include "features/products/application/product_draft.h"
#include "features/products/application/product_entry_result.h"
#include "features/products/application/table_row_data.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace norvale {

// The rows of the bulk table and the selected one. Every operation that changes something ends
// with one `changed` notice, after the typed signal that says what changed; `toDrafts` changes
// nothing. While locked (a save is running) the rows can't be added, removed or edited, so the
// rows a save sent stay the rows it gets results for.
class LiveProductsTableController : public QObject {
    Q_OBJECT
public:
    explicit LiveProductsTableController(QObject *parent = nullptr);

    const QList<TableRowData> &rows() const { return m_rows; }
    int rowCount() const { return int(m_rows.size()); }
    int selectedIndex() const { return m_selectedIndex; }
    const QString &currency() const { return m_currency; }
    bool isLocked() const { return m_locked; }

    // The position of the row with this key, or -1 when it is gone.
    int indexOfKey(std::uint64_t key) const;
    const TableRowData *rowByKey(std::uint64_t key) const;

    void addEmptyRow();
    void removeRow(int position);
    // Removes every row whose key is listed, wherever it stands now, with one notice.
    void removeRowsByKey(const QList<std::uint64_t> &keys);
    void applyValidationResults(const QList<ProductEntryResult> &results);
    // The results of a run over the rows with these keys, each given to its own row.
    void applyValidationResults(const QList<std::uint64_t> &keys, const QList<ProductEntryResult> &results);
    QList<ProductDraft> toDrafts() const;
    QList<std::uint64_t> keys() const;
    void updateCurrency(const QString &currency);
    void setSelectedIndex(int position);

    // A cell's change of the row with this key. With `notify` the change is announced (the table
    // and the screen redraw); without it the row changes quietly, as typing in a text cell does.
    bool editRow(std::uint64_t key, const std::function<void(TableRowData &)> &edit, bool notify);

    void setLocked(bool locked);

Q_SIGNALS:
    void rowInserted(int position);
    void rowRemoved(int position);
    // Several rows went at once: listeners take the rows anew.
    void rowsReset();
    // The values of a row changed through editRow with a notice, or its status.
    void rowUpdated(int position);
    void statusesChanged();
    void currencyChanged(const QString &currency);
    void selectionChanged(int selectedIndex);
    void lockedChanged(bool locked);
    // After every change: the one notice listeners redraw on.
    void changed();

private:
    void fixSelection();

    QList<TableRowData> m_rows;
    int m_selectedIndex = -1;
    QString m_currency = QStringLiteral("IQD");
    bool m_locked = false;
    std::uint64_t m_nextKey = 1;
};

} // namespace norvale
