#pragma once

#include <QString>
#include <QVariantMap>

namespace norvale {

// Push tokens: this desktop build registers none, so saving one does nothing.
class FcmService {
public:
    FcmService() = delete;
    static void saveFcmToken(const QString &shopId);
    // The background message handler registered at start; it handles nothing.
    static void _fcmBackgroundHandler(const QVariantMap &message);
};

} // namespace norvale
