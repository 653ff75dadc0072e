/*
 * Holds the rows of a bulk stock adjustment and turns them into work to execute. The editing
 * methods change rows by position, and one validity test decides which rows count for the refusal
 * text, the preview and the batch. batch() gives a stock adjustment for each valid row plus one
 * debt entry per supplier, and remembers the position each adjustment came from. applyOutcome()
 * uses those positions to remove recorded rows, so the rows must not be reordered, added to or
 * removed between the two calls. Two currencies are assumed throughout, with the rate counted in
 * dinars per dollar.
 */
#include "features/inventory/application/bulk_adjust_plan.h"

#include "shared/utils/error_mapper.h"

#include <QHash>

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

const QString kUsd = u"USD"_s;
const QString kIqd = u"IQD"_s;

// An empty text counts as not set, so a cleared field and an absent one behave alike.
bool isSet(const std::optional<QString> &text) { return text && !text->isEmpty(); }

// Dollars keep two decimals and anything else becomes whole: 12.346 gives 12.35 in dollars and 12
// in dinars.
double roundFor(double amount, const QString &code)
{
    return code == kUsd ? std::round(amount * 100) / 100 : std::round(amount);
}

// `amount` of the row's currency in the shop's primary currency, unrounded.
double toPrimary(double amount, const QString &rowCurrency, const QString &primary, double rate)
{
    if (rowCurrency == primary)
        return amount;
    // The currencies differ here, so a dollar row means a dinar shop: 10 dollars at 1500 are
    // 15000.
    if (rowCurrency == kUsd)
        return amount * rate;
    // What is left is a dinar row in a dollar shop: 15000 at 1500 is 10. The rate must not be 0.
    return amount / rate;
}

// `amount` of the row's currency in dinars, as the preview and the supplier entries count.
double toIqd(double amount, const QString &rowCurrency, double rate)
{
    // A currency other than dollars is taken as dinars already.
    return rowCurrency == kUsd ? amount * rate : amount;
}

} // namespace

// An id set directly on the row wins over that of the attached supplier record. Empty ids are
// passed over, so a returned id has text in it.
std::optional<QString> BulkRowData::resolvedSupplierId() const
{
    if (isSet(supplierId))
        return supplierId;
    if (supplier && isSet(supplier->id))
        return supplier->id;
    return std::nullopt;
}

const QList<std::pair<BulkAdjustReasonCode, QString>> &BulkAdjustPlan::reasonCodeLabels()
{
    static const QList<std::pair<BulkAdjustReasonCode, QString>> labels{
        {BulkAdjustReasonCode::purchase, u"شراء من مورد"_s},
        {BulkAdjustReasonCode::stockFound, u"مخزون ظاهر / لم يكن محسوب"_s},
        {BulkAdjustReasonCode::correction, u"تصحيح عدّ"_s},
        {BulkAdjustReasonCode::damage, u"تالف / تلف"_s},
        {BulkAdjustReasonCode::returnFromCustomer, u"مرتجع زبون"_s},
        {BulkAdjustReasonCode::initialCount, u"رصيد افتتاحي"_s},
    };
    return labels;
}

// Replaces a missing, zero or negative rate. The conversions divide by the rate and do not check
// it themselves, so callers need a positive one.
double BulkAdjustPlan::rateOr(std::optional<double> rate)
{
    return rate && *rate > 0 ? *rate : kDefaultRate;
}

QString BulkAdjustPlan::overStockMessage(int count)
{
    return u"⚠️ "_s + QString::number(count) + u" صف نقصان أكبر من المخزون"_s;
}

// The same currency returns the amount untouched, without rounding. Otherwise the result is
// rounded for the target, so a round trip may not restore the start: 1000 dinars at 1500 become
// 0.67 dollars, and those become 1005 dinars.
double BulkAdjustPlan::convert(double amount, const QString &from, const QString &to, double rate)
{
    if (from == to)
        return amount;
    const double converted = to == kUsd ? amount / rate : amount * rate;
    return roundFor(converted, to);
}

// The purchase unit comes first, then the sale unit, then the base unit, with blanks and repeats
// dropped. The order matters: pickProduct() takes the first one as the row's unit.
QStringList BulkAdjustPlan::unitsOf(const Product &product)
{
    QStringList units;
    for (const std::optional<QString> &unit : {product.purchaseUnit, product.saleUnit, product.unit}) {
        if (isSet(unit) && !units.contains(*unit))
            units.append(*unit);
    }
    return units;
}

void BulkAdjustPlan::_addEmptyRow()
{
    BulkRowData row;
    row.currency = currency;
    appendRow(std::move(row));
}

void BulkAdjustPlan::appendRow(BulkRowData row)
{
    // A key the caller may have set is overwritten. Positions shift when rows are removed, while
    // the key stays with its row, which is what indexOfKey() relies on.
    row.key = m_nextKey++;
    rows.append(std::move(row));
}

int BulkAdjustPlan::indexOfKey(std::uint64_t key) const
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].key == key)
            return i;
    }
    return -1;
}

void BulkAdjustPlan::_removeRow(int index)
{
    // Out-of-range positions are ignored, so the -1 of indexOfKey() can be passed straight in.
    if (index >= 0 && index < rows.size())
        rows.removeAt(index);
}

// The chosen variant's stock comes first, then the plan's product list, then the product copy held
// in the row. The list goes before the copy because the copy dates from when the product was
// picked. No value means the stock is unknown.
std::optional<int> BulkAdjustPlan::storedStock(const BulkRowData &row) const
{
    if (row.variant)
        return row.variant->stock;
    for (const Product &product : products) {
        if (product.id == row.productId)
            return product.stock;
    }
    if (row.product)
        return row.product->stock;
    return std::nullopt;
}

bool BulkAdjustPlan::isOverStock(const BulkRowData &row) const
{
    if (row.isIncrease() || shop.allowsNegativeStock)
        return false;
    const std::optional<int> stock = storedStock(row);
    // Taking out exactly what is there is allowed: with 5 in stock, 5 passes and 6 does not.
    // Unknown stock does not block the row.
    return stock && row.quantity > *stock;
}

// batch() dereferences the product of each row that passes, so the product check must stay. A
// missing cost or supplier does not make a row invalid; those are counted separately.
bool BulkAdjustPlan::isValid(const BulkRowData &row) const
{
    if (!isSet(row.productId) || row.quantity <= 0 || !row.product)
        return false;
    if (shop.variantsEnabled && row.product->hasVariants && !isSet(row.variantId))
        return false;
    return !isOverStock(row);
}

// Positions come out ascending and refer to the rows as they are now, so a removal makes them
// stale.
QList<int> BulkAdjustPlan::validRowIndices() const
{
    QList<int> indices;
    for (int i = 0; i < rows.size(); ++i) {
        if (isValid(rows[i]))
            indices.append(i);
    }
    return indices;
}

QList<BulkRowData> BulkAdjustPlan::_getValidRows() const
{
    QList<BulkRowData> valid;
    for (int i : validRowIndices())
        valid.append(rows[i]);
    return valid;
}

// Quantity is not looked at, so a row still at 0 counts as soon as its product needs a variant.
bool BulkAdjustPlan::_hasRowsMissingVariantSelection() const
{
    if (!shop.variantsEnabled)
        return false;
    for (const BulkRowData &row : rows) {
        if (!isSet(row.productId) || !row.product || !row.product->hasVariants)
            continue;
        if (!isSet(row.variantId))
            return true;
    }
    return false;
}

int BulkAdjustPlan::overStockCount() const
{
    int count = 0;
    for (const BulkRowData &row : rows) {
        // Repeats the basic checks so that half-filled rows are not reported as exceeding the
        // stock.
        if (isSet(row.productId) && row.product && row.quantity > 0 && isOverStock(row))
            ++count;
    }
    return count;
}

// One valid row is enough to go ahead; the others are simply left out. With none, the most
// specific reason wins: a missing variant, then too little stock, then the general text, which
// differs between preview and execution.
std::optional<QString> BulkAdjustPlan::refusal(bool forExecution) const
{
    if (!validRowIndices().isEmpty())
        return std::nullopt;
    if (_hasRowsMissingVariantSelection())
        return kNeedsVariant;
    if (const int over = overStockCount(); over > 0)
        return overStockMessage(over);
    return forExecution ? kNothingToExecute : kNothingToPreview;
}

// The answer is in the row's currency. A row cost of 0 counts as not entered and falls back to the
// product's cost, converted and rounded. The result is 0 when neither is there.
double BulkAdjustPlan::effectiveCost(const BulkRowData &row, double rate) const
{
    if (row.costPrice && *row.costPrice != 0)
        return *row.costPrice;
    if (row.product && row.product->costPriceInPrimaryCurrency)
        return convert(*row.product->costPriceInPrimaryCurrency, shop.primaryCurrency, row.currency, rate);
    return 0;
}

BulkAdjustPlan::Preview BulkAdjustPlan::preview(double rate) const
{
    Preview p;
    p.rate = rate;
    p.overStock = overStockCount();
    QHash<QString, qsizetype> bySupplier;
    const QList<int> valid = validRowIndices();
    p.validRows = int(valid.size());
    for (int i : valid) {
        const BulkRowData &row = rows[i];
        if (!row.isIncrease())
            continue;
        if (!row.isPurchase()) {
            ++p.nonPurchaseRows;
            continue;
        }
        ++p.purchaseRows;
        const double cost = effectiveCost(row, rate);
        if (cost <= 0)
            ++p.withoutCost;
        const std::optional<QString> supplierId = row.resolvedSupplierId();
        if (!supplierId) {
            ++p.withoutSupplier;
            continue;
        }
        const double charge = cost * row.quantity;
        const double paid = row.paidAmount.value_or(0);
        const bool usd = row.currency == kUsd;
        // Dinar totals take in every row counted here, while dollar totals take dollar rows alone.
        // Three pieces at 10 dollars and a rate of 1500 add 45000 to the first and 30 to the
        // second.
        const double chargeIqd = toIqd(charge, row.currency, rate);
        const double paidIqd = toIqd(paid, row.currency, rate);
        p.chargeIqd += chargeIqd;
        p.paidIqd += paidIqd;
        if (usd) {
            p.chargeUsd += charge;
            p.paidUsd += paid;
        }
        // The hash keeps positions instead of pointers, because appending can move the list's
        // elements. Suppliers stay in order of first appearance.
        qsizetype at = bySupplier.value(*supplierId, -1);
        if (at < 0) {
            SupplierTotals totals;
            totals.supplierId = *supplierId;
            // The supplier record's name is preferred, then the name kept on the row, then the
            // bare id, so the line has something to show.
            totals.name = row.supplier ? row.supplier->name : isSet(row.supplierName) ? *row.supplierName : *supplierId;
            at = p.suppliers.size();
            p.suppliers.append(totals);
            bySupplier.insert(*supplierId, at);
        }
        SupplierTotals &totals = p.suppliers[at];
        ++totals.rows;
        totals.chargeIqd += chargeIqd;
        totals.paidIqd += paidIqd;
        if (usd) {
            totals.chargeUsd += charge;
            totals.paidUsd += paid;
            totals.hasUsd = true;
        } else {
            totals.hasIqd = true;
        }
        // Set when a single supplier has rows in both currencies. Two suppliers with one currency
        // each do not set it.
        if (totals.hasIqd && totals.hasUsd)
            p.mixedCurrency = true;
    }
    return p;
}

BulkAdjustPlan::Batch BulkAdjustPlan::batch(double rate) const
{
    Batch b;
    b.overStock = overStockCount();
    struct Group {
        SupplierAdjustment entry;
        double chargeUsd = 0;
        double paidUsd = 0;
        bool usd = false;
    };
    QList<Group> groups;
    QHash<QString, qsizetype> bySupplier;
    for (int i : validRowIndices()) {
        const BulkRowData &row = rows[i];
        const bool increase = row.isIncrease();
        const bool purchase = row.isPurchase();
        const bool usd = row.currency == kUsd;
        BulkInventoryAdjustment a;
        a.productId = row.product->id.value_or(*row.productId);
        a.variantId = row.variantId;
        // The quantity is positive in the row; the direction goes into the sign, so a decrease of
        // 4 becomes -4.
        a.delta = increase ? row.quantity : -row.quantity;
        // Just a cost entered on the row is sent with the stock movement; the product's fallback
        // cost serves the supplier debt below. The value stays unrounded, so 1000 dinars at 1500
        // in a dollar shop go out as 0.666….
        if (increase && row.costPrice && *row.costPrice > 0)
            a.unitCostInPrimaryCurrency = toPrimary(*row.costPrice, row.currency, shop.primaryCurrency, rate);
        a.notes = row.reason;
        a.extraNote = row.notes;
        a.unit = row.unit;
        a.purchaseCurrency = row.currency;
        if (usd) {
            a.costInSecondaryCurrency = row.costPrice;
            a.exchangeRate = rate;
        }
        a.reasonCode = row.reasonCode;
        if (purchase) {
            a.supplierId = row.resolvedSupplierId();
            a.supplierName = row.supplierName;
            a.paidAmount = row.paidAmount;
            a.paidCurrency = row.currency;
        }
        if (increase)
            a.expiryDate = row.expiryDate;
        b.adjustments.append(a);
        // Grows in step with the adjustments: entry n of both lists belongs to the same row.
        // applyOutcome() depends on this pairing.
        b.rowIndices.append(i);

        // The stock movement is already in the batch at this point. A purchase skipped below for
        // lack of a supplier or cost still changes the stock and merely creates no debt.
        if (!purchase)
            continue;
        const std::optional<QString> supplierId = row.resolvedSupplierId();
        if (!supplierId) {
            ++b.withoutSupplier;
            continue;
        }
        const double cost = effectiveCost(row, rate);
        if (cost <= 0) {
            ++b.withoutCost;
            continue;
        }
        const double charge = cost * row.quantity;
        const double paid = row.paidAmount.value_or(0);
        qsizetype at = bySupplier.value(*supplierId, -1);
        if (at < 0) {
            Group g;
            g.entry.supplierId = *supplierId;
            at = groups.size();
            groups.append(g);
            bySupplier.insert(*supplierId, at);
        }
        Group &g = groups[at];
        // Each row is converted before it is added, so the sum is in the primary currency even if
        // the supplier's rows differ in theirs.
        g.entry.charge += toPrimary(charge, row.currency, shop.primaryCurrency, rate);
        g.entry.paid += toPrimary(paid, row.currency, shop.primaryCurrency, rate);
        if (usd) {
            g.chargeUsd += charge;
            g.paidUsd += paid;
            g.usd = true;
        }
        // The first row with a reason names the whole entry; later reasons for the same supplier
        // are not added.
        if (!g.entry.note && isSet(row.reason))
            g.entry.note = row.reason;
    }
    for (Group &g : groups) {
        SupplierAdjustment &e = g.entry;
        if (g.usd) {
            e.currency = kUsd;
            e.origCharge = g.chargeUsd;
            e.origPaid = g.paidUsd;
            e.rate = rate;
        } else {
            e.currency = kIqd;
            e.origCharge = e.charge;
            e.origPaid = e.paid;
        }
        b.entries.append(e);
    }
    return b;
}

void BulkAdjustPlan::pickProduct(int index, const Product &product, double rate)
{
    // A product without an id is refused, because the row could not become valid with it.
    if (index < 0 || index >= rows.size() || !isSet(product.id))
        return;
    BulkRowData &row = rows[index];
    row.productId = product.id;
    row.productName = product.name;
    row.product = product;
    // Variants belong to the previous product and have to go with it; otherwise its variant id and
    // stock would be used for the new one.
    row.variantId.reset();
    row.variant.reset();
    row.variants.clear();
    row.currentStock = product.stock;
    // The new cost replaces whatever the row had, even a typed one, and a product without a cost
    // clears it. In a dinar shop a cost of 15000 enters a dollar row at rate 1500 as 10.
    if (product.pricesIqd.contains(u"cost"_s))
        row.costPrice = convert(product.pricesIqd.value(u"cost"_s), shop.primaryCurrency, row.currency, rate);
    else
        row.costPrice.reset();
    // The drop-down shows the first unit while none is chosen; the stock moves in that unit.
    const QStringList units = unitsOf(product);
    row.unit = units.isEmpty() ? std::nullopt : std::optional<QString>(units.first());
}

void BulkAdjustPlan::pickVariant(int index, const ProductVariant &variant, double rate)
{
    if (index < 0 || index >= rows.size())
        return;
    BulkRowData &row = rows[index];
    row.variant = variant;
    row.variantId = variant.id;
    row.currentStock = variant.stock;
    // Fills the cost only where the row has none or 0, so a cost that was typed or came with the
    // product stays.
    if ((!row.costPrice || *row.costPrice == 0) && variant.costPriceInPrimaryCurrency
        && *variant.costPriceInPrimaryCurrency > 0)
        row.costPrice = convert(*variant.costPriceInPrimaryCurrency, shop.primaryCurrency, row.currency, rate);
}

void BulkAdjustPlan::setAdjustmentType(int index, const QString &type)
{
    if (index < 0 || index >= rows.size())
        return;
    BulkRowData &row = rows[index];
    // Any text other than the decrease constant means an increase.
    row.adjustmentType = type == BulkRowData::kDecrease ? BulkRowData::kDecrease : BulkRowData::kIncrease;
    // A decrease buys nothing, so supplier and payment are dropped and do not return when the row
    // is switched back. The cost stays, though batch() sends no unit cost for a decrease.
    if (!row.isIncrease()) {
        row.supplierId.reset();
        row.supplierName.reset();
        row.supplier.reset();
        row.paidAmount.reset();
    }
}

void BulkAdjustPlan::pickSupplier(int index, const QString &supplierId, const QString &name)
{
    if (index < 0 || index >= rows.size() || supplierId.isEmpty())
        return;
    BulkRowData &row = rows[index];
    row.supplierId = supplierId;
    row.supplierName = name;
    // Cleared before the search so that an id absent from the list does not keep the former
    // supplier's record. The row then still has its id and name to work with.
    row.supplier.reset();
    for (const Supplier &s : suppliers) {
        if (s.id == supplierId) {
            row.supplier = s;
            break;
        }
    }
}

void BulkAdjustPlan::setCurrency(const QString &code, double rate)
{
    // Any code but the dollar's becomes dinars. Rows added empty later start in this currency too.
    currency = code == kUsd ? kUsd : kIqd;
    for (BulkRowData &row : rows) {
        if (row.costPrice)
            row.costPrice = convert(*row.costPrice, row.currency, currency, rate);
        if (row.paidAmount)
            row.paidAmount = convert(*row.paidAmount, row.currency, currency, rate);
        // Must come last: both conversions above read the row's old currency. Each switch rounds,
        // so going back and forth can shift the amounts slightly.
        row.currency = currency;
    }
}

BulkAdjustPlan::Verdict BulkAdjustPlan::applyOutcome(const Batch &batch, const BulkAdjustBatchOutcome &outcome)
{
    Verdict v;
    // Without a result there is no record of which rows went through, so all of them stay in place
    // for another try.
    if (outcome.error || !outcome.result) {
        const QString text = outcome.error.value_or(u"صار خطأ — حاول مرة ثانية"_s);
        // The mapper takes an exception, so the plain text is wrapped in one to get its friendly
        // wording.
        v.message = u"⚠️ فشل تنفيذ الدفعة — "_s + ErrorMapper::getFriendlyMessage(std::runtime_error(text.toStdString()));
        return v;
    }
    const BulkAdjustExecutionResult &result = *outcome.result;
    const int s = result.successCount;
    const int f = result.failureCount;
    // The recorded rows leave, the last first so the earlier indices hold.
    QList<int> recorded;
    // Results are matched to rows by position; stopping at the shorter list keeps a result of
    // another length from reading past the end.
    for (qsizetype i = 0; i < result.rows.size() && i < batch.rowIndices.size(); ++i) {
        if (result.rows[i].success)
            recorded.append(batch.rowIndices[i]);
    }
    // Complete success needs at least one recorded row and no failure on either side, stock or
    // suppliers. All rows are then cleared, including any that were not valid and so not in the
    // batch.
    if (f == 0 && s > 0 && outcome.suppliersFailed == 0) {
        v.message = u"✅ اتنفّذت "_s + QString::number(s) + u" عملية + "_s + QString::number(outcome.suppliersApplied)
                    + u" مورد"_s;
        v.success = true;
        v.close = true;
        rows.clear();
        return v;
    }
    // With rows 1 and 3 recorded, 3 goes first; removing 1 first would leave the old row 3 at
    // position 2.
    std::sort(recorded.begin(), recorded.end(), std::greater<int>());
    for (int index : recorded)
        _removeRow(index);
    // Recorded rows are gone even if a supplier entry failed, because their stock has moved and a
    // second run would move it again. Failed and invalid rows remain for correction.
    v.message = u"⚠️ تم تسجيل المخزون (نجاح "_s + QString::number(s) + u" / فشل "_s + QString::number(f) + u')';
    // The first eight characters of the batch id are quoted so that support can find the batch.
    if (outcome.suppliersFailed > 0)
        v.message += u" لكن فشل تحميل "_s + QString::number(outcome.suppliersFailed) + u" مورد. batch="_s
                     + outcome.batchId.left(8) + u" — تواصل مع الدعم"_s;
    return v;
}

} // namespace norvale
