#pragma once

#include "core/cloud/document_snapshot.h"
#include "core/cloud/listener_registration.h"
#include "core/data/delta_stream.h"
#include "core/data/delta_stream_config.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class BoxDebouncer;

// The untyped machinery of a list delta stream: the first emission, the re-emission for a new
// listener, the debounced box watch, the fill from the cloud and the live query with its merge
// gate. The typed stream supplies the four steps that touch items.
//
// The fill pages through the query (by its order, then by document path) until the local box
// holds all of it, so a second machine of a shop gets the whole collection; a box that already
// holds items is completed when the server's count says it lacks some. The live query listens to
// the whole query and hands only the documents its snapshots report as added or modified, and
// whose version changed, to the merge, so a remote change anywhere in the collection reaches the
// box at a cost that does not grow with the collection.
class ListDeltaStreamCore : public DeltaStreamBase {
    Q_OBJECT
public:
    ~ListDeltaStreamCore() override;

    const DeltaStreamConfig &config() const { return m_config; }
    bool isFillDone() const { return m_fillDone; }
    bool isLive() const { return m_live != nullptr; }
    bool isWatchingBox() const;

protected:
    ListDeltaStreamCore(DeltaStreamContext context, DeltaStreamConfig config, bool singleListener = false);

    // Called once by the typed stream when it is whole: schedules the first emission and the fill.
    void start();

    // Reads the box and delivers the list; may throw (the caller logs).
    virtual void emitLocal() = 0;
    // As emitLocal(), knowing the box keys written since the list delivered last; none when they
    // are not known (the list is then delivered whole).
    virtual void emitLocal(const std::optional<QSet<QString>> &changedKeys) { (void)changedKeys, emitLocal(); }
    virtual int localCount() = 0;
    // Saves one page of the fill; an empty box at the start makes the fetched list the emission.
    virtual QCoro::Task<void> saveFetchedPage(QList<DocumentSnapshot> docs, bool boxWasEmpty) = 0;
    // The fill has stopped (at the query's end, or on a failure): what it fetched and has not
    // delivered yet is delivered now.
    virtual void fetchEnded() {}
    // During a fill into an empty box, the fetched list is delivered again once it grew by this
    // many items (or doubled) since its last delivery.
    static constexpr qsizetype kFillDeliveryStep = 10'000;
    // Merges changed documents of a live snapshot into the box; emits nothing itself.
    virtual QCoro::Task<void> mergeLiveDocuments(QList<DocumentSnapshot> docs) = 0;
    // Removes from the box the local records of these documents, deleted in the cloud.
    virtual void removeLocalDocuments(const QList<DocumentSnapshot> &docs) = 0;

    void onFirstListener() override;
    void onLastListenerLeft() override;
    void onClose() override;

    LocalStorageService &localStorage() const;
    // Removes the box's entries of these record ids: the keys idOfKey maps to them where it is
    // given, else the store's usual "<shopId>_<id>" and plain "<id>" keys.
    void removeBoxEntriesOf(const QStringList &ids,
                            const std::function<std::optional<QString>(const QString &key)> &idOfKey);
    // The list just delivered was not read from the box.
    void markDeliveredOther() { m_deliveredOther = true; }
    // The box was read whole and gave `count` items; `mark` is changesBeforeRead() taken just
    // before the read.
    quint64 changesBeforeRead() const;
    void noteLocalRead(quint64 mark, int count);

private:
    void emitFirst();
    // `compare`: the list may be reported as changes against the one delivered last.
    void emitLocalLogged(const char *why, bool compare = false);
    QCoro::Task<void> fillAndListen();
    QCoro::Task<void> fillFromCloud(bool boxWasEmpty, std::optional<qint64> remoteCount);
    bool isComplete(qint64 remoteCount);
    // What the box holds of the query's documents, as the cloud counts them: the shop's entries
    // (soft-deleted ones included), the pending deletes, and the documents a fill left out.
    qint64 heldCount();
    QString skippedKey() const;
    void rememberSkipped(const QList<DocumentSnapshot> &docs);
    void startLive();
    void stopLive();
    void onLiveSnapshot(const QuerySnapshot &snapshot);
    QCoro::Task<void> runMerges(QuerySnapshot snapshot);
    QList<DocumentSnapshot> changedSinceLastMerge(const QList<DocumentChange> &changes) const;
    // The documents a snapshot reports as gone from the query that the cloud no longer holds,
    // leaving out those this till still has changes of.
    QCoro::Task<QList<DocumentSnapshot>> deletedSinceLastMerge(QList<DocumentChange> changes);
    void rememberVersions(const QList<DocumentSnapshot> &docs);

    DeltaStreamContext m_context;
    DeltaStreamConfig m_config;
    std::unique_ptr<BoxDebouncer> m_box;
    bool m_firstEmissionDone = false;
    // The list delivered last was not read from the box (a fill's fetched list): the next one is whole.
    bool m_deliveredOther = false;
    struct LocalRead {
        int count = 0;
        quint64 changesHeard = 0;
    };
    std::optional<LocalRead> m_localRead;
    bool m_fillDone = false;
    // Every listener has left: box and remote changes wait until a listener comes back.
    bool m_paused = false;
    std::unique_ptr<ListenerRegistration> m_live;
    bool m_merging = false;
    std::optional<QuerySnapshot> m_held;
    QHash<QString, QString> m_versions;  // document path -> version last saved into the box
};

} // namespace norvale
