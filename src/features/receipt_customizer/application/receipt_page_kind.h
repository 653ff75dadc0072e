#pragma once

#include "features/pos/domain/cart_item.h"

#include <QList>

namespace norvale {

// The pages a receipt is made for: the 80 mm roll of the till's printer, the A4 sheet, and the
// 58 mm roll of the small thermal printers. A roll page is exactly as tall as its content; an A4
// page keeps the sheet's height and its picture is fitted into it.
enum class ReceiptPageKind { roll80, a4, roll58 };

// The page width in points (1/72 inch): a page view is laid out at one logical pixel per point.
double pageWidth(ReceiptPageKind kind);
// The page height in points of a sheet kind; a roll's height follows its content, so its
// answer is only the starting format's height before each page takes its own.
double pageHeight(ReceiptPageKind kind);
// Device pixels per logical pixel in the page's picture: 4 on the rolls, 3 on A4.
double pixelRatio(ReceiptPageKind kind);
// A roll page is as tall as its picture; a sheet keeps its format.
bool isRoll(ReceiptPageKind kind);

// The most sale lines one page carries.
inline constexpr int kLinesPerPage = 12;

// The sale's lines cut, in sale order, into consecutive runs of twelve, the last holding what is
// left. A sale without lines gives one empty run: a receipt always has a page.
QList<QList<CartItem>> chunkProducts(const QList<CartItem> &items);

} // namespace norvale
