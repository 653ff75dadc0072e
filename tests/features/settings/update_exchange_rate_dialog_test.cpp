/*
 * Drives the exchange rate dialog with real clicks and key presses, then reads the outcome from
 * the dialog, the toast and the local store. Each test first hands a repository to useRepository
 * and then opens the dialog on the fixture's services. Two repository subclasses replace only the
 * save, one to fail and one to wait on the fake clock, so that the error and busy states can be
 * held still and checked. A dialog made by open() deletes itself on close, so the tests that use
 * it hold a QPointer and take null to mean closed.
 */
#include "features/settings/rate_dialog_fixture.h"

#include "core/base/app_error.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// A save that fails in the store.
class FailingSaveRepository final : public ExchangeRateRepository {
public:
    using ExchangeRateRepository::ExchangeRateRepository;
    QCoro::Task<void> saveExchangeRate(QString, ExchangeRate) const override
    {
        throw AppError(u"disk full"_s);
        // Never reached, but a co_ keyword in the body is what makes this function a coroutine.
        // Without it the exception would leave the call itself instead of travelling in the task
        // to whoever awaits it.
        co_return;
    }
};

// A save that waits 10 s of the fake clock before it stores: the dialog stays busy until the
// test moves the clock.
class SlowSaveRepository final : public ExchangeRateRepository {
public:
    using ExchangeRateRepository::ExchangeRateRepository;
    // The arguments are taken by value, so the coroutine frame keeps its own copies across the
    // ten-second wait.
    QCoro::Task<void> saveExchangeRate(QString shopId, ExchangeRate rate) const override
    {
        // Counted before the wait, so a second save shows up even while the first one still
        // sleeps.
        ++saves;
        co_await clock().sleep(std::chrono::seconds(10));
        co_await ExchangeRateRepository::saveExchangeRate(shopId, rate);
    }
    mutable int saves = 0;
};

class UpdateExchangeRateDialogTest : public RateDialogFixture {
protected:
    // Shows the dialog directly rather than through ask(), so the test keeps control while it is
    // open. Callers need a QPointer if they touch it after it may have closed.
    UpdateExchangeRateDialog *open()
    {
        auto *dialog = new UpdateExchangeRateDialog(services(), window.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return dialog;
    }
    void typeRate(UpdateExchangeRateDialog *dialog, const QString &text)
    {
        // The input can open with a rate already in it, such as 1300.00, so it is emptied first
        // and the typed text stands alone.
        dialog->input()->clear();
        typeInto(dialog->input(), text);
    }
    // An empty optional means that no rate is stored at all. A stored map without the rate's key
    // would read as 0 instead.
    std::optional<double> storedRate()
    {
        const std::optional<QVariantMap> stored = till.machine.local->getExchangeRate(kShop);
        return stored ? std::optional<double>(stored->value(u"usdToIqdRate"_s).toDouble()) : std::nullopt;
    }
};

TEST_F(UpdateExchangeRateDialogTest, OpensWithTheCurrentRateAndRefusesWhatIsNotARate)
{
    // Written straight to the local store before the dialog opens, which puts nothing in the sync
    // queue. The queue check at the end relies on that.
    till.machine.local->saveExchangeRate(kShop, ExchangeRate{1300, clock.now()}.toMap());
    useRepository(makeRepository());
    QPointer<UpdateExchangeRateDialog> dialog = open();
    EXPECT_EQ(dialog->currentLine()->text(), u"هسه: 1 دولار = 1,300 دينار"_s);
    EXPECT_EQ(dialog->input()->text(), u"1300.00"_s);
    EXPECT_FALSE(dialog->errorLabel()->isVisible()) << "validation waits for the save";
    shootScreen(u"exchange_rate_idle"_s);
    expectReadable(dialog, u"exchange rate, idle"_s);

    const struct {
        QString typed;
        QString message;
    } cases[] = {{u""_s, UpdateExchangeRateDialog::kEmpty},   {u"   "_s, UpdateExchangeRateDialog::kEmpty},
                 {u"0"_s, UpdateExchangeRateDialog::kInvalid}, {u"-5"_s, UpdateExchangeRateDialog::kInvalid},
                 {u"abc"_s, UpdateExchangeRateDialog::kInvalid}, {u"١٤٦٠"_s, UpdateExchangeRateDialog::kInvalid},
                 {u"inf"_s, UpdateExchangeRateDialog::kInvalid}};
    // One dialog goes through all the rows, so each refusal must also leave it ready for the next
    // attempt.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeRate(dialog, c.typed);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        drainEvents();
        EXPECT_TRUE(dialog->errorLabel()->isVisible());
        EXPECT_EQ(dialog->errorLabel()->text(), c.message);
        EXPECT_FALSE(dialog->isBusy());
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_EQ(storedRate(), 1300.0);
    EXPECT_EQ(till.machine.queue->size(), 0);
}

TEST_F(UpdateExchangeRateDialogTest, AFailingSaveKeepsTheDialogOpenWithItsButtonsEnabled)
{
    useRepository(std::make_shared<FailingSaveRepository>(till.machine.database, *till.machine.local, *till.machine.sync,
                                                          &till.machine.auth,
                                                          RepositoryEnvironment{&till.machine.clock, &till.machine.connectivity}));
    QPointer<UpdateExchangeRateDialog> dialog = open();
    typeRate(dialog, u"1460"_s);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return !dialog->isBusy(); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(dialog->backButton()->isEnabled());
    EXPECT_EQ(toast(), UpdateExchangeRateDialog::kFailed);
    // No rate was stored before opening, so this line has none to name and shows the text for a
    // failed load.
    EXPECT_EQ(dialog->currentLine()->text(), u"تعذّر التحميل"_s);
    shootScreen(u"exchange_rate_error"_s);
    expectReadable(dialog, u"exchange rate, error"_s);
}

TEST_F(UpdateExchangeRateDialogTest, AShopWithoutDollarLayersReportsNothingAffectedAndProposesNothing)
{
    useRepository(makeRepository());
    QPointer<UpdateExchangeRateDialog> dialog = open();
    typeRate(dialog, u"1460"_s);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // Success closes the dialog, which deletes it and turns the QPointer null.
    ASSERT_TRUE(settle([&] { return !dialog; }));
    EXPECT_EQ(toast(), u"✅ انحدّث سعر الصرف\nتأثر 0 منتج بقيمة 0 دينار"_s);
    EXPECT_EQ(storedRate(), 1460.0);
    EXPECT_EQ(openTop<PricingSuggestionsDialog>(), nullptr);
    // The controller must hold the new rate as well, not just the local store.
    ASSERT_TRUE(controller->storedRate());
    EXPECT_DOUBLE_EQ(controller->storedRate()->usdToIqdRate, 1460);
}

TEST_F(UpdateExchangeRateDialogTest, WhileTheRateIsSavedTheDialogStaysAndTheRevaluationAlwaysFollows)
{
    till.product(u"p1"_s);
    // Four units that cost 10 dollars each, valued at 13,000 dinars, a rate of 1,300. At 1,450 a
    // unit is worth 10 × 1,450 = 14,500, which is 1,500 more, and 4 × 1,500 gives the 6,000 dinars
    // in the toast.
    till.usdLayer(u"p1"_s, u"L1"_s, 10, 13000, 4);
    auto slow = std::make_shared<SlowSaveRepository>(till.machine.database, *till.machine.local, *till.machine.sync,
                                                     &till.machine.auth,
                                                     RepositoryEnvironment{&till.machine.clock, &till.machine.connectivity});
    useRepository(slow);
    QPointer<UpdateExchangeRateDialog> dialog = open();
    typeRate(dialog, u"1450"_s);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // Runs pending events without moving the fake clock, so the save is still asleep when the busy
    // state is checked.
    drainEvents();
    ASSERT_TRUE(dialog->isBusy());
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    EXPECT_FALSE(dialog->backButton()->isEnabled());
    shootScreen(u"exchange_rate_busy"_s);
    expectReadable(dialog, u"exchange rate, busy"_s);

    // A second press, a tap beside it, Escape and the frame's close: none of them does anything.
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // Called directly because a click on the disabled button cannot reach it: the dialog must
    // refuse a second save by itself. The same goes for reject() below.
    dialog->save();
    ASSERT_TRUE(dialog->barrier());
    QTest::mouseClick(dialog->barrier(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->reject();
    drainEvents();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(slow->saves, 1);

    ASSERT_TRUE(settle([&] { return !dialog; }));
    EXPECT_EQ(toast(), u"✅ انحدّث سعر الصرف\nتأثر 1 منتج بقيمة 6,000 دينار"_s);
    EXPECT_EQ(storedRate(), 1450.0);
    EXPECT_DOUBLE_EQ(till.storedLayer(u"L1"_s)->costInPrimaryCurrency, 14500);
}

TEST_F(UpdateExchangeRateDialogTest, IdleATapBesideItClosesWithoutAnAnswerAndBackAnswersFalse)
{
    useRepository(makeRepository());
    // Dismissing the dialog gives no answer, while the back button gives an explicit false, and
    // ask() must keep the two apart.
    const struct {
        const char *what;
        std::function<void(UpdateExchangeRateDialog *)> act;
        std::optional<bool> answer;
    } cases[] = {
        {"a tap beside it", [](UpdateExchangeRateDialog *d) { QTest::mouseClick(d->barrier(), Qt::LeftButton, {}, QPoint(8, 8)); },
         std::nullopt},
        {"Escape", [](UpdateExchangeRateDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }, std::nullopt},
        {"back", [](UpdateExchangeRateDialog *d) { QTest::mouseClick(d->backButton(), Qt::LeftButton); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The outer optional tells whether ask() has returned, the inner one is its answer. With a
        // single level, a dismissal would look the same as still waiting.
        std::optional<std::optional<bool>> answered;
        // Captures nothing and takes all it needs as parameters, because a coroutine lambda's
        // captures live in the closure object, not in the coroutine frame. The result goes through
        // a reference, so the variable behind it must outlive the task.
        auto wait = [](UpdateExchangeRateDialog::Services s, QWidget *parent,
                       std::optional<std::optional<bool>> &out) -> QCoro::Task<void> {
            out = co_await UpdateExchangeRateDialog::ask(std::move(s), parent);
        };
        startDetached(wait(services(), window.get(), answered), u"ask"_s);
        UpdateExchangeRateDialog *dialog = nullptr;
        ASSERT_TRUE(settle([&] { return (dialog = openTop<UpdateExchangeRateDialog>()) != nullptr; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        c.act(dialog);
        ASSERT_TRUE(settle([&] { return answered.has_value(); }));
        EXPECT_EQ(*answered, c.answer);
        // The shade may be deleted or just hidden; either passes.
        const QWidget *shade = window->findChild<QWidget *>(u"exchangeRateDialogBarrier"_s, Qt::FindDirectChildrenOnly);
        EXPECT_TRUE(!shade || !shade->isVisible()) << "the shade goes with the dialog";
    }
    EXPECT_FALSE(storedRate());
}

} // namespace
} // namespace norvale::test
