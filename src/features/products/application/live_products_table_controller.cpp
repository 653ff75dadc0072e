/*
 * Keeps the rows of an editable product table and announces changes to them through signals. A row
 * has a position, which shifts when a row above it goes, and a key, which stays its own, so work
 * that outlasts a call can go by keys. A run over the table can take toDrafts and keys together
 * and hand its results back through applyValidationResults, where indexOfKey finds the rows again.
 * Adding, removing and editing check m_locked first; results and a new currency are taken in
 * either way.
 */
#include "features/products/application/live_products_table_controller.h"

#include <QSet>

namespace norvale {

LiveProductsTableController::LiveProductsTableController(QObject *parent) : QObject(parent) {}

int LiveProductsTableController::indexOfKey(std::uint64_t key) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].key == key)
            return i;
    return -1;
}

// The pointer leads into m_rows itself, so it holds only until the rows next change.
const TableRowData *LiveProductsTableController::rowByKey(std::uint64_t key) const
{
    const int i = indexOfKey(key);
    return i < 0 ? nullptr : &m_rows[i];
}

void LiveProductsTableController::addEmptyRow()
{
    if (m_locked)
        return;
    TableRowData row = TableRowData::empty().copyWith(m_currency);
    // Keys count up and are not taken back when a row goes, so an old key cannot find a newer row.
    row.key = m_nextKey++;
    m_rows.append(std::move(row));
    m_selectedIndex = int(m_rows.size()) - 1;
    Q_EMIT rowInserted(m_selectedIndex);
    Q_EMIT selectionChanged(m_selectedIndex);
    Q_EMIT changed();
}

// Moves only an index past the end: with five rows and the last one selected (4), a removal leaves
// four rows, so 4 becomes 3. Removing the sole row gives -1, no selection.
void LiveProductsTableController::fixSelection()
{
    if (m_selectedIndex >= m_rows.size())
        m_selectedIndex = int(m_rows.size()) - 1;
}

void LiveProductsTableController::removeRow(int position)
{
    if (m_locked || position < 0 || position >= m_rows.size())
        return;
    const int before = m_selectedIndex;
    m_rows.removeAt(position);
    fixSelection();
    Q_EMIT rowRemoved(position);
    if (before != m_selectedIndex)
        Q_EMIT selectionChanged(m_selectedIndex);
    Q_EMIT changed();
}

void LiveProductsTableController::removeRowsByKey(const QList<std::uint64_t> &keys)
{
    if (m_locked || keys.isEmpty())
        return;
    const QSet<std::uint64_t> gone(keys.begin(), keys.end());
    const int before = m_selectedIndex;
    QList<int> positions;
    // Goes from the end, so that a removal shifts only rows already looked at.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (!gone.contains(m_rows[i].key))
            continue;
        m_rows.removeAt(i);
        positions.append(i);
    }
    if (positions.isEmpty())
        return;
    // One row: its position, from the end; more: the rows anew, which a table of hundreds of
    // lines takes faster than as many single removals.
    if (positions.size() == 1)
        Q_EMIT rowRemoved(positions.first());
    else
        Q_EMIT rowsReset();
    fixSelection();
    if (before != m_selectedIndex)
        Q_EMIT selectionChanged(m_selectedIndex);
    Q_EMIT changed();
}

// Pairs results with rows by position, up to the shorter list: three results for five rows leave
// the last two rows as they were.
void LiveProductsTableController::applyValidationResults(const QList<ProductEntryResult> &results)
{
    const qsizetype n = std::min(m_rows.size(), results.size());
    for (qsizetype i = 0; i < n; ++i)
        m_rows[i].applyResult(results[i]);
    Q_EMIT statusesChanged();
    Q_EMIT changed();
}

void LiveProductsTableController::applyValidationResults(const QList<std::uint64_t> &keys,
                                                         const QList<ProductEntryResult> &results)
{
    const qsizetype n = std::min(keys.size(), results.size());
    // A key whose row has gone since is passed over and its result dropped.
    for (qsizetype i = 0; i < n; ++i)
        if (const int at = indexOfKey(keys[i]); at >= 0)
            m_rows[at].applyResult(results[i]);
    Q_EMIT statusesChanged();
    Q_EMIT changed();
}

QList<ProductDraft> LiveProductsTableController::toDrafts() const
{
    QList<ProductDraft> drafts;
    drafts.reserve(m_rows.size());
    for (const TableRowData &row : m_rows)
        drafts.append(row.toDraft());
    return drafts;
}

// Same order as toDrafts, so entry i of both lists is one row as long as the rows don't change
// between the two calls.
QList<std::uint64_t> LiveProductsTableController::keys() const
{
    QList<std::uint64_t> list;
    list.reserve(m_rows.size());
    for (const TableRowData &row : m_rows)
        list.append(row.key);
    return list;
}

void LiveProductsTableController::updateCurrency(const QString &currency)
{
    m_currency = currency;
    for (TableRowData &row : m_rows)
        row.currency = currency;
    Q_EMIT currencyChanged(currency);
    Q_EMIT changed();
}

void LiveProductsTableController::setSelectedIndex(int position)
{
    // Any position outside the rows is ignored, -1 included, so the selection can't be cleared
    // through here.
    if (position < 0 || position >= m_rows.size())
        return;
    m_selectedIndex = position;
    Q_EMIT selectionChanged(position);
    Q_EMIT changed();
}

bool LiveProductsTableController::editRow(std::uint64_t key, const std::function<void(TableRowData &)> &edit,
                                          bool notify)
{
    const int at = indexOfKey(key);
    if (m_locked || at < 0)
        return false;
    // The callback works on the stored row itself. It must not add or remove rows, which could
    // invalidate its reference, nor change the key the row is found by.
    edit(m_rows[at]);
    if (notify) {
        Q_EMIT rowUpdated(at);
        Q_EMIT changed();
    }
    return true;
}

void LiveProductsTableController::setLocked(bool locked)
{
    if (m_locked == locked)
        return;
    m_locked = locked;
    Q_EMIT lockedChanged(locked);
    Q_EMIT changed();
}

} // namespace norvale
