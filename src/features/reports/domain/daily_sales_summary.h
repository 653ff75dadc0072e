#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// One payment bucket of a day: the money that came in under one key, and how many payment
// entries brought it (not invoices: a split payment counts in each of its buckets).
struct PaymentMethodSummary {
    QString method;
    double totalAmountInPrimaryCurrency = 0;
    int transactionCount = 0;

    static PaymentMethodSummary empty(const QString &method) { return {method, 0, 0}; }
    // The same bucket with the amount added and one entry more.
    PaymentMethodSummary addAmount(double amount) const { return {method, totalAmountInPrimaryCurrency + amount, transactionCount + 1}; }

    friend bool operator==(const PaymentMethodSummary &, const PaymentMethodSummary &) = default;
};

// A day's sales at a glance, in dinars.
struct DailySalesSummary {
    QDate date;
    // Point-of-sale sales plus delivered online orders.
    int transactionCount = 0;
    // The sales' and delivered orders' totals, before refunds.
    double totalSalesInPrimaryCurrency = 0;
    double totalCostInPrimaryCurrency = 0;
    // Sales − refunds − cost; may be negative.
    double grossProfitInPrimaryCurrency = 0;
    // The refunds of the returns made that day, whatever day their sale was.
    double totalRefundsInPrimaryCurrency = 0;
    // The unpaid remainders of the day's sales.
    double creditSalesInPrimaryCurrency = 0;
    double totalInstallmentPaymentsInPrimaryCurrency = 0;
    int installmentPaymentCount = 0;
    // In the order their keys were first used: "cash", "card", "online" (transfers), "credit",
    // any other kind under its own text, and "installment_<method>".
    QList<PaymentMethodSummary> paymentMethods;
    // The cash the drawer should hold at the day's first and last instants.
    double openingBalanceInPrimaryCurrency = 0;
    double closingBalanceInPrimaryCurrency = 0;
    // A drawer session's movements are not on this machine yet while its totals say it took cash,
    // or the sales facts could be read only here: other machines' figures may be missing.
    bool fromThisMachineOnly = false;

    // The bucket under `key`, or none.
    std::optional<PaymentMethodSummary> paymentMethod(const QString &key) const;

    friend bool operator==(const DailySalesSummary &, const DailySalesSummary &) = default;
};

// A share of a sale's money under a bucket key.
struct PaymentShare {
    QString key;
    double amount = 0;
};

// The running values a summary is built from.
class DailySalesSummaryBuilder {
public:
    static inline const QString kCredit = QStringLiteral("credit");
    static inline const QString kInstallmentPrefix = QStringLiteral("installment_");

    // The closing balance is the opening one when none is given.
    DailySalesSummaryBuilder(QDate date, double openingBalance, std::optional<double> closingBalance = std::nullopt);

    // The day's sales figures.
    void setSalesFigures(int transactionCount, double totalSales, double totalCost, double totalRefunds);
    // One sale's or order's shares, each one more entry in its bucket; a share under kCredit adds
    // to the credit sales too.
    void addSale(const QList<PaymentShare> &shares);
    // A payment of 0 or less is ignored; an empty method is "cash". Touches neither the sales
    // count nor the sales figures.
    void addInstallmentPayment(const QString &method, double amount);
    void setFromThisMachineOnly(bool only) { m_summary.fromThisMachineOnly = m_summary.fromThisMachineOnly || only; }

    DailySalesSummary build() const;

private:
    void addToBucket(const QString &key, double amount);

    DailySalesSummary m_summary;
};

// The daily summary's state, one per shop. `selectedDate` is the date of `summary`: the two change
// together, only when a summary is published.
struct DailySalesSummaryState {
    std::optional<DailySalesSummary> summary;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    QDate selectedDate;

    // `summary` and `selectedDate` keep their values when not given; `errorMessage` becomes the
    // given one, so a call without it clears the message.
    DailySalesSummaryState copyWith(bool loading, std::optional<QString> error = std::nullopt,
                                    std::optional<DailySalesSummary> newSummary = std::nullopt,
                                    std::optional<QDate> newDate = std::nullopt) const;

    friend bool operator==(const DailySalesSummaryState &, const DailySalesSummaryState &) = default;
};

} // namespace norvale
