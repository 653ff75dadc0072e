/*
 * Turns a client's statement into an A4 PDF and prints it or writes it to a file. Both ways go
 * through generateClientStatementPdf, which fetches the logo, lays the rows out with pagesOf,
 * makes a canvas for each page and has the capture service join them into one document. A logo
 * that can't be had leaves a null image and the work goes on, while a failed write throws. The
 * tasks use the members after their waits, so the service and its dependencies must outlive them.
 */
#include "features/clients/presentation/client_statement_pdf_service.h"

#include "core/images/bounded_download.h"
#include "features/receipt_customizer/presentation/widget_capture_service.h"
#include "shared/utils/file_name_utils.h"
#include "shared/utils/shop_date_utils.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QSaveFile>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcStatementPdf, "norvale.clients.statement_pdf")

namespace norvale {

namespace {

constexpr std::chrono::seconds kLogoTimeout{10};
constexpr qint64 kLogoMaxBytes = 5 * 1024 * 1024;

} // namespace

// The capture service is checked here because no document can be made without it. The printer is
// checked only when printing, so a service that just shares can do without one.
ClientStatementPdfService::ClientStatementPdfService(Dependencies dependencies) : m_deps(std::move(dependencies))
{
    if (!m_deps.capture)
        throw std::invalid_argument("the statement service needs a capture service");
}

QPageLayout ClientStatementPdfService::a4Format()
{
    // Two centimetres in points: 2 / 2.54 * 72 = 56.6929.
    const double margin = 56.6929;
    return QPageLayout(QPageSize(QSizeF(595.2756, 841.8898), QPageSize::Point, u"A4"_s), QPageLayout::Portrait,
                       QMarginsF(margin, margin, margin, margin), QPageLayout::Point);
}

QList<QList<ClientTransaction>> ClientStatementPdfService::_chunkTransactions(const QList<ClientTransaction> &rows)
{
    const qsizetype n = rows.size();
    // One empty chunk instead of none, so that pagesOf still makes a page for a client without
    // rows.
    if (n == 0)
        return {QList<ClientTransaction>()};
    QList<QList<ClientTransaction>> pages;
    qsizetype start = std::min<qsizetype>(kFirstPageRows, n);
    pages.append(rows.mid(0, start));
    // With 70 rows the first page takes 14 and leaves 56, two middle pages take 26 each, and the 4
    // left over form the last page. With 36 rows, 22 remain after the first page, so the loop does
    // not run and they go on the last page together.
    while (n - start > kLastPageRows) {
        const qsizetype end = std::min<qsizetype>(start + kMiddlePageRows, n);
        pages.append(rows.mid(start, end - start));
        start = end;
    }
    if (start < n)
        pages.append(rows.mid(start));
    return pages;
}

// Only the name is sanitized, as the other parts are fixed text or digits. The milliseconds keep a
// later share for the same client from replacing an earlier file.
QString ClientStatementPdfService::shareFileName(const QString &clientName, qint64 millis)
{
    return u"كشف_حساب_"_s + sanitizeFileName(clientName, u"_"_s) + u'_' + QString::number(millis) + u".pdf"_s;
}

QList<StatementPage> ClientStatementPdfService::pagesOf(const Statement &statement, const QDateTime &generatedAt,
                                                       const QString &storeBaseAddress, const QImage &logo)
{
    // Totals over the whole statement, not the page: the sales' due amounts, and the payments.
    double totalSales = 0;
    double totalPayments = 0;
    // Payments count by their size, whatever their sign: a sale of 300 with payments of -100 and
    // 50 gives totals of 300 and 150. Rows of other types enter neither total.
    for (const ClientTransaction &row : statement.transactions) {
        if (row.type == ClientTransaction::kSale)
            totalSales += row.amount;
        else if (row.type == ClientTransaction::kPayment)
            totalPayments += std::abs(row.amount);
    }
    const QList<QList<ClientTransaction>> chunks = _chunkTransactions(statement.transactions);
    QList<StatementPage> pages;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        StatementPage page;
        page.client = statement.client;
        page.transactions = chunks.at(i);
        page.totalSales = totalSales;
        page.totalPayments = totalPayments;
        // The balance comes from the client's own record and is not worked out from the two
        // totals.
        page.currentBalance = statement.client.debtInPrimaryCurrency;
        page.shop = statement.shop;
        page.pageNumber = int(i) + 1;
        page.totalPages = int(chunks.size());
        page.isFirstPage = i == 0;
        page.generatedAt = generatedAt;
        page.pageWidth = kPageWidth;
        page.storeBaseAddress = storeBaseAddress;
        page.shopLogo = logo;
        pages.append(page);
    }
    return pages;
}

QCoro::Task<QImage> ClientStatementPdfService::loadLogo(std::optional<QString> url)
{
    if (!url || url->isEmpty() || !m_deps.network)
        co_return QImage();
    // Strict parsing makes a malformed address invalid instead of repairing it; spaces around it
    // are trimmed first, so they alone do not cost the statement its logo.
    const QUrl address(url->trimmed(), QUrl::StrictMode);
    // Only https: a plain-http picture could be swapped on the way into a document the shop hands out.
    if (!address.isValid() || address.scheme().toLower() != u"https"_s || address.host().isEmpty()) {
        qCInfo(lcStatementPdf) << "the logo's address is not an https address; the statement is drawn without it";
        co_return QImage();
    }
    try {
        const BoundedDownload got =
            co_await boundedGet(*m_deps.network, QNetworkRequest(address), *m_deps.clock, kLogoTimeout, kLogoMaxBytes);
        if (!got.succeeded()) {
            qCWarning(lcStatementPdf) << "the logo could not be fetched; status" << got.status << got.error;
            co_return QImage();
        }
        const QImage image = QImage::fromData(got.body);
        if (image.isNull())
            qCWarning(lcStatementPdf) << "the logo's data is no picture";
        co_return image;
    } catch (const std::exception &e) {
        qCWarning(lcStatementPdf) << "the logo could not be fetched:" << e.what();
    }
    co_return QImage();
}

QCoro::Task<QByteArray> ClientStatementPdfService::generateClientStatementPdf(Statement statement)
{
    const QImage logo = co_await loadLogo(statement.shop.logoUrl);
    // Read once, so that all pages carry the same time.
    const QDateTime generatedAt = ShopDateUtils::todayInIraq(*m_deps.clock);
    const QList<StatementPage> pages = pagesOf(statement, generatedAt, m_deps.storeBaseAddress, logo);
    std::vector<std::unique_ptr<QWidget>> views;
    views.reserve(std::size_t(pages.size()));
    for (const StatementPage &page : pages)
        views.push_back(std::make_unique<StatementCanvas>(page));
    const QByteArray document = co_await m_deps.capture->captureToPdf(a4Format(), std::move(views), kPixelRatio);
    co_return document;
}

QCoro::Task<StatementPrinter::Outcome> ClientStatementPdfService::printClientStatementPdf(Statement statement)
{
    // Checked first, so that a missing printer fails before the logo is fetched and the pages are
    // drawn.
    if (!m_deps.printer)
        throw std::logic_error("the statement service has no printer");
    const QByteArray document = co_await generateClientStatementPdf(std::move(statement));
    const StatementPrinter::Outcome outcome = co_await m_deps.printer->printPdf(document, kJobName, a4Format());
    co_return outcome;
}

QCoro::Task<QString> ClientStatementPdfService::shareClientStatementPdf(Statement statement)
{
    // Copied now, because the statement is moved away on the next line.
    const QString name = statement.client.name;
    const QByteArray document = co_await generateClientStatementPdf(std::move(statement));
    const QString folder = m_deps.shareFolder.isEmpty() ? QDir::tempPath() : m_deps.shareFolder;
    const QString path = QDir(folder).filePath(shareFileName(name, m_deps.clock->now().toMillis()));
    // QSaveFile puts the document in place only on commit, so a failed or short write leaves no
    // partial PDF under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.commit())
        throw std::runtime_error("the statement could not be written to its file");
    const QUrl folderUrl = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    // The file is already written by now, so a folder that does not open is only logged and the
    // path is still answered.
    const bool taken = m_deps.openFolder ? m_deps.openFolder(folderUrl) : QDesktopServices::openUrl(folderUrl);
    if (!taken)
        qCWarning(lcStatementPdf) << "the statement's folder could not be opened";
    co_return path;
}

} // namespace norvale
