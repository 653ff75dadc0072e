/*
 * Runs the supplier report repository against an embedded cloud and one machine's local store,
 * under a fake clock and a connection that can be switched. Suppliers and orders are written
 * straight to the cloud; report() then asks for November 2025, and kept() and keep() read or
 * replace the local entry for that same period. The tests follow one decision: a kept entry is
 * served or passed over by its age and the connection, otherwise the report is built from the
 * cloud and kept, and a failed build keeps nothing.
 */
#include "core/data/repo_test_fixture.h"

#include "features/purchase_orders/domain/purchase_order.h"
#include "features/reports/data/supplier_report_repository.h"
#include "shared/utils/shop_date_utils.h"
#include "support/drive.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

// 6 December 2025, 08:46:40 in Iraq.
constexpr std::int64_t kNow = 1'765'000'000'000;

class SupplierReportRepositoryTest : public ::testing::Test {
protected:
    static inline const QString kShop = QStringLiteral("owner1");

    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), QVariantMap{{u"ownerId"_s, kShop}}));
        repository = std::make_unique<SupplierReportRepository>(
            machine.database, *machine.local, *machine.sync, nullptr,
            RepositoryEnvironment{&machine.clock, &machine.connectivity});
    }

    // totalPaid is the sum ever paid to the supplier. It is written so that a test can tell it
    // apart from the payments of the period, which come from the orders.
    void putSupplier(const QString &id, const QString &name, double debt = 0, double totalPaid = 0)
    {
        Supplier s;
        s.name = name;
        s.debtInPrimaryCurrency = debt;
        s.totalPaidInPrimaryCurrency = totalPaid;
        s.createdAt = clock.now();
        s.updatedAt = clock.now();
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"suppliers"_s, id}), s.toFirestore()));
    }
    struct Line {
        QString productId;
        double cost;
    };
    // The total is set on its own and not summed from the lines, so a test can give an order of
    // 1000 lines that cost 10 and 20 and see which figure the report uses.
    void putOrder(const QString &id, const std::optional<QString> &supplierId, Timestamp at, double total, double paid,
                  QList<Line> lines = {{u"p1"_s, 100}}, PurchaseOrderStatus status = PurchaseOrderStatus::received)
    {
        PurchaseOrder o;
        o.orderNumber = u"PO-"_s + id;
        o.supplierId = supplierId.value_or(QString());
        o.status = status;
        o.orderDate = at;
        o.createdAt = at;
        o.updatedAt = at;
        o.shopId = kShop;
        o.totalAmount = total;
        o.totalInPrimaryCurrency = total;
        o.paidInPrimaryCurrency = paid;
        for (const Line &l : lines) {
            PurchaseOrderItem item;
            item.productId = l.productId;
            item.productName = u"منتج "_s + l.productId;
            item.quantity = 1;
            item.costPriceInPrimaryCurrency = l.cost;
            item.costPriceInTransactionCurrency = l.cost;
            o.items.append(item);
        }
        // An order without a supplier is written with the field missing, not with an empty string,
        // so the key is taken out after the conversion.
        QVariantMap doc = o.toFirestore();
        if (!supplierId)
            doc.remove(u"supplierId"_s);
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"purchase_orders"_s, id}), doc));
    }

    QList<SupplierReportModel> report() { return drive(repository->getSupplierReport(kShop, start, end), clock); }
    static const SupplierReportModel *rowNamed(const QList<SupplierReportModel> &rows, const QString &name)
    {
        for (const SupplierReportModel &r : rows)
            if (r.supplier.name == name)
                return &r;
        return nullptr;
    }
    // Looks under the id that the repository derives from the shop and the period, so the tests
    // reach the same entry as report() and do not depend on how the id is spelled.
    std::optional<QVariantMap> kept()
    {
        return machine.local->getSupplierReport(kShop, SupplierReportRepository::_generateReportId(kShop, start, end));
    }
    void keep(QVariantMap entry)
    {
        machine.local->saveSupplierReport(kShop, SupplierReportRepository::_generateReportId(kShop, start, end), entry);
    }
    // Builds an entry in the form the repository keeps: row maps under "reports" and the time of
    // building under "timestamp". Leaving out the time gives an entry whose age can't be known.
    static QVariantMap entryOf(const QString &supplierName, std::optional<Timestamp> at)
    {
        SupplierReportModel row;
        row.supplier.id = u"kept"_s;
        row.supplier.name = supplierName;
        QVariantMap entry{{u"reports"_s, QVariantList{row.toMap()}}};
        if (at)
            entry.insert(u"timestamp"_s, QVariant::fromValue(*at));
        return entry;
    }
    static QStringList namesOf(const QList<SupplierReportModel> &rows)
    {
        QStringList names;
        for (const SupplierReportModel &r : rows)
            names.append(r.supplier.name);
        return names;
    }

    // A second name for cloudClock. Binding it before cloudClock is constructed is allowed, as
    // nothing is read through it until later. The order of the next members matters too: the cloud
    // is built on the clock and the machine on the cloud.
    FakeClock &clock = cloudClock;
    FakeClock cloudClock{Timestamp::fromMillis(kNow)};
    SharedCloud cloud{cloudClock};
    Machine machine{cloud, kShop};
    std::unique_ptr<SupplierReportRepository> repository;
    // The period: 1 November 2025 00:00 Iraq to the whole of 30 November.
    QDate firstDay{2025, 11, 1};
    QDate lastDay{2025, 11, 30};
    Timestamp start = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(firstDay));
    Timestamp end = Timestamp::fromDateTime(ShopDateUtils::endOfDayIraq(lastDay));
    // The first instant after the period, 1 December 00:00 in Iraq. An order dated exactly here
    // belongs to the next period.
    Timestamp upper = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(lastDay.addDays(1)));
};

TEST_F(SupplierReportRepositoryTest, TheRowsOfThePeriodOnTheEmbeddedBackend)
{
    const Timestamp mid = start.addSeconds(10 * 86400);
    putSupplier(u"s1"_s, u"الرافدين"_s, 70000, 900000);
    putSupplier(u"s2"_s, u"بلا طلبات"_s, 5000, 1000);
    putSupplier(u"s3"_s, u"دجلة"_s);
    // s1: at the start (counted), at the upper bound (not), cancelled (nowhere), and p2 on two
    // orders at two costs, the later one's standing; o4 and o5 share a date: o4 (met first) wins.
    putOrder(u"o1"_s, u"s1"_s, start, 1000, 400, {{u"p1"_s, 10}, {u"p2"_s, 20}});
    // Were this order counted, it would show three times over: in the number of orders, in the
    // totals and as a cost of 99 for p1.
    putOrder(u"o2"_s, u"s1"_s, upper, 5000, 5000, {{u"p1"_s, 99}});
    putOrder(u"o3"_s, u"s1"_s, mid, 8000, 8000, {{u"p9"_s, 1}}, PurchaseOrderStatus::cancelled);
    // p3 stands on two lines of this one order, at 30 and 31, and again at 35 in o5 with the same
    // date. The cost met first, 30, is kept, so a later line replaces it when its date is later,
    // not when it is equal.
    putOrder(u"o4"_s, u"s1"_s, mid.addSeconds(3600), 2000, 100, {{u"p2"_s, 25}, {u"p3"_s, 30}, {u"p3"_s, 31}});
    putOrder(u"o5"_s, u"s1"_s, mid.addSeconds(3600), 3000, 0, {{u"p3"_s, 35}});
    // An order of no supplier document, and one without a supplier id: nowhere.
    putOrder(u"o6"_s, u"ghost"_s, mid, 4000, 0);
    putOrder(u"o7"_s, std::nullopt, mid, 4000, 0);

    const QList<SupplierReportModel> rows = report();
    ASSERT_EQ(namesOf(rows), (QStringList{u"الرافدين"_s, u"بلا طلبات"_s, u"دجلة"_s}));
    const SupplierReportModel &s1 = *rowNamed(rows, u"الرافدين"_s);
    // o1, o4 and o5 count: 1000 + 2000 + 3000 makes 6000 bought, and 400 + 100 + 0 makes 500 paid.
    EXPECT_EQ(s1.purchaseOrderCount, 3);
    EXPECT_DOUBLE_EQ(s1.totalPurchasesInPrimaryCurrency, 6000);
    // Paid on the period's orders, not the 900,000 ever paid.
    EXPECT_DOUBLE_EQ(s1.totalPaymentsInPrimaryCurrency, 500);
    // The outstanding amount is the debt on the supplier's own document. Worked out from the
    // period it would be 6000 - 500 = 5500.
    EXPECT_DOUBLE_EQ(s1.outstandingAmountInPrimaryCurrency, 70000);
    EXPECT_EQ(s1.firstPurchaseDate, start);
    EXPECT_EQ(s1.lastPurchaseDate, mid.addSeconds(3600));
    // o1 is dated 1 November 00:00 in Iraq, which is still 31 October 21:00 in UTC. One single
    // month here proves that months are cut by Iraq's calendar; by UTC, 1000 would land in
    // 2025-10.
    EXPECT_EQ(s1.monthlyPurchasesInPrimaryCurrency, (QMap<QString, double>{{u"2025-11"_s, 6000}}));
    ASSERT_EQ(s1.productCount, 3);
    EXPECT_EQ(s1.productDetails,
              (QList<SupplierProductDetail>{{u"p1"_s, u"منتج p1"_s, 10}, {u"p2"_s, u"منتج p2"_s, 25},
                                            {u"p3"_s, u"منتج p3"_s, 30}}));

    // A supplier without orders keeps a row with zeros, unset dates and its debt, so money owed
    // from before the period still shows.
    const SupplierReportModel &s2 = *rowNamed(rows, u"بلا طلبات"_s);
    EXPECT_EQ(s2.purchaseOrderCount, 0);
    EXPECT_EQ(s2.productCount, 0);
    EXPECT_DOUBLE_EQ(s2.totalPurchasesInPrimaryCurrency, 0);
    EXPECT_DOUBLE_EQ(s2.totalPaymentsInPrimaryCurrency, 0);
    EXPECT_DOUBLE_EQ(s2.outstandingAmountInPrimaryCurrency, 5000);
    EXPECT_FALSE(s2.firstPurchaseDate.has_value());
    EXPECT_FALSE(s2.lastPurchaseDate.has_value());
    EXPECT_TRUE(s2.monthlyPurchasesInPrimaryCurrency.isEmpty());
    EXPECT_EQ(rowNamed(rows, u"دجلة"_s)->purchaseOrderCount, 0);

    // What was built is kept, and reads back as it was built.
    const std::optional<QVariantMap> entry = kept();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->value(u"timestamp"_s).value<Timestamp>(), clock.now());
    // The rows go through toMap and fromMap on their way to the local store and back. The nested
    // parts are compared, the products, the dates and the months, since those are the easiest to
    // lose in a conversion.
    QList<SupplierReportModel> back;
    for (const QVariant &r : entry->value(u"reports"_s).toList())
        back.append(SupplierReportModel::fromMap(r.toMap()));
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back.at(0).productDetails, s1.productDetails);
    EXPECT_EQ(back.at(0).firstPurchaseDate, s1.firstPurchaseDate);
    EXPECT_EQ(back.at(0).monthlyPurchasesInPrimaryCurrency, s1.monthlyPurchasesInPrimaryCurrency);
    EXPECT_EQ(back.at(0).supplier.name, s1.supplier.name);
}

TEST_F(SupplierReportRepositoryTest, TheKeptReportIsServedByItsAgeAndTheConnection)
{
    putSupplier(u"s1"_s, u"من السحابة"_s);
    struct Case {
        const char *name;
        bool online;
        std::optional<std::int64_t> ageMillis;  // none: the entry has no timestamp
        bool keptServed;
    };
    // The limit of five minutes is exclusive: 299,000 ms is still fresh and 300,000 ms is not.
    // Offline the age plays no part, as there is nothing newer to be had, and an entry without a
    // timestamp counts as too old when online.
    const Case cases[] = {
        {"online, 4 min 59 s: served", true, 299'000, true},
        {"online, 5 min: built again", true, 300'000, false},
        {"offline, a day old: served", false, 86'400'000, true},
        {"offline, no timestamp: served", false, std::nullopt, true},
        {"online, no timestamp: ignored", true, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        machine.setOnline(c.online);
        // The entry is written anew in each pass, over whatever the case before it left, and its
        // age is counted back from the clock as it stands now.
        keep(entryOf(u"محفوظ"_s, c.ageMillis ? std::optional(clock.now().addMillis(-*c.ageMillis)) : std::nullopt));
        const QList<SupplierReportModel> rows = report();
        EXPECT_EQ(namesOf(rows), QStringList{c.keptServed ? u"محفوظ"_s : u"من السحابة"_s});
        const std::optional<QVariantMap> entry = kept();
        ASSERT_TRUE(entry.has_value());
        if (!c.keptServed) {
            // Replaced by the fresh report.
            EXPECT_EQ(entry->value(u"timestamp"_s).value<Timestamp>(), clock.now());
            EXPECT_EQ(entry->value(u"reports"_s).toList().at(0).toMap().value(u"supplier"_s).toMap().value(u"name"_s),
                      u"من السحابة"_s);
        }
    }
}

TEST_F(SupplierReportRepositoryTest, OfflineWithoutAKeptReportTheListIsEmptyAndNothingIsWritten)
{
    putSupplier(u"s1"_s, u"الرافدين"_s);
    machine.setOnline(false);
    // Keeping an empty list here would do lasting harm: offline it would be served at whatever
    // age, as if the shop had no suppliers.
    EXPECT_TRUE(report().isEmpty());
    EXPECT_FALSE(kept().has_value());
}

TEST_F(SupplierReportRepositoryTest, AReportThatCannotBeBuiltIsAnErrorAndIsNotKept)
{
    putSupplier(u"s1"_s, u"الرافدين"_s);
    putOrder(u"o1"_s, u"s1"_s, start, 1000, 0);
    // A line without its product's name can't be read.
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"purchase_orders"_s, u"bad"_s}),
                                         {{u"supplierId"_s, u"s1"_s},
                                          {u"orderDate"_s, QVariant::fromValue(start.addSeconds(60))},
                                          {u"items"_s, QVariantList{QVariantMap{{u"productId"_s, u"p1"_s}}}}}));
    EXPECT_THROW(report(), AppError);
    EXPECT_FALSE(kept().has_value());

    // The cloud unreachable while the machine believes it is online: the fallback fails too.
    norvale::waitFor(cloud.trusted().deleteDocument(
        CloudPath::fromSegments({u"shops"_s, kShop, u"purchase_orders"_s, u"bad"_s})));
    // This cuts the cloud off without telling the machine's connectivity, so the repository takes
    // the online path and the read itself fails. setOnline(false) would have led to the empty list
    // instead.
    machine.context.setOffline(true);
    try {
        report();
        // Without this line a report that came back normally would pass the test, as the check of
        // the message sits in the catch block.
        ADD_FAILURE() << "a failed read gave a report";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), SupplierReportRepository::kFailed);
    }
    EXPECT_FALSE(kept().has_value());
    machine.context.setOffline(false);
    // The same call succeeds once the cloud answers again, so the failures before it have left
    // nothing that stands in its way.
    EXPECT_EQ(report().size(), 1);
    EXPECT_TRUE(kept().has_value());
}

TEST_F(SupplierReportRepositoryTest, ReportIdsDifferForInstantsAMicrosecondApart)
{
    const QString id = SupplierReportRepository::_generateReportId(kShop, start, end);
    EXPECT_TRUE(id.startsWith(u"supplier_report_"_s));
    // The prefix has 16 characters and the part that tells periods apart has 10, whatever the
    // shop's name or the dates.
    EXPECT_EQ(id.size(), 16 + 10);
    EXPECT_EQ(id, SupplierReportRepository::_generateReportId(kShop, start, end));
    const Timestamp later = Timestamp::fromMicros(end.toMicros() + 1);
    EXPECT_NE(id, SupplierReportRepository::_generateReportId(kShop, start, later));
    // Start, end and shop each have to change the id by themselves. If one of them dropped out, or
    // the instants were cut to milliseconds, two reports would share one entry and the second
    // would be answered with the first one's rows.
    EXPECT_NE(id, SupplierReportRepository::_generateReportId(kShop, Timestamp::fromMicros(start.toMicros() + 1), end));
    EXPECT_NE(id, SupplierReportRepository::_generateReportId(u"other"_s, start, end));
}

} // namespace
} // namespace norvale::test
