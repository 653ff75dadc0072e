#pragma once

#include <QRgb>
#include <QString>
#include <QVariantMap>

namespace norvale {

// What the notice of a platform broadcast shows, worked out from the broadcast's data.
struct BroadcastNotice {
    static constexpr QRgb kMaintenanceAccent = 0xFFEF4444;  // red
    static constexpr QRgb kUpdateAccent = 0xFF10B981;       // green
    static constexpr QRgb kDefaultAccent = 0xFFF59E0B;      // amber

    QString title;  // trimmed; "إشعار من الإدارة" only when the broadcast has none
    QString body;   // trimmed; empty shows no content area
    QRgb accent = kDefaultAccent;

    static BroadcastNotice fromBroadcast(const QVariantMap &data);
};

} // namespace norvale
