#pragma once

#include "core/data/delta_stream.h"
#include "features/employees/domain/employee.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class QMenu;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace norvale {

template<typename Item>
class ListDeltaStream;

// One employee's card: the initials on the role's colour, the name, the role's label, the e-mail
// when the record has one, and the menu of the report, the edit form and the removal.
class _EmployeeCard : public QFrame {
    Q_OBJECT
public:
    _EmployeeCard(Employee employee, QString shopId, QWidget *parent = nullptr);

    const Employee &employee() const { return m_employee; }
    QToolButton *menuButton() const { return m_menuButton; }
    QMenu *menu() const { return m_menu; }
    // The initials: the first characters of the first two words of the trimmed name (runs of
    // spaces count as one), upper-cased; "?" for a name without a word.
    static QString _getInitials(const QString &name);

Q_SIGNALS:
    void salesRequested(const Employee &employee);
    void editRequested(const Employee &employee);
    void deleteRequested(const Employee &employee);

private:
    Employee m_employee;
    QString m_shopId;
    QToolButton *m_menuButton;
    QMenu *m_menu;
};

// The shop's employees as cards, following the shop's live employee list: a spinner until the
// first list, the failure text, the friendly empty state with its add action, or the cards in the
// order the list gives them.
class _EmployeeListView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kLoadingText = QStringLiteral("جاري تحميل الموظفين...");
    static inline const QString kEmptyTitle = QStringLiteral("ما في موظفين بعد");

    _EmployeeListView(std::shared_ptr<ListDeltaStream<Employee>> employees, QString shopId, QWidget *parent = nullptr);

    QList<_EmployeeCard *> cards() const { return m_cards; }

Q_SIGNALS:
    void addRequested();
    void salesRequested(const Employee &employee);
    void editRequested(const Employee &employee);
    void deleteRequested(const Employee &employee);

private:
    void showList(const QList<Employee> &employees);
    void showFailure();
    void replaceContent(QWidget *content);

    std::shared_ptr<ListDeltaStream<Employee>> m_employees;
    QString m_shopId;
    DeltaSubscription m_subscription;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    QList<_EmployeeCard *> m_cards;
};

} // namespace norvale
