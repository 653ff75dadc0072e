#pragma once

#include "features/products/domain/product.h"

#include <QList>

class QWidget;

namespace norvale {

// A small catalogue for the kit gallery's product picker: names in both scripts, with and without
// barcodes, one out of stock.
QList<Product> sampleProducts();

// The product picker over the sample catalogue.
QWidget *productPickerSample(QWidget *parent = nullptr);

} // namespace norvale
