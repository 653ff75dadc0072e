#pragma once

#include "features/clients/domain/client.h"
#include "features/pos/presentation/widgets/pos_palette.h"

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

    static QColor green() { return PosPalette::green(); }
    static QColor orange() { return PosPalette::orange(); }
    static QColor purple() { return PosPalette::purple(); }

    // "مفرد", "جملة", "مميز" (the word the client lists use for a VIP client); any other value
    // reads as retail.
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
