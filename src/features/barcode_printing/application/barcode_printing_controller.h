#pragma once

#include "core/providers/provider_container.h"
#include "features/barcode_printing/application/barcode_label_document.h"
#include "features/barcode_printing/domain/barcode_printing_state.h"
#include "features/clients/presentation/statement_printer.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>

#include <memory>

namespace norvale {

// The print list of barcode labels and its printing. Every change replaces the state and emits
// stateChanged once; a call that changes nothing emits nothing. The list lives as long as the
// application, so leaving the screen keeps it.
class BarcodePrintingController : public QObject {
    Q_OBJECT
public:
    static QString jobName() { return QStringLiteral("Product Barcodes"); }
    static QString emptyListMessage() { return QStringLiteral("No products added to print list."); }
    static QString cancelledMessage() { return QStringLiteral("Printing was cancelled."); }
    static QString failedMessage() { return QStringLiteral("صار خطأ — حاول مرة ثانية"); }

    // Without a printer every print request fails with the general message.
    explicit BarcodePrintingController(std::shared_ptr<StatementPrinter> printer, QObject *parent = nullptr);

    const BarcodePrintingState &state() const { return m_state; }

    // Sets the product's label count: an entry of the same product is replaced in its place.
    void addProduct(const Product &product, int quantity);
    void removeProduct(const QString &productId);
    // Above 0 sets the count, 0 or below removes the entry; an unknown product changes nothing.
    void updateQuantity(const QString &productId, int quantity);
    // Empties the list; the last print error stays.
    void clearPrintList();
    // Builds the label document and hands it to the printer; true when it was printed. A request
    // first clears the error of the one before, so what the screen shows is about this request
    // only. The list is never changed by it.
    QCoro::Task<bool> printBarcodes();

Q_SIGNALS:
    void stateChanged();

private:
    // The label document of the current list, and the names of the products whose labels went
    // out without bars because their code cannot be encoded.
    struct LabelDocument {
        QByteArray bytes;
        QStringList withoutBarcode;
    };
    LabelDocument _generateBarcodePdf() const;
    QList<BarcodeLabel> _generateBarcodeWidgets(const QList<Product> &page) const;
    void setState(BarcodePrintingState state);

    std::shared_ptr<StatementPrinter> m_printer;
    BarcodePrintingState m_state;
};

// Where label documents are printed: the system print dialog in the application (given by the
// composition root, which owns the widgets); tests give a printer of their own.
extern const Provider<StatementPrinter> barcodeLabelPrinterProvider;
// The application's one print list.
extern const Provider<BarcodePrintingController> barcodePrintingControllerProvider;

} // namespace norvale
