/*
 * Keeps the employee record of one fixed user id in step with the current shop. Construction and
 * each change of the shop id run follow(), which clears the old value and, if there is a shop,
 * starts a detached lookup that publishes its answer.
 */
#include "features/employees/application/employee_by_user_id.h"

#include "core/base/async.h"
#include "features/employees/data/employee_repository.h"
#include "features/pos/application/current_shop_id.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcEmployeeByUserId, "norvale.employees.by_user_id")

namespace norvale {

EmployeeByUserId::EmployeeByUserId(std::shared_ptr<EmployeeRepository> repository, CurrentShopId &shopId, QString userId,
                                   QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_shopId(&shopId), m_userId(std::move(userId))
{
    connect(&shopId, &CurrentShopId::changed, this, &EmployeeByUserId::follow);
    // The signal reports later changes only, so the shop already held is looked up here.
    follow();
}

void EmployeeByUserId::follow()
{
    // Raised even when no shop is held, so a lookup still running for the earlier shop can't
    // publish over the empty value.
    ++m_generation;
    const std::optional<QString> shopId = m_shopId ? m_shopId->value() : std::nullopt;
    if (!shopId) {
        publish(std::nullopt, false);
        return;
    }
    publish(std::nullopt, true);
    startDetached(lookUp(QPointer<EmployeeByUserId>(this), m_generation, *shopId), u"employee by user id lookup"_s);
}

QCoro::Task<void> EmployeeByUserId::lookUp(QPointer<EmployeeByUserId> self, quint64 generation, QString shopId)
{
    const std::shared_ptr<EmployeeRepository> repository = self->m_repository;
    const QString userId = self->m_userId;
    std::optional<Employee> found;
    try {
        found = co_await repository->getEmployeeByUserId(shopId, userId);
    } catch (const std::exception &e) {
        // A read that failed shows no one rather than keep the screen waiting.
        qCWarning(lcEmployeeByUserId) << "the employee record of" << userId << "can't be read:" << e.what();
    }
    // A failed read gets here too, with found still empty, and so ends the loading state.
    if (!self || self->m_generation != generation)
        co_return;
    self->publish(std::move(found), false);
}

void EmployeeByUserId::publish(std::optional<Employee> value, bool loading)
{
    m_value = std::move(value);
    m_loading = loading;
    Q_EMIT changed();
}

} // namespace norvale
