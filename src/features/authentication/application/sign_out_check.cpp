/*
 * Counts the records that have not reached the cloud, runs one sync pass on request and hands the
 * sign-out to the controller. The count adds the sync queue to the dead letters and is taken again
 * after a pass, so the caller learns what is still left. The services are borrowed pointers; the
 * provider's deleter holds their owners until the check is deleted.
 */
#include "features/authentication/application/sign_out_check.h"

#include "core/base/async.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"
#include "features/authentication/application/auth_controller.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSignOutCheck, "norvale.auth.signout")

namespace norvale {

QString SignOutCheck::unsentWarning(int count)
{
    return QStringLiteral("⚠️ عندك %1 عملية ما انرفعت للسحابة بعد — تنرفع لمّا تسجّل دخول بهذا الحساب على هذا الجهاز.").arg(count);
}


SignOutCheck::SignOutCheck(Services services, QObject *parent) : QObject(parent), m_services(services) {}

int SignOutCheck::waitingRecords() const
{
    // Added up step by step, so a failure at the dead letters keeps the queue's part: 3 queued
    // records and a throwing store still give 3.
    int waiting = 0;
    try {
        if (m_services.queue)
            waiting += m_services.queue->size();
        if (m_services.deadLetters)
            waiting += static_cast<int>(m_services.deadLetters->deadLetters().size());
    } catch (...) {
        qCWarning(lcSignOutCheck) << "the queue could not be counted:" << describeException(std::current_exception());
    }
    return waiting;
}

QCoro::Task<int> SignOutCheck::sendNow()
{
    // The check may be destroyed while the pass is suspended; the answer is then 0 and no member
    // is touched.
    QPointer<SignOutCheck> self(this);
    if (m_services.sync) {
        SyncService *sync = m_services.sync;
        try {
            const SyncPassReport report = co_await sync->syncNow();
            qCInfo(lcSignOutCheck) << "sent before signing out:" << report.applied << "left:" << report.remaining;
        } catch (...) {
            // A failed pass is not raised; the count below is the answer either way.
            qCWarning(lcSignOutCheck) << "sending before the sign-out failed:" << describeException(std::current_exception());
        }
    }
    co_return self ? self->waitingRecords() : 0;
}

QCoro::Task<void> SignOutCheck::signOut()
{
    AuthController *controller = m_services.controller;
    if (controller)
        co_await controller->signOut();
}

const Provider<SignOutCheck> signOutCheckProvider{"signOutCheckProvider", [](ProviderContainer &c) {
    auto controller = c.read(authControllerProvider);
    auto components = c.read(syncComponentsProvider);
    SignOutCheck::Services services{controller.get(), &components->service(), &components->queue(),
                                    &components->deadLetters()};
    return std::shared_ptr<SignOutCheck>(new SignOutCheck(services),
                                         [controller, components](SignOutCheck *check) { delete check; });
}};

} // namespace norvale
