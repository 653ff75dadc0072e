#pragma once

#include "core/base/timestamp.h"
#include "core/storage/box_store.h"

#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcDecodedBoxIndex)

namespace norvale {

// The records of one box, read once and then kept in step with the box one entry at a time
// through Box::changed: a report over a year of a busy shop asks for hundreds of thousands of
// entries, and reading every one of them into its record again on each read costs seconds.
//
// Each entry is turned into its record only when first asked for, and kept. With an order (a
// creation time), the keys are also held sorted by it, so a window touches only its own entries:
// the order is read from the stored value without building the record where `orderOfStored`
// can, else from the record. An entry the decoder can't read is left out with a log line, as the
// store's listings leave it out; the decoder answers none for an entry that is not one of its
// records. When the source hands out another box (the store closed and opened it again), the
// copy is built anew from that box at the next read. Used from the store's thread only.
template<typename Record, typename Order = Timestamp>
class DecodedBoxIndex {
public:
    using BoxSource = std::function<std::shared_ptr<Box>()>;
    // Throws when the entry can't be read; none when it is not a record of this index.
    using Decoder = std::function<std::optional<Record>(const QString &key, const QVariant &stored)>;
    using OrderOf = std::function<Order(const Record &)>;
    // The order straight from the stored value; none when only the record can tell it.
    using OrderOfStored = std::function<std::optional<Order>(const QVariant &stored)>;

    explicit DecodedBoxIndex(BoxSource box, Decoder decode, OrderOf order = {}, OrderOfStored orderOfStored = {})
        : m_source(std::move(box)), m_decode(std::move(decode)), m_order(std::move(order)),
          m_orderOfStored(std::move(orderOfStored))
    {
    }
    DecodedBoxIndex(const DecodedBoxIndex &) = delete;
    DecodedBoxIndex &operator=(const DecodedBoxIndex &) = delete;

    // The record under `key`, read now if it was not yet; null when absent or unreadable. The
    // pointer holds until the box changes.
    const Record *find(const QString &key) const
    {
        refresh();
        const auto it = m_slots.find(key);
        return it == m_slots.end() ? nullptr : recordOf(it);
    }

    // The stored value under `key` as the box holds it (invalid when absent), to pass an entry
    // over by one of its fields without building its record.
    QVariant stored(const QString &key) const
    {
        refresh();
        const std::shared_ptr<Box> box = m_box.lock();
        return box ? box->get(key) : QVariant();
    }

    // Every readable record whose key starts with `prefix` (all of them for an empty prefix), in
    // key order, given as (key, record).
    template<typename Visit>
    void forEachWithPrefix(const QString &prefix, Visit visit) const
    {
        refresh();
        for (auto it = m_slots.lowerBound(prefix); it != m_slots.end() && it.key().startsWith(prefix); ++it) {
            if (const Record *record = recordOf(it))
                visit(it.key(), *record);
        }
    }

    // The keys of the entries whose order is at or after `from` and before `until`, in that order
    // (equal orders by key). Needs an order.
    QStringList keysInWindow(const Order &from, const Order &until) const
    {
        refresh();
        QStringList keys;
        for (auto it = m_byOrder.lower_bound({from, QString()}); it != m_byOrder.end() && it->first < until; ++it)
            keys.append(it->second);
        return keys;
    }

    // The readable records of the window (as keysInWindow), in order, given as (key, record), of
    // the entries `select` takes. `select` sees an entry as (key, stored value, record): the record
    // once it was read, else the stored value and a null record, so it can pass an entry over by
    // one of its fields without reading it into its record.
    template<typename Select, typename Visit>
    void forEachInWindow(const Order &from, const Order &until, Select select, Visit visit) const
    {
        for (const QString &key : keysInWindow(from, until)) {
            const auto it = m_slots.find(key);
            if (it == m_slots.end() || it->unreadable)
                continue;
            const Record *known = it->record ? &*it->record : nullptr;
            if (!select(key, it->stored, known))
                continue;
            if (const Record *record = known ? known : recordOf(it))
                visit(key, *record);
        }
    }

    // Whether any entry's key starts with `prefix`, read or not.
    bool hasKeyWithPrefix(const QString &prefix) const
    {
        refresh();
        const auto it = m_slots.lowerBound(prefix);
        return it != m_slots.end() && it.key().startsWith(prefix);
    }

    // How many entries the copy holds (readable or not yet read).
    int size() const
    {
        refresh();
        return static_cast<int>(m_slots.size());
    }

private:
    struct Slot {
        QVariant stored;  // dropped once the record is read
        std::optional<Record> record;
        std::optional<Order> order;
        bool unreadable = false;
    };
    using Slots = QMap<QString, Slot>;

    void refresh() const
    {
        const std::shared_ptr<Box> box = m_source();
        if (box && box == m_box.lock())
            return;
        m_slots.clear();
        m_byOrder.clear();
        m_watch = std::make_unique<QObject>();
        m_box = box;
        if (!box)
            return;
        QObject::connect(box.get(), &Box::changed, m_watch.get(), [this](const BoxEvent &event) { apply(event); });
        const QMap<QString, QVariant> &entries = box->entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            place(it.key(), it.value());
    }

    void apply(const BoxEvent &event) const
    {
        if (const auto it = m_slots.find(event.key); it != m_slots.end()) {
            if (it->order)
                m_byOrder.erase({*it->order, event.key});
            m_slots.erase(it);
        }
        if (!event.deleted && event.value.isValid())
            place(event.key, event.value);
    }

    // An entry whose order can't be read from its stored value is read into its record at once.
    void place(const QString &key, const QVariant &stored) const
    {
        Slot slot;
        if (m_order && m_orderOfStored)
            slot.order = m_orderOfStored(stored);
        if (!m_order || slot.order) {
            slot.stored = stored;
            m_slots.insert(key, std::move(slot));
        } else {
            std::optional<Record> record = read(key, stored);
            if (!record)
                return;
            slot.order = m_order(*record);
            slot.record = std::move(record);
            m_slots.insert(key, std::move(slot));
        }
        if (const std::optional<Order> &order = m_slots.find(key)->order)
            m_byOrder.insert({*order, key});
    }

    // Reads a slot's record on first use; an unreadable entry is tried once, until it changes.
    const Record *recordOf(typename Slots::iterator it) const
    {
        if (it->record)
            return &*it->record;
        if (it->unreadable)
            return nullptr;
        it->record = read(it.key(), it->stored);
        it->stored = QVariant();
        it->unreadable = !it->record;
        return it->record ? &*it->record : nullptr;
    }

    std::optional<Record> read(const QString &key, const QVariant &stored) const
    {
        try {
            return m_decode(key, stored);
        } catch (const std::exception &e) {
            const std::shared_ptr<Box> box = m_box.lock();
            qCWarning(lcDecodedBoxIndex) << "left out unreadable entry" << key << "of"
                                         << (box ? box->name() : QString()) << ":" << e.what();
            return std::nullopt;
        }
    }

    BoxSource m_source;
    Decoder m_decode;
    OrderOf m_order;
    OrderOfStored m_orderOfStored;
    mutable std::weak_ptr<Box> m_box;
    mutable std::unique_ptr<QObject> m_watch;
    mutable Slots m_slots;
    mutable std::set<std::pair<Order, QString>> m_byOrder;
};

} // namespace norvale
