/*
 * Stands in for the cloud in memory, so a test can set what reads return and when they fail.
 * Queries are answered from the documents list by cursor and limit alone, and each is recorded
 * before it can fail. Listeners get nothing on their own: the test pushes snapshots, and a
 * listener receives them until its registration is removed or destroyed. Commits are accepted and
 * dropped, so they never change the documents.
 */
#pragma once

#include "core/base/app_error.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_error_codes.h"

#include <QList>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace norvale::test {

// A cloud whose answers the test decides: one collection of documents in path order, a count
// that can fail, and listeners the test feeds snapshot by snapshot (with any metadata).
class ScriptedCloud final : public CloudDatabase {
public:
    // Not sorted here: paging compares paths with the cursor and stops at the limit, so a list out
    // of path order would give wrong pages.
    QList<DocumentSnapshot> documents;
    std::optional<qint64> countAnswer;  // none: the number of documents
    bool countFails = false;
    bool queriesFail = false;
    // When set, the queries after this many answered ones fail as queriesFail does.
    std::optional<int> queriesAnsweredBeforeFailing;
    QList<CloudQuery> queries;  // every get of a query, in order
    int countCalls = 0;

    // A missing document is an answer without data, not an error, and the failure switches for
    // queries do not apply here.
    QCoro::Task<DocumentSnapshot> get(CloudPath documentPath) override
    {
        for (const DocumentSnapshot &doc : documents) {
            if (doc.path() == documentPath)
                co_return doc;
        }
        co_return DocumentSnapshot(documentPath, std::nullopt);
    }

    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        queries.append(query);
        // The current query is already in the list, so with a value of 2 the first two are
        // answered and the third, at size 3, fails.
        if (queriesFail || (queriesAnsweredBeforeFailing && queries.size() > *queriesAnsweredBeforeFailing))
            throw CloudError(cloud_codes::unavailable, QStringLiteral("offline"));
        QList<DocumentSnapshot> result;
        const auto &cursor = query.startAfterCursor();
        for (const DocumentSnapshot &doc : documents) {
            // The cursor is exclusive: for documents a, b, c, d, a limit of 2 after b gives c and
            // d.
            if (cursor && !(cursor->path < doc.path()))
                continue;
            if (query.limitCount() && result.size() >= *query.limitCount())
                break;
            result.append(doc);
        }
        co_return QuerySnapshot(result);
    }

    QCoro::Task<qint64> count(CloudQuery) override
    {
        ++countCalls;
        if (countFails)
            throw CloudError(cloud_codes::unavailable, QStringLiteral("offline"));
        co_return countAnswer.value_or(documents.size());
    }

    std::unique_ptr<ListenerRegistration> listen(CloudPath documentPath, DocumentCallback onSnapshot, ErrorCallback,
                                                 ListenOptions) override
    {
        docListeners.push_back(DocListener{documentPath, std::move(onSnapshot), true});
        return std::make_unique<Registration>(&docListeners.back().active);
    }

    std::unique_ptr<ListenerRegistration> listen(CloudQuery query, QueryCallback onSnapshot, ErrorCallback,
                                                 ListenOptions) override
    {
        // Held by shared pointer so that the active flag keeps its address when the list grows,
        // since the registration points at it.
        queryListeners.append(std::make_shared<QueryListener>(QueryListener{query, std::move(onSnapshot), true}));
        return std::make_unique<Registration>(&queryListeners.last()->active);
    }

    QCoro::Task<void> enableNetwork() override { co_return; }
    QCoro::Task<void> applySettings(DatabaseSettings) override { co_return; }
    QCoro::Task<void> clearPersistence() override { co_return; }

    int activeQueryListeners() const
    {
        int n = 0;
        for (const auto &l : queryListeners)
            n += l->active ? 1 : 0;
        return n;
    }

    // Hands a snapshot to every active query listener.
    void push(const QuerySnapshot &snapshot)
    {
        // Iterates over a copy, so a callback may add listeners without disturbing the loop; these
        // miss the current snapshot. The flag is read just before each call, so a listener removed
        // by an earlier callback is skipped.
        const auto listeners = queryListeners;
        for (const auto &l : listeners) {
            if (l->active)
                l->onSnapshot(snapshot);
        }
    }

    void pushDocument(const DocumentSnapshot &snapshot)
    {
        for (auto &l : docListeners) {
            if (l.active && l.path == snapshot.path())
                l.onSnapshot(snapshot);
        }
    }

protected:
    QCoro::Task<void> commitWrites(QList<CloudWrite>) override { co_return; }

private:
    class Registration final : public ListenerRegistration {
    public:
        explicit Registration(bool *active) : m_active(active) {}
        ~Registration() override { remove(); }
        // Clearing the pointer makes a second call harmless, including the one from the
        // destructor. The first call writes to the listener's flag, so the cloud must still exist
        // then.
        void remove() override
        {
            if (m_active)
                *m_active = false;
            m_active = nullptr;
        }
        bool isActive() const override { return m_active && *m_active; }

    private:
        bool *m_active;
    };

    struct QueryListener {
        CloudQuery query;
        QueryCallback onSnapshot;
        bool active;
    };
    struct DocListener {
        CloudPath path;
        DocumentCallback onSnapshot;
        bool active = true;
    };
    QList<std::shared_ptr<QueryListener>> queryListeners;
    // Stable addresses: a registration points at its listener's flag.
    std::list<DocListener> docListeners;
};

} // namespace norvale::test
