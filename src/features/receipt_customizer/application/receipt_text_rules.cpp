/*
 * Turns a sale, its client and its shop into the labels, amounts and tones printed on a receipt.
 * The functions keep no state between calls and can be called in any order. Payment entries are
 * loose maps: methodText finds the method's text, kindOf sorts it, and both the labels and the
 * debt test rest on that one answer, so they can't disagree. The rows' amounts are written by
 * _fmt, and totalsRows adds up the totals itemRow gives, so that the subtotal agrees with the
 * lines above it.
 */
#include "features/receipt_customizer/application/receipt_text_rules.h"

#include "shared/utils/number_text.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// An amount as the page prints it: whole dinars, halves away from zero.
double whole(double amount)
{
    return std::round(amount);
}

// What kindOf can answer. With other no known word was found, and the label falls back to the
// entry's own text.
enum class MethodKind { zainCash, cash, card, debt, transfer, asiaPay, installment, qr, other };

// The first key holding a non-null value decides, even if its text is empty. The text is
// lower-cased because kindOf's words are lower-case and its search is case-sensitive.
QString methodText(const QVariantMap &entry)
{
    for (const QString &key : {u"method"_s, u"type"_s, u"paymentMethod"_s, u"payment_method"_s}) {
        const QVariant value = entry.value(key);
        if (value.isValid() && !value.isNull())
            return value.toString().toLower();
    }
    return QString();
}

bool containsAny(const QString &text, std::initializer_list<QStringView> words)
{
    for (QStringView word : words) {
        if (text.contains(word))
            return true;
    }
    return false;
}

// The first test that matches decides: "zaincash" before "cash", "zain" only after "transfer",
// and a card word before the debt words, so "credit card" is a card.
MethodKind kindOf(const QString &method)
{
    if (method.contains(u"zaincash"))
        return MethodKind::zainCash;
    if (containsAny(method, {u"cash", u"نقد"}))
        return MethodKind::cash;
    if (containsAny(method, {u"card", u"بطاقة", u"كارد", u"visa", u"master"}))
        return MethodKind::card;
    if (containsAny(method, {u"debt", u"credit", u"آجل", u"اجل", u"دين"}))
        return MethodKind::debt;
    if (containsAny(method, {u"transfer", u"حوالة"}))
        return MethodKind::transfer;
    if (method.contains(u"zain"))
        return MethodKind::zainCash;
    if (containsAny(method, {u"asiapay", u"asia"}))
        return MethodKind::asiaPay;
    // The words tested this late decide only texts that none of the earlier ones matched: "card
    // installment" is already a card.
    if (method.contains(u"installment"))
        return MethodKind::installment;
    if (method.contains(u"qr"))
        return MethodKind::qr;
    return MethodKind::other;
}

// Text such as "2500" is read as a number. An unreadable, infinite or NaN value counts as 0, so
// one bad entry can't spoil the sum in paymentRows. "value" is looked at only when "amount" is
// missing or null, not when it is unreadable.
double entryAmount(const QVariantMap &entry)
{
    for (const QString &key : {u"amount"_s, u"value"_s}) {
        const QVariant value = entry.value(key);
        if (value.isValid() && !value.isNull()) {
            bool ok = false;
            const double amount = value.toDouble(&ok);
            return ok && std::isfinite(amount) ? amount : 0.0;
        }
    }
    return 0.0;
}

QString trimmed(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// Nothing is trimmed here, so a text of blanks counts as present.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

QString iraqTime(const Sale &sale, const QString &pattern)
{
    // The C locale keeps Western digits whatever the system language is. The time is printed as
    // createdAtDate() gives it, with no zone conversion here.
    return QLocale::c().toString(sale.createdAtDate(), pattern);
}

} // namespace

QString ReceiptTextRules::_fmt(double amount)
{
    const QString magnitude = number_text::wholeGrouped(std::abs(amount));
    // The sign is added only if something is left after rounding: -0.3 prints as 0 and not as -0.
    const bool negative = amount < 0 && magnitude != u"0"_s;
    return (negative ? u"-"_s : QString()) + magnitude + kCurrencySuffix;
}

QString ReceiptTextRules::_methodLabel(const QVariantMap &entry)
{
    const QString method = methodText(entry);
    // An entry that names no method is taken as cash, just as isDebtEntry takes it as no debt.
    if (method.isEmpty())
        return u"نقد"_s;
    switch (kindOf(method)) {
    case MethodKind::zainCash:
        return u"زين كاش"_s;
    case MethodKind::cash:
        return u"نقد"_s;
    case MethodKind::card:
        return u"بطاقة"_s;
    case MethodKind::debt:
        return u"آجل"_s;
    case MethodKind::transfer:
        return u"حوالة"_s;
    case MethodKind::asiaPay:
        return u"آسيا باي"_s;
    case MethodKind::installment:
        return u"تقسيط"_s;
    case MethodKind::qr:
        // The checkout's own word for a transfer by QR code.
        return u"تحويل"_s;
    case MethodKind::other:
        break;
    }
    // An unknown method is shown in its lower-cased form: "Cheque" prints as "cheque".
    return method;
}

bool ReceiptTextRules::isDebtEntry(const QVariantMap &entry)
{
    const QString method = methodText(entry);
    return !method.isEmpty() && kindOf(method) == MethodKind::debt;
}

// Labels follow the entries' order and are not merged, so two cash entries print the cash word
// twice.
QString ReceiptTextRules::_paymentMethodsLabel(const QList<QVariantMap> &entries)
{
    if (entries.isEmpty())
        return u"نقد"_s;
    QStringList labels;
    labels.reserve(entries.size());
    for (const QVariantMap &entry : entries)
        labels.append(_methodLabel(entry));
    return labels.join(u" + "_s);
}

// What is due is tested first, so a sale that owes nothing is fully paid even if no money changed
// hands. With 4000 due and 6000 paid it is partly paid; with 10000 due and nothing paid it is on
// credit.
ReceiptBadge ReceiptTextRules::paymentStatus(const Sale &sale)
{
    if (sale.dueInPrimaryCurrency <= 0)
        return {u"مدفوع بالكامل"_s, ReceiptTone::green};
    if (sale.paidInPrimaryCurrency > 0)
        return {u"مدفوع جزئياً"_s, ReceiptTone::amber};
    return {u"آجل"_s, ReceiptTone::red};
}

double ReceiptTextRules::_itemLevelDisc(const Sale &sale)
{
    // A figure stored with the sale wins, even when it is 0; the lines are summed only when there
    // is none.
    if (sale.itemLevelDiscountInPrimaryCurrency)
        return *sale.itemLevelDiscountInPrimaryCurrency;
    double sum = 0;
    for (const CartItem &item : sale.items)
        sum += item.discountAmount();
    return sum;
}

// The price before any discount, from the tier the line was sold at. Any currency but "USD" reads
// the dinar prices, and a tier missing from the map falls back to the line's unit price.
double ReceiptTextRules::_originalUnitPrice(const CartItem &item)
{
    const PriceMap &prices = item.selectedCurrency == u"USD"_s ? item.pricesUsd : item.pricesIqd;
    const auto found = prices.constFind(item.selectedPriceTier);
    return found != prices.constEnd() ? *found : item.unitPrice();
}

ReceiptItemRow ReceiptTextRules::itemRow(const CartItem &item)
{
    ReceiptItemRow row;
    row.name = item.name;
    // A discount that takes nothing off counts as none, so the line gets neither a tag nor a
    // struck price.
    const bool discounted = item.appliedDiscount.has_value() && item.discountAmount() > 0;
    const double original = _originalUnitPrice(item);
    row.shownPrice = discounted ? item.discountedUnitPrice() : original;
    // The old price is struck only when the new one is lower: 5000 sold at 4500 shows 4500 beside
    // a struck 5000.
    if (discounted && row.shownPrice < original)
        row.struckPrice = original;
    if (present(item.variantDisplayName))
        row.variantTag = *item.variantDisplayName;
    if (item.sellsComponents()) {
        QStringList parts;
        // sellsComponents() must be true only for an item whose component list is set, because the
        // list is read here without a check.
        const QList<CompositeComponent> &components = *item.compositeComponents;
        // Components past the limit are left out with no mark that there were more.
        for (qsizetype i = 0; i < components.size() && i < kListedComponents; ++i) {
            const CompositeComponent &component = components.at(i);
            parts.append((present(component.componentName) ? *component.componentName : u"منتج"_s) + u" × "_s
                         + QString::number(component.quantity));
        }
        row.components = parts.join(u" · "_s);
    }
    if (discounted)
        row.discountTag = u"خصم "_s + item.formattedDiscount().value_or(QString());
    row.unit = present(item.unit) ? *item.unit : u"—"_s;
    row.quantity = item.displayQuantity();
    row.total = item.totalPrice();
    return row;
}

QList<ReceiptAmountRow> ReceiptTextRules::totalsRows(const Sale &sale)
{
    const double itemDiscount = _itemLevelDisc(sale);
    const double cartDiscount = sale.cartLevelDiscountInPrimaryCurrency.value_or(0.0);
    const double total = sale.totalInPrimaryCurrency;
    const double returns = sale.hasReturns ? sale.refundedInPrimaryCurrency : 0.0;

    // The subtotal is the lines as printed added up (with the line discounts they already carry
    // put back), and the cart discount what takes it to the total: each row a reader can add up.
    // Worked back from the total, a fractional discount rounded the subtotal a dinar off its lines.
    double subtotal = total + itemDiscount + cartDiscount;
    double cartShown = cartDiscount;
    // Without lines there is nothing to add up, and the figures worked back from the total stand.
    if (!sale.items.isEmpty()) {
        double lines = 0;
        for (const CartItem &item : sale.items)
            lines += whole(itemRow(item).total);
        subtotal = lines + whole(itemDiscount);
        // Lines of 9000.4 and 4500.4 with 500.2 off them give a subtotal of 9000 + 4500 + 500 =
        // 14000. A total of 13000.8 prints as 13001, so the cart discount shows 499 and the rows
        // add up. The floor at 0 matters when rounding goes the other way: two lines of 1000.4
        // less 0.2 make 2000 against 2001.
        cartShown = std::max(0.0, subtotal - whole(itemDiscount) - whole(total));
    }
    QList<ReceiptAmountRow> rows;
    // A sale without discounts gets no subtotal, and one without returns either gives an empty
    // list.
    if (itemDiscount + cartDiscount > 0)
        rows.append({u"المجموع الفرعي"_s, _fmt(subtotal)});
    if (itemDiscount > 0)
        rows.append({u"خصم على الأصناف"_s, kDeduction + _fmt(itemDiscount), ReceiptTone::red});
    if (cartDiscount > 0)
        rows.append({u"خصم على السلة"_s, kDeduction + _fmt(cartShown), ReceiptTone::red});
    if (sale.hasReturns && returns > 0)
        rows.append({u"إرجاعات"_s, kDeduction + _fmt(returns), ReceiptTone::amber});
    // Done last, because which rows exist depends on the sale: the second and fourth of those
    // present are shaded.
    for (qsizetype i = 1; i < rows.size(); i += 2)
        rows[i].shaded = true;
    return rows;
}

// A refund counts only when the sale is marked as having returns, the same test totalsRows uses
// for its row. The result is not rounded.
double ReceiptTextRules::grandTotal(const Sale &sale)
{
    return sale.totalInPrimaryCurrency - (sale.hasReturns ? sale.refundedInPrimaryCurrency : 0.0);
}

QList<ReceiptAmountRow> ReceiptTextRules::paymentRows(const Sale &sale)
{
    // A sale that recorded no entries is shown as one cash payment of the paid amount.
    if (sale.paymentMethods.isEmpty())
        return {{u"نقد"_s, _fmt(sale.paidInPrimaryCurrency)}};
    QList<ReceiptAmountRow> rows;
    double received = 0;
    for (const QVariantMap &entry : sale.paymentMethods) {
        const double amount = entryAmount(entry);
        rows.append({_methodLabel(entry), _fmt(amount)});
        // A debt entry is what stays owed: it keeps its own row but is no money received.
        if (!isDebtEntry(entry))
            received += amount;
    }
    // With a single entry the sum would only repeat the row above it.
    if (sale.paymentMethods.size() >= 2) {
        // Cash of 30000 and a debt of 20000 total 30000. If the entries add up to no money
        // received, the sale's own paid figure is shown instead.
        const double paid = received > 0 ? received : sale.paidInPrimaryCurrency;
        rows.append({u"إجمالي المدفوع"_s, _fmt(paid), ReceiptTone::plain, false, true});
    }
    return rows;
}

std::optional<ReceiptBadge> ReceiptTextRules::_duePill(const Sale &sale)
{
    // A difference of up to half a dinar either way counts as settled: 9999.6 paid on 10000 shows
    // no pill.
    const double difference = sale.paidInPrimaryCurrency - sale.totalInPrimaryCurrency;
    if (difference < -0.5)
        return ReceiptBadge{u"المتبقي على العميل"_s, ReceiptTone::amber};
    if (difference > 0.5)
        return ReceiptBadge{u"الباقي للعميل"_s, ReceiptTone::green};
    return std::nullopt;
}

QString ReceiptTextRules::duePillAmount(const Sale &sale)
{
    // The sign is dropped because the pill's label already says which side owes. Ask _duePill
    // first, as this gives an amount even when there is no pill.
    return _fmt(std::abs(sale.paidInPrimaryCurrency - sale.totalInPrimaryCurrency));
}

// A known client is not enough: there must be a debt, a remainder on this sale, or old debt paid
// along with it.
bool ReceiptTextRules::showsClientCard(const Sale &sale, const std::optional<Client> &client)
{
    return client && (client->debtInPrimaryCurrency > 0 || sale.dueInPrimaryCurrency > 0
                      || sale.oldDebtPaidInPrimaryCurrency.value_or(0) > 0);
}

QList<ReceiptAmountRow> ReceiptTextRules::balanceRows(const Sale &sale, const Client &client)
{
    // The client comes read after the sale: its debt holds this sale's remainder and has lost
    // what was paid on the old debt with it. Both are put back for "before".
    const double oldDebtPaid = sale.oldDebtPaidInPrimaryCurrency.value_or(0);
    // Say the client owes 55000 now, and the sale was 50000 with 30000 paid, 20000 due and 10000
    // paid on old debt. Before is 55000 - 20000 + 10000 = 45000, and after is 45000 + 50000 -
    // 30000 - 10000 = 55000, the debt as it stands now.
    const double before = client.debtInPrimaryCurrency - sale.dueInPrimaryCurrency + oldDebtPaid;
    const double after = before + sale.totalInPrimaryCurrency - sale.paidInPrimaryCurrency - oldDebtPaid;
    QList<ReceiptAmountRow> rows{
        {u"قبل الفاتورة"_s, _fmt(before)},
        {u"قيمة الفاتورة"_s, _fmt(sale.totalInPrimaryCurrency)},
        {u"المدفوع"_s, _fmt(sale.paidInPrimaryCurrency)},
    };
    if (oldDebtPaid > 0)
        rows.append({u"مدفوع من الدين السابق"_s, _fmt(oldDebtPaid), ReceiptTone::green});
    // A balance of zero, or one in the client's favour, is green.
    rows.append({u"بعد الفاتورة"_s, _fmt(after), after > 0 ? ReceiptTone::red : ReceiptTone::green, false, true});
    return rows;
}

QString ReceiptTextRules::customerText(const Sale &sale, const std::optional<Client> &client)
{
    const QVariantMap info = sale.customerInfo.value_or(QVariantMap());
    QString name = u"زبون مار"_s;
    if (client)
        name = client->name;
    else if (info.contains(u"name"_s) && !info.value(u"name"_s).isNull())
        name = info.value(u"name"_s).toString();
    std::optional<QString> phone;
    // The phone falls back on its own: a client without a number is still shown with the one noted
    // on the sale, beside the client's name.
    if (client && client->phoneNumber)
        phone = *client->phoneNumber;
    else if (info.contains(u"phone"_s) && !info.value(u"phone"_s).isNull())
        phone = info.value(u"phone"_s).toString();
    return phone ? name + u" · "_s + *phone : name;
}

QString ReceiptTextRules::_legalIds(const Shop &shop)
{
    QStringList parts;
    if (present(shop.commercialRegister))
        parts.append(u"س.ت "_s + *shop.commercialRegister);
    if (present(shop.taxNumber))
        parts.append(u"ر.ض "_s + *shop.taxNumber);
    return parts.join(u" · "_s);
}

QString ReceiptTextRules::logoInitial(const QString &shopName)
{
    // Trimmed first, or a leading blank would become the initial.
    const QString name = shopName.trimmed();
    if (name.isEmpty())
        return u"M"_s;
    // A letter outside the basic plane is two code units: keep it whole.
    return name.left(name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1);
}

QString ReceiptTextRules::pageText(int pageNumber, int pageCount)
{
    return u"صفحة "_s + QString::number(pageNumber) + u" من "_s + QString::number(pageCount);
}

QString ReceiptTextRules::headerDate(const Sale &sale)
{
    // Case matters in the pattern: MM is the month, mm the minutes, and HH the 24-hour clock.
    return iraqTime(sale, u"yyyy/MM/dd · HH:mm"_s);
}

QString ReceiptTextRules::metaDate(const Sale &sale)
{
    return iraqTime(sale, u"yyyy/MM/dd — HH:mm"_s);
}

QString ReceiptTextRules::saleTypeChip(const Sale &sale)
{
    // The match is exact, so an empty or unknown sale type reads as a local sale.
    return sale.saleType == u"online"_s ? u"بيع إلكتروني"_s : u"بيع محلي"_s;
}

QString ReceiptTextRules::saleTypeMeta(const Sale &sale)
{
    return sale.saleType == u"online"_s ? u"إلكتروني"_s : u"محلي"_s;
}

QString ReceiptTextRules::currencyChip(const Sale &sale)
{
    return u"العملة: "_s + (sale.transactionCurrency == u"USD"_s ? u"USD $"_s : u"د.ع"_s);
}

// The shop's slug comes first, then its website, then its id, so there is always a target. Blank
// texts are passed over. The base address must not end in a slash, as one is added here, and the
// website is used as it was entered, apart from outer blanks.
QString ReceiptTextRules::_shopQrTarget(const Shop &shop, const QString &storeBaseAddress)
{
    if (const QString slug = trimmed(shop.websiteSlug); !slug.isEmpty())
        return storeBaseAddress + u"/shop/"_s + slug;
    if (const QString website = trimmed(shop.website); !website.isEmpty())
        return website;
    return storeBaseAddress + u"/shop/"_s + shop.id;
}

QString ReceiptTextRules::_displayUrl(const QString &target)
{
    // Static, so the pattern is compiled once. It matches only at the start and only in lower
    // case.
    static const QRegularExpression scheme(u"^https?://"_s);
    QString text = target;
    return text.remove(scheme);
}

} // namespace norvale
