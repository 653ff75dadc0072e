#pragma once

#include <QCoroTask>

namespace norvale {

// A running listener. Destroying it, remove() or co_await cancel() stops it: once any of them
// returns, no callback of the listener runs again.
class ListenerRegistration {
public:
    virtual ~ListenerRegistration() = default;

    virtual void remove() = 0;
    virtual bool isActive() const = 0;
    // Completes when the listener has stopped (a backend that polls waits for a poll in flight).
    virtual QCoro::Task<void> cancel();
};

// Options of a listener. The platform's includeMetadataChanges also delivers a snapshot when only
// its metadata changes.
struct ListenOptions {
    bool includeMetadataChanges = false;
};

} // namespace norvale
