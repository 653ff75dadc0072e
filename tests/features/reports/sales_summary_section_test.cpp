/*
 * Checks the report's summary tab at two levels. The widget tests store sales, open the report,
 * let section() build the tab over the controller, and read tiles, groups and payment split back
 * as texts. The parameterised test needs no window: it passes a single hand-made sale through
 * paymentSplitOf() and the section's static breakdown. Labels are found by object name, so
 * renaming one in the section leaves the helpers with empty lists or null pointers.
 */
#include "advanced_sales_views_fixture.h"

#include "features/reports/presentation/_shared/compact_metric_card.h"
#include "features/reports/presentation/advanced_sales_report/sales_summary_section.h"

#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

#include <ostream>

namespace norvale::test {
namespace {

class SalesSummarySectionTest : public AdvancedSalesViewsFixture {
protected:
    // The section as the report's first tab, with the other two beside it.
    SalesSummarySection &section()
    {
        // Built on first use over the current controller, so open() has to come first. The order
        // of the tabs matters: the sales details must be at index 2, where the button for all
        // groups is expected to lead.
        if (!m_section) {
            tabs = new QTabWidget(window.get());
            m_section = new SalesSummarySection(*controller, tabs);
            tabs->addTab(m_section, u"الملخص"_s);
            tabs->addTab(new QWidget, u"الرسوم البيانية"_s);
            tabs->addTab(new QWidget, u"تفاصيل المبيعات"_s);
            layout->addWidget(tabs);
            show();
        }
        return *m_section;
    }

    // Gives "title: value" for the tiles in their order, so one comparison covers texts, order and
    // number.
    QStringList tileValues()
    {
        QStringList out;
        for (CompactMetricCard *t : section().tiles())
            out.append(t->title() + u": "_s + t->value());
        return out;
    }

    QStringList groupNames()
    {
        QStringList out;
        for (QLabel *l : section().groupsCard()->findChildren<QLabel *>(u"salesGroupName"_s))
            out.append(l->text());
        return out;
    }

    QStringList splitTexts()
    {
        QStringList out;
        // Gives label, amount and share for a part, such as "آجل 4,000 د.ع 100.0%". Both labels
        // are used without a null check, so a part must contain them.
        for (QWidget *part : section().splitCard()->findChildren<QWidget *>(u"salesSplitPart"_s)) {
            out.append(part->property("splitLabel").toString() + u" "_s
                       + part->findChild<QLabel *>(u"salesSplitAmount"_s)->text() + u" "_s
                       + part->findChild<QLabel *>(u"salesSplitShare"_s)->text());
        }
        return out;
    }

    QTabWidget *tabs = nullptr;
    SalesSummarySection *m_section = nullptr;
};

TEST_F(SalesSummarySectionTest, NoSalesShowZeroTilesABareAverageNoGroupsAndTheSplitTitleAlone)
{
    open();
    // Six tiles without instalments. The average carries no currency, unlike the amounts.
    EXPECT_EQ(tileValues(), (QStringList{u"صافي المبيعات: 0 د.ع"_s, u"إجمالي المبيعات: 0 د.ع"_s, u"التكلفة: 0 د.ع"_s,
                                         u"الربح: 0 د.ع"_s, u"عدد المبيعات: 0"_s, u"متوسط الفاتورة: 0"_s}));
    // Without sales the groups card disappears, while the split card stays with nothing but its
    // title.
    EXPECT_FALSE(section().groupsCard()->isVisible());
    EXPECT_TRUE(section().splitCard()->isVisible());
    EXPECT_EQ(textsIn(section().splitCard()), QStringList{SalesSummarySection::kSplitTitle});
    // The comparison is on when the report opens: its card holds its two texts.
    EXPECT_EQ(textsIn(section().comparisonCard()),
              (QStringList{u"مقارنة الفترات"_s, u"يتم عرض المقارنات عند توفر بيانات الفترة السابقة"_s}));
    controller->toggleComparison(false);
    EXPECT_FALSE(section().comparisonCard()->isVisible());
}

TEST_F(SalesSummarySectionTest, OneInstallmentPaymentShowsThePurpleTilesEvenWithoutSales)
{
    InstallmentPayment payment;
    payment.shopId = kReportShop;
    payment.amount = 75'000;
    // Set before open(), which loads the report. No sale is stored, so the two extra tiles must
    // depend on the payments alone.
    installmentPayments = {payment};
    open();
    const QList<CompactMetricCard *> tiles = section().tiles();
    // The usual six tiles plus two. The test stops on another number because the lines below index
    // 6 and 7 directly.
    ASSERT_EQ(tiles.size(), 8);
    EXPECT_EQ(tiles[6]->title(), u"مدفوعات الأقساط"_s);
    EXPECT_EQ(tiles[6]->value(), u"75,000 د.ع"_s);
    EXPECT_EQ(tiles[7]->title(), u"عدد دفعات الأقساط"_s);
    EXPECT_EQ(tiles[7]->value(), u"1"_s);
    EXPECT_EQ(tiles[6]->accent(), tiles[7]->accent());
    EXPECT_NE(tiles[6]->accent(), tiles[0]->accent());
    for (CompactMetricCard *t : tiles)
        EXPECT_EQ(t->width(), SalesSummarySection::kTileWidth);
    shoot(u"sales_summary_installments"_s);
}

TEST_F(SalesSummarySectionTest, FiveGroupsShowNoButtonAndSixShowItWhichMovesToTheSalesTab)
{
    // The report opens grouped by day, so five sales on five days make five groups, exactly as
    // many as the card shows.
    for (int day = 1; day <= 5; ++day)
        store(saleOn(u"S"_s + QString::number(day), day, 1000 * day, 100));
    open();
    EXPECT_EQ(groupNames().size(), 5);
    EXPECT_FALSE(section().showAllGroupsButton()->isVisible());

    store(saleOn(u"S6"_s, 6, 600, 100));
    // The report is fetched again to take in the sixth sale; the open one was loaded without it.
    run(controller->fetchSalesReport());
    settle();
    // The card still stops at five names, while the button gives the full number, 6.
    EXPECT_EQ(groupNames().size(), 5);
    QToolButton *all = section().showAllGroupsButton();
    ASSERT_TRUE(all->isVisible());
    EXPECT_EQ(all->text(), u"عرض كل المجموعات (6)"_s);
    // The spy is attached before the click, as it records only signals sent after its creation.
    QSignalSpy asked(&section(), &SalesSummarySection::showAllGroupsRequested);
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_EQ(asked.count(), 1);
}

TEST_F(SalesSummarySectionTest, TheGroupsAreRankedByAmountBeforeTheFirstFiveAreTaken)
{
    storeClient(u"C1"_s, u"علي"_s);
    storeClient(u"C2"_s, u"زينب"_s);
    storeClient(u"C3"_s, u"حسن"_s);
    // Newest first the clients are met as حسن, زينب, علي; by amount زينب leads, حسن and علي tie.
    store(saleOn(u"S1"_s, 1, 3000, 100, u"C1"_s));
    store(saleOn(u"S2"_s, 2, 2000, 100, u"C2"_s));
    store(saleOn(u"S3"_s, 3, 5000, 100, u"C2"_s));
    store(saleOn(u"S4"_s, 4, 3000, 100, u"C3"_s));
    open();
    controller->setGroupBy(GroupByOption::client);
    // زينب leads with 2,000 + 5,000 = 7,000. The other two tie at 3,000 and keep the order in
    // which they were met, so the ranking must not reorder equal amounts. Taking the first five
    // before ranking could drop the largest group.
    EXPECT_EQ(groupNames(), (QStringList{u"زينب"_s, u"حسن"_s, u"علي"_s}));
    const QStringList amounts = [this] {
        QStringList out;
        for (QLabel *l : section().groupsCard()->findChildren<QLabel *>(u"salesGroupAmount"_s))
            out.append(l->text());
        return out;
    }();
    EXPECT_EQ(amounts, (QStringList{u"7,000 د.ع"_s, u"3,000 د.ع"_s, u"3,000 د.ع"_s}));
    EXPECT_TRUE(textsIn(section().groupsCard()).contains(u"أفضل المجموعات حسب العميل"_s));
    EXPECT_TRUE(textsIn(section().groupsCard()).contains(u"2 عملية بيع"_s));
    shoot(u"sales_summary_figures"_s);
}

// Describes one sale by total, due and payment entries, with the cards expected from it as label,
// amount and per cent. An empty `expected` means that no card appears.
struct SplitCase {
    const char *name;
    double total;
    double due;
    QList<QVariantMap> entries;
    QList<SalesSummarySection::SplitCard> expected;
};

// Makes GoogleTest print the name of a failing case; it has to stay in the namespace of SplitCase
// to be found.
void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.name;
}

// One payment entry in the form a sale stores it: a map with the keys "method" and "amount".
QVariantMap paid(const QString &method, double amount)
{
    return {{u"method"_s, method}, {u"amount"_s, amount}};
}

class SalesSummarySplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SalesSummarySplitTest, TheSaleFallsIntoCashCreditAndCard)
{
    const SplitCase &c = GetParam();
    // Only the fields the split depends on are set; the rest keep their defaults.
    Sale sale;
    sale.id = u"S1"_s;
    sale.totalInPrimaryCurrency = c.total;
    sale.dueInPrimaryCurrency = c.due;
    sale.paymentMethods = c.entries;
    EXPECT_EQ(SalesSummarySection::_buildPaymentMethodsBreakdown(paymentSplitOf(sale)), c.expected);
}

// With no due, 999.6 paid of 1,000 still gives 1,000 cash, so the missing 0.4 forms no credit
// part. A due of 1,500 is capped at the total of 1,000. Card adds up 400 + 300 + 300 from three
// method names, in upper case Latin and in Arabic. A credit entry of 400 beside a due of 400 gives
// 400, not 800, because credit comes from the due. A total of -500 gives no card even with 500
// entered as cash.
INSTANTIATE_TEST_SUITE_P(
    SalesSummarySectionTest, SalesSummarySplitTest,
    ::testing::Values(
        SplitCase{"PaidJustShortWithNoDueIsWhollyCash", 1000, 0, {paid(u"cash"_s, 999.6)}, {{u"نقد"_s, 1000, 100}}},
        SplitCase{"NoEntriesIsCash", 1000, 0, {}, {{u"نقد"_s, 1000, 100}}},
        SplitCase{"ADueAboveTheTotalCountsTheTotalAsCredit", 1000, 1500, {}, {{u"آجل"_s, 1000, 100}}},
        SplitCase{"VisaBankAndQrAreCard",
                  1000,
                  0,
                  {paid(u"VISA"_s, 400), paid(u"بنك"_s, 300), paid(u"QR"_s, 300)},
                  {{u"كارد"_s, 1000, 100}}},
        SplitCase{"ACreditEntryAddsNothingBeyondTheDue",
                  1000,
                  400,
                  {paid(u"cash"_s, 600), paid(u"آجل"_s, 400)},
                  {{u"نقد"_s, 600, 60}, {u"آجل"_s, 400, 40}}},
        SplitCase{"ANegativeTotalIsNoCard", -500, 0, {paid(u"cash"_s, 500)}, {}}),
    [](const ::testing::TestParamInfo<SplitCase> &p) { return std::string(p.param.name); });

TEST_F(SalesSummarySectionTest, OnlyCreditSalesShowCreditAtAHundredPerCent)
{
    Sale s = saleOn(u"S1"_s, 3, 4000, 1000);
    // Nothing paid and the whole total due make this sale purely credit.
    s.paidInPrimaryCurrency = 0;
    s.dueInPrimaryCurrency = 4000;
    s.paymentMethods = {paid(u"آجل"_s, 4000)};
    store(s);
    // A negative total (an old correction) leaves the split standing.
    Sale negative = saleOn(u"S2"_s, 4, -250, 0);
    // With no entries this sale could only fall to cash, but its total of -250 must neither add a
    // cash part nor shift the 100.0% of credit.
    negative.paymentMethods = {};
    store(negative);
    open();
    EXPECT_EQ(splitTexts(), QStringList{u"آجل 4,000 د.ع 100.0%"_s});
}

TEST_F(SalesSummarySectionTest, AClientFilterMovesTheTilesAndGroupsButNotTheSplitWhichAddsUpToTheGrossSales)
{
    storeClient(u"C1"_s, u"علي"_s);
    storeClient(u"C2"_s, u"زينب"_s);
    Sale a = saleOn(u"S1"_s, 1, 10'000, 4'000, u"C1"_s);
    a.paymentMethods = {paid(u"card"_s, 10'000)};
    store(a);
    Sale b = saleOn(u"S2"_s, 2, 6'000, 2'000, u"C2"_s);
    // Paid and due add up to the total of 6,000, so this sale is split between cash and credit.
    b.paidInPrimaryCurrency = 4'000;
    b.dueInPrimaryCurrency = 2'000;
    b.paymentMethods = {paid(u"cash"_s, 4'000)};
    store(b);
    store(saleOn(u"S3"_s, 3, 3'000, 1'000));
    // A delivered online order paid on delivery counts as cash.
    storeOrder(u"O1"_s, iraqAt(QDate(2026, 5, 4), 12), 5'000, OrderStatus::delivered);
    open();
    controller->setGroupBy(GroupByOption::client);

    const QStringList split = splitTexts();
    // Cash is 4,000 from S2, 3,000 from S3 and 5,000 from the order. Of 24,000 in all, 12,000 is
    // 50.0%, 2,000 is 8.3% and 10,000 is 41.7%.
    EXPECT_EQ(split, (QStringList{u"نقد 12,000 د.ع 50.0%"_s, u"آجل 2,000 د.ع 8.3%"_s, u"كارد 10,000 د.ع 41.7%"_s}));
    EXPECT_DOUBLE_EQ(controller->totalGrossInPrimaryCurrency(), 24'000);
    // Adds up the unrounded amounts, so a payment lost or counted in two parts would show as a
    // difference from the gross sales.
    double sum = 0;
    for (const SalesSummarySection::SplitCard &card :
         SalesSummarySection::_buildPaymentMethodsBreakdown(controller->periodPaymentSplit()))
        sum += card.amount;
    EXPECT_DOUBLE_EQ(sum, controller->totalGrossInPrimaryCurrency());
    // Taken before the filter is set, so that the checks below compare the same report with and
    // without it.
    const QStringList tilesBefore = tileValues();
    const QStringList groupsBefore = groupNames();

    controller->setClientFilter(u"C1"_s);
    EXPECT_NE(tileValues(), tilesBefore);
    // Only S1 belongs to this client, so the gross falls from 24,000 to its 10,000.
    EXPECT_TRUE(tileValues().contains(u"إجمالي المبيعات: 10,000 د.ع"_s));
    EXPECT_NE(groupNames(), groupsBefore);
    EXPECT_EQ(groupNames(), QStringList{u"علي"_s});
    // The split is read again from the widgets and must equal the earlier texts: it covers the
    // whole period whichever client is chosen.
    EXPECT_EQ(splitTexts(), split);
}

} // namespace
} // namespace norvale::test
