/*
 * Brings one document to a single listener from two sources: the local box, read again after its
 * changes settle, and a cloud listener. start() delivers the local item before it opens either
 * source. Snapshots then pass through handleDocument() one at a time, with m_handling marking a
 * run in progress and m_held keeping the newest one that waits. The last listener leaving, closing
 * and destruction all end in stopAll().
 */
#include "core/data/doc_delta_stream_core.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_database.h"
#include "core/data/box_debouncer.h"
#include "core/services/local_storage_service.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDocDeltaStream, "norvale.data.delta.doc")

namespace norvale {

DocDeltaStreamCore::DocDeltaStreamCore(DeltaStreamContext context, CloudPath documentPath, QString boxName)
    : DeltaStreamBase(true), m_context(context), m_path(std::move(documentPath)), m_boxName(std::move(boxName))
{
    // start() dereferences these handles without testing them again, so a null one has to stop
    // construction.
    if (!m_context.database || !m_context.localStorage || !m_context.clock)
        throw AppError(u"a delta stream needs a cloud database, a local store and a clock"_s);
    if (!m_path.isDocument())
        throw AppError(u"a document delta stream needs a document path"_s);
}

DocDeltaStreamCore::~DocDeltaStreamCore()
{
    stopAll();
}

void DocDeltaStreamCore::start()
{
    // What comes before the listener is kept for it (a single-listener stream).
    try {
        emitLocal();
    } catch (...) {
        deliverFailure(std::current_exception());
        // After a failed first read neither the box watch nor the cloud listener is opened.
        return;
    }
    m_box = std::make_unique<BoxDebouncer>(*m_context.localStorage, m_boxName, *m_context.clock,
                                           std::chrono::milliseconds(delta_streams::kLiveDebounceMs),
                                           [this] {
                                               try {
                                                   emitLocal();
                                               } catch (const std::exception &e) {
                                                   // Unlike the first read, a failed re-read is only
                                                   // logged: the listener keeps its last value and the
                                                   // watch goes on.
                                                   qCDebug(lcDocDeltaStream) << m_path.toString() << "box re-read failed:" << e.what();
                                               }
                                           },
                                           this);
    m_box->start();
    // Becomes null when the stream is destroyed, so a late cloud callback does nothing.
    QPointer<DocDeltaStreamCore> self(this);
    m_listener = m_context.database->listen(
        m_path,
        [self](const DocumentSnapshot &snapshot) {
            if (self)
                self->onSnapshot(snapshot);
        },
        [self](const CloudError &error) {
            if (self)
                self->deliverFailure(std::make_exception_ptr(error));
        });
}

void DocDeltaStreamCore::onSnapshot(const DocumentSnapshot &snapshot)
{
    if (isClosed())
        return;
    if (m_handling) {
        // If B and then C arrive while A is being saved, C overwrites B, and B is never handled.
        m_held = snapshot;
        return;
    }
    startDetached(runSnapshots(snapshot), u"document delta stream "_s + m_path.toString());
}

QCoro::Task<void> DocDeltaStreamCore::runSnapshots(DocumentSnapshot snapshot)
{
    QPointer<DocDeltaStreamCore> self(this);
    m_handling = true;
    std::optional<DocumentSnapshot> next = std::move(snapshot);
    while (next && !isClosed()) {
        DocumentSnapshot current = std::move(*next);
        next.reset();
        co_await handleDocument(std::move(current));
        // The stream may be destroyed while handleDocument() is suspended; no member may be
        // touched after that.
        if (!self)
            co_return;
        // Emptying m_held as it is taken lets each held snapshot be handled once, and the loop
        // ends when none waits.
        next = std::exchange(m_held, std::nullopt);
    }
    m_handling = false;
}

void DocDeltaStreamCore::onLastListenerLeft()
{
    stopAll();
}

void DocDeltaStreamCore::onClose()
{
    stopAll();
}

// Can run more than once for a stream: the registration is reset after its removal, so a later
// call skips it. Clearing m_held keeps a run in progress from going on to another snapshot.
void DocDeltaStreamCore::stopAll()
{
    if (m_box)
        m_box->stop();
    if (m_listener) {
        m_listener->remove();
        m_listener.reset();
    }
    m_held.reset();
}

} // namespace norvale
