/*
 * Defines what the assistant's model is told and offered for a turn, and tidies the invoice it
 * reports back. Small builders compose the JSON schemas that all() attaches to each tool, while
 * systemPrompt() tells the model when to use those tools. An invoice reported under its schema
 * goes through cleanedInvoice(), which repairs or drops members of the wrong kind, since a model
 * may not keep to the schema. Field names therefore have to agree between the schema and the key
 * lists used for cleaning.
 */
#include "core/cloud/embedded/assistant_tools.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale::assistant_tools {

namespace {

// An empty description is left out of the schema altogether, here and in the two builders below.
QJsonObject text(const QString &description = QString())
{
    QJsonObject out{{u"type"_s, u"string"_s}};
    if (!description.isEmpty())
        out.insert(u"description"_s, description);
    return out;
}
QJsonObject number(const QString &description = QString())
{
    QJsonObject out{{u"type"_s, u"number"_s}};
    if (!description.isEmpty())
        out.insert(u"description"_s, description);
    return out;
}
QJsonObject integer(const QString &description = QString())
{
    QJsonObject out{{u"type"_s, u"integer"_s}};
    if (!description.isEmpty())
        out.insert(u"description"_s, description);
    return out;
}
QJsonObject oneOf(const QStringList &values)
{
    return {{u"type"_s, u"string"_s}, {u"enum"_s, QJsonArray::fromStringList(values)}};
}
// "properties" is written even when empty, so a tool without arguments still has a complete object
// schema. "required" appears only when some names are given.
QJsonObject object(const QJsonObject &properties, const QStringList &required = {})
{
    QJsonObject out{{u"type"_s, u"object"_s}, {u"properties"_s, properties}};
    if (!required.isEmpty())
        out.insert(u"required"_s, QJsonArray::fromStringList(required));
    return out;
}

// Only "items" is required of the invoice and nothing of a line, so the model can leave out what
// it can't read instead of inventing a value.
QJsonObject invoiceSchema()
{
    const QJsonObject textList{{u"type"_s, u"array"_s}, {u"items"_s, text()}};
    const QJsonObject line = object({
        {u"name"_s, text(u"product name as written"_s)},
        {u"rawText"_s, text(u"the line as read, when no name is clear"_s)},
        {u"unit"_s, text()},
        {u"quantity"_s, number(u"quantity in unit"_s)},
        {u"unitCost"_s, number(u"cost of one unit in the invoice currency"_s)},
        {u"suggestedRetail"_s, number()},
        {u"unitsPerPack"_s, number()},
        {u"packCount"_s, number()},
        {u"purchaseUnit"_s, text(u"carton, box, ..."_s)},
        {u"uncertain"_s, QJsonObject{{u"type"_s, u"boolean"_s}}},
        {u"partNumber"_s, text()},
        {u"alternateNumbers"_s, textList},
        {u"fitment"_s, textList},
        {u"expiryDate"_s, text(u"ISO date"_s)},
        {u"batchNumber"_s, text()},
        {u"model"_s, text()},
        {u"material"_s, text()},
    });
    return object({
                      {u"supplierName"_s, text()},
                      {u"invoiceNumber"_s, text()},
                      {u"date"_s, text(u"as written"_s)},
                      {u"isCredit"_s, QJsonObject{{u"type"_s, u"boolean"_s}}},
                      {u"currency"_s, oneOf({u"USD"_s, u"IQD"_s})},
                      {u"currencyConfidence"_s, oneOf({u"high"_s, u"low"_s})},
                      {u"total"_s, number()},
                      {u"tax"_s, number()},
                      {u"items"_s, QJsonObject{{u"type"_s, u"array"_s}, {u"items"_s, line}}},
                  },
                  {u"items"_s});
}

// Western digits for Arabic-Indic and Persian ones, "." for the Arabic decimal sign, no group
// separators.
std::optional<double> numberFromText(const QString &written)
{
    // Builds a plain number the C locale can read: "١٬٢٥٠٫٥" becomes "1250.5". A comma always
    // counts as a group separator, so "1,250" is 1250. Other characters are kept, so a unit or
    // currency sign left in the text makes the parse fail.
    QString s;
    for (const QChar c : written.trimmed()) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            s.append(QChar(u'0' + (u - 0x0660)));
        else if (u >= 0x06F0 && u <= 0x06F9)
            s.append(QChar(u'0' + (u - 0x06F0)));
        else if (u == 0x066B)
            s.append(u'.');
        else if (u == u',' || u == 0x066C || u == u' ' || u == 0x00A0)
            continue;
        else
            s.append(c);
    }
    bool ok = false;
    // The C locale makes the result independent of the machine's language. It also accepts "inf"
    // and "nan", which JSON can't hold, hence the finite check. Empty text fails the parse.
    const double value = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A number member: kept when a number, read when text, else dropped. False when something was dropped.
bool cleanNumber(QJsonObject &object, const QString &key)
{
    // An absent or null member counts as clean and stays as it is: only a value that was given but
    // can't be read should make a line uncertain.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull() || value.isDouble())
        return true;
    if (value.isString()) {
        if (const auto read = numberFromText(value.toString())) {
            object.insert(key, *read);
            return true;
        }
    }
    object.remove(key);
    return false;
}

// The counterpart for text, without a result because a dropped text doesn't mark the line. A part
// number sent as 4512 becomes "4512"; a boolean, list or object is removed.
void cleanText(QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull() || value.isString())
        return;
    if (value.isDouble())
        object.insert(key, QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
    else
        object.remove(key);
}

// The members cleanedInvoice() checks, by kind. A text or number field added to invoiceSchema()
// needs its key here as well, or its values won't be converted.
const QStringList kInvoiceTexts{u"supplierName"_s, u"invoiceNumber"_s, u"date"_s, u"currency"_s, u"currencyConfidence"_s};
const QStringList kLineTexts{u"name"_s,       u"rawText"_s, u"unit"_s,  u"purchaseUnit"_s, u"partNumber"_s,
                             u"expiryDate"_s, u"batchNumber"_s, u"model"_s, u"material"_s};
const QStringList kLineNumbers{u"quantity"_s, u"unitCost"_s, u"suggestedRetail"_s, u"unitsPerPack"_s, u"packCount"_s};

} // namespace

// The action tools' names are spelled out here and must match kActionTools. Their descriptions say
// "Propose" because a call changes nothing until the owner confirms it.
QList<AssistantModelTool> all()
{
    const QStringList expenseCategories{u"rent"_s,      u"utilities"_s,   u"salaries"_s, u"inventory"_s,
                                        u"marketing"_s, u"maintenance"_s, u"insurance"_s, u"taxes"_s,
                                        u"supplies"_s,  u"transportation"_s, u"other"_s};
    return {
        {u"addProduct"_s, u"Propose adding a product to the catalogue."_s,
         object({{u"name"_s, text()},
                 {u"priceRetail"_s, number(u"selling price in the primary currency"_s)},
                 {u"priceCost"_s, number(u"cost price in the primary currency"_s)},
                 {u"stock"_s, integer(u"opening stock"_s)},
                 {u"category"_s, text()},
                 {u"unit"_s, text()},
                 {u"partNumber"_s, text()},
                 {u"compatibleCars"_s, text(u"comma-separated"_s)},
                 {u"expiryDate"_s, text(u"ISO date"_s)},
                 {u"batchNumber"_s, text()},
                 {u"model"_s, text()},
                 {u"material"_s, text()}},
                {u"name"_s, u"priceRetail"_s, u"priceCost"_s})},
        {u"addClient"_s, u"Propose adding a client."_s,
         object({{u"name"_s, text()},
                 {u"phone"_s, text()},
                 {u"clientType"_s, oneOf({u"normal"_s, u"vip"_s, u"wholesale"_s})},
                 {u"initialDebt"_s, number()},
                 {u"debtNote"_s, text()}},
                {u"name"_s})},
        {u"addExpense"_s, u"Propose recording an expense paid from the cash drawer."_s,
         object({{u"amount"_s, number()}, {u"description"_s, text()}, {u"category"_s, oneOf(expenseCategories)}},
                {u"amount"_s})},
        {u"updatePrice"_s, u"Propose changing a product's selling price."_s,
         object({{u"product"_s, text(u"the product's exact name"_s)},
                 {u"tier"_s, oneOf({u"retail"_s, u"wholesale"_s, u"vip"_s})},
                 {u"price"_s, number()}},
                {u"product"_s, u"price"_s})},
        {u"updateStock"_s, u"Propose increasing a product's stock."_s,
         object({{u"product"_s, text(u"the product's exact name"_s)},
                 {u"delta"_s, integer(u"units added"_s)},
                 {u"newCount"_s, integer(u"the count after the change"_s)},
                 {u"cost"_s, number(u"cost of one unit"_s)},
                 {u"expiryDate"_s, text(u"ISO date"_s)}},
                {u"product"_s})},
        {kReportInvoice, u"Report the supplier invoice read from the picture, line by line."_s, invoiceSchema()},
        {kTodaySales, u"The number and total of today's sales of the shop."_s, object({})},
        {kLowStock, u"Products at or below their low-stock threshold."_s, object({})},
    };
}

// The text names getTodaySales, getLowStockProducts, reportInvoice and the "uncertain" field
// literally, so renaming a tool or that field means changing the prompt too. The date is passed in
// because the model has no clock of its own to tell what "today" is.
QString systemPrompt(const QString &shopName, const QString &primaryCurrency, const QDate &iraqToday)
{
    return u"انت مساعد ذكي لمحل اسمه \""_s + shopName + u"\" بالعراق. احچي باللهجة العراقية وبجمل قصيرة وواضحة. "
           u"العملة الأساسية للمحل: "_s + primaryCurrency + u". تاريخ اليوم بتوقيت العراق: "_s
           + iraqToday.toString(u"yyyy-MM-dd"_s) + u".\n"_s
           u"أي عملية (إضافة منتج، زبون، مصروف، تعديل سعر أو مخزون) تقترحها بأداتها فقط؛ هي اقتراح يأكّدها صاحب المحل "
           u"بنفسه ولا تتنفذ بدون تأكيده، فلا تگول إنها صارت.\n"_s
           u"لمبيعات اليوم استعمل getTodaySales، وللمنتجات الناقصة getLowStockProducts. "
           u"إذا انبعثت صورة أو PDF لفاتورة، اقراها وارجعها بأداة reportInvoice سطر سطر، وعلّم السطر اللي ما متأكد منه "
           u"uncertain."_s;
}

QJsonObject cleanedInvoice(const QJsonObject &reported)
{
    QJsonObject invoice = reported;
    for (const QString &key : kInvoiceTexts)
        cleanText(invoice, key);
    // The results are ignored: an unreadable total or tax is dropped, but there is no invoice-wide
    // mark to set, and the lines stay as they are.
    cleanNumber(invoice, u"total"_s);
    cleanNumber(invoice, u"tax"_s);
    QJsonArray lines;
    // A missing or non-list "items" reads as an empty array, and entries that aren't objects are
    // skipped, so the result may hold fewer lines than were reported.
    for (const QJsonValue &value : reported.value(u"items"_s).toArray()) {
        if (!value.isObject())
            continue;
        QJsonObject line = value.toObject();
        for (const QString &key : kLineTexts)
            cleanText(line, key);
        bool readable = true;
        // cleanNumber() stands first so that it runs for every key; with the operands swapped, the
        // first failure would leave the remaining numbers uncleaned. With quantity "١٢" and
        // unitCost "abc", quantity becomes 12, unitCost is removed and readable ends false.
        for (const QString &key : kLineNumbers)
            readable = cleanNumber(line, key) && readable;
        // Only ever raised here: a line whose numbers all read well keeps the flag the model gave
        // it.
        if (!readable)
            line.insert(u"uncertain"_s, true);
        lines.append(line);
    }
    // Written even when no line is left, so the one required member is present as an array in the
    // result.
    invoice.insert(u"items"_s, lines);
    return invoice;
}

} // namespace norvale::assistant_tools
