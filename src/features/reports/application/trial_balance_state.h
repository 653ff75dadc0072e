#pragma once

#include "core/base/timestamp.h"
#include "features/reports/domain/trial_balance.h"

#include <QString>

#include <optional>

namespace norvale {

// The fields a copy of a TrialBalanceState changes; a field left unset keeps its value, except
// `error`, which is cleared unless one is given. `trialBalance` and `fetchedAt` hold an inner
// none to drop the value.
struct TrialBalanceStateChanges {
    std::optional<bool> isLoading;
    std::optional<std::optional<TrialBalance>> trialBalance;
    std::optional<QString> error;
    std::optional<Timestamp> asOfDate;
    std::optional<std::optional<Timestamp>> fetchedAt;
    std::optional<bool> servedFromCache;
    std::optional<bool> limitExceeded;
};

struct TrialBalanceState {
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    bool isLoading = false;
    std::optional<TrialBalance> trialBalance;
    std::optional<QString> error;
    // The as-of instant of the latest run; the result on show keeps its own.
    Timestamp asOfDate;
    // When the result on show was computed.
    std::optional<Timestamp> fetchedAt;
    // The result on show is the cached copy, and a fresh one is on its way.
    bool servedFromCache = false;
    // A query of the result on show reached its document limit.
    bool limitExceeded = false;

    TrialBalanceState copyWith(const TrialBalanceStateChanges &c) const
    {
        TrialBalanceState s = *this;
        if (c.isLoading)
            s.isLoading = *c.isLoading;
        if (c.trialBalance)
            s.trialBalance = *c.trialBalance;
        s.error = c.error;
        if (c.asOfDate)
            s.asOfDate = *c.asOfDate;
        if (c.fetchedAt)
            s.fetchedAt = *c.fetchedAt;
        if (c.servedFromCache)
            s.servedFromCache = *c.servedFromCache;
        if (c.limitExceeded)
            s.limitExceeded = *c.limitExceeded;
        return s;
    }
};

} // namespace norvale
