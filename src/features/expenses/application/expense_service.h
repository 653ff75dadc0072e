#pragma once

#include "core/base/timestamp.h"
#include "features/expenses/data/expense_repository.h"
#include "features/expenses/domain/expense_record.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CashDrawerRepository;
class CloudAuth;

// What the expense form adds to the four values every caller gives.
struct ExpenseRecordingOptions {
    std::optional<double> amountInPrimaryCurrency;  // none: the dinar amount
    std::optional<QString> attachmentUrl;
    std::optional<Timestamp> date;  // none: the moment of recording
    bool isRecurring = false;
};

// The one way an expense is recorded (the expense form and the assistant's add-expense action
// both come here): the cash leaves the shop's open drawer session and the expense is stored, as
// one saga: the movement, the session's raised totals with their queued increments, and the
// expense with its queued add are all written, locally and in the cloud, or none of them is. A
// failure therefore leaves nothing to record twice.
class ExpenseService {
public:
    static inline const QString kNotAllowed = QStringLiteral("المستخدم غير مصرح له لتسجيل المصروفات");
    static inline const QString kNoSession = QStringLiteral("ما يمكن تسجيل المصروف — ما في جلسة كاشير مفتوحة");
    static inline const QString kAmountNotPositive = QStringLiteral("يجب أن يكون مبلغ المصروف أكبر من صفر");

    struct Services {
        std::shared_ptr<ExpenseRepository> repository;
        std::shared_ptr<CashDrawerRepository> cash;
        // The authentication repository's sign-in.
        CloudAuth *auth = nullptr;
        // Who may record: the current shop and the account's employee record in it.
        QPointer<CurrentShopSource> shop;
        QPointer<CurrentEmployeeSource> employee;
        // Told the shop of every recorded expense, so that views of its expenses read anew.
        std::function<void(const QString &shopId)> recorded;
    };

    explicit ExpenseService(Services services);

    // Refuses, writing nothing, in this order: nobody signed in, or an account that is not the
    // shop's owner or manager (a role still loading or unknown counts as neither): kNotAllowed;
    // no open session of the shop: kNoSession; an amount (the primary one when given) not above
    // 0: kAmountNotPositive. The description is kept as typed.
    QCoro::Task<void> recordExpense(ExpenseCategory category, QString description, QString shopId, double amountIqd,
                                    ExpenseRecordingOptions options);
    QCoro::Task<void> recordExpense(ExpenseCategory category, QString description, QString shopId, double amountIqd);

    QCoro::Task<QList<ExpenseRecord>> getExpenses(QString shopId, Timestamp startDate, Timestamp endDate) const;
    QCoro::Task<ExpenseRepository::CategoryTotals> getExpenseAnalyticsByCategory(QString shopId, Timestamp startDate,
                                                                                 Timestamp endDate) const;
    QCoro::Task<ExpenseRepository::MonthTotals> getMonthlyExpenseTotals(QString shopId, int year) const;

private:
    // The signed-in account's id when it may record expenses into the shop; throws kNotAllowed.
    QString requireRecorder(const QString &shopId) const;

    Services m_services;
};

} // namespace norvale
