#pragma once

#include "core/base/timestamp.h"
#include "features/inventory/domain/serial_number.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace norvale {

struct Product;

// The rules shared by the places where serial-tracked units enter stock and leave it. None holds
// state or touches a store.

// On only when the shop's feature map holds "batchAndSerialTracking" as the boolean true.
bool serialTrackingEnabled(const QVariantMap &shopFeatures);
// The serial numbers typed or scanned into a text: split at every run of white space (any Unicode
// space or line break), commas and semicolons, trimmed, empty pieces dropped, each kept at its
// first occurrence (letter case counts), in that order.
QStringList parseSerialInput(const QString &text);
// One in-stock unit of the product per number, in order, without ids; bought, created and
// changed at `date`.
QList<SerialNumber> buildIntakeSerials(const QStringList &serialTexts, const Timestamp &date, const QString &productId,
                                       const QString &shopId);
// Whether a line needing `required` serials carries enough.
bool serialsComplete(int required, int entered);
// The units with the warranty chosen at sale; months absent or below 1 leave the list as given.
QList<SerialNumber> applyWarrantyToSerials(const QList<SerialNumber> &serials, std::optional<int> months);
// The warranty the point-of-sale dialog starts with: the product's default when it is one of the
// selector's lengths (3, 6, 12, 24 months), else none.
std::optional<int> initialSaleWarranty(const Product &product);

} // namespace norvale
