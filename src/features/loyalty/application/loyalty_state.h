#pragma once

#include "features/loyalty/domain/loyalty_account.h"
#include "features/loyalty/domain/loyalty_program.h"

#include <QList>

#include <optional>

namespace norvale {

// The loyalty controller's state, replaced whole on each change.
struct LoyaltyState {
    bool isLoading = false;
    std::optional<LoyaltyProgram> program;
    // Most current points first, at most LoyaltyController::kMembersLimit.
    QList<LoyaltyAccount> accounts;
    // The latest load could not read the programme (nor find a copy read earlier): what is held,
    // if anything, is not the cloud's answer, and no programme does not mean none exists.
    bool loadFailed = false;

    // `isLoading` is always given; an omitted program, or omitted or empty accounts, keep the held
    // ones, so a copy never clears a held programme.
    LoyaltyState copyWith(bool loading, const std::optional<LoyaltyProgram> &newProgram = std::nullopt,
                          const std::optional<QList<LoyaltyAccount>> &newAccounts = std::nullopt) const
    {
        LoyaltyState copy = *this;
        copy.isLoading = loading;
        if (newProgram)
            copy.program = newProgram;
        if (newAccounts && !newAccounts->isEmpty())
            copy.accounts = *newAccounts;
        return copy;
    }

    // Over the held accounts only.
    int totalMembers() const { return static_cast<int>(accounts.size()); }
    qint64 totalPoints() const
    {
        qint64 sum = 0;
        for (const LoyaltyAccount &account : accounts)
            sum += account.currentPoints;
        return sum;
    }
};

} // namespace norvale
