/*
 * Prints small generated PDFs and reads the resulting files back to see what reached the paper.
 * document() and blackPage() make the input, runToEnd() drives the asynchronous print to its end,
 * and inkOf() measures the dark area of the output. The tests also keep apart the ways of failing:
 * an unreadable document, a printer that can't start, and a file that can't be written. Output
 * goes to temporary folders, so no real printer is needed.
 */
#include "features/clients/presentation/statement_printer.h"

#include "features/clients/presentation/client_statement_pdf_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// A document of `pages` A4 pages.
QByteArray document(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageLayout(ClientStatementPdfService::a4Format());
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer already starts on its first page, so three pages need two calls; one more
        // call would leave a blank page.
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRect(0, 0, 2000, 2000), Qt::black);
    }
    // Ending the painter completes the PDF. Returning the bytes before this would hand over an
    // unfinished file.
    painter.end();
    return bytes;
}

// Runs a task from ordinary test code by turning the event loop until it finishes. The result is
// empty if the wait ends first, so callers check has_value(), and an exception from the task is
// thrown again here for EXPECT_THROW to see.
template<typename T>
std::optional<T> runToEnd(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    // Captures nothing: a coroutine keeps its parameters but not its lambda's captures. The
    // references point at this function's locals, so those must outlive the coroutine.
    auto wrap = [](QCoro::Task<T> t, std::optional<T> &v, std::exception_ptr &e, bool &d) -> QCoro::Task<void> {
        try {
            v = co_await std::move(t);
        } catch (...) {
            e = std::current_exception();
        }
        // Set last, after either the value or the exception is stored, so the waiting loop never
        // sees `done` without an outcome.
        d = true;
    };
    QCoro::Task<void> running = wrap(std::move(task), value, error, done);
    test::processEventsUntil([&] { return done; });
    if (error)
        std::rethrow_exception(error);
    return value;
}

TEST(StatementPrinterTest, FilePrinterPrintsEveryPage)
{
    test::TempDir dir;
    PdfFileStatementPrinter printer(dir.filePath(u"out.pdf"_s));
    const auto outcome = runToEnd(printer.printPdf(document(3), u"Document"_s, ClientStatementPdfService::a4Format()));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, StatementPrinter::Outcome::printed);
    QPdfDocument back;
    ASSERT_EQ(back.load(printer.filePath()), QPdfDocument::Error::None);
    EXPECT_EQ(back.pageCount(), 3);
}

TEST(StatementPrinterTest, PrintToFileInTheDialogWritesTheDocumentItselfOrSaysItCouldNot)
{
    test::TempDir dir;
    const QByteArray pdf = document(2);
    const QString path = dir.filePath(u"ايصال_sale-1.pdf"_s);
    QPrinter toFile(QPrinter::HighResolution);
    toFile.setOutputFileName(path);
    // QPrinter chooses PDF output from the .pdf suffix. The assertion confirms that deliver() is
    // given a print-to-file job and not a real printer.
    ASSERT_EQ(toFile.outputFormat(), QPrinter::PdfFormat);
    DialogStatementPrinter::deliver(pdf, toFile);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The same bytes: its text stays text, where painting it again would make pictures of it.
    EXPECT_EQ(written.readAll(), pdf);

    // The folders in this path don't exist and are not created, so the write fails and must be
    // reported, not passed over.
    QPrinter nowhere(QPrinter::HighResolution);
    nowhere.setOutputFileName(dir.filePath(u"no/such/folder/receipt.pdf"_s));
    EXPECT_THROW(DialogStatementPrinter::deliver(pdf, nowhere), PdfFileNotWritten);
}

TEST(StatementPrinterTest, UnreadableDocumentFails)
{
    test::TempDir dir;
    PdfFileStatementPrinter printer(dir.filePath(u"out.pdf"_s));
    EXPECT_THROW(runToEnd(printer.printPdf("not a pdf", u"Document"_s, ClientStatementPdfService::a4Format())),
                 std::runtime_error);
}

// A one-page document of `points`, black to its edges.
QByteArray blackPage(QSizeF points)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Converts points to millimetres, 72 points being 25.4 mm: 595.28 points come to 210 mm. With
    // no margins the black fill reaches the edges, so the ink in the output marks the page's
    // outline.
    writer.setPageLayout(QPageLayout(QPageSize(points * (25.4 / 72), QPageSize::Millimeter), QPageLayout::Portrait,
                                     QMarginsF()));
    QPainter painter(&writer);
    painter.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), Qt::black);
    painter.end();
    return bytes;
}

// The dark part of a printed page, as fractions of the page's width and height.
QRectF inkOf(const QString &printedFile)
{
    QPdfDocument back;
    EXPECT_EQ(back.load(printedFile), QPdfDocument::Error::None);
    // Two pixels per point, so an A4 page is about 1191 by 1684 pixels and one pixel is far below
    // the tolerance used later.
    const QImage rendered = back.render(0, (back.pagePointSize(0) * 2).toSize());
    // Rendered pages are transparent where nothing is printed: seen on white paper.
    QImage page(rendered.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter(&page).drawImage(0, 0, rendered);
    // The bounds start inside out, so the first dark pixel sets all four. If none is found,
    // `right` stays -1 and an empty rectangle is returned.
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    // Both edges are inclusive, hence the + 1: columns 0 to 99 are 100 pixels wide.
    return QRectF(double(left) / page.width(), double(top) / page.height(), double(right - left + 1) / page.width(),
                  double(bottom - top + 1) / page.height());
}

TEST(StatementPrinterTest, APageMadeForOtherPaperIsFittedWholeAndCentred)
{
    const QSizeF a4(595.28, 841.89);
    const QSizeF roll(226.77, 600);
    const struct {
        const char *name;
        QSizeF document;
        QSizeF paper;
    } cases[] = {{"an A4 receipt on a roll", a4, roll}, {"a roll receipt on A4", roll, a4}, {"A4 on A4", a4, a4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        PdfFileStatementPrinter printer(dir.filePath(u"out.pdf"_s));
        const QPageLayout paper(QPageSize(c.paper * (25.4 / 72), QPageSize::Millimeter), QPageLayout::Portrait,
                                QMarginsF());
        ASSERT_TRUE(runToEnd(printer.printPdf(blackPage(c.document), u"Document"_s, paper)).has_value());
        // The smaller ratio is the one that fits both ways. A4 on the roll: min(0.381, 0.713) =
        // 0.381, so the ink fills the width and about 0.53 of the height. The roll on A4 is
        // enlarged by 1.403 and fills the height instead.
        const double scale = std::min(c.paper.width() / c.document.width(), c.paper.height() / c.document.height());
        const QSizeF drawn(c.document.width() * scale / c.paper.width(), c.document.height() * scale / c.paper.height());
        const QRectF ink = inkOf(printer.filePath());

        // Proportions kept, nothing cut: the whole page within the paper, touching two of its edges.
        EXPECT_NEAR(ink.width(), drawn.width(), 0.02);
        EXPECT_NEAR(ink.height(), drawn.height(), 0.02);
        EXPECT_NEAR(ink.center().x(), 0.5, 0.02);
        EXPECT_NEAR(ink.center().y(), 0.5, 0.02);
    }
}

TEST(StatementPrinterTest, APrinterThatCannotTakeTheJobFailsAsAPrinter)
{
    test::TempDir dir;
    // A printer whose output can't be opened never starts.
    PdfFileStatementPrinter printer(dir.filePath(u"no-such-folder/out.pdf"_s));
    EXPECT_THROW(runToEnd(printer.printPdf(document(1), u"Document"_s, ClientStatementPdfService::a4Format())),
                 PrintJobFailed);
    // A document that can't be read is no printer's fault.
    try {
        // This printer can't open its output either, so the unreadable document must be reported
        // ahead of the printer's failure.
        runToEnd(printer.printPdf("not a pdf", u"Document"_s, ClientStatementPdfService::a4Format()));
        ADD_FAILURE() << "an unreadable document printed";
    } catch (const PrintJobFailed &) {
        // This handler stands before the general one, which would otherwise accept a
        // PrintJobFailed derived from std::runtime_error as a pass.
        ADD_FAILURE() << "an unreadable document was taken for a printer failure";
    } catch (const std::runtime_error &) {
    }
}

} // namespace
} // namespace norvale
