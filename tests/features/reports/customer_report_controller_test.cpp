/*
 * Drives CustomerReportController with rows and errors that the tests push by hand, so no
 * repository or cloud takes part. Harness hands the controller a new stream for each period it
 * asks for and records that period; a test then pushes a list into the latest stream and reads the
 * controller's state. Sorting, searching and the type menu act on rows already pushed, without
 * opening another stream.
 */
#include "features/reports/application/customer_report_controller.h"
#include "features/reports/data/customer_report_repository.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const Timestamp kNow = Timestamp::fromMillis(1'765'000'000'000);

CustomerReportModel row(const QString &id, const QString &name, double sales = 0)
{
    CustomerReportModel m;
    m.client = Client(u"SHOP"_s, name);
    m.client.id = id;
    m.totalSalesInPrimaryCurrency = sales;
    return m;
}

// Reads each row's optional id without a check, so every row passed in needs one.
QStringList idsOf(const QList<CustomerReportModel> &rows)
{
    QStringList out;
    for (const CustomerReportModel &r : rows)
        out.append(*r.client.id);
    return out;
}

// A controller over streams the test feeds by hand.
struct Harness {
    // The function holds this Harness by address, so a Harness must stay where it was built. It
    // also keeps a share of each stream, which lets a test push into one the controller has
    // already left.
    Harness()
        : controller(
              u"SHOP"_s,
              [this](Timestamp start, Timestamp end) {
                  opened.append({start, end});
                  streams.append(std::make_shared<CustomerReportStream>());
                  return streams.last();
              },
              clock)
    {
    }
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kNow);
    QList<std::pair<Timestamp, Timestamp>> opened;
    QList<std::shared_ptr<CustomerReportStream>> streams;
    // Declared last because members are built in this order: the controller opens its first stream
    // while it is being built, and that call appends to opened and streams.
    CustomerReportController controller;
};

TEST(CustomerReportControllerTest, StartsWithTheThirtyDaysBeforeNow)
{
    Harness h;
    ASSERT_EQ(h.opened.size(), 1);
    EXPECT_EQ(h.opened[0].second, kNow);
    // 30 days of 86,400 seconds are 2,592,000 seconds.
    EXPECT_EQ(h.opened[0].first, kNow.addSeconds(-2'592'000));
    EXPECT_EQ(h.controller.state().status, CustomerReportStatus::loading);
    EXPECT_EQ(h.controller.sortOption(), CustomerSortOption::nameAsc);
}

TEST(CustomerReportControllerTest, EachSortOption)
{
    Harness h;
    // The names of a and b run against their ids, so a sort by id can't pass for a sort by name.
    // The rows are pushed once and each option reorders them.
    CustomerReportModel a = row(u"a"_s, u"b"_s, 300), b = row(u"b"_s, u"a"_s, 100), c = row(u"c"_s, u"c"_s, 200);
    a.profitInPrimaryCurrency = 1, b.profitInPrimaryCurrency = 3, c.profitInPrimaryCurrency = 2;
    a.profitMarginPercentage = 2, b.profitMarginPercentage = 1, c.profitMarginPercentage = 3;
    a.salesCount = 3, b.salesCount = 2, c.salesCount = 1;
    a.averagePurchaseValueInPrimaryCurrency = 1, b.averagePurchaseValueInPrimaryCurrency = 2,
    c.averagePurchaseValueInPrimaryCurrency = 3;
    a.customerLifetimeValueInPrimaryCurrency = 3, b.customerLifetimeValueInPrimaryCurrency = 1,
    c.customerLifetimeValueInPrimaryCurrency = 2;
    a.daysSinceFirstPurchase = 2, b.daysSinceFirstPurchase = 3, c.daysSinceFirstPurchase = 1;
    h.streams.last()->push({a, b, c});
    const QList<std::pair<CustomerSortOption, QStringList>> cases{
        {CustomerSortOption::nameAsc, {u"b"_s, u"a"_s, u"c"_s}},
        {CustomerSortOption::nameDesc, {u"c"_s, u"a"_s, u"b"_s}},
        {CustomerSortOption::salesDesc, {u"a"_s, u"c"_s, u"b"_s}},
        {CustomerSortOption::salesAsc, {u"b"_s, u"c"_s, u"a"_s}},
        {CustomerSortOption::profitDesc, {u"b"_s, u"c"_s, u"a"_s}},
        {CustomerSortOption::profitMarginDesc, {u"c"_s, u"a"_s, u"b"_s}},
        {CustomerSortOption::purchaseCountDesc, {u"a"_s, u"b"_s, u"c"_s}},
        {CustomerSortOption::avgPurchaseDesc, {u"c"_s, u"b"_s, u"a"_s}},
        {CustomerSortOption::lifeTimeValueDesc, {u"a"_s, u"c"_s, u"b"_s}},
        {CustomerSortOption::longevityDesc, {u"b"_s, u"a"_s, u"c"_s}},
    };
    // Ties the table to the options on offer: an eleventh option fails here until this test is
    // extended.
    ASSERT_EQ(customerSortOptions().size(), 10);
    for (const auto &[option, ids] : cases) {
        h.controller.setSortOption(option);
        EXPECT_EQ(idsOf(h.controller.state().reports), ids) << customerSortKey(option).toStdString();
    }
    EXPECT_EQ(customerSortLabel(CustomerSortOption::longevityDesc), u"عمر العميل (تنازلي)"_s);
}

TEST(CustomerReportControllerTest, NamesInCodeOrderLatinBeforeArabic)
{
    Harness h;
    // By character code Z (U+005A) comes before a (U+0061), and both come before the Arabic
    // letters. A locale-aware compare would put alpha before Zed.
    h.streams.last()->push({row(u"ar"_s, u"أحمد"_s), row(u"lo"_s, u"alpha"_s), row(u"up"_s, u"Zed"_s)});
    EXPECT_EQ(idsOf(h.controller.state().reports), (QStringList{u"up"_s, u"lo"_s, u"ar"_s}));
}

TEST(CustomerReportControllerTest, SearchByPhoneNameAndAddress)
{
    Harness h;
    CustomerReportModel phone = row(u"p"_s, u"Sara"_s);
    phone.client.phoneNumber = u"07701234567"_s;
    CustomerReportModel spaced = row(u"s"_s, u"Abu Ali"_s);
    CustomerReportModel plain = row(u"n"_s, u"ali"_s);
    plain.client.phoneNumber = u"0780 111 2222"_s;
    CustomerReportModel street = row(u"a"_s, u"Omar"_s);
    street.client.address = u"Karrada ALI street"_s;
    h.streams.last()->push({phone, spaced, plain, street});

    // Spaces in the query don't matter for a phone number: 0770 123 4567 finds the stored
    // 07701234567.
    h.controller.setFilterText(u"0770 123 4567"_s);
    EXPECT_EQ(idsOf(h.controller.state().reports), (QStringList{u"p"_s}));
    // No digits: names and addresses only, the leading space kept.
    h.controller.setFilterText(u" ali"_s);
    // Row n is left out because its name has no space before "ali". Its phone number must not
    // bring it in either: a query without digits shrinks to an empty string, which every phone
    // number contains.
    EXPECT_EQ(idsOf(h.controller.state().reports), (QStringList{u"s"_s, u"a"_s}));
    // Sorted by name in code order: "Abu Ali", "Omar", "ali".
    h.controller.setFilterText(u"ALI"_s);
    EXPECT_EQ(idsOf(h.controller.state().reports), (QStringList{u"s"_s, u"a"_s, u"n"_s}));
    h.controller.setFilterText(QString());
    EXPECT_EQ(h.controller.state().reports.size(), 4);
}

TEST(CustomerReportControllerTest, TheTypeMenu)
{
    Harness h;
    CustomerReportModel vip = row(u"v"_s, u"v"_s);
    vip.client.clientType = ClientType::vip;
    CustomerReportModel wholesale = row(u"w"_s, u"w"_s);
    wholesale.client.clientType = ClientType::wholesale;
    // The third row has no type set and is found under "normal".
    h.streams.last()->push({vip, wholesale, row(u"n"_s, u"n"_s)});
    h.controller.setCategoryFilter(u"vip"_s);
    EXPECT_EQ(idsOf(h.controller.state().reports), (QStringList{u"v"_s}));
    h.controller.setCategoryFilter(u"normal"_s);
    EXPECT_EQ(idsOf(h.controller.state().reports), (QStringList{u"n"_s}));
    h.controller.setCategoryFilter(std::nullopt);
    EXPECT_EQ(h.controller.state().reports.size(), 3);
}

TEST(CustomerReportControllerTest, ANewPeriodCancelsTheOldStream)
{
    Harness h;
    // Held on its own because streams.last() is the new stream after the date change.
    const std::shared_ptr<CustomerReportStream> old = h.streams.last();
    h.controller.setDateRange(kNow.addSeconds(-100), kNow);
    EXPECT_EQ(old->listenerCount(), 0);
    EXPECT_FALSE(old->isFollowingSales());
    // A list arriving late from the old period must not end the loading state of the new one.
    old->push({row(u"late"_s, u"late"_s)});
    EXPECT_EQ(h.controller.state().status, CustomerReportStatus::loading);
    EXPECT_TRUE(h.controller.state().reports.isEmpty());
    h.streams.last()->push({row(u"new"_s, u"new"_s)});
    EXPECT_EQ(idsOf(h.controller.state().reports), (QStringList{u"new"_s}));
}

TEST(CustomerReportControllerTest, AnErrorThenAListShowsTheTableAgain)
{
    Harness h;
    h.streams.last()->push({row(u"a"_s, u"a"_s)});
    h.streams.last()->pushError(std::make_exception_ptr(std::runtime_error("offline")));
    EXPECT_EQ(h.controller.state().status, CustomerReportStatus::error);
    // The state carries the controller's fixed message, not the exception's own text.
    EXPECT_EQ(h.controller.state().error, CustomerReportController::kLoadError);
    EXPECT_EQ(h.controller.state().allReports.size(), 1) << "the lists are kept";
    h.streams.last()->push({row(u"b"_s, u"b"_s)});
    EXPECT_EQ(h.controller.state().status, CustomerReportStatus::loaded);
    EXPECT_FALSE(h.controller.state().error.has_value());
    EXPECT_EQ(idsOf(h.controller.state().reports), (QStringList{u"b"_s}));
}

TEST(CustomerReportControllerTest, TheRetryRerunsThePeriod)
{
    Harness h;
    const Timestamp start = kNow.addSeconds(-5000);
    h.controller.setDateRange(start, kNow.addSeconds(-10));
    h.streams.last()->pushError(std::make_exception_ptr(std::runtime_error("x")));
    h.controller.retry();
    // The three are the first 30 days, the chosen period and the retry, which repeats the chosen
    // period and not the first one.
    ASSERT_EQ(h.opened.size(), 3);
    EXPECT_EQ(h.opened[2].first, start);
    EXPECT_EQ(h.opened[2].second, kNow.addSeconds(-10));
    EXPECT_EQ(h.controller.state().status, CustomerReportStatus::loading);
}

} // namespace
} // namespace norvale::test
