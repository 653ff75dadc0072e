#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QColor>
#include <QLinearGradient>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace norvale {

// The ready-made looks of a shop's online store; custom starts from the light colours.
enum class StoreThemeTemplate { light, dark, ocean, sunset, forest, royal, custom };

QString storeThemeTemplateValue(StoreThemeTemplate t);
QString storeThemeTemplateLabel(StoreThemeTemplate t);
// The member whose stored text equals `text` exactly; light for any other text.
StoreThemeTemplate storeThemeTemplateFromValue(QStringView text);

// The look of a shop's public online store, the document shops/{shopId}/settings/store_theme
// that the theme customizer writes whole and the storefront reads before it draws. Colours are
// kept as the texts stored ("#6366F1", "80FF0000"); the *Value getters turn them into colours.
struct StoreTheme {
    QString id;
    QString shopId;
    // Stored under "template" (a word C++ keeps for itself).
    StoreThemeTemplate themeTemplate = StoreThemeTemplate::light;
    QString primaryColor = QStringLiteral("#6366F1");
    QString secondaryColor = QStringLiteral("#8B5CF6");
    QString accentColor = QStringLiteral("#EC4899");
    QString backgroundColor = QStringLiteral("#F8F9FA");
    QString cardColor = QStringLiteral("#FFFFFF");
    QString textColor = QStringLiteral("#1A1A1A");
    QString textSecondaryColor = QStringLiteral("#6B7280");
    QString buttonColor = QStringLiteral("#6366F1");
    QString buttonTextColor = QStringLiteral("#FFFFFF");
    std::optional<QString> bannerImageUrl;
    QStringList galleryUrls;
    bool showHeroGradient = true;
    bool enableImageSlideshow = false;
    // Seconds between slides.
    int slideshowInterval = 5;
    // "gradient", "solid" or "image".
    QString headerStyle = QStringLiteral("gradient");
    // "modern", "minimal" or "detailed".
    QString productCardStyle = QStringLiteral("modern");
    int productsPerRow = 2;
    bool showProductRatings = false;
    bool showQuickAdd = true;
    QString fontFamily = QStringLiteral("cairo");
    bool showMyOrders = true;
    bool showContactInfo = true;
    bool showWorkingHours = true;
    bool showCategories = true;
    bool showBrands = true;
    bool showSearchBar = true;
    bool showSidebar = true;
    bool showSocialLinks = false;
    bool showWhatsApp = true;
    bool showDeliveryInfo = true;
    bool showVerifiedBadge = true;
    bool showExactStock = false;
    bool showScarcityAlert = true;
    bool showOffersSection = true;
    bool enableCardEntranceAnimation = true;
    bool enableImageCrossfade = true;
    std::optional<QString> instagramUrl;
    std::optional<QString> facebookUrl;
    std::optional<QString> tiktokUrl;
    std::optional<QString> customSocialUrl;
    std::optional<QString> customSocialLabel;
    Timestamp createdAt;
    std::optional<Timestamp> updatedAt;

    // Reads the document; an absent or null key takes its default, "createdAt" the clock's now. A
    // value of the wrong type (a text for a switch, a number for a colour) throws FormatError.
    static StoreTheme fromMap(const QVariantMap &map, const QString &id, const Clock &clock = Clock::system());
    // The document: its 45 keys, absent values as nulls, the dates as milliseconds since the epoch.
    QVariantMap toMap() const;
    // The look of a template: its colours, every other field at its default, created now.
    static StoreTheme fromTemplate(StoreThemeTemplate t, const QString &id, const QString &shopId,
                                   const Clock &clock = Clock::system());
    // A copy with `change` applied; `id`, `shopId` and `createdAt` stay as they are and `updatedAt`
    // becomes the clock's now.
    StoreTheme copyWith(const std::function<void(StoreTheme &)> &change, const Clock &clock = Clock::system()) const;

    // "#" signs are dropped; 6 digits are an opaque RGB colour, 7 or 8 carry the alpha above the
    // lowest six. Fewer than 6 digits, or a text that is not hexadecimal, give an invalid colour.
    static QColor hexToColor(QStringView text);

    // Each field's colour; a stored text that gives no colour gives the field's default.
    QColor primaryColorValue() const;
    QColor secondaryColorValue() const;
    QColor accentColorValue() const;
    QColor backgroundColorValue() const;
    QColor cardColorValue() const;
    QColor textColorValue() const;
    QColor textSecondaryColorValue() const;
    QColor buttonColorValue() const;
    QColor buttonTextColorValue() const;
    // Primary, secondary and accent spread evenly from the top-left to the bottom-right corner of
    // whatever it fills.
    QLinearGradient heroGradient() const;

    friend bool operator==(const StoreTheme &, const StoreTheme &) = default;
};

} // namespace norvale
