/*
 * Lets a cash payment refused for want of a drawer session open one and try again. The first
 * failure is kept and recognised by its text; only if the view can ask and the person agrees is a
 * session opened and the payment repeated.
 */
#include "features/cash_drawer/application/cash_session_payment_prompt.h"

#include "core/base/app_error.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kSessionCue = u"جلسة درج"_s;

} // namespace

bool isNoCashSessionError(const std::exception &error)
{
    if (const auto *app = dynamic_cast<const AppError *>(&error))
        return app->message().contains(kSessionCue);
    return QString::fromUtf8(error.what()).contains(kSessionCue);
}

bool isNoCashSessionError(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isNoCashSessionError(e);
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> runCashPaymentWithSessionPrompt(CashSessionPromptSteps steps)
{
    std::exception_ptr failure;
    try {
        co_await steps.action();
        co_return true;
    } catch (...) {
        // C++ forbids co_await inside a handler, so the failure is carried out of it before the
        // question is asked.
        failure = std::current_exception();
    }
    if (!isNoCashSessionError(failure) || !steps.canAsk || !steps.canAsk())
        std::rethrow_exception(failure);
    const std::optional<bool> answer = co_await steps.ask();
    if (answer != true)
        co_return false;
    co_await steps.openSession();
    // Runs outside the try block: a second failure goes straight to the caller without another
    // question, and the session just opened stays open.
    co_await steps.action();
    co_return true;
}

QCoro::Task<void> openSessionForPayment(std::shared_ptr<CashDrawerRepository> repository,
                                        std::optional<QString> shopId, std::optional<QString> userId)
{
    if (!repository || !shopId || shopId->isEmpty() || !userId || userId->isEmpty())
        throw AppError(kPromptMissingData);
    co_await repository->openSession(*shopId, *userId, 0);
}

} // namespace norvale
