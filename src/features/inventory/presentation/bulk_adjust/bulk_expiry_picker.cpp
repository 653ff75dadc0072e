/*
 * Runs a modal calendar for one batch expiry date, blocking the caller until a day is taken or the
 * dialog is dismissed, and formats such a date for display.
 */
#include "features/inventory/presentation/bulk_adjust/bulk_expiry_picker.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

std::optional<Timestamp> pickBulkExpiryDate(QWidget *parent, const std::optional<Timestamp> &current)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(u"تاريخ صلاحية هذه الدفعة"_s);
    auto *column = new QVBoxLayout(&dialog);
    column->addWidget(new QLabel(u"تاريخ صلاحية هذه الدفعة"_s, &dialog));
    auto *calendar = new QCalendarWidget(&dialog);
    const QDate today = QDate::currentDate();
    calendar->setDateRange(today, today.addDays(3650));
    calendar->setSelectedDate(current ? current->toDateTime().date() : today.addDays(365));
    column->addWidget(calendar);
    // Pressing Enter on a day or double-clicking it accepts the dialog, just as the button does.
    QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    auto *ok = new QPushButton(u"اختيار"_s, &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    column->addWidget(ok);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The day is kept as midnight UTC: picking 7 March 2026 gives 2026-03-07 00:00 UTC whatever
    // zone the machine is set to.
    return Timestamp::fromDateTime(QDateTime(calendar->selectedDate(), QTime(0, 0), QTimeZone::utc()));
}

QString bulkExpiryText(const Timestamp &date)
{
    return date.toDateTime().toString(u"yyyy/MM/dd"_s);
}

} // namespace norvale
