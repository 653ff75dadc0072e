#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CashDrawerRepository;

// A cash payment refused because no drawer session is open: its text holds "جلسة درج". Only such
// a refusal lets the person open a session on the spot.
bool isNoCashSessionError(const std::exception &error);
bool isNoCashSessionError(const std::exception_ptr &error);

inline const QString kPromptMissingData = QStringLiteral("تعذّر فتح جلسة الدرج — بيانات ناقصة");

// The steps of a cash payment that may ask for a session: the payment itself, the question, whether
// the view that asks is still there, and the opening of a session.
struct CashSessionPromptSteps {
    std::function<QCoro::Task<void>()> action;
    // True: open a session and record; false (declined) or none (dismissed): leave it.
    std::function<QCoro::Task<std::optional<bool>>()> ask;
    std::function<bool()> canAsk;
    std::function<QCoro::Task<void>()> openSession;
};

// Runs the action; true when it succeeds. When it fails for want of a session and the view is
// still there, asks; on consent opens a session and runs the action once more (true, or that run's
// error), otherwise answers false with nothing opened. Any other failure reaches the caller as it was.
QCoro::Task<bool> runCashPaymentWithSessionPrompt(CashSessionPromptSteps steps);

// Opens the shop's session for a payment with a float of 0, or reuses one that opened meanwhile.
// Open to every role, so that a payment is never blocked; kPromptMissingData without a shop or a
// signed-in account.
QCoro::Task<void> openSessionForPayment(std::shared_ptr<CashDrawerRepository> repository,
                                        std::optional<QString> shopId, std::optional<QString> userId);

} // namespace norvale
