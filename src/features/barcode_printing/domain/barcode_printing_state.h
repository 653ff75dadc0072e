#pragma once

#include "features/barcode_printing/domain/barcode_print_item.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvale {

// What the label printing holds: the print list in the order products were first added, the
// message of the last failed print request, and the products whose code the last print could not
// draw as a barcode (their labels went out without one).
struct BarcodePrintingState {
    QList<BarcodePrintItem> printItems;
    std::optional<QString> printerError;
    QStringList labelsWithoutBarcode;

    // A copy with the given fields replaced; a field left out keeps its value. Clearing the error
    // is a choice of its own (withoutError), so a list change never drops it by accident.
    BarcodePrintingState copyWith(std::optional<QList<BarcodePrintItem>> items,
                                  std::optional<QString> error = std::nullopt) const;
    BarcodePrintingState withoutError() const;

    // The entry of this product, or -1.
    qsizetype indexOf(const QString &productId) const;
};

} // namespace norvale
