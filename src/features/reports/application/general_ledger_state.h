#pragma once

#include "core/base/timestamp.h"
#include "features/reports/domain/general_ledger.h"

#include <QString>

#include <optional>

namespace norvale {

struct GeneralLedgerState;

// The fields a copy of a GeneralLedgerState changes; a field left unset keeps its value, except
// `error`, which is cleared unless one is given. `ledger` and `fetchedAt` hold an inner none to
// drop the value.
struct GeneralLedgerStateChanges {
    std::optional<bool> isLoading;
    std::optional<std::optional<GeneralLedger>> ledger;
    std::optional<QString> error;
    std::optional<Timestamp> startDate;
    std::optional<Timestamp> endDate;
    std::optional<std::optional<Timestamp>> fetchedAt;
    std::optional<bool> servedFromCache;
    std::optional<bool> limitExceeded;
};

struct GeneralLedgerState {
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    bool isLoading = false;
    std::optional<GeneralLedger> ledger;
    std::optional<QString> error;
    Timestamp startDate;
    Timestamp endDate;
    // When the shown ledger was computed.
    std::optional<Timestamp> fetchedAt;
    // The shown ledger is the cached copy, and a fresh one is on its way.
    bool servedFromCache = false;
    // The computation of the shown ledger reached the document limit of a query.
    bool limitExceeded = false;

    // The last 30 days up to `now`.
    static GeneralLedgerState initial(Timestamp now)
    {
        GeneralLedgerState s;
        s.endDate = now;
        s.startDate = now.addMillis(-30LL * 24 * 3600 * 1000);
        return s;
    }

    GeneralLedgerState copyWith(const GeneralLedgerStateChanges &c) const
    {
        GeneralLedgerState s = *this;
        if (c.isLoading)
            s.isLoading = *c.isLoading;
        if (c.ledger)
            s.ledger = *c.ledger;
        s.error = c.error;
        if (c.startDate)
            s.startDate = *c.startDate;
        if (c.endDate)
            s.endDate = *c.endDate;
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
