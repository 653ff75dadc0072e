#pragma once

#include "features/clients/domain/client.h"

#include <QColor>
#include <QString>

#include <optional>

namespace norvale {

// The selling screen's three price tiers, with the labels and colours the tier drop-down and the
// narrow tier chip share.
struct PosPriceTiers {
    static inline const QString retail = QStringLiteral("retail");
    static inline const QString wholesale = QStringLiteral("wholesale");
    static inline const QString vip = QStringLiteral("vip");

    static QColor green() { return QColor(0x2E, 0x7D, 0x32); }
    static QColor orange() { return QColor(0xEF, 0x6C, 0x00); }
    static QColor purple() { return QColor(0x7B, 0x1F, 0xA2); }

    // "مفرد", "جملة", "VIP"; any other value reads as retail.
    static QString label(const QString &tier);
    // The chip's colour: green for retail, orange for wholesale, purple for VIP; any other value
    // is shown as retail.
    static QColor chipColour(const QString &tier);
    // The drop-down's colour: green, orange, and purple for anything else.
    static QColor dropDownColour(const QString &tier);
    // retail → wholesale → vip → retail; a value outside the list goes to retail.
    static QString next(const QString &tier);
    // The tier a client's type asks for: vip and wholesale clients their own, anyone else and no
    // client retail.
    static QString forClient(const std::optional<Client> &client);
};

} // namespace norvale
