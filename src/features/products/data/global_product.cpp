/*
 * Converts the JSON answers of two public product databases into one GlobalProduct form. Each
 * reader finds its product object, throws FormatError when there is none, and passes its fields
 * through a shared text conversion that strips control characters and limits length; picture
 * addresses get a further check. A missing field does not fail the read: it becomes none, or an
 * empty string for the barcode. The remaining methods present the result as a name, a map or a
 * line of text.
 */
#include "features/products/data/global_product.h"

#include "core/base/app_error.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Any JSON scalar as text: these databases send numbers and flags where a text belongs. Lists and
// objects are no text and give nothing.
std::optional<QString> anyAsText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return GlobalProduct::plainText(value.toString());
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers are written without an exponent, so a barcode sent as the number
        // 5449000000996 keeps its digits. The bound lies just under 2^53, up to which a double
        // holds each integer exactly, and also keeps the cast within range.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15)
            return QString::number(static_cast<qint64>(d));
        // Seventeen significant digits are enough to read the same double back.
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    // JSON null and a missing key, which Qt reports as Undefined, end here as well.
    default:
        return std::nullopt;
    }
}

QVariant nullable(const std::optional<QString> &text)
{
    // A typed null keeps the key in the map, so a reader can tell an absent value from an empty
    // text.
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

} // namespace

// The result holds a value even when nothing is left: a text of spaces gives an empty string, not
// none. Callers that need real content must test for emptiness, as hasValidData and webAddress do.
std::optional<QString> GlobalProduct::plainText(const QString &text)
{
    QString out;
    out.reserve(std::min(text.size(), kMaxTextLength));
    for (const QChar ch : text) {
        // Kept characters are counted, so dropped ones do not use up the limit. Trimming comes
        // last and can make the result shorter still.
        if (out.size() >= kMaxTextLength)
            break;
        // Control and format characters of an answer could reorder or hide what a screen shows.
        const QChar::Category c = ch.category();
        if (c == QChar::Other_Control || c == QChar::Other_Format) {
            // Zero-width non-joiner and joiner shape Arabic and Persian words; they stay.
            if (ch.unicode() != 0x200C && ch.unicode() != 0x200D)
                continue;
        }
        out.append(ch);
    }
    return out.trimmed();
}

std::optional<QString> GlobalProduct::webAddress(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // Strict mode rejects a malformed address instead of repairing it. The checks below then
    // refuse other schemes, such as file or data, and relative paths, which have no scheme.
    const QUrl url(*text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty())
        return std::nullopt;
    // The text is returned as it came, not as QUrl would rewrite it.
    return text;
}

GlobalProduct GlobalProduct::fromOpenFoodFacts(const QJsonObject &answer)
{
    const QJsonValue productValue = answer.value(u"product"_s);
    // A missing key yields an Undefined value, which is no object either, so absent and wrongly
    // typed products fail alike.
    if (!productValue.isObject())
        throw FormatError(u"Invalid Open Food Facts response"_s);
    const QJsonObject product = productValue.toObject();
    GlobalProduct p;
    p.barcode = anyAsText(product.value(u"code"_s)).value_or(QString());
    p.name = anyAsText(product.value(u"product_name"_s));
    p.nameAr = anyAsText(product.value(u"product_name_ar"_s));
    p.category = anyAsText(product.value(u"categories"_s));
    p.brand = anyAsText(product.value(u"brands"_s));
    p.imageUrl = webAddress(anyAsText(product.value(u"image_url"_s)));
    p.description = anyAsText(product.value(u"generic_name"_s));
    p.source = kOpenFoodFactsSource;
    return p;
}

GlobalProduct GlobalProduct::fromUPCDatabase(const QJsonObject &answer)
{
    const QJsonValue items = answer.value(u"items"_s);
    if (!items.isArray() || items.toArray().isEmpty())
        throw FormatError(u"No items in UPC Database response"_s);
    // Just the first entry is considered: if it is not an object, the read fails even when later
    // entries are.
    const QJsonValue first = items.toArray().first();
    if (!first.isObject())
        throw FormatError(u"No items in UPC Database response"_s);
    const QJsonObject item = first.toObject();
    GlobalProduct p;
    // The upc is read when the ean gives no text, that is when it is absent, null, a list or an
    // object.
    if (std::optional<QString> ean = anyAsText(item.value(u"ean"_s)))
        p.barcode = *ean;
    else
        p.barcode = anyAsText(item.value(u"upc"_s)).value_or(QString());
    p.name = anyAsText(item.value(u"title"_s));
    p.category = anyAsText(item.value(u"category"_s));
    p.brand = anyAsText(item.value(u"brand"_s));
    const QJsonValue images = item.value(u"images"_s);
    // Without a list of pictures, or with a first entry that fails the address check, the picture
    // stays none; later entries are not tried.
    if (images.isArray() && !images.toArray().isEmpty())
        p.imageUrl = webAddress(anyAsText(images.toArray().first()));
    p.description = anyAsText(item.value(u"description"_s));
    p.source = u"upc"_s;
    return p;
}

bool GlobalProduct::hasValidData() const
{
    // The test looks inside both optionals, since a field can be present and still hold an empty
    // text.
    return (name && !name->isEmpty()) || (nameAr && !nameAr->isEmpty());
}

QString GlobalProduct::displayName() const
{
    if (nameAr)
        return *nameAr;
    if (name)
        return *name;
    return kUnknownName;
}

QVariantMap GlobalProduct::toJson() const
{
    // The barcode and the source are plain strings, so they go in as text, possibly empty, while
    // the optional fields can be null.
    return {{u"barcode"_s, barcode},         {u"name"_s, nullable(name)},
            {u"nameAr"_s, nullable(nameAr)}, {u"category"_s, nullable(category)},
            {u"brand"_s, nullable(brand)},   {u"imageUrl"_s, nullable(imageUrl)},
            {u"description"_s, nullable(description)}, {u"source"_s, source}};
}

QString GlobalProduct::toString() const
{
    return u"GlobalProduct(barcode: "_s + barcode + u", name: "_s + displayName() + u", brand: "_s +
           brand.value_or(u"null"_s) + u", source: "_s + source + u")"_s;
}

} // namespace norvale
