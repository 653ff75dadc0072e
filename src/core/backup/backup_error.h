#pragma once

#include "core/base/app_error.h"

namespace norvale {

// A refused or failed backup operation; the message is the Arabic text the owner sees.
class BackupError : public AppError {
public:
    enum class Reason { WrongPassphrase, WeakPassphrase, Corrupt, TooLarge, UnsafeEntry, OtherShop, Missing, Failed };

    BackupError(Reason reason, const QString &message) : AppError(message), m_reason(reason) {}
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

} // namespace norvale
