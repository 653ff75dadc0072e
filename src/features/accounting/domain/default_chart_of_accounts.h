#pragma once

#include "core/base/clock.h"
#include "features/accounting/domain/account.h"

#include <QList>

namespace norvale {

// The 25 accounts a shop's chart starts with, all system accounts, dated at one reading of the
// clock. Their codes are their document ids, so a seed written twice stores them once.
class DefaultChartOfAccounts {
public:
    static QList<Account> getDefaultAccounts(const QString &shopId, const Clock &clock = Clock::system());
};

} // namespace norvale
