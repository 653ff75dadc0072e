// The journal rules of sales, delivered online orders and returns, as one table over fixture
// documents on the embedded backend: each case's documents go into a fresh cloud, the controller
// computes the period's ledger, and the lines of one document are compared with the expected ones.

#include "features/reports/application/ledger_journal.h"
#include "features/reports/ledger_harness.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The ledger period of this table runs seven days from here. A fixture made without a time of its
// own lands on kDay, one day in, so only the cases that pass another time come near or past the
// edges.
constexpr std::int64_t kStart = 1'765'000'000'000;
constexpr std::int64_t kEnd = kStart + 7 * 86'400'000LL;
constexpr std::int64_t kDay = kStart + 86'400'000;

// One stored document: the cloud receives these fields as they stand, so a field left out of data
// is really absent and not stored as null.
struct Doc {
    QString collection;
    QString id;
    QVariantMap data;
};

// The lines are compared as a list, so expected has to stand in order of account and then line id.
// A Posting reads account, line id, debit, credit. An empty expected list claims that the document
// posts nothing.
struct JournalCase {
    const char *name;
    QList<Doc> docs;
    QString sourceId;
    QList<Posting> expected;
};

QVariantMap pay(const QString &type, double amount) { return {{u"type"_s, type}, {u"amount"_s, amount}}; }

// A sale on kDay. The cost is stored even when it is 0, while the payment list is left out when
// empty.
QVariantMap sale(double total, double paid, QVariantList payments = {}, double cost = 0)
{
    QVariantMap m{{u"createdAt"_s, at(kDay)}, {u"totalInPrimaryCurrency"_s, total}, {u"paidInPrimaryCurrency"_s, paid},
                  {u"costInPrimaryCurrency"_s, cost}};
    // Skipping the empty list makes S3 and S9 test a missing paymentMethods field rather than a
    // list with no entries.
    if (!payments.isEmpty())
        m.insert(u"paymentMethods"_s, payments);
    return m;
}

// An online order in dinars with number 1042. Cases that need another currency or a rate change
// the finished map through withMember.
QVariantMap order(const QString &status, const QString &method, double total, double cost = 0)
{
    return {{u"createdAt"_s, at(kDay)}, {u"status"_s, status}, {u"paymentMethod"_s, method}, {u"total"_s, total},
            {u"costInPrimaryCurrency"_s, cost}, {u"orderNumber"_s, qint64(1042)}, {u"currency"_s, u"IQD"_s}};
}

// Works on its own copy of the map, so calls can be nested. An existing key is replaced: for O3
// the "IQD" set by order() becomes "USD".
QVariantMap withMember(QVariantMap m, const QString &key, const QVariant &value)
{
    m.insert(key, value);
    return m;
}

// A missing settlement and the text "none" are different inputs: std::nullopt leaves the field out
// (R5, posted to cash), while "none" is stored (R4, posted to the receivable).
QVariantMap ret(double refund, std::optional<QString> settlement, double cost, std::int64_t when = kDay)
{
    QVariantMap m{{u"createdAt"_s, at(when)}, {u"refundAmountInPrimaryCurrency"_s, refund},
                  {u"refundedCogsInPrimaryCurrency"_s, cost}};
    if (settlement)
        m.insert(u"refundSettlement"_s, *settlement);
    return m;
}

// A return takes the refund off revenue with a debit on 4000 and credits the account it was
// settled through. Refund 2500 with cost 1000 on account 1100 gives credit 2500 on 1100, debit
// 1000 on 1200, debit 2500 on 4000 and credit 1000 on 5000.
QList<Posting> returnLines(const QString &id, const QString &account, double refund, double cost)
{
    QList<Posting> out{{u"4000"_s, id + u"_return"_s, refund, 0}, {account, id + u"_credit"_s, 0, refund}};
    // Goods without a cost bring no inventory or cost lines; a pair of zero lines would not match
    // the ledger.
    if (cost > 0) {
        out.append(Posting{u"1200"_s, id + u"_inv_return"_s, cost, 0});
        out.append(Posting{u"5000"_s, id + u"_cogs_return"_s, 0, cost});
    }
    // The settlement account varies by case, so the lines are sorted here instead of being written
    // in order: 1000 belongs before 1200, although the revenue line was added first.
    std::sort(out.begin(), out.end(),
              [](const Posting &x, const Posting &y) { return std::tie(x.account, x.id) < std::tie(y.account, y.id); });
    return out;
}

std::vector<JournalCase> cases()
{
    std::vector<JournalCase> c;
    // Of 1000 sold, 600 is paid as 300 and 300, and the missing 400 becomes the receivable, so the
    // debits 300 + 300 + 400 meet the revenue of 1000.
    c.push_back({"part paid in cash and card, the rest owed",
                 {{u"sales"_s, u"S1"_s, sale(1000, 600, {pay(u"cash"_s, 300), pay(u"card"_s, 300)})}},
                 u"S1"_s,
                 {{u"1000"_s, u"S1_cash"_s, 300, 0}, {u"1020"_s, u"S1_bank"_s, 300, 0}, {u"1100"_s, u"S1_ar"_s, 400, 0},
                  {u"4000"_s, u"S1_revenue"_s, 0, 1000}}});
    // The list adds up to 1500 but only 1000 was paid. If the credit entry took a share of the
    // paid amount, cash would fall to about 667; the 500 owed comes from total minus paid.
    c.push_back({"a credit entry counts neither as cash nor as bank",
                 {{u"sales"_s, u"S2"_s, sale(1500, 1000, {pay(u"cash"_s, 1000), pay(u"credit"_s, 500)})}},
                 u"S2"_s,
                 {{u"1000"_s, u"S2_cash"_s, 1000, 0}, {u"1100"_s, u"S2_ar"_s, 500, 0},
                  {u"4000"_s, u"S2_revenue"_s, 0, 1500}}});
    c.push_back({"no payment list is cash",
                 {{u"sales"_s, u"S3"_s, sale(500, 500)}},
                 u"S3"_s,
                 {{u"1000"_s, u"S3_cash"_s, 500, 0}, {u"4000"_s, u"S3_revenue"_s, 0, 500}}});
    // Here the method is a single paymentMethod field and there is no list. The capitals check
    // that letter case does not matter.
    c.push_back({"QR in capitals is the bank",
                 {{u"sales"_s, u"S4"_s, withMember(sale(700, 700), u"paymentMethod"_s, u"QR"_s)}},
                 u"S4"_s,
                 {{u"1020"_s, u"S4_bank"_s, 700, 0}, {u"4000"_s, u"S4_revenue"_s, 0, 700}}});
    // Revenue is posted even at zero, whereas the cash, receivable and cost lines are dropped when
    // they have no amount.
    c.push_back({"a total of 0 still lists the revenue",
                 {{u"sales"_s, u"S5"_s, sale(0, 0)}},
                 u"S5"_s,
                 {{u"4000"_s, u"S5_revenue"_s, 0, 0}}});
    // The entries add up to 1500 and 900 was paid, so cash gets 900 * 1000 / 1500 = 600 and the
    // bank 900 * 500 / 1500 = 300. The types are the Arabic words for cash and card, which have to
    // be recognised like the English ones.
    c.push_back({"the paid amount divides in the ratio of the listed payments, with the cost",
                 {{u"sales"_s, u"S6"_s, sale(900, 900, {pay(u"نقدا"_s, 1000), pay(u"بطاقة"_s, 500)}, 400)}},
                 u"S6"_s,
                 {{u"1000"_s, u"S6_cash"_s, 600, 0}, {u"1020"_s, u"S6_bank"_s, 300, 0},
                  {u"1200"_s, u"S6_inv"_s, 0, 400}, {u"4000"_s, u"S6_revenue"_s, 0, 900},
                  {u"5000"_s, u"S6_cogs"_s, 400, 0}}});
    // The drawer shows the 1200 it took in, and the 200 above the total is a credit on the
    // receivable account under the suffix _overpaid, not _ar. The debit of 1200 equals 200 + 1000.
    c.push_back({"paid above the total: the drawer's whole take and the excess owed back",
                 {{u"sales"_s, u"S7"_s, sale(1000, 1200, {pay(u"cash"_s, 1200)})}},
                 u"S7"_s,
                 {{u"1000"_s, u"S7_cash"_s, 1200, 0}, {u"1100"_s, u"S7_overpaid"_s, 0, 200},
                  {u"4000"_s, u"S7_revenue"_s, 0, 1000}}});
    // The sale's stored cost of 400 is already reduced by its return, so the 200 of R8 is added
    // back and the sale posts 600. R8 is found through returnIds.
    c.push_back({"the cost as sold: the stored cost plus what its return took off",
                 {{u"sales"_s, u"S8"_s, withMember(sale(3000, 3000, {pay(u"cash"_s, 3000)}, 400), u"returnIds"_s,
                                                   QVariantList{u"R8"_s})},
                  {u"returns"_s, u"R8"_s, ret(1000, u"cash"_s, 200, kDay + 3600'000)}},
                 u"S8"_s,
                 {{u"1000"_s, u"S8_cash"_s, 3000, 0}, {u"1200"_s, u"S8_inv"_s, 0, 600},
                  {u"4000"_s, u"S8_revenue"_s, 0, 3000}, {u"5000"_s, u"S8_cogs"_s, 600, 0}}});
    // The same two documents seen from the return: it takes back 200 of the 600 posted by the
    // sale, which leaves the stored 400. Posting 400 for the sale as well would count the return
    // twice.
    c.push_back({"the return of that sale reverses its own cost once",
                 {{u"sales"_s, u"S8"_s, withMember(sale(3000, 3000, {pay(u"cash"_s, 3000)}, 400), u"returnIds"_s,
                                                   QVariantList{u"R8"_s})},
                  {u"returns"_s, u"R8"_s, ret(1000, u"cash"_s, 200, kDay + 3600'000)}},
                 u"R8"_s,
                 returnLines(u"R8"_s, u"1000"_s, 1000, 200)});
    // The cost is 10 + 5 + 7 = 22, although neither return falls in the period and so neither
    // posts lines of its own. Rgone has no document; it adds nothing and does not stop the
    // computation.
    c.push_back({"returns after the period and before it still count in the sale's cost",
                 {{u"sales"_s, u"S9"_s, withMember(sale(100, 100, {}, 10), u"returnIds"_s,
                                                   QVariantList{u"Rlate"_s, u"Rearly"_s, u"Rgone"_s})},
                  {u"returns"_s, u"Rlate"_s, ret(20, u"cash"_s, 5, kEnd + 86'400'000)},
                  {u"returns"_s, u"Rearly"_s, ret(20, u"cash"_s, 7, kStart - 86'400'000)}},
                 u"S9"_s,
                 {{u"1000"_s, u"S9_cash"_s, 100, 0}, {u"1200"_s, u"S9_inv"_s, 0, 22},
                  {u"4000"_s, u"S9_revenue"_s, 0, 100}, {u"5000"_s, u"S9_cogs"_s, 22, 0}}});
    // Revenue of an online order waits for delivery, so the accepted status gives an empty list.
    c.push_back({"an accepted online order makes no line", {{u"online_orders"_s, u"O1"_s, order(u"accepted"_s, u"online"_s, 500)}},
                 u"O1"_s, {}});
    // Online revenue has its own account, 4010, and the inventory line ends in _inventory where a
    // sale's ends in _inv.
    c.push_back({"a delivered bank transfer is the bank",
                 {{u"online_orders"_s, u"O2"_s, order(u"delivered"_s, u"bank_transfer"_s, 5000, 3000)}},
                 u"O2"_s,
                 {{u"1020"_s, u"O2_bank"_s, 5000, 0}, {u"1200"_s, u"O2_inventory"_s, 0, 3000},
                  {u"4010"_s, u"O2_revenue"_s, 0, 5000}, {u"5000"_s, u"O2_cogs"_s, 3000, 0}}});
    // The total of 20 dollars at the order's own rate of 1500 gives 30000. Cash on delivery goes
    // to account 1000.
    c.push_back({"a dollar order at its stored rate",
                 {{u"online_orders"_s, u"O3"_s,
                   withMember(withMember(order(u"delivered"_s, u"cash_on_delivery"_s, 20), u"currency"_s, u"USD"_s),
                              u"exchangeRateUsed"_s, QVariantMap{{u"usdToIqdRate"_s, 1500}})}},
                 u"O3"_s,
                 {{u"1000"_s, u"O3_cash"_s, 30000, 0}, {u"4010"_s, u"O3_revenue"_s, 0, 30000}}});
    // The order stores no rate, so 26000 for 20 dollars means a current rate of 1300, which comes
    // from the harness's shop. The currency in small letters must still count as dollars.
    c.push_back({"a dollar order without a rate at the shop's current one",
                 {{u"online_orders"_s, u"O4"_s,
                   withMember(order(u"delivered"_s, u"cash_on_delivery"_s, 20), u"currency"_s, u"usd"_s)}},
                 u"O4"_s,
                 {{u"1000"_s, u"O4_cash"_s, 26000, 0}, {u"4010"_s, u"O4_revenue"_s, 0, 26000}}});
    // A stored total in the primary currency is taken as it is: 31000 is posted without converting
    // the 20 by a rate.
    c.push_back({"a dollar order with its total in dinars already",
                 {{u"online_orders"_s, u"O5"_s,
                   withMember(withMember(order(u"delivered"_s, u"online"_s, 20), u"currency"_s, u"USD"_s),
                              u"totalInPrimaryCurrency"_s, 31000)}},
                 u"O5"_s,
                 {{u"1020"_s, u"O5_bank"_s, 31000, 0}, {u"4010"_s, u"O5_revenue"_s, 0, 31000}}});
    c.push_back({"a return paid in cash", {{u"returns"_s, u"R1"_s, ret(2500, u"cash"_s, 1000)}}, u"R1"_s,
                 returnLines(u"R1"_s, u"1000"_s, 2500, 1000)});
    c.push_back({"a return paid to the card", {{u"returns"_s, u"R2"_s, ret(2500, u"card"_s, 1000)}}, u"R2"_s,
                 returnLines(u"R2"_s, u"1020"_s, 2500, 1000)});
    c.push_back({"a return against the debt", {{u"returns"_s, u"R3"_s, ret(2500, u"debt"_s, 1000)}}, u"R3"_s,
                 returnLines(u"R3"_s, u"1100"_s, 2500, 1000)});
    // Refunds marked "none" share account 1100 with those set against a debt, since in both the
    // amount stands to the customer's credit.
    c.push_back({"a return not paid out is owed to the customer", {{u"returns"_s, u"R4"_s, ret(2500, u"none"_s, 1000)}},
                 u"R4"_s, returnLines(u"R4"_s, u"1100"_s, 2500, 1000)});
    c.push_back({"a return without a settlement is cash", {{u"returns"_s, u"R5"_s, ret(2500, std::nullopt, 1000)}}, u"R5"_s,
                 returnLines(u"R5"_s, u"1000"_s, 2500, 1000)});
    // The lines are written out because a cost of 0 leaves two of them; account order puts the
    // credit before the debit.
    c.push_back({"a return of nothing that cost anything", {{u"returns"_s, u"R6"_s, ret(300, u"cash"_s, 0)}}, u"R6"_s,
                 {{u"1000"_s, u"R6_credit"_s, 0, 300}, {u"4000"_s, u"R6_return"_s, 300, 0}}});
    return c;
}

// Each case gets its own clock, harness and cloud, so ids may repeat between cases, as S8 and R8
// do, and no document of one case can enter another's ledger.
TEST(LedgerJournalTest, EachDocumentPostsItsLines)
{
    for (const JournalCase &c : cases()) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        LedgerHarness h(clock);
        for (const Doc &d : c.docs)
            h.cloud.put(d.collection, d.id, d.data);
        const GeneralLedger ledger = h.ledger(Timestamp::fromMillis(kStart), Timestamp::fromMillis(kEnd));
        // The whole list is compared, so an extra line fails the case just as a missing one does.
        EXPECT_EQ(postingsOf(ledger, c.sourceId), c.expected);
        // The balance covers the lines of all the case's documents, including those that the
        // comparison above leaves out.
        EXPECT_TRUE(ledger.isBalanced()) << ledger.totalDebits << " against " << ledger.totalCredits;
    }
}

// S7 and R4 both post to the receivable account on kDay, which fixes their places there: R4_credit
// at index 0 and S7_overpaid at index 1.
TEST(LedgerJournalTest, LinesCarryTheirDocumentsDateReferenceAndSource)
{
    FakeClock clock;
    LedgerHarness h(clock);
    h.cloud.put(u"sales"_s, u"S7"_s, sale(1000, 1200, {pay(u"cash"_s, 1200)}));
    h.cloud.put(u"online_orders"_s, u"O2"_s, order(u"delivered"_s, u"bank_transfer"_s, 5000));
    h.cloud.put(u"returns"_s, u"R4"_s, withMember(ret(2500, u"none"_s, 0), u"returnNumber"_s, qint64(77)));
    const GeneralLedger ledger = h.ledger(Timestamp::fromMillis(kStart), Timestamp::fromMillis(kEnd));

    // Lines of one date come by id: the return's before the sale's.
    const LedgerEntry overpaid = accountOf(ledger, u"1100"_s)->entries.value(1);
    // value() gives a default entry when the index is out of range, so a missing line shows up as
    // a wrong id in this check.
    EXPECT_EQ(overpaid.id, u"S7_overpaid"_s);
    // The sale fixture has no number of its own, so its document id appears in the text and as the
    // reference.
    EXPECT_EQ(overpaid.description, u"دفعة زائدة - فاتورة #S7"_s);
    EXPECT_EQ(overpaid.reference, u"S7"_s);
    EXPECT_EQ(overpaid.date, Timestamp::fromMillis(kDay));
    EXPECT_EQ(overpaid.sourceType, u"sale"_s);
    EXPECT_EQ(overpaid.sourceId, u"S7"_s);

    const LedgerEntry bank = accountOf(ledger, u"1020"_s)->entries.value(0);
    // An online order is named by its orderNumber, 1042, and not by its document id O2.
    EXPECT_EQ(bank.description, u"طلب إلكتروني #1042"_s);
    EXPECT_EQ(bank.reference, u"1042"_s);
    EXPECT_EQ(bank.sourceType, u"online_order"_s);

    const LedgerEntry refund = accountOf(ledger, u"1100"_s)->entries.value(0);
    EXPECT_EQ(refund.id, u"R4_credit"_s);
    // The return is named by its returnNumber, 77, in the same way.
    EXPECT_EQ(refund.description, u"استرداد مرتجع #77"_s);
    EXPECT_EQ(refund.sourceType, u"return"_s);
}

// A number stored as text is not converted or counted as zero; one such field leaves the whole
// period without a ledger.
TEST(LedgerJournalTest, AMemberOfTheWrongTypeFailsTheComputation)
{
    FakeClock clock;
    LedgerHarness h(clock);
    // The text "1000" replaces the number 1000 that sale() stored, so the type is all that differs
    // from an ordinary document.
    h.cloud.put(u"sales"_s, u"S1"_s, withMember(sale(1000, 1000), u"paidInPrimaryCurrency"_s, u"1000"_s));
    const GeneralLedgerState &s = h.generate(Timestamp::fromMillis(kStart), Timestamp::fromMillis(kEnd));
    // A failed run must also end its loading state and leave no ledger, not only set the error.
    EXPECT_EQ(s.error, GeneralLedgerState::kError);
    EXPECT_FALSE(s.ledger);
    EXPECT_FALSE(s.isLoading);
}

// Calls the mapping directly, for texts the table does not store: an empty settlement and an
// unknown word both fall back to cash, 1000.
TEST(LedgerJournalTest, RefundsGoWhereTheyWereSettled)
{
    const std::pair<const char16_t *, const char *> cases[] = {
        {u"debt", "1100"}, {u"none", "1100"}, {u"card", "1020"}, {u"cash", "1000"}, {u"", "1000"}, {u"other", "1000"},
    };
    for (const auto &[settlement, account] : cases)
        EXPECT_EQ(ledger_journal::refundAccount(QStringView(settlement)), QString::fromLatin1(account));
}

} // namespace
} // namespace norvale::test
