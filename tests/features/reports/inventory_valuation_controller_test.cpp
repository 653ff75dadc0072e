// The inventory valuation: its figures and warnings as one table over the edge cases, the run
// guard and the last request winning, and both exports read back by outside readers.

#include "inventory_valuation_harness.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "support/xlsx_read_back.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

using test::ValuationData;
using Type = InventoryMovementType;

// What the table expects of one product in the report. The average is the value divided by the
// quantity, or 0 where the stock is worth nothing.
struct ExpectedEntry {
    QString id;
    int quantity;
    double value;
    double average;
    // The unit costs of the layer list, in its order.
    QList<double> layerCosts;
};

// One row of the table, filled by position, so a new field or another order here has to be
// followed in every case.
struct ValuationCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters and
    // digits.
    const char *name;
    QList<Product> products;
    QList<CostLayer> layers;
    QList<InventoryMovement> movements;
    // In the order of the report's products, since the test compares by index. Products the report
    // leaves out get no entry.
    QList<ExpectedEntry> entries;
    // The warnings are compared as whole texts, so a change of wording or of a number in them
    // shows up here and in reconciliation.
    QStringList zeroCost;
    QStringList reconciliation;
};

Product withVariants(Product p)
{
    p.hasVariants = true;
    return p;
}

// Stock without variants counts as it stands, and layers only give it a price. Products with
// variants are the other way round: their quantity is the sum of their layer units, here 4 + 2 = 6
// despite a stock of 40, and the value is 4 x 100 + 2 x 130 = 660. Layers with no units left are
// skipped.
QList<ValuationCase> valuationCases()
{
    const auto P = [](const QString &id, const QString &name, int stock, std::optional<double> cost = std::nullopt) {
        return ValuationData::product(id, name, stock, cost);
    };
    // The arguments are the product, the units left, the unit cost and the time. The time sets the
    // age: in TwoLayersOldestFirst the layer at 1000 is listed second but comes first in the
    // result, and 3 x 1000 + 2 x 1500 = 6000.
    const auto L = &ValuationData::layer;
    // Movements do not change the value here, only the consistency check: layer units plus the
    // recounts are compared with the stock. Recounts of -1 and -2 bring 8 layer units to the 5 in
    // stock, so no warning follows. The adjustment of -7 is not part of that sum.
    const auto M = &ValuationData::movement;
    // When the layers hold more than the stock, the surplus comes off the oldest. When they hold
    // less, the rest takes the product's cost price: 3 x 100 + 2 x 120 = 540 for 5 units, an
    // average of 108. The text about a missing cost is for stock with neither layers nor a price;
    // a layer at cost 0 is valued at 0 without that text.
    return {
        {"NoStockAnywhere", {P(u"a"_s, u"A"_s, 0, 500.0), P(u"b"_s, u"B"_s, -3, 500.0)}, {L(u"b"_s, 0, 100, 1)}, {}, {}, {}, {}},
        {"StockWithoutLayersAtItsCost", {P(u"a"_s, u"مسامير"_s, 10, 2500.0)}, {}, {}, {{u"a"_s, 10, 25000, 2500, {}}}, {}, {}},
        {"StockWithoutLayersOrCost",
         {P(u"a"_s, u"مفك"_s, 4, std::nullopt), P(u"b"_s, u"شريط"_s, 2, 0.0)},
         {},
         {},
         {{u"a"_s, 4, 0, 0, {}}, {u"b"_s, 2, 0, 0, {}}},
         {u"مفك (ID: a) - Stock: 4, No cost layers."_s, u"شريط (ID: b) - Stock: 2, No cost layers."_s},
         {}},
        {"TwoLayersOldestFirst",
         {P(u"a"_s, u"A"_s, 5, 900.0)},
         {L(u"a"_s, 2, 1500, 2000), L(u"a"_s, 3, 1000, 1000)},
         {},
         {{u"a"_s, 5, 6000, 1200, {1000, 1500}}},
         {},
         {}},
        {"AZeroCostLayerTakesTheProductCost", {P(u"a"_s, u"A"_s, 2, 800.0)}, {L(u"a"_s, 2, 0, 1)}, {},
         {{u"a"_s, 2, 1600, 800, {800}}}, {}, {}},
        {"AZeroCostLayerWithoutProductCost", {P(u"a"_s, u"A"_s, 2)}, {L(u"a"_s, 2, 0, 1)}, {}, {{u"a"_s, 2, 0, 0, {0}}}, {}, {}},
        {"LayersAboveTheStockCountOnlyTheNewestUnits",
         {P(u"a"_s, u"علبة"_s, 5, 100.0)},
         {L(u"a"_s, 8, 100, 1)},
         {},
         {{u"a"_s, 5, 500, 100, {100}}},
         {},
         {u"علبة (ID: a) - Stock: 5, Layer Qty Sum: 8, Net Movements Delta: 0, Adjusted Layers: 8. Data inconsistency detected."_s}},
        {"TheOldestLayerIsTheOneTakenOff",
         {P(u"a"_s, u"A"_s, 5, 100.0)},
         {L(u"a"_s, 4, 100, 1), L(u"a"_s, 4, 200, 2)},
         {M(u"a"_s, Type::recount, -3)},
         // 3 units come off the 100 layer: 1 x 100 + 4 x 200.
         {{u"a"_s, 5, 900, 180, {100, 200}}},
         {},
         {}},
        {"RecountsThatExplainTheLayersGiveNoWarning",
         {P(u"a"_s, u"علبة"_s, 5, 100.0)},
         {L(u"a"_s, 8, 100, 1)},
         {M(u"a"_s, Type::recount, -1), M(u"a"_s, Type::recount, -2), M(u"a"_s, Type::adjustmentOut, -7)},
         {{u"a"_s, 5, 500, 100, {100}}},
         {},
         {}},
        {"VariantsAreValuedAtTheirLayerUnits",
         {withVariants(P(u"v"_s, u"قميص"_s, 40, 50.0))},
         {L(u"v"_s, 4, 100, 1), L(u"v"_s, 2, 130, 2), L(u"v"_s, 0, 999, 3)},
         {M(u"v"_s, Type::recount, 2)},
         {{u"v"_s, 6, 660, 110, {100, 130}}},
         {},
         {u"قميص (ID: v) - Stock: 40, Layer Qty Sum: 6, Net Movements Delta: 2, Adjusted Layers: 8. Data inconsistency detected."_s}},
        {"VariantsWithoutLiveLayersAreLeftOut", {withVariants(P(u"v"_s, u"V"_s, 9, 50.0))}, {L(u"v"_s, 0, 100, 1)}, {}, {}, {}, {}},
        {"UnitsNoLayerCoversTakeTheCostPrice",
         {P(u"a"_s, u"A"_s, 5, 120.0)},
         {L(u"a"_s, 3, 100, 1)},
         {},
         {{u"a"_s, 5, 540, 108, {100}}},
         {},
         {u"A (ID: a) - Stock: 5, Layer Qty Sum: 3, Net Movements Delta: 0, Adjusted Layers: 3. Data inconsistency detected."_s}},
        {"ProductsWithoutIdsLeaveNoTrace", {[] { Product p = ValuationData::product(u"x"_s, u"X"_s, 4); p.id.reset(); return p; }()}, {}, {}, {}, {}, {}},
    };
}

class InventoryValuationControllerTableTest : public ::testing::TestWithParam<ValuationCase> {};

TEST_P(InventoryValuationControllerTableTest, ValuesEveryProductAndWarnsAsTheTableSays)
{
    const ValuationCase &c = GetParam();
    // The controller takes its movements as shared constant objects, so the plain values of the
    // table are wrapped first.
    InventoryValuationController::Movements movements;
    for (const InventoryMovement &m : c.movements)
        movements.append(std::make_shared<const InventoryMovement>(m));
    // The report is built directly from the lists, with no sources or clock involved. None of the
    // checked figures depends on the time, so an empty one is passed.
    const auto built = InventoryValuationController::buildReport(c.products, c.layers, movements, QDateTime());
    const InventoryValuationReport &r = built.report;
    // Stops the test on a wrong count, because the loop below indexes the report by the table's
    // entries.
    ASSERT_EQ(r.products.size(), c.entries.size());
    // The expected totals are summed from the table itself, so a case does not have to state them.
    double total = 0;
    int units = 0;
    for (qsizetype i = 0; i < c.entries.size(); ++i) {
        const ExpectedEntry &e = c.entries.at(i);
        const ProductValuation &p = r.products.at(i);
        SCOPED_TRACE(e.id.toStdString());
        EXPECT_EQ(p.productId, e.id);
        EXPECT_EQ(p.quantity, e.quantity);
        EXPECT_DOUBLE_EQ(p.totalValue, e.value);
        EXPECT_DOUBLE_EQ(p.averageCost, e.average);
        QList<double> costs;
        for (const CostLayerSummary &l : p.costLayers)
            costs.append(l.unitCost);
        // Compares the number and the order of the layers as well as their costs, after a cost of
        // 0 has been replaced by the product's price where there is one.
        EXPECT_EQ(costs, e.layerCosts);
        total += e.value;
        units += e.quantity;
    }
    EXPECT_DOUBLE_EQ(r.totalValue, total);
    EXPECT_EQ(r.totalQuantity, units);
    EXPECT_EQ(r.productCount, c.entries.size());
    // A report without products must not carry an empty category either.
    if (c.entries.isEmpty()) {
        EXPECT_TRUE(r.categories.isEmpty());
    }
    EXPECT_EQ(built.zeroCostProducts, c.zeroCost);
    EXPECT_EQ(built.reconciliationIssues, c.reconciliation);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, InventoryValuationControllerTableTest, ::testing::ValuesIn(valuationCases()),
                         [](const ::testing::TestParamInfo<ValuationCase> &valuation) {
                             // Shows the case's own name in the test output instead of its index.
                             return std::string(valuation.param.name);
                         });

TEST(InventoryValuationControllerTest, CategoriesTakeTheNamedIdTheLowerCasedNameOrNone)
{
    // The first product knows its category's id but not its name, and the second knows both. The
    // report has to find the name across products, so the first one shows it as well.
    Product a = ValuationData::product(u"a"_s, u"A"_s, 1, 10.0);
    a.categoryId = u"c1"_s;
    Product b = ValuationData::product(u"b"_s, u"B"_s, 2, 10.0);
    b.categoryId = u"c1"_s;
    b.category = u"عدد يدوية"_s;
    Product c = ValuationData::product(u"c"_s, u"C"_s, 3, 10.0);
    // With a name but no id, the id is made from the name in lower case with an underscore for the
    // space: "Hand Tools" becomes "hand_tools".
    c.category = u"Hand Tools"_s;
    Product d = ValuationData::product(u"d"_s, u"D"_s, 4, 10.0);
    const auto built = InventoryValuationController::buildReport({a, b, c, d}, {}, {}, QDateTime());
    const InventoryValuationReport &r = built.report;
    ASSERT_EQ(r.categories.size(), 3);
    EXPECT_EQ(r.categories.at(0).categoryId, u"c1"_s);
    EXPECT_EQ(r.categories.at(0).categoryName, u"عدد يدوية"_s);
    EXPECT_EQ(r.categories.at(0).productCount, 2);
    // Both products under c1 go into one category: 1 + 2 units, worth 10 each, make 3 units and
    // 30.
    EXPECT_EQ(r.categories.at(0).totalQuantity, 3);
    EXPECT_DOUBLE_EQ(r.categories.at(0).totalValue, 30);
    EXPECT_EQ(r.products.at(0).categoryName, u"عدد يدوية"_s);
    // The lookup returns a pointer, so it is checked before the next line dereferences it.
    ASSERT_NE(r.category(u"hand_tools"_s), nullptr);
    EXPECT_EQ(r.category(u"hand_tools"_s)->categoryName, u"Hand Tools"_s);
    ASSERT_NE(r.category(u"uncategorized"_s), nullptr);
    EXPECT_EQ(r.category(u"uncategorized"_s)->categoryName, u"بدون فئة"_s);
    EXPECT_EQ(r.products.at(3).categoryName, u"بدون فئة"_s);
}

TEST(InventoryValuationControllerTest, TheUnitIsTheSaleThenPurchaseThenStockUnit)
{
    Product a = ValuationData::product(u"a"_s, u"A"_s, 1, 10.0);
    a.saleUnit = u"علبة"_s;
    a.purchaseUnit = u"كرتون"_s;
    Product b = ValuationData::product(u"b"_s, u"B"_s, 1, 10.0);
    // An empty sale unit counts as missing, and the purchase unit takes its place.
    b.saleUnit = QString();
    b.purchaseUnit = u"كرتون"_s;
    Product c = ValuationData::product(u"c"_s, u"C"_s, 1, 10.0);
    c.unit = u"قطعة"_s;
    Product d = ValuationData::product(u"d"_s, u"D"_s, 1, 10.0);
    d.unit = QString();
    // The last product gets a layer because the unit is carried into the layer summaries too, and
    // its absence has to be seen there as well.
    const auto r = InventoryValuationController::buildReport({a, b, c, d}, {ValuationData::layer(u"d"_s, 1, 5, 1)}, {},
                                                             QDateTime())
                       .report;
    EXPECT_EQ(r.products.at(0).unit, std::optional<QString>(u"علبة"_s));
    EXPECT_EQ(r.products.at(1).unit, std::optional<QString>(u"كرتون"_s));
    EXPECT_EQ(r.products.at(2).unit, std::optional<QString>(u"قطعة"_s));
    // An empty stock unit ends as no unit at all, not as an empty text.
    EXPECT_FALSE(r.products.at(3).unit.has_value());
    EXPECT_FALSE(r.products.at(3).costLayers.at(0).unit.has_value());
}

class InventoryValuationControllerRunTest : public ::testing::Test {
protected:
    // 10:15 in Iraq on 12 March 2026, which is 07:15 UTC; the name of the exported file is built
    // from it.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Timestamp::fromMillis(1'773'299'700'000));
    ValuationData data;
};

TEST_F(InventoryValuationControllerRunTest, AnUnforcedRunWhileOneGoesOnDoesNothingAForcedOneRuns)
{
    data.products = {ValuationData::product(u"a"_s, u"A"_s, 2, 100.0)};
    // Set before the controller is built, because its constructor starts the first run at once.
    data.holdReads = true;
    InventoryValuationController controller(data.sources(clock), u"shop1"_s);
    EXPECT_TRUE(controller.state().isLoading);
    ASSERT_EQ(data.gates.size(), 1);
    // This returns although the gate is still closed, which shows that the unforced call ends
    // without joining or repeating the run. The count of reads stays at 1.
    waitFor(controller.generateReport());
    EXPECT_EQ(data.productReads, 1);
    // Started without waiting for it, since this run stops at its own gate and waiting here would
    // never end.
    startDetached(controller.generateReport(true), u"forced"_s);
    EXPECT_EQ(data.productReads, 2);
    ASSERT_EQ(data.gates.size(), 2);

    // The first run ends last, with a catalogue that changed meanwhile: the newer request wins.
    data.gates.at(1)->open();
    ASSERT_TRUE(test::processEventsUntil([&] { return !controller.state().isLoading; }));
    EXPECT_DOUBLE_EQ(controller.state().report->totalValue, 200);
    // Nine units at 100 would give 900, so a total that stays at 200 tells the kept report from
    // one built on the changed catalogue.
    data.products = {ValuationData::product(u"a"_s, u"A"_s, 9, 100.0)};
    data.gates.at(0)->open();
    test::drainEvents();
    EXPECT_DOUBLE_EQ(controller.state().report->totalValue, 200);
}

TEST_F(InventoryValuationControllerRunTest, ARunAfterAFailureClearsTheErrorAndAResultAfterDisposalIsDropped)
{
    data.products = {ValuationData::product(u"a"_s, u"A"_s, 2, 100.0)};
    data.failProducts = true;
    InventoryValuationController controller(data.sources(clock), u"shop1"_s);
    ASSERT_TRUE(test::processEventsUntil([&] { return !controller.state().isLoading; }));
    // The state carries the controller's own message and not the text of the failure underneath.
    EXPECT_EQ(controller.state().errorMessage, std::optional<QString>(InventoryValuationController::kError));
    EXPECT_FALSE(controller.state().report.has_value());

    data.failProducts = false;
    // Holds the retry open, so the state between its start and its result can be looked at:
    // loading, with the old error already cleared.
    data.holdReads = true;
    startDetached(controller.generateReport(true), u"retry"_s);
    EXPECT_TRUE(controller.state().isLoading);
    EXPECT_FALSE(controller.state().errorMessage.has_value());
    // The failed run was not held, so the last gate is the retry's.
    data.gates.back()->open();
    ASSERT_TRUE(test::processEventsUntil([&] { return !controller.state().isLoading; }));
    EXPECT_DOUBLE_EQ(controller.state().report->totalValue, 200);
    EXPECT_FALSE(controller.state().errorMessage.has_value());

    // A failure keeps the report behind the error.
    data.holdReads = false;
    data.failProducts = true;
    // The wait ends normally even though the read fails: the failure ends up in the state and is
    // not thrown at the caller.
    waitFor(controller.generateReport(true));
    EXPECT_TRUE(controller.state().errorMessage.has_value());
    EXPECT_DOUBLE_EQ(controller.state().report->totalValue, 200);

    data.failProducts = false;
    data.holdReads = true;
    // The constructor starts a held run, and the controller is destroyed before that run can
    // finish. Opening the gate then resumes it with no controller left to write to.
    auto gone = std::make_unique<InventoryValuationController>(data.sources(clock), u"shop1"_s);
    gone.reset();
    data.gates.back()->open();
    test::drainEvents();
    // There is no state left to compare; getting this far without a crash is the result.
    SUCCEED() << "the run ended without its controller";
}

TEST_F(InventoryValuationControllerRunTest, TheCsvGoesToDownloadsWithTheMarkNoFinalLineFeedAndSafeCells)
{
    // The quotes and the comma in the name would split or break the row if the cell were not
    // quoted.
    Product a = ValuationData::product(u"a"_s, u"رز \"عنبر\", 5 كغم"_s, 3, 1000.0);
    a.barcode = u"2000000000011"_s;
    // Two awkward cells in one product. A name that starts with an equals sign would be run as a
    // formula by a spreadsheet, so an apostrophe goes in front. The price with three decimals
    // gives 2 x 333.335 = 666.67.
    Product b = ValuationData::product(u"b"_s, u"=SUM(A1:A9)"_s, 2, 333.335);
    data.products = {a, b};
    InventoryValuationController controller(data.sources(clock), u"shop1"_s);
    ASSERT_TRUE(test::processEventsUntil([&] { return controller.state().report.has_value(); }));
    controller.exportReportToCSV();
    // 10:15:00 in Iraq for 07:15:00 UTC.
    QFile file(QDir(data.downloads()).filePath(u"inventory_valuation_20260312_101500.csv"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // These three bytes are the UTF-8 byte order mark.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.endsWith('\n'));

    QProcess reader;
    // The file goes through Python's csv module, so the quoting is judged by a reader other than
    // the app's own code. Its utf-8-sig encoding removes the mark, and the empty newline setting
    // leaves line ends to the csv module.
    reader.start(test::pythonProgram(),
                 {u"-c"_s,
                  u"import csv,json,sys\nwith open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                  "    print(json.dumps(list(csv.reader(f))))"_s,
                  file.fileName()});
    ASSERT_TRUE(reader.waitForFinished(60000));
    // Adds what Python wrote to its error output, since the exit code alone would not say what
    // went wrong.
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 3);
    QStringList header;
    for (const QJsonValue &v : rows.at(0).toArray())
        header.append(v.toString());
    EXPECT_EQ(header, InventoryValuationController::exportHeaders());
    const QJsonArray first = rows.at(1).toArray();
    // Seven cells show that the comma inside the name did not open another column, and make the
    // indexes below valid.
    ASSERT_EQ(first.size(), 7);
    EXPECT_EQ(first.at(1).toString(), a.name);
    EXPECT_EQ(first.at(2).toString(), u"2000000000011"_s);
    EXPECT_EQ(first.at(3).toString(), u"بدون فئة"_s);
    EXPECT_EQ(first.at(4).toString(), u"3"_s);
    EXPECT_EQ(first.at(5).toString(), u"1000.00"_s);
    EXPECT_EQ(first.at(6).toString(), u"3000.00"_s);
    const QJsonArray second = rows.at(2).toArray();
    ASSERT_EQ(second.size(), 7);
    EXPECT_EQ(second.at(1).toString(), u"'=SUM(A1:A9)"_s);
    // A product without a barcode keeps its column with an empty cell, so the later columns stay
    // in place.
    EXPECT_EQ(second.at(2).toString(), QString());
    EXPECT_EQ(second.at(6).toString(), u"666.67"_s);
}

TEST_F(InventoryValuationControllerRunTest, WithoutAReportBothExportsThrowAndWriteNothing)
{
    // Keeps the first run from finishing, so the controller has no report while the exports are
    // tried.
    data.holdReads = true;
    InventoryValuationController controller(data.sources(clock), u"shop1"_s);
    // Both exports are wrapped as plain calls, so the same check runs for each and the result of
    // the second is ignored.
    for (const auto &run : {std::function<void()>([&] { controller.exportReportToCSV(); }),
                            std::function<void()>([&] { controller.exportReportToExcel(); })}) {
        try {
            run();
            // Reached only when the export returns normally, which must fail the test.
            ADD_FAILURE() << "no exception";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), InventoryValuationController::kNoReport);
        }
    }
    // The downloads folder may be missing or may exist without files; both mean nothing was
    // written.
    EXPECT_FALSE(QDir(data.downloads()).exists() && !QDir(data.downloads()).isEmpty());
    // Lets the held run go on, so it is not left suspended when the test ends.
    data.gates.back()->open();
}

TEST_F(InventoryValuationControllerRunTest, TheSpreadsheetHasItsSheetHeadersWholeQuantitiesAndTwoDecimalTexts)
{
    // A price with one decimal shows the padding: 1250.5 has to come out as 1250.50, and 3 x
    // 1250.5 as 3751.50.
    Product a = ValuationData::product(u"a"_s, u"مطرقة"_s, 3, 1250.5);
    a.barcode = u"2000000000028"_s;
    data.products = {a};
    InventoryValuationController controller(data.sources(clock), u"shop1"_s);
    ASSERT_TRUE(test::processEventsUntil([&] { return controller.state().report.has_value(); }));
    // This path is given as the dialog's answer, so the export writes there without a window being
    // shown.
    const QString target = data.folder.filePath(u"chosen.xlsx"_s);
    *data.dialogAnswer = target;
    ASSERT_TRUE(controller.exportReportToExcel());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject book = test::readWithOpenpyxl(file.readAll(), data.folder);
    EXPECT_EQ(book[u"sheets"_s].toArray().at(0).toString(), u"تقييم المخزون"_s);
    QStringList headers;
    // Spreadsheet cells count from 1: row 1 holds the headers and row 2 the first product.
    for (int c = 1; c <= 7; ++c)
        headers.append(test::xlsxCell(book, 1, c)[u"value"_s].toString());
    EXPECT_EQ(headers, InventoryValuationController::exportHeaders());
    EXPECT_EQ(test::xlsxCell(book, 2, 2)[u"value"_s].toString(), u"مطرقة"_s);
    // The quantity is stored as a whole number, while the two amounts after it are stored as texts
    // to keep both decimals.
    EXPECT_EQ(test::xlsxCell(book, 2, 5)[u"type"_s].toString(), u"int"_s);
    EXPECT_EQ(test::xlsxCell(book, 2, 5)[u"value"_s].toInt(), 3);
    EXPECT_EQ(test::xlsxCell(book, 2, 6)[u"value"_s].toString(), u"1250.50"_s);
    EXPECT_EQ(test::xlsxCell(book, 2, 7)[u"value"_s].toString(), u"3751.50"_s);

    // Without a path from the dialog the export returns false; unlike a missing report, that is
    // not an exception.
    data.dialogAnswer->reset();
    EXPECT_FALSE(controller.exportReportToExcel());
}

} // namespace
} // namespace norvale
