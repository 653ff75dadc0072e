// The bulk stock adjustment's template and import from its app bar, with the save and open
// dialogs standing in: the template's bytes are caught, the workbook is handed as a path.

#include "features/inventory/presentation/bulk_adjust/inventory_bulk_adjust_screen.h"

#include "features/products/application/base_products.h"
#include "features/suppliers/data/supplier_directory.h"
#include "shared/features/access_sources.h"
#include "shared/widgets/app_toast.h"
#include "support/screen_walker.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Clicks through the template and import buttons of a shown bulk adjustment screen and checks the
// plan, the toast and the report that result. A test calls open(), which builds the screen from
// services(); the functions handed over there capture the fixture, so a save lands in saved,
// savedTitle and savedName, and the open dialog answers with whatever chosen holds. The catalogue
// therefore has to be set before open(), and chosen before the click. importFile() wraps a whole
// import, from the click through closing the report to the importFinished signal.
class NoSuppliers final : public SupplierDirectory {
public:
    QCoro::Task<QList<Supplier>> searchSuppliers(QString, QString) const override { co_return {}; }
    QCoro::Task<std::optional<Supplier>> getSupplierById(QString, QString) const override { co_return std::nullopt; }
    QCoro::Task<std::optional<Supplier>> getSupplier(QString, QString) const override { co_return std::nullopt; }
    QCoro::Task<QString> ensureSupplierByKey(QString, SupplierInput) const override { co_return QString(); }
};

QString screenshots()
{
    // The directory comes from a build-time macro. mkpath creates missing parents and also
    // succeeds when the directory exists, so several tests can call this in any order.
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

Product product(const QString &id, const QString &name, int stock, std::optional<QString> barcode = std::nullopt)
{
    Product p;
    p.id = id;
    p.name = name;
    p.stock = stock;
    p.barcode = std::move(barcode);
    return p;
}

class InventoryBulkAdjustScreenV3ImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShopAccess access;
        access.id = u"shop1"_s;
        shop = std::make_unique<ManualShopSource>(ShopState::of(access));
        // The list holds cases that matching by name has to cope with: p4 has spaces around its
        // name, and p5 and p6 share one name under different ids. Only p1 has a barcode, and p4
        // has no stock.
        products = {product(u"p1"_s, u"حليب"_s, 12, u"111"_s), product(u"p2"_s, u"عصير"_s, 4),
                    product(u"p3"_s, u"شاي"_s, 9),              product(u"p4"_s, u" Sugar "_s, 0),
                    product(u"p5"_s, u"زيت"_s, 3),              product(u"p6"_s, u"زيت"_s, 8)};
    }
    // The lambdas capture the fixture and not the values, so a field changed after open() still
    // takes effect at the next click, as the template test does with saveAnswer.
    BulkAdjustServices services()
    {
        BulkAdjustServices s;
        s.shop = shop.get();
        s.products = BaseProducts::fixed(products);
        s.suppliers = std::make_shared<NoSuppliers>();
        s.shopId = [] { return std::optional<QString>(u"shop1"_s); };
        s.shopRules = [] { return BulkAdjustPlan::Shop{}; };
        s.expiryTracking = [] { return false; };
        s.exchangeRate = [] { return std::optional<double>(1500); };
        // Stands in for the save dialog. The returned flag tells the screen whether the file was
        // written; false leads to the toast saying the template was not saved.
        s.saveFile = [this](const QByteArray &bytes, const QString &title, const QString &name) {
            saved = bytes;
            savedTitle = title;
            savedName = name;
            return saveAnswer;
        };
        // Stands in for the open dialog. An empty chosen plays a dismissed dialog, and picks
        // proves that the dialog was asked for at all.
        s.pickWorkbook = [this](QWidget *) -> QCoro::Task<std::optional<QString>> {
            ++picks;
            co_return chosen;
        };
        return s;
    }
    // The width decides the layout under test: the default 1400 is used by the grid tests, 599 by
    // the one that reads cards.
    void open(int width = 1400)
    {
        screen = std::make_unique<InventoryBulkAdjustScreenV3>(services());
        screen->resize(width, 800);
        screen->show();
        drainEvents();
        Supplier s;
        s.id = u"s1"_s;
        s.name = u"مورد الرافدين"_s;
        // The directory finds no suppliers, so the single one that the template counts is put into
        // the plan by hand, after the events of opening have run.
        screen->plan().suppliers = {s};
    }
    QString toast() const { return AppToast::of(screen.get())->message(); }
    QWidget *barButton(const QString &tooltip) const
    {
        // The buttons are found by tooltip. The cast skips a widget that carries the same tooltip
        // but is no button; with no match the result is null.
        for (QWidget *w : screen->findChildren<QWidget *>()) {
            if (w->toolTip() == tooltip && (qobject_cast<QAbstractButton *>(w)))
                return w;
        }
        return nullptr;
    }
    // A workbook of the test's fixtures, copied where the open dialog would find it.
    QString fixtureFile(const QString &name)
    {
        const QString path = dir.filePath(name);
        // QFile::copy refuses to overwrite, so a copy left by an earlier call has to go first.
        // Removing a file that is not there merely returns false.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(u":/bulk_xlsx/"_s + name, path));
        return path;
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        // The file is closed and flushed when this object goes out of scope, so the bytes are on
        // disk before the caller uses the path.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Presses "استيراد ملف" and waits for the import to finish, closing the report when asked.
    void importFile(const QString &path, bool closeReport = true)
    {
        chosen = path;
        // The spy is attached before the click so that a signal sent early is counted too.
        QSignalSpy finished(screen.get(), &InventoryBulkAdjustScreenV3::importFinished);
        QWidget *button = barButton(u"استيراد ملف"_s);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        drainEvents();
        // An import with a report does not finish while the report is open, so waiting without
        // closing it would time out. An import that makes no report skips this block.
        if (closeReport && screen->importReport()) {
            QPushButton *close = screen->importReport()->findChild<QPushButton *>(u"importClose"_s);
            ASSERT_NE(close, nullptr);
            QTest::mouseClick(close, Qt::LeftButton);
        }
        ASSERT_TRUE(processEventsUntil([&] { return finished.size() == 1; }));
    }

    TempDir dir;
    std::unique_ptr<ManualShopSource> shop;
    QList<Product> products;
    QByteArray saved;
    QString savedTitle;
    QString savedName;
    bool saveAnswer = true;
    int picks = 0;
    std::optional<QString> chosen;
    std::unique_ptr<InventoryBulkAdjustScreenV3> screen;
};

TEST_F(InventoryBulkAdjustScreenV3ImportTest, TheTemplateButtonSavesTheWholeCataloguesFirstHundred)
{
    products.clear();
    // Product i is named with i + 1, so the hundredth one, i = 99, carries the number 100.
    for (int i = 0; i < 250; ++i)
        products.append(product(u"id"_s + QString::number(i), u"منتج "_s + QString::number(i + 1), i));
    open();
    QWidget *button = barButton(u"تنزيل القالب"_s);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(savedTitle, u"حفظ قالب الإكسل"_s);
    EXPECT_EQ(savedName, u"قالب_تعديل_المخزون_الجماعي_مع_المراجع.xlsx"_s);
    EXPECT_EQ(toast(), u"✅ انتنزّل قالب الإكسل — 100 منتج و 1 مورد"_s);
    const XlsxWorkbookReader::Result read = XlsxWorkbookReader::read(saved);
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read.sheets.size(), 3);
    // One heading row and 100 products make 101 rows, which puts product 100 at index 100. The
    // other 150 products are left out.
    EXPECT_EQ(read.sheets[0].rows.size(), 101);
    EXPECT_EQ(read.sheets[0].rows[100].cell(0), u"منتج 100"_s);
    EXPECT_EQ(read.sheets[2].rows[1].cell(0), u"مورد الرافدين"_s);

    // The screen stays open; the save function reads the flag anew at the second click.
    saveAnswer = false;
    QTest::mouseClick(button, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(toast(), u"⚠️ ما انحفظ القالب"_s);
}

TEST_F(InventoryBulkAdjustScreenV3ImportTest, AnImportAppendsItsRowsAndReportsEveryProblem)
{
    open();
    // A value in an existing row shows later that the import appends and does not overwrite.
    screen->plan().rows[0].notes = u"typed before"_s;
    chosen = fixtureFile(u"bulk_layout3_marker.xlsx"_s);
    QSignalSpy finished(screen.get(), &InventoryBulkAdjustScreenV3::importFinished);
    // The click is made here and not through importFile(), which would close the report before it
    // could be examined.
    QTest::mouseClick(barButton(u"استيراد ملف"_s), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return screen->importReport() && screen->importReport()->isVisible(); }));
    EXPECT_EQ(finished.size(), 0);  // the import waits for its report

    ASSERT_EQ(screen->plan().rows.size(), 12);  // five empty rows, then seven imported
    EXPECT_EQ(screen->plan().rows[0].notes, u"typed before"_s);
    EXPECT_EQ(screen->plan().rows[5].productId, u"p1"_s);
    EXPECT_EQ(screen->plan().rows[5].currency, u"USD"_s);
    EXPECT_EQ(screen->plan().rows[11].adjustmentType, BulkRowData::kDecrease);
    EXPECT_EQ(screen->table()->rowCount(), 12);
    EXPECT_EQ(toast(), u"✅ اتستوردت 7 صف — 7 تنبيه/خطأ  (قالب v3)"_s);

    KitDialog *report = screen->importReport();
    EXPECT_EQ(report->windowTitle(), u"تقرير الاستيراد — 7 ملاحظة"_s);
    auto *messages = report->findChild<QPlainTextEdit *>(u"importMessages"_s);
    ASSERT_NE(messages, nullptr);
    // Only the start is compared: the whole first message and the row number of the second, which
    // also fixes their order.
    EXPECT_TRUE(messages->toPlainText().startsWith(u"صف 4: كمية غير صالحة (0).\nصف 5: "_s));
    EXPECT_TRUE(messages->isReadOnly());
    const QList<QLabel *> labels = report->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel *l) { return l->text() == u"تم استيراد 7 صف بنجاح."_s; }));
    EXPECT_EQ(report->width() <= screen->width(), true);
    drainEvents();
    EXPECT_TRUE(report->grab().save(screenshots() + u"/bulk_import_report.png"_s));
    ScreenWalker::Options options;
    // Each fault the walker finds becomes a failure of its own, so one run lists them all.
    for (const ScreenFault &fault : ScreenWalker(options).walk(report, u"bulk_import_report"_s))
        ADD_FAILURE() << fault.describe().toStdString();

    // Cleared first, so that text left on the clipboard from before cannot satisfy the comparison
    // below.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(report->findChild<QPushButton *>(u"importCopy"_s), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), messages->toPlainText());
    // Seven parts mean one line per message and no line break at the end, which would give an
    // eighth, empty part.
    EXPECT_EQ(QGuiApplication::clipboard()->text().split(u'\n').size(), 7);
    EXPECT_TRUE(report->isVisible());  // copying keeps the report open
    QTest::mouseClick(report->findChild<QPushButton *>(u"importClose"_s), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return finished.size() == 1; }));
    // Accepts both ways of closing: the report may be gone, or still exist but be hidden.
    EXPECT_FALSE(screen->importReport() && screen->importReport()->isVisible());
}

TEST_F(InventoryBulkAdjustScreenV3ImportTest, TheSameFileImportedTwiceAddsItsRowsTwice)
{
    open();
    const QString path = fixtureFile(u"bulk_layout2.xlsx"_s);
    importFile(path);
    EXPECT_EQ(toast(), u"✅ اتستوردت 2 صف  (قالب v2)"_s);
    importFile(path);
    // Five empty rows and twice two imported ones make 9. The first import fills indices 5 and 6,
    // the second 7 and 8, so 5 and 7 hold the same product.
    ASSERT_EQ(screen->plan().rows.size(), 9);
    EXPECT_EQ(screen->plan().rows[5].productId, u"p3"_s);
    EXPECT_EQ(screen->plan().rows[7].productId, u"p3"_s);
    EXPECT_EQ(screen->plan().rows[8].productId, u"p2"_s);
    // Each imported row is a row of its own.
    EXPECT_NE(screen->plan().rows[5].key, screen->plan().rows[7].key);
}

TEST_F(InventoryBulkAdjustScreenV3ImportTest, FilesThatAreNoWorkbookOrTooLargeAddNothing)
{
    open();
    struct Case {
        QString name;
        QByteArray bytes;
        QString message;
    };
    const QByteArray ole = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(2048, '\0');
    QFile big(u":/bulk_xlsx/bulk_sheet_200mib.xlsx"_s);
    ASSERT_TRUE(big.open(QIODevice::ReadOnly));
    // The first two cases get the general failure message, the last two the size message. big.xlsx
    // is 11 × 1,048,576 = 11,534,336 bytes, above the 10 megabytes the message names. All four
    // share one screen, so a row added by an earlier case would also break the count of 5 in the
    // later ones.
    for (const Case &c : {Case{u"old.xls"_s, ole, u"⚠️ ما انتاستورد الملف — جرب مرة ثانية"_s},
                          Case{u"notes.xlsx"_s, QByteArray("just text"), u"⚠️ ما انتاستورد الملف — جرب مرة ثانية"_s},
                          Case{u"big.xlsx"_s, QByteArray(11 * 1024 * 1024, 'x'), u"⚠️ الملف كبير — الحد 10,000 صف و 10 ميغابايت"_s},
                          Case{u"inflating.xlsx"_s, big.readAll(), u"⚠️ الملف كبير — الحد 10,000 صف و 10 ميغابايت"_s}}) {
        // importFile() waits for importFinished, so a refused file has to send that signal as
        // well.
        importFile(writeFile(c.name, c.bytes));
        EXPECT_EQ(toast(), c.message) << c.name.toStdString();
        EXPECT_EQ(screen->plan().rows.size(), 5) << c.name.toStdString();
        EXPECT_FALSE(screen->importReport()) << c.name.toStdString();
    }
}

TEST_F(InventoryBulkAdjustScreenV3ImportTest, NoFileChosenChangesNothing)
{
    open();
    // The toast is compared with its text before the click, so a dismissed dialog must not
    // announce anything.
    const QString before = toast();
    chosen.reset();
    QSignalSpy finished(screen.get(), &InventoryBulkAdjustScreenV3::importFinished);
    QTest::mouseClick(barButton(u"استيراد ملف"_s), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(screen->plan().rows.size(), 5);
    EXPECT_EQ(toast(), before);
}

TEST_F(InventoryBulkAdjustScreenV3ImportTest, ImportedRowsShowAsCardsOnANarrowWindow)
{
    open(599);
    importFile(fixtureFile(u"bulk_layout3_heading.xlsx"_s));
    // Five empty rows and one imported row. Cards follow the order of the plan, so the imported
    // row is card 5.
    ASSERT_EQ(screen->plan().rows.size(), 6);
    ASSERT_GE(screen->cards().size(), 6);
    MobileInventoryAdjustCard *card = screen->cards()[5];
    EXPECT_EQ(card->productBox()->currentData().toString(), u"p1"_s);
    EXPECT_EQ(card->quantityField()->text(), u"7"_s);
    EXPECT_EQ(card->costField()->text(), u"3000"_s);
    EXPECT_EQ(card->supplierBox()->currentText(), u"مورد الرافدين"_s);
    // The count takes in the empty rows too: 5 + 1 = 6.
    EXPECT_EQ(screen->narrowCount()->text(), u"6 تعديلات"_s);
    drainEvents();
    EXPECT_TRUE(screen->grab().save(screenshots() + u"/bulk_cards_imported.png"_s));
}

} // namespace
} // namespace norvale::test
