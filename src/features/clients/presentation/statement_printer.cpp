/*
 * Turns a finished PDF statement into a print job by drawing its pages as pictures on the printer,
 * or saves the PDF's own bytes when the print dialog was set to write a PDF file. The dialog route
 * suspends until the dialog closes, then deliver picks one of the two ways; the route with a fixed
 * file path goes straight to drawing. Failures leave as exceptions.
 */
#include "features/clients/presentation/statement_printer.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace norvale {

void StatementPrinter::paintDocument(const QByteArray &document, QPrinter &printer)
{
    // The PDF document reads through the buffer while its pages are rendered, so the bytes and the
    // buffer are declared first and destroyed after it.
    QByteArray bytes = document;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    if (pdf.status() != QPdfDocument::Status::Ready || pdf.pageCount() == 0)
        throw std::runtime_error("the statement's PDF document could not be read for printing");
    QPainter painter;
    if (!painter.begin(&printer))
        throw PrintJobFailed("the printer could not start");
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    for (int i = 0; i < pdf.pageCount(); ++i) {
        if (i > 0 && !printer.newPage())
            throw PrintJobFailed("the printer could not start a new page");
        const QSizeF points = pdf.pagePointSize(i);
        // The smaller ratio lets both sides fit: a page of 595 x 842 points on an area of 4960 x
        // 6600 pixels has ratios 8.34 and 7.84, so it is drawn about 4664 pixels wide with about
        // 148 left free on each side.
        const double scale = std::min(page.width() / points.width(), page.height() / points.height());
        const QSizeF drawn = points * scale;
        // The pages are pictures drawn at 2.5 times 72 dpi: 300 dpi holds all they have, where the
        // printer's own resolution would make images of a hundred million pixels.
        const QImage image = pdf.render(i, (points * (300.0 / 72.0)).toSize());
        const QRectF target(QPointF((page.width() - drawn.width()) / 2, (page.height() - drawn.height()) / 2), drawn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }
    if (!painter.end())
        throw PrintJobFailed("the printer could not finish the job");
}

QCoro::Task<StatementPrinter::Outcome> DialogStatementPrinter::printPdf(QByteArray document, QString jobName,
                                                                        QPageLayout format)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    printer->setPageLayout(format);
    QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), m_parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const auto finished = co_await qCoro(dialog.data(), &QDialog::finished);
    if (finished != QDialog::Accepted)
        co_return Outcome::cancelled;
    deliver(document, *printer);
    co_return Outcome::printed;
}

void DialogStatementPrinter::deliver(const QByteArray &document, QPrinter &printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat) {
        paintDocument(document, printer);
        return;
    }
    const QString path = printer.outputFileName();
    // QSaveFile puts the bytes in a temporary file and replaces the target only at commit, so a
    // failed or short write leaves an earlier file at that path as it was.
    QSaveFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(document) != document.size() ||
        !file.commit())
        throw PdfFileNotWritten("the PDF file " + path.toStdString() + " could not be written");
}

QCoro::Task<StatementPrinter::Outcome> PdfFileStatementPrinter::printPdf(QByteArray document, QString jobName,
                                                                         QPageLayout format)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_filePath);
    printer.setDocName(jobName);
    printer.setPageLayout(format);
    // Draws the pages, so text becomes pictures in this file, unlike in the one deliver writes.
    paintDocument(document, printer);
    co_return Outcome::printed;
}

} // namespace norvale
