/*
 * Small stateless rules for serial-numbered products: whether the shop uses them, reading typed or
 * pasted serials, building intake records from them, checking that enough were entered, and
 * choosing warranty months. Parsed texts can go straight into the intake builder, which neither
 * trims nor removes duplicates itself.
 */
#include "features/inventory/application/serial_tracking_rules.h"

#include "features/products/domain/product.h"
#include "shared/features/app_feature.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace norvale {

bool serialTrackingEnabled(const QVariantMap &shopFeatures)
{
    // Only a real boolean true switches the feature on. A missing key gives an invalid variant,
    // and a string "true" or a number 1 is refused although toBool() would accept it.
    const QVariant flag = shopFeatures.value(appFeatureKey(AppFeature::batchAndSerialTracking));
    return flag.typeId() == QMetaType::Bool && flag.toBool();
}

// Keeps the first occurrence of each serial in input order: "A1, A2;A1" gives A1 and A2.
// Comparison is case-sensitive, so "a1" and "A1" are two serials.
QStringList parseSerialInput(const QString &text)
{
    // Without the Unicode option \s misses the no-break space, U+2028 and the ideographic space
    // that pasted lists and scanners bring.
    static const QRegularExpression separators(u"[\\s,;]+"_s, QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression edges(u"^\\s+|\\s+$"_s, QRegularExpression::UseUnicodePropertiesOption);
    QStringList kept;
    QSet<QString> seen;
    for (const QString &piece : text.split(separators, Qt::SkipEmptyParts)) {
        const QString trimmed = QString(piece).remove(edges);
        if (trimmed.isEmpty() || seen.contains(trimmed))
            continue;
        seen.insert(trimmed);
        kept.append(trimmed);
    }
    return kept;
}

// Makes one in-stock record per text, in the same order, with the one date used for purchase,
// creation and update.
QList<SerialNumber> buildIntakeSerials(const QStringList &serialTexts, const Timestamp &date, const QString &productId,
                                       const QString &shopId)
{
    QList<SerialNumber> serials;
    serials.reserve(serialTexts.size());
    for (const QString &text : serialTexts) {
        SerialNumber s;
        s.shopId = shopId;
        s.productId = productId;
        s.serialNumber = text;
        s.status = SerialStatus::inStock;
        s.purchaseDate = date;
        s.createdAt = date;
        s.updatedAt = date;
        serials.append(std::move(s));
    }
    return serials;
}

// Extra serials still count as complete: 3 required with 2 entered leaves 1 missing, while 4
// entered is clamped to 0.
bool serialsComplete(int required, int entered)
{
    return std::max(0, required - entered) == 0;
}

// Absent, zero or negative months return the list as it came, so warranties already set are kept,
// not cleared. Otherwise every copy's months are overwritten.
QList<SerialNumber> applyWarrantyToSerials(const QList<SerialNumber> &serials, std::optional<int> months)
{
    if (!months || *months <= 0)
        return serials;
    QList<SerialNumber> withWarranty;
    withWarranty.reserve(serials.size());
    for (const SerialNumber &s : serials) {
        SerialNumber copy = s;
        copy.warrantyMonths = months;
        withWarranty.append(std::move(copy));
    }
    return withWarranty;
}

// Only 3, 6, 12 or 24 months are passed on; a product default of 18 gives none.
std::optional<int> initialSaleWarranty(const Product &product)
{
    const std::optional<int> months = product.defaultWarrantyMonths;
    if (months && (*months == 3 || *months == 6 || *months == 12 || *months == 24))
        return months;
    return std::nullopt;
}

} // namespace norvale
