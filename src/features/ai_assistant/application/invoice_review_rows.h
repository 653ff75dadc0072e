#pragma once

#include "features/ai_assistant/domain/invoice_save.h"
#include "features/ai_assistant/domain/parsed_invoice.h"
#include "features/products/domain/product.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace norvale::invoice_review {

// One variant line of a row: its value, its quantity as typed, and the attribute map of a line
// made by the size-by-colour generator (none for a line typed by hand).
struct VariantRow {
    QString nameCtrl;
    QString qtyCtrl;
    std::optional<QMap<QString, QString>> attributes;
};

// One invoice line under review. The texts are the fields' texts as typed; numbers are read
// from them when needed, and a text that does not read counts as 0.
struct Row {
    ParsedInvoiceItem item;
    QString nameCtrl;
    QString qtyCtrl;
    QString costCtrl;
    QString retailCtrl;
    QString wholesaleCtrl;
    QString vipCtrl;
    QString barcodeCtrl;
    QString lowStockCtrl;
    QString unitCtrl;
    QString saleUnitCtrl;
    QString factorCtrl;
    bool selected = true;
    std::optional<Product> product;
    bool fuzzy = false;
    bool linked = false;
    bool expanded = false;
    bool convOn = false;
    bool variantsOn = false;
    QString variantLabelCtrl;
    QList<VariantRow> variants;
    bool matrixOn = false;
    QString sizesCtrl;
    QString coloursCtrl;
    bool convDetected = false;
    bool retailEdited = false;
    std::optional<QByteArray> imageBytes;
    QString partNumberCtrl;
    QStringList alternateNumbers;
    QStringList fitment;
    std::optional<QDate> expiry;
    QString batchCtrl;
    bool trackSerial = false;
    std::optional<int> warrantyMonths;
    QString modelCtrl;
    QString materialCtrl;

    // The line with its eleven starting texts; everything else as a new row starts.
    Row(ParsedInvoiceItem line, QString name, QString quantity, QString cost, QString retail, QString wholesale,
        QString vip, QString barcode, QString lowStock, QString unit, QString saleUnit, QString factor);

    // Saved as a new product: nothing matched, or a match the owner has not linked.
    bool isNewProductRow() const { return !product || !linked; }
    bool convReady() const;
    bool variantsReady() const;
};

// The shortest text that reads back as the same double: "1500" for 1500, "2.5" for 2.5.
QString _numStr(double x);
// Rounded to the nearest whole number, halves away from zero, as integer text.
QString _intStr(double x);
// The Arabic search key of the text, in lower case, trimmed.
QString _norm(QStringView text);
// The words of _norm(text), split at blanks and * ( ) ، , - / \. A word of one letter says
// nothing about a product and is dropped, but digits stay whatever their length: "4 لتر" and
// "5 لتر" are different oils.
QSet<QString> _tokens(QStringView text);

// The review of one read invoice: its rows, its currencies and rate field, and the rules that
// turn a row into what the save takes. The screen binds its fields to the rows.
class InvoiceReview {
public:
    static constexpr double kDefaultRate = 1500;
    static constexpr double kFuzzyThreshold = 0.5;

    // One row per line, in order. `shopRate` is the shop's dollar rate (none: 1500); the save
    // key is made once, when the review opens.
    InvoiceReview(const ParsedInvoice &invoice, QString primaryCurrency, std::optional<double> shopRate,
                  QString saveKey);

    QList<Row> rows;
    QString invoiceCurrency;
    QString primaryCurrency;
    // The exchange-rate field's text.
    QString rateCtrl;
    QString saveKey;

    // Matches every row once against the catalogue in its given order: the first product whose
    // name key equals the line's links the row; else the first product of the highest word
    // similarity (at least 0.5) is proposed, not linked. Later calls do nothing. Then fills the
    // conversion of every row left without a product.
    void _applyMatching(const QList<Product> &products);
    bool matchingDone() const { return m_matched; }
    void _prefillConversion(Row &row) const;
    double _toPrimary(double amount) const;
    double _rate() const;
    bool _isForeignUsd() const;

    // The save's form of a row.
    InvoiceSaveRow toSaveRow(const Row &row) const;
    // The selected rows, in order.
    QList<InvoiceSaveRow> selectedSaveRows() const;
    // Quantity times cost of every row, ticked or not, as edited, in the invoice currency: what
    // the lines add up to against the invoice's total.
    double linesValue() const;

private:
    bool m_matched = false;
};

} // namespace norvale::invoice_review
