// The cash dashboard's period ranges and its six movement lists, over a till of the embedded
// backend. The suite runs under several machine zones: every range is Iraq days whatever the zone.

#include "features/cash_drawer/cash_till.h"

#include "features/cash_drawer/application/cash_analytics_period.h"
#include "features/cash_drawer/application/cash_period_movements.h"
#include "features/cash_drawer/application/cash_session_streams.h"
#include "shared/features/access_sources.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;
using Kind = CashPeriodMovements::Kind;
using T = CashMovementType;

// The optional is dereferenced unchecked, so the text must be valid ISO.
Timestamp iso(const char *text)
{
    return *Timestamp::fromIso(QString::fromLatin1(text));
}

// Iraq is three hours ahead of UTC all year, so its day starts at 21:00Z of the date before and
// ends at 20:59:59.999Z. Both ends belong to the range. A week is seven days counting today, here
// 4 to 10 March, and a month is thirty, 2 to 31 March. The session period gets the same range as
// today.
TEST(CashAnalyticsPeriodTest, RangesAreWholeIraqDaysEndingToday)
{
    struct Case {
        const char *now;
        CashAnalyticsPeriod period;
        const char *start;
        const char *end;
    };
    const Case cases[] = {
        // Tuesday 10 March 01:30 in Iraq is still Monday in UTC and in New York.
        {"2026-03-09T22:30:00Z", CashAnalyticsPeriod::today, "2026-03-09T21:00:00Z", "2026-03-10T20:59:59.999Z"},
        {"2026-03-09T22:30:00Z", CashAnalyticsPeriod::session, "2026-03-09T21:00:00Z", "2026-03-10T20:59:59.999Z"},
        // The week chosen on a Tuesday starts on the Wednesday before.
        {"2026-03-09T22:30:00Z", CashAnalyticsPeriod::week, "2026-03-03T21:00:00Z", "2026-03-10T20:59:59.999Z"},
        {"2026-03-10T20:59:59Z", CashAnalyticsPeriod::week, "2026-03-03T21:00:00Z", "2026-03-10T20:59:59.999Z"},
        // The month chosen on 31 March starts on 2 March.
        {"2026-03-31T20:30:00Z", CashAnalyticsPeriod::month, "2026-03-01T21:00:00Z", "2026-03-31T20:59:59.999Z"},
        // 23:30 on 31 March in Iraq: 1 April has not begun there.
        {"2026-03-31T20:30:00Z", CashAnalyticsPeriod::today, "2026-03-30T21:00:00Z", "2026-03-31T20:59:59.999Z"},
        // 00:30 on 1 April in Iraq, still 31 March in UTC.
        {"2026-03-31T21:30:00Z", CashAnalyticsPeriod::today, "2026-03-31T21:00:00Z", "2026-04-01T20:59:59.999Z"},
    };
    for (const Case &c : cases) {
        // Each row has its own clock, so the range depends on the row's instant and not on the
        // machine's time or zone.
        FakeClock clock(iso(c.now));
        const auto [start, end] = _rangeForPeriod(c.period, clock);
        EXPECT_EQ(start, iso(c.start)) << c.now << " " << qPrintable(cashAnalyticsPeriodToString(c.period));
        EXPECT_EQ(end, iso(c.end)) << c.now << " " << qPrintable(cashAnalyticsPeriodToString(c.period));
    }
}

class CashPeriodMovementsTest : public ::testing::Test {
protected:
    // The till stays offline, so the lists are filled from what it holds locally. The clock is set
    // to kNow before any list exists, because the ranges are worked out from it. Tests start with
    // the week and switch when they need another period.
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<CashTill>(cloud, kShop);
        till->machine.setOnline(false);
        clock.setNow(kNow);
        period->setPeriod(CashAnalyticsPeriod::week);
    }

    CashDrawerSession sessionOf(const QString &id, Timestamp openedAt, CashDrawerStatus status)
    {
        CashDrawerSession s;
        s.id = id;
        s.shopId = kShop;
        s.openedByUserId = kShop;
        s.openedAt = openedAt;
        s.status = status;
        return s;
    }

    // An empty reason leaves the optional unset instead of storing empty text, which is what the
    // "client-no-reason" row depends on. The creation time is given by the caller, so movements
    // can be placed exactly at the edges of a range.
    void record(const QString &session, const QString &id, T type, Timestamp at, QString reason = {},
                QString employee = u"cashier1"_s, double amount = 1000)
    {
        CashMovement::Args args;
        args.id = id;
        args.shopId = kShop;
        args.sessionId = session;
        args.employeeId = employee;
        args.type = type;
        args.amountIqd = amount;
        args.createdAt = at;
        if (!reason.isEmpty())
            args.reason = reason;
        till->cash.recordCashMovement(CashMovement::create(args), session, kShop);
    }

    // Stores the session with whatever status it has, so the tests also call it to overwrite an
    // open session with its closed copy.
    void openSessionOf(const CashDrawerSession &s) { CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(s); }

    // The first call makes the current session stream, and later lists of the same test share it,
    // so they all follow one session. The callbacks hold raw pointers to the fixture and its till,
    // so a list must not outlive the test body.
    std::unique_ptr<CashPeriodMovements> list(Kind kind)
    {
        if (!sessionStream)
            sessionStream = std::make_shared<CurrentSessionStream>(
                shop, [this](const QString &shopId) { return till->cash.getOpenSessionStream(shopId); });
        CashTill *t = till.get();
        // Two ways of reading are wired in: a journal stream for the session period, which keeps
        // following the box, and a date range read for the other periods, which gives the result
        // of one moment.
        CashPeriodMovements::Sources sources{
            &shop, period, sessionStream,
            [this, t](const QString &sessionId) {
                return std::make_shared<SessionMovementsStream>(
                    sessionId, &shop, [t](const QString &shopId, const QString &id) {
                        // The argument order differs: the stream's callback receives the shop
                        // first, while the till's method takes the session first. Both are
                        // strings, so the compiler would not notice a swap.
                        return t->cash.getSessionCashMovementsStream(id, shopId);
                    });
            },
            [t](QString shopId, Timestamp start, Timestamp end, QList<CashMovementType> types) {
                return t->cash.getCashMovementsByTypesForDateRange(std::move(shopId), start, end, std::move(types));
            },
            &clock};
        return std::make_unique<CashPeriodMovements>(kind, std::move(sources));
    }

    static QStringList ids(const CashPeriodMovements &l)
    {
        QStringList out;
        for (const CashMovement &m : l.movements())
            out.append(m.id.value_or(u"-"_s));
        // A movement without an id shows as "-", so it still takes its place in the comparison.
        return out;
    }

    // Lets the range reads finish.
    void settle() { till->machine.runUntil([] { return false; }, std::chrono::milliseconds(200)); }

    // Tuesday 10 March 2026, 01:30 in Iraq.
    const Timestamp kNow = iso("2026-03-09T22:30:00Z");
    // Midnight on Wednesday 4 March in Iraq. Together with kWeekEnd this is the week range that
    // belongs to kNow.
    const Timestamp kWeekStart = iso("2026-03-03T21:00:00Z");
    const Timestamp kWeekEnd = iso("2026-03-10T20:59:59.999Z");
    // The order of declaration matters: the cloud is built with the clock, and the session stream,
    // declared last, is released before the shop and the till it reads from.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<CashTill> till;
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};
    std::shared_ptr<CashAnalyticsPeriodState> period = std::make_shared<CashAnalyticsPeriodState>();
    std::shared_ptr<CurrentSessionStream> sessionStream;
};

TEST_F(CashPeriodMovementsTest, EachListTakesItsTypesAndFiltersWithinBothEndsOfTheRange)
{
    // A closed session of last week holds the range's movements.
    const CashDrawerSession earlier = sessionOf(u"s-old"_s, kWeekStart.addSeconds(-3600), CashDrawerStatus::open);
    // The session opened an hour before the week began, yet its movements count, because a range
    // goes by each movement's own time.
    openSessionOf(earlier);
    // Four sales test the edges: those exactly at the start and the end are in, those one
    // millisecond outside are not.
    record(u"s-old"_s, u"sale-at-start"_s, T::salePayment, kWeekStart);
    record(u"s-old"_s, u"sale-before"_s, T::salePayment, kWeekStart.addMillis(-1));
    record(u"s-old"_s, u"sale-at-end"_s, T::salePayment, kWeekEnd);
    record(u"s-old"_s, u"sale-after"_s, T::salePayment, kWeekEnd.addMillis(1));
    // An online order is recognised by its reason or by its employee. Each of these two rows
    // carries just one of the marks, and either one is enough to keep it out of the sales.
    record(u"s-old"_s, u"online-by-reason"_s, T::salePayment, kWeekStart.addSeconds(10), u"Online order #1042"_s);
    record(u"s-old"_s, u"online-by-employee"_s, T::salePayment, kWeekStart.addSeconds(11), u"بيع"_s,
           u"online_order"_s);
    // Expected in none of the lists: a card sale is not counted among the sale payments.
    record(u"s-old"_s, u"card-sale"_s, T::cardSalePayment, kWeekStart.addSeconds(12));
    record(u"s-old"_s, u"client"_s, T::clientPayment, kWeekStart.addSeconds(20), u"دفعة دين العميل - علي"_s);
    record(u"s-old"_s, u"client-no-reason"_s, T::clientPayment, kWeekStart.addSeconds(21));
    // Recorded as a client payment, but its reason speaks of an installment, so it belongs to the
    // installments and not to the client payments. The row before it has no reason and stays with
    // the client payments.
    record(u"s-old"_s, u"client-installment"_s, T::clientPayment, kWeekStart.addSeconds(22), u"دفعة قسط - ثلاجة"_s);
    record(u"s-old"_s, u"installment"_s, T::installmentPayment, kWeekStart.addSeconds(23), u"دفعة قسط - غسالة"_s);
    record(u"s-old"_s, u"supplier"_s, T::purchasePayment, kWeekStart.addSeconds(30));
    record(u"s-old"_s, u"expense"_s, T::expensePayment, kWeekStart.addSeconds(40));
    record(u"s-old"_s, u"salary"_s, T::salaryPayment, kWeekStart.addSeconds(41));
    record(u"s-old"_s, u"refund"_s, T::refundPayment, kWeekStart.addSeconds(50));
    record(u"s-old"_s, u"card-refund"_s, T::refundToCard, kWeekStart.addSeconds(51));
    // An owner deposit has no list of its own and must not turn up in another.
    record(u"s-old"_s, u"deposit"_s, T::ownerDeposit, kWeekStart.addSeconds(60));

    struct Case {
        Kind kind;
        QStringList expected;  // newest first
    };
    // Newest first means, for example, that "client-no-reason" at 21 seconds stands before
    // "client" at 20. Salaries count as expenses, and card refunds stand beside cash refunds.
    const Case cases[] = {
        {Kind::salePayments, {u"sale-at-end"_s, u"sale-at-start"_s}},
        {Kind::clientPayments, {u"client-no-reason"_s, u"client"_s}},
        {Kind::installmentPayments, {u"installment"_s, u"client-installment"_s}},
        {Kind::supplierPayments, {u"supplier"_s}},
        {Kind::expenses, {u"salary"_s, u"expense"_s}},
        {Kind::refunds, {u"card-refund"_s, u"refund"_s}},
    };
    for (const Case &c : cases) {
        auto l = list(c.kind);
        settle();
        EXPECT_TRUE(l->hasValue());
        EXPECT_EQ(ids(*l), c.expected) << static_cast<int>(c.kind);
    }

    // Today is the week's last day only; a range is read again on refresh.
    auto sales = list(Kind::salePayments);
    settle();
    // The list was built for the week and reads again by itself when the period changes.
    // "sale-at-start" drops out, as today begins on 9 March at 21:00Z.
    period->setPeriod(CashAnalyticsPeriod::today);
    settle();
    EXPECT_EQ(ids(*sales), QStringList{u"sale-at-end"_s});
    // kNow is earlier than the last millisecond of the day, so after the refresh this sale comes
    // second.
    record(u"s-old"_s, u"sale-today"_s, T::salePayment, kNow);
    EXPECT_EQ(ids(*sales), QStringList{u"sale-at-end"_s}) << "a range is not live";
    sales->refresh();
    settle();
    EXPECT_EQ(ids(*sales), (QStringList{u"sale-at-end"_s, u"sale-today"_s}))
        << "a movement of today in an earlier session counts today";
}

TEST_F(CashPeriodMovementsTest, SessionPeriodFollowsTheOpenSessionsJournalLive)
{
    period->setPeriod(CashAnalyticsPeriod::session);
    auto sales = list(Kind::salePayments);
    auto expenses = list(Kind::expenses);
    settle();
    // No session has been opened yet, so there is no journal to follow.
    EXPECT_TRUE(sales->movements().isEmpty());

    // Another session's movements of today stay out; the open one's of an earlier day count.
    openSessionOf(sessionOf(u"s-closed"_s, kNow.addSeconds(-7200), CashDrawerStatus::open));
    record(u"s-closed"_s, u"other-session"_s, T::salePayment, kNow.addSeconds(-60));
    // The closed copy has the same id and so replaces the open one. The record of the current
    // session is cleared separately before the next session is opened.
    CashDrawerSession closed = sessionOf(u"s-closed"_s, kNow.addSeconds(-7200), CashDrawerStatus::closed);
    openSessionOf(closed);
    CashDrawerLocalRecords(*till->machine.local).clearCurrentOpenSession(kShop);
    // This session opened three days, or 259200 seconds, before kNow. Its first movement comes a
    // minute later, far outside today's range, so it can only appear through the session's
    // journal.
    openSessionOf(sessionOf(u"s-open"_s, kNow.addSeconds(-3 * 86400), CashDrawerStatus::open));
    record(u"s-open"_s, u"three-days-ago"_s, T::salePayment, kNow.addSeconds(-3 * 86400 + 60));
    settle();
    // Checked first so that a wrong current session fails here and not as a puzzling list below;
    // it also guards the dereference on the next line.
    ASSERT_TRUE(sessionStream->session().has_value());
    ASSERT_EQ(sessionStream->session()->id, u"s-open"_s);
    EXPECT_EQ(ids(*sales), QStringList{u"three-days-ago"_s});

    record(u"s-open"_s, u"just-now"_s, T::salePayment, kNow);
    // Both lists follow the same journal and each picks its own types from it, so the salary
    // reaches the expenses and leaves the sales alone.
    record(u"s-open"_s, u"salary-now"_s, T::salaryPayment, kNow.addSeconds(1));
    settle();
    EXPECT_EQ(ids(*sales), (QStringList{u"just-now"_s, u"three-days-ago"_s})) << "without a refresh";
    EXPECT_EQ(ids(*expenses), QStringList{u"salary-now"_s});
}

TEST_F(CashPeriodMovementsTest, NoOpenSessionOrNoShopGivesEmptyListsNeverAnError)
{
    openSessionOf(sessionOf(u"s-old"_s, kNow.addSeconds(-600), CashDrawerStatus::open));
    // One movement for each list, with the first type that list accepts and an id made from the
    // kind's number, m0 for the value 0. A minute before kNow is still today in Iraq.
    for (const Kind kind : {Kind::salePayments, Kind::clientPayments, Kind::installmentPayments,
                            Kind::supplierPayments, Kind::expenses, Kind::refunds})
        record(u"s-old"_s, u"m%1"_s.arg(static_cast<int>(kind)), CashPeriodMovements::typesOf(kind).first(),
               kNow.addSeconds(-60));
    // Closing the session and clearing the current one leaves the movements stored but no session
    // to show them.
    openSessionOf(sessionOf(u"s-old"_s, kNow.addSeconds(-600), CashDrawerStatus::closed));
    CashDrawerLocalRecords(*till->machine.local).clearCurrentOpenSession(kShop);

    period->setPeriod(CashAnalyticsPeriod::session);
    std::vector<std::unique_ptr<CashPeriodMovements>> lists;
    for (const Kind kind : {Kind::salePayments, Kind::clientPayments, Kind::installmentPayments,
                            Kind::supplierPayments, Kind::expenses, Kind::refunds})
        lists.push_back(list(kind));
    settle();
    for (const auto &l : lists) {
        // Having a value while empty tells a finished, empty result apart from a list that is
        // still waiting or has failed.
        EXPECT_TRUE(l->hasValue());
        EXPECT_TRUE(l->movements().isEmpty()) << static_cast<int>(l->kind());
    }

    // The same lists now show one movement each, so they were empty because no session was open
    // and not because the movements were lost.
    period->setPeriod(CashAnalyticsPeriod::today);
    settle();
    for (const auto &l : lists)
        EXPECT_EQ(l->movements().size(), 1) << "the same movements show in today's range";
    // Losing the shop has to empty lists that were already filled, or the former shop's movements
    // would stay on view.
    shop.setShopState(ShopState::none());
    settle();
    for (const auto &l : lists)
        EXPECT_TRUE(l->movements().isEmpty()) << "no shop";
}

} // namespace
} // namespace norvale::test
