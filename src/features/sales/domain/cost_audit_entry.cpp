/*
 * Converts the cost audit of a sold product between its typed form, a variant of three kinds, and
 * the flat map it is kept as. Writing picks the map by the variant's alternative and puts a marker
 * flag into the composite and fallback maps; reading picks the kind back from those flags. The
 * readers are lenient: a value that is absent or of the wrong type becomes zero, empty text, false
 * or a default time, so one bad field doesn't cost the rest of the audit.
 */
#include "features/sales/domain/cost_audit_entry.h"

#include "core/base/variant_numbers.h"
#include "shared/utils/timestamp_converter.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

double number(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return holdsNumber(value) ? value.toDouble() : 0.0;
}

// Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
int whole(const QVariantMap &map, const QString &key)
{
    const double read = std::trunc(number(map, key));
    // Checked before the cast, since casting a double outside int's range is undefined. NaN passes
    // both comparisons, hence isfinite. A value such as 3e9 gives 0, not the nearest limit.
    if (!std::isfinite(read) || read > std::numeric_limits<int>::max() || read < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(read);
}

QString text(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Only a real bool counts: a stored 1 or "true" reads as false. This matters most for the flags
// that choose the kind of audit.
bool flag(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// A time that is absent and one whose parsing throws both end as the default Timestamp.
Timestamp instant(const QVariantMap &map, const QString &key)
{
    try {
        if (const std::optional<std::int64_t> micros = timestamp_detail::parseMicros(map.value(key)))
            return Timestamp::fromMicros(*micros);
    } catch (const std::exception &) {
        // an audit with a damaged time still tells its cost
    }
    return Timestamp();
}

// Rebuilt from the microsecond count, so nothing else the timestamp carries can reach the text.
QString isoText(const Timestamp &t)
{
    return Timestamp::fromMicros(t.toMicros()).toIso();
}

QVariantMap layerMap(const LayerCostAudit &a)
{
    QVariantMap map{{u"productId"_s, a.productId},
                    {u"productName"_s, a.productName},
                    {u"quantityConsumed"_s, a.quantityConsumed},
                    {u"totalCost"_s, a.totalCost},
                    {u"layersConsumed"_s, a.layersConsumed},
                    {u"fullyConsumed"_s, a.fullyConsumed},
                    {u"hasValidationErrors"_s, a.hasValidationErrors},
                    {u"shortfall"_s, a.shortfall},
                    {u"validationMessages"_s, QVariant(a.validationMessages).toList()},
                    {u"fifoRawCost"_s, a.fifoRawCost},
                    {u"validationTimestamp"_s, isoText(a.validationTimestamp)}};
    // The display name goes out only beside an id; a name without one is dropped, and the reader
    // follows the same rule.
    if (a.variantId) {
        map.insert(u"variantId"_s, *a.variantId);
        if (a.variantDisplayName)
            map.insert(u"variantDisplayName"_s, *a.variantDisplayName);
    }
    // The flag must accompany the count, because the reader ignores a count without it. A count of
    // 0 is still written and so stays distinct from none.
    if (a.modifierCount) {
        map.insert(u"hasModifiers"_s, true);
        map.insert(u"modifierCount"_s, *a.modifierCount);
    }
    return map;
}

QVariantMap compositeMap(const CompositeCostAudit &a)
{
    QVariantList components;
    for (const ComponentCostAudit &c : a.componentCosts)
        components.append(QVariantMap{{u"componentProductId"_s, c.componentProductId},
                                      {u"componentName"_s, c.componentName},
                                      {u"quantityPerComposite"_s, c.quantityPerComposite},
                                      {u"totalQuantity"_s, c.totalQuantity},
                                      {u"cost"_s, c.cost}});
    // Without isComposite this map would read back as a layer audit and lose its components.
    return {{u"productId"_s, a.productId},
            {u"productName"_s, a.productName},
            {u"quantityConsumed"_s, a.quantityConsumed},
            {u"totalCost"_s, a.totalCost},
            {u"isComposite"_s, true},
            {u"componentCosts"_s, components},
            {u"validationTimestamp"_s, isoText(a.validationTimestamp)}};
}

QVariantMap fallbackMap(const FallbackCostAudit &a)
{
    return {{u"productId"_s, a.productId},
            {u"productName"_s, a.productName},
            {u"quantityConsumed"_s, a.quantityConsumed},
            {u"totalCost"_s, a.totalCost},
            {u"fallbackUsed"_s, true},
            {u"error"_s, a.error},
            {u"validationTimestamp"_s, isoText(a.validationTimestamp)}};
}

} // namespace

QVariantMap costAuditMap(const CostAuditEntry &entry)
{
    if (const auto *layer = std::get_if<LayerCostAudit>(&entry))
        return layerMap(*layer);
    if (const auto *composite = std::get_if<CompositeCostAudit>(&entry))
        return compositeMap(*composite);
    // The last alternative is taken unchecked: a fourth kind would compile but throw
    // std::bad_variant_access here until it has its own branch.
    return fallbackMap(std::get<FallbackCostAudit>(entry));
}

CostAuditEntry readCostAudit(const QVariantMap &map)
{
    // Tested first, so a map with both markers reads as composite.
    if (flag(map, u"isComposite"_s)) {
        CompositeCostAudit a;
        a.productId = text(map, u"productId"_s);
        a.productName = text(map, u"productName"_s);
        // Whole units here, 2.7 becoming 2, while the other two kinds keep the fraction.
        a.quantityConsumed = whole(map, u"quantityConsumed"_s);
        a.totalCost = number(map, u"totalCost"_s);
        for (const QVariant &element : map.value(u"componentCosts"_s).toList()) {
            // An element that is no map is skipped, so the list can come out shorter than the
            // stored one.
            if (element.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap c = element.toMap();
            // Filled by position: the order must match the members of ComponentCostAudit, and two
            // swapped texts would still compile.
            a.componentCosts.append({text(c, u"componentProductId"_s), text(c, u"componentName"_s),
                                     whole(c, u"quantityPerComposite"_s), number(c, u"totalQuantity"_s),
                                     number(c, u"cost"_s)});
        }
        a.validationTimestamp = instant(map, u"validationTimestamp"_s);
        return a;
    }
    if (flag(map, u"fallbackUsed"_s)) {
        return FallbackCostAudit{text(map, u"productId"_s), text(map, u"productName"_s),
                                 number(map, u"quantityConsumed"_s), number(map, u"totalCost"_s),
                                 text(map, u"error"_s), instant(map, u"validationTimestamp"_s)};
    }
    // No marker means a layer audit, so even an empty map yields one, with zero cost.
    LayerCostAudit a;
    a.productId = text(map, u"productId"_s);
    a.productName = text(map, u"productName"_s);
    a.quantityConsumed = number(map, u"quantityConsumed"_s);
    a.totalCost = number(map, u"totalCost"_s);
    a.layersConsumed = whole(map, u"layersConsumed"_s);
    a.fullyConsumed = flag(map, u"fullyConsumed"_s);
    a.hasValidationErrors = flag(map, u"hasValidationErrors"_s);
    a.shortfall = number(map, u"shortfall"_s);
    for (const QVariant &message : map.value(u"validationMessages"_s).toList()) {
        if (message.typeId() == QMetaType::QString)
            a.validationMessages.append(message.toString());
    }
    a.fifoRawCost = number(map, u"fifoRawCost"_s);
    a.validationTimestamp = instant(map, u"validationTimestamp"_s);
    if (const QVariant variant = map.value(u"variantId"_s); variant.typeId() == QMetaType::QString) {
        a.variantId = variant.toString();
        if (const QVariant name = map.value(u"variantDisplayName"_s); name.typeId() == QMetaType::QString)
            a.variantDisplayName = name.toString();
    }
    // A set flag with no readable count gives 0 rather than none.
    if (flag(map, u"hasModifiers"_s))
        a.modifierCount = whole(map, u"modifierCount"_s);
    return a;
}

double auditedCost(const CostAuditEntry &entry)
{
    // Every alternative needs a totalCost of the same type for this visit to compile. A composite
    // gives its own stored total; its components are not summed.
    return std::visit([](const auto &a) { return a.totalCost; }, entry);
}

} // namespace norvale
