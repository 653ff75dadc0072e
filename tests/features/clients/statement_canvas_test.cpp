/*
 * Builds statement pages from plain data and checks what the canvas shows by looking up its child
 * widgets by object name. The tests start from pageOf(), change the fields they are about,
 * construct a canvas and read its labels; the reference and QR rules are also called directly as
 * static functions. Some pages are rendered offscreen too, to check their size or to save a
 * picture. The object names are therefore a contract with the canvas: renaming a widget there
 * breaks the lookups here.
 */
#include "features/clients/presentation/statement_canvas.h"

#include "features/receipt_customizer/presentation/widget_capture_service.h"
#include "statement_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

const QString kBase = u"https://norvale.app"_s;

// `first` picks between page 1 of 1 and page 2 of 3. The totals are fixed figures and are not
// summed from the six rows, so a test can replace the rows or the balance without keeping them in
// step.
StatementPage pageOf(double balance, bool first = true)
{
    StatementPage page;
    page.client = test::statementClient(u"client-7781"_s, u"أحمد علي"_s, balance);
    page.transactions = test::statementRows(6);
    page.currentBalance = balance;
    page.totalSales = 75000;
    page.totalPayments = 30000;
    page.shop = test::statementShop();
    page.isFirstPage = first;
    page.pageNumber = first ? 1 : 2;
    page.totalPages = first ? 1 : 3;
    page.generatedAt = test::iraqTime(2026, 3, 9, 0, 30);
    page.storeBaseAddress = kBase;
    return page;
}

QString textOf(const QWidget &canvas, const QString &name)
{
    const auto *l = canvas.findChild<QLabel *>(name);
    // A missing label gives a marker text holding its name, so the comparison fails readably where
    // a null pointer would crash the run.
    return l ? l->text() : u"<missing %1>"_s.arg(name);
}

void saveShot(const QImage &image, const QString &name)
{
    // The pictures are for looking at; no check here reads them back.
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(name + u".png"_s));
}

// The sign alone decides the wording, and the card shows the size without it: -250 becomes 250
// with the caption for money owed to the client. The 1 and 0 cases pin the boundary, so a debt of
// 1 is not yet taken for a settled account.
TEST(StatementCanvasTest, StatusChipAndBalanceCardFollowTheBalance)
{
    struct Case {
        double balance;
        QString chip, amount, caption;
    } cases[] = {
        {-250, u"دائن"_s, u"250 د.ع"_s, u"مستحق للعميل"_s},
        {0, u"مغلق"_s, u"0 د.ع"_s, u"حساب متوازن"_s},
        {1, u"مدين"_s, u"1 د.ع"_s, u"مستحق على العميل"_s},
    };
    for (const Case &c : cases) {
        StatementCanvas canvas(pageOf(c.balance));
        EXPECT_EQ(textOf(canvas, u"statusChip"_s), u"● "_s + c.chip) << c.balance;
        EXPECT_EQ(textOf(canvas, u"balanceAmount"_s), c.amount) << c.balance;
        EXPECT_EQ(textOf(canvas, u"balanceCaption"_s), c.caption) << c.balance;
    }
}

// The tail of the id is upper-cased: "client-x9k2" gives X9K2. An id shorter than four characters
// is used whole, so "ab7" gives AB7, and a client without an id gets NEW.
TEST(StatementCanvasTest, StatementReferenceTakesTheIdsLastFourCharacters)
{
    const QDateTime at = test::iraqTime(2026, 3, 9, 0, 30);
    struct Case {
        std::optional<QString> id;
        QString expected;
    } cases[] = {
        {u"ab7"_s, u"STMT-20260309-AB7"_s},
        {u"client-x9k2"_s, u"STMT-20260309-X9K2"_s},
        {u"abcd"_s, u"STMT-20260309-ABCD"_s},
        {std::nullopt, u"STMT-20260309-NEW"_s},
    };
    for (const Case &c : cases) {
        Client client(u"shop-1"_s, u"x"_s);
        client.id = c.id;
        EXPECT_EQ(StatementCanvas::_statementRef(client, at), c.expected) << c.id.value_or(u"none"_s).toStdString();
    }
    // The date is the Iraq day: 00:30 in Baghdad is still the previous day in UTC.
    Client client(u"shop-1"_s, u"x"_s);
    client.id = u"ab7"_s;
    // The same instant reads 21:30 on 8 March here, yet the reference must still say 20260309, so
    // the day can't be taken from the date as passed.
    EXPECT_EQ(StatementCanvas::_statementRef(client, at.toUTC()), u"STMT-20260309-AB7"_s);
}

// The order is slug, then website, then id, then the bare base address. Values are trimmed, and a
// blank slug counts as none. A website counts only with an http or https scheme:
// "javascript:alert(1)" falls through to the id, and "noor.iq" without an id falls through to the
// base. The display form is the target without its scheme.
TEST(StatementCanvasTest, QrTargetTakesTheFirstRuleThatApplies)
{
    struct Case {
        const char *what;
        std::optional<QString> slug, website, id;
        QString target, display;
    } cases[] = {
        {"slug first", u"  al-noor "_s, u"https://noor.iq"_s, u"shop-1"_s, kBase + u"/shop/al-noor"_s,
         u"norvale.app/shop/al-noor"_s},
        {"website", std::nullopt, u" https://noor.iq/a "_s, u"shop-1"_s, u"https://noor.iq/a"_s, u"noor.iq/a"_s},
        {"plain http website", u" "_s, u"http://noor.iq"_s, std::nullopt, u"http://noor.iq"_s, u"noor.iq"_s},
        {"website that is no web address", std::nullopt, u"javascript:alert(1)"_s, u"shop-1"_s,
         kBase + u"/shop/shop-1"_s, u"norvale.app/shop/shop-1"_s},
        {"website without a scheme", std::nullopt, u"noor.iq"_s, std::nullopt, kBase, u"norvale.app"_s},
        {"id only", std::nullopt, std::nullopt, u" shop-1 "_s, kBase + u"/shop/shop-1"_s, u"norvale.app/shop/shop-1"_s},
        {"none", std::nullopt, std::nullopt, std::nullopt, kBase, u"norvale.app"_s},
    };
    for (const Case &c : cases) {
        StatementShop shop = test::statementShop();
        shop.websiteSlug = c.slug;
        shop.website = c.website;
        shop.id = c.id;
        const QString target = StatementCanvas::_shopQrTarget(shop, kBase);
        EXPECT_EQ(target, c.target) << c.what;
        EXPECT_EQ(StatementCanvas::_displayUrl(target), c.display) << c.what;

        // The footer is checked on a real canvas as well, so the printed address can't drift from
        // the one in the QR code. This works because pageOf() uses the same kBase.
        StatementPage page = pageOf(0);
        page.shop = shop;
        StatementCanvas canvas(page);
        EXPECT_EQ(textOf(canvas, u"footerWebsite"_s), u"الموقع: "_s + c.display) << c.what;
    }
}

// The picture wins when there is one. An address without a picture gives an icon, and no address,
// or an empty one, gives the first letter of the trimmed shop name. A name of blanks has no first
// letter and falls back to "م".
TEST(StatementCanvasTest, LogoTileFollowsTheAddressAndThePicture)
{
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    struct Case {
        const char *what;
        std::optional<QString> url;
        QImage image;
        QString shopName, kind, text;
    } cases[] = {
        {"fetched picture", u"https://cdn.example.com/logo.png"_s, picture, u"متجر"_s, u"image"_s, QString()},
        {"picture that did not load", u"https://cdn.example.com/missing.png"_s, QImage(), u"متجر"_s, u"icon"_s,
         QString()},
        {"bare file name", u"logo.png"_s, QImage(), u"متجر"_s, u"icon"_s, QString()},
        {"no logo, name with blanks", std::nullopt, QImage(), u"  نور"_s, u"initial"_s, u"ن"_s},
        {"no logo, blank name", u""_s, QImage(), u"   "_s, u"initial"_s, u"م"_s},
    };
    for (const Case &c : cases) {
        StatementPage page = pageOf(10);
        page.shop.logoUrl = c.url;
        page.shop.name = c.shopName;
        page.shopLogo = c.image;
        StatementCanvas canvas(page);
        const auto *tile = canvas.findChild<QLabel *>(u"shopLogo"_s);
        // The tile is dereferenced next, so a missing one has to end the test here.
        ASSERT_NE(tile, nullptr) << c.what;
        EXPECT_EQ(tile->property("logo").toString(), c.kind) << c.what;
        // The cases for a picture or an icon leave `text` empty, which means the tile's text is
        // not checked for them.
        if (!c.text.isEmpty()) {
            EXPECT_EQ(tile->text(), c.text) << c.what;
        }
        // Whatever the logo, the page is drawn.
        const QImage shot = WidgetCaptureService::renderOffscreen(canvas, 595, 1.0);
        EXPECT_GT(shot.height(), 300) << c.what;
    }
}

TEST(StatementCanvasTest, FirstPageCarriesTheHeroCardAndSummaryContinuationPageOnlyItsBand)
{
    StatementPage first = pageOf(125000);
    first.shop.website = u"https://noor.iq"_s;
    first.shop.facebook = u"noor.shop"_s;
    StatementCanvas page1(first);
    EXPECT_NE(page1.findChild<QWidget *>(u"heroHeader"_s), nullptr);
    EXPECT_NE(page1.findChild<QWidget *>(u"clientCard"_s), nullptr);
    EXPECT_NE(page1.findChild<QWidget *>(u"balanceCard"_s), nullptr);
    EXPECT_EQ(page1.findChild<QWidget *>(u"continuationHeader"_s), nullptr);
    // A statement of a single page carries no page counter; the counter is looked for on page 2 of
    // 3 below.
    EXPECT_EQ(page1.findChild<QLabel *>(u"pageCounter"_s), nullptr);
    EXPECT_EQ(textOf(page1, u"rowCount"_s), u"6 حركة"_s);
    EXPECT_EQ(textOf(page1, u"salesCardAmount"_s), u"75,000 د.ع"_s);
    EXPECT_EQ(textOf(page1, u"paymentsCardAmount"_s), u"30,000 د.ع"_s);
    EXPECT_EQ(page1.findChildren<QWidget *>(u"txnRow"_s).size(), 6);
    const QImage shot1 = WidgetCaptureService::renderOffscreen(page1, 595, 2.5);
    // 595 * 2.5 is 1487.5, and the image width is rounded up to 1488.
    EXPECT_EQ(shot1.width(), 1488);
    saveShot(shot1, u"statement_first_page"_s);

    StatementPage later = pageOf(125000, false);
    // The continuation page gets 26 rows in place of 6 and must draw them all, without the hero,
    // client and balance parts.
    later.transactions = test::statementRows(26);
    StatementCanvas page2(later);
    EXPECT_EQ(page2.findChild<QWidget *>(u"heroHeader"_s), nullptr);
    EXPECT_EQ(page2.findChild<QWidget *>(u"clientCard"_s), nullptr);
    EXPECT_EQ(page2.findChild<QWidget *>(u"balanceCard"_s), nullptr);
    EXPECT_TRUE(textOf(page2, u"pageCounter"_s).contains(u"صفحة 2 / 3"_s));
    EXPECT_EQ(textOf(page2, u"continuationTitle"_s), u"متجر النور · كشف حساب العميل (تابع)"_s);
    EXPECT_EQ(page2.findChildren<QWidget *>(u"txnRow"_s).size(), 26);
    saveShot(WidgetCaptureService::renderOffscreen(page2, 595, 2.5), u"statement_continuation_page"_s);
}

TEST(StatementCanvasTest, TableLinesShowKindSignAndBalance)
{
    StatementPage page = pageOf(100);
    // Ten past midnight in Iraq is still 2 February in UTC, so the expected 2026/02/03 shows that
    // the line prints the Iraq day.
    ClientTransaction sale{ClientTransaction::kSale, test::iraqTime(2026, 2, 3, 0, 10), 40, u"مبيعات"_s, 140, u"s1"_s};
    ClientTransaction payment{ClientTransaction::kPayment, test::iraqTime(2026, 2, 4), -30, u"دفعة نقدية"_s, 110,
                              u"m1"_s};
    // The stored balance is printed as it stands, not worked out from the other rows: -1234.6 is
    // rounded to -1,235. An opening balance has no sign before its amount, unlike a sale or a
    // payment.
    ClientTransaction opening{ClientTransaction::kOpeningBalance, test::iraqTime(2026, 1, 1), 100, u"رصيد سابق"_s,
                              -1234.6, u"c1"_s};
    page.transactions = {payment, sale, opening};
    StatementCanvas canvas(page);
    const QList<QWidget *> lines = canvas.findChildren<QWidget *>(u"txnRow"_s);
    ASSERT_EQ(lines.size(), 3);
    // Strips U+202A and U+202C, the invisible marks that embed left-to-right text in a
    // right-to-left page, so the expected strings can be written without them.
    const auto cell = [](QWidget *line, const QString &name) {
        return line->findChild<QLabel *>(name)->text().remove(QChar(0x202A)).remove(QChar(0x202C));
    };
    struct Expected {
        QString kind, amount, balance, date;
    } expected[] = {
        {u"دفعة"_s, u"\u2212 30"_s, u"110"_s, u"2026/02/04"_s},
        {u"مبيعات"_s, u"+ 40"_s, u"140"_s, u"2026/02/03"_s},
        {u"رصيد سابق"_s, u"100"_s, u"-1,235"_s, u"2026/01/01"_s},
    };
    // Pairing by index also pins the order: the canvas keeps the order of page.transactions and
    // does not sort by date itself.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cell(lines[i], u"txnKind"_s), expected[i].kind) << i;
        EXPECT_EQ(cell(lines[i], u"txnAmount"_s), expected[i].amount) << i;
        EXPECT_EQ(cell(lines[i], u"txnBalance"_s), expected[i].balance) << i;
        EXPECT_EQ(cell(lines[i], u"txnDate"_s), expected[i].date) << i;
    }
}

// An empty statement is still a full page: the table keeps its header and the count reads 0, with
// no placeholder line named txnRow.
TEST(StatementCanvasTest, PageWithoutRowsShowsTheCountZeroAndOnlyTheHeaderRow)
{
    StatementPage page = pageOf(0);
    page.transactions.clear();
    StatementCanvas canvas(page);
    EXPECT_EQ(textOf(canvas, u"rowCount"_s), u"0 حركة"_s);
    EXPECT_NE(canvas.findChild<QWidget *>(u"txnHeader"_s), nullptr);
    EXPECT_TRUE(canvas.findChildren<QWidget *>(u"txnRow"_s).isEmpty());
}

} // namespace
} // namespace norvale
