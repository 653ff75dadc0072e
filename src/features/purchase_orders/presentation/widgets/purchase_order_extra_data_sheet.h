#pragma once

#include "core/base/timestamp.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace norvale {

class Clock;

// The order's invoice data the extra-data sheet edits; its fields write straight into it, so
// whatever was entered stays when the sheet closes, however it closes.
struct PurchaseOrderExtraData {
    QString supplierInvoiceNumber;
    QString internalReferenceNumber;
    QString paymentTerms;
    QString notes;
    // The expected delivery as an Iraq calendar day.
    std::optional<QDate> expectedDeliveryDay;

    // The stored form of the day: its start in Iraq time.
    std::optional<Timestamp> expectedDeliveryDate() const;
    static std::optional<QDate> dayOf(const std::optional<Timestamp> &stored);
};

// The days the delivery picker offers: from the earlier of today and the set day (an old date
// still shows) to a year after today, all Iraq days.
struct DeliveryDayRange {
    QDate first;
    QDate last;
    QDate start;
};
DeliveryDayRange deliveryDayRange(const std::optional<QDate> &set, const Clock &clock);

// "بيانات إضافية وفاتورة": a sheet 85 % of the window's height; ends however it is closed.
QCoro::Task<void> showPurchaseOrderExtraDataSheet(QWidget *context, std::shared_ptr<PurchaseOrderExtraData> data,
                                                  const Clock *clock);

} // namespace norvale
