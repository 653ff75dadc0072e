// The stock movement report: the builder and the display names as tables, the reason labels and
// references, the window, the newer fetch winning, and both exports read back by outside readers.

#include "features/reports/application/stock_movement_controller.h"

#include "inventory_valuation_harness.h"

#include "core/base/async.h"
#include "support/xlsx_read_back.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

using Type = InventoryMovementType;

// 2026-03-12 10:15 in Iraq.
constexpr qint64 kNow = 1'773'299'700'000;

// The zone is a fixed offset of 10800 seconds, UTC+3, so the result doesn't depend on the
// machine's own time zone. For example, iraq(2026, 3, 1, 0, 0) is 21:00 UTC on 28 February.
qint64 iraq(int year, int month, int day, int h, int m, int s = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(h, m, s, ms), QTimeZone(10800)).toMSecsSinceEpoch();
}

// Sets just the fields the builder and label cases need. The id joins product and change, so
// product a with -3 becomes "a-3", and two entries with the same product and change would share an
// id.
StockMovementEntry entry(const QString &productId, Type type, int change, qint64 at = kNow)
{
    StockMovementEntry e;
    e.id = productId + QString::number(change);
    e.productId = productId;
    e.type = type;
    e.quantityChange = change;
    e.timestamp = Timestamp::fromMillis(at);
    return e;
}

// One row of the builder table. Decrease is a positive magnitude although the entries carry
// negative changes, and net is increase minus decrease.
struct BuilderCase {
    const char *name;
    QList<StockMovementEntry> entries;
    int movements, increase, decrease, net;
    QStringList productOrder;
    QList<Type> typeOrder;
};

class StockMovementReportBuilderTest : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(StockMovementReportBuilderTest, SumsAndGroupsAsTheTableSays)
{
    StockMovementReportBuilder builder = StockMovementReport::builder();
    for (const StockMovementEntry &e : GetParam().entries)
        builder.addMovement(e);
    // Built once, after the last entry is added, so the totals and both groupings describe the
    // same set of entries.
    const StockMovementReport r = builder.build();
    EXPECT_EQ(r.totalMovements, GetParam().movements);
    EXPECT_EQ(r.totalIncrease, GetParam().increase);
    EXPECT_EQ(r.totalDecrease, GetParam().decrease);
    EXPECT_EQ(r.netChange, GetParam().net);
    QStringList products;
    for (const auto &g : r.movementsByProduct)
        products.append(g.first);
    // List equality is order sensitive, so this checks the sequence of the groups as well as which
    // products have one. In the first case product a appears twice but must yield a single group,
    // ahead of b.
    EXPECT_EQ(products, GetParam().productOrder);
    QList<Type> types;
    for (const auto &g : r.movementsByType)
        types.append(g.first);
    EXPECT_EQ(types, GetParam().typeOrder);
}

// In the first case +5 comes in and 2 + 3 goes out, giving increase 5, decrease 5 and net 0 over
// three movements. A zero change adds to neither sum but still counts as a movement and still
// opens its product and type groups. The names become part of the GoogleTest test names, so they
// must be unique and hold just letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, StockMovementReportBuilderTest,
    ::testing::Values(
        BuilderCase{"InAndOutCancel",
                    {entry(u"a"_s, Type::purchase, 5), entry(u"b"_s, Type::sale, -2), entry(u"a"_s, Type::sale, -3)},
                    3, 5, 5, 0, {u"a"_s, u"b"_s}, {Type::purchase, Type::sale}},
        BuilderCase{"AZeroChangeCountsAndMovesNoSum", {entry(u"a"_s, Type::recount, 0)}, 1, 0, 0, 0, {u"a"_s}, {Type::recount}},
        BuilderCase{"AnEmptyWindow", {}, 0, 0, 0, 0, {}, {}}),
    [](const ::testing::TestParamInfo<BuilderCase> &c) { return std::string(c.param.name); });

// A missing product stands for an id that couldn't be looked up. The variant id has two distinct
// blank states, no value and a present but empty string, and the table covers both.
struct NameCase {
    const char *name;
    std::optional<Product> product;
    QString productId;
    std::optional<QString> variantId;
    QString expected;
};

class StockMovementDisplayNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(StockMovementDisplayNameTest, NamesTheProductAndItsVariant)
{
    // The map is keyed by variant id, as the lookup expects. The red variant has both attributes
    // and a SKU, so its case proves that attributes win; the bare one has just a SKU and proves
    // the fallback.
    QHash<QString, ProductVariant> variants;
    ProductVariant red;
    red.id = u"v-red"_s;
    red.attributes = {{u"اللون"_s, u"red"_s}, {u"المقاس"_s, u"L"_s}};
    red.sku = u"SH-R"_s;
    ProductVariant bare;
    bare.id = u"v-bare"_s;
    bare.sku = u"SH-1"_s;
    variants.insert(*red.id, red);
    variants.insert(*bare.id, bare);
    InventoryMovement m;
    m.productId = GetParam().productId;
    m.variantId = GetParam().variantId;
    // Null tells displayName that the product is unknown. Otherwise the pointer refers into the
    // test parameter, which outlives the call.
    const Product *p = GetParam().product ? &*GetParam().product : nullptr;
    EXPECT_EQ(StockMovementController::displayName(m, p, variants), GetParam().expected);
}

// The id must stay "shirt", since the name cases and the window test refer to the product by it.
Product shirt()
{
    return test::ValuationData::product(u"shirt"_s, u"Shirt"_s, 3);
}

// An unknown product id is cut to eight characters and an unknown variant id to six:
// "abcdefghij0123456789" shows as "abcdefgh…" and variant "abcdefghij" as "abcdef…". The ellipsis
// is added even when nothing was cut, as with "abc". Attribute values are joined with an Arabic
// comma and their keys are dropped. An empty variant id counts as no variant, not as one that
// wasn't found.
INSTANTIATE_TEST_SUITE_P(
    Names, StockMovementDisplayNameTest,
    ::testing::Values(NameCase{"Unknown", std::nullopt, u"abc"_s, std::nullopt, u"منتج غير معروف (abc…)"_s},
                      NameCase{"UnknownLongId", std::nullopt, u"abcdefghij0123456789"_s, std::nullopt,
                               u"منتج غير معروف (abcdefgh…)"_s},
                      NameCase{"Attributes", shirt(), u"shirt"_s, u"v-red"_s, u"Shirt — red، L"_s},
                      NameCase{"Sku", shirt(), u"shirt"_s, u"v-bare"_s, u"Shirt — SH-1"_s},
                      NameCase{"NotFound", shirt(), u"shirt"_s, u"abcdefghij"_s, u"Shirt — متغير (abcdef…)"_s},
                      NameCase{"EmptyVariantId", shirt(), u"shirt"_s, QString(), u"Shirt"_s}),
    [](const ::testing::TestParamInfo<NameCase> &c) { return std::string(c.param.name); });

// The reason code is matched case sensitively, so "Damage" falls back to the plain decrease label.
// It refines typeDescription alone; csvLabel keeps the generic wording.
TEST(StockMovementEntryTest, ReasonsLabelDownwardAdjustmentsAndTheSaleIsTheReference)
{
    StockMovementEntry e = entry(u"a"_s, Type::adjustmentOut, -1);
    e.reasonCode = u"damage"_s;
    EXPECT_EQ(e.typeDescription(), u"إتلاف (تالف)"_s);
    EXPECT_EQ(e.csvLabel(), u"تعديل سلبي"_s);
    e.reasonCode = u"Damage"_s;
    EXPECT_EQ(e.typeDescription(), u"تعديل (نقص)"_s);
    e.reasonCode = u"expired"_s;
    EXPECT_EQ(e.typeDescription(), u"إتلاف (منتهي الصلاحية)"_s);
    // The reason "expired" is still set here, which shows that an upward adjustment ignores it.
    e.type = Type::adjustmentIn;
    EXPECT_EQ(e.typeDescription(), u"تعديل (زيادة)"_s);
    EXPECT_EQ(e.csvLabel(), u"تعديل إيجابي"_s);
    EXPECT_EQ(e.reference(), u"-"_s);
    e.relatedPurchaseOrderId = u"po1"_s;
    e.relatedSaleId = u"s1"_s;
    // With both ids present the sale wins over the purchase order; with neither, the reference was
    // a dash.
    EXPECT_EQ(e.reference(), u"s1"_s);
}

// The controller reads its data through functions backed by the members below, so a test changes
// what the next fetch sees by assigning to them. Those functions capture the fixture, so the
// controller must not outlive it; each test keeps it as a local.
class StockMovementControllerTest : public ::testing::Test {
protected:
    // Ids come from a counter, so they are unique within a test. Each movement starts from a stock
    // of 10 on its own, so before plus change equals after, but successive movements don't form a
    // running balance.
    InventoryMovement movement(const QString &productId, Type type, int change, qint64 at)
    {
        InventoryMovement m;
        m.id = u"m"_s + QString::number(++ids);
        m.productId = productId;
        m.type = type;
        m.quantityChange = change;
        m.stockBefore = 10;
        m.stockAfter = 10 + change;
        m.timestamp = Timestamp::fromMillis(at);
        return m;
    }
    StockMovementController::Sources sources()
    {
        StockMovementController::Sources s;
        s.movements = [this](QString) -> QCoro::Task<StockMovementController::Movements> {
            ++movementReads;
            // The list is copied before any suspension, so a fetch held at its gate later returns
            // what was stored when it began, even if the test has replaced the list meanwhile.
            const QList<InventoryMovement> now = movements;
            // Each held read gets its own gate, appended in call order, so gates.at(0) belongs to
            // the first fetch and gates.at(1) to the second. The coroutine keeps a share of the
            // gate while it waits.
            if (hold) {
                auto gate = std::make_shared<test::ReadGate>();
                gates.append(gate);
                co_await qCoro(gate.get(), &test::ReadGate::opened);
            }
            StockMovementController::Movements out;
            for (const InventoryMovement &m : now)
                out.append(std::make_shared<const InventoryMovement>(m));
            co_return out;
        };
        s.products = [this](QString) -> QCoro::Task<QList<Product>> {
            QList<Product> copy = products;
            co_return copy;
        };
        s.variants = [this](QString productId, QString) -> QCoro::Task<QList<ProductVariant>> {
            // Recorded before the failure check, so a read that fails is still counted as
            // attempted.
            variantReads.append(productId);
            // Thrown inside a coroutine, so the error reaches the caller when it awaits the task,
            // not at the call itself.
            if (failingVariants.contains(productId))
                throw std::runtime_error("variants unreadable");
            // A product with no stored variants gives an empty list rather than an error.
            QList<ProductVariant> copy = variantsOf.value(productId);
            co_return copy;
        };
        s.clock = clock;
        // The service is looked up on each call, so a test can swap files.files and affect later
        // exports. Ownership stays with the harness.
        s.files = [this]() -> FileExportService * { return files.files.get(); };
        return s;
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Timestamp::fromMillis(kNow));
    QList<InventoryMovement> movements;
    QList<Product> products;
    QHash<QString, QList<ProductVariant>> variantsOf;
    QSet<QString> failingVariants;
    QStringList variantReads;
    bool hold = false;
    int movementReads = 0;
    int ids = 0;
    QList<std::shared_ptr<test::ReadGate>> gates;
    test::ValuationData files;
};

TEST_F(StockMovementControllerTest, TheWindowHoldsItsBoundsAndTheEntriesTheirProducts)
{
    Product tea = test::ValuationData::product(u"tea"_s, u"شاي"_s, 10);
    tea.barcode = u"2000000000011"_s;
    tea.category = u"مشروبات"_s;
    tea.saleUnit = u"علبة"_s;
    products = {tea, shirt()};
    ProductVariant red;
    red.id = u"v-red"_s;
    red.attributes = {{u"اللون"_s, u"red"_s}};
    variantsOf.insert(u"shirt"_s, {red});
    // This product is missing from the product list and its variant read throws as well; the
    // report must still arrive with fallback names.
    failingVariants.insert(u"broken"_s);
    const qint64 start = iraq(2026, 3, 1, 0, 0);
    // The last millisecond of 14 March in Iraq. Both bounds are inclusive, so movements exactly at
    // start and end stay, while those one millisecond outside are dropped: seven movements become
    // five.
    const qint64 end = iraq(2026, 3, 14, 23, 59, 59, 999);
    movements = {movement(u"tea"_s, Type::sale, -1, start), movement(u"tea"_s, Type::purchase, 6, end),
                 movement(u"tea"_s, Type::sale, -1, start - 1), movement(u"tea"_s, Type::sale, -1, end + 1),
                 movement(u"shirt"_s, Type::sale, -2, iraq(2026, 3, 5, 12, 0)),
                 movement(u"broken"_s, Type::sale, -1, iraq(2026, 3, 6, 12, 0)),
                 movement(u"shirt"_s, Type::returnIn, 1, iraq(2026, 3, 7, 12, 0))};
    // The indexes follow the order of the list above: 4 is the shirt sale, 5 the unknown product,
    // 6 the shirt return.
    movements[4].variantId = u"v-red"_s;
    movements[5].variantId = u"vvvvvvvv1"_s;
    movements[6].variantId = u"v-red"_s;
    StockMovementController controller(sources(), u"shop1"_s);
    EXPECT_FALSE(controller.state().report.has_value());
    StockMovementFilter filter;
    // The same instants expressed in UTC, so the window has to compare moments rather than
    // calendar dates.
    filter.startDate = QDateTime::fromMSecsSinceEpoch(start, QTimeZone::utc());
    filter.endDate = QDateTime::fromMSecsSinceEpoch(end, QTimeZone::utc());
    // Changing the filter starts the fetch by itself; the test never calls fetchStockMovements and
    // just waits for the report.
    controller.updateFilter(filter);
    ASSERT_TRUE(test::processEventsUntil([&] { return controller.state().report.has_value(); }));
    const StockMovementReport &r = *controller.state().report;
    ASSERT_EQ(r.totalMovements, 5);
    EXPECT_EQ(r.movements.first().timestamp, Timestamp::fromMillis(end));
    EXPECT_EQ(r.movements.last().timestamp, Timestamp::fromMillis(start));
    EXPECT_EQ(r.movements.first().barcode, std::optional<QString>(u"2000000000011"_s));
    EXPECT_EQ(r.movements.first().category, u"مشروبات"_s);
    EXPECT_EQ(r.movements.first().unit, std::optional<QString>(u"علبة"_s));
    // No user was set on the movement, so the entry carries this placeholder.
    EXPECT_EQ(r.movements.first().userId, u"N/A"_s);
    QStringList names;
    for (const StockMovementEntry &e : r.movements)
        names.append(e.productName);
    // Newest first: tea at the end bound, the shirt return on the 7th, the unknown product on the
    // 6th, the shirt sale on the 5th, tea at the start bound.
    EXPECT_EQ(names, (QStringList{u"شاي"_s, u"Shirt — red"_s, u"منتج غير معروف (broken…) — متغير (vvvvvv…)"_s,
                                  u"Shirt — red"_s, u"شاي"_s}));
    // Variants only for products that moved by variant, each once.
    variantReads.sort();
    // Sorted beforehand so the order of the reads doesn't matter. Tea moved without a variant and
    // so must not appear.
    EXPECT_EQ(variantReads, (QStringList{u"broken"_s, u"shirt"_s}));
    // By product in order of first appearance, each newest first.
    ASSERT_EQ(r.movementsByProduct.size(), 3);
    EXPECT_EQ(r.movementsByProduct.at(0).first, u"tea"_s);
    EXPECT_EQ(r.movementsByProduct.at(1).first, u"shirt"_s);
    EXPECT_EQ(r.movementsByProduct.at(1).second.first().type, Type::returnIn);
    // In: 6 tea and 1 returned shirt. Out: 1 tea, 2 shirts and 1 of the unknown product.
    EXPECT_EQ(r.totalIncrease, 7);
    EXPECT_EQ(r.totalDecrease, 4);
}

TEST_F(StockMovementControllerTest, ANewerFetchSupersedesAnOlderOne)
{
    // Must be set before the fetches start, since each read checks it once on entry.
    hold = true;
    movements = {movement(u"a"_s, Type::sale, -1, kNow - 3'600'000)};
    StockMovementController controller(sources(), u"shop1"_s);
    startDetached(controller.fetchStockMovements(), u"first"_s);
    // Replaced between the two fetches so their results differ: the first holds one movement, the
    // second two. The total then tells which fetch produced the report.
    movements = {movement(u"a"_s, Type::sale, -1, kNow - 3'600'000), movement(u"b"_s, Type::sale, -1, kNow - 60'000)};
    startDetached(controller.fetchStockMovements(), u"second"_s);
    ASSERT_EQ(gates.size(), 2);
    // The gates open in reverse order, so the newer fetch finishes while the older one is still
    // waiting.
    gates.at(1)->open();
    ASSERT_TRUE(test::processEventsUntil([&] { return controller.state().report.has_value(); }));
    EXPECT_EQ(controller.state().report->totalMovements, 2);
    gates.at(0)->open();
    test::drainEvents();
    // The older fetch has now completed with its single movement; a total of 1 here would mean it
    // had overwritten the newer report.
    EXPECT_EQ(controller.state().report->totalMovements, 2);
    EXPECT_FALSE(controller.state().isLoading);
}

TEST_F(StockMovementControllerTest, TheCsvIsSafeInIraqTimeAndNamedAfterTheWindow)
{
    // The leading minus calls for protection against being read as a formula, and the quotes and
    // comma call for CSV quoting, so one name exercises both.
    Product odd = test::ValuationData::product(u"odd"_s, u"-علبة \"كبيرة\", حمراء"_s, 3);
    products = {odd};
    InventoryMovement late = movement(u"odd"_s, Type::adjustmentOut, -2, QDateTime(QDate(2026, 3, 11), QTime(22, 30), QTimeZone::utc()).toMSecsSinceEpoch());
    late.reasonCode = u"damage"_s;
    late.relatedSaleId = u"s,1 \"x\""_s;
    movements = {late, movement(u"odd"_s, Type::purchase, 5, kNow - 86'400'000 * 3)};
    StockMovementController controller(sources(), u"shop1"_s);
    // Without a report the export returns false, leaves the loading flag clear and doesn't even
    // create the folder.
    EXPECT_FALSE(controller.exportReportToCSV());
    EXPECT_FALSE(controller.state().isLoading);
    EXPECT_FALSE(QDir(files.folder.filePath(u"Documents"_s)).exists());

    waitFor(controller.fetchStockMovements());
    ASSERT_TRUE(controller.exportReportToCSV());
    EXPECT_FALSE(controller.state().errorMessage.has_value());
    // No filter was set, so both dates are the clock's day in Iraq, 12 March, even though one
    // exported movement dates from the 9th.
    const QString path = QDir(files.folder.filePath(u"Documents"_s)).filePath(u"حركة_المخزون_20260312_إلى_20260312.csv"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding and show the
    // Arabic text correctly.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.endsWith('\n'));
    QProcess reader;
    // Python's csv module is an independent parser, so a quoting mistake shows up as wrong fields.
    // The utf-8-sig codec strips the byte order mark, and json.dumps escapes non-ASCII text, so
    // the console encoding can't spoil the output.
    reader.start(test::pythonProgram(),
                 {u"-c"_s,
                  u"import csv,json,sys\nwith open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                  "    print(json.dumps(list(csv.reader(f))))"_s,
                  path});
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    // One header row and two movements, newest first.
    ASSERT_EQ(rows.size(), 3);
    const QJsonArray first = rows.at(1).toArray();
    ASSERT_EQ(first.size(), 7);
    // 22:30 UTC is 01:30 the next day in Iraq.
    EXPECT_EQ(first.at(0).toString(), u"2026-03-12 01:30"_s);
    // The apostrophe in front makes a spreadsheet treat the name as text; the quotes and comma
    // come back unchanged.
    EXPECT_EQ(first.at(1).toString(), u"'-علبة \"كبيرة\", حمراء"_s);
    EXPECT_EQ(first.at(2).toString(), u"تعديل سلبي"_s);
    EXPECT_EQ(first.at(3).toString(), u"s,1 \"x\""_s);
    // The quantity also begins with a minus but gets no apostrophe, so it remains a number.
    EXPECT_EQ(first.at(6).toString(), u"-2"_s);
    EXPECT_EQ(rows.at(2).toArray().at(3).toString(), u"-"_s);

    // A chosen 1st to 14th names the file after those Iraq dates.
    StockMovementFilter filter;
    filter.startDate = QDateTime::fromMSecsSinceEpoch(iraq(2026, 3, 1, 0, 0), QTimeZone::utc());
    filter.endDate = QDateTime::fromMSecsSinceEpoch(iraq(2026, 3, 14, 23, 59, 59, 999), QTimeZone::utc());
    controller.updateFilter(filter);
    ASSERT_TRUE(test::processEventsUntil([&] { return controller.state().report.has_value(); }));
    EXPECT_EQ(controller.exportBaseName(), u"حركة_المخزون_20260301_إلى_20260314"_s);

    // A file that can't be written: false, no error message.
    files.files = std::make_shared<IOFileExportService>(nullptr, files.folder.filePath(u"Documents/probe.csv/x"_s));
    // A plain file takes the place of a folder in the service's path, so the folder below it can't
    // be created, whatever rights the user running the test has.
    QFile blocker(files.folder.filePath(u"Documents/probe.csv"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(controller.exportReportToCSV());
    EXPECT_FALSE(controller.state().errorMessage.has_value());
    EXPECT_FALSE(controller.state().isLoading);
}

TEST_F(StockMovementControllerTest, TheSpreadsheetHasItsSheetElevenColumnsAndIntegerQuantities)
{
    Product tea = test::ValuationData::product(u"tea"_s, u"شاي"_s, 10);
    products = {tea};
    // One minute before the clock's 10:15, which gives the 10:14 expected in the first column.
    InventoryMovement m = movement(u"tea"_s, Type::adjustmentOut, -3, kNow - 60'000);
    m.reasonCode = u"damage"_s;
    m.notes = u"كرتون مبلول"_s;
    m.userId = u"emp1"_s;
    movements = {m};
    StockMovementController controller(sources(), u"shop1"_s);
    EXPECT_FALSE(controller.exportReportToExcel());
    waitFor(controller.fetchStockMovements());
    *files.dialogAnswer = files.folder.filePath(u"moves.xlsx"_s);
    // The workbook goes to the path given as the dialog's answer, whereas the CSV is written to
    // the Documents folder.
    ASSERT_TRUE(controller.exportReportToExcel());
    QFile file(files.folder.filePath(u"moves.xlsx"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject book = test::readWithOpenpyxl(file.readAll(), files.folder);
    EXPECT_EQ(book[u"sheets"_s].toArray().at(0).toString(), u"حركة المخزون"_s);
    QStringList headers;
    // Cells are addressed from 1, so row 1 holds the headers and row 2 the single movement.
    for (int c = 1; c <= 11; ++c)
        headers.append(test::xlsxCell(book, 1, c)[u"value"_s].toString());
    EXPECT_EQ(headers, StockMovementController::excelHeaders());
    EXPECT_EQ(test::xlsxCell(book, 2, 1)[u"value"_s].toString(), u"2026-03-12 10:14"_s);
    EXPECT_EQ(test::xlsxCell(book, 2, 3)[u"value"_s].toString(), u"-"_s);
    // The sheet shows the label refined by the reason, where the CSV gives the generic one for the
    // same kind of movement.
    EXPECT_EQ(test::xlsxCell(book, 2, 5)[u"value"_s].toString(), u"إتلاف (تالف)"_s);
    // Checks the stored cell type, since a number written as text could look the same but would
    // not add up in a spreadsheet.
    for (int c = 7; c <= 9; ++c)
        EXPECT_EQ(test::xlsxCell(book, 2, c)[u"type"_s].toString(), u"int"_s);
    EXPECT_EQ(test::xlsxCell(book, 2, 9)[u"value"_s].toInt(), -3);
    EXPECT_EQ(test::xlsxCell(book, 2, 10)[u"value"_s].toString(), u"emp1"_s);
    EXPECT_EQ(test::xlsxCell(book, 2, 11)[u"value"_s].toString(), u"كرتون مبلول"_s);
}

} // namespace
} // namespace norvale
