#pragma once

#include "features/employees/domain/employee.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class CurrentShopId;
class EmployeeRepository;

// The employee record of one account in the current shop, for the screens that show who is
// behind a sale or a drawer session: none while no shop is held; otherwise the repository's
// local-first answer for that shop, looked up again whenever the current shop's id changes. An
// answer for an earlier shop never replaces the later one's.
class EmployeeByUserId final : public QObject {
    Q_OBJECT
public:
    EmployeeByUserId(std::shared_ptr<EmployeeRepository> repository, CurrentShopId &shopId, QString userId,
                     QObject *parent = nullptr);

    const std::optional<Employee> &value() const { return m_value; }
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    void changed();

private:
    void follow();
    static QCoro::Task<void> lookUp(QPointer<EmployeeByUserId> self, quint64 generation, QString shopId);
    void publish(std::optional<Employee> value, bool loading);

    std::shared_ptr<EmployeeRepository> m_repository;
    QPointer<CurrentShopId> m_shopId;
    QString m_userId;
    quint64 m_generation = 0;
    std::optional<Employee> m_value;
    bool m_loading = false;
};

} // namespace norvale
