#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// A product as a public product database describes it, to pre-fill a new product of the shop.
// Its texts came from outside: they are plain text, bounded in length, and the picture address
// is kept only when it is an http(s) address.
struct GlobalProduct {
    static inline const QString kOpenFoodFactsSource = QStringLiteral("openfoodfacts");
    static inline const QString kUnknownName = QStringLiteral("منتج غير معروف");
    // Longer texts are cut: a name is a line on a label, not a document.
    static constexpr qsizetype kMaxTextLength = 500;

    QString barcode;
    std::optional<QString> name;
    std::optional<QString> nameAr;
    std::optional<QString> category;
    std::optional<QString> brand;
    std::optional<QString> imageUrl;
    std::optional<QString> description;
    QString source;

    // Rows of the Open Food Facts family: the answer's "product" object. Throws FormatError
    // "Invalid Open Food Facts response" without one.
    static GlobalProduct fromOpenFoodFacts(const QJsonObject &answer);
    // UPC Database: the first object of "items". Throws FormatError "No items in UPC Database
    // response" when "items" is absent or empty.
    static GlobalProduct fromUPCDatabase(const QJsonObject &answer);

    // A name in either language that is not empty.
    bool hasValidData() const;
    // The Arabic name when there is one, else the name, else "منتج غير معروف".
    QString displayName() const;
    // "barcode", "name", "nameAr", "category", "brand", "imageUrl", "description", "source";
    // absent fields as null.
    QVariantMap toJson() const;
    // "GlobalProduct(barcode: ..., name: <display name>, brand: ..., source: ...)"
    QString toString() const;

    // A database's text as a field: trimmed of control characters, cut to kMaxTextLength.
    static std::optional<QString> plainText(const QString &text);
    // An http(s) address with a host, else none.
    static std::optional<QString> webAddress(const std::optional<QString> &text);

    friend bool operator==(const GlobalProduct &, const GlobalProduct &) = default;
};

} // namespace norvale
