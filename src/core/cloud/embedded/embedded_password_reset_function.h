#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/cloud/embedded/embedded_auth_server.h"
#include "core/cloud/embedded/embedded_functions_server.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>

namespace norvale {

// The backend function "sendPasswordResetEmailAr" ({"email"}): writes the reset mail to the same
// outbox as the sign-in service's own mail. It can be called signed out, so it never tells
// whether an address has an account, and each address gets at most kMaxPerWindow mails a window
// ("resource-exhausted" past that).
class EmbeddedPasswordResetFunction {
public:
    static inline const QString kName = QStringLiteral("sendPasswordResetEmailAr");
    static constexpr int kMaxPerWindow = 3;
    static constexpr std::chrono::minutes kWindow{60};

    EmbeddedPasswordResetFunction(EmbeddedAuthServer &auth, Clock &clock) : m_auth(auth), m_clock(clock) {}

    // Registers the function on `functions` (replacing one of that name).
    void registerOn(EmbeddedFunctionsServer &functions);

private:
    QVariant send(const QVariant &data);

    EmbeddedAuthServer &m_auth;
    Clock &m_clock;
    QHash<QString, QList<Timestamp>> m_sent;
};

} // namespace norvale
