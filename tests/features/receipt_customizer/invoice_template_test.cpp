/*
 * Checks the invoice template built from a shop through its JSON, equality, hash and text forms.
 * The tests share one fixture shop, with a logo added where a filled logo field is wanted. The
 * field count of 91 is asserted for both JSON forms and for the macro that lists the fields, so
 * adding or removing a field means updating these tests too.
 */
#include "features/receipt_customizer/domain/invoice_template.h"

#include "features/shop_setup/domain/shop.h"
#include "receipt_fixtures.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

Shop shopWithLogo()
{
    // The fixture shop has no logo, as the first test confirms, so one is added here.
    Shop shop = test::receiptShop();
    shop.logoUrl = u"https://cdn.example.com/logo.png"_s;
    return shop;
}

// A value of the field's kind that differs from the given one.
QString changed(const QString &value) { return value + u"x"_s; }
std::optional<QString> changed(const std::optional<QString> &value)
{
    // A set value becomes unset, and an unset one becomes an empty string. The second case makes
    // equality and hash tell a missing text from an empty one.
    return value ? std::optional<QString>() : std::optional<QString>(QString());
}
bool changed(bool value) { return !value; }
double changed(double value) { return value + 0.5; }
// Flips the lowest bit, so 0xFF000000 becomes 0xFF000001: the smallest change a colour can have.
std::uint32_t changed(std::uint32_t value) { return value ^ 0x1u; }

TEST(InvoiceTemplateTest, ShopFieldsAndTheirFallbacks)
{
    // Covers given, missing and empty values; an empty string must lead to the same fallback as a
    // missing one.
    struct Case {
        std::optional<QString> address, phone;
        QString expectedAddress, expectedPhone;
    } cases[] = {
        {u"البصرة - العشار"_s, u"07801234567"_s, u"البصرة - العشار"_s, u"07801234567"_s},
        {std::nullopt, std::nullopt, u"العراق"_s, u"+964-XXX-XXXX"_s},
        {u""_s, u""_s, u"العراق"_s, u"+964-XXX-XXXX"_s},
    };
    for (const Case &c : cases) {
        Shop shop = test::receiptShop();
        shop.address = c.address;
        shop.phone1 = c.phone;
        const InvoiceTemplate t = InvoiceTemplate::forShop(shop);
        EXPECT_EQ(t.id, u"shop-42"_s);
        EXPECT_EQ(t.shopName, u"متجر النور"_s);
        EXPECT_EQ(t.address, c.expectedAddress);
        EXPECT_EQ(t.phoneNumber, c.expectedPhone);
        EXPECT_EQ(t.website, InvoiceTemplate::kPlaceholderWebsite);
    }
    const InvoiceTemplate noLogo = InvoiceTemplate::forShop(test::receiptShop());
    EXPECT_FALSE(noLogo.logoUrl.has_value());
    // The switch stays on without a logo, so code that draws the invoice has to check logoUrl as
    // well.
    EXPECT_TRUE(noLogo.showLogo);
    EXPECT_EQ(InvoiceTemplate::forShop(shopWithLogo()).logoUrl, u"https://cdn.example.com/logo.png"_s);
}

TEST(InvoiceTemplateTest, JsonFormHasEveryFieldInOrderWithTheTenNulls)
{
    // Uses the shop with a logo, so logoUrl is filled and stays out of the list of nulls.
    const auto entries = InvoiceTemplate::forShop(shopWithLogo()).toJson();
    ASSERT_EQ(entries.size(), 91);
    QSet<QString> keys;
    QStringList nulls;
    for (const auto &[key, value] : entries) {
        keys.insert(key);
        if (value.isNull())
            nulls.append(key);
    }
    // A repeated key would make the set smaller than the list.
    EXPECT_EQ(keys.size(), 91);
    EXPECT_EQ(nulls, (QStringList{u"taxId"_s, u"returnPolicy"_s, u"secondaryAddress"_s, u"secondaryPhoneNumber"_s,
                                  u"emailAddress"_s, u"whatsappNumber"_s, u"facebookHandle"_s, u"instagramHandle"_s,
                                  u"twitterHandle"_s, u"qrCodeUrl"_s}));
    EXPECT_EQ(entries.first().first, u"id"_s);
    EXPECT_EQ(entries.at(2).first, u"logoUrl"_s);
    EXPECT_EQ(entries.at(77).first, u"baseFontSize"_s);
    EXPECT_EQ(entries.last().first, u"showBilingual"_s);

    // QJsonObject keeps its keys sorted, so field order is checked on the list above and this form
    // is used for value types.
    const QJsonObject object = InvoiceTemplate::forShop(shopWithLogo()).toJsonObject();
    EXPECT_EQ(object.size(), 91);
    EXPECT_TRUE(object.value(u"showLogo"_s).isBool());
    EXPECT_TRUE(object.value(u"baseFontSize"_s).isDouble());
    EXPECT_DOUBLE_EQ(object.value(u"headerFontScale"_s).toDouble(), 1.2);
    // Read as a 64-bit integer because 0xFF000000 is 4278190080, more than a signed 32-bit value
    // can hold.
    EXPECT_EQ(object.value(u"primaryTextColor"_s).toInteger(), 0xFF000000LL);
    EXPECT_EQ(object.value(u"secondaryTextColor"_s).toInteger(), 0xFF333333LL);
    EXPECT_EQ(object.value(u"arabicThankYouMessage"_s).toString(), u"شكراً لثقتكم"_s);
    EXPECT_EQ(object.value(u"genericCustomerText"_s).toString(), u"زبون عادي"_s);
}

TEST(InvoiceTemplateTest, EqualityAndHashCoverEveryField)
{
    const InvoiceTemplate base = InvoiceTemplate::forShop(shopWithLogo());
    const InvoiceTemplate same = InvoiceTemplate::forShop(shopWithLogo());
    EXPECT_EQ(base, same);
    EXPECT_EQ(qHash(base), qHash(same));

    int fields = 0;
// Changes one field of a fresh copy, with the overload of changed() chosen by the field's type.
// The field's name is added to the message, so a failure says which one equality or the hash
// missed.
#define NORVALE_CHANGE_ONE(kind, name)                                                                \
    {                                                                                                 \
        InvoiceTemplate other = base;                                                                 \
        other.name = changed(other.name);                                                             \
        EXPECT_NE(other, base) << #name;                                                              \
        EXPECT_NE(qHash(other), qHash(base)) << #name;                                                \
        ++fields;                                                                                     \
    }
    // Expands the macro once per listed field; the count afterwards confirms the length of the
    // list.
    NORVALE_INVOICE_TEMPLATE_FIELDS(NORVALE_CHANGE_ONE)
#undef NORVALE_CHANGE_ONE
    EXPECT_EQ(fields, 91);
}

TEST(InvoiceTemplateTest, TextFormListsTheFieldsInOrder)
{
    const QString text = InvoiceTemplate::forShop(shopWithLogo()).toString();
    EXPECT_TRUE(text.startsWith(u"InvoiceTemplate(id: shop-42, showLogo: true, logoUrl: https://cdn.example.com/logo.png, "
                                "shopName: متجر النور, "_s))
        << text.toStdString();
    // A missing text is written as null, without quotes.
    EXPECT_TRUE(text.contains(u", taxId: null, showShopName: true, "_s));
    // Whole numbers keep one decimal, so 12 is written as 12.0.
    EXPECT_TRUE(text.contains(u", baseFontSize: 12.0, headerFontScale: 1.2, "_s));
    EXPECT_TRUE(text.endsWith(u", rightToLeftLayout: true, showBilingual: false)"_s)) << text.toStdString();
}

} // namespace
} // namespace norvale
