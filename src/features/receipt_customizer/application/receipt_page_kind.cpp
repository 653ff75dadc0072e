#include "features/receipt_customizer/application/receipt_page_kind.h"

#include <algorithm>

namespace norvale {

namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;

} // namespace

double pageWidth(ReceiptPageKind kind)
{
    switch (kind) {
    case ReceiptPageKind::roll80:
        return 80 * kPointsPerMillimetre;
    case ReceiptPageKind::a4:
        return 210 * kPointsPerMillimetre;
    case ReceiptPageKind::roll58:
        return 58 * kPointsPerMillimetre;
    }
    return 210 * kPointsPerMillimetre;
}

double pageHeight(ReceiptPageKind kind)
{
    // A roll page's format starts as tall as the tallest content a page view may have.
    return isRoll(kind) ? 3000.0 : 297 * kPointsPerMillimetre;
}

double pixelRatio(ReceiptPageKind kind)
{
    return isRoll(kind) ? 4.0 : 3.0;
}

bool isRoll(ReceiptPageKind kind)
{
    return kind != ReceiptPageKind::a4;
}

QList<QList<CartItem>> chunkProducts(const QList<CartItem> &items)
{
    QList<QList<CartItem>> runs;
    for (qsizetype start = 0; start < items.size(); start += kLinesPerPage)
        runs.append(items.mid(start, std::min<qsizetype>(kLinesPerPage, items.size() - start)));
    if (runs.isEmpty())
        runs.append(QList<CartItem>());
    return runs;
}

} // namespace norvale
