#pragma once

#include <QString>

namespace norvale {

// Called by the shop controller when the shop and role become known. Crash context comes from
// CrashLog's shop id instead, so this keeps nothing.
class CrashReporter {
public:
    CrashReporter() = delete;
    static void setShopContext(const QString &shopId, const QString &userId, const QString &role);
};

} // namespace norvale
