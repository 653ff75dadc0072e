/*
 * Fills a receipt template from a shop and turns it into JSON, text or a hash. One macro list of
 * fields drives the work: the field names, toJson, toString and qHash each expand it, so they
 * cover the same fields in the same order. The overload sets jsonOf, textOf and hashKey pick the
 * conversion from the field's type, and toJsonObject is built on toJson. Only forShop names fields
 * by hand, so it has to be extended separately when the list grows.
 */
#include "features/receipt_customizer/domain/invoice_template.h"

#include "features/shop_setup/domain/shop.h"
#include "shared/utils/number_text.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A field of a new type needs an overload here and in textOf, or the macro expansions below stop
// compiling. An absent text becomes JSON null, while an empty one stays a string.
QJsonValue jsonOf(const QString &value) { return value; }
QJsonValue jsonOf(const std::optional<QString> &value) { return value ? QJsonValue(*value) : QJsonValue(); }
QJsonValue jsonOf(bool value) { return value; }
QJsonValue jsonOf(double value) { return value; }
// Widened to signed 64 bits, because an opaque colour does not fit a signed 32-bit integer:
// 0xFF000000 is 4278190080.
QJsonValue jsonOf(std::uint32_t value) { return qint64(value); }

QString textOf(const QString &value) { return value; }
QString textOf(const std::optional<QString> &value) { return value.value_or(u"null"_s); }
QString textOf(bool value) { return value ? u"true"_s : u"false"_s; }
QString textOf(double value) { return number_text::shortest(value); }
QString textOf(std::uint32_t value) { return QString::number(value); }

// An absent text hashes apart from an empty one.
std::pair<bool, QString> hashKey(const std::optional<QString> &value)
{
    // The flag carries the difference: an absent text gives {false, ""} and an empty one {true,
    // ""}.
    return {value.has_value(), value.value_or(QString())};
}
// Other types hash as they are. For an optional text both functions match equally well, and the
// non-template one above wins.
template<typename T>
const T &hashKey(const T &value)
{
    return value;
}

// Absent and empty count alike, so a shop with a blank address still gets the fallback.
QString nonEmptyOr(const std::optional<QString> &value, const QString &fallback)
{
    return value && !value->isEmpty() ? *value : fallback;
}

} // namespace

const QStringList &InvoiceTemplate::fieldNames()
{
// Each field expands to its quoted name and a comma; the trailing comma is legal in a braced list.
// The list is built once, on the first call, and the returned reference stays valid after it.
#define NORVALE_FIELD_NAME(kind, name) QStringLiteral(#name),
    static const QStringList names{NORVALE_INVOICE_TEMPLATE_FIELDS(NORVALE_FIELD_NAME)};
#undef NORVALE_FIELD_NAME
    return names;
}

InvoiceTemplate InvoiceTemplate::forShop(const Shop &shop)
{
    // Fields start value-initialised, so one that is not assigned below stays empty, absent, false
    // or zero.
    InvoiceTemplate t;
    t.id = shop.id;
    t.showLogo = true;
    t.logoUrl = shop.logoUrl;
    t.shopName = shop.name;
    t.primaryLocationName = u"الفرع الرئيسي"_s;
    t.address = nonEmptyOr(shop.address, kDefaultAddress);
    t.phoneNumber = nonEmptyOr(shop.phone1, kDefaultPhone);
    t.website = kPlaceholderWebsite;
    // The three texts set to nullopt here (tax id, return policy, QR address) go with show flags
    // that are off; change each pair together.
    t.taxId = std::nullopt;
    t.showShopName = true;
    t.showAddress = true;
    t.showPhoneNumber = true;
    t.showWebsite = true;
    t.showTaxId = false;
    t.showInvoiceNumber = true;
    t.showDateTime = true;
    t.showCashier = true;
    t.invoiceNumberPrefix = u"Invoice #"_s;
    t.cashierPrefix = u"Cashier:"_s;
    t.showClientInfo = true;
    t.showClientDetails = true;
    t.showClientName = true;
    t.showClientPhone = true;
    t.showClientBalance = true;
    t.clientPrefix = u"Client:"_s;
    t.clientBalancePrefix = u"Outstanding:"_s;
    t.showGenericCustomerText = true;
    t.genericCustomerText = u"زبون عادي"_s;
    t.showItemQuantity = true;
    t.showItemPrice = true;
    t.showItemTotal = true;
    t.showSku = true;
    t.showItemDiscount = true;
    t.showUnitPrice = true;
    t.itemHeader = u"Item"_s;
    t.quantityHeader = u"Qty"_s;
    t.priceHeader = u"Price"_s;
    t.totalHeader = u"Total"_s;
    t.showSubtotal = true;
    t.showTax = true;
    t.showDiscount = true;
    t.showTotal = true;
    t.subtotalLabel = u"Subtotal:"_s;
    t.taxLabel = u"Tax:"_s;
    t.discountLabel = u"Discount:"_s;
    t.totalLabel = u"Total:"_s;
    t.showPaymentMethod = true;
    t.showPaidAmount = true;
    t.showChange = true;
    t.paymentMethodLabel = u"Payment Method"_s;
    t.paidLabel = u"Paid:"_s;
    t.changeLabel = u"Change:"_s;
    t.thankYouMessage = u"Thank you for your purchase!"_s;
    t.arabicThankYouMessage = u"شكراً لثقتكم"_s;
    t.returnPolicy = std::nullopt;
    t.showThankYouMessage = true;
    t.showArabicThankYouMessage = true;
    t.showReturnPolicy = false;
    t.showSecondaryAddress = true;
    t.showSecondaryPhoneNumber = true;
    t.showEmail = true;
    t.showWhatsapp = true;
    t.showFacebook = true;
    t.showInstagram = true;
    t.showTwitter = true;
    t.showQrCode = false;
    t.qrCodeUrl = std::nullopt;
    t.showBarcode = false;
    t.latinFont = u"Roboto"_s;
    t.arabicFont = u"Cairo"_s;
    t.baseFontSize = 12.0;
    t.headerFontScale = 1.2;
    t.detailsFontScale = 0.9;
    t.useCompactLayout = true;
    t.contentPadding = 10.0;
    t.sectionSpacing = 5.0;
    t.itemSpacing = 3.0;
    // The leading FF byte is the alpha, so these colours are fully opaque.
    t.primaryTextColor = 0xFF000000u;
    t.backgroundColor = 0xFFFFFFFFu;
    t.secondaryTextColor = 0xFF333333u;
    t.dividerColor = 0xFFEEEEEEu;
    t.highlightColor = 0xFFE8E8E8u;
    t.rightToLeftLayout = true;
    t.showBilingual = false;
    return t;
}

QList<std::pair<QString, QJsonValue>> InvoiceTemplate::toJson() const
{
    QList<std::pair<QString, QJsonValue>> entries;
    entries.reserve(fieldNames().size());
// The macro argument serves twice: quoted as the key, and bare as the member that is read.
#define NORVALE_FIELD_JSON(kind, name) entries.append({QStringLiteral(#name), jsonOf(name)});
    NORVALE_INVOICE_TEMPLATE_FIELDS(NORVALE_FIELD_JSON)
#undef NORVALE_FIELD_JSON
    return entries;
}

QJsonObject InvoiceTemplate::toJsonObject() const
{
    QJsonObject object;
    // Member names are unique within a struct, so no insert overwrites an earlier key.
    for (const auto &[key, value] : toJson())
        object.insert(key, value);
    return object;
}

QString InvoiceTemplate::toString() const
{
    QStringList parts;
    parts.reserve(fieldNames().size());
#define NORVALE_FIELD_TEXT(kind, name) parts.append(QStringLiteral(#name) + u": "_s + textOf(name));
    NORVALE_INVOICE_TEMPLATE_FIELDS(NORVALE_FIELD_TEXT)
#undef NORVALE_FIELD_TEXT
    return u"InvoiceTemplate("_s + parts.join(u", "_s) + u')';
}

size_t qHash(const InvoiceTemplate &value, size_t seed) noexcept
{
    // The type's name goes in first, so a template never hashes like the bare tuple of its values.
    seed = qHashMulti(seed, u"InvoiceTemplate"_s);
// Each field's hash is seeded with the result so far, so the order of the fields counts.
#define NORVALE_FIELD_HASH(kind, name) seed = qHashMulti(seed, hashKey(value.name));
    NORVALE_INVOICE_TEMPLATE_FIELDS(NORVALE_FIELD_HASH)
#undef NORVALE_FIELD_HASH
    return seed;
}

} // namespace norvale
