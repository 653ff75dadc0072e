/*
 * Runs the dashboard's asynchronous operations and publishes their results as new states. An
 * operation awaits the repository or the cloud function, collects its outcome in a Changes and
 * hands that to update(), which merges it into the state of that moment. Several operations may be
 * in flight at once, so each one fills in only the fields it is responsible for. The controller
 * can be destroyed while a coroutine is suspended, so a QPointer taken at the start decides
 * whether a result is still applied. Failures become an error text or a log entry.
 */
#include "features/admin/application/super_admin_controller.h"

#include "core/cloud/cloud_functions.h"
#include "core/config/cloud_providers.h"
#include "features/admin/data/super_admin_repository.h"
#include "shared/utils/error_mapper.h"

#include <QLoggingCategory>
#include <QPointer>

// Warnings print in release builds too: the operator needs to see why the dashboard stayed empty.
Q_LOGGING_CATEGORY(lcSuperAdminController, "norvale.admin.controller")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
// Formats one figure of the function's reply. An absent or null value gives "?", so an unknown
// count is not mistaken for 0; the text "42" converts and prints as 42, while text that is no
// number is shown as it came.
QString countText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return u"?"_s;
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    return ok ? QString::number(n) : value.toString();
}
} // namespace

// Shares ownership of the repository but only borrows `functions`, which may be null and otherwise
// has to outlive the controller.
SuperAdminController::SuperAdminController(std::shared_ptr<SuperAdminRepository> repository, CloudFunctions *functions,
                                           QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_functions(functions)
{
}

void SuperAdminController::update(const SuperAdminState::Changes &changes)
{
    // The state is replaced before the signal, so a slot that reads state() already sees the new
    // values. The signal goes out even when the change altered nothing.
    m_state = m_state.copyWith(changes);
    Q_EMIT stateChanged();
}

QCoro::Task<void> SuperAdminController::loadAll()
{
    QPointer<SuperAdminController> self(this);
    SuperAdminState::Changes start;
    start.isLoading = true;
    start.clearError = true;
    update(start);
    try {
        // Neither result is stored until both awaits are done, so a failure leaves the shops and
        // audit log of the previous load in place.
        AdminShopList list = co_await m_repository->getAllShops();
        QList<QVariantMap> audit = co_await m_repository->getRecentAuditLog();
        if (!self)
            co_return;
        SuperAdminState::Changes done;
        done.isLoading = false;
        done.shops = std::move(list.shops);
        done.unreadableShops = list.unreadable;
        done.auditLog = std::move(audit);
        update(done);
    } catch (...) {
        // A catch-all has no exception object to name; this handle lets the same error be turned
        // into text for both the log and the state.
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcSuperAdminController).noquote()
            << u"[SuperAdminController] loadAll() failed: "_s + ErrorMapper::getFriendlyMessage(error);
        if (!self)
            co_return;
        SuperAdminState::Changes failed;
        // Has to be reset on this path too, or the state would stay loading after a failure.
        failed.isLoading = false;
        failed.error = u"فشل تحميل البيانات: "_s + ErrorMapper::getFriendlyMessage(error);
        update(failed);
    }
}

QCoro::Task<void> SuperAdminController::sendBroadcast(QString body, std::optional<QString> shopId, QString title,
                                                      QString type)
{
    QPointer<SuperAdminController> self(this);
    // Read before the call below moves from `shopId`; afterwards the argument no longer tells
    // which kind of message it was.
    const bool toAll = !shopId.has_value();
    SuperAdminState::Changes outcome;
    try {
        co_await m_repository->sendBroadcast(std::move(body), std::move(shopId), std::move(title), std::move(type));
        outcome.successMessage = toAll ? u"تم إرسال الرسالة لجميع المتاجر ✅"_s : u"تم إرسال الرسالة للمتجر ✅"_s;
    } catch (...) {
        outcome.error = u"فشل الإرسال: "_s + ErrorMapper::getFriendlyMessage(std::current_exception());
    }
    if (self)
        update(outcome);
}

QCoro::Task<void> SuperAdminController::backfillPublicMirrors(QString shopId)
{
    QPointer<SuperAdminController> self(this);
    SuperAdminState::Changes start;
    // toggleFeature() marks its shop in the same field, which holds one shop id at a time.
    start.togglingFeatureShopId = shopId;
    start.clearError = true;
    update(start);
    SuperAdminState::Changes outcome;
    // Set before the try, so the marker is released after a success and after a failure alike.
    outcome.clearToggling = true;
    try {
        // Thrown inside the try so that a missing client takes the same path as a failed call and
        // ends as an error message.
        if (!m_functions)
            throw CloudError(u"unavailable"_s, u"No backend functions client"_s);
        const QVariantMap argument{{u"shopId"_s, shopId}};
        const QVariant result = co_await m_functions->call(kBackfillFunction, argument);
        // Expects {"stats": {"products": n, "categories": n}}. A level that is missing converts to
        // an empty map, and the message then shows "?" for the figures.
        const QVariantMap stats = result.toMap().value(u"stats"_s).toMap();
        outcome.successMessage = u"تمت المزامنة ✅ — منتجات: "_s + countText(stats.value(u"products"_s)) + u" • فئات: "_s
            + countText(stats.value(u"categories"_s));
    } catch (...) {
        outcome.error = u"فشلت المزامنة: "_s + ErrorMapper::getFriendlyMessage(std::current_exception());
    }
    if (self)
        update(outcome);
}

QCoro::Task<void> SuperAdminController::loadShopLogs(QString shopId)
{
    QPointer<SuperAdminController> self(this);
    try {
        // The repository answers a failed read with an empty list, so such a shop is normally
        // stored as having no logs instead of reaching the catch.
        QList<QVariantMap> logs = co_await m_repository->getShopAppLogs(shopId);
        if (!self)
            co_return;
        // Copied after the await, so logs that arrived for other shops in the meantime are kept.
        // Nothing suspends between this copy and update(), so no other operation can slip in
        // between.
        QMap<QString, QList<QVariantMap>> all = m_state.shopLogs;
        all.insert(shopId, std::move(logs));
        SuperAdminState::Changes changes;
        changes.shopLogs = std::move(all);
        update(changes);
    } catch (const std::exception &e) {
        qCInfo(lcSuperAdminController) << "the logs of" << shopId << "were not loaded:" << e.what();
    }
}

QCoro::Task<void> SuperAdminController::toggleFeature(QString shopId, QString featureId, bool value)
{
    QPointer<SuperAdminController> self(this);
    SuperAdminState::Changes start;
    start.togglingFeatureShopId = shopId;
    start.clearError = true;
    update(start);
    SuperAdminState::Changes outcome;
    outcome.clearToggling = true;
    try {
        co_await m_repository->updateFeatureFlag(shopId, featureId, value);
        if (!self)
            co_return;
        // The write has succeeded, so the list is patched locally instead of being loaded again.
        // Taking it from the state only now keeps whatever a loadAll() finished during the await.
        // A shop that is not in the list changes nothing.
        QList<AdminShopSummary> shops = m_state.shops;
        for (AdminShopSummary &shop : shops) {
            if (shop.id == shopId)
                shop.shopFeatures.insert(featureId, value);
        }
        outcome.shops = std::move(shops);
    } catch (...) {
        // `outcome.shops` is still empty here, so the state keeps the feature's previous value.
        outcome.error = u"فشل تعديل الميزة: "_s + ErrorMapper::getFriendlyMessage(std::current_exception());
    }
    if (self)
        update(outcome);
}

void SuperAdminController::clearMessages()
{
    SuperAdminState::Changes changes;
    changes.clearSuccess = true;
    changes.clearError = true;
    update(changes);
}

const Provider<SuperAdminController> superAdminControllerProvider{
    "superAdminControllerProvider", [](ProviderContainer &c) {
        return std::make_shared<SuperAdminController>(c.read(superAdminRepositoryProvider),
                                                      c.read(firebaseFunctionsProvider).get());
    }};

} // namespace norvale
