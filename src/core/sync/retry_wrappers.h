#pragma once

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/base/timeout.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

namespace norvale {

// True for a cloud error that passes when repeated (unavailable, deadline-exceeded,
// resource-exhausted, aborted); every other error goes back to the caller at once.
bool isTransientCloudError(const std::exception &error);

// Runs a cloud operation up to `attempts` times, repeating it only after a transient error, with
// waits of i x 2 s + i x 100 ms between runs.
template<typename T>
QCoro::Task<T> executeFirestoreOperationSafely(std::function<QCoro::Task<T>()> operation, int attempts, Clock &clock)
{
    if (attempts <= 0)
        throw AppError(QStringLiteral("Windows Firestore operation failed after %1 attempts").arg(attempts));
    for (int i = 0;;) {
        if (i > 0)
            co_await clock.sleep(std::chrono::milliseconds(i * 100));
        try {
            if constexpr (std::is_void_v<T>) {
                co_await operation();
                co_return;
            } else {
                co_return co_await operation();
            }
        } catch (const std::exception &e) {
            if (!isTransientCloudError(e))
                throw;
            ++i;
            if (i >= attempts)
                throw;
        }
        co_await clock.sleep(std::chrono::milliseconds(i * 2000));
    }
}

// The Arabic message of a failed direct cloud call, for the user.
class RetryExhaustedException : public AppError {
public:
    explicit RetryExhaustedException(QString message) : AppError(std::move(message)) {}
};

// Retries for screens that call the cloud directly: four attempts of at most 30 s each, waits of
// 2 s, 3 s and 4.5 s, then an Arabic message fit for the user.
class AutoRetryService {
public:
    using RetryCallback = std::function<void(int attempt, int attempts)>;
    static constexpr int kAttempts = 4;

    template<typename T>
    static QCoro::Task<T> executeWithRetry(std::function<QCoro::Task<T>()> operation, QString label, Clock &clock,
                                           RetryCallback onRetry = {})
    {
        std::chrono::milliseconds delay(2000);
        for (int attempt = 1;; ++attempt) {
            QString errorText;
            try {
                co_return co_await withTimeout<T>(operation(), clock, std::chrono::seconds(30),
                                                  QStringLiteral("انتهت مهلة الاتصال بعد 30 ثانية"));
            } catch (const AppError &e) {
                errorText = e.code().isEmpty() ? e.message() : e.code() + QStringLiteral(": ") + e.message();
            } catch (const std::exception &e) {
                errorText = QString::fromUtf8(e.what());
            }
            logFailure(label, attempt, errorText);
            if (attempt >= kAttempts)
                throw RetryExhaustedException(_getDefaultErrorMessage(errorText));
            if (onRetry)
                onRetry(attempt, kAttempts);
            co_await clock.sleep(delay);
            delay = std::chrono::milliseconds(static_cast<qint64>(std::llround(delay.count() * 1.5)));
        }
    }

    static QString _getDefaultErrorMessage(const QString &errorText);

private:
    static void logFailure(const QString &label, int attempt, const QString &errorText);
};

} // namespace norvale
