#pragma once

#include "core/providers/provider_container.h"
#include "features/admin/application/super_admin_state.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace norvale {

class CloudFunctions;
class SuperAdminRepository;

// The administration dashboard's state holder. It lives for the run, so a dashboard shown again
// finds the list it left. Operations are not serialised: each change starts from the state of
// its moment and replaces only its own fields.
class SuperAdminController : public QObject {
    Q_OBJECT
public:
    static inline const QString kBackfillFunction = QStringLiteral("backfillPublicMirrors");

    SuperAdminController(std::shared_ptr<SuperAdminRepository> repository, CloudFunctions *functions,
                         QObject *parent = nullptr);

    const SuperAdminState &state() const { return m_state; }

    QCoro::Task<void> loadAll();
    // `shopId` none: a message to every shop. The caller has trimmed the texts and refused an empty title.
    QCoro::Task<void> sendBroadcast(QString body, std::optional<QString> shopId, QString title, QString type);
    QCoro::Task<void> backfillPublicMirrors(QString shopId);
    QCoro::Task<void> loadShopLogs(QString shopId);
    QCoro::Task<void> toggleFeature(QString shopId, QString featureId, bool value);
    void clearMessages();

    SuperAdminRepository &repository() const { return *m_repository; }

Q_SIGNALS:
    void stateChanged();

private:
    void update(const SuperAdminState::Changes &changes);

    std::shared_ptr<SuperAdminRepository> m_repository;
    CloudFunctions *m_functions;
    SuperAdminState m_state;
};

extern const Provider<SuperAdminController> superAdminControllerProvider;

} // namespace norvale
