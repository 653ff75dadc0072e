#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "features/installments/domain/installment_status.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// The seven fields the system ever replaces on a plan; the others stay as the plan was made.
struct InstallmentPlanChanges {
    std::optional<QString> id;
    std::optional<double> paidAmount;
    std::optional<double> remainingAmount;
    std::optional<int> paidInstallments;
    std::optional<InstallmentStatus> status;
    std::optional<Timestamp> endDate;
    std::optional<Timestamp> updatedAt;
};

// What a sale sold on installments hands to the plan it makes.
struct InstallmentSaleTerms {
    QString clientId;
    QString clientName;
    QString saleId;
    QString shopId;
    double totalAmount = 0;
    double downPayment = 0;
    int numberOfInstallments = 0;
    int dayOfMonth = 1;
    QStringList productNames;
    std::optional<QString> notes;
};

// The unpaid part of one sale spread over monthly installments, in dinars. The plan does not
// hold the client's debt (the sale already raised it); it tells how much of it the plan covers.
//
// Stored twice: the local map (dates as ISO-8601 text in UTC, `id` when present) in the box
// "installment_plans", the cloud map (dates as timestamps, no `id`) at
// shops/{shopId}/installment_plans/{planId}. Both keep the fields' declaration order.
struct InstallmentPlan {
    // A remainder below half a dinar is paid: payments are taken in whole dinars while the
    // installment is not (1000 over 3), and a plan must be able to complete.
    static constexpr double kSettledBelow = 0.5;

    std::optional<QString> id;
    QString shopId;
    QString saleId;
    QString clientId;
    QString clientName;
    double totalAmount = 0;
    double downPayment = 0;
    double remainingAmount = 0;
    double paidAmount = 0;
    int numberOfInstallments = 0;
    double installmentAmount = 0;
    Timestamp startDate;
    std::optional<Timestamp> endDate;
    int dayOfMonth = 1;
    InstallmentStatus status = InstallmentStatus::active;
    int paidInstallments = 0;
    int overdueInstallments = 0;
    QStringList productNames;
    std::optional<QStringList> serialNumbers;
    std::optional<QString> notes;
    Timestamp createdAt;
    Timestamp updatedAt;

    // Reads a local map or cloud data; the id, when not given, is the map's own `id`. Texts and
    // counts default as the record's table says, missing dates are now and a missing status is
    // active. A field of the wrong kind (text in a money field, say) is a FormatError.
    // What follows from a paid amount above 0 follows here too: the installments it covers at
    // least, and once less than half a dinar remains, nothing remaining, every installment paid
    // and an active or overdue plan completed, by its last update when it
    // has no end date. Payments from several tills so add up however they reached the copy.
    static InstallmentPlan fromMap(const QVariantMap &map, const std::optional<QString> &id = std::nullopt,
                                   const Clock &clock = Clock::system());
    // The document's data with its id; a document without data is a FormatError.
    static InstallmentPlan fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());
    QVariantMap toMap() const;
    QVariantMap toFirestore() const;
    InstallmentPlan copyWith(const InstallmentPlanChanges &changes) const;

    // A new active plan without id: the remainder (total - down payment) over the installments,
    // unrounded, nothing paid yet, started now.
    static InstallmentPlan createFromSale(const InstallmentSaleTerms &terms, const Clock &clock = Clock::system());
    // The plan with the payment applied: paid and remaining amounts, the whole installments the
    // paid amount covers (one short by less than half a dinar counts), and completion (with its
    // end date, and every installment counted paid) once less than half a dinar remains.
    // An overpayment leaves 0 remaining; a late or defaulted plan that is not yet paid keeps its
    // status.
    InstallmentPlan recordPayment(double amount, const Clock &clock = Clock::system()) const;

    // When the next installment falls due, at the start of its Iraq day. A completed plan: its
    // end date (now without one). Any other plan: the due date of installment number
    // paidInstallments + 1. The first falls on the first day numbered dayOfMonth after the
    // plan's start day, each later one a calendar month on, the calendar way (month 13 is
    // January, day 31 of a 30-day month the 1st of the next). A date before today means late.
    Timestamp nextPaymentDate(const Clock &clock = Clock::system()) const;
    // The due date of installment `number` (1 for the first), as nextPaymentDate counts them.
    Timestamp dueDateOf(int number) const;
    int remainingInstallments() const { return numberOfInstallments - paidInstallments; }

    friend bool operator==(const InstallmentPlan &, const InstallmentPlan &) = default;
};

} // namespace norvale
