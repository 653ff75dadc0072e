/*
 * Lets the checkout run with no window and no person. Each question appends a line to a shared
 * record and then finishes at once, without suspending, so a sale goes straight through. The
 * answers that need data come from two public members the caller may fill in, makeClient and
 * terms; left empty, they answer as if the cashier had cancelled. The record can be read while the
 * sale runs or after it.
 */
#pragma once

// The checkout's questions answered as a cashier who goes on with every sale: yes to each
// confirmation, the client made by `makeClient`, the installment terms of `terms`. Every question
// asked and every line shown is recorded, in order. No test framework: the bench uses it too.

#include "features/pos/presentation/checkout_dialogs.h"

#include <QStringList>

#include <functional>

namespace norvale::test {

using namespace Qt::StringLiterals;

class AnsweringCheckoutDialogs final : public CheckoutDialogs {
public:
    // Questions and notices are kept in two lists, so the order between a question and a notice
    // isn't recorded.
    struct Record {
        QStringList asked;   // the questions, by name, in order
        QStringList notices; // the lines the roads showed
    };

    // A caller that passes its own record can still read it after this object has been handed over
    // or destroyed. It must not be null, since every answer writes to it.
    explicit AnsweringCheckoutDialogs(std::shared_ptr<Record> record = std::make_shared<Record>())
        : record(std::move(record))
    {
    }

    QCoro::Task<bool> confirmCostWarning(QString title, QString text) override
    {
        record->asked.append(u"cost warning: "_s + title + u'\n' + text);
        co_return true;
    }
    QCoro::Task<bool> askCreateClient(double paid, double total, double remainder) override
    {
        record->asked.append(QStringLiteral("create client %1 %2 %3").arg(paid).arg(total).arg(remainder));
        co_return true;
    }
    QCoro::Task<std::optional<Client>> createClient(double remaining) override
    {
        record->asked.append(QStringLiteral("client form %1").arg(remaining));
        // An unset makeClient gives no client, the same answer as one that returns nothing.
        std::optional<Client> made = makeClient ? makeClient(remaining) : std::nullopt;
        co_return made;
    }
    QCoro::Task<bool> confirmPayment(double paid, double previousDebt, double totalWithDebt, double purchases) override
    {
        record->asked.append(
            QStringLiteral("confirm payment %1 %2 %3 %4").arg(paid).arg(previousDebt).arg(totalWithDebt).arg(purchases));
        co_return true;
    }
    QCoro::Task<bool> confirmNoDrawer() override
    {
        record->asked.append(QStringLiteral("no drawer"));
        co_return true;
    }
    QCoro::Task<void> noticeDebtPaymentNotBooked(QString text) override
    {
        record->asked.append(u"debt payment not booked: "_s + text);
        co_return;
    }
    QCoro::Task<std::optional<InstallmentConfig>> installmentTerms(Client client, QStringList productNames,
                                                                    double total) override
    {
        record->asked.append(QStringLiteral("installment terms %1 %2").arg(client.name).arg(total));
        (void)productNames;
        // Works on a copy, so terms stays as the caller set it and serves several sales. The
        // amount is worked out per sale: a total of 1000 with 100 down over 9 installments gives
        // 100 each. The number of installments must not be zero.
        std::optional<InstallmentConfig> answer = terms;
        if (answer)
            answer->installmentAmount = (total - answer->downPayment) / answer->numberOfInstallments;
        co_return answer;
    }
    QCoro::Task<bool> confirmExpiredItems(ExpiryWarning warning) override
    {
        (void)warning;
        record->asked.append(QStringLiteral("expired items"));
        co_return true;
    }
    QCoro::Task<std::optional<QList<SerialNumber>>> enterSerials(SerialEntryRequest request) override
    {
        (void)request;
        record->asked.append(QStringLiteral("serials"));
        // The one question without a positive answer: no serials are entered, whatever was
        // requested.
        co_return std::nullopt;
    }
    QCoro::Task<bool> confirmLeave() override
    {
        record->asked.append(QStringLiteral("leave"));
        co_return true;
    }
    void notify(QString text, ToastKind kind, std::chrono::milliseconds duration) override
    {
        (void)kind;
        (void)duration;
        // Only the text is kept; the kind and the duration of the notice are dropped.
        record->notices.append(text);
    }

    std::shared_ptr<Record> record;
    std::function<std::optional<Client>(double remaining)> makeClient;
    std::optional<InstallmentConfig> terms;
};

} // namespace norvale::test
