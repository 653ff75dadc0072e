/*
 * Keeps the list of products to label and turns it into one print job. Each edit copies the
 * current list, changes the copy and passes it through setState, which stores the new state and
 * signals listeners. A print request expands the entries into pages of labels, has them written as
 * PDF bytes and awaits the printer. Success comes back as the returned bool, and the reason for a
 * failure as a message in the state.
 */
#include "features/barcode_printing/application/barcode_printing_controller.h"

#include <QLoggingCategory>
#include <QPageLayout>
#include <QPageSize>

#include <exception>

Q_LOGGING_CATEGORY(lcBarcodePrinting, "norvale.barcode_printing.controller")

namespace norvale {

// Null by default, so printing ends in the failure message unless the provider is given a printer.
const Provider<StatementPrinter> barcodeLabelPrinterProvider{
    "barcodeLabelPrinterProvider", [](ProviderContainer &) { return std::shared_ptr<StatementPrinter>(); }};

const Provider<BarcodePrintingController> barcodePrintingControllerProvider{
    "barcodePrintingControllerProvider", [](ProviderContainer &c) {
        return std::make_shared<BarcodePrintingController>(c.read(barcodeLabelPrinterProvider));
    }};

BarcodePrintingController::BarcodePrintingController(std::shared_ptr<StatementPrinter> printer, QObject *parent)
    : QObject(parent), m_printer(std::move(printer))
{
}

void BarcodePrintingController::setState(BarcodePrintingState state)
{
    // Stored before the signal, so a slot that reads state() already sees the new one.
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void BarcodePrintingController::addProduct(const Product &product, int quantity)
{
    QList<BarcodePrintItem> items = m_state.printItems;
    const qsizetype at = m_state.indexOf(product.id.value_or(QString()));
    // Replaced in place, not summed: with A at 2 and B at 1, adding A with 5 gives A at 5, then B
    // at 1.
    if (at >= 0)
        items[at] = BarcodePrintItem{product, quantity};
    else
        items.append(BarcodePrintItem{product, quantity});
    setState(m_state.copyWith(std::move(items)));
}

void BarcodePrintingController::removeProduct(const QString &productId)
{
    QList<BarcodePrintItem> items = m_state.printItems;
    // Nothing removed means an unknown id, so no signal goes out.
    if (items.removeIf([&](const BarcodePrintItem &item) { return item.productId() == productId; }) == 0)
        return;
    setState(m_state.copyWith(std::move(items)));
}

void BarcodePrintingController::updateQuantity(const QString &productId, int quantity)
{
    const qsizetype at = m_state.indexOf(productId);
    if (at < 0)
        return;
    QList<BarcodePrintItem> items = m_state.printItems;
    if (quantity > 0)
        items[at].quantity = quantity;
    else
        items.removeAt(at);
    setState(m_state.copyWith(std::move(items)));
}

void BarcodePrintingController::clearPrintList()
{
    if (m_state.printItems.isEmpty())
        return;
    // An empty list has to be passed explicitly; nullopt would keep the old entries.
    setState(m_state.copyWith(QList<BarcodePrintItem>()));
}

QList<BarcodeLabel> BarcodePrintingController::_generateBarcodeWidgets(const QList<Product> &page) const
{
    QList<BarcodeLabel> labels;
    labels.reserve(page.size());
    for (const Product &product : page)
        labels.append(BarcodeLabelDocument::labelFor(product));
    return labels;
}

BarcodePrintingController::LabelDocument BarcodePrintingController::_generateBarcodePdf() const
{
    QList<QList<BarcodeLabel>> pages;
    QList<Product> page;
    const auto closePage = [&] {
        pages.append(_generateBarcodeWidgets(page));
        page.clear();
    };
    // Copies run on across entries: counts of 7 and 5 fill one page with 7 and 3 labels and leave
    // 2 for the next.
    for (const BarcodePrintItem &item : m_state.printItems) {
        for (int copy = 0; copy < item.quantity; ++copy) {
            page.append(item.product);
            if (page.size() == BarcodeLabelDocument::kLabelsPerPage)
                closePage();
        }
    }
    // Full pages are already closed, so exactly 20 labels give two pages and no blank third.
    if (!page.isEmpty())
        closePage();

    LabelDocument document;
    // Goes over entries, not labels, so a name is listed once whatever its count. A product
    // without a code is not listed.
    for (const BarcodePrintItem &item : m_state.printItems) {
        const QString code = item.product.barcode.value_or(QString());
        if (!code.isEmpty() && !BarcodeLabelDocument::code128Modules(BarcodeLabelDocument::latinCode(code)))
            document.withoutBarcode.append(item.product.name);
    }
    document.bytes = BarcodeLabelDocument::write(pages);
    return document;
}

QCoro::Task<bool> BarcodePrintingController::printBarcodes()
{
    if (m_state.printerError || !m_state.labelsWithoutBarcode.isEmpty())
        setState(m_state.withoutError());
    if (m_state.printItems.isEmpty()) {
        setState(m_state.copyWith(std::nullopt, emptyListMessage()));
        co_return false;
    }
    bool printed = false;
    std::optional<QString> error;
    try {
        // Thrown into the handler below, so a missing printer takes the same path as any other
        // failure.
        if (!m_printer)
            throw std::runtime_error("no printer is given for barcode labels");
        const LabelDocument document = _generateBarcodePdf();
        // Set before printing, so the names stay even when the print is then cancelled.
        if (!document.withoutBarcode.isEmpty()) {
            BarcodePrintingState next = m_state;
            next.labelsWithoutBarcode = document.withoutBarcode;
            setState(std::move(next));
        }
        // No margins here, since the document's pages carry their own.
        const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
        const StatementPrinter::Outcome outcome = co_await m_printer->printPdf(document.bytes, jobName(), a4);
        printed = outcome == StatementPrinter::Outcome::printed;
        if (!printed)
            error = cancelledMessage();
    } catch (const std::exception &failure) {
        qCWarning(lcBarcodePrinting) << "printing the labels failed:" << failure.what();
        error = failedMessage();
    } catch (...) {
        qCWarning(lcBarcodePrinting) << "printing the labels failed with an unknown error";
        error = failedMessage();
    }
    // Applied to the state as it is now, so list edits made during the wait are kept.
    if (error)
        setState(m_state.copyWith(std::nullopt, error));
    co_return printed;
}

} // namespace norvale
