/*
 * Builds changed copies of the print state and finds entries by product id; the object called on
 * stays as it was.
 */
#include "features/barcode_printing/domain/barcode_printing_state.h"

namespace norvale {

BarcodePrintingState BarcodePrintingState::copyWith(std::optional<QList<BarcodePrintItem>> items,
                                                    std::optional<QString> error) const
{
    BarcodePrintingState next = *this;
    if (items)
        next.printItems = std::move(*items);
    // Only a given error overwrites the old one, so copyWith cannot clear it.
    if (error)
        next.printerError = std::move(error);
    return next;
}

BarcodePrintingState BarcodePrintingState::withoutError() const
{
    BarcodePrintingState next = *this;
    next.printerError.reset();
    next.labelsWithoutBarcode.clear();
    return next;
}

qsizetype BarcodePrintingState::indexOf(const QString &productId) const
{
    // Products without an id all compare as the empty string.
    for (qsizetype i = 0; i < printItems.size(); ++i) {
        if (printItems.at(i).productId() == productId)
            return i;
    }
    return -1;
}

} // namespace norvale
