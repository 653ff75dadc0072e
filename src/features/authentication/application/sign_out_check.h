#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace norvale {

class AuthController;
class DeadLetterStore;
class SyncQueue;
class SyncService;

// What a sign-out must know before it runs: how many records of this machine have not reached
// the cloud (queued, or set aside as dead letters), and a way to send them first. Signing out
// never drops them: they stay queued and go out under their own account when it signs in again.
class SignOutCheck : public QObject {
    Q_OBJECT
public:
    struct Services {
        AuthController *controller = nullptr;
        SyncService *sync = nullptr;
        SyncQueue *queue = nullptr;
        DeadLetterStore *deadLetters = nullptr;
    };

    explicit SignOutCheck(Services services, QObject *parent = nullptr);

    // The line every sign-out question carries while records wait: they stay queued here for
    // this account, so nothing may claim they are in the cloud already.
    static QString unsentWarning(int count);

    // Queued records and dead letters together; 0 when the queue can't be reached.
    int waitingRecords() const;
    // One sync pass now; answers how many records still wait after it (all of them offline).
    QCoro::Task<int> sendNow();
    // The controller's sign-out. The queue is left as it is.
    QCoro::Task<void> signOut();

private:
    Services m_services;
};

// Over the container's authentication controller and sync engine.
extern const Provider<SignOutCheck> signOutCheckProvider;

} // namespace norvale
