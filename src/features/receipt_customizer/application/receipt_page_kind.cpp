/*
 * Each function here throws std::logic_error whatever it is given, so a caller gets an exception
 * and never a width, height, pixel ratio, roll flag or list of runs.
 */
#include "features/receipt_customizer/application/receipt_page_kind.h"

#include <stdexcept>

namespace norvale {

double pageWidth(ReceiptPageKind)
{
    throw std::logic_error("not built yet");
}

double pageHeight(ReceiptPageKind)
{
    throw std::logic_error("not built yet");
}

double pixelRatio(ReceiptPageKind)
{
    throw std::logic_error("not built yet");
}

bool isRoll(ReceiptPageKind)
{
    throw std::logic_error("not built yet");
}

QList<QList<CartItem>> chunkProducts(const QList<CartItem> &)
{
    throw std::logic_error("not built yet");
}

} // namespace norvale
