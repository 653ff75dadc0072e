/*
 * Takes the bulk import screen from picking a workbook to the result dialog, with workbooks built
 * in memory and written to a temporary directory. The fixture's make() builds the screen on access
 * sources set by hand, a scripted picker, a capturing export and two coroutine callbacks that play
 * the product store. Those callbacks read the fixture's flags when they run and count their calls,
 * so a test can switch a failure on between steps. load() sends a file through the picker and
 * answers the dialogs; imports are started detached and events are pumped until the screen has
 * moved on. make() must run first, because the other helpers use the screen it creates.
 */
#include "features/products/presentation/bulk_import_products_screen.h"

#include "../../../shared/widgets/kit_test_theme.h"
#include "import_workbooks.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "shared/features/access_sources.h"
#include "shared/services/xlsx_workbook_reader.h"
#include "shared/services/image_picker.h"
#include "shared/widgets/kit_message_dialog.h"
#include "support/capturing_file_export.h"
#include "support/screen_walker.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

QString screenshots()
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

// Hands out the path the test chose, or none as a cancelled dialog does.
class ScriptedFilePicker final : public ImagePicker {
public:
    QCoro::Task<QStringList> pickMultiImage(QWidget *, Request) override { co_return QStringList(); }
    QCoro::Task<std::optional<QString>> pickFile(QWidget *, QString, QString extension) override
    {
        // Noted before the answer, so a test can check which extension was asked for even when the
        // pick is cancelled.
        extensions.append(extension);
        co_return path;
    }
    // Stays set after a pick, so later picks return the same path until a test changes it.
    std::optional<QString> path;
    QStringList extensions;
};

class BulkImportProductsScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installKitTheme(); }
    // The direction belongs to the whole application, which is why TearDown() puts left-to-right
    // back for the tests that follow.
    void SetUp() override { QApplication::setLayoutDirection(Qt::RightToLeft); }
    void TearDown() override
    {
        // The screen goes first because its services hold raw pointers to fixture members and its
        // callbacks capture the fixture. Draining afterwards lets events it left behind run while
        // those members still exist.
        screen.reset();
        drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // The defaults describe the shop's own account: "owner-1" is also the id inside the
    // ShopAccess, and it needs no employee record to be let in. A further call replaces the
    // previous screen.
    void make(EmployeeState employee = EmployeeState::noRecord(), std::optional<QString> account = u"owner-1"_s)
    {
        shopSource.setShopState(ShopState::of(ShopAccess{u"shop-1"_s, u"owner-1"_s, {}}));
        employees.setEmployeeState(std::move(employee));
        accounts.setAccountId(std::move(account));
        BulkImportProductsServices s;
        s.shop = &shopSource;
        s.employee = &employees;
        s.account = &accounts;
        s.picker = picker;
        s.fileExport = &exporter;
        // The read is counted before it waits, so a held read already shows in nameReads.
        // namesFail is looked at after the sleep, so a test can set it while the read is parked
        // and then wake it into the failure.
        s.productNames = [this](QString) -> QCoro::Task<QStringList> {
            ++nameReads;
            if (holdNames)
                co_await clock.sleep(std::chrono::seconds(1));
            if (namesFail)
                throw std::runtime_error("the local store can't be read");
            co_return existing;
        };
        // Gives one result per draft, in the order received. The drafts are recorded before a
        // failure is thrown, and a name beginning with "مكرر" comes back as a duplicate, so a
        // workbook row decides its own outcome.
        s.addOrUpdateMany = [this](QList<ProductDraft> list, QString) -> QCoro::Task<QList<ProductEntryResult>> {
            ++batches;
            drafts = list;
            if (batchFails)
                throw std::runtime_error("the batch failed");
            QList<ProductEntryResult> results;
            for (const ProductDraft &d : list) {
                if (d.name.startsWith(u"مكرر"_s)) {
                    results.append(ProductEntryResult::kDuplicateName);
                    continue;
                }
                Product p;
                p.id = u"id-"_s + d.name;
                p.name = d.name;
                results.append(ProductEntryResult::created(p));
            }
            co_return results;
        };
        screen = std::make_unique<BulkImportProductsScreen>(std::move(s));
        screen->resize(1280, 760);
        // Child widgets report isVisible() only under a shown parent, so the visibility checks
        // depend on this.
        screen->show();
        drainEvents();
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Picks the file and answers the dialogs the load shows.
    void load(const QString &path)
    {
        // The path must be in place before _pickFile() starts, because the picker answers from it.
        picker->path = path;
        bool loaded = false;
        // The lambda writes to a local of this call, so the connection is cut below; otherwise a
        // later pick would write to a variable that is gone.
        const auto connection = QObject::connect(screen.get(), &BulkImportProductsScreen::pickFinished, [&] { loaded = true; });
        startDetached(screen->_pickFile(), u"pick"_s);
        // Each round ends when the load finishes or a dialog shows, and a visible dialog is
        // accepted. Three rounds of five seconds bound the waiting at about 15 seconds, after
        // which the check on loaded fails instead of hanging.
        for (int i = 0; i < 3 && !loaded; ++i) {
            processEventsUntil([&] { return loaded || (screen->openDialog() && screen->openDialog()->isVisible()); },
                               std::chrono::seconds(5));
            if (KitMessageDialog *d = screen->openDialog(); d && d->isVisible())
                d->accept();
            drainEvents();
        }
        QObject::disconnect(connection);
        EXPECT_TRUE(loaded);
    }

    // May return null, or a dialog that is not visible, when the five seconds run out, so callers
    // check the pointer before using it.
    KitMessageDialog *waitDialog()
    {
        processEventsUntil([&] { return screen->openDialog() && screen->openDialog()->isVisible(); },
                           std::chrono::seconds(5));
        return screen->openDialog();
    }

    void shot(const QString &name, QWidget *what)
    {
        // Pending layout and paint events run before the widget is grabbed.
        drainEvents();
        what->grab().save(screenshots() + u"/"_s + name + u".png"_s);
    }

    QString cell(int row, int column) const
    {
        return screen->previewModel()->data(screen->previewModel()->index(row, column), Qt::DisplayRole).toString();
    }

    TempDir dir;
    FakeClock clock;
    ManualShopSource shopSource;
    ManualEmployeeSource employees;
    ManualAccountSource accounts;
    std::shared_ptr<ScriptedFilePicker> picker = std::make_shared<ScriptedFilePicker>();
    CapturingFileExport exporter;
    // Read when productNames runs, so it has to be filled before the import starts.
    QStringList existing;
    bool namesFail = false;
    bool holdNames = false;
    bool batchFails = false;
    int nameReads = 0;
    int batches = 0;
    QList<ProductDraft> drafts;
    // Declared last and so destroyed first, ahead of the sources and flags it refers to.
    std::unique_ptr<BulkImportProductsScreen> screen;
};

// The decision picks the page: allow shows the content, refuse shows the refusal, and wait shows
// neither, so for the loading record both page comparisons must be false. The same missing record
// gives allow for "owner-1" and refuse for "e1", since only the former is the shop's own account.
TEST_F(BulkImportProductsScreenTest, WhoMayImport)
{
    struct Case {
        const char *what;
        EmployeeState employee;
        std::optional<QString> account;
        AccessDecision decision;
    };
    const QList<Case> cases = {
        {"the shop's own account without a record", EmployeeState::noRecord(), u"owner-1"_s, AccessDecision::allow},
        {"an owner", EmployeeState::withRole(u"Owner"_s, u"shop-1"_s), u"owner-1"_s, AccessDecision::allow},
        {"a manager", EmployeeState::withRole(u"Manager"_s, u"shop-1"_s), u"e1"_s, AccessDecision::allow},
        {"an inventory manager", EmployeeState::withRole(u"Inventory Manager"_s, u"shop-1"_s), u"e1"_s,
         AccessDecision::allow},
        {"a cashier", EmployeeState::withRole(u"Cashier"_s, u"shop-1"_s), u"e1"_s, AccessDecision::refuse},
        {"another account without a record", EmployeeState::noRecord(), u"e1"_s, AccessDecision::refuse},
        {"a record still loading", EmployeeState::loading(), u"e1"_s, AccessDecision::wait},
    };
    for (const auto &c : cases) {
        make(c.employee, c.account);
        EXPECT_EQ(screen->accessDecision(), c.decision) << c.what;
        EXPECT_EQ(screen->currentPage() == screen->contentPage(), c.decision == AccessDecision::allow) << c.what;
        EXPECT_EQ(screen->currentPage() == screen->refusedPage(), c.decision == AccessDecision::refuse) << c.what;
    }
}

TEST_F(BulkImportProductsScreenTest, StartsEmptyAndAsksForAnXlsxFile)
{
    make();
    EXPECT_TRUE(screen->rows().isEmpty());
    EXPECT_EQ(screen->costCurrency(), u"IQD"_s);
    EXPECT_FALSE(screen->startButton()->isVisible());
    EXPECT_FALSE(screen->fileErrorPanel()->isVisible());
    EXPECT_FALSE(screen->previewTable()->isVisible());
    ScreenWalker::Options options;
    // These Latin words belong to the screen's text, so the walker is told to accept them.
    options.allowedTokens += {u"XLSX"_s, u"IQD"_s};
    for (const ScreenFault &fault : ScreenWalker(options).walk(screen.get(), u"import"_s))
        ADD_FAILURE() << fault.describe().toStdString();
    shot(u"import_empty"_s, screen.get());

    // No path has been set yet, so the picker answers as a cancelled dialog does.
    startDetached(screen->_pickFile(), u"cancel"_s);
    drainEvents();
    EXPECT_EQ(picker->extensions, QStringList{u"xlsx"_s});
    EXPECT_TRUE(screen->fileName().isEmpty()) << "a cancelled dialog changes nothing";
    EXPECT_TRUE(screen->lastMessage().isEmpty());
}

// Four rows go in and three come out, as the last holds nothing but a brand. Row 1 lacks a name,
// yet its price typed as the text "500" raises no error. Row 2 has its cost in Arabic digits, read
// as 100.00, while its price "1,5" is refused.
TEST_F(BulkImportProductsScreenTest, ThePreviewShowsEveryRowWithItsErrors)
{
    make();
    load(write(u"price list.xlsx"_s, ImportWorkbooks::rows({
        {u"قلم"_s, u"قرطاسية"_s, u"بك"_s, 250.0, 500.0, 0.0, QVariant(), 10.0, u"رف 2"_s, 3.0, 6291234567890.0},
        {QVariant(), u"قرطاسية"_s, QVariant(), QVariant(), u"500"_s},
        {u"دفتر"_s, QVariant(), QVariant(), u"١٠٠"_s, u"1,5"_s, QVariant(), QVariant(), u"4"_s},
        {QVariant(), QVariant(), u"بك"_s},  // the brand alone: a blank row
    })));
    ASSERT_EQ(screen->rows().size(), 3);
    EXPECT_EQ(screen->fileName(), u"price list.xlsx"_s);
    EXPECT_EQ(screen->lastMessage(), u"✅ انتحمّل الملف: price list.xlsx — 3 صف"_s);
    // The seventh value, under "سعر VIP", is 500.00 although that cell was empty: it falls back to
    // the sale price. The last column holds the errors and is empty for a valid row.
    const QStringList first = {u"قلم"_s, u"قرطاسية"_s, u"بك"_s, u"250.00"_s, u"500.00"_s, u"0.00"_s, u"500.00"_s,
                               u"10"_s, u"رف 2"_s, u"3"_s, u"6291234567890"_s, QString()};
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(cell(0, c), first[c]) << c;
    EXPECT_EQ(cell(1, 11), u"اكتب اسم المنتج"_s);
    EXPECT_EQ(cell(2, 11), u"سعر البيع مطلوب (> 0)"_s) << "1,5 is never read as 15";
    EXPECT_EQ(cell(2, 3), u"100.00"_s);
    const auto background = [&](int row) {
        return screen->previewModel()->data(screen->previewModel()->index(row, 0), Qt::BackgroundRole).value<QColor>();
    };
    EXPECT_EQ(background(0), QColor(Qt::white));
    EXPECT_EQ(background(1), QColor(0xFFFFEBEEu));
    EXPECT_TRUE(screen->startButton()->isVisible());
    EXPECT_EQ(screen->previewModel()->headerData(6, Qt::Horizontal, Qt::DisplayRole).toString(), u"سعر VIP"_s);
    // Column width steps down with the screen: 160, 140, then 120. At 700 the table needs 12
    // columns × 120 = 1440, more than the screen offers, hence the horizontal scroll bar that
    // stays on.
    EXPECT_EQ(BulkImportProductsScreen::_colWidth(1280), 160);
    EXPECT_EQ(BulkImportProductsScreen::_colWidth(900), 140);
    EXPECT_EQ(BulkImportProductsScreen::_colWidth(700), 120);
    EXPECT_EQ(BulkImportProductsScreen::_tableWidth(700), 1440);
    EXPECT_EQ(screen->previewTable()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    shot(u"import_preview_errors"_s, screen.get());

    // Rows with errors block the import; nothing is sent.
    startDetached(screen->_startImport(u"shop-1"_s), u"import"_s);
    drainEvents();
    // Two of the three rows carry errors, and these two stop the valid one as well.
    EXPECT_EQ(screen->lastMessage(), u"في 2 صفوف بها أخطاء — صحّحها أول"_s);
    EXPECT_EQ(batches, 0);
    EXPECT_FALSE(screen->isImportRunning());
    EXPECT_EQ(screen->rows().size(), 3);
}

TEST_F(BulkImportProductsScreenTest, ARefusedOrBrokenFileChangesNothing)
{
    make();
    // A good file comes first, so there is a loaded state that the bad ones could damage.
    load(write(u"good.xlsx"_s, ImportWorkbooks::rows({{u"قلم"_s, QVariant(), QVariant(), 250.0, 500.0}})));
    ASSERT_EQ(screen->rows().size(), 1);
    const QList<std::pair<QString, QByteArray>> bad = {
        {u"big.xlsx"_s, QByteArray(30 * 1024 * 1024, 'x')},
        {u"entries.xlsx"_s, ImportWorkbooks::manyEntries(70000)},
        {u"entity.xlsx"_s, ImportWorkbooks::withEntity()},
        {u"index.xlsx"_s, ImportWorkbooks::sharedStringOutOfRange()},
        {u"bomb.xlsx"_s, ImportWorkbooks::inflatesFar()},
        {u"notes.xlsx"_s, QByteArray("not a workbook")},
    };
    // After each bad file the earlier row and file name must still stand. The size is asserted
    // before the first row is read, as indexing an empty list is not allowed.
    for (const auto &[name, bytes] : bad) {
        load(write(name, bytes));
        EXPECT_EQ(screen->lastMessage(), BulkImportProductsScreen::kNotLoaded) << name.toStdString();
        ASSERT_EQ(screen->rows().size(), 1) << name.toStdString();
        EXPECT_EQ(screen->rows()[0].name, u"قلم"_s);
        EXPECT_EQ(screen->fileName(), u"good.xlsx"_s) << name.toStdString();
        // An unreadable file is told by the message alone; the error list is for files that were
        // read but hold no data.
        EXPECT_TRUE(screen->fileErrors().isEmpty());
    }
    // Nothing was written under this name, so it is the missing file that fails here, not its
    // content.
    picker->path = dir.filePath(u"missing.xlsx"_s);
    startDetached(screen->_pickFile(), u"missing"_s);
    drainEvents();
    EXPECT_EQ(screen->lastMessage(), BulkImportProductsScreen::kNotLoaded);
    EXPECT_EQ(screen->rows().size(), 1);
}

TEST_F(BulkImportProductsScreenTest, AWorkbookWithoutDataSaysSo)
{
    make();
    // A workbook without data rows is read normally, so the outcome is an entry in the error panel
    // plus a message naming the file, not kNotLoaded.
    load(write(u"headers.xlsx"_s, ImportWorkbooks::rows({})));
    EXPECT_TRUE(screen->rows().isEmpty());
    EXPECT_EQ(screen->fileErrors(), QStringList{u"الملف لا يحتوي على بيانات"_s});
    EXPECT_TRUE(screen->fileErrorPanel()->isVisible());
    EXPECT_EQ(screen->lastMessage(), u"لم يتم العثور على صفوف صالحة في الملف: headers.xlsx"_s);
}

TEST_F(BulkImportProductsScreenTest, SimilarNamesAreExcludedAndTheResultListsEverySkippedDraft)
{
    make();
    existing = {u"ممحاة"_s};
    // Each row meets a different end. "Shirt" is created; "shirt " matches it once case and the
    // trailing space are ignored; "ممحاة" matches a stored name; "مكرر قلم" passes the name check
    // but is refused by the batch. So two are excluded, two are sent, and of those one is saved
    // and one skipped.
    load(write(u"list.xlsx"_s, ImportWorkbooks::rows({
        {u"Shirt"_s, QVariant(), QVariant(), 100.0, 500.0, QVariant(), QVariant(), 1.0},
        {u"shirt "_s, QVariant(), QVariant(), 100.0, 500.0},
        {u"ممحاة"_s, QVariant(), QVariant(), 100.0, 500.0},
        {u"مكرر قلم"_s, QVariant(), QVariant(), 100.0, 500.0},
    })));
    ASSERT_EQ(screen->rows().size(), 4);
    screen->setCostCurrency(u"USD"_s);
    bool finished = false;
    QObject::connect(screen.get(), &BulkImportProductsScreen::importFinished, [&] { finished = true; });
    startDetached(screen->_startImport(u"shop-1"_s), u"import"_s);
    KitMessageDialog *excluded = waitDialog();
    ASSERT_NE(excluded, nullptr);
    EXPECT_EQ(excluded->windowTitle(), u"منتجات مستبعدة"_s);
    EXPECT_EQ(excluded->text().toStdString(),
              QString(u"تم استبعاد 2 منتج لوجود أسماء مشابهة:\n\nshirt\nممحاة\n\nسيتم استيراد 2 منتج فقط."_s).toStdString());
    shot(u"import_exclusion_dialog"_s, excluded);
    EXPECT_FALSE(screen->startButton()->isEnabled()) << "a second press starts nothing";
    excluded->accept();
    KitMessageDialog *result = nullptr;
    // The first dialog may still be the open one for a moment, so the wait asks for a different
    // visible dialog.
    processEventsUntil([&] { return screen->openDialog() && screen->openDialog() != excluded && screen->openDialog()->isVisible(); },
                       std::chrono::seconds(5));
    result = screen->openDialog();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->windowTitle(), u"نتيجة الاستيراد"_s);
    EXPECT_EQ(result->text(), u"✅ انتسجّل 1 منتج. تم تجاهل 1 (مكرر أو غير صالح).\n\nتفاصيل:\n• مكرر قلم: اسم المنتج موجود مسبقاً"_s);
    shot(u"import_result_dialog"_s, result);
    ASSERT_EQ(drafts.size(), 2);
    EXPECT_EQ(drafts[0].name, u"Shirt"_s);
    // The currency chosen on the screen goes into the draft as it is; the cost stays 100 under
    // USD, with no conversion.
    EXPECT_EQ(drafts[0].lastPurchaseCurrency, u"USD"_s);
    EXPECT_EQ(drafts[0].cost, 100.0);
    EXPECT_EQ(drafts[0].lastUnitCostInPurchaseCurrency, 100.0);
    result->accept();
    // The import goes on only once the result dialog is answered, so the remaining rows are read
    // after importFinished.
    ASSERT_TRUE(processEventsUntil([&] { return finished; }, std::chrono::seconds(5)));
    // The skipped draft stays to be mended; so does every excluded row. The screen stays.
    QStringList left;
    for (const ParsedRow &row : screen->rows())
        left.append(row.name);
    EXPECT_EQ(left, (QStringList{u"shirt"_s, u"ممحاة"_s, u"مكرر قلم"_s}));
    EXPECT_TRUE(screen->isVisible());
}

TEST_F(BulkImportProductsScreenTest, OneImportAtATimeAndAFailureIsShown)
{
    make();
    load(write(u"one.xlsx"_s, ImportWorkbooks::rows({{u"قلم"_s, QVariant(), QVariant(), 100.0, 500.0}})));
    // Parks the first import inside the name read until the fake clock moves, which keeps the
    // running state open to inspection.
    holdNames = true;
    startDetached(screen->_startImport(u"shop-1"_s), u"first"_s);
    drainEvents();
    EXPECT_TRUE(screen->isImportRunning());
    EXPECT_FALSE(screen->startButton()->isEnabled());
    // Both ways in are tried, the disabled button and a direct call. A second import that got
    // through would raise nameReads to 2.
    QTest::mouseClick(screen->startButton(), Qt::LeftButton);
    startDetached(screen->_startImport(u"shop-1"_s), u"second"_s);
    drainEvents();
    EXPECT_EQ(nameReads, 1) << "the second press started nothing";
    // Set while the first read is still asleep, so that same read throws when the clock wakes it.
    namesFail = true;
    clock.advance(std::chrono::seconds(1));
    drainEvents();
    EXPECT_EQ(screen->lastMessage(), u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_FALSE(screen->isImportRunning());
    EXPECT_FALSE(screen->isImporting());
    EXPECT_TRUE(screen->startButton()->isEnabled());
    EXPECT_EQ(screen->rows().size(), 1);
    EXPECT_EQ(batches, 0);

    holdNames = false;
    namesFail = false;
    // Now the names are read and the batch throws. The call is counted before it throws, so
    // batches is 1, and the row stays for another try.
    batchFails = true;
    startDetached(screen->_startImport(u"shop-1"_s), u"third"_s);
    drainEvents();
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(screen->lastMessage(), u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_FALSE(screen->isImporting());
    EXPECT_FALSE(screen->isImportRunning());
    EXPECT_EQ(screen->rows().size(), 1);
    EXPECT_TRUE(screen->startButton()->isVisible());
}

TEST_F(BulkImportProductsScreenTest, TheTemplateIsSavedWithEachAnswerShown)
{
    make();
    screen->_downloadTemplate();
    EXPECT_EQ(exporter.name, u"قالب_استيراد_المنتجات.xlsx"_s);
    EXPECT_EQ(screen->lastMessage(), u"✅ انحفظ القالب"_s);
    // The saved bytes go back through the workbook reader and the import parser, so the template
    // must itself be importable; its single row is the sample.
    const auto read = XlsxWorkbookReader::read(exporter.saved);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.sheets[0].name, u"القالب"_s);
    EXPECT_EQ(ProductImport::parseWorkbook(read.sheets).rows.size(), 1);
    exporter.accept = false;
    screen->_downloadTemplate();
    EXPECT_EQ(screen->lastMessage(), u"⚠️ ما انحفظ القالب"_s);
    exporter.accept = true;
    // Throws inside the export call; the screen has to catch it and show a message unlike the one
    // for a declined save.
    exporter.whileAsking = [] { throw std::runtime_error("the disk is gone"); };
    screen->_downloadTemplate();
    EXPECT_EQ(screen->lastMessage(), u"⚠️ ما انحفظ القالب — جرب مرة ثانية"_s);
    // The declined and the throwing saves count as well.
    EXPECT_EQ(exporter.calls, 3);
}

} // namespace
} // namespace norvale::test
