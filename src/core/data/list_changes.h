#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>

namespace norvale {

// One entry that a delivery of a list stream touched, and where it stands: in the delivered list
// for an added or changed entry (with its place in the previous list for a changed one), in the
// previous list for a removed one.
struct ListChange {
    QString id;
    qsizetype position = -1;
    qsizetype previousPosition = -1;

    friend bool operator==(const ListChange &, const ListChange &) = default;
};

// What a delivered list changed against the list the same listener was handed before. A listener
// whose view of a 300,000-entry list follows these entries does not have to walk the list.
//
// `whole` means the list is to be taken as new: the listener's first list, a list the stream
// could not compare (a fill from the cloud, a burst of changes too large to name), or a stream
// that doesn't know its box keys' ids. The three lists are then empty. Otherwise each list is in
// ascending order of position, and every entry not named keeps its relative order.
struct ListChanges {
    bool whole = true;
    QList<ListChange> added;
    QList<ListChange> changed;
    QList<ListChange> removed;

    static ListChanges wholeList() { return {}; }
    static ListChanges none() { return ListChanges{false, {}, {}, {}}; }

    bool isEmpty() const { return !whole && added.isEmpty() && changed.isEmpty() && removed.isEmpty(); }
    qsizetype size() const { return added.size() + changed.size() + removed.size(); }

    friend bool operator==(const ListChanges &, const ListChanges &) = default;
};

namespace list_changes {

// The changes between two lists, given the ids of every entry that may differ (the ids of the
// box keys written since `previous` was delivered). Entries whose id is not in `touched` are taken
// as unchanged. An entry found in both lists is reported as changed; one found in one only as
// added or removed; an id in neither is ignored. Costs one pass over each list that reads ids.
template<typename Item>
ListChanges between(const QList<Item> &previous, const QList<Item> &next, const QSet<QString> &touched,
                    const std::function<QString(const Item &)> &idOf)
{
    ListChanges changes = ListChanges::none();
    if (touched.isEmpty())
        return changes;
    const auto positionsOf = [&touched, &idOf](const QList<Item> &list) {
        QHash<QString, qsizetype> found;
        found.reserve(touched.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString id = idOf(list[i]);
            if (!id.isEmpty() && touched.contains(id))
                found.insert(id, i);
        }
        return found;
    };
    const QHash<QString, qsizetype> before = positionsOf(previous);
    const QHash<QString, qsizetype> after = positionsOf(next);
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto was = before.constFind(it.key());
        if (was == before.cend())
            changes.added.append(ListChange{it.key(), it.value(), -1});
        else
            changes.changed.append(ListChange{it.key(), it.value(), was.value()});
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            changes.removed.append(ListChange{it.key(), it.value(), -1});
    }
    const auto byPosition = [](const ListChange &a, const ListChange &b) { return a.position < b.position; };
    std::sort(changes.added.begin(), changes.added.end(), byPosition);
    std::sort(changes.changed.begin(), changes.changed.end(), byPosition);
    std::sort(changes.removed.begin(), changes.removed.end(), byPosition);
    return changes;
}

} // namespace list_changes

} // namespace norvale
