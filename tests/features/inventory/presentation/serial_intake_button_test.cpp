/*
 * Drives the serial number intake from the button on a product through its dialog down to a
 * repository on a local database. The button tests check when it shows; the dialog tests open it
 * by a click, enter text, save and then read the stock back. Saving runs asynchronously on the
 * machine's fake clock, so a test has to call pump() before it looks at the outcome. The dialog
 * tests save through a repository that records each batch and can fail on demand, and read back
 * through a plain one on the same database.
 */
#include "features/products/product_repository_fixture.h"

#include "features/inventory/data/serial_number_repository.h"
#include "features/inventory/presentation/serial_intake_button.h"
#include "features/inventory/presentation/serial_intake_dialog.h"
#include "shared/widgets/app_toast.h"
#include "shared/features/access_sources.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

class SerialIntakeButtonTest : public ProductCloudFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first. The window must be on screen because the tests ask
        // isVisible(), which is false for a child of a hidden window.
        ProductCloudFixture::SetUp();
        window.resize(600, 400);
        window.show();
    }

    Product phone(bool trackSerial = true)
    {
        Product p = sellable(u"هاتف"_s, 0, 300000);
        p.id = u"phone"_s;
        p.trackSerial = trackSerial;
        // The product has a default warranty of 12 months so that a test can show it is not copied
        // onto the serials taken in.
        p.defaultWarrantyMonths = 12;
        return p;
    }

    // Runs events and moves the fake clock 5 ms a round, up to 3000 rounds or 15 seconds of fake
    // time, without sleeping. Work that waits on that clock would stand still without the advance.
    // The condition is checked once more after the last step.
    bool pump(const std::function<bool()> &done)
    {
        for (int i = 0; i < 3000; ++i) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            machine.clock.advance(std::chrono::milliseconds(5));
        }
        return done();
    }

    QStringList stockNumbers()
    {
        QStringList out;
        for (const SerialNumber &s : drive(serials->getAllSerials(kShop), machine.clock))
            out.append(s.serialNumber);
        // Sorted, so that the tests do not depend on the order the repository returns. The sort
        // tells case apart and puts capitals first: ABC before abc.
        out.sort();
        return out;
    }

    // Stands before the repositories because their initialisers use its database, sync and clock,
    // and members are built in the order they are declared.
    Machine machine{cloud, kShop};
    std::shared_ptr<SerialNumberRepository> serials = std::make_shared<SerialNumberRepository>(
        machine.database, *machine.local, *machine.sync, &machine.auth,
        RepositoryEnvironment{&machine.clock, &machine.connectivity});
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {{u"batchAndSerialTracking"_s, true}}, u"IQD"_s})};
    QWidget window;
};

TEST_F(SerialIntakeButtonTest, ShowsOnlyWhileTheShopAndTheProductTrackSerials)
{
    struct Case {
        QVariantMap features;
        bool trackSerial;
        bool shown;
    };
    // Only the case with both switches on shows the button. A shop that lacks the feature entry
    // altogether counts as having it switched off.
    const QList<Case> cases{
        {{{u"batchAndSerialTracking"_s, true}}, true, true},
        {{{u"batchAndSerialTracking"_s, true}}, false, false},
        {{{u"batchAndSerialTracking"_s, false}}, true, false},
        {{}, true, false},
    };
    for (const Case &c : cases) {
        ManualShopSource source(ShopState::of(ShopAccess{kShop, kShop, c.features, u"IQD"_s}));
        SerialIntakeButton button(&source, phone(c.trackSerial), serials, &window);
        // isHidden() asks about the button's own state and not whether its parents are on screen.
        EXPECT_EQ(!button.isHidden(), c.shown) << c.features.size() << c.trackSerial;
    }
    ManualShopSource loading;
    SerialIntakeButton button(&loading, phone(), serials, &window);
    EXPECT_TRUE(button.isHidden()) << "no shop yet";
    // The same button has to appear when the shop arrives, without being built again.
    loading.setShopState(ShopState::of(ShopAccess{kShop, kShop, {{u"batchAndSerialTracking"_s, true}}, u"IQD"_s}));
    EXPECT_FALSE(button.isHidden()) << "follows the shop as it loads";
}

// The repository as the application has it, counting its batches; it can be told to fail.
class CountingSerials final : public SerialNumberRepository {
public:
    using SerialNumberRepository::SerialNumberRepository;
    // The batch is noted before the failure, so refused calls are counted too. As this is a
    // coroutine, the exception is kept in the task and reaches the caller when it awaits the
    // result. The method is const, which is why the record is mutable.
    QCoro::Task<QList<SerialNumber>> addSerialNumbersBatch(QList<SerialNumber> serials, QString shopId) const override
    {
        batches.append(serials);
        if (failing)
            throw std::runtime_error("the local store is full");
        co_return co_await SerialNumberRepository::addSerialNumbersBatch(serials, shopId);
    }
    mutable QList<QList<SerialNumber>> batches;
    bool failing = false;
};

class SerialIntakeDialogTest : public SerialIntakeButtonTest {
protected:
    // The dialog is asked for right after the click with no events run, so the click must create
    // it and return without blocking. The result can be null, when no dialog was opened.
    SerialIntakeDialog *open(SerialIntakeButton &button)
    {
        QTest::mouseClick(button.button(), Qt::LeftButton);
        return button.dialog();
    }
    // Goes through real key events, one per character, where setPlainText() would replace the text
    // in one step. A line break has to be sent as the Return key; the other characters travel as
    // the event's text.
    static void typeInto(SerialIntakeDialog *dialog, const QString &text)
    {
        dialog->input()->setFocus();
        for (const QChar c : text) {
            if (c == u'\n')
                QTest::keyClick(dialog->input(), Qt::Key_Return);
            else
                QTest::sendKeyEvent(QTest::Click, dialog->input(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    QString toastOf(QWidget *w) { return AppToast::of(w)->message(); }

    // Shares the machine's database with the plain repository, so stockNumbers() sees what is
    // saved through this one.
    std::shared_ptr<CountingSerials> counting = std::make_shared<CountingSerials>(
        machine.database, *machine.local, *machine.sync, &machine.auth,
        RepositoryEnvironment{&machine.clock, &machine.connectivity});
};

TEST_F(SerialIntakeDialogTest, CountsTheDistinctNumbersAndSavesThemInOneBatch)
{
    SerialIntakeButton button(&shop, phone(), counting, &window, &machine.clock);
    EXPECT_EQ(button.button()->objectName(), u"serial_intake_button"_s);
    EXPECT_EQ(button.button()->text(), u"إضافة أرقام تسلسلية (IMEI)"_s);
    int reported = -1;
    QObject::connect(&button, &SerialIntakeButton::serialsAdded, [&](int n) { reported = n; });
    SerialIntakeDialog *dialog = open(button);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->input()->objectName(), u"serial_intake_input"_s);
    EXPECT_EQ(dialog->saveButton()->objectName(), u"serial_intake_save"_s);
    EXPECT_EQ(dialog->windowTitle(), u"إضافة أرقام تسلسلية (IMEI)"_s);

    // Comma, line break and a double space all separate, giving A1, A2, A1, A3. The repeated A1
    // counts once, which leaves 3, in the order of first appearance.
    typeInto(dialog, u"A1,A2\nA1  A3"_s);
    EXPECT_EQ(dialog->countLabel()->text(), u"العدد: 3"_s);
    EXPECT_EQ(dialog->saveButton()->text(), u"حفظ (3)"_s);
    ASSERT_TRUE(dialog->saveButton()->isEnabled());
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // Pressed again before any events run, while the first save is still under way. It must not
    // start a second batch.
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // The count starts at −1, so a report of 0 would also end the wait and then fail on the
    // number.
    ASSERT_TRUE(pump([&] { return reported >= 0; }));
    EXPECT_EQ(reported, 3);
    ASSERT_EQ(counting->batches.size(), 1) << "one call, and a second press while it runs adds nothing";
    QStringList sent;
    for (const SerialNumber &s : counting->batches.first()) {
        sent.append(s.serialNumber);
        EXPECT_EQ(s.productId, u"phone"_s);
        EXPECT_EQ(s.shopId, kShop);
        EXPECT_EQ(s.status, SerialStatus::inStock);
        EXPECT_FALSE(s.warrantyMonths.has_value());
    }
    EXPECT_EQ(sent, (QStringList{u"A1"_s, u"A2"_s, u"A3"_s}));
    EXPECT_EQ(stockNumbers(), (QStringList{u"A1"_s, u"A2"_s, u"A3"_s}));
    // The message is looked up from the button, because the dialog has closed by then. A refused
    // save shows it over the dialog instead.
    EXPECT_EQ(toastOf(&button), u"أُضيفت 3 أرقام تسلسلية للمخزون"_s);
    EXPECT_FALSE(button.dialog() && button.dialog()->isVisible());
}

TEST_F(SerialIntakeDialogTest, ReadsNothingFromSeparatorsAndTellsLetterCaseApart)
{
    SerialIntakeButton button(&shop, phone(), counting, &window, &machine.clock);
    SerialIntakeDialog *dialog = open(button);
    ASSERT_NE(dialog, nullptr);
    struct Case {
        QString text;
        int count;
    };
    // Text made only of separators holds no number, so the count is 0 and saving is disabled.
    // Letter case makes two numbers, a repeat on another line does not.
    for (const Case &c : {Case{QString(), 0}, Case{u" , \n ,, "_s, 0}, Case{u"abc ABC"_s, 2}, Case{u"abc\nabc"_s, 1}}) {
        dialog->input()->setPlainText(c.text);
        EXPECT_EQ(dialog->countLabel()->text(), u"العدد: "_s + QString::number(c.count)) << c.text.toStdString();
        EXPECT_EQ(dialog->saveButton()->isEnabled(), c.count > 0) << c.text.toStdString();
    }
    dialog->input()->setPlainText(u"abc ABC"_s);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // The button may have let go of its dialog or only hidden it; both count as closed, and the
    // pointer is checked first because it may be null.
    ASSERT_TRUE(pump([&] { return !button.dialog() || !button.dialog()->isVisible(); }));
    EXPECT_EQ(stockNumbers(), (QStringList{u"ABC"_s, u"abc"_s}));
}

TEST_F(SerialIntakeDialogTest, TurnsArabicDigitsIntoLatinOnesAndDropsWhatNoSerialHolds)
{
    SerialIntakeButton button(&shop, phone(), counting, &window, &machine.clock);
    SerialIntakeDialog *dialog = open(button);
    ASSERT_NE(dialog, nullptr);
    // Pasted whole.
    dialog->input()->setPlainText(u"٣٥٦٧٨٩"_s);
    EXPECT_EQ(dialog->input()->toPlainText(), u"356789"_s);
    // The Persian digits become 12. The semicolon, the tab and the Arabic word are dropped, not
    // turned into spaces, so the single space left is the one before the 7.
    dialog->input()->setPlainText(u"IMEI-۱۲;\tهاتف 7"_s);
    EXPECT_EQ(dialog->input()->toPlainText(), u"IMEI-12 7"_s);
    // And typed.
    dialog->input()->clear();
    // Checks that replacing a character during typing keeps the order: the digits and the x must
    // land as they were typed.
    typeInto(dialog, u"٣٥x"_s);
    EXPECT_EQ(dialog->input()->toPlainText(), u"35x"_s);
    // Comma, space and line break have to survive the filter, since the numbers are split at them.
    // The hyphen stays as part of a number.
    EXPECT_EQ(SerialIntakeDialog::filtered(u"A-1, b\n٩"_s), u"A-1, b\n9"_s);
}

TEST_F(SerialIntakeDialogTest, ANumberAlreadyInStockIsRefusedByNameAndTheTextIsKept)
{
    SerialIntakeButton button(&shop, phone(), counting, &window, &machine.clock);
    SerialIntakeDialog *dialog = open(button);
    dialog->input()->setPlainText(u"356938035643809\n356938035643817"_s);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return !button.dialog() || !button.dialog()->isVisible(); }));

    // Connected after the first save, so a value still at −1 shows that the refused batch reported
    // nothing.
    int reported = -1;
    QObject::connect(&button, &SerialIntakeButton::serialsAdded, [&](int n) { reported = n; });
    dialog = open(button);
    ASSERT_NE(dialog, nullptr);
    // One number is already stored and X9 is new. The whole batch is refused and the message names
    // only the stored one, so the stock stays at 2 and X9 can be saved later from the kept text.
    dialog->input()->setPlainText(u"356938035643817\nX9"_s);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return dialog->errorLabel()->isVisible(); }));
    EXPECT_EQ(dialog->errorLabel()->text(), u"هذي الأرقام التسلسلية موجودة بالمخزون: 356938035643817"_s);
    EXPECT_EQ(toastOf(dialog), dialog->errorLabel()->text());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->input()->toPlainText(), u"356938035643817\nX9"_s);
    EXPECT_TRUE(dialog->saveButton()->isEnabled()) << "it can be tried again";
    EXPECT_EQ(reported, -1);
    EXPECT_EQ(stockNumbers().size(), 2) << "nothing of the batch is stored";
}

TEST_F(SerialIntakeDialogTest, AFailingStoreKeepsTheDialogWithItsText)
{
    // Makes the repository throw, which the dialog has to turn into its general message instead of
    // letting the exception through.
    counting->failing = true;
    SerialIntakeButton button(&shop, phone(), counting, &window, &machine.clock);
    SerialIntakeDialog *dialog = open(button);
    dialog->input()->setPlainText(u"A1\nA2"_s);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return dialog->errorLabel()->isVisible(); }));
    EXPECT_EQ(dialog->errorLabel()->text(), u"تعذّر حفظ الأرقام — حاول مرّة ثانية"_s);
    EXPECT_EQ(toastOf(dialog), u"تعذّر حفظ الأرقام — حاول مرّة ثانية"_s);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->input()->toPlainText(), u"A1\nA2"_s);
    EXPECT_TRUE(dialog->saveButton()->isEnabled());

    // The second press uses the same dialog and the text it kept, so the first failure must have
    // left it ready to save again.
    counting->failing = false;
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return !button.dialog() || !button.dialog()->isVisible(); }));
    EXPECT_EQ(stockNumbers(), (QStringList{u"A1"_s, u"A2"_s}));
}

TEST_F(SerialIntakeButtonTest, AProductWithoutIdOpensNothing)
{
    Product unsaved = phone();
    unsaved.id.reset();
    SerialIntakeButton button(&shop, unsaved, serials, &window);
    // Called directly, so the check on the missing id is tested even if the button could not be
    // clicked. A serial is stored under its product's id, and without one there is nothing to
    // attach it to.
    button._openIntake();
    EXPECT_FALSE(button.dialog());
}

} // namespace
} // namespace norvale::test
