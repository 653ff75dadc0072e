#pragma once

#include "core/base/app_error.h"

namespace norvale {

// Failures of the local store service itself (as opposed to a box operation of the engine, which
// throws BoxStoreError).
class LocalStoreError : public AppError {
public:
    enum class Reason {
        NotInitialized,       // a record operation before the store was opened
        KeyStoreUnreadable,   // the secure key store did not answer; the stored key is kept
        EncryptedWithoutKey,  // a box written with encryption in a run that has no key
    };

    LocalStoreError(Reason reason, QString message)
        : AppError(std::move(message), Kind::General, QStringLiteral("local-store")), m_reason(reason)
    {
    }
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

} // namespace norvale
