#pragma once

#include "core/providers/provider_container.h"
#include "features/cash_drawer/domain/cash_drawer_session.h"
#include "shared/features/employee_role.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CashDrawerRepository;

// The two drawer actions of the cash dashboard: opening a session with a counted float and
// closing it against the counted cash. Only an owner or a manager may do either, whatever the
// screen shows; the role is the signed-in account's in the current shop, and while it is not
// known (loading, or its lookup failed) nobody may. A second action while one runs does nothing.
class CashDrawerController final : public QObject {
    Q_OBJECT
public:
    static inline const QString kNotAllowed = QStringLiteral("ما عندك صلاحية لإدارة درج النقود");
    static inline const QString kNoUserOrShop = QStringLiteral("User or shop not available to open a session.");
    static inline const QString kAlreadyOpen = QStringLiteral("A cash drawer session is already open.");
    static inline const QString kNothingToClose =
        QStringLiteral("User, shop, or active session not available to close session.");

    struct Services {
        std::shared_ptr<CashDrawerRepository> repository;
        QPointer<CurrentShopSource> shop;
        QPointer<CurrentEmployeeSource> employee;
        // The signed-in account's id; none while nobody is signed in.
        std::function<std::optional<QString>()> userId;
    };

    explicit CashDrawerController(Services services, QObject *parent = nullptr);

    // Opens a session with the counted float. A session open on the device that the cloud, having
    // answered, does not list is settled first (see CashDrawerRepository::settleUnconfirmedSession);
    // then a session still open fails kAlreadyOpen.
    QCoro::Task<void> openSession(double openingCashIqd);
    // Closes the open session against the counted dinars and, when counted, dollars. None when an
    // action was already running.
    QCoro::Task<std::optional<CashDrawerSession>> closeSession(double countedIqd,
                                                               std::optional<double> countedUsd = std::nullopt);
    // The shop's open session, or none; never fails.
    QCoro::Task<std::optional<CashDrawerSession>> _getCurrentSession();

    bool isBusy() const { return m_busy; }
    // Whether the account may open and close drawer sessions: an owner or a manager.
    static bool mayManageDrawer(std::optional<EmployeeRole> role);

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    std::optional<QString> shopId() const;
    void requireManager() const;
    QCoro::Task<void> settleGhost(QString shopId, QString userId);
    void setBusy(bool busy);

    Services m_services;
    bool m_busy = false;
};

// Over the container's drawer repository, shop controller, signed-in account's employee record
// and sign-in.
extern const Provider<CashDrawerController> cashDrawerControllerProvider;

} // namespace norvale
