/*
 * Reads, writes and builds the look of a store page, and turns its colour texts into colours for
 * drawing. A theme comes either from a stored map through fromMap, which fills gaps from a default
 * theme, or from a preset row through fromTemplate. Colours stay plain texts in the record and are
 * parsed on demand by the colour getters, which heroGradient also uses. Wrong types throw for most
 * fields, whereas unreadable dates, unknown template names and bad colour texts fall back.
 */
#include "features/online_store/domain/store_theme.h"

#include "core/base/app_error.h"

#include <QDateTime>

#include <cctype>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// One preset. The palette is addressed by position, so its order must match the indexes used in
// fromTemplate.
struct TemplateRow {
    StoreThemeTemplate t;
    const char16_t *value;
    const char16_t *label;
    // primary, secondary, accent, background, card, text, text secondary, button
    const char16_t *colours[8];
};

// The light row must stay first, because rowOf falls back to it. The second column is the stored
// name, and a theme saved under a name that is no longer listed reads as light. In each row the
// button colour repeats the primary colour, so change the two together to keep that.
constexpr TemplateRow kTemplates[] = {
    {StoreThemeTemplate::light, u"light", u"فاتح",
     {u"#6366F1", u"#8B5CF6", u"#EC4899", u"#F8F9FA", u"#FFFFFF", u"#1A1A1A", u"#6B7280", u"#6366F1"}},
    {StoreThemeTemplate::dark, u"dark", u"داكن",
     {u"#8B5CF6", u"#6366F1", u"#F472B6", u"#0F172A", u"#1E293B", u"#F8FAFC", u"#94A3B8", u"#8B5CF6"}},
    {StoreThemeTemplate::ocean, u"ocean", u"محيط",
     {u"#0EA5E9", u"#06B6D4", u"#14B8A6", u"#F0F9FF", u"#FFFFFF", u"#0C4A6E", u"#0369A1", u"#0EA5E9"}},
    {StoreThemeTemplate::sunset, u"sunset", u"غروب",
     {u"#F97316", u"#EF4444", u"#FBBF24", u"#FFFBEB", u"#FFFFFF", u"#7C2D12", u"#C2410C", u"#F97316"}},
    {StoreThemeTemplate::forest, u"forest", u"غابة",
     {u"#22C55E", u"#16A34A", u"#84CC16", u"#F0FDF4", u"#FFFFFF", u"#14532D", u"#166534", u"#22C55E"}},
    {StoreThemeTemplate::royal, u"royal", u"ملكي",
     {u"#7C3AED", u"#A855F7", u"#D946EF", u"#FAF5FF", u"#FFFFFF", u"#4C1D95", u"#6D28D9", u"#7C3AED"}},
    // Custom starts from the light colours.
    {StoreThemeTemplate::custom, u"custom", u"مخصص",
     {u"#6366F1", u"#8B5CF6", u"#EC4899", u"#F8F9FA", u"#FFFFFF", u"#1A1A1A", u"#6B7280", u"#6366F1"}},
};

const TemplateRow &rowOf(StoreThemeTemplate t)
{
    for (const TemplateRow &row : kTemplates) {
        if (row.t == t)
            return row;
    }
    // A value without a row gets the light preset instead of a dangling or empty result.
    return kTemplates[0];
}

// Covers a missing key as well as the explicit nulls that toMap writes for unset fields, so both
// read back as the default or as unset.
bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// Never returns, which lets whole() end on this call without a return value. The key in the
// message tells which field is damaged.
[[noreturn]] void wrongType(const QString &key, const char *expected)
{
    throw FormatError(u"store theme: the value under \""_s + key + u"\" is not "_s + QString::fromLatin1(expected));
}

// Shared by whole() and date(). Bool is left out, so a switch value is accepted neither as a count
// nor as a date.
bool isWhole(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

QString text(const QVariantMap &map, const QString &key, const QString &fallback)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return fallback;
    // The type is tested first because toString would also accept numbers and switches and hide
    // the damage.
    if (value.typeId() != QMetaType::QString)
        wrongType(key, "text");
    return value.toString();
}

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // Nothing is returned just for an absent value; a stored empty text comes back as a set, empty
    // one.
    if (isAbsent(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        wrongType(key, "text");
    return value.toString();
}

bool flag(const QVariantMap &map, const QString &key, bool fallback)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return fallback;
    // toBool would also convert numbers and texts, so a stored 1 or "true" is refused here instead
    // of being interpreted.
    if (value.typeId() != QMetaType::Bool)
        wrongType(key, "a switch");
    return value.toBool();
}

int whole(const QVariantMap &map, const QString &key, int fallback)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return fallback;
    if (isWhole(value))
        return value.toInt();
    // Accepts a double only if it survives the trip through int: 3.0 becomes 3 and compares equal,
    // while 2.5 becomes a whole number that differs from it and is refused.
    if (value.typeId() == QMetaType::Double && value.toDouble() == static_cast<double>(value.toInt()))
        return value.toInt();
    wrongType(key, "a whole number");
}

QStringList texts(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return {};
    // A list may arrive in either Qt type. A QStringList already holds just texts, so it needs no
    // check of its elements.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        wrongType(key, "a list");
    QStringList list;
    for (const QVariant &element : value.toList()) {
        // One element of another type fails the whole list; skipping it would silently shorten the
        // gallery.
        if (element.typeId() != QMetaType::QString)
            wrongType(key, "a list of texts");
        list.append(element.toString());
    }
    return list;
}

// An integer is milliseconds since the epoch; a cloud timestamp or a date-time its instant;
// anything else (a text among them) is no date.
std::optional<Timestamp> date(const QVariant &value)
{
    if (isAbsent(value))
        return std::nullopt;
    // Timestamp is not a built-in Qt type and has no QMetaType constant to compare with, so its
    // meta type is compared instead.
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime at = value.toDateTime();
        // An invalid QDateTime counts as no date and is never handed to the conversion.
        return at.isValid() ? std::optional(Timestamp::fromDateTime(at)) : std::nullopt;
    }
    if (isWhole(value)) {
        // An exception raised for the number becomes "no date", so a bad date cannot stop the
        // theme from loading, unlike a wrong type in the other fields.
        try {
            return Timestamp::fromMillis(value.toLongLong());
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Writes an explicit null for an unset field, so the key is present in the map either way. The
// order maps differ: they leave the key out.
QVariant orNull(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

// Stores the addresses as a list of variants, which texts() reads back element by element.
QVariantList galleryList(const QStringList &urls)
{
    QVariantList list;
    for (const QString &url : urls)
        list.append(url);
    return list;
}

// Falls back when the stored text is not a usable colour. The fallback goes through the same
// parser and is not checked again, so the default texts have to be parseable.
QColor colourOr(const QString &stored, const QString &fallback)
{
    const QColor colour = StoreTheme::hexToColor(stored);
    return colour.isValid() ? colour : StoreTheme::hexToColor(fallback);
}

// Built on the first call and shared afterwards. It is the source of the fallbacks in fromMap and
// in the colour getters, so changing StoreTheme's initial values also changes how incomplete
// stored themes load.
const StoreTheme &defaults()
{
    static const StoreTheme theme;
    return theme;
}

} // namespace

QString storeThemeTemplateValue(StoreThemeTemplate t)
{
    return QString::fromUtf16(rowOf(t).value);
}

QString storeThemeTemplateLabel(StoreThemeTemplate t)
{
    return QString::fromUtf16(rowOf(t).label);
}

StoreThemeTemplate storeThemeTemplateFromValue(QStringView text)
{
    for (const TemplateRow &row : kTemplates) {
        if (text == QStringView(row.value))
            return row.t;
    }
    // An unknown name is not an error: the theme loads as light but keeps its own stored colours.
    return StoreThemeTemplate::light;
}

// Starts from the shared defaults and overrides what the map holds. The id comes from the caller,
// because toMap does not write it.
StoreTheme StoreTheme::fromMap(const QVariantMap &map, const QString &id, const Clock &clock)
{
    const StoreTheme &d = defaults();
    StoreTheme t;
    t.id = id;
    t.shopId = text(map, u"shopId"_s, d.shopId);
    // The default is turned into text first, so a stored name and the default take the same path
    // through the parser. A value that is not text still throws.
    t.themeTemplate = storeThemeTemplateFromValue(text(map, u"template"_s, storeThemeTemplateValue(d.themeTemplate)));
    // Colour texts are taken over without checking their format. A bad one is therefore kept and
    // written back as it was, and it is replaced just at drawing time by the getters.
    t.primaryColor = text(map, u"primaryColor"_s, d.primaryColor);
    t.secondaryColor = text(map, u"secondaryColor"_s, d.secondaryColor);
    t.accentColor = text(map, u"accentColor"_s, d.accentColor);
    t.backgroundColor = text(map, u"backgroundColor"_s, d.backgroundColor);
    t.cardColor = text(map, u"cardColor"_s, d.cardColor);
    t.textColor = text(map, u"textColor"_s, d.textColor);
    t.textSecondaryColor = text(map, u"textSecondaryColor"_s, d.textSecondaryColor);
    t.buttonColor = text(map, u"buttonColor"_s, d.buttonColor);
    t.buttonTextColor = text(map, u"buttonTextColor"_s, d.buttonTextColor);
    t.bannerImageUrl = optionalText(map, u"bannerImageUrl"_s);
    // Has no default from the shared theme: a missing gallery is an empty list.
    t.galleryUrls = texts(map, u"galleryUrls"_s);
    t.showHeroGradient = flag(map, u"showHeroGradient"_s, d.showHeroGradient);
    t.enableImageSlideshow = flag(map, u"enableImageSlideshow"_s, d.enableImageSlideshow);
    t.slideshowInterval = whole(map, u"slideshowInterval"_s, d.slideshowInterval);
    t.headerStyle = text(map, u"headerStyle"_s, d.headerStyle);
    t.productCardStyle = text(map, u"productCardStyle"_s, d.productCardStyle);
    t.productsPerRow = whole(map, u"productsPerRow"_s, d.productsPerRow);
    t.showProductRatings = flag(map, u"showProductRatings"_s, d.showProductRatings);
    t.showQuickAdd = flag(map, u"showQuickAdd"_s, d.showQuickAdd);
    t.fontFamily = text(map, u"fontFamily"_s, d.fontFamily);
    t.showMyOrders = flag(map, u"showMyOrders"_s, d.showMyOrders);
    t.showContactInfo = flag(map, u"showContactInfo"_s, d.showContactInfo);
    t.showWorkingHours = flag(map, u"showWorkingHours"_s, d.showWorkingHours);
    t.showCategories = flag(map, u"showCategories"_s, d.showCategories);
    t.showBrands = flag(map, u"showBrands"_s, d.showBrands);
    t.showSearchBar = flag(map, u"showSearchBar"_s, d.showSearchBar);
    t.showSidebar = flag(map, u"showSidebar"_s, d.showSidebar);
    t.showSocialLinks = flag(map, u"showSocialLinks"_s, d.showSocialLinks);
    t.showWhatsApp = flag(map, u"showWhatsApp"_s, d.showWhatsApp);
    t.showDeliveryInfo = flag(map, u"showDeliveryInfo"_s, d.showDeliveryInfo);
    t.showVerifiedBadge = flag(map, u"showVerifiedBadge"_s, d.showVerifiedBadge);
    t.showExactStock = flag(map, u"showExactStock"_s, d.showExactStock);
    t.showScarcityAlert = flag(map, u"showScarcityAlert"_s, d.showScarcityAlert);
    t.showOffersSection = flag(map, u"showOffersSection"_s, d.showOffersSection);
    t.enableCardEntranceAnimation = flag(map, u"enableCardEntranceAnimation"_s, d.enableCardEntranceAnimation);
    t.enableImageCrossfade = flag(map, u"enableImageCrossfade"_s, d.enableImageCrossfade);
    t.instagramUrl = optionalText(map, u"instagramUrl"_s);
    t.facebookUrl = optionalText(map, u"facebookUrl"_s);
    t.tiktokUrl = optionalText(map, u"tiktokUrl"_s);
    t.customSocialUrl = optionalText(map, u"customSocialUrl"_s);
    t.customSocialLabel = optionalText(map, u"customSocialLabel"_s);
    // A theme without a readable creation date counts as created now, whereas a missing update
    // date stays unset.
    t.createdAt = date(map.value(u"createdAt"_s)).value_or(clock.now());
    t.updatedAt = date(map.value(u"updatedAt"_s));
    return t;
}

// Writes all keys each time, with null for unset optionals. Each key needs its counterpart in
// fromMap under the same spelling, since a mismatch would quietly load the default.
QVariantMap StoreTheme::toMap() const
{
    // Both dates are written as milliseconds since the epoch, so anything finer does not survive a
    // save and reload. The explicit qint64 makes them whole numbers that date() recognises.
    return {
        {u"shopId"_s, shopId},
        {u"template"_s, storeThemeTemplateValue(themeTemplate)},
        {u"primaryColor"_s, primaryColor},
        {u"secondaryColor"_s, secondaryColor},
        {u"accentColor"_s, accentColor},
        {u"backgroundColor"_s, backgroundColor},
        {u"cardColor"_s, cardColor},
        {u"textColor"_s, textColor},
        {u"textSecondaryColor"_s, textSecondaryColor},
        {u"buttonColor"_s, buttonColor},
        {u"buttonTextColor"_s, buttonTextColor},
        {u"bannerImageUrl"_s, orNull(bannerImageUrl)},
        {u"galleryUrls"_s, galleryList(galleryUrls)},
        {u"showHeroGradient"_s, showHeroGradient},
        {u"enableImageSlideshow"_s, enableImageSlideshow},
        {u"slideshowInterval"_s, slideshowInterval},
        {u"headerStyle"_s, headerStyle},
        {u"productCardStyle"_s, productCardStyle},
        {u"productsPerRow"_s, productsPerRow},
        {u"showProductRatings"_s, showProductRatings},
        {u"showQuickAdd"_s, showQuickAdd},
        {u"fontFamily"_s, fontFamily},
        {u"showMyOrders"_s, showMyOrders},
        {u"showContactInfo"_s, showContactInfo},
        {u"showWorkingHours"_s, showWorkingHours},
        {u"showCategories"_s, showCategories},
        {u"showBrands"_s, showBrands},
        {u"showSearchBar"_s, showSearchBar},
        {u"showSidebar"_s, showSidebar},
        {u"showSocialLinks"_s, showSocialLinks},
        {u"showWhatsApp"_s, showWhatsApp},
        {u"showDeliveryInfo"_s, showDeliveryInfo},
        {u"showVerifiedBadge"_s, showVerifiedBadge},
        {u"showExactStock"_s, showExactStock},
        {u"showScarcityAlert"_s, showScarcityAlert},
        {u"showOffersSection"_s, showOffersSection},
        {u"enableCardEntranceAnimation"_s, enableCardEntranceAnimation},
        {u"enableImageCrossfade"_s, enableImageCrossfade},
        {u"instagramUrl"_s, orNull(instagramUrl)},
        {u"facebookUrl"_s, orNull(facebookUrl)},
        {u"tiktokUrl"_s, orNull(tiktokUrl)},
        {u"customSocialUrl"_s, orNull(customSocialUrl)},
        {u"customSocialLabel"_s, orNull(customSocialLabel)},
        {u"createdAt"_s, QVariant::fromValue<qint64>(createdAt.toMillis())},
        {u"updatedAt"_s, updatedAt ? QVariant::fromValue<qint64>(updatedAt->toMillis()) : QVariant::fromValue(nullptr)},
    };
}

// Copies the preset's colours into a new theme, so later edits to the theme do not depend on the
// table. Settings other than identity, colours and creation time keep their initial values.
StoreTheme StoreTheme::fromTemplate(StoreThemeTemplate t, const QString &id, const QString &shopId, const Clock &clock)
{
    const TemplateRow &row = rowOf(t);
    StoreTheme theme;
    theme.id = id;
    theme.shopId = shopId;
    theme.themeTemplate = t;
    // The indexes follow the order given at the palette field; swapping two entries there would
    // swap colours here without any error.
    theme.primaryColor = QString::fromUtf16(row.colours[0]);
    theme.secondaryColor = QString::fromUtf16(row.colours[1]);
    theme.accentColor = QString::fromUtf16(row.colours[2]);
    theme.backgroundColor = QString::fromUtf16(row.colours[3]);
    theme.cardColor = QString::fromUtf16(row.colours[4]);
    theme.textColor = QString::fromUtf16(row.colours[5]);
    theme.textSecondaryColor = QString::fromUtf16(row.colours[6]);
    theme.buttonColor = QString::fromUtf16(row.colours[7]);
    // Not part of the palette: every preset gets white button text, so a preset with a pale button
    // colour would need its own entry.
    theme.buttonTextColor = u"#FFFFFF"_s;
    theme.createdAt = clock.now();
    return theme;
}

// Applies the caller's edits to a copy and leaves this theme untouched. The callback may change
// the fields freely, but identity and dates are set again afterwards.
StoreTheme StoreTheme::copyWith(const std::function<void(StoreTheme &)> &change, const Clock &clock) const
{
    StoreTheme copy = *this;
    // Calling an empty std::function throws, so without a change the result is just a copy with a
    // new update time.
    if (change)
        change(copy);
    // These lines must follow the callback: they undo edits to the id, shop and creation time. The
    // update time is replaced as well, whatever the callback stored there.
    copy.id = id;
    copy.shopId = shopId;
    copy.createdAt = createdAt;
    copy.updatedAt = clock.now();
    return copy;
}

// Parses hex digits with optional alpha in front, as AARRGGBB, and returns an invalid QColor for
// unusable text, which colourOr tests for.
QColor StoreTheme::hexToColor(QStringView text)
{
    QString digits = text.toString();
    digits.remove(u'#');
    // Sixteen hex digits are the most that fit the 64-bit number below; fewer than six cannot hold
    // red, green and blue.
    if (digits.size() < 6 || digits.size() > 16)
        return {};
    // Six digits carry no alpha, so full opacity is added: "6366F1" becomes "FF6366F1". Without it
    // the alpha bits would be 0 and the colour fully transparent.
    if (digits.size() == 6)
        digits.prepend(u"FF"_s);
    bool ok = false;
    const qulonglong n = digits.toULongLong(&ok, 16);
    // toULongLong takes a sign and spaces; a colour text is digits only.
    for (const QChar c : digits) {
        // The range test must come before the cast, which keeps just the low byte: U+0141 would
        // shrink to 0x41, the letter A, and pass as a digit.
        if (c.unicode() > 0x7F || !std::isxdigit(static_cast<unsigned char>(c.unicode())))
            ok = false;
    }
    if (!ok)
        return {};
    // For FF6366F1 the shifts give red 99, green 102, blue 241 and alpha 255. Alpha is the top
    // byte in the text but the last argument here. With more than eight digits, the ones above the
    // low 32 bits are ignored.
    return QColor::fromRgb(static_cast<int>((n >> 16) & 255), static_cast<int>((n >> 8) & 255),
                           static_cast<int>(n & 255), static_cast<int>((n >> 24) & 255));
}

// This getter and the ones below parse the text on each call, so an edited colour takes effect at
// once. A bad text gives the default theme's colour for the same role, not the one of the chosen
// template.
QColor StoreTheme::primaryColorValue() const { return colourOr(primaryColor, defaults().primaryColor); }
QColor StoreTheme::secondaryColorValue() const { return colourOr(secondaryColor, defaults().secondaryColor); }
QColor StoreTheme::accentColorValue() const { return colourOr(accentColor, defaults().accentColor); }
QColor StoreTheme::backgroundColorValue() const { return colourOr(backgroundColor, defaults().backgroundColor); }
QColor StoreTheme::cardColorValue() const { return colourOr(cardColor, defaults().cardColor); }
QColor StoreTheme::textColorValue() const { return colourOr(textColor, defaults().textColor); }
QColor StoreTheme::textSecondaryColorValue() const { return colourOr(textSecondaryColor, defaults().textSecondaryColor); }
QColor StoreTheme::buttonColorValue() const { return colourOr(buttonColor, defaults().buttonColor); }
QColor StoreTheme::buttonTextColorValue() const { return colourOr(buttonTextColor, defaults().buttonTextColor); }

// Runs from the top left to the bottom right corner of whatever is painted, through the three main
// colours.
QLinearGradient StoreTheme::heroGradient() const
{
    QLinearGradient gradient(QPointF(0, 0), QPointF(1, 1));
    // Makes the coordinates relative to the painted object's box, so (1, 1) is its far corner. In
    // the default mode the gradient would span a single unit and the rest would show the last
    // colour.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    // Going through the getters lets a damaged colour text fall back here too, instead of putting
    // an invalid colour into the gradient.
    gradient.setColorAt(0.0, primaryColorValue());
    gradient.setColorAt(0.5, secondaryColorValue());
    gradient.setColorAt(1.0, accentColorValue());
    return gradient;
}

} // namespace norvale
