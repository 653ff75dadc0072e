/*
 * Runs coroutine tasks that have no awaiting caller. A detached task is wrapped so that its
 * exception ends in the log and then in one process-wide handler, while the blocking helpers store
 * the exception for their caller to rethrow.
 */
#include "core/base/async.h"

#include "core/base/app_error.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAsync, "norvale.async")

namespace norvale {

namespace {
UnhandledTaskErrorHandler &handlerSlot()
{
    static UnhandledTaskErrorHandler handler;
    return handler;
}

// Both parameters are taken by value, so the coroutine frame owns them after startDetached has
// returned.
QCoro::Task<void> guarded(QCoro::Task<void> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        const auto error = std::current_exception();
        qCWarning(lcAsync) << "detached task failed:" << what << describeException(error);
        if (auto &handler = handlerSlot())
            handler(what, error);
    }
}
} // namespace

void setUnhandledTaskErrorHandler(UnhandledTaskErrorHandler handler)
{
    handlerSlot() = std::move(handler);
}

void startDetached(QCoro::Task<void> task, QString what)
{
    // The wrapper starts eagerly and owns the task; dropping its handle leaves it running.
    [[maybe_unused]] auto running = guarded(std::move(task), std::move(what));
}

namespace detail {
// The caller's error slot must outlive this task; waitFor keeps it on its stack while it blocks.
QCoro::Task<void> captureInto(QCoro::Task<void> task, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

void waitForVoid(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}
} // namespace detail

QString describeException(std::exception_ptr error)
{
    try {
        // Rethrowing a null pointer is undefined, so a null error skips to the empty text at the
        // end.
        if (error)
            std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.code().isEmpty() ? e.message() : e.code() + u": " + e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
    return {};
}

} // namespace norvale
