/*
 * Holds the money and calendar arithmetic of an installment plan along with its conversion to and
 * from stored maps. A plan starts from a sale's terms and changes by copies, each payment raising
 * the paid amount, from which the remainder, the installment count and completion follow. Reading
 * a map works the same consequences out again, so increments that reached the cloud separately
 * still give a consistent plan. Both paths share the settling threshold and the counting helpers
 * here, so a change to those affects recorded and loaded plans alike.
 */
#include "features/installments/domain/installment_plan.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"
#include "features/installments/domain/installment_fields.h"
#include "shared/utils/calendar_months.h"
#include "shared/utils/shop_date_utils.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

using namespace installment_fields;

namespace {

// The map both forms share; the dates as `date` writes them.
template<typename DateForm>
QVariantMap sharedMap(const InstallmentPlan &p, DateForm date)
{
    // The date callable must accept both a plain and an optional timestamp, since endDate may be
    // missing. A field added here reaches both stored forms, but fromMap needs a matching read.
    QVariantMap map{{u"shopId"_s, p.shopId},
                    {u"saleId"_s, p.saleId},
                    {u"clientId"_s, p.clientId},
                    {u"clientName"_s, p.clientName},
                    {u"totalAmount"_s, p.totalAmount},
                    {u"downPayment"_s, p.downPayment},
                    {u"remainingAmount"_s, p.remainingAmount},
                    {u"paidAmount"_s, p.paidAmount},
                    {u"numberOfInstallments"_s, p.numberOfInstallments},
                    {u"installmentAmount"_s, p.installmentAmount},
                    {u"startDate"_s, date(p.startDate)},
                    {u"endDate"_s, date(p.endDate)},
                    {u"dayOfMonth"_s, p.dayOfMonth},
                    {u"status"_s, installmentStatusName(p.status)},
                    {u"paidInstallments"_s, p.paidInstallments},
                    {u"overdueInstallments"_s, p.overdueInstallments},
                    {u"productNames"_s, p.productNames},
                    {u"serialNumbers"_s, p.serialNumbers ? QVariant(*p.serialNumbers) : QVariant::fromValue(nullptr)},
                    {u"notes"_s, orNull(p.notes)},
                    {u"createdAt"_s, date(p.createdAt)},
                    {u"updatedAt"_s, date(p.updatedAt)}};
    return map;
}

// The whole installments `paid` covers: one short by less than half a dinar counts, like the plan.
int installmentsCovered(double paid, double installmentAmount)
{
    // For 1000 over 3, an installment is 333.33: paying 333 gives floor 0, but only 0.33 is
    // missing, so 1 counts. Paying 666 leaves 0.67 missing from the second, so the count stays 1.
    // The caller must first check that the installment amount is positive and finite.
    double covered = std::floor(paid / installmentAmount);
    if ((covered + 1) * installmentAmount - paid < InstallmentPlan::kSettledBelow)
        covered += 1;
    // Bounded before the cast, because converting a double outside the range of int is undefined;
    // a negative paid amount counts as 0.
    return covered > 1e9 ? 1000000000 : static_cast<int>(std::max(0.0, covered));
}

bool hasInstallmentAmount(const InstallmentPlan &p)
{
    // Guards the division in installmentsCovered. Zero installments in the sale's terms would make
    // the amount infinite, which the first test alone lets through.
    return p.installmentAmount > 0 && std::isfinite(p.installmentAmount);
}

bool isSettled(const InstallmentPlan &p)
{
    // Works from the paid amount, not the stored remainder. With 1000 total and 100 down, 899.6
    // paid leaves 0.4 and settles the plan, while 899.5 leaves exactly 0.5 and does not. An
    // overpayment gives a negative result and settles too.
    return p.totalAmount - p.downPayment - p.paidAmount < InstallmentPlan::kSettledBelow;
}

// Payments reach the cloud as increments of the paid and remaining amounts, from every till in
// any order; what follows from the paid amount is worked out where the plan is read, so no till
// has to write it from a copy that another till's payment has overtaken. A status a person set
// (cancelled, defaulted) stays.
void followPaidAmount(InstallmentPlan &p)
{
    // With nothing paid, the stored count, status and remainder stand as they were read.
    if (!(p.paidAmount > 0))
        return;
    // The larger count wins, so reading a plan never lowers the stored number of paid
    // installments.
    if (hasInstallmentAmount(p))
        p.paidInstallments = std::max(p.paidInstallments, installmentsCovered(p.paidAmount, p.installmentAmount));
    if (!isSettled(p))
        return;
    p.remainingAmount = 0;
    p.paidInstallments = std::max(p.paidInstallments, p.numberOfInstallments);
    if (p.status == InstallmentStatus::active || p.status == InstallmentStatus::overdue) {
        p.status = InstallmentStatus::completed;
        // Using updatedAt instead of the clock gives the same end date on every reading of a map
        // that holds that time.
        if (!p.endDate)
            p.endDate = p.updatedAt;
    }
}

} // namespace

InstallmentPlan InstallmentPlan::fromMap(const QVariantMap &map, const std::optional<QString> &id, const Clock &clock)
{
    InstallmentPlan p;
    p.id = id ? id : optionalText(map, u"id"_s);
    p.shopId = optionalText(map, u"shopId"_s).value_or(QString());
    p.saleId = optionalText(map, u"saleId"_s).value_or(QString());
    p.clientId = optionalText(map, u"clientId"_s).value_or(QString());
    p.clientName = optionalText(map, u"clientName"_s).value_or(QString());
    p.totalAmount = number(map, u"totalAmount"_s);
    p.downPayment = number(map, u"downPayment"_s);
    p.remainingAmount = number(map, u"remainingAmount"_s);
    p.paidAmount = number(map, u"paidAmount"_s);
    p.numberOfInstallments = integer(map, u"numberOfInstallments"_s, 0);
    p.installmentAmount = number(map, u"installmentAmount"_s);
    p.startDate = dateOrNow(map, u"startDate"_s, clock);
    p.endDate = date(map, u"endDate"_s);
    p.dayOfMonth = integer(map, u"dayOfMonth"_s, 1);
    const std::optional<QString> status = optionalText(map, u"status"_s);
    p.status = status ? installmentStatusFromString(*status) : InstallmentStatus::active;
    p.paidInstallments = integer(map, u"paidInstallments"_s, 0);
    p.overdueInstallments = integer(map, u"overdueInstallments"_s, 0);
    p.productNames = textList(map, u"productNames"_s).value_or(QStringList());
    p.serialNumbers = textList(map, u"serialNumbers"_s);
    p.notes = optionalText(map, u"notes"_s);
    p.createdAt = dateOrNow(map, u"createdAt"_s, clock);
    p.updatedAt = dateOrNow(map, u"updatedAt"_s, clock);
    // Must come after every field is read: it needs the amounts and counts, the status, and both
    // endDate and updatedAt.
    followPaidAmount(p);
    return p;
}

InstallmentPlan InstallmentPlan::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    if (!document.data())
        throw FormatError(u"Missing data for installment plan "_s + document.id());
    // The document's own id takes precedence over any `id` field in its data.
    return fromMap(*document.data(), document.id(), clock);
}

QVariantMap InstallmentPlan::toMap() const
{
    QVariantMap map = sharedMap(*this, [](const auto &t) { return localDate(t); });
    if (id)
        map.insert(u"id"_s, *id);
    return map;
}

QVariantMap InstallmentPlan::toFirestore() const
{
    return sharedMap(*this, [](const auto &t) { return cloudDate(t); });
}

InstallmentPlan InstallmentPlan::copyWith(const InstallmentPlanChanges &changes) const
{
    // An unset change means keep, so this cannot clear an end date. Nothing is derived here
    // either: a caller that changes the paid amount must supply the matching remainder, count and
    // status.
    InstallmentPlan p = *this;
    if (changes.id)
        p.id = changes.id;
    if (changes.paidAmount)
        p.paidAmount = *changes.paidAmount;
    if (changes.remainingAmount)
        p.remainingAmount = *changes.remainingAmount;
    if (changes.paidInstallments)
        p.paidInstallments = *changes.paidInstallments;
    if (changes.status)
        p.status = *changes.status;
    if (changes.endDate)
        p.endDate = changes.endDate;
    if (changes.updatedAt)
        p.updatedAt = *changes.updatedAt;
    return p;
}

InstallmentPlan InstallmentPlan::createFromSale(const InstallmentSaleTerms &terms, const Clock &clock)
{
    InstallmentPlan p;
    p.shopId = terms.shopId;
    p.saleId = terms.saleId;
    p.clientId = terms.clientId;
    p.clientName = terms.clientName;
    p.totalAmount = terms.totalAmount;
    p.downPayment = terms.downPayment;
    p.remainingAmount = terms.totalAmount - terms.downPayment;
    p.numberOfInstallments = terms.numberOfInstallments;
    // The division is done in doubles and keeps its fraction: 1000 with 250 down over 4 gives
    // 187.5 each.
    p.installmentAmount = (terms.totalAmount - terms.downPayment) / terms.numberOfInstallments;
    p.startDate = micros(clock.now());
    p.dayOfMonth = terms.dayOfMonth;
    p.productNames = terms.productNames;
    p.notes = terms.notes;
    // One clock reading serves all three dates, so a new plan has identical start, creation and
    // update times.
    p.createdAt = p.startDate;
    p.updatedAt = p.startDate;
    return p;
}

InstallmentPlan InstallmentPlan::recordPayment(double amount, const Clock &clock) const
{
    InstallmentPlan p = *this;
    const Timestamp now = micros(clock.now());
    p.paidAmount = paidAmount + amount;
    const double remaining = totalAmount - downPayment - p.paidAmount;
    // Tested after the paid amount is raised, so this payment counts. With 900 to pay and 600
    // paid, 300 settles the plan and 299 leaves 1.
    const bool settled = isSettled(p);
    if (settled) {
        // Settling completes the plan whatever its status was, unlike followPaidAmount, which
        // leaves a cancelled or defaulted one alone.
        p.status = InstallmentStatus::completed;
        p.endDate = now;
        p.remainingAmount = 0;
    } else {
        p.remainingAmount = remaining;
    }
    // An installment short of less than half a dinar is paid, like the plan; a paid plan has
    // paid every installment, whatever an unrounded installment leaves over.
    if (hasInstallmentAmount(*this))
        p.paidInstallments = installmentsCovered(p.paidAmount, installmentAmount);
    // Also completes the count when the installment amount was unusable and the step above was
    // skipped.
    if (settled && p.paidInstallments < numberOfInstallments)
        p.paidInstallments = numberOfInstallments;
    p.updatedAt = now;
    return p;
}

Timestamp InstallmentPlan::dueDateOf(int number) const
{
    // The day is taken in Iraq time because a start late in the UTC evening already belongs to the
    // next day there.
    const QDate startDay = ShopDateUtils::iraqDate(startDate.toDateTime());
    // The Iraq midnight of dayOfMonth in the start month is before the start itself from the
    // first moment of that day on, so a plan made on its due day first falls due a month later.
    const int firstMonthOffset =
        CalendarMonths::normalizedDate(startDay.year(), startDay.month(), dayOfMonth) > startDay ? 0 : 1;
    // Counted from the start month each time, so a rolled-over day does not shift later ones. A
    // plan started on 10 November with day 15 has offset 0, and installment 3 gives month 11 + 0 +
    // 3 - 1 = 13, so 15 January. With day 10 the offset is 1 and installment 1 falls on 10
    // December.
    const QDate due =
        CalendarMonths::normalizedDate(startDay.year(), startDay.month() + firstMonthOffset + number - 1, dayOfMonth);
    return Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(due));
}

Timestamp InstallmentPlan::nextPaymentDate(const Clock &clock) const
{
    if (status == InstallmentStatus::completed)
        return endDate.value_or(micros(clock.now()));
    // Depends on the count of paid installments, not on when payments were made: with 2 paid,
    // installment 3 is next even if its date has passed.
    return dueDateOf(paidInstallments + 1);
}

} // namespace norvale
