#pragma once

#include "features/sales/domain/sale.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace norvale {

// The things a cashier can do with a sale's receipt; `pdf` writes it where the cashier chooses.
enum class ReceiptAction { preview, thermalPrint, a4Print, share, pdf };

// How one action gathers what the receipt needs and what it says while it works and when it fails.
struct ReceiptActionSettings {
    ReceiptAction action;
    // The loading dialog's text; none: the action shows no loading dialog.
    std::optional<QString> loadingText;
    // Whether the client is read again from the device (its debt then holds this sale's remainder)
    // or taken as the caller passed it.
    bool refetchClient;
    // Whether the cashier's name is looked up and printed.
    bool fetchCashier;
    // The 80 mm roll page; otherwise A4.
    bool isThermal;
    // The error message of a failure after the shop was found.
    QString failureText;
};

ReceiptActionSettings receiptActionSettings(ReceiptAction action);

// The post-sale dialog's short total: millions with one decimal ("1.5 مليون"), thousands rounded
// to a whole number with halves away from zero ("25 ألف"), below a thousand the whole dinars.
QString receiptTotalText(double total);

// The sale's whole id as one file-name component: ids of one year share their first characters,
// and ids of online orders come from outside, so the id is never cut and never trusted as a path.
// A sale without id gives "receipt".
QString receiptIdPart(const Sale &sale);

// The print job's document name of a print action ("ايصال_<id>" on the roll, "فاتورة_A4_<id>").
QString receiptDocumentName(ReceiptAction action, const Sale &sale);

// "ايصال_<id>.pdf", the file a shared receipt is written to.
QString receiptShareFileName(const Sale &sale);

// The shared file's path inside `folder`; it never leads out of the folder.
QString receiptShareFilePath(QStringView folder, const Sale &sale);

} // namespace norvale
