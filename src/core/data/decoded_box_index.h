#pragma once

#include "core/base/parallel_slices.h"
#include "core/base/timestamp.h"
#include "core/storage/box_store.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcDecodedBoxIndex)

namespace norvale {

// The records of one box, read once and then kept in step with the box one entry at a time
// through Box::changed: a report over a year of a busy shop asks for hundreds of thousands of
// entries, and reading every one of them into its record again on each read costs seconds.
//
// Each entry is turned into its record only when first asked for, and kept; a read that needs many
// records decodes their stored bytes on several threads first. Records are handed out shared, so
// a caller can keep them without copying: a record never changes once made (a changed entry gets
// a new one). With an order (a creation time), the keys are also held sorted by it, so a window
// touches only its own entries: the order is read from the stored value without building the
// record where `orderOfStored` can, else from the record.
//
// With `storedFields`, the entries the box has not decoded yet stay undecoded: `orderOfStored` and
// a window's selection see such an entry as a map of these fields alone, read straight from its
// stored bytes, and the entry is decoded whole only when its record is read. After a start the
// box holds all its entries undecoded, and a report over one seller's sales then decodes that
// seller's alone. Without them, the box's own values are used, decoded up front.
//
// With a stored order (setStoredOrder), an entry's order is read straight from its stored bytes,
// without a map of its fields: an index with it and no `storedFields` keeps the entries the box has
// not decoded undecoded too, and a window's selection sees such an entry by its key alone (an
// invalid stored value and a null record). With both, the `storedFields` of an entry whose bytes
// told its order are read only when a window first selects from it (on several threads), so
// the first read of a week after a start reads the week's fields, not the box's.
//
// With a stored reader (setStoredReader), an entry still undecoded is read straight from its
// stored bytes into its record, and a read that needs many such records builds them on several
// threads: no map of the whole entry is made on the way, and the store's thread only places them.
//
// An entry the decoder can't read is left out with a log line, as the store's listings leave it
// out; the decoder answers none for an entry that is not one of its records. When the source
// hands out another box (the store closed and opened it again), the copy is built anew from that
// box at the next read. Used from the store's thread only; the decoder runs on that thread too,
// while `orderOfStored` and the stored reader may run on several threads at once.
template<typename Record, typename Order = Timestamp>
class DecodedBoxIndex {
public:
    using BoxSource = std::function<std::shared_ptr<Box>()>;
    // Throws when the entry can't be read; none when it is not a record of this index.
    using Decoder = std::function<std::optional<Record>(const QString &key, const QVariant &stored)>;
    using OrderOf = std::function<Order(const Record &)>;
    // The order straight from the stored value; none when only the record can tell it.
    using OrderOfStored = std::function<std::optional<Order>(const QVariant &stored)>;
    // The record straight from an entry's stored bytes (as `box`'s forEachStored gives them), as
    // the decoder would read the decoded value: throws when the entry can't be read, none when it is
    // not a record of this index. Safe on several threads at once.
    using StoredReader =
        std::function<std::optional<Record>(const Box &box, const QString &key, const QByteArray &encoded)>;
    // The order straight from an entry's stored bytes; none when only its decoded value (or its
    // record) can tell it. Throws for damaged bytes. Safe on several threads at once.
    using OrderOfStoredBytes = std::function<std::optional<Order>(const Box &box, const QByteArray &encoded)>;
    using Shared = std::shared_ptr<const Record>;

    explicit DecodedBoxIndex(BoxSource box, Decoder decode, OrderOf order = {}, OrderOfStored orderOfStored = {},
                             QStringList storedFields = {})
        : m_source(std::move(box)), m_decode(std::move(decode)), m_order(std::move(order)),
          m_orderOfStored(std::move(orderOfStored)), m_fields(std::move(storedFields))
    {
    }
    DecodedBoxIndex(const DecodedBoxIndex &) = delete;
    DecodedBoxIndex &operator=(const DecodedBoxIndex &) = delete;

    // Reads the entries not decoded yet straight from their bytes from now on; set it before the
    // first read.
    void setStoredReader(StoredReader reader) { m_reader = std::move(reader); }
    // Reads the order of the entries not decoded yet straight from their bytes from now on; set it
    // before the first read.
    void setStoredOrder(OrderOfStoredBytes order) { m_orderOfBytes = std::move(order); }

    // The record under `key`, read now if it was not yet; null when absent or unreadable. The
    // pointer holds until the box changes.
    const Record *find(const QString &key) const { return shared(key).get(); }

    // The same record, shared: it stays valid and unchanged whatever the box does later.
    Shared shared(const QString &key) const
    {
        refresh();
        const auto it = m_slots.find(key);
        return it == m_slots.end() ? Shared() : recordOf(it);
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
        forEachSharedWithPrefix(prefix, [&visit](const QString &key, const Shared &record) { visit(key, *record); });
    }

    // The same, each record given shared, as (key, shared record).
    template<typename Visit>
    void forEachSharedWithPrefix(const QString &prefix, Visit visit) const
    {
        refresh();
        std::vector<typename Slots::iterator> taken;
        for (auto it = m_slots.lower_bound(prefix); it != m_slots.end() && it->first.startsWith(prefix); ++it) {
            if (!it->second.unreadable)
                taken.push_back(it);
        }
        visitRead(taken, visit);
    }

    // The keys of the entries whose order is at or after `from` and before `until`, in that order
    // (equal orders by key). Needs an order.
    QStringList keysInWindow(const Order &from, const Order &until) const
    {
        refresh();
        QStringList keys;
        for (auto it = m_byOrder.lower_bound({from, QString()}); it != m_byOrder.end() && it->first.first < until; ++it)
            keys.append(it->first.second);
        return keys;
    }

    // The readable records of the window (as keysInWindow), in order, given as (key, record), of
    // the entries `select` takes. `select` sees an entry as (key, stored value, record): the record
    // once it was read, else the stored value (or its `storedFields` alone) and a null record, so it
    // can pass an entry over by one of its fields without reading it into its record.
    template<typename Select, typename Visit>
    void forEachInWindow(const Order &from, const Order &until, Select select, Visit visit) const
    {
        forEachSharedInWindow(from, until, select,
                              [&visit](const QString &key, const Shared &record) { visit(key, *record); });
    }

    // The same, each record given shared, as (key, shared record).
    template<typename Select, typename Visit>
    void forEachSharedInWindow(const Order &from, const Order &until, Select select, Visit visit) const
    {
        forEachSharedInWindow(from, until, select, visit, false);
    }

    // forEachInWindow with `select` run on several threads at once: for a window of hundreds of
    // thousands of entries of which a few are taken, where one pass over their fields on the
    // store's thread alone costs more than the records it takes. `select` must only read the entry
    // it is given and what it captured; `visit` runs on the calling thread, in order.
    template<typename Select, typename Visit>
    void forEachInWindowSelectedOnThreads(const Order &from, const Order &until, Select select, Visit visit) const
    {
        forEachSharedInWindow(
            from, until, select, [&visit](const QString &key, const Shared &record) { visit(key, *record); }, true);
    }

    // forEachInWindow for a selection by key alone, `selectKey(key)`: no entry's stored fields are
    // read for it, so a window whose records are read anyway (a whole year's range) reads each
    // entry's bytes once, into its record, instead of its fields first.
    template<typename SelectKey, typename Visit>
    void forEachInWindowByKey(const Order &from, const Order &until, SelectKey selectKey, Visit visit) const
    {
        refresh();
        std::vector<typename Slots::iterator> taken;
        for (auto at = m_byOrder.lower_bound({from, QString()}); at != m_byOrder.end() && at->first.first < until; ++at) {
            if (!at->second->second.unreadable && selectKey(at->second->first))
                taken.push_back(at->second);
        }
        const auto visitRecord = [&visit](const QString &key, const Shared &record) { visit(key, *record); };
        visitRead(taken, visitRecord);
    }

private:
    template<typename Select, typename Visit>
    void forEachSharedInWindow(const Order &from, const Order &until, Select &select, Visit &&visit,
                               bool selectOnThreads) const
    {
        refresh();
        std::vector<typename Slots::iterator> window;
        for (auto at = m_byOrder.lower_bound({from, QString()}); at != m_byOrder.end() && at->first.first < until; ++at) {
            if (!at->second->second.unreadable)
                window.push_back(at->second);
        }
        readPendingFields(window);
        const auto selected = [&select](const typename Slots::iterator &it) {
            return !it->second.unreadable && select(it->first, it->second.stored, it->second.record.get());
        };
        std::vector<typename Slots::iterator> taken;
        if (selectOnThreads) {
            // One flag per entry (not a vector<bool>: its bits share bytes across threads).
            std::vector<unsigned char> take(window.size(), 0);
            forEachSlice(window.size(), [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    take[i] = selected(window[i]) ? 1 : 0;
            });
            for (std::size_t i = 0; i < window.size(); ++i) {
                if (take[i])
                    taken.push_back(window[i]);
            }
        } else {
            for (const typename Slots::iterator &it : window) {
                if (selected(it))
                    taken.push_back(it);
            }
        }
        visitRead(taken, visit);
    }

public:

    // Whether any entry's key starts with `prefix`, read or not.
    bool hasKeyWithPrefix(const QString &prefix) const
    {
        refresh();
        const auto it = m_slots.lower_bound(prefix);
        return it != m_slots.end() && it->first.startsWith(prefix);
    }

    // How many entries the copy holds (readable or not yet read).
    int size() const
    {
        refresh();
        return static_cast<int>(m_slots.size());
    }

private:
    struct Slot {
        // The stored value, or only its `storedFields` while `encoded` holds the entry's bytes;
        // both dropped once the record is read.
        QVariant stored;
        QByteArray encoded;
        Shared record;
        std::optional<Order> order;
        bool unreadable = false;
        // The `storedFields` are not read yet: `stored` is still empty, `encoded` holds the bytes.
        bool fieldsPending = false;
    };
    // std::map, whose nodes never move: the order's entries point at their slots.
    using Slots = std::map<QString, Slot>;
    using OrderedSlots = std::map<std::pair<Order, QString>, typename Slots::iterator>;

    // An entry of the box on its way into the copy.
    struct Incoming {
        QString key;
        QVariant value;      // decoded: by the box, or here
        QByteArray encoded;  // the entry's bytes while only its fields are decoded
        std::optional<QVariantMap> fields;
        QString error;
        // The order read from the stored value already, on the threads that decoded it.
        bool orderRead = false;
        std::optional<Order> order;
    };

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

        std::vector<Incoming> incoming;
        incoming.reserve(static_cast<std::size_t>(box->size()));
        box->forEachStored([&incoming](const QString &key, const QVariant &value, const QByteArray &encoded) {
            incoming.push_back({key, value, encoded, std::nullopt, QString()});
        });
        // What each entry needs before it can take its place, decoded on several threads: its
        // fields, else (with an order to read) the whole value; with neither, nothing yet. The
        // order is read from them there too; an entry whose bytes tell its order stays undecoded.
        const bool ordersBytes = m_order && m_orderOfBytes;
        const bool wantsValue = m_fields.isEmpty() && m_order && !ordersBytes;
        const bool readsOrder = m_order && m_orderOfStored;
        if (!m_fields.isEmpty() || wantsValue || readsOrder || ordersBytes) {
            forEachSlice(incoming.size(), [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    Incoming &entry = incoming[i];
                    try {
                        if (ordersBytes && !entry.encoded.isNull()) {
                            entry.order = m_orderOfBytes(*box, entry.encoded);
                            entry.orderRead = entry.order.has_value();
                        }
                        // Fields wait for a window when the bytes told the order.
                        if (!entry.encoded.isNull() && !m_fields.isEmpty() && !entry.orderRead)
                            entry.fields = box->decodeStoredFields(entry.encoded, m_fields);
                        if (!entry.encoded.isNull() && (wantsValue || (!entry.fields && !entry.orderRead))) {
                            entry.value = box->decodeStored(entry.encoded);
                            entry.encoded = QByteArray();
                        }
                        if (readsOrder && !entry.orderRead) {
                            entry.order = entry.fields ? m_orderOfStored(QVariant(*entry.fields)) : m_orderOfStored(entry.value);
                            entry.orderRead = true;
                        }
                    } catch (const std::exception &e) {
                        entry.error = QString::fromUtf8(e.what());
                    }
                }
            });
        }
        std::vector<std::pair<std::pair<Order, QString>, typename Slots::iterator>> ordered;
        ordered.reserve(incoming.size());
        for (Incoming &entry : incoming) {
            if (!entry.error.isEmpty()) {
                qCWarning(lcDecodedBoxIndex) << "left out unreadable entry" << entry.key << "of" << box->name() << ":"
                                             << entry.error;
                continue;
            }
            // Keys come in order: the end is the place.
            const auto it = place(m_slots.end(), entry);
            if (it != m_slots.end() && it->second.order)
                ordered.push_back({{*it->second.order, it->first}, it});
        }
        std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (auto &entry : ordered)
            m_byOrder.emplace_hint(m_byOrder.end(), std::move(entry.first), entry.second);
    }

    void apply(const BoxEvent &event) const
    {
        auto hint = m_slots.end();
        if (const auto it = m_slots.find(event.key); it != m_slots.end()) {
            if (it->second.order)
                m_byOrder.erase(typename OrderedSlots::key_type(*it->second.order, event.key));
            hint = m_slots.erase(it);
        }
        if (event.deleted || !event.value.isValid())
            return;
        Incoming entry{event.key, event.value, QByteArray(), std::nullopt, QString()};
        const auto it = place(hint, entry);
        if (it != m_slots.end() && it->second.order)
            m_byOrder.emplace(std::make_pair(*it->second.order, it->first), it);
    }

    // Makes the entry's slot; an entry whose order can't be read from its stored value is read
    // into its record at once. The end when the entry is left out.
    typename Slots::iterator place(typename Slots::iterator hint, Incoming &entry) const
    {
        Slot slot;
        slot.stored = entry.fields ? QVariant(std::move(*entry.fields)) : std::move(entry.value);
        slot.encoded = std::move(entry.encoded);
        slot.fieldsPending = !m_fields.isEmpty() && !slot.encoded.isNull() && !slot.stored.isValid();
        if (entry.orderRead)
            slot.order = entry.order;
        else if (m_order && m_orderOfStored)
            slot.order = m_orderOfStored(slot.stored);
        const auto it = m_slots.emplace_hint(hint, entry.key, std::move(slot));
        if (m_order && !it->second.order) {
            if (!recordOf(it)) {
                m_slots.erase(it);
                return m_slots.end();
            }
            it->second.order = m_order(*it->second.record);
        }
        return it;
    }

    // Reads the `storedFields` of the slots still waiting for them, on several threads: the fields
    // as a map, else (the entry is no map) its whole value, as the first read of the box would
    // have read them. A slot whose bytes can't be read is marked unreadable, with a log line.
    void readPendingFields(const std::vector<typename Slots::iterator> &slots) const
    {
        std::vector<typename Slots::iterator> pending;
        for (const auto &it : slots) {
            if (it->second.fieldsPending && !it->second.record && !it->second.encoded.isNull())
                pending.push_back(it);
        }
        if (pending.empty())
            return;
        const std::shared_ptr<Box> box = m_box.lock();
        std::vector<QString> errors(pending.size());
        forEachSlice(pending.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                Slot &slot = pending[i]->second;
                try {
                    if (std::optional<QVariantMap> fields = box->decodeStoredFields(slot.encoded, m_fields)) {
                        slot.stored = QVariant(std::move(*fields));
                    } else {
                        slot.stored = box->decodeStored(slot.encoded);
                        slot.encoded = QByteArray();
                    }
                } catch (const std::exception &e) {
                    errors[i] = QString::fromUtf8(e.what());
                }
            }
        });
        for (std::size_t i = 0; i < pending.size(); ++i) {
            Slot &slot = pending[i]->second;
            slot.fieldsPending = false;
            if (errors[i].isEmpty())
                continue;
            slot.unreadable = true;
            slot.encoded = QByteArray();
            slot.stored = QVariant();
            qCWarning(lcDecodedBoxIndex) << "left out unreadable entry" << pending[i]->first << "of"
                                         << (box ? box->name() : QString()) << ":" << errors[i];
        }
    }

    // Reads the records of `taken` not read yet, their bytes decoded on several threads first (or
    // read straight into their records there, with a stored reader), and visits the readable ones
    // in the order given.
    template<typename Visit>
    void visitRead(const std::vector<typename Slots::iterator> &taken, Visit &visit) const
    {
        std::vector<typename Slots::iterator> undecoded;
        for (const auto &it : taken) {
            if (!it->second.record && !it->second.encoded.isNull() && !it->second.unreadable)
                undecoded.push_back(it);
        }
        if (undecoded.size() > 1 && m_reader) {
            readOnThreads(undecoded);
        } else if (undecoded.size() > 1) {
            const std::shared_ptr<Box> box = m_box.lock();
            std::vector<QString> errors(undecoded.size());
            forEachSlice(undecoded.size(), [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    Slot &slot = undecoded[i]->second;
                    try {
                        slot.stored = box->decodeStored(slot.encoded);
                        slot.encoded = QByteArray();
                        slot.fieldsPending = false;
                    } catch (const std::exception &e) {
                        errors[i] = QString::fromUtf8(e.what());
                    }
                }
            });
            for (std::size_t i = 0; i < undecoded.size(); ++i) {
                if (errors[i].isEmpty())
                    continue;
                Slot &slot = undecoded[i]->second;
                slot.unreadable = true;
                slot.encoded = QByteArray();
                slot.stored = QVariant();
                qCWarning(lcDecodedBoxIndex) << "left out unreadable entry" << undecoded[i]->first << "of" << box->name()
                                             << ":" << errors[i];
            }
        }
        for (const auto &it : taken) {
            if (const Shared record = recordOf(it))
                visit(it->first, record);
        }
    }

    // The stored reader over the slots' bytes, on several threads; each slot ends read into its
    // record or marked unreadable (logged when the reader failed, as recordOf logs it).
    void readOnThreads(const std::vector<typename Slots::iterator> &undecoded) const
    {
        const std::shared_ptr<Box> box = m_box.lock();
        std::vector<QString> errors(undecoded.size());
        forEachSlice(undecoded.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                Slot &slot = undecoded[i]->second;
                try {
                    if (std::optional<Record> record = m_reader(*box, undecoded[i]->first, slot.encoded))
                        slot.record = std::make_shared<const Record>(std::move(*record));
                } catch (const std::exception &e) {
                    errors[i] = QString::fromUtf8(e.what());
                }
            }
        });
        for (std::size_t i = 0; i < undecoded.size(); ++i) {
            Slot &slot = undecoded[i]->second;
            slot.stored = QVariant();
            slot.encoded = QByteArray();
            slot.fieldsPending = false;
            slot.unreadable = !slot.record;
            if (!errors[i].isEmpty())
                qCWarning(lcDecodedBoxIndex) << "left out unreadable entry" << undecoded[i]->first << "of"
                                             << (box ? box->name() : QString()) << ":" << errors[i];
        }
    }

    // Reads a slot's record on first use; an unreadable entry is tried once, until it changes.
    Shared recordOf(typename Slots::iterator it) const
    {
        Slot &slot = it->second;
        if (slot.record || slot.unreadable)
            return slot.record;
        std::optional<Record> record;
        try {
            if (m_reader && !slot.encoded.isNull()) {
                record = m_reader(*m_box.lock(), it->first, slot.encoded);
            } else {
                const QVariant value = slot.encoded.isNull() ? slot.stored : m_box.lock()->decodeStored(slot.encoded);
                record = m_decode(it->first, value);
            }
        } catch (const std::exception &e) {
            const std::shared_ptr<Box> box = m_box.lock();
            qCWarning(lcDecodedBoxIndex) << "left out unreadable entry" << it->first << "of"
                                         << (box ? box->name() : QString()) << ":" << e.what();
        }
        slot.stored = QVariant();
        slot.encoded = QByteArray();
        slot.fieldsPending = false;
        slot.unreadable = !record;
        if (record)
            slot.record = std::make_shared<const Record>(std::move(*record));
        return slot.record;
    }

    BoxSource m_source;
    Decoder m_decode;
    OrderOf m_order;
    OrderOfStored m_orderOfStored;
    QStringList m_fields;
    StoredReader m_reader;
    OrderOfStoredBytes m_orderOfBytes;
    mutable std::weak_ptr<Box> m_box;
    mutable std::unique_ptr<QObject> m_watch;
    mutable Slots m_slots;
    mutable OrderedSlots m_byOrder;
};

} // namespace norvale
