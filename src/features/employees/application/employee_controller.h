#pragma once

#include "core/providers/provider_container.h"
#include "features/employees/domain/employee.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class EmployeeRepository;

// Changes and removals of employee records for the employee screens, with their progress and
// failure as a state the screens show.
class EmployeeController : public QObject {
    Q_OBJECT
public:
    // Nested: the gates already have a norvale::EmployeeState (the signed-in account's record).
    struct EmployeeState {
        bool isLoading = false;
        std::optional<QString> error;

        // Naming only `isLoading` clears the error.
        EmployeeState copyWith(bool loading, std::optional<QString> newError = std::nullopt) const
        {
            return EmployeeState{loading, std::move(newError)};
        }
        friend bool operator==(const EmployeeState &, const EmployeeState &) = default;
    };

    static inline const QString kFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");

    explicit EmployeeController(std::shared_ptr<EmployeeRepository> repository, QObject *parent = nullptr);

    const EmployeeState &state() const { return m_state; }

    // The local record and its queue record in one write (the repository's); true when both were
    // written, false with the state's error otherwise. They touch only the local store, so they
    // answer at once.
    bool updateEmployee(const QString &shopId, const Employee &employee);
    bool deleteEmployee(const QString &shopId, const QString &employeeId);

Q_SIGNALS:
    void stateChanged();

private:
    template<typename Write>
    bool run(const char *what, Write &&write);
    void setState(EmployeeState state);

    std::shared_ptr<EmployeeRepository> m_repository;
    EmployeeState m_state;
};

// Built with the container's employee repository.
extern const Provider<EmployeeController> employeeControllerProvider;

} // namespace norvale
