// The general ledger's cash, bank and receivable lines of a sale are the payment split's cash,
// card-with-transfer and credit parts, for sales paid by cash, card, QR and credit.

#include "features/reports/application/payment_split.h"
#include "features/reports/ledger_harness.h"
#include "features/sales/domain/sale.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

constexpr std::int64_t kStart = 1'765'000'000'000;
constexpr std::int64_t kDay = kStart + 86'400'000;

QVariantMap pay(const QString &type, double amount) { return {{u"type"_s, type}, {u"amount"_s, amount}}; }

// Nets the lines of one account, with debits positive. An account without lines gives 0, which is
// what the split's part must be when nothing was paid that way.
double debitOf(const QList<Posting> &lines, const QString &account)
{
    double sum = 0;
    for (const Posting &p : lines) {
        if (p.account == account)
            sum += p.debit - p.credit;
    }
    return sum;
}

// The same figures go in twice, as a stored document for the ledger and as a Sale for the split,
// and the two results are compared with each other. A change of rule made on one side only shows
// up here.
TEST(PaymentSplitTest, TheLedgersCashBankAndReceivableLinesAreTheSplitsParts)
{
    struct Case {
        const char *name;
        double total;
        double paid;
        QList<QVariantMap> entries;
    };
    const std::vector<Case> cases{
        {"cash", 5'000, 5'000, {pay(u"cash"_s, 5'000)}},
        {"card", 2'500, 2'500, {pay(u"card"_s, 2'500)}},
        {"QR", 2'500, 2'500, {pay(u"QR"_s, 2'500)}},
        {"a visa card", 2'500, 2'500, {pay(u"visa"_s, 2'500)}},
        {"on credit", 2'500, 0, {}},
        {"part cash, the rest owed", 10'000, 4'000, {pay(u"cash"_s, 4'000), pay(u"credit"_s, 6'000)}},
        {"cash and card with some owed", 100'000, 90'000, {pay(u"cash"_s, 60'000), pay(u"card"_s, 30'000)}},
        {"cash, QR and card", 9'000, 9'000, {pay(u"cash"_s, 3'000), pay(u"qr"_s, 3'000), pay(u"بطاقة"_s, 3'000)}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = u"S"_s + QString::number(++n);
        FakeClock clock;
        LedgerHarness h(clock);
        // The document needs a QVariantList, while Sale takes the maps as they are, so the entries
        // are copied across.
        QVariantList listed;
        for (const QVariantMap &e : c.entries)
            listed.append(e);
        QVariantMap doc{{u"createdAt"_s, at(kDay)}, {u"totalInPrimaryCurrency"_s, c.total},
                        {u"paidInPrimaryCurrency"_s, c.paid}, {u"costInPrimaryCurrency"_s, 0}};
        // "on credit" has no entries: the field stays out, and with 0 paid the whole 2500 must be
        // receivable.
        if (!listed.isEmpty())
            doc.insert(u"paymentMethods"_s, listed);
        h.cloud.put(u"sales"_s, id, doc);
        const QList<Posting> lines =
            postingsOf(h.ledger(Timestamp::fromMillis(kStart), Timestamp::fromMillis(kStart + 7 * 86'400'000LL)), id);

        Sale sale;
        sale.id = id;
        sale.totalInPrimaryCurrency = c.total;
        sale.paidInPrimaryCurrency = c.paid;
        // The Sale is filled by hand, so the amount due has to be worked out here: 100000 - 90000
        // leaves 10000 owed.
        sale.dueInPrimaryCurrency = c.total - c.paid;
        sale.paymentMethods = c.entries;
        const PaymentSplit split = paymentSplitOf(sale);
        EXPECT_NEAR(debitOf(lines, u"1000"_s), split.cash(), 1e-6);
        // The ledger has one bank account where the split has two parts, so card and transfer are
        // added. For 3000 cash, 3000 QR and 3000 card, both sides give 6000.
        EXPECT_NEAR(debitOf(lines, u"1020"_s), split.card() + split.transfer(), 1e-6);
        EXPECT_NEAR(debitOf(lines, u"1100"_s), split.credit(), 1e-6);
    }
}

} // namespace
} // namespace norvale::test
