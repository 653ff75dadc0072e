/*
 * Streams a list that is held in a local box and kept up to date from a cloud query. A started
 * stream hands out the local list from the event loop; a detached coroutine then fills an empty
 * box page by page and turns to the live query, whose snapshots are saved and followed by a fresh
 * read of the box. Callbacks and coroutines can outlast the stream, so they share a flag that its
 * destructor clears, and test it after a wait before they touch the stream again.
 */
#pragma once

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/document_snapshot.h"
#include "core/cloud/listener_registration.h"

#include <QCoroTask>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcRepoStreams)

namespace norvale {

// Without timestampOf the live query gets no lower time bound; the other functions and the query
// must be set, or deltaStream throws.
template<typename Item>
struct RepoStreamArgs {
    QString label;
    std::function<Item(const DocumentSnapshot &)> fromDoc;
    std::function<QList<Item>()> loadLocal;
    // The fill passes a fetched page and an empty local list; a merge passes the live documents
    // and the box's current list. The live query looks back, so this must cope with items the box
    // already holds.
    std::function<QCoro::Task<void>(QList<Item> remote, QList<Item> local)> saveLocal;
    std::optional<CloudQuery> query;  // required
    std::function<std::optional<Timestamp>(const Item &)> timestampOf;
};

// A running older-style list stream; destroying it ends it.
class RepoStreamHandle {
public:
    virtual ~RepoStreamHandle() = default;
};

// The older list stream of the customer report: the local list first, an empty box filled from the
// cloud, then only documents created since the newest local one (at most five minutes back) are
// listened to and merged. The fill pages through the whole query, and the live query has no
// document limit: a burst of new sales larger than any fixed window still reaches the box.
class RepoStreams {
public:
    static constexpr int kPageSize = 200;
    static constexpr std::chrono::seconds kLookBack{300};

    template<typename Item>
    static std::unique_ptr<RepoStreamHandle> deltaStream(CloudDatabase &database, Clock &clock, RepoStreamArgs<Item> args,
                                                         std::function<void(const QList<Item> &)> onList)
    {
        if (!args.query || !args.fromDoc || !args.loadLocal || !args.saveLocal)
            throw AppError(QStringLiteral("a repo stream needs its query, fromDoc, loadLocal and saveLocal"));
        auto stream = std::make_unique<Stream<Item>>(database, clock, std::move(args), std::move(onList));
        stream->start();
        return stream;
    }

private:
    template<typename Item>
    class Stream final : public RepoStreamHandle {
    public:
        Stream(CloudDatabase &database, Clock &clock, RepoStreamArgs<Item> args, std::function<void(const QList<Item> &)> onList)
            : m_database(database), m_clock(clock), m_args(std::move(args)), m_onList(std::move(onList)),
              m_alive(std::make_shared<bool>(true))
        {
        }
        // The flag is cleared first, so a coroutine that still shares it stops at its next test.
        ~Stream() override
        {
            *m_alive = false;
            m_live.reset();
        }

        void start()
        {
            // From the event loop, so the caller's listener is in place: the local list first, then
            // the fill and the live query.
            std::weak_ptr<bool> alive = m_alive;
            QTimer::singleShot(0, [this, alive] {
                const auto living = alive.lock();
                if (!living || !*living)
                    return;
                emitList(m_args.loadLocal());
                startDetached(run(this, living), QStringLiteral("repo stream ") + m_args.label);
            });
        }

    private:
        // A listener's exception is logged and ends here, so it can't break off a fill or a merge.
        void emitList(const QList<Item> &items)
        {
            try {
                m_onList(items);
            } catch (const std::exception &e) {
                qCWarning(lcRepoStreams) << m_args.label << "listener failed:" << e.what();
            }
        }

        // A document that is empty or can't be read is left out and the rest go on, so the result
        // can be shorter than the snapshot.
        QList<Item> toItems(const QList<DocumentSnapshot> &docs)
        {
            QList<Item> items;
            for (const DocumentSnapshot &doc : docs) {
                if (!doc.data() || doc.data()->isEmpty())
                    continue;
                try {
                    items.append(m_args.fromDoc(doc));
                } catch (const std::exception &e) {
                    qCInfo(lcRepoStreams) << m_args.label << "unreadable document" << doc.id() << e.what();
                }
            }
            return items;
        }

        // Static, with the flag passed by value: the coroutine's frame keeps the flag when the
        // stream is destroyed during a wait, and self may be used only while it is true. A box
        // with even one item skips the fill. A failed fill is logged and the live query starts all
        // the same.
        static QCoro::Task<void> run(Stream *self, std::shared_ptr<bool> alive)
        {
            try {
                if (self->m_args.loadLocal().isEmpty()) {
                    QList<Item> fetched;
                    CloudQuery page = self->m_args.query->limit(kPageSize);
                    for (;;) {
                        CloudQuery request = page;
                    const QuerySnapshot snapshot = co_await self->m_database.get(request);
                        if (!*alive)
                            co_return;
                        QList<Item> items = self->toItems(snapshot.docs());
                        // A copy, so the function outlives a stream that is destroyed while the
                        // save is waiting.
                        const auto save = self->m_args.saveLocal;
                        QList<Item> noLocalItems;
                        co_await save(items, noLocalItems);
                        if (!*alive)
                            co_return;
                        fetched += items;
                        self->emitList(fetched);
                        // Counts documents, not items, since unreadable ones are missing from the
                        // items. With 450 documents the pages hold 200, 200 and 50, and the third
                        // ends the loop; with 400, a third, empty page does.
                        if (snapshot.size() < kPageSize)
                            break;
                        const DocumentSnapshot &last = snapshot.docs().last();
                        // Each page starts again from the base query, with the last document as
                        // its cursor. Only a full page gets here, so there is a last document.
                        page = self->m_args.query->limit(kPageSize).startAfter(last.path(), last.data().value_or(QVariantMap()));
                    }
                }
            } catch (const std::exception &e) {
                if (!*alive)
                    co_return;
                qCInfo(lcRepoStreams) << self->m_args.label << "fill failed:" << e.what();
            }
            if (!*alive)
                co_return;
            self->listenLive();
        }

        // When no local item gives a time, the live query covers the whole query.
        void listenLive()
        {
            std::optional<Timestamp> newest;
            if (m_args.timestampOf) {
                for (const Item &item : m_args.loadLocal()) {
                    const auto t = m_args.timestampOf(item);
                    if (t && (!newest || *t > *newest))
                        newest = t;
                }
            }
            const Timestamp floor = m_clock.now().addSeconds(-std::chrono::seconds(kLookBack).count());
            // The start is the earlier of the newest local time and five minutes ago. At 10:00, a
            // newest item of 09:58 gives a start of 09:55, while one of 08:00 keeps 08:00.
            if (newest && *newest > floor)
                newest = floor;
            CloudQuery live = *m_args.query;
            if (newest)
                live = live.where(u"createdAt", FilterOp::Greater, QVariant::fromValue(*newest));
            std::weak_ptr<bool> alive = m_alive;
            m_live = m_database.listen(
                live,
                [this, alive](const QuerySnapshot &snapshot) {
                    // A running coroutine can keep the flag alive after the stream has gone, so
                    // its value is tested as well as the lock.
                    if (snapshot.isEmpty() || !alive.lock() || !*alive.lock())
                        return;
                    startDetached(merge(this, alive.lock(), toItems(snapshot.docs())), QStringLiteral("repo stream merge"));
                },
                [label = m_args.label](const CloudError &error) {
                    // Uses only its own copy of the label, so it needs no test of the flag.
                    qCInfo(lcRepoStreams) << label << "live query error:" << error.what();
                });
        }

        static QCoro::Task<void> merge(Stream *self, std::shared_ptr<bool> alive, QList<Item> items)
        {
            try {
                const auto save = self->m_args.saveLocal;
                co_await save(items, self->m_args.loadLocal());
                // The box is read again, so the listener gets what the save stored rather than the
                // bare snapshot.
                if (*alive)
                    self->emitList(self->m_args.loadLocal());
            } catch (const std::exception &e) {
                if (*alive)
                    qCInfo(lcRepoStreams) << self->m_args.label << "merge failed:" << e.what();
            }
        }

        CloudDatabase &m_database;
        Clock &m_clock;
        RepoStreamArgs<Item> m_args;
        std::function<void(const QList<Item> &)> m_onList;
        std::shared_ptr<bool> m_alive;
        std::unique_ptr<ListenerRegistration> m_live;
    };
};

} // namespace norvale
