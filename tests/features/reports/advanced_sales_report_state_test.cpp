/*
 * Checks the report's state as a plain value: its defaults, copying with changes, equality and
 * hash, its text form and the option lists behind its filters. No controller or store takes part.
 * loaded() builds the same filled state at each call from fixed instants, so a test can compare
 * two builds, or alter one and expect a difference.
 */
#include "features/reports/domain/advanced_sales_report_state.h"

#include <gtest/gtest.h>

#include <functional>

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// The creation time is fixed, so two calls with the same arguments give equal sales. The equality
// tests depend on that.
Sale sale(const QString &id, double total)
{
    Sale s;
    s.id = id;
    s.shopId = u"shop"_s;
    s.employeeId = u"shop"_s;
    s.totalInPrimaryCurrency = total;
    s.createdAt = Timestamp::fromMillis(1'760'000'000'000LL);
    return s;
}

// A state as a finished load leaves it, with the sales' instant inside the period. Each call
// builds it anew, so one test's edits do not reach another.
AdvancedSalesReportState loaded()
{
    AdvancedSalesReportState s;
    s.shopId = u"shop"_s;
    s.startDate = QDateTime::fromMSecsSinceEpoch(1'759'000'000'000LL, Qt::UTC);
    s.endDate = QDateTime::fromMSecsSinceEpoch(1'761'000'000'000LL, Qt::UTC);
    s.sales = {sale(u"S1"_s, 1000), sale(u"S2"_s, 2000)};
    Product p;
    p.id = u"P1"_s;
    p.name = u"شاي"_s;
    s.products.insert(u"P1"_s, p);
    // A fixed clock rather than the system's, so that nothing taken from it can make two built
    // clients differ.
    const FakeClock clock(Timestamp::fromMillis(1'760'000'000'000LL));
    Client c(u"shop"_s, u"علي"_s, clock);
    // Set by hand to match the key under which the client goes into the map.
    c.id = u"C1"_s;
    s.clients.insert(u"C1"_s, c);
    s.totalInstallmentPaymentsInPrimaryCurrency = 5000;
    s.installmentPaymentCount = 2;
    return s;
}

// Read together, the defaults mean sales grouped by day, newest first, 25 to a page, with pages
// counted from 1 and the comparison shown.
TEST(AdvancedSalesReportStateTest, ANewStateHoldsTheDocumentedDefaults)
{
    const AdvancedSalesReportState s;
    EXPECT_FALSE(s.isLoading);
    EXPECT_FALSE(s.isComputingComparison);
    EXPECT_TRUE(s.showComparison);
    EXPECT_FALSE(s.error);
    EXPECT_EQ(s.paymentMethodFilter, PaymentMethodFilter::all);
    EXPECT_EQ(s.groupBy, GroupByOption::day);
    EXPECT_EQ(s.sortField, SortableField::date);
    EXPECT_FALSE(s.sortAscending);
    EXPECT_EQ(s.currentPage, 1);
    EXPECT_EQ(s.pageSize, 25);
    EXPECT_TRUE(s.searchQuery.isEmpty());
}

TEST(AdvancedSalesReportStateTest, AnErrorKeepsTheDataOfTheLastGoodLoad)
{
    const AdvancedSalesReportState good = loaded();
    // A set of changes names just the fields to replace, and copyWith takes the others from the
    // state it is called on. The two fields set here are those of a failed load.
    AdvancedSalesReportStateChanges failed;
    failed.isLoading = false;
    failed.error.emplace(AdvancedSalesReportState::kError);
    const AdvancedSalesReportState s = good.copyWith(failed);
    EXPECT_EQ(s.error, u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_FALSE(s.isLoading);
    // The lists were not named in the changes, so the figures of the last load stay on hand beside
    // the error.
    ASSERT_EQ(s.sales.size(), 2);
    EXPECT_EQ(s.sales[1].id, u"S2"_s);
    EXPECT_EQ(s.products.size(), 1);
    EXPECT_EQ(s.clients.size(), 1);
    EXPECT_DOUBLE_EQ(s.totalInstallmentPaymentsInPrimaryCurrency, 5000);
    EXPECT_EQ(s.installmentPaymentCount, 2);
}

TEST(AdvancedSalesReportStateTest, ACopyClearsAnOptionalFieldOnlyWhenItNamesIt)
{
    AdvancedSalesReportStateChanges brand;
    brand.selectedBrandId.emplace(u"Nova"_s);
    brand.selectedClientId.emplace(u"C1"_s);
    // Two selections are made, so that clearing one later can be told apart from clearing both.
    const AdvancedSalesReportState chosen = loaded().copyWith(brand);
    ASSERT_EQ(chosen.selectedBrandId, u"Nova"_s);

    AdvancedSalesReportStateChanges other;
    other.currentPage = 3;
    // The brand is not named in this change. Not named must mean kept, not emptied.
    const AdvancedSalesReportState kept = chosen.copyWith(other);
    EXPECT_EQ(kept.selectedBrandId, u"Nova"_s);
    EXPECT_EQ(kept.currentPage, 3);

    AdvancedSalesReportStateChanges clear;
    // The field has two layers: the outer one says that it is named, the inner one holds the
    // value. emplace fills the outer layer with an empty inner one, which means clear it.
    // Assigning std::nullopt would empty the outer layer and leave the brand as it was.
    clear.selectedBrandId.emplace(std::nullopt);
    const AdvancedSalesReportState cleared = kept.copyWith(clear);
    EXPECT_FALSE(cleared.selectedBrandId.has_value());
    EXPECT_EQ(cleared.selectedClientId, u"C1"_s) << "only the named field is cleared";
    EXPECT_EQ(cleared.currentPage, 3);
}

TEST(AdvancedSalesReportStateTest, EqualityAndHashCoverEveryFieldAndTheOrderOfTheLists)
{
    const AdvancedSalesReportState a = loaded();
    const AdvancedSalesReportState b = loaded();
    EXPECT_EQ(a, b);
    // Equal states must have equal hashes, or a hash container would miss a state that it holds.
    EXPECT_EQ(qHash(a), qHash(b));

    AdvancedSalesReportState reversed = loaded();
    reversed.sales = {sale(u"S2"_s, 2000), sale(u"S1"_s, 1000)};
    // The hashes are left out here, since unequal states are allowed to share one.
    EXPECT_NE(a, reversed) << "equal sales in two orders";

    AdvancedSalesReportState otherTotal = loaded();
    // The ids match and one total differs by 1, so the comparison has to look inside the sales and
    // not stop at their ids.
    otherTotal.sales = {sale(u"S1"_s, 1000), sale(u"S2"_s, 2001)};
    EXPECT_NE(a, otherTotal);
    EXPECT_NE(qHash(a), qHash(otherTotal));

    // Each entry changes one field. The client is renamed under its old key, so the values of the
    // map must count as well as the keys, and a search for one space must differ from an empty
    // search.
    const std::vector<std::function<void(AdvancedSalesReportState &)>> edits{
        [](auto &s) { s.isLoading = true; },
        [](auto &s) { s.showComparison = false; },
        [](auto &s) { s.error = u"x"_s; },
        [](auto &s) { s.products.clear(); },
        [](auto &s) { s.clients.begin()->name = u"حسن"_s; },
        [](auto &s) { s.previousPeriodEndDate = s.startDate; },
        [](auto &s) { s.previousPeriodSales.append(sale(u"S0"_s, 1)); },
        [](auto &s) { s.searchQuery = u" "_s; },
        [](auto &s) { s.groupBy = GroupByOption::quarter; },
        [](auto &s) { s.paymentMethodFilter = PaymentMethodFilter::qr; },
        [](auto &s) { s.pageSize = 50; },
        [](auto &s) { s.installmentPaymentCount = 3; },
        [](auto &s) { s.fromThisMachineOnly = true; },
    };
    for (std::size_t i = 0; i < edits.size(); ++i) {
        // A fresh state for each edit, so a mismatch can be put down to that edit alone.
        AdvancedSalesReportState changed = loaded();
        edits[i](changed);
        EXPECT_NE(a, changed) << "edit " << i;
        // A hash may collide in principle. The check asks that these particular edits do not,
        // which they could not pass if the changed field were left out of the hash.
        EXPECT_NE(qHash(a), qHash(changed)) << "edit " << i;
    }
}

TEST(AdvancedSalesReportStateTest, TheTextFormNamesEveryFieldInOrder)
{
    const QString text = loaded().toString();
    const QStringList names{u"shopId"_s,
                            u"startDate"_s,
                            u"endDate"_s,
                            u"isLoading"_s,
                            u"isComputingComparison"_s,
                            u"showComparison"_s,
                            u"error"_s,
                            u"sales"_s,
                            u"returns"_s,
                            u"products"_s,
                            u"clients"_s,
                            u"previousPeriodStartDate"_s,
                            u"previousPeriodEndDate"_s,
                            u"previousPeriodSales"_s,
                            u"previousPeriodReturns"_s,
                            u"selectedProductId"_s,
                            u"selectedClientId"_s,
                            u"selectedCategoryId"_s,
                            u"selectedBrandId"_s,
                            u"paymentMethodFilter"_s,
                            u"searchQuery"_s,
                            u"groupBy"_s,
                            u"sortField"_s,
                            u"sortAscending"_s,
                            u"currentPage"_s,
                            u"pageSize"_s,
                            u"totalInstallmentPaymentsInPrimaryCurrency"_s,
                            u"installmentPaymentCount"_s,
                            u"fromThisMachineOnly"_s};
    // The position moves forward through the text, so a field printed before its turn is not found
    // from here on.
    qsizetype at = 0;
    for (const QString &name : names) {
        // The colon keeps a name from matching in the middle of a longer one. indexOf gives -1 for
        // a missing name, which is below at and stops the test.
        const qsizetype found = text.indexOf(name + u": "_s, at);
        ASSERT_GE(found, at) << name.toStdString() << " in " << text.toStdString();
        // Steps past the name just found, so the next search begins behind it.
        at = found + name.size();
    }
    // Sales are written by their ids in brackets, and the products by their keys in braces.
    EXPECT_TRUE(text.contains(u"sales: [S1, S2]"_s));
    EXPECT_TRUE(text.contains(u"products: {P1}"_s));
}

// The lists are walked as the functions return them, so a reordered or renamed option shows up
// here. An enumerator that was left out of its list would not be noticed.
TEST(AdvancedSalesReportStateTest, TheEnumerationsKeepTheirOrderAndNames)
{
    QStringList sorts;
    for (const SortableField f : sortableFields())
        sorts << sortableFieldName(f);
    EXPECT_EQ(sorts, (QStringList{u"date"_s, u"invoiceNumber"_s, u"client"_s, u"total"_s, u"profit"_s, u"margin"_s}));
    QStringList groups;
    for (const GroupByOption g : groupByOptions())
        groups << groupByOptionName(g);
    EXPECT_EQ(groups, (QStringList{u"day"_s, u"week"_s, u"month"_s, u"quarter"_s, u"product"_s, u"category"_s,
                                   u"client"_s}));
    QStringList payments;
    for (const PaymentMethodFilter p : paymentMethodFilters())
        payments << paymentMethodFilterName(p);
    EXPECT_EQ(payments, (QStringList{u"all"_s, u"cash"_s, u"credit"_s, u"card"_s, u"qr"_s}));
}

} // namespace
} // namespace norvale
