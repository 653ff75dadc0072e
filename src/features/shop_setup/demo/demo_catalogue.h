#pragma once

#include <QCoroTask>
#include <QString>

namespace norvale {

class ProviderContainer;

// What the demo shop's catalogue was made of.
struct DemoCatalogue {
    int products = 0;  // with stock and a cost layer each, the variants' parent among them
    int variants = 0;
    int bundles = 0;
    int clients = 0;
};

// A small catalogue for the demo shop, so the till can be tried at once: priced products with
// in-store barcodes and opening stock, one product with two variants, one bundle of two products
// and one client. Written as the screens write them (the local store and the sync queue, through
// the container's repositories), so it reaches the cloud like any other record. Does nothing when
// the shop already has products. Throws when a write fails.
QCoro::Task<DemoCatalogue> seedDemoCatalogue(ProviderContainer &container, QString shopId);

// An EAN-13 in GS1's in-store range (first digit 2) for the demo's `serial`th product.
QString demoBarcode(int serial);

} // namespace norvale
