/*
 * Drives SalesDataTable through clicks, keys and combo box choices, then checks the widgets, the
 * model's cells and the controller's state. Sales, products and clients go into local records,
 * open() brings up the report, and table() builds the table on its first call, so tests store
 * first, open next and ask for the table last. Brand, client and print calls land in FakeServices,
 * whose counters show how often the table asked. Cell texts and payment chips are also tested
 * straight on SalesTableModel's static functions, without a window. The last test takes
 * screenshots at a wide and a phone width.
 */
#include "advanced_sales_views_fixture.h"

#include "core/routing/navigator.h"
#include "features/reports/presentation/advanced_sales_report/sales_data_table.h"
#include "features/reports/presentation/advanced_sales_report/sales_table_model.h"
#include "shared/widgets/app_toast.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>

#include <ostream>

namespace norvale::test {
namespace {

using Column = SalesTableModel::Column;
using Pager = SalesDataTable::PagerButton;

// The receipt service, the client read and the brand read the table is given, counting their calls.
struct FakeServices {
    // Counts every getBrand call, including one for an id missing from brandNames, since the
    // lambda adds to it before looking the id up.
    int brandReads = 0;
    QStringList brandIdsRead;
    QList<std::pair<QString, QString>> clientReads;
    int prints = 0;
    std::optional<Client> printedClient;
    QString printedSale;
    bool printFails = false;
    QHash<QString, QString> brandNames{{u"B1"_s, u"Nova"_s}, {u"B2"_s, u"Sweet"_s}};
    QHash<QString, Client> clients;

    // Takes the brand by value, so the coroutine's frame owns its copy and nothing refers back to
    // the calling lambda's locals.
    static QCoro::Task<std::optional<Brand>> brandAnswer(std::optional<Brand> brand) { co_return brand; }
    static QCoro::Task<bool> printAnswer(bool fail)
    {
        // Thrown inside a coroutine, so the exception is kept in the task and reaches whoever
        // awaits it, not the lambda that called printAnswer.
        if (fail)
            throw std::runtime_error("the printer went away");
        co_return true;
    }

    // The lambdas keep this and the pushed pointer, so both must outlive every call through the
    // returned services. With withOpen false, salesManagementPage stays unset, which is how a test
    // asks for a table without the open button.
    SalesDataTable::Services services(bool withOpen, QList<QWidget *> *pushed)
    {
        SalesDataTable::Services s;
        s.getBrand = [this](QString, QString brandId) {
            ++brandReads;
            brandIdsRead.append(brandId);
            std::optional<Brand> brand;
            if (brandNames.contains(brandId)) {
                brand.emplace();
                brand->id = brandId;
                brand->name = brandNames.value(brandId);
            }
            return brandAnswer(brand);
        };
        s.getClient = [this](QString shopId, QString clientId) -> std::optional<Client> {
            clientReads.append({shopId, clientId});
            const auto it = clients.constFind(clientId);
            if (it != clients.cend())
                return *it;
            return std::nullopt;
        };
        s.printReceipt = [this](QPointer<QWidget>, Sale sale, std::optional<Client> client) {
            // Counted and recorded before the answer is made, so a print that fails still shows in
            // prints and printedSale.
            ++prints;
            printedSale = sale.id.value_or(QString());
            printedClient = std::move(client);
            return printAnswer(printFails);
        };
        if (withOpen) {
            s.salesManagementPage = [pushed]() -> QWidget * {
                auto *page = new QWidget;
                page->setObjectName(u"salesManagementScreen"_s);
                pushed->append(page);
                return page;
            };
        }
        return s;
    }
};

class SalesDataTableTest : public AdvancedSalesViewsFixture {
protected:
    // Builds the table on the first call and returns the same one afterwards, so withOpen and
    // width matter only that first time. It dereferences controller, and each test calls open()
    // before it.
    SalesDataTable &table(bool withOpen = true, int width = 1280)
    {
        if (!m_table) {
            navigator = new Navigator(window.get());
            layout->addWidget(navigator);
            Shop shop;
            shop.id = kReportShop;
            shop.primaryCurrency = u"IQD"_s;
            m_table = new SalesDataTable(*controller, shop, fakes.services(withOpen, &pushed));
            navigator->setRoot(m_table);
            show(width, 900);
            // Puts the window's toast on the test's clock instead of real time.
            AppToast::of(window.get())->setClock(&clock);
        }
        return *m_table;
    }

    // Reads through the model, not the painted view, and goes through m_table directly, so table()
    // must have run first. Pass another role for text outside the display role, such as the
    // invoice cell's second line.
    QString cell(int row, Column column, int role = Qt::DisplayRole)
    {
        return m_table->model()->index(row, column).data(role).toString();
    }

    QColor colour(int row, Column column)
    {
        return m_table->model()->index(row, column).data(Qt::ForegroundRole).value<QColor>();
    }

    // The row's buttons are painted by a delegate and are not widgets, so the click is aimed at
    // the viewport, at the centre of the delegate's rectangle. The failed assertion leaves only
    // this helper, and the calling test runs on.
    void clickAction(int row, SalesActionsDelegate::Action action)
    {
        QTableView *view = m_table->table();
        const QModelIndex index = m_table->model()->index(row, Column::actions);
        // visualRect is in viewport coordinates, so a row scrolled out of sight would put the
        // click outside the viewport.
        view->scrollTo(index);
        const QRect rect = m_table->actionsDelegate()->buttonRect(view->visualRect(index), action, view->layoutDirection());
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Chooses an entry through the open list, as a click on it does, even when it is the current one.
    static void pick(QComboBox *list, int index)
    {
        // Setting the combo box's index from code would signal no change when that entry is
        // already current. Return in the open list is a user's choice, which QComboBox reports
        // through activated even for the same entry.
        list->showPopup();
        list->view()->setCurrentIndex(list->model()->index(index, 0));
        QTest::keyClick(list->view(), Qt::Key_Return);
        drainEvents();
    }

    // Ids are padded to two digits, S00, S01 and so on. The second argument runs from 1 to 19 and
    // starts over, so i = 19 gives 1 again, while the total 1000 + i stays different for each
    // sale.
    void storeMany(int count)
    {
        for (int i = 0; i < count; ++i)
            store(saleOn(u"S%1"_s.arg(i, 2, 10, QChar(u'0')), 1 + i % 19, 1000 + i, 400));
    }

    // Pass nullopt for a product without a brand. The product must be stored before the report
    // loads if its brand is to be found.
    void storeBranded(const QString &id, const QString &name, std::optional<QString> brandId)
    {
        Product p;
        p.id = id;
        p.shopId = kReportShop;
        p.name = name;
        p.brandId = std::move(brandId);
        p.createdAt = p.updatedAt = clock.now();
        ProductLocalRecords(*machine->local).saveProduct(kReportShop, p);
    }

    FakeServices fakes;
    // Pages made by the fake salesManagementPage, in order of creation; the pointers are only
    // counted and compared.
    QList<QWidget *> pushed;
    Navigator *navigator = nullptr;
    // Null until table() runs; cell, colour and clickAction use it without checking.
    SalesDataTable *m_table = nullptr;
};

// With no sales the page count is 0 but the current page stays 1, so neither going back nor going
// forward may be offered.
TEST_F(SalesDataTableTest, NoMatchReadsSoOnPageOneOfNoneWithEveryPagerButtonOff)
{
    open();
    SalesDataTable &t = table();
    EXPECT_TRUE(t.emptyText()->isVisible());
    EXPECT_EQ(t.emptyText()->text(), u"ما في مبيعات تطابق الفلاتر الحالية"_s);
    EXPECT_FALSE(t.table()->isVisible());
    EXPECT_EQ(t.pageLabel()->text(), u"صفحة 1 من 0"_s);
    for (Pager b : {Pager::first, Pager::previous, Pager::next, Pager::last})
        EXPECT_FALSE(t.pagerButton(b)->isEnabled());
    EXPECT_EQ(t.pagerButton(Pager::next)->toolTip(), u"الصفحة التالية"_s);
}

// The starting page size is 25, so 26 sales fill one page and leave one row over. Each end of the
// range turns off the two buttons that would lead past it.
TEST_F(SalesDataTableTest, TwentySixSalesMakeTwoPagesAndTheSecondHoldsOneRow)
{
    storeMany(26);
    open();
    SalesDataTable &t = table();
    EXPECT_EQ(t.pageLabel()->text(), u"صفحة 1 من 2"_s);
    EXPECT_EQ(t.model()->rowCount(), 25);
    EXPECT_FALSE(t.pagerButton(Pager::first)->isEnabled());
    EXPECT_FALSE(t.pagerButton(Pager::previous)->isEnabled());
    EXPECT_TRUE(t.pagerButton(Pager::next)->isEnabled());
    EXPECT_TRUE(t.pagerButton(Pager::last)->isEnabled());

    QTest::mouseClick(t.pagerButton(Pager::next), Qt::LeftButton);
    EXPECT_EQ(t.pageLabel()->text(), u"صفحة 2 من 2"_s);
    EXPECT_EQ(t.model()->rowCount(), 1);
    EXPECT_TRUE(t.pagerButton(Pager::first)->isEnabled());
    EXPECT_TRUE(t.pagerButton(Pager::previous)->isEnabled());
    EXPECT_FALSE(t.pagerButton(Pager::next)->isEnabled());
    EXPECT_FALSE(t.pagerButton(Pager::last)->isEnabled());
    // Visits page 1, page 2 and page 1 again, so first, last and previous are each clicked once
    // while enabled.
    QTest::mouseClick(t.pagerButton(Pager::first), Qt::LeftButton);
    EXPECT_EQ(controller->state().currentPage, 1);
    QTest::mouseClick(t.pagerButton(Pager::last), Qt::LeftButton);
    EXPECT_EQ(controller->state().currentPage, 2);
    QTest::mouseClick(t.pagerButton(Pager::previous), Qt::LeftButton);
    EXPECT_EQ(controller->state().currentPage, 1);
}

// At 10 a page, 26 sales make three pages of 10, 10 and 6. At 50 there is one page, so staying on
// page 3 would show no rows.
TEST_F(SalesDataTableTest, FiftyRowsAPageChosenOnPageThreeReturnsToPageOne)
{
    storeMany(26);
    open();
    SalesDataTable &t = table();
    pick(t.pageSizeSelector(), 0);
    ASSERT_EQ(controller->state().pageSize, 10);
    controller->setCurrentPage(3);
    ASSERT_EQ(t.pageLabel()->text(), u"صفحة 3 من 3"_s);
    pick(t.pageSizeSelector(), 2);
    EXPECT_EQ(controller->state().pageSize, 50);
    EXPECT_EQ(t.pageLabel()->text(), u"صفحة 1 من 1"_s);
    EXPECT_EQ(t.pageSizeSelector()->currentText(), u"50"_s);
    EXPECT_EQ(t.model()->rowCount(), 26);
}

// The table starts on date, descending. Choosing a new field sorts it ascending, giving 500,
// 2,000, 4,000, or B, C, A. Choosing the same field again flips the direction to A, C, B, and the
// direction button flips it back.
TEST_F(SalesDataTableTest, ProfitChosenTwiceSortsAscendingThenDescending)
{
    store(saleOn(u"A"_s, 3, 5000, 1000));  // profit 4,000
    store(saleOn(u"B"_s, 4, 5000, 4500));  // 500
    store(saleOn(u"C"_s, 5, 5000, 3000));  // 2,000
    open();
    SalesDataTable &t = table();
    EXPECT_EQ(t.sortSelector()->currentText(), u"التاريخ"_s);
    EXPECT_EQ(t.directionButton()->toolTip(), u"تنازلي"_s);
    pick(t.sortSelector(), 2);
    EXPECT_EQ(t.sortSelector()->currentText(), u"الربح"_s);
    EXPECT_EQ(idsOf(controller->paginatedSales()), (QStringList{u"B"_s, u"C"_s, u"A"_s}));
    EXPECT_EQ(t.directionButton()->toolTip(), u"تصاعدي"_s);
    EXPECT_EQ(cell(0, Column::invoice), u"فاتورة #B"_s);
    pick(t.sortSelector(), 2);
    EXPECT_EQ(idsOf(controller->paginatedSales()), (QStringList{u"A"_s, u"C"_s, u"B"_s}));
    EXPECT_EQ(t.directionButton()->toolTip(), u"تنازلي"_s);
    QTest::mouseClick(t.directionButton(), Qt::LeftButton);
    EXPECT_TRUE(controller->state().sortAscending);
    EXPECT_EQ(cell(0, Column::invoice), u"فاتورة #B"_s);
}

TEST_F(SalesDataTableTest, TheChosenChipTappedAgainKeepsItsFilter)
{
    store(saleOn(u"A"_s, 3, 5000, 1000));
    open();
    SalesDataTable &t = table();
    EXPECT_TRUE(t.chip(PaymentMethodFilter::all)->isChecked());
    QTest::mouseClick(t.chip(PaymentMethodFilter::cash), Qt::LeftButton);
    EXPECT_EQ(controller->state().paymentMethodFilter, PaymentMethodFilter::cash);
    // A plain checkable button would uncheck on a second click, leaving no chip chosen; here both
    // the chip and the filter must hold.
    QTest::mouseClick(t.chip(PaymentMethodFilter::cash), Qt::LeftButton);
    EXPECT_EQ(controller->state().paymentMethodFilter, PaymentMethodFilter::cash);
    EXPECT_TRUE(t.chip(PaymentMethodFilter::cash)->isChecked());
    EXPECT_FALSE(t.chip(PaymentMethodFilter::all)->isChecked());
    QTest::mouseClick(t.chip(PaymentMethodFilter::credit), Qt::LeftButton);
    EXPECT_EQ(controller->state().paymentMethodFilter, PaymentMethodFilter::credit);
}

// The name doubles as the product id, so a brand lookup in these tests can go by name. An absent
// unit and an empty one are different inputs that must print alike.
CartItem lineOf(const QString &name, double quantity, std::optional<QString> unit = std::nullopt)
{
    CartItem l;
    l.productId = name;
    l.name = name;
    l.quantity = quantity;
    l.unit = std::move(unit);
    return l;
}

// The heading counts lines, not quantities: five lines give 5 even though the quantities add up to
// 10.5. Three lines are listed and 5 - 3 = 2 go into the closing text. Whole quantities keep one
// decimal, and an empty unit adds nothing after the number.
TEST(SalesDataTableCellTest, TheProductsCellShowsTheCountThreeLinesAndTheRest)
{
    Sale five;
    five.items = {lineOf(u"Rice"_s, 3, u"kg"_s), lineOf(u"Tea"_s, 3), lineOf(u"Salt"_s, 2.5, u""_s),
                  lineOf(u"Oil"_s, 1), lineOf(u"Sugar"_s, 1)};
    const auto brandOf = [](const QString &productId) { return productId == u"Tea"_s ? u"Nova"_s : QString(); };
    const SalesTableModel::ProductsCell cell = SalesTableModel::_buildProductsWithBrandsCell(five, brandOf);
    EXPECT_EQ(cell.heading, u"5 منتج"_s);
    EXPECT_EQ(cell.lines, (QList<SalesTableModel::ProductLine>{
                              {u"Rice (3.0 kg)"_s, QString()}, {u"Tea (3.0)"_s, u"Nova"_s}, {u"Salt (2.5)"_s, QString()}}));
    EXPECT_EQ(cell.more, u"... و 2 آخرين"_s);

    // Exactly three lines is the boundary at which no closing text appears. The empty braces pass
    // no brand lookup, which the builder must accept.
    Sale three;
    three.items = {lineOf(u"Rice"_s, 3), lineOf(u"Tea"_s, 1), lineOf(u"Salt"_s, 0.25)};
    const SalesTableModel::ProductsCell threeCell = SalesTableModel::_buildProductsWithBrandsCell(three, {});
    EXPECT_EQ(threeCell.heading, u"3 منتج"_s);
    ASSERT_EQ(threeCell.lines.size(), 3);
    EXPECT_EQ(threeCell.lines[0].text, u"Rice (3.0)"_s);
    EXPECT_EQ(threeCell.lines[2].text, u"Salt (0.25)"_s);
    EXPECT_TRUE(threeCell.more.isEmpty());
}

// An id of up to 8 characters is shown whole, so 12345678 is not cut. The 12 characters of
// a1b2c3d4e5f6 become the first 8 and three dots, and a sale without an id gives an empty line.
TEST(SalesDataTableCellTest, TheInvoiceCellsSecondLineCutsOnlyALongId)
{
    Sale sale;
    EXPECT_EQ(SalesTableModel::invoiceSecondLine(sale), QString());
    sale.id = u"abc123"_s;
    EXPECT_EQ(SalesTableModel::invoiceSecondLine(sale), u"ID: abc123"_s);
    sale.id = u"12345678"_s;
    EXPECT_EQ(SalesTableModel::invoiceSecondLine(sale), u"ID: 12345678"_s);
    sale.id = u"a1b2c3d4e5f6"_s;
    EXPECT_EQ(SalesTableModel::invoiceSecondLine(sale), u"ID: a1b2c3d4..."_s);
}

struct ChipCase {
    // Becomes part of the generated test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char *name;
    QList<QVariantMap> entries;
    QString text;
    QColor color;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in ChipCase's namespace.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const ChipCase &c, std::ostream *os)
{
    *os << c.name;
}

const QColor kChipGreen(0x2E, 0x7D, 0x32);
const QColor kChipOrange(0xEF, 0x6C, 0x00);
const QColor kChipBlue(0x15, 0x65, 0xC0);
const QColor kChipPurple(0x8E, 0x24, 0xAA);
const QColor kChipGrey(0x75, 0x75, 0x75);

// The key is a parameter because sales may hold the method under method, type, paymentMethod or
// payment_method. The amount is fixed, as no case depends on it.
QVariantMap method(const QString &key, const QVariant &value)
{
    return {{key, value}, {u"amount"_s, 100}};
}

class SalesDataTableChipTest : public ::testing::TestWithParam<ChipCase> {};

TEST_P(SalesDataTableChipTest, TheFirstEntryDecidesTheChip)
{
    Sale sale;
    sale.paymentMethods = GetParam().entries;
    const SalesTableModel::Chip chip = SalesTableModel::_buildPaymentMethodChip(sale);
    EXPECT_EQ(chip.text, GetParam().text);
    EXPECT_EQ(chip.color, GetParam().color);
}

// Matching ignores case, and the order of the checks matters: Credit Card contains credit but must
// come out as a card, so card is decided before credit. An unknown method shows its lowercased
// text in grey. No entries at all gives cash in green, while an entry with an empty method gives
// the same word in grey.
INSTANTIATE_TEST_SUITE_P(
    SalesDataTableTest, SalesDataTableChipTest,
    ::testing::Values(
        ChipCase{"NoEntriesIsCash", {}, u"نقد"_s, kChipGreen},
        ChipCase{"Cash", {method(u"method"_s, u"Cash"_s)}, u"نقد"_s, kChipGreen},
        ChipCase{"ArabicCashUnderType", {method(u"type"_s, u"نقدي"_s)}, u"نقد"_s, kChipGreen},
        ChipCase{"Installment", {method(u"method"_s, u"تقسيط"_s)}, u"أقساط"_s, kChipPurple},
        ChipCase{"CreditCardIsACard", {method(u"method"_s, u"Credit Card"_s)}, u"كارد"_s, kChipBlue},
        ChipCase{"ArabicCreditCardIsACard", {method(u"paymentMethod"_s, u"بطاقة ائتمان"_s)}, u"كارد"_s, kChipBlue},
        ChipCase{"CreditAloneIsCredit", {method(u"method"_s, u"credit"_s)}, u"آجل"_s, kChipOrange},
        ChipCase{"Debt", {method(u"payment_method"_s, u"دين"_s)}, u"آجل"_s, kChipOrange},
        ChipCase{"QrReadsAsItselfInGrey", {method(u"method"_s, u"QR"_s)}, u"qr"_s, kChipGrey},
        ChipCase{"AnEmptyMethodReadsCashInGrey", {method(u"method"_s, u""_s)}, u"نقد"_s, kChipGrey},
        ChipCase{"OnlyTheFirstEntryCounts",
                 {method(u"method"_s, u"card"_s), method(u"method"_s, u"cash"_s)},
                 u"كارد"_s,
                 kChipBlue}),
    [](const ::testing::TestParamInfo<ChipCase> &p) { return std::string(p.param.name); });

// Three sales cover a known client with a debt, an unknown client with a loss, and a free sale
// with no client. Profit is total minus cost and margin is profit over total: 10,000 - 6,000 =
// 4,000 or 40.0%, and 4,000 - 5,000 = -1,000 or -25.0%.
TEST_F(SalesDataTableTest, TheRowsCellsReadTheSaleItsClientAndItsProfit)
{
    storeClient(u"C1"_s, u"علي"_s);
    Sale known = saleOn(u"a1b2c3d4e5f6"_s, 3, 10'000, 6'000, u"C1"_s);
    // 23:30 in Iraq is 20:30 UTC, so a cell formatted in UTC would show a different hour.
    known.createdAt = Timestamp::fromDateTime(iraqAt(QDate(2026, 5, 3), 23, 30));
    known.paidInPrimaryCurrency = 8'000;
    known.dueInPrimaryCurrency = 2'000;
    store(known);
    // No client C404 is stored, so the row must fall back to the same walk-in text as a sale
    // without a client.
    Sale stranger = saleOn(u"S2"_s, 2, 4'000, 5'000, u"C404"_s);  // sold below cost
    store(stranger);
    Sale free = saleOn(u"S3"_s, 1, 0, 0);
    store(free);
    open();
    SalesDataTable &t = table();
    ASSERT_EQ(t.model()->rowCount(), 3);
    // Newest first; the date is Iraq's clock, whatever the machine's zone.
    EXPECT_EQ(cell(0, Column::invoice), u"فاتورة #A1B2C3D4E5F6"_s);
    // The first line puts the id in capitals, while this one keeps its case and cuts it to 8
    // characters.
    EXPECT_EQ(cell(0, Column::invoice, SalesTableModel::SecondLineRole), u"ID: a1b2c3d4..."_s);
    EXPECT_EQ(cell(0, Column::date), u"03/05/2026 23:30"_s);
    EXPECT_EQ(cell(0, Column::client), u"علي"_s);
    EXPECT_EQ(cell(0, Column::total), u"10,000 د.ع"_s);
    EXPECT_EQ(cell(0, Column::paid), u"8,000 د.ع"_s);
    EXPECT_EQ(colour(0, Column::paid), kChipOrange);
    EXPECT_EQ(colour(0, Column::due), QColor(0xC6, 0x28, 0x28));
    EXPECT_EQ(cell(0, Column::status), u"متبقي"_s);
    EXPECT_EQ(cell(0, Column::profit), u"4,000 د.ع"_s);
    EXPECT_EQ(cell(0, Column::margin), u"40.0%"_s);
    EXPECT_EQ(colour(0, Column::profit), kChipGreen);

    EXPECT_EQ(cell(1, Column::client), u"عميل عابر"_s);
    EXPECT_EQ(cell(1, Column::status), u"مدفوع"_s);
    EXPECT_EQ(colour(1, Column::paid), kChipGreen);
    EXPECT_EQ(cell(1, Column::profit), u"-1,000 د.ع"_s);
    EXPECT_EQ(cell(1, Column::margin), u"-25.0%"_s);
    EXPECT_EQ(colour(1, Column::profit), QColor(0xC6, 0x28, 0x28));
    EXPECT_EQ(colour(1, Column::margin), QColor(0xC6, 0x28, 0x28));

    EXPECT_EQ(cell(2, Column::client), u"عميل عابر"_s);
    // The total is 0 here, so the margin must read 0.0% and not come from a division by zero.
    EXPECT_EQ(cell(2, Column::margin), u"0.0%"_s);

    // Rows stand between the desktop's heights.
    for (int row = 0; row < 3; ++row) {
        EXPECT_GE(t.table()->rowHeight(row), 70);
        EXPECT_LE(t.table()->rowHeight(row), 180);
    }
    EXPECT_EQ(t.table()->horizontalHeader()->height(), 48);
}

// Three products, one of them without a brand, cost two reads per load. Sorting, paging, typing
// and repainting add none, and a new load reads both again, making 2 + 2 = 4.
TEST_F(SalesDataTableTest, BrandsAreReadOncePerProductAndLoadAndNeverOnARedrawOrAKeystroke)
{
    storeBranded(u"P1"_s, u"شاي"_s, u"B1"_s);
    storeBranded(u"P2"_s, u"سكر"_s, u"B2"_s);
    storeBranded(u"P3"_s, u"ملح"_s, std::nullopt);
    store(saleOn(u"S1"_s, 3, 3000, 1000, std::nullopt, {{u"P1"_s, 1000}, {u"P2"_s, 1000}, {u"P3"_s, 1000}}));
    open();
    SalesDataTable &t = table();
    drainEvents();
    EXPECT_EQ(fakes.brandReads, 2);
    // Looks the index up afresh on each call, because an index kept from before a sort or a reload
    // may no longer be valid.
    const auto cellOf = [&t] {
        return t.model()->index(0, Column::products).data(SalesTableModel::ProductsCellRole).value<SalesTableModel::ProductsCell>();
    };
    ASSERT_EQ(cellOf().lines.size(), 3);
    EXPECT_EQ(cellOf().lines[0].brand, u"Nova"_s);
    EXPECT_EQ(cellOf().lines[1].brand, u"Sweet"_s);
    EXPECT_EQ(cellOf().lines[2].brand, QString());

    controller->setSortField(SortableField::total);
    controller->setCurrentPage(1);
    t.searchField()->setFocus();
    QTest::keyClicks(t.searchField(), u"S"_s);
    EXPECT_EQ(controller->state().searchQuery, u"S"_s);
    t.table()->viewport()->repaint();
    drainEvents();
    EXPECT_EQ(fakes.brandReads, 2);

    // Brands are remembered for one load only, so fetching the report again must ask for them
    // again.
    run(controller->fetchSalesReport());
    settle();
    drainEvents();
    EXPECT_EQ(fakes.brandReads, 4);
    EXPECT_EQ(cellOf().lines[0].brand, u"Nova"_s);
}

TEST_F(SalesDataTableTest, TheSearchFieldShowsTheStoredQueryAndIsEmptiedByClearingTheFilters)
{
    store(saleOn(u"S1"_s, 3, 3000, 1000));
    open();
    // Set before the table exists, so the field has to take its first text from the controller's
    // state and not from a change signal.
    controller->setSearchQuery(u"S1"_s);
    SalesDataTable &t = table();
    EXPECT_EQ(t.searchField()->text(), u"S1"_s);
    EXPECT_EQ(t.searchField()->placeholderText(), u"البحث بالفاتورة، العميل، أو المنتج"_s);
    controller->resetFilters();
    EXPECT_EQ(t.searchField()->text(), QString());
    // Typing after the reset checks that emptying the field from code has not cut its link to the
    // controller.
    QTest::keyClicks(t.searchField(), u"zz"_s);
    EXPECT_EQ(controller->state().searchQuery, u"zz"_s);
    EXPECT_TRUE(t.emptyText()->isVisible());
}

TEST_F(SalesDataTableTest, PrintReadsTheClientAgainAndPrintsOnce)
{
    // This client is put only in the fake service and not in local records, so the printed name
    // can come only from the read made at print time.
    Client client(kReportShop, u"علي الحديث"_s, clock);
    client.id = u"C1"_s;
    fakes.clients.insert(u"C1"_s, client);
    store(saleOn(u"S1"_s, 3, 3000, 1000, u"C1"_s));
    open();
    table();
    clickAction(0, SalesActionsDelegate::Action::print);
    ASSERT_TRUE(processEventsUntil([&] { return fakes.prints > 0; }));
    // Lets pending events run after the first print, so a second one would be caught by the count
    // below.
    drainEvents();
    EXPECT_EQ(fakes.prints, 1);
    EXPECT_EQ(fakes.printedSale, u"S1"_s);
    ASSERT_EQ(fakes.clientReads.size(), 1);
    EXPECT_EQ(fakes.clientReads[0], std::make_pair(kReportShop, u"C1"_s));
    ASSERT_TRUE(fakes.printedClient.has_value());
    EXPECT_EQ(fakes.printedClient->name, u"علي الحديث"_s);
    EXPECT_TRUE(AppToast::of(window.get())->message().isEmpty());
}

TEST_F(SalesDataTableTest, AFailingPrintSaysSo)
{
    fakes.printFails = true;
    store(saleOn(u"S1"_s, 3, 3000, 1000));
    open();
    SalesDataTable &t = table();
    // Waits on receiptFinished and not on prints, because the fake counts the print before the
    // failure reaches the table and its toast. The signal must therefore come after a failed print
    // too.
    QSignalSpy done(&t, &SalesDataTable::receiptFinished);
    clickAction(0, SalesActionsDelegate::Action::print);
    ASSERT_TRUE(processEventsUntil([&] { return done.count() > 0; }));
    EXPECT_EQ(fakes.prints, 1);
    // The sale names no client, so there is nothing to read before printing.
    EXPECT_TRUE(fakes.clientReads.isEmpty());
    EXPECT_EQ(AppToast::of(window.get())->message(), u"صار خطأ — حاول مرة ثانية"_s);
}

TEST_F(SalesDataTableTest, TheOpenButtonPushesTheSalesManagementPageAndIsAbsentWithoutOne)
{
    store(saleOn(u"S1"_s, 3, 3000, 1000));
    open();
    table();
    clickAction(0, SalesActionsDelegate::Action::open);
    // The page is pushed within the click itself, so no events are processed in between.
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->topPage(), pushed.first());
    EXPECT_EQ(fakes.prints, 0);
}

TEST_F(SalesDataTableTest, WithoutTheSalesManagementScreenTheRowOffersPrintAlone)
{
    store(saleOn(u"S1"_s, 3, 3000, 1000));
    open();
    // False leaves the page factory unset. The delegate then returns an empty rectangle for open,
    // so there is nothing to click, while print keeps working and leaves the navigator at depth 1.
    SalesDataTable &t = table(false);
    const QRect cellRect = t.table()->visualRect(t.model()->index(0, Column::actions));
    EXPECT_TRUE(t.actionsDelegate()->buttonRect(cellRect, SalesActionsDelegate::Action::open, Qt::RightToLeft).isEmpty());
    clickAction(0, SalesActionsDelegate::Action::print);
    ASSERT_TRUE(processEventsUntil([&] { return fakes.prints > 0; }));
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(SalesDataTableTest, ScreenshotsWideAndNarrow)
{
    storeBranded(u"P1"_s, u"رز بسمتي"_s, u"B1"_s);
    storeBranded(u"P2"_s, u"سكر"_s, u"B2"_s);
    storeClient(u"C1"_s, u"علي"_s);
    // Gives the pictures a mix of rows: odd sales have a client, and four product lines run one
    // past the three a cell lists. P3 and P4 are not stored as products.
    for (int i = 0; i < 6; ++i) {
        Sale s = saleOn(u"sale-2026-%1"_s.arg(i), 2 + i, 10'000 + 2'500 * i, 6'000 + 1'500 * i,
                        i % 2 ? std::optional<QString>(u"C1"_s) : std::nullopt,
                        {{u"P1"_s, 5000}, {u"P2"_s, 2000}, {u"P3"_s, 1000}, {u"P4"_s, 500}});
        s.items[0].name = u"رز بسمتي"_s;
        s.items[0].quantity = 3;
        s.items[0].unit = u"kg"_s;
        s.items[1].name = u"سكر"_s;
        // The total is 10,000 + 2,500 * 2 = 15,000, so 11,000 is paid and 4,000 stays due.
        if (i == 2) {
            s.dueInPrimaryCurrency = 4'000;
            s.paidInPrimaryCurrency = s.totalInPrimaryCurrency - 4'000;
            s.paymentMethods = {QVariantMap{{u"method"_s, u"credit"_s}, {u"amount"_s, 4'000}}};
        }
        if (i == 3)
            s.paymentMethods = {QVariantMap{{u"method"_s, u"Credit Card"_s}, {u"amount"_s, 1}}};
        // Cost is set 2,000 above the total, so this row shows a loss.
        if (i == 4)
            s.costInPrimaryCurrency = s.totalInPrimaryCurrency + 2'000;
        store(s);
    }
    open();
    SalesDataTable &t = table(true, 1280);
    drainEvents();
    EXPECT_FALSE(t.searchUnderTitle());
    EXPECT_EQ(t.searchField()->width(), SalesDataTable::kSearchWidth);
    shoot(u"sales_data_table_1280"_s);
    // Below 600 wide the heading stacks; the window then narrows to a phone's width.
    window->resize(500, 900);
    drainEvents();
    EXPECT_TRUE(t.searchUnderTitle());
    // A window's layout holds it to its contents' minimum width, so the stacked heading is in
    // place before the last narrowing, and the width check below shows that nothing kept the
    // window wider.
    window->resize(390, 900);
    drainEvents();
    EXPECT_EQ(window->width(), 390);
    for (int row = 0; row < t.model()->rowCount(); ++row) {
        // The narrow layout has its own row limits, 60 to 150 instead of 70 to 180, and a lower
        // header, 40 instead of 48.
        EXPECT_GE(t.table()->rowHeight(row), 60);
        EXPECT_LE(t.table()->rowHeight(row), 150);
    }
    EXPECT_EQ(t.table()->horizontalHeader()->height(), 40);
    shoot(u"sales_data_table_390"_s);
}

} // namespace
} // namespace norvale::test
