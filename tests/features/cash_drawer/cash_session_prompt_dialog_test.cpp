// The payment prompt on the offscreen platform, around a cash payment that needs an open drawer
// session: its dialog, each way of answering it, and what each answer leaves in the store.

#include "features/cash_drawer/cash_till.h"

#include "core/base/app_error.h"
#include "core/config/cloud_providers.h"
#include "features/cash_drawer/presentation/cash_session_prompt_dialog.h"
#include "features/employees/data/employee_repository.h"
#include "features/pos/application/current_shop.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/data/shop_repository.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;
const QString kRefusal = u"ما تقدر تسجّل الدفعة — افتح جلسة درج النقود أول"_s;

// Wraps a reference in a shared_ptr that deletes nothing, for providers that expect shared
// ownership of something the till holds by value. The value must outlive each copy of the pointer.
template<typename T>
std::shared_ptr<T> borrowed(T &value)
{
    return std::shared_ptr<T>(std::shared_ptr<void>(), &value);
}

// Runs the real prompt against a real till. SetUp loads the shop and fills the container, start()
// launches the prompt without blocking, waitForDialog() finds its dialog, and finish() turns the
// event loop until the result is in.
class CashSessionPromptDialogTest : public ::testing::Test {
protected:
    // The order matters: the shop document exists before the till is built, and the till stays
    // online until the controller has loaded it. It then goes offline, so what the tests check
    // comes from the device's own store.
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}),
                                             {{u"ownerId"_s, kShop}, {u"name"_s, u"متجر النور"_s}}));
        till = std::make_unique<CashTill>(cloud, kShop);
        till->machine.setOnline(true);
        const RepositoryEnvironment environment{&clock, &till->machine.connectivity};
        Machine &m = till->machine;
        shops = std::make_shared<ShopRepository>(m.database, *m.local, *m.sync, &m.auth, environment);
        employees = std::make_shared<EmployeeRepository>(m.database, *m.local, *m.sync, &m.auth, environment);
        controller = std::make_unique<ShopController>(ShopController::Services{shops, employees, &m.auth, &clock, nullptr});
        // CurrentShop is built from this controller below, so the shop has to be loaded before the
        // prompt can find out which shop and account to open a session for.
        ASSERT_TRUE(m.runUntil([&] { return controller->state().status == ShopController::Status::data; },
                               std::chrono::seconds(30)));
        till->machine.setOnline(false);
        // The overrides go in before a test starts the prompt, so that it resolves this till's
        // objects from the container.
        container.overrideWithValue(currentShopProvider, std::make_shared<CurrentShop>(*controller));
        container.overrideWithValue(firebaseAuthProvider, borrowed<CloudAuth>(m.auth));
        container.overrideWithValue(cashDrawerRepositoryProvider, borrowed(till->cash));
        parent.resize(800, 600);
        parent.show();
    }

    // A cash sale of 25,000 dinars into the open session, refused without one as a payment path
    // refuses it.
    std::function<QCoro::Task<void>()> cashSale()
    {
        // Looks up the session afresh on each run. The first run finds none and throws; after
        // consent the second finds the new session and records 25,000 dinars into it. The lambda
        // captures the fixture, which outlives the prompt's use of it within a test.
        return [this]() -> QCoro::Task<void> {
            // Raised before the lookup, so the refused attempt counts too.
            ++runs;
            const std::optional<CashDrawerSession> session = co_await till->cash.getCurrentOpenSession(kShop);
            if (!session)
                throw AppError(kRefusal);
            till->cash.recordCashMovement(CashMovement::create({.shopId = kShop, .sessionId = *session->id,
                                                                .employeeId = kShop,
                                                                .type = CashMovementType::salePayment,
                                                                .amountIqd = 25000, .amountUsd = 0,
                                                                .reason = u"sale"_s, .createdAt = clock.now()}),
                                          *session->id, kShop);
        };
    }

    // How the prompt ended: value holds its result, error holds what it threw, and done says that
    // one of the two is settled. Until done is true, an empty value means nothing.
    struct Outcome {
        std::optional<bool> value;
        std::exception_ptr error;
        bool done = false;
    };
    // Starts the prompt; the dialog, when there is one, waits for the test's answer.
    std::shared_ptr<Outcome> start(std::function<QCoro::Task<void>()> action)
    {
        // Shared between the test and the detached coroutine, so that a test which returns early
        // on a failed ASSERT does not leave the coroutine writing to freed memory.
        auto outcome = std::make_shared<Outcome>();
        // Captures nothing and takes everything as parameters, because parameters are moved into
        // the coroutine's frame while captures live in the closure, which is gone as soon as
        // start() returns.
        auto wrapper = [](QCoro::Task<bool> task, std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
            try {
                out->value = co_await std::move(task);
            } catch (...) {
                // The task is detached, so nobody awaits it; its exception is kept here for the
                // test to inspect.
                out->error = std::current_exception();
            }
            // Set last and on both paths, so finish() cannot see it before value or error has been
            // stored.
            out->done = true;
        };
        startDetached(wrapper(recordCashPaymentWithSessionPrompt(&parent, std::move(action), container), outcome),
                      u"prompt"_s);
        return outcome;
    }
    // Turns the event loop until a visible prompt appears under parent, and returns null after ten
    // seconds without one, so callers assert on the result.
    CashSessionPromptDialog *waitForDialog()
    {
        CashSessionPromptDialog *dialog = nullptr;
        till->machine.runUntil([&] {
            // An answered dialog may linger hidden until its deferred deletion.
            for (CashSessionPromptDialog *shown : parent.findChildren<CashSessionPromptDialog *>()) {
                if (shown->isVisible())
                    dialog = shown;
            }
            return dialog != nullptr;
        }, std::chrono::seconds(10));
        return dialog;
    }
    // False means that time ran out with the prompt still waiting.
    bool finish(const std::shared_ptr<Outcome> &outcome)
    {
        return till->machine.runUntil([&] { return outcome->done; }, std::chrono::seconds(10));
    }
    std::optional<CashDrawerSession> openSession() { return CashDrawerLocalRecords(*till->machine.local).getCurrentOpenSession(kShop); }

    // Members are destroyed in reverse order, so the container with its borrowed pointers goes
    // before the till they point into, and the clock outlasts the cloud built on it.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<CashTill> till;
    std::shared_ptr<ShopRepository> shops;
    std::shared_ptr<EmployeeRepository> employees;
    std::unique_ptr<ShopController> controller;
    ProviderContainer container;
    QWidget parent;
    int runs = 0;
};

// Three ways of not consenting, all with one result: the prompt returns false without an error,
// after a single run of the payment.
TEST_F(CashSessionPromptDialogTest, DeclinedOrDismissedThePaymentIsNotRecordedAndNothingOpens)
{
    struct Row {
        const char *name;
        std::function<void(CashSessionPromptDialog *)> answer;
    };
    const Row rows[] = {
        {"إلغاء", [](CashSessionPromptDialog *d) { QTest::mouseClick(d->cancelButton(), Qt::LeftButton); }},
        {"Escape", [](CashSessionPromptDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"closed beside its buttons", [](CashSessionPromptDialog *d) { d->close(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture and its store are shared by all rows, so only the counter needs resetting; a
        // row that left a session open would spoil the next one.
        runs = 0;
        const std::shared_ptr<Outcome> outcome = start(cashSale());
        CashSessionPromptDialog *dialog = waitForDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->titleLabel()->text(), u"لا توجد جلسة درج مفتوحة"_s);
        EXPECT_TRUE(dialog->titleLabel()->font().bold());
        EXPECT_EQ(dialog->messageLabel()->text(), u"النقد يحتاج جلسة درج لتسجيله. افتح جلسة الآن وسجّل الدفعة؟"_s);
        EXPECT_EQ(dialog->openButton()->text(), u"افتح جلسة وسجّل"_s);
        EXPECT_EQ(dialog->cancelButton()->text(), u"إلغاء"_s);
        EXPECT_FALSE(outcome->done) << "the payment waits for the answer";
        row.answer(dialog);
        ASSERT_TRUE(finish(outcome));
        EXPECT_FALSE(outcome->error);
        // The refusal that led to the question is not rethrown: declining turns it into a plain
        // false.
        EXPECT_EQ(outcome->value, false);
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(openSession());
        // Stricter than the line above, since a session that had been opened and closed again
        // would still be listed here.
        EXPECT_TRUE(CashDrawerLocalRecords(*till->machine.local).getAllCashDrawerSessions(kShop).isEmpty());
    }
}

// The float of 0 leaves the sale as the sole money in the drawer: one refused run, one opening,
// then a second run that adds 25,000 to the cash sales total.
TEST_F(CashSessionPromptDialogTest, ConsentOpensASessionWithAFloatOfZeroAndRecordsThePayment)
{
    const std::shared_ptr<Outcome> outcome = start(cashSale());
    CashSessionPromptDialog *dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    // Taken before the click, while the dialog is still up. The folder is created first because
    // saving an image does not create missing folders.
    EXPECT_TRUE(dialog->grab().save(dir + u"/cash-session-prompt.png"_s));

    QTest::mouseClick(dialog->openButton(), Qt::LeftButton);
    ASSERT_TRUE(finish(outcome));
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(outcome->value, true);
    EXPECT_EQ(runs, 2) << "the payment ran again";
    const std::optional<CashDrawerSession> session = openSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->openingBalanceIqd, 0.0);
    EXPECT_EQ(session->openedByUserId, kShop);
    EXPECT_EQ(session->totalSalesCashIqd, 25000.0);
    const QList<CashMovement> movements = CashDrawerLocalRecords(*till->machine.local).getSessionCashMovements(kShop, *session->id);
    ASSERT_EQ(movements.size(), 2);
    // Collected by type so that the check does not depend on the order in which the store returns
    // them.
    QList<CashMovementType> types;
    for (const CashMovement &m : movements)
        types.append(m.type);
    EXPECT_TRUE(types.contains(CashMovementType::initial));
    EXPECT_TRUE(types.contains(CashMovementType::salePayment));
}

TEST_F(CashSessionPromptDialogTest, AnErrorThatNamesNoDrawerSessionShowsNoDialogAndReachesTheCaller)
{
    const std::shared_ptr<Outcome> outcome = start([]() -> QCoro::Task<void> {
        throw AppError(u"صار خطأ — حاول مرة ثانية"_s);
        // Not reached, but without it the lambda would be an ordinary function that throws at the
        // call instead of a coroutine whose task carries the error.
        co_return;
    });
    // Nobody answers anything here, so finishing at all shows that no dialog was waited for.
    ASSERT_TRUE(finish(outcome));
    // Searched directly, because waitForDialog() would skip a hidden dialog and spend its whole
    // time limit when there is none.
    EXPECT_FALSE(parent.findChild<CashSessionPromptDialog *>());
    ASSERT_TRUE(outcome->error);
    try {
        std::rethrow_exception(outcome->error);
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"صار خطأ — حاول مرة ثانية"_s);
    }
    EXPECT_FALSE(openSession());
}

} // namespace
} // namespace norvale::test
