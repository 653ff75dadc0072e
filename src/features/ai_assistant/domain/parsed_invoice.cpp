/*
 * Turns the assistant's JSON reply into an invoice with its lines, tidying units, pack sizes and
 * texts on the way. ParsedInvoice::fromJson walks the "items" list and hands each object to
 * ParsedInvoiceItem::fromJson; both read through the reply_members readers. A text or number
 * member of the wrong kind throws FormatError out of both, so the caller gets a whole invoice or
 * none.
 */
#include "features/ai_assistant/domain/parsed_invoice.h"

#include "core/base/app_error.h"
#include "features/ai_assistant/domain/reply_members.h"

#include <QHash>
#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace rm = reply_members;

std::optional<QString> ParsedInvoiceItem::_expandUnit(const std::optional<QString> &unit)
{
    if (!unit)
        return std::nullopt;
    const QString trimmed = unit->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QHash<QString, QString> written{
        {u"ق"_s, u"قطعة"_s}, {u"م"_s, u"متر"_s},  {u"ك"_s, u"كغ"_s},   {u"كغم"_s, u"كغ"_s},
        {u"كلغم"_s, u"كغ"_s}, {u"كيلو"_s, u"كغ"_s}, {u"ل"_s, u"لتر"_s}, {u"عل"_s, u"علبة"_s},
    };
    // A unit that is not in the table comes back trimmed but otherwise as written, so an unusual
    // unit is kept rather than lost.
    return written.value(trimmed, trimmed);
}

ParsedInvoiceItem ParsedInvoiceItem::fromJson(const QJsonObject &object)
{
    ParsedInvoiceItem item;
    item.quantity = rm::number(object, u"quantity"_s).value_or(0.0);
    item.packCount = rm::number(object, u"packCount"_s);
    item.unitsPerPack = rm::number(object, u"unitsPerPack"_s);

    // 120 pieces in 10 cartons: 12 to a carton, when the invoice did not say.
    if ((!item.unitsPerPack || *item.unitsPerPack <= 1) && item.packCount && *item.packCount > 0
        && item.quantity > *item.packCount) {
        const double ratio = item.quantity / *item.packCount;
        // Only a whole ratio is taken: 120 / 10 gives 12, while 125 / 10 gives 12.5 and leaves
        // unitsPerPack to the reset further down.
        if (ratio == std::floor(ratio) && ratio > 1)
            item.unitsPerPack = ratio;
    }

    // "rawText" stands in only when "name" is absent or null; a "name" that is there but empty
    // stays empty.
    std::optional<QString> name = rm::text(object, u"name"_s);
    if (!name)
        name = rm::text(object, u"rawText"_s);
    item.name = name.value_or(QString());
    item.unit = _expandUnit(rm::text(object, u"unit"_s));
    item.purchaseUnit = _expandUnit(rm::text(object, u"purchaseUnit"_s));
    item.unitCost = rm::number(object, u"unitCost"_s).value_or(0.0);
    item.suggestedRetail = rm::number(object, u"suggestedRetail"_s).value_or(0.0);

    // Keeps the ranges the header promises. It runs after the ratio step, so a sent value of 1 has
    // first had its chance to be replaced.
    if (item.unitsPerPack && *item.unitsPerPack <= 1)
        item.unitsPerPack.reset();
    if (item.packCount && *item.packCount <= 0)
        item.packCount.reset();

    item.uncertain = rm::isTrue(object, u"uncertain"_s);
    item.partNumber = rm::trimmedText(object, u"partNumber"_s);
    item.expiryDate = rm::trimmedText(object, u"expiryDate"_s);
    item.batchNumber = rm::trimmedText(object, u"batchNumber"_s);
    item.model = rm::trimmedText(object, u"model"_s);
    item.material = rm::trimmedText(object, u"material"_s);
    item.alternateNumbers = rm::strList(object, u"alternateNumbers"_s);
    item.fitment = rm::strList(object, u"fitment"_s);
    return item;
}

ParsedInvoice ParsedInvoice::fromJson(const QJsonObject &object)
{
    ParsedInvoice invoice;
    const QJsonValue items = object.value(u"items"_s);
    if (items.isArray()) {
        // Elements that are not objects are skipped without an error; an absent or null "items"
        // leaves the list empty.
        for (const QJsonValue &line : items.toArray()) {
            if (line.isObject())
                invoice.items.append(ParsedInvoiceItem::fromJson(line.toObject()));
        }
    } else if (!items.isUndefined() && !items.isNull()) {
        throw FormatError(u"the reply's member \"items\" is not a list"_s);
    }

    if (const auto currency = rm::text(object, u"currency"_s)) {
        // " usd " is accepted as "USD"; another currency is dropped to none instead of failing the
        // reply.
        const QString upper = currency->trimmed().toUpper();
        if (upper == u"USD" || upper == u"IQD")
            invoice.currency = upper;
    }
    if (const auto confidence = rm::text(object, u"currencyConfidence"_s)) {
        const QString lower = confidence->trimmed().toLower();
        if (lower == u"high" || lower == u"low")
            invoice.currencyConfidence = lower;
    }
    // Unlike rm::trimmedText, a blank text stays here as an empty text and does not become none.
    const auto trimmed = [](std::optional<QString> value) -> std::optional<QString> {
        if (value)
            *value = value->trimmed();
        return value;
    };
    invoice.supplierName = trimmed(rm::text(object, u"supplierName"_s));
    invoice.invoiceNumber = trimmed(rm::text(object, u"invoiceNumber"_s));
    invoice.date = trimmed(rm::text(object, u"date"_s));
    invoice.isCredit = rm::isTrue(object, u"isCredit"_s);
    invoice.total = rm::number(object, u"total"_s);
    invoice.tax = rm::number(object, u"tax"_s);
    return invoice;
}

} // namespace norvale
