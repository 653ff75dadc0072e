#include "features/clients/presentation/statement_printer.h"

#include "features/clients/presentation/client_statement_pdf_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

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
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRect(0, 0, 2000, 2000), Qt::black);
    }
    painter.end();
    return bytes;
}

template<typename T>
std::optional<T> runToEnd(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto wrap = [](QCoro::Task<T> t, std::optional<T> &v, std::exception_ptr &e, bool &d) -> QCoro::Task<void> {
        try {
            v = co_await std::move(t);
        } catch (...) {
            e = std::current_exception();
        }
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

TEST(StatementPrinterTest, UnreadableDocumentFails)
{
    test::TempDir dir;
    PdfFileStatementPrinter printer(dir.filePath(u"out.pdf"_s));
    EXPECT_THROW(runToEnd(printer.printPdf("not a pdf", u"Document"_s, ClientStatementPdfService::a4Format())),
                 std::runtime_error);
}

} // namespace
} // namespace norvale
