/*
 * Resolves field paths inside a read document and works out how one query result became another.
 * The diff matches documents by path, compares their data, and describes each difference by its
 * positions in the two lists.
 */
#include "core/cloud/document_snapshot.h"

#include "core/cloud/cloud_value.h"
#include "core/cloud/field_path.h"

#include <QHash>

namespace norvale {

QVariant DocumentSnapshot::get(QStringView fieldPath) const
{
    if (!m_data)
        return {};
    // A path that leads nowhere gives the same invalid QVariant as an absent document, so a caller
    // that must tell them apart asks exists().
    return cloud_value::valueAt(*m_data, FieldPath::parse(fieldPath)).value_or(QVariant());
}

const QList<DocumentChange> &QuerySnapshot::docChanges() const
{
    // The built list is kept, so later calls return a reference to the same member. An empty list
    // given at construction counts as present and stays empty.
    if (!m_changes) {
        QList<DocumentChange> added;
        added.reserve(m_docs.size());
        for (int i = 0; i < m_docs.size(); ++i)
            added.append(DocumentChange{DocumentChange::Type::Added, m_docs[i], -1, i});
        m_changes = std::move(added);
    }
    return *m_changes;
}

QList<DocumentChange> QuerySnapshot::changesBetween(const QList<DocumentSnapshot> &previous,
                                                    const QList<DocumentSnapshot> &current)
{
    QHash<QString, int> before;
    before.reserve(previous.size());
    for (int i = 0; i < previous.size(); ++i)
        before.insert(previous[i].path().toString(), i);
    QHash<QString, int> after;
    after.reserve(current.size());
    for (int i = 0; i < current.size(); ++i)
        after.insert(current[i].path().toString(), i);

    // From [A, B] to [B, C]: A is removed (0, -1), B is modified (1, 0) only if its data differs,
    // and C is added (-1, 1).
    QList<DocumentChange> changes;
    for (int i = 0; i < previous.size(); ++i) {
        if (!after.contains(previous[i].path().toString()))
            changes.append(DocumentChange{DocumentChange::Type::Removed, previous[i], i, -1});
    }
    for (int i = 0; i < current.size(); ++i) {
        const auto was = before.constFind(current[i].path().toString());
        if (was == before.cend()) {
            changes.append(DocumentChange{DocumentChange::Type::Added, current[i], -1, i});
            continue;
        }
        const DocumentSnapshot &old = previous[*was];
        // Comparing exists() first keeps data() from being dereferenced when either side is
        // absent. Position, metadata and version are not compared, so a document that merely moved
        // yields no change.
        const bool same = old.exists() == current[i].exists()
                          && (!old.exists() || cloud_value::identical(*old.data(), *current[i].data()));
        if (!same)
            changes.append(DocumentChange{DocumentChange::Type::Modified, current[i], *was, i});
    }
    return changes;
}

} // namespace norvale
