/*
 * Builds receipt pages from fixture sales and reads them back as a widget tree, through object
 * names, label texts and dynamic properties, with no pixel compared. A case sets up a sale, and
 * where needed a shop, a client or extras, hands them to pageOf, and compares what textOf, textsOf
 * and rowsOf collect with literal Arabic strings. The cases share no state, so they run in any
 * order. The object names and property names are the contract with the canvas: renaming one there
 * breaks the lookups here.
 */
#include "features/receipt_customizer/presentation/receipt_canvas.h"

#include "core/config/public_store_settings.h"
#include "features/discounts/domain/discount.h"
#include "receipt_page_helpers.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

using test::pageOf;
using test::textOf;
using test::textsOf;

// The pages in these cases are built at this width, so the expected rows and chips describe the A4
// layout.
constexpr double kA4 = ReceiptCanvas::kA4Width;

// Everything on a page but its item rows and its page texts.
QStringList sharedBlocks(const ReceiptCanvas &page)
{
    // textOf answers "<missing headerShopName>" for an absent label, so a block that stands on one
    // page but not on the other shows up as a difference.
    QStringList blocks = {textOf(page, u"headerShopName"_s), textOf(page, u"headerAddress"_s),
                          textOf(page, u"headerInvoice"_s)};
    blocks += textsOf(page, u"headerChip"_s);
    // Meta rows are picked by having a "caption" property, whatever their object name, so a new
    // row of that sort joins the comparison by itself.
    for (const QWidget *row : page.findChildren<QWidget *>()) {
        if (row->property("caption").isValid())
            blocks.append(row->property("caption").toString() + u'=' + row->property("value").toString());
    }
    blocks += test::rowsOf(page, u"totalRow"_s);
    blocks += test::rowsOf(page, u"payRow"_s);
    blocks += test::rowsOf(page, u"duePill"_s);
    // The grand total is read without a null check, so a page given to this function must have
    // one.
    blocks.append(page.findChild<QWidget *>(u"grandTotal"_s)->property("amount").toString());
    blocks += textsOf(page, u"footerPill"_s);
    blocks.append(textOf(page, u"thanksText"_s));
    return blocks;
}

TEST(ReceiptCanvasTest, ThirteenLinesMakeTwoPagesWithTheSameBlocksAndTheirOwnRows)
{
    // Thirteen lines at 1,000 make the 13,000 total, and 10,000 paid leaves 3,000 due, the same as
    // the client's debt. The 500 cart discount set below changes neither figure, since receiptSale
    // stores the amounts it is given.
    const QList<CartItem> lines = test::receiptLines(13);
    Sale sale = test::receiptSale(lines, 13000, 10000);
    sale.cartLevelDiscountInPrimaryCurrency = 500;
    const auto first = pageOf(sale, lines.mid(0, 12), 1, 2, kA4, test::receiptClient(3000));
    const auto second = pageOf(sale, lines.mid(12), 2, 2, kA4, test::receiptClient(3000));

    EXPECT_EQ(sharedBlocks(*first), sharedBlocks(*second));
    EXPECT_EQ(test::rowsOf(*first, u"balanceRow"_s), test::rowsOf(*second, u"balanceRow"_s));
    // Two empty lists would be equal as well, so this shows that the balance rows compared above
    // really exist.
    EXPECT_FALSE(test::rowsOf(*first, u"balanceRow"_s).isEmpty());

    QStringList numbers;
    for (int i = 1; i <= 12; ++i)
        numbers.append(QString::number(i));
    // Numbers count within the page and start again at 1. The thirteenth line is therefore number
    // 1 on the second page, while its name still reads 13.
    EXPECT_EQ(textsOf(*first, u"itemNumber"_s), numbers);
    EXPECT_EQ(textsOf(*second, u"itemNumber"_s), QStringList{u"1"_s});
    EXPECT_EQ(textsOf(*second, u"itemName"_s), QStringList{u"صنف 13"_s});
    EXPECT_EQ(textsOf(*first, u"itemName"_s).first(), u"صنف 1"_s);

    EXPECT_EQ(textOf(*first, u"headerPage"_s), u"صفحة 1 من 2"_s);
    EXPECT_EQ(textOf(*first, u"pageInfo"_s), u"صفحة 1 من 2"_s);
    EXPECT_EQ(textOf(*second, u"headerPage"_s), u"صفحة 2 من 2"_s);
    EXPECT_EQ(textOf(*second, u"pageInfo"_s), u"صفحة 2 من 2"_s);
}

TEST(ReceiptCanvasTest, SinglePageShowsNoPageTextAnywhere)
{
    const QList<CartItem> lines = test::receiptLines(3);
    const auto page = pageOf(test::receiptSale(lines, 3000, 3000), lines, 1, 1, kA4);
    // The labels must be absent, not just empty. The loop below then searches the remaining labels
    // for the word itself, so a page text under another object name is caught too.
    EXPECT_EQ(page->findChild<QLabel *>(u"headerPage"_s), nullptr);
    EXPECT_EQ(page->findChild<QLabel *>(u"pageInfo"_s), nullptr);
    for (const QLabel *label : page->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(u"صفحة"_s)) << label->objectName().toStdString();
}

TEST(ReceiptCanvasTest, WalkInSaleShowsThePassingCustomerAndNoBalanceCard)
{
    const QList<CartItem> lines = test::receiptLines(2);
    // pageOf is called without a client here, and its default of no client is what makes this a
    // walk-in sale.
    const auto walkIn = pageOf(test::receiptSale(lines, 2000, 2000), lines, 1, 1, kA4);
    const QWidget *client = walkIn->findChild<QWidget *>(u"metaClient"_s);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->property("value").toString(), u"زبون مار"_s);
    EXPECT_EQ(walkIn->findChild<QWidget *>(u"clientCard"_s), nullptr);
    EXPECT_EQ(walkIn->findChild<QWidget *>(u"metaCashier"_s)->property("value").toString(), u"سارة"_s);

    // A client who owes nothing on a paid sale gets no card either; one who owes gets the four rows.
    const auto settled = pageOf(test::receiptSale(lines, 2000, 2000), lines, 1, 1, kA4, test::receiptClient(0));
    EXPECT_EQ(settled->findChild<QWidget *>(u"clientCard"_s), nullptr);
    const auto owing = pageOf(test::receiptSale(lines, 2000, 2000), lines, 1, 1, kA4, test::receiptClient(5000));
    ASSERT_NE(owing->findChild<QWidget *>(u"clientCard"_s), nullptr);
    // The client's debt is the balance after the invoice, and the balance before it is worked back
    // as debt minus total plus paid: 5,000 - 2,000 + 2,000 = 5,000. A fully paid sale therefore
    // leaves both ends the same.
    EXPECT_EQ(test::rowsOf(*owing, u"balanceRow"_s),
              (QStringList{u"قبل الفاتورة=5,000 د.ع"_s, u"قيمة الفاتورة=2,000 د.ع"_s, u"المدفوع=2,000 د.ع"_s,
                           u"بعد الفاتورة=5,000 د.ع"_s}));
    EXPECT_EQ(owing->findChild<QWidget *>(u"metaClient"_s)->property("value").toString(),
              u"أحمد علي · 07809998888"_s);
}

TEST(ReceiptCanvasTest, DiscountedLineShowsItsStruckPriceAndTagAFixedZeroNeither)
{
    CartItem tenPercent = test::receiptLine(u"قميص"_s, 1000);
    tenPercent.appliedDiscount = Discount::percentage(false, u"عرض"_s, std::nullopt, u"shop-42"_s, 10);
    // A price ending in exactly one half tells the rounding rules apart: half to even would print
    // 2,500, half away from zero prints 2,501.
    CartItem fixedZero = test::receiptLine(u"بنطال"_s, 2500.5);
    // This line does carry a discount object, but one that takes nothing off, so it must look like
    // a line without a discount: no struck price and no tag.
    fixedZero.appliedDiscount = Discount::fixedAmount(false, u"لا شيء"_s, std::nullopt, u"shop-42"_s, 0);
    const QList<CartItem> lines{tenPercent, fixedZero};
    const auto page = pageOf(test::receiptSale(lines, 3400, 3400), lines, 1, 1, kA4);

    const QList<QWidget *> rows = page->findChildren<QWidget *>(u"itemRow"_s);
    ASSERT_EQ(rows.size(), 2);
    // Ten percent off 1,000 leaves 900. With a quantity of 1 the line total checked below is the
    // same 900.
    EXPECT_EQ(textOf(*rows[0], u"itemPrice"_s), u"900"_s);
    const auto *struck = rows[0]->findChild<QLabel *>(u"itemStruckPrice"_s);
    ASSERT_NE(struck, nullptr);
    // The old price has a label of its own, and the line through it comes from the font, so both
    // the text and the font are checked.
    EXPECT_EQ(test::plain(struck->text()), u"1,000"_s);
    EXPECT_TRUE(struck->font().strikeOut());
    // The expected tag is built from the discount's own formatted text, so this pins the word in
    // front and not how the discount is worded.
    EXPECT_EQ(textOf(*rows[0], u"itemDiscount"_s), u"خصم "_s + *tenPercent.formattedDiscount());
    EXPECT_EQ(textOf(*rows[0], u"itemTotal"_s), u"900"_s);

    // Halves of the line's own currency round away from zero, like every money text of the page.
    EXPECT_EQ(textOf(*rows[1], u"itemPrice"_s), u"2,501"_s);
    EXPECT_EQ(rows[1]->findChild<QLabel *>(u"itemStruckPrice"_s), nullptr);
    EXPECT_EQ(rows[1]->findChild<QLabel *>(u"itemDiscount"_s), nullptr);
    EXPECT_EQ(textOf(*rows[1], u"itemUnit"_s), u"قطعة"_s);
}

TEST(ReceiptCanvasTest, BundleOfSixListsItsFirstFour)
{
    CartItem bundle = test::receiptLine(u"سلة رمضان"_s, 25000);
    bundle.isComposite = true;
    QList<CompositeComponent> components;
    // No quantity is set on the components, so the "× 1" expected below comes from the default of
    // the component type.
    for (int i = 1; i <= 6; ++i) {
        CompositeComponent component;
        component.componentProductId = u"c%1"_s.arg(i);
        component.componentName = u"مكون %1"_s.arg(i);
        components.append(component);
    }
    bundle.compositeComponents = components;
    const auto page = pageOf(test::receiptSale({bundle}, 25000, 25000), {bundle}, 1, 1, kA4);
    const QString listed = textOf(*page, u"itemComponents"_s);
    // A listed component carries one multiplication sign, so counting the signs counts the
    // components. Finding the fourth and not the fifth then shows that the list keeps the order
    // and stops after four.
    EXPECT_EQ(listed.count(u" × "_s), 4);
    EXPECT_TRUE(listed.contains(u"مكون 4 × 1"_s));
    EXPECT_FALSE(listed.contains(u"مكون 5"_s));
}

TEST(ReceiptCanvasTest, LogoTileFollowsTheAddressAndThePictureAtHand)
{
    QImage picture(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels until it is filled.
    picture.fill(Qt::red);
    // kind is the value expected in the tile's "logo" property, and pictureAtHand decides whether
    // the extras carry an image. The first two rows show how the letter is chosen: leading spaces
    // are skipped, and a name of nothing but spaces gives M.
    struct Case {
        QString name;
        std::optional<QString> logoUrl;
        bool pictureAtHand;
        QString kind, tileText;
    } cases[] = {
        {u"   متجر النور"_s, std::nullopt, false, u"initial"_s, u"م"_s},
        {u"   "_s, u""_s, false, u"initial"_s, u"M"_s},
        {u"متجر"_s, u"https://cdn.example.com/logo.png"_s, true, u"image"_s, QString()},
        {u"متجر"_s, u"https://cdn.example.com/logo.png"_s, false, u"icon"_s, QString()},
        // Plain http is never drawn, even when a picture is at hand.
        {u"متجر"_s, u"http://cdn.example.com/logo.png"_s, true, u"icon"_s, QString()},
        {u"متجر"_s, u"local://shop-42/logo/logo_1.png"_s, true, u"image"_s, QString()},
        {u"متجر"_s, u"local://shop-42/logo/logo_1.png"_s, false, u"icon"_s, QString()},
        {u"متجر"_s, u"/etc/logo.png"_s, true, u"icon"_s, QString()},
    };
    for (const Case &c : cases) {
        Shop shop = test::receiptShop();
        shop.name = c.name;
        shop.logoUrl = c.logoUrl;
        ReceiptCanvasExtras extras;
        if (c.pictureAtHand)
            extras.logo = picture;
        const auto page = pageOf(test::receiptSale({}, 0, 0), {}, 1, 1, kA4, std::nullopt, extras, shop);
        const auto *tile = page->findChild<QLabel *>(u"receiptLogo"_s);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->property("logo").toString(), c.kind) << c.logoUrl.value_or(u"none"_s).toStdString();
        // Rows that expect an image or an icon leave tileText empty, and for them the kind alone
        // is checked.
        if (!c.tileText.isEmpty()) {
            EXPECT_EQ(tile->text(), c.tileText);
        }
    }
}

TEST(ReceiptCanvasTest, HeaderChipsAndMetaRowsTellStatusMethodsKindTimeAndCurrency)
{
    const QList<CartItem> lines = test::receiptLines(1);
    // 20,000 paid out of 100,000 leaves 80,000 due, which is what makes the status partly paid.
    Sale sale = test::receiptSale(lines, 100000, 20000);
    // This replaces the single cash entry that receiptSale made. The credit entry gets a payment
    // row of its own but is not counted as money received, so the total paid stays at 20,000.
    sale.paymentMethods = {test::entryOf(u"cash"_s, 20000), test::entryOf(u"credit"_s, 80000)};
    const auto page = pageOf(sale, lines, 1, 1, kA4, test::receiptClient(80000));
    const auto *status = page->findChild<QLabel *>(u"statusChip"_s);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->property("status").toString(), u"مدفوع جزئياً"_s);
    EXPECT_EQ(status->text(), u"● مدفوع جزئياً"_s);
    EXPECT_EQ(textsOf(*page, u"headerChip"_s),
              (QStringList{u"نقد + آجل"_s, u"بيع محلي"_s, u"2026/03/09 · 23:30"_s, u"العملة: د.ع"_s}));
    EXPECT_EQ(page->findChild<QWidget *>(u"metaDate"_s)->property("value").toString(), u"2026/03/09 — 23:30"_s);
    // The sale's id is "sale-abc123"; the page prints it in capitals, here and in the header.
    EXPECT_EQ(page->findChild<QWidget *>(u"metaInvoice"_s)->property("value").toString(), u"SALE-ABC123"_s);
    EXPECT_EQ(textOf(*page, u"headerInvoice"_s), u"رقم الإيصال: SALE-ABC123"_s);
    EXPECT_EQ(test::rowsOf(*page, u"payRow"_s),
              (QStringList{u"نقد=20,000 د.ع"_s, u"آجل=80,000 د.ع"_s, u"إجمالي المدفوع=20,000 د.ع"_s}));
    EXPECT_EQ(test::rowsOf(*page, u"duePill"_s), QStringList{u"المتبقي على العميل=80,000 د.ع"_s});
    // Worked back from the debt: 80,000 - 100,000 + 20,000 = 0 before the invoice, and 80,000
    // after it.
    EXPECT_EQ(test::rowsOf(*page, u"balanceRow"_s),
              (QStringList{u"قبل الفاتورة=0 د.ع"_s, u"قيمة الفاتورة=100,000 د.ع"_s, u"المدفوع=20,000 د.ع"_s,
                           u"بعد الفاتورة=80,000 د.ع"_s}));
}

TEST(ReceiptCanvasTest, FooterCarriesTheContactsAndTheStoreLinkFromTheSetting)
{
    Shop shop = test::receiptShop();
    shop.phone2 = u"07712223333"_s;
    shop.facebook = u"alnoor"_s;
    shop.commercialRegister = u"556"_s;
    const auto page = pageOf(test::receiptSale({}, 0, 0), {}, 1, 1, kA4, std::nullopt, {}, shop);
    // The link is the base address of the settings, then "/shop/", then the shop's slug. Taking
    // the base from PublicStoreSettings keeps this case right when the default address changes.
    const QString link = PublicStoreSettings{}.baseAddress() + u"/shop/al-noor"_s;
    EXPECT_EQ(page->storeLink(), link);
    EXPECT_EQ(page->findChild<QWidget *>(u"receiptQr"_s)->property("qrText").toString(), link);
    EXPECT_EQ(textOf(*page, u"footerWebsite"_s), u"الموقع: "_s + link.mid(QStringLiteral("https://").size()));
    EXPECT_EQ(textOf(*page, u"footerSocial"_s), u"تواصل: FB: alnoor"_s);
    EXPECT_EQ(textOf(*page, u"headerLegal"_s), u"س.ت 556"_s);
    // The pills are checked for being present, not for their order or number, so another contact
    // can be added without touching this case.
    const QStringList pills = textsOf(*page, u"footerPill"_s);
    EXPECT_TRUE(pills.contains(u"هاتف: 07701112222"_s));
    EXPECT_TRUE(pills.contains(u"هاتف ٢: 07712223333"_s));
    EXPECT_TRUE(pills.contains(u"العنوان: بغداد - الكرادة"_s));

    // A setting of another host moves the link with it.
    ReceiptCanvasExtras extras;
    extras.storeBaseAddress = u"https://store.example.iq"_s;
    const auto moved = pageOf(test::receiptSale({}, 0, 0), {}, 1, 1, kA4, std::nullopt, extras, shop);
    EXPECT_EQ(moved->storeLink(), u"https://store.example.iq/shop/al-noor"_s);
}

} // namespace
} // namespace norvale
