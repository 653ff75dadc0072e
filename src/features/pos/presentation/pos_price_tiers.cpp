/*
 * Maps a tier's text to its label, its colours and its successor, and a client's type to a tier.
 * The functions keep no state and accept any string, each with its own fallback as the last
 * return.
 */
#include "features/pos/presentation/pos_price_tiers.h"

using namespace Qt::StringLiterals;

namespace norvale {

QString PosPriceTiers::label(const QString &tier)
{
    if (tier == wholesale)
        return u"جملة"_s;
    if (tier == vip)
        return u"مميز"_s;
    return u"مفرد"_s;
}

QColor PosPriceTiers::chipColour(const QString &tier)
{
    if (tier == wholesale)
        return orange();
    if (tier == vip)
        return purple();
    return green();
}

QColor PosPriceTiers::dropDownColour(const QString &tier)
{
    if (tier == retail)
        return green();
    if (tier == wholesale)
        return orange();
    return purple();
}

QString PosPriceTiers::next(const QString &tier)
{
    // Three taps from retail pass wholesale and vip and end at retail again, while an empty string
    // needs one tap to reach retail.
    if (tier == retail)
        return wholesale;
    if (tier == wholesale)
        return vip;
    return retail;
}

QString PosPriceTiers::forClient(const std::optional<Client> &client)
{
    if (client && client->clientType == ClientType::vip)
        return vip;
    if (client && client->clientType == ClientType::wholesale)
        return wholesale;
    return retail;
}

} // namespace norvale
