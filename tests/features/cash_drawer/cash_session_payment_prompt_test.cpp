// The payment prompt's decision, without its dialog: when to ask, and what each answer does.

#include "features/cash_drawer/cash_till.h"

#include "core/base/app_error.h"
#include "features/cash_drawer/application/cash_session_payment_prompt.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// One string serves as the shop's document id, as its ownerId and as the uid the till is built
// with, so the tests need no separate account for the owner.
const QString kShop = u"owner1"_s;

// Each text is judged twice, once as an AppError and once as an exception_ptr around a
// std::runtime_error, and both overloads must give the same verdict.
TEST(CashSessionPaymentPromptTest, OnlyARefusalThatNamesTheDrawerSessionOffersOne)
{
    struct Row {
        QString text;
        bool offers;
    };
    // Mentioning the drawer session is not enough to offer one. The fourth row names it too, but
    // reports a read that timed out, where opening a session would not help; the fifth row is a
    // missing session in English and is refused as well.
    const Row rows[] = {
        {u"لا يمكن تسجيل دفعة العميل: لا توجد جلسة درج نقود نشطة."_s, true},
        {u"ما تقدر تسجّل الدفعة — افتح جلسة درج النقود أول"_s, true},
        {CashDrawerRepository::kClosedSessionMessage, true},
        {u"تعذّر تسجيل النقد: انتهت مهلة قراءة جلسة الدرج — حاول مرة ثانية"_s, false},
        {u"Session not found for cash movement: s1"_s, false},
        {u"صار خطأ — حاول مرة ثانية"_s, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(isNoCashSessionError(AppError(row.text)), row.offers);
        // toStdString encodes the text as UTF-8, so this also proves that the Arabic survives the
        // trip through what() before it is matched.
        EXPECT_EQ(isNoCashSessionError(std::make_exception_ptr(std::runtime_error(row.text.toStdString()))), row.offers)
            << "any error's text counts";
    }
    // A thrown int has no text to match, and a null exception_ptr must not be rethrown at all.
    // Both have to come back as false instead of escaping from the check.
    EXPECT_FALSE(isNoCashSessionError(std::make_exception_ptr(42)));
    EXPECT_FALSE(isNoCashSessionError(std::exception_ptr()));
}

// A payment that fails until a session opens, with the prompt's answer chosen by the test.
struct Payment {
    int runs = 0;
    int asked = 0;
    int opened = 0;
    bool sessionOpen = false;
    // Three outcomes: true consents, false declines, and an empty optional means the prompt was
    // dismissed without an answer.
    std::optional<bool> answer;
    bool mounted = true;
    // This is one of the texts the first test shows to be recognised, so a Payment leads to the
    // question unless a test changes it.
    QString failure = u"ما تقدر تسجّل الدفعة — افتح جلسة درج النقود أول"_s;
    // Keeps the action failing even when a session is open, to show what happens after the retry.
    bool failAgain = false;

    // The lambdas capture this, so the Payment has to outlive the task built from its steps.
    CashSessionPromptSteps steps()
    {
        CashSessionPromptSteps s;
        s.action = [this]() -> QCoro::Task<void> {
            // Counted before the check, so a refused attempt is a run too.
            ++runs;
            if (!sessionOpen || failAgain)
                throw AppError(failure);
            // Makes the lambda a coroutine, so the throw above is kept in the task and surfaces
            // where it is awaited, not at the call.
            co_return;
        };
        s.ask = [this]() -> QCoro::Task<std::optional<bool>> {
            ++asked;
            co_return answer;
        };
        s.canAsk = [this] { return mounted; };
        s.openSession = [this]() -> QCoro::Task<void> {
            ++opened;
            // The action reads this flag, which is what lets the second run succeed.
            sessionOpen = true;
            co_return;
        };
        return s;
    }
};

TEST(CashSessionPaymentPromptTest, EachAnswerDecidesWhetherASessionOpensAndThePaymentRunsAgain)
{
    FakeClock clock;
    {
        Payment p;
        p.sessionOpen = true;
        EXPECT_TRUE(drive(runCashPaymentWithSessionPrompt(p.steps()), clock));
        EXPECT_EQ(p.asked, 0) << "a payment that goes through asks nothing";
    }
    // Declining and dismissing are treated alike: the result is false with no exception, and the
    // refused payment is not run again.
    for (const std::optional<bool> declined : {std::optional<bool>(false), std::optional<bool>()}) {
        Payment p;
        p.answer = declined;
        EXPECT_FALSE(drive(runCashPaymentWithSessionPrompt(p.steps()), clock));
        EXPECT_EQ(p.asked, 1);
        EXPECT_EQ(p.opened, 0);
        EXPECT_EQ(p.runs, 1);
    }
    {
        Payment p;
        p.answer = true;
        // The first run throws, the answer is true, openSession sets the flag, and the second run
        // returns: one opening, two runs.
        EXPECT_TRUE(drive(runCashPaymentWithSessionPrompt(p.steps()), clock));
        EXPECT_EQ(p.opened, 1);
        EXPECT_EQ(p.runs, 2);
    }
    {
        Payment p;
        p.answer = true;
        p.failAgain = true;
        EXPECT_THROW(drive(runCashPaymentWithSessionPrompt(p.steps()), clock), AppError) << "the second run's error";
        EXPECT_EQ(p.runs, 2) << "never a third";
    }
}

TEST(CashSessionPaymentPromptTest, OtherFailuresAndAViewThatIsGoneReachTheCallerWithoutAsking)
{
    FakeClock clock;
    {
        Payment p;
        p.failure = u"صار خطأ — حاول مرة ثانية"_s;
        // Caught by hand because the message has to be compared as well as the type.
        try {
            drive(runCashPaymentWithSessionPrompt(p.steps()), clock);
            FAIL() << "swallowed";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), p.failure);
        }
        EXPECT_EQ(p.asked, 0);
    }
    {
        Payment p;
        // The failure is still the recognised one, so canAsk returning false is the sole reason
        // that nothing is asked here.
        p.mounted = false;
        EXPECT_THROW(drive(runCashPaymentWithSessionPrompt(p.steps()), clock), AppError);
        EXPECT_EQ(p.asked, 0);
    }
}

TEST(CashSessionPaymentPromptTest, APaymentsSessionOpensWithAFloatOfZeroForAnyAccountButNeedsBoth)
{
    FakeClock clock;
    SharedCloud cloud{clock};
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
    CashTill till(cloud, kShop);
    // Offline, so the session has to open from what the device itself holds.
    till.machine.setOnline(false);
    // The aliasing constructor with an empty owner gives a pointer that deletes nothing. The till
    // keeps ownership of its repository and must outlive this pointer.
    const std::shared_ptr<CashDrawerRepository> repository(std::shared_ptr<void>(), &till.cash);
    // A missing shop, a missing account, and a shop id that is present but empty; each is refused
    // with the same message.
    for (const auto &[shopId, userId] : {std::pair<std::optional<QString>, std::optional<QString>>{std::nullopt, kShop},
                                         {kShop, std::nullopt}, {QString(), kShop}}) {
        try {
            till.run(openSessionForPayment(repository, shopId, userId));
            FAIL() << "opened without a shop or an account";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), u"تعذّر فتح جلسة الدرج — بيانات ناقصة"_s);
        }
    }
    // The refusals above left no half-opened session behind.
    EXPECT_FALSE(CashDrawerLocalRecords(*till.machine.local).getCurrentOpenSession(kShop));

    till.run(openSessionForPayment(repository, kShop, u"cashier9"_s));
    const std::optional<CashDrawerSession> opened = CashDrawerLocalRecords(*till.machine.local).getCurrentOpenSession(kShop);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->openingBalanceIqd, 0.0);
    EXPECT_EQ(opened->openedByUserId, u"cashier9"_s);
    // A float of zero is still written as a movement, so the session's history starts with one
    // entry of amount 0.
    const QList<CashMovement> movements = CashDrawerLocalRecords(*till.machine.local).getSessionCashMovements(kShop, *opened->id);
    ASSERT_EQ(movements.size(), 1);
    EXPECT_EQ(movements.first().amountIqd, 0.0);

    // A session that opened meanwhile is the one the payment goes into.
    till.run(openSessionForPayment(repository, kShop, kShop));
    // The owner's call found the cashier's session open, so no second one was created and the
    // count stays at 1.
    EXPECT_EQ(CashDrawerLocalRecords(*till.machine.local).getAllCashDrawerSessions(kShop).size(), 1);
}

} // namespace
} // namespace norvale::test
