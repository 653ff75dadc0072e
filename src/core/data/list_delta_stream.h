#pragma once

#include "core/base/timestamp.h"
#include "core/data/delta_stream.h"
#include "core/data/list_delta_stream_core.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace norvale {

// What a caller gives a list delta stream: the settings and the four item steps. The local steps
// are synchronous, as every local-store call is; saveLocal may wait (a merge that reads more).
template<typename Item>
struct DeltaStreamArgs : DeltaStreamConfig {
    // One cloud document to one item; may throw for a document it can't read (that one is then
    // left out and counted as unreadable, the rest of the page lands).
    std::function<Item(const DocumentSnapshot &)> fromDoc;
    // The current local items of the caller's box.
    std::function<QList<Item>()> loadLocal;
    // Merges remote items into the box, given the current local items.
    std::function<QCoro::Task<void>(QList<Item> remote, QList<Item> local)> saveLocal;
    // Accepted for callers that have it; the list stream's queries carry no time filter.
    std::function<std::optional<Timestamp>(const Item &)> timestampOf;
    // The item's id, for the local side of the ghost filter and the changes report.
    std::function<QString(const Item &)> idOf;
    // The id of the item a box key holds; none for a key that holds none of this stream's items.
    // With idOf, it lets the stream report which items a box change touched.
    std::function<std::optional<QString>(const QString &key)> idOfKey;
    // Optional: removes the local records of these ids, deleted in the cloud (by another till).
    // Without it the box's entries of those ids are removed (see removeLocalDocuments).
    std::function<void(const QStringList &ids)> removeLocal;
    // Optional: the current local items and what they changed against `previous`, a list this
    // step returned before, for a box that keeps its listing in step with its changes and can
    // tell that without comparing the lists; none when it can't (the lists are then compared).
    std::function<std::pair<QList<Item>, std::optional<ListChanges>>(const QList<Item> &previous)> loadLocalSince;
};

// A list of items that is the local box's content: delivered at once, again 150 ms after the
// last change of the box, filled from the cloud when the box lacks documents, and kept current
// by merging the cloud's changes into the box. A broadcast stream: every listener present gets
// each list; a listener that arrives when nobody listens gets the current list at once.
template<typename Item>
class ListDeltaStream final : public DeltaChannel<QList<Item>, ListDeltaStreamCore> {
    using Channel = DeltaChannel<QList<Item>, ListDeltaStreamCore>;

public:
    // Throws AppError when a handle, the query or a step is missing.
    static std::shared_ptr<ListDeltaStream> create(const DeltaStreamContext &context, DeltaStreamArgs<Item> args)
    {
        if (!args.fromDoc || !args.loadLocal || !args.saveLocal)
            throw AppError(QStringLiteral("a delta stream needs fromDoc, loadLocal and saveLocal"));
        std::shared_ptr<ListDeltaStream> stream(new ListDeltaStream(context, std::move(args)));
        stream->start();
        return stream;
    }

private:
    ListDeltaStream(const DeltaStreamContext &context, DeltaStreamArgs<Item> args)
        : Channel(context, static_cast<const DeltaStreamConfig &>(args)), m_args(std::move(args))
    {
    }

    void emitLocal() override
    {
        const quint64 mark = this->changesBeforeRead();
        QList<Item> items = m_args.loadLocal();
        this->noteLocalRead(mark, static_cast<int>(items.size()));
        this->deliver(items);
    }

    void emitLocal(const std::optional<QSet<QString>> &changedKeys) override
    {
        const std::optional<QList<Item>> &previous = this->latest();
        if (changedKeys && previous && m_args.loadLocalSince) {
            auto [next, changes] = m_args.loadLocalSince(*previous);
            if (changes) {
                this->deliver(next, *changes);
                return;
            }
            deliverComparing(*previous, next, *changedKeys);
            return;
        }
        if (!changedKeys || !previous || !m_args.idOf || !m_args.idOfKey) {
            emitLocal();
            return;
        }
        deliverComparing(*previous, m_args.loadLocal(), *changedKeys);
    }

    void deliverComparing(const QList<Item> &previous, const QList<Item> &next, const QSet<QString> &changedKeys)
    {
        if (!m_args.idOf || !m_args.idOfKey) {
            this->deliver(next);
            return;
        }
        QSet<QString> touched;
        for (const QString &key : changedKeys) {
            if (const std::optional<QString> id = m_args.idOfKey(key))
                touched.insert(*id);
        }
        const ListChanges changes = list_changes::between<Item>(previous, next, touched, m_args.idOf);
        this->deliver(next, changes);
    }
    int localCount() override { return static_cast<int>(m_args.loadLocal().size()); }

    QCoro::Task<void> saveFetchedPage(QList<DocumentSnapshot> docs, bool boxWasEmpty) override
    {
        QPointer<DeltaStreamBase> self(this);
        QList<Item> items = toItems(docs);
        QList<Item> local = boxWasEmpty ? QList<Item>() : localFiltered();
        // A copy: the stream (and its callbacks) may go while the save waits.
        const auto save = m_args.saveLocal;
        co_await save(items, local);
        if (!self || this->isClosed())
            co_return;
        if (boxWasEmpty) {
            // The fetched list itself, before the box watch re-reads what the save wrote. Each
            // delivery hands out the whole list, and the next page then copies it to grow: a
            // page of a long fill is delivered only when the list has doubled or grown by
            // kFillDeliveryStep since the last one, so a fill of n documents copies O(n) items,
            // not O(n^2) (the rest is delivered when the fill ends).
            m_fetched += items;
            if (m_fetched.size() >= 2 * m_fetchedDelivered || m_fetched.size() - m_fetchedDelivered >= ListDeltaStreamCore::kFillDeliveryStep)
                deliverFetched();
        } else {
            this->deliver(m_args.loadLocal());
        }
    }

    void fetchEnded() override
    {
        if (m_fetched.size() != m_fetchedDelivered)
            deliverFetched();
    }

    void deliverFetched()
    {
        m_fetchedDelivered = m_fetched.size();
        this->deliver(m_fetched);
        this->markDeliveredOther();
    }

    QCoro::Task<void> mergeLiveDocuments(QList<DocumentSnapshot> docs) override
    {
        QList<Item> items = toItems(docs);
        if (items.isEmpty())
            co_return;
        QList<Item> local = this->config().mergeReadsLocal ? localFiltered() : QList<Item>();
        const auto save = m_args.saveLocal;
        co_await save(items, local);
    }

    void removeLocalDocuments(const QList<DocumentSnapshot> &docs) override
    {
        QStringList ids;
        for (const DocumentSnapshot &doc : docs)
            ids.append(doc.id());
        if (m_args.removeLocal) {
            m_args.removeLocal(ids);
            return;
        }
        this->removeBoxEntriesOf(ids, m_args.idOfKey);
    }

    QList<Item> toItems(const QList<DocumentSnapshot> &docs) const
    {
        return delta_streams::readDocuments<Item>(
            this->localStorage(), delta_streams::filterGhostDocs(docs, this->config().ghostFilter), m_args.fromDoc);
    }

    // The local list handed to saveLocal; the lists delivered to listeners are never filtered.
    QList<Item> localFiltered() const
    {
        QList<Item> local = m_args.loadLocal();
        if (!this->config().ghostFilter || !m_args.idOf)
            return local;
        local.removeIf([this](const Item &item) { return delta_streams::isGhostId(m_args.idOf(item)); });
        return local;
    }

    DeltaStreamArgs<Item> m_args;
    QList<Item> m_fetched;
    qsizetype m_fetchedDelivered = 0;
};

} // namespace norvale
