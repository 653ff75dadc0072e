#pragma once

#include "core/cloud/cloud_path.h"
#include "core/cloud/document_snapshot.h"
#include "core/cloud/listener_registration.h"
#include "core/data/delta_stream.h"
#include "core/data/delta_stream_config.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace norvale {

class BoxDebouncer;

// The untyped machinery of a document delta stream: the local item first, the debounced box
// watch and the document listener. Snapshots are handled one after another; one that comes while
// the previous is still being saved waits, and a newer one replaces it.
class DocDeltaStreamCore : public DeltaStreamBase {
    Q_OBJECT
public:
    ~DocDeltaStreamCore() override;

    const CloudPath &documentPath() const { return m_path; }

protected:
    DocDeltaStreamCore(DeltaStreamContext context, CloudPath documentPath, QString boxName);

    void start();

    // Reads the local item and delivers it; throws when the read fails.
    virtual void emitLocal() = 0;
    // Delivers the remote item (after saving it) or none; failures are delivered as errors.
    virtual QCoro::Task<void> handleDocument(DocumentSnapshot snapshot) = 0;
    virtual void deliverFailure(std::exception_ptr error) = 0;

    void onLastListenerLeft() override;
    void onClose() override;

private:
    void onSnapshot(const DocumentSnapshot &snapshot);
    QCoro::Task<void> runSnapshots(DocumentSnapshot snapshot);
    void stopAll();

    DeltaStreamContext m_context;
    CloudPath m_path;
    QString m_boxName;
    std::unique_ptr<BoxDebouncer> m_box;
    std::unique_ptr<ListenerRegistration> m_listener;
    bool m_handling = false;
    std::optional<DocumentSnapshot> m_held;
};

} // namespace norvale
