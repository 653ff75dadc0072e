/*
 * Checks the client statement from rows to finished PDF: how rows are split into pages, which
 * totals the pages carry, and what printing and sharing do with the document. The tests call the
 * static page functions directly, or take a service from `Fixture`, run its coroutine with
 * `test::drive` and parse the resulting bytes through `ReadBack`. The QR test goes furthest,
 * rendering a page to pixels and decoding the code from them. The fixture holds the clock, the
 * capture service and the printer that the service uses through raw pointers, so it has to outlive
 * the service.
 */
#include "features/clients/presentation/client_statement_pdf_service.h"

#include "features/receipt_customizer/presentation/widget_capture_service.h"
#include "statement_fixtures.h"
#include "support/drive.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

// Results as UTF-8 text.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPdfDocument>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Serves both as the service's store address and as the base for the expected QR text, so the two
// sides of that comparison cannot drift apart.
const QString kBase = u"https://norvale.app"_s;

// Parses PDF bytes for inspection. The member order matters: the document reads from the buffer
// and the buffer from `data`, so they are declared in that order and destroyed in reverse.
struct ReadBack {
    explicit ReadBack(const QByteArray &bytes) : data(bytes), buffer(&data)
    {
        // The device has to be open for reading before the document loads from it.
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
    }
    QByteArray data;
    QBuffer buffer;
    QPdfDocument document;
};

// A printer the person closes without printing.
class CancellingPrinter : public StatementPrinter {
public:
    QCoro::Task<Outcome> printPdf(QByteArray document, QString jobName, QPageLayout) override
    {
        // Keeps what it was handed, so a test can show that a complete document reached the
        // printer even though the outcome is a cancellation.
        received = document;
        job = jobName;
        co_return Outcome::cancelled;
    }
    QByteArray received;
    QString job;
};

struct Fixture {
    // This is 8 March 2026, 20:00 UTC. The share test expects the clock's milliseconds in the file
    // name.
    FakeClock clock{Timestamp::fromMillis(1'773'000'000'000)};
    WidgetCaptureService capture;
    std::unique_ptr<StatementPrinter> printer;
    QList<QUrl> openedFolders;

    ClientStatementPdfService service(std::unique_ptr<StatementPrinter> with = nullptr, QNetworkAccessManager *network = nullptr)
    {
        // The fixture keeps ownership and the service gets the bare pointer. A further call
        // replaces the printer, so a service from an earlier call must not be used after it.
        // Without an argument the service has no printer, which suits tests that do not print.
        printer = std::move(with);
        ClientStatementPdfService::Dependencies deps;
        deps.capture = &capture;
        deps.printer = printer.get();
        deps.clock = &clock;
        deps.network = network;
        deps.storeBaseAddress = kBase;
        // Records the folder and reports success, so no file manager opens during a test run.
        deps.openFolder = [this](const QUrl &folder) {
            openedFolders.append(folder);
            return true;
        };
        return ClientStatementPdfService(deps);
    }

    ClientStatementPdfService::Statement statement(int rows, const QString &name = u"أحمد علي"_s)
    {
        ClientStatementPdfService::Statement s;
        s.client = test::statementClient(u"client-7781"_s, name, 125000);
        s.transactions = test::statementRows(rows);
        s.shop = test::statementShop();
        return s;
    }
};

TEST(ClientStatementPdfServiceTest, ChunksRowsIntoPages)
{
    // The first page takes up to 14 rows and each later one up to 26, so 41 rows give 14 + 26 + 1.
    // No rows still give one empty page. The 36/37 and 62/63 pairs show that a last page of 22 or
    // 23 rows stays whole.
    struct Case {
        int rows;
        QList<qsizetype> pages;
    } cases[] = {
        {0, {0}},          {1, {1}},          {14, {14}},          {15, {14, 1}},
        {36, {14, 22}},    {37, {14, 23}},    {40, {14, 26}},      {41, {14, 26, 1}},
        {62, {14, 26, 22}}, {63, {14, 26, 23}}, {66, {14, 26, 26}}, {67, {14, 26, 26, 1}},
    };
    for (const Case &c : cases) {
        const QList<ClientTransaction> rows = test::statementRows(c.rows);
        const QList<QList<ClientTransaction>> pages = ClientStatementPdfService::_chunkTransactions(rows);
        QList<qsizetype> sizes;
        QList<ClientTransaction> joined;
        for (const QList<ClientTransaction> &page : pages) {
            sizes.append(page.size());
            joined += page;
        }
        EXPECT_EQ(sizes, c.pages) << c.rows;
        // Every row once, in the order given.
        EXPECT_EQ(joined, rows) << c.rows;
    }
}

TEST(ClientStatementPdfServiceTest, GeneratedDocumentHasOneA4PagePerChunk)
{
    Fixture f;
    ClientStatementPdfService service = f.service();
    // The same split seen in the finished file: 0 rows give one page, 15 and 37 give two, 41 give
    // three.
    for (const auto &[rows, pages] : {std::pair{0, 1}, std::pair{15, 2}, std::pair{37, 2}, std::pair{41, 3}}) {
        const QByteArray pdf = test::drive(service.generateClientStatementPdf(f.statement(rows)), f.clock);
        ReadBack back(pdf);
        ASSERT_EQ(back.document.status(), QPdfDocument::Status::Ready) << rows;
        EXPECT_EQ(back.document.pageCount(), pages) << rows;
        for (int i = 0; i < back.document.pageCount(); ++i) {
            // A4 is 210 by 297 mm, which at 72 points to the inch is about 595.3 by 841.9. The
            // tolerance of one point allows for rounding.
            EXPECT_NEAR(back.document.pagePointSize(i).width(), 595.3, 1.0) << rows;
            EXPECT_NEAR(back.document.pagePointSize(i).height(), 841.9, 1.0) << rows;
        }
    }
}

TEST(ClientStatementPdfServiceTest, PagesCarryWholeStatementTotalsAndOneGenerationTime)
{
    ClientStatementPdfService::Statement s;
    // The balance of -250 matches none of the rows, so the check below shows that it comes from
    // the client and not from the last transaction.
    s.client = test::statementClient(u"c1"_s, u"زبون"_s, -250);
    const QDateTime day = test::iraqTime(2026, 2, 1);
    s.transactions = {
        {ClientTransaction::kPayment, day.addDays(3), -30, u"دفعة نقدية"_s, 110, u"m1"_s},
        {ClientTransaction::kSale, day.addDays(2), 0, u"مبيعات مدفوع بالكامل"_s, 140, u"s2"_s},
        {ClientTransaction::kSale, day.addDays(1), 40, u"مبيعات"_s, 140, u"s1"_s},
        {ClientTransaction::kOpeningBalance, day, 100, u"رصيد سابق"_s, 100, u"c1"_s},
    };
    // Brings the list to 34 rows, which split as 14 + 20. The payments on the second page must
    // count in the totals of the first as well.
    for (int i = 0; i < 30; ++i)
        s.transactions.append({ClientTransaction::kPayment, day.addDays(-i), -5, u"دفعة نقدية"_s, 0, u"p"_s});
    const QList<StatementPage> pages = ClientStatementPdfService::pagesOf(s, day, kBase, QImage());
    ASSERT_EQ(pages.size(), 2);
    for (const StatementPage &page : pages) {
        // A fully paid sale adds nothing; the opening balance counts in neither total.
        EXPECT_DOUBLE_EQ(page.totalSales, 40);
        // Payments are stored as negative amounts and totalled as a positive sum: 30 from the
        // first row and 30 times 5 from the loop, 180 in all.
        EXPECT_DOUBLE_EQ(page.totalPayments, 30 + 30 * 5);
        EXPECT_DOUBLE_EQ(page.currentBalance, -250);
        EXPECT_EQ(page.generatedAt, day);
        EXPECT_EQ(page.totalPages, 2);
    }
    EXPECT_TRUE(pages[0].isFirstPage);
    EXPECT_FALSE(pages[1].isFirstPage);
    EXPECT_EQ(pages[1].pageNumber, 2);
}

TEST(ClientStatementPdfServiceTest, QrOfTheRenderedPageReadsAsTheShopTarget)
{
    // Covers the shop with every field, with only one of them and with none. Even the last must
    // give a readable code.
    struct Case {
        const char *what;
        std::optional<QString> slug, website, id;
    } cases[] = {
        {"slug", u"al-noor"_s, u"https://noor.iq"_s, u"shop-1"_s},
        {"website only", std::nullopt, u"https://noor.iq/store"_s, std::nullopt},
        {"id only", std::nullopt, std::nullopt, u"shop-1"_s},
        {"none", std::nullopt, std::nullopt, std::nullopt},
    };
    Fixture f;
    ClientStatementPdfService service = f.service();
    for (const Case &c : cases) {
        ClientStatementPdfService::Statement s = f.statement(3);
        s.shop.websiteSlug = c.slug;
        s.shop.website = c.website;
        s.shop.id = c.id;
        const QByteArray pdf = test::drive(service.generateClientStatementPdf(s), f.clock);
        ReadBack back(pdf);
        ASSERT_EQ(back.document.pageCount(), 1) << c.what;
        // 1240 by 1754 pixels is A4 at about 150 dots to the inch. Grayscale8 has one byte per
        // pixel, the layout that the `Lum` format below expects.
        const QImage page = back.document.render(0, QSize(1240, 1754)).convertToFormat(QImage::Format_Grayscale8);
        // The view does not copy the pixels, so `page` must stay alive until the read is done. The
        // row length in bytes is passed because QImage pads its rows to multiples of four.
        const ZXing::ImageView view(page.constBits(), page.width(), page.height(), ZXing::ImageFormat::Lum,
                                    int(page.bytesPerLine()));
        const ZXing::Result read = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
        ASSERT_TRUE(read.isValid()) << c.what;
        // Compares the decoded text with the target function's own answer. This proves that the
        // code carries the target; it does not pin which of slug, website and id is preferred.
        EXPECT_EQ(QString::fromStdString(read.text()), StatementCanvas::_shopQrTarget(s.shop, kBase)) << c.what;
    }
}

TEST(ClientStatementPdfServiceTest, LogoThatCannotBeFetchedStillGivesTheStatement)
{
    Fixture f;
    QNetworkAccessManager network;
    ClientStatementPdfService service = f.service(nullptr, &network);
    // Two addresses on a local port where no server is expected, and a bare file name with neither
    // scheme nor host. In each case the statement must still come out as one page.
    for (const QString &url : {u"https://127.0.0.1:9/logo.png"_s, u"http://127.0.0.1:9/logo.png"_s, u"logo.png"_s}) {
        ClientStatementPdfService::Statement s = f.statement(2);
        s.shop.logoUrl = url;
        const QByteArray pdf = test::drive(service.generateClientStatementPdf(s), f.clock);
        ReadBack back(pdf);
        EXPECT_EQ(back.document.pageCount(), 1) << url.toStdString();
    }
}

TEST(ClientStatementPdfServiceTest, PrintReportsWhatThePrinterDid)
{
    test::TempDir dir;
    {
        Fixture f;
        const QString path = dir.filePath(u"printed.pdf"_s);
        ClientStatementPdfService service = f.service(std::make_unique<PdfFileStatementPrinter>(path));
        const auto outcome = test::drive(service.printClientStatementPdf(f.statement(15)), f.clock);
        EXPECT_EQ(outcome, StatementPrinter::Outcome::printed);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ReadBack back(file.readAll());
        EXPECT_EQ(back.document.pageCount(), 2);
    }
    {
        Fixture f;
        auto cancelling = std::make_unique<CancellingPrinter>();
        // Taken before the move, since the unique pointer is empty afterwards. The printer itself
        // lives on in the fixture, so `seen` stays valid to the end of the block.
        CancellingPrinter *seen = cancelling.get();
        ClientStatementPdfService service = f.service(std::move(cancelling));
        const auto outcome = test::drive(service.printClientStatementPdf(f.statement(3)), f.clock);
        EXPECT_EQ(outcome, StatementPrinter::Outcome::cancelled);
        EXPECT_EQ(seen->job, u"Document"_s);
        EXPECT_TRUE(seen->received.startsWith("%PDF"));
    }
}

TEST(ClientStatementPdfServiceTest, ShareWritesASafeFileInTheTemporaryFolderAndOpensIt)
{
    Fixture f;
    ClientStatementPdfService service = f.service();
    // The name holds path separators on purpose. `/../` must come out as `_._`, which keeps the
    // file directly in the temporary folder.
    const QString path = test::drive(service.shareClientStatementPdf(f.statement(2, u"علي/../حسن"_s)), f.clock);
    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_EQ(info.fileName(), u"كشف_حساب_علي_._حسن_%1.pdf"_s.arg(f.clock.now().toMillis()));
    ASSERT_TRUE(info.isFile());
    ASSERT_EQ(f.openedFolders.size(), 1);
    // The folder is opened, not the file itself.
    EXPECT_EQ(f.openedFolders.front().toLocalFile(), info.absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadBack(file.readAll()).document.pageCount(), 1);
    // The file lies in the system's temporary folder, which no test object clears, so the test
    // removes it.
    file.remove();
}

} // namespace
} // namespace norvale
