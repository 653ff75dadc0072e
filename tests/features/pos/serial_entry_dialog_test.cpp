// The serial entry dialog of a cart line: the units it offers, what a typed or scanned text picks,
// the limits of a choice, the warranty given, the automatic confirmation on the fake clock, and
// what it closes with.

#include "features/pos/presentation/serial_entry_dialog.h"

#include "core/base/async.h"
#include "checkout_guard_fixture.h"
#include "features/clients/typing.h"
#include "features/inventory/application/serial_tracking_rules.h"
#include "features/inventory/data/serial_number_repository.h"
#include "features/inventory/presentation/warranty_months_dropdown.h"
#include "pos_counter_fixture.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

namespace norvale::test {
namespace {

using namespace std::chrono_literals;

// Focus goes to the field before the keystrokes, as a cashier's click would put it. Nothing here
// empties the field, so a test that wants a fresh text clears it first unless a submit has already
// done so.
void type(SerialEntryDialog &dialog, const QString &text)
{
    dialog.entryField()->setFocus();
    typeText(dialog.entryField(), text);
}

// Ends the text with Return sent to the field itself, not to the dialog. Callers rely on the
// submit leaving the field empty, which lets several scans follow each other without a clear.
void scan(SerialEntryDialog &dialog, const QString &text)
{
    type(dialog, text);
    QTest::keyClick(dialog.entryField(), Qt::Key_Return);
}

QStringList numbers(const QList<SerialNumber> &serials)
{
    QStringList texts;
    for (const SerialNumber &s : serials)
        texts.append(s.serialNumber);
    return texts;
}

// Gives an empty string both when no toast exists and when it has stopped showing, so comparing
// with an empty text checks that no message is on screen.
QString toastText(QWidget *context)
{
    AppToast *toast = AppToast::of(context);
    return toast && toast->isShowing() ? toast->message() : QString();
}

// Taps the list's row that shows `number`.
void tapRow(SerialEntryDialog &dialog, const QString &number)
{
    const int row = static_cast<int>(dialog.shownNumbers().indexOf(number));
    // A failed ASSERT returns from this helper alone, not from the calling test. It still keeps a
    // row of -1 from reaching the model and the click below. The index serves as the model row, so
    // `shownNumbers` must follow the list's order.
    ASSERT_GE(row, 0) << number.toStdString() << " is not in the list";
    QListView *list = dialog.listView();
    const QModelIndex index = list->model()->index(row, 0);
    // Scrolling has to come before `visualRect`: for a row outside the view the rectangle lies
    // outside the viewport, and the click would miss it.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// Holds a phone product, a stock list and a fake clock behind the dialog's services. A test either
// opens a dialog itself with `open`, or lets the checkout's check open one per cart line with
// `startCheck` and finds each with `shownDialog`. In both cases the units come from `stock` and
// each load leaves a line in `asked`.
class SerialEntryDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        window.resize(900, 700);
        window.show();
        phone = shelfProduct(u"phone"_s, u"هاتف سامسونج"_s);
        phone.trackSerial = true;
        SerialNumber sold = inStockSerial(u"s-sold"_s, u"phone"_s, u"IMEI-SOLD"_s);
        sold.status = SerialStatus::sold;
        // The units are out of order and include a sold phone and a tablet, so a dialog offering
        // IMEI-001, IMEI-002 and IMEI-003 has sorted the list and left out both.
        stock = {inStockSerial(u"s2"_s, u"phone"_s, u"IMEI-002"_s), inStockSerial(u"s1"_s, u"phone"_s, u"IMEI-001"_s),
                 sold, inStockSerial(u"s3"_s, u"phone"_s, u"IMEI-003"_s),
                 inStockSerial(u"other"_s, u"tablet"_s, u"IMEI-TAB"_s)};
    }

    void stockOf(const QStringList &serialNumbers)
    {
        stock.clear();
        for (const QString &n : serialNumbers)
            stock.append(inStockSerial(u"id-"_s + n, u"phone"_s, n));
    }

    // The loader reads `stock` through `this` when it runs, so what a test changes before opening
    // is what the dialog gets. With `fails` it throws instead, and the awaiting dialog receives
    // the exception.
    SerialEntryDialog::Services services(bool fails = false)
    {
        SerialEntryDialog::Services s;
        s.loadSerials = [this, fails](QString productId, QString shopId,
                                      std::optional<QString> variantId) -> QCoro::Task<QList<SerialNumber>> {
            // Recorded before the throw, so a failing load counts too. A line without a variant
            // reads as "-", for example "watch|u1|-".
            asked.append(productId + u'|' + shopId + u'|' + variantId.value_or(u"-"_s));
            if (fails)
                throw std::runtime_error("box unreadable");
            co_return QList<SerialNumber>(stock);  // a copy: co_return moves from what it is given
        };
        s.clock = &clock;
        return s;
    }

    // Shows the dialog and drains the events so that its load has ended, well or not, before the
    // caller looks. The pointer owns the dialog although the window is its parent: deleting it
    // takes it off the window's children, and test locals go before the fixture's window does.
    std::unique_ptr<SerialEntryDialog> open(int quantity, bool fails = false,
                                            std::optional<QString> variantId = std::nullopt)
    {
        auto dialog = std::make_unique<SerialEntryDialog>(services(fails), phone, u"u1"_s, quantity, variantId, &window);
        dialog->show();
        drainEvents();
        return dialog;
    }

    // Runs the checkout's serial check on the counter, each line's dialog opening over the window.
    void startCheck(GuardCounter &counter)
    {
        SerialGuardSteps steps;
        steps.canAsk = [this] { return window.isVisible(); };
        steps.enterSerials = [this](SerialEntryRequest request) {
            return showSerialEntryDialog(&window, services(), std::move(request));
        };
        // The coroutine lambda captures nothing: the closure is a temporary that is gone after
        // this statement, so what the body needs later is passed as parameters. `counter` and
        // `checkResult` go by reference and must outlive the run, which is why the tests wait for
        // `checkResult` before they end.
        startDetached(
            [](ProviderContainer &ref, SerialGuardSteps s, std::optional<bool> &out) -> QCoro::Task<void> {
                out = co_await ensureSerialsForCart(ref, std::move(s));
            }(counter.container, std::move(steps), checkResult),
            u"serial check"_s);
    }

    // The dialog the check shows once it has asked for the `opened`th line's units.
    SerialEntryDialog *shownDialog(qsizetype opened)
    {
        SerialEntryDialog *shown = nullptr;
        // Both conditions are needed: visibility leaves out a closed dialog that is still a child
        // of the window, and `asked` reaches `opened` once the wanted line's load has started. On
        // a timeout the result is null, which callers assert on.
        processEventsUntil([&] {
            for (SerialEntryDialog *d : window.findChildren<SerialEntryDialog *>()) {
                if (d->isVisible() && asked.size() == opened)
                    shown = d;
            }
            return shown != nullptr;
        });
        return shown;
    }

    QWidget window;
    FakeClock clock{kPosNow};
    Product phone;
    QList<SerialNumber> stock;
    QStringList asked;
    std::optional<bool> checkResult;  // the serial check's answer, once it has one
};

TEST_F(SerialEntryDialogTest, WhatATypedTextPicks)
{
    struct Case {
        const char *name;
        QStringList stock;
        QStringList onOtherLines;
        QString typed;  // then Enter
        QStringList chosen;
        QString message;
        QStringList shownAfter;  // empty: every offered number
    };
    // Equality ignores letter case and outranks the ending, which does not ignore it. "sn9xk2001"
    // equals SN9XK2001, while "xk2001" equals nothing and is not the ending "XK2001", so it is not
    // found. "12345" is the ending of both 012345 and 12345, yet the equal one is picked although
    // it is listed second.
    const QList<Case> cases = {
        {"a full number in small letters is found", {u"SN9XK2001"_s, u"SN9XK3001"_s}, {}, u"sn9xk2001"_s,
         {u"SN9XK2001"_s}, {}, {}},
        {"the ending test counts letter case", {u"SN9XK2001"_s}, {}, u"xk2001"_s, {},
         SerialEntryDialog::kNotFound + u"xk2001"_s, {}},
        {"the last digits pick the one number ending with them", {u"SN9XK2001"_s, u"SN9XK3002"_s}, {}, u"2001"_s,
         {u"SN9XK2001"_s}, {}, {}},
        {"an equal number beats one listed before it that ends with the text", {u"012345"_s, u"12345"_s}, {},
         u"12345"_s, {u"12345"_s}, {}, {}},
        {"several numbers ending with the text and none equal: none picked, the list narrowed",
         {u"A-77001"_s, u"B-88001"_s, u"C-77002"_s}, {}, u"001"_s, {},
         SerialEntryDialog::kSeveralEndWith.arg(u"001"_s), {u"A-77001"_s, u"B-88001"_s}},
        {"a number another line carries is not offered and is refused",
         {u"IMEI-777"_s, u"IMEI-778"_s}, {u"IMEI-777"_s}, u"IMEI-777"_s, {}, SerialEntryDialog::kAlreadyChosen,
         {u"IMEI-778"_s}},
        {"a number another line carries is refused by its ending too", {u"IMEI-777"_s, u"IMEI-778"_s},
         {u"IMEI-777"_s}, u"777"_s, {}, SerialEntryDialog::kAlreadyChosen, {u"IMEI-778"_s}},
        {"a hyphen can be typed", {u"AB-1234"_s, u"AB1234"_s}, {}, u"AB-1234"_s, {u"AB-1234"_s}, {}, {}},
        {"Arabic-Indic digits read as digits", {u"SN9XK2001"_s, u"SN9XK3002"_s}, {}, u"٢٠٠١"_s, {u"SN9XK2001"_s},
         {}, {}},
        {"Arabic letters and spaces are dropped", {u"SN9XK2001"_s, u"SN9XK3002"_s}, {}, u"رقم 2001"_s,
         {u"SN9XK2001"_s}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        stockOf(c.stock);
        // Three units are wanted and a case picks at most one, so the choice never completes and
        // the automatic confirmation cannot close the dialog during the checks.
        auto dialog = open(3);
        dialog->setExcludedNumbers(QSet<QString>(c.onOtherLines.cbegin(), c.onOtherLines.cend()));
        AppToast::of(dialog.get())->dismiss();
        scan(*dialog, c.typed);

        EXPECT_EQ(numbers(dialog->selectedSerials()), c.chosen);
        EXPECT_EQ(toastText(dialog.get()), c.message);
        EXPECT_TRUE(dialog->entryField()->text().isEmpty()) << "the field is ready for the next scan";
        EXPECT_TRUE(dialog->entryField()->hasFocus());
        EXPECT_TRUE(dialog->isVisible()) << "Enter in the field closed the dialog";
        QStringList offered = c.stock;
        for (const QString &n : c.onOtherLines)
            offered.removeAll(n);
        offered.sort();
        // A number already chosen stays in the list, so picking does not shorten it. Numbers of
        // other lines are taken out, and the rest is expected in ascending order: with IMEI-777 on
        // another line, IMEI-778 alone remains.
        EXPECT_EQ(dialog->shownNumbers(), c.shownAfter.isEmpty() ? offered : c.shownAfter);
    }
}

TEST_F(SerialEntryDialogTest, TheFieldKeepsOnlyWhatASerialCanHoldAndFiltersTheList)
{
    stockOf({u"AB-100"_s, u"ab-200"_s, u"CD-300"_s});
    auto dialog = open(2);
    // The Arabic-Indic digit is turned into 3 on its way in, while the letters keep their case, so
    // the field holds "aB-3".
    type(*dialog, u"aB-٣"_s);
    EXPECT_EQ(dialog->entryField()->text(), u"aB-3"_s);
    EXPECT_TRUE(dialog->shownNumbers().isEmpty()) << "no number contains ab-3";

    dialog->entryField()->clear();
    type(*dialog, u"ab-"_s);
    EXPECT_EQ(dialog->shownNumbers(), (QStringList{u"AB-100"_s, u"ab-200"_s})) << "the filter ignores letter case";
    type(*dialog, u"9"_s);
    EXPECT_TRUE(dialog->shownNumbers().isEmpty());
    EXPECT_EQ(dialog->emptyText(), SerialEntryDialog::kNoResults);

    // The "إضافة" button submits what the field holds, as Enter does.
    dialog->entryField()->clear();
    type(*dialog, u"CD-300"_s);
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    EXPECT_EQ(numbers(dialog->selectedSerials()), QStringList{u"CD-300"_s});
    EXPECT_EQ(dialog->shownNumbers().size(), 3) << "the list follows the emptied field";
}

TEST_F(SerialEntryDialogTest, DuplicateAndMaximumAreRefusedAndTheChoiceStaysAsItWas)
{
    auto dialog = open(2);
    scan(*dialog, u"IMEI-002"_s);
    // Small letters still match the chosen IMEI-002, so this is a duplicate and raises a warning.
    // A number that is not offered at all, as at the end of this test, raises an error instead.
    scan(*dialog, u"imei-002"_s);
    EXPECT_EQ(toastText(dialog.get()), SerialEntryDialog::kAlreadyChosen);
    EXPECT_EQ(AppToast::of(dialog.get())->kind(), ToastKind::warning);
    EXPECT_EQ(numbers(dialog->selectedSerials()), QStringList{u"IMEI-002"_s});

    tapRow(*dialog, u"IMEI-002"_s);  // a chosen row does nothing
    EXPECT_EQ(numbers(dialog->selectedSerials()), QStringList{u"IMEI-002"_s});
    tapRow(*dialog, u"IMEI-001"_s);
    // Both units are now chosen, which starts the 300 ms wait. The clock is not advanced in this
    // test, so the dialog stays open for the two scans that follow.
    EXPECT_EQ(numbers(dialog->selectedSerials()), (QStringList{u"IMEI-002"_s, u"IMEI-001"_s}));

    scan(*dialog, u"IMEI-003"_s);
    EXPECT_EQ(toastText(dialog.get()), u"تم اختيار الحد الأقصى (2)"_s);
    EXPECT_EQ(numbers(dialog->selectedSerials()), (QStringList{u"IMEI-002"_s, u"IMEI-001"_s}));

    // The choice is already full, yet the answer is "not found" and not the maximum, so an unknown
    // number is reported ahead of the limit. The unit is sold and therefore not among those
    // offered.
    scan(*dialog, u"IMEI-SOLD"_s);
    EXPECT_EQ(toastText(dialog.get()), SerialEntryDialog::kNotFound + u"IMEI-SOLD"_s);
    EXPECT_EQ(AppToast::of(dialog.get())->kind(), ToastKind::error);
}

TEST_F(SerialEntryDialogTest, BadgeChipsAndConfirmButtonFollowTheChoice)
{
    stockOf({u"IMEI-001"_s, u"356938035643809AB123"_s, u"ABCDEFGHIJKL"_s});
    auto dialog = open(3);
    EXPECT_EQ(dialog->badge()->text(), u"3 متبقي"_s);
    EXPECT_EQ(dialog->confirmButton()->text(), u"تأكيد (0/3)"_s);
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    EXPECT_TRUE(dialog->chipLabels().isEmpty());
    EXPECT_FALSE(dialog->findChild<QWidget *>(u"serialChosenBlock"_s)->isVisible());

    tapRow(*dialog, u"356938035643809AB123"_s);
    tapRow(*dialog, u"ABCDEFGHIJKL"_s);
    EXPECT_EQ(dialog->chipLabels(), (QStringList{u"...809AB123"_s, u"ABCDEFGHIJKL"_s}))
        << "a 20-character number shows its last 8, one of 12 shows whole";
    EXPECT_EQ(dialog->badge()->text(), u"1 متبقي"_s);
    EXPECT_EQ(dialog->confirmButton()->text(), u"تأكيد (2/3)"_s);
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());

    // The first remove button belongs to the first chip, and chips follow the order of picking, so
    // this takes away the 20-character number.
    QToolButton *remove = dialog->findChildren<QToolButton *>(u"serialChipRemove"_s).first();
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(dialog->chipLabels(), QStringList{u"ABCDEFGHIJKL"_s});
    EXPECT_EQ(dialog->badge()->text(), u"2 متبقي"_s);

    scan(*dialog, u"IMEI-001"_s);
    // The removed number comes back by its ending: 356938035643809AB123 is the one number that
    // ends with AB123. With all three chosen the badge shows `kComplete` in place of a count.
    scan(*dialog, u"AB123"_s);
    EXPECT_EQ(dialog->badge()->text(), SerialEntryDialog::kComplete);
    EXPECT_EQ(dialog->confirmButton()->text(), u"تأكيد (3/3)"_s);
}

TEST_F(SerialEntryDialogTest, TheWarrantyChosenAtOpeningOrByTheCashierGoesOnTheReturnedUnits)
{
    struct Case {
        std::optional<int> productDefault;
        QString shown;
        std::optional<int> picked;  // chosen in the drop-down before confirming
        std::optional<int> returned;
    };
    // A default of 5 months is shown as no warranty, so it does not reach the unit, whose own 9
    // stays. Months that are shown, by default or by the cashier's pick, replace the 9.
    const QList<Case> cases = {
        {12, u"سنة (12 شهر)"_s, std::nullopt, 12},
        {5, u"بلا ضمان"_s, std::nullopt, 9},  // no warranty: the unit keeps its own months
        {std::nullopt, u"بلا ضمان"_s, 6, 6},
        {24, u"سنتان (24 شهر)"_s, std::nullopt, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.productDefault.value_or(-1));
        phone.defaultWarrantyMonths = c.productDefault;
        stock = {inStockSerial(u"s1"_s, u"phone"_s, u"IMEI-001"_s), inStockSerial(u"s2"_s, u"phone"_s, u"IMEI-002"_s)};
        stock[0].warrantyMonths = 9;
        auto dialog = open(2);
        EXPECT_EQ(dialog->warrantyDropdown()->currentText(), c.shown);
        if (c.picked) {
            const int index = dialog->warrantyDropdown()->findData(*c.picked);
            dialog->warrantyDropdown()->setCurrentIndex(index);
            // `setCurrentIndex` does not emit `activated`, which Qt sends for a choice made by the
            // user, so the signal is raised by hand to act as the cashier's pick.
            Q_EMIT dialog->warrantyDropdown()->activated(index);
        }
        scan(*dialog, u"IMEI-001"_s);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(dialog->result());
        ASSERT_EQ(dialog->result()->size(), 1) << "confirming 1 of 2 returns the 1";
        EXPECT_EQ(dialog->result()->first().warrantyMonths, c.returned);
        EXPECT_EQ(dialog->result()->first().id, u"s1"_s) << "the units must keep their ids to be marked sold";
    }
}

TEST_F(SerialEntryDialogTest, ConfirmsByItselfAbout300msAfterTheLastPickOnlyWhileOpen)
{
    // One unit needed: the pick closes the dialog 300 ms later with that unit.
    auto dialog = open(1);
    tapRow(*dialog, u"IMEI-003"_s);
    // One millisecond short of the wait the dialog must still be open; the 1 ms after it makes 300
    // and closes it.
    clock.advance(299ms);
    EXPECT_TRUE(dialog->isVisible());
    clock.advance(1ms);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(dialog->result());
    EXPECT_EQ(numbers(*dialog->result()), QStringList{u"IMEI-003"_s});

    // The wait starts at the last pick, and a unit taken away meanwhile stops it.
    dialog = open(2);
    scan(*dialog, u"IMEI-001"_s);
    // With one of two chosen no wait is running, so this second passes without effect and does not
    // count towards the later 300 ms.
    clock.advance(1000ms);
    scan(*dialog, u"IMEI-002"_s);
    // 200 of the 300 ms have passed when IMEI-001, the first chip, is taken away. The next 1000 ms
    // would have confirmed with one unit if the wait had gone on.
    clock.advance(200ms);
    QTest::mouseClick(dialog->findChildren<QToolButton *>(u"serialChipRemove"_s).first(), Qt::LeftButton);
    clock.advance(1000ms);
    EXPECT_TRUE(dialog->isVisible()) << "closed short after a unit was taken away";
    scan(*dialog, u"IMEI-003"_s);
    clock.advance(300ms);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(dialog->result());
    EXPECT_EQ(numbers(*dialog->result()), (QStringList{u"IMEI-002"_s, u"IMEI-003"_s}));

    // Closed with "ارجع" before the wait ends: nothing is confirmed afterwards.
    dialog = open(1);
    scan(*dialog, u"IMEI-001"_s);
    clock.advance(100ms);
    QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
    clock.advance(1000ms);
    EXPECT_FALSE(dialog->result());
    // The dialog's own `result()` gives the units and hides the base class's, so the accept or
    // reject code has to be asked for by its qualified name.
    EXPECT_EQ(dialog->QDialog::result(), QDialog::Rejected);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(SerialEntryDialogTest, BackEscapeOrAFailedLoadReturnNothing)
{
    auto dialog = open(1);
    QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->result());

    dialog = open(2);
    scan(*dialog, u"IMEI-001"_s);
    // Sent to the dialog itself, not the field. One unit had been picked, and leaving by Escape
    // drops it: no result at all rather than a list of one.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->result());

    dialog = open(1, true);
    EXPECT_FALSE(dialog->isLoading());
    EXPECT_EQ(dialog->emptyText(), SerialEntryDialog::kNoneAvailable);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"serialLoadFailure"_s)->text(), SerialEntryDialog::kLoadFailed + u"box unreadable"_s);
    scan(*dialog, u"IMEI-001"_s);
    EXPECT_EQ(toastText(dialog.get()), SerialEntryDialog::kNotFound + u"IMEI-001"_s);
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
}

TEST_F(SerialEntryDialogTest, OffersOnlyTheProductsUnitsInStockWithTheirCost)
{
    // Built without `open`, so nothing has been shown or drained when `asked` is read: the load
    // starts in the constructor. The blue variant is passed on to the loader, and the units it
    // returns are of no variant, so none is offered.
    auto dialog = std::make_unique<SerialEntryDialog>(services(), phone, u"u1"_s, 1, u"blue"_s, &window);
    EXPECT_EQ(asked, QStringList{u"phone|u1|blue"_s});
    EXPECT_EQ(dialog->emptyText(), SerialEntryDialog::kNoneAvailable) << "units of no variant offered for the blue line";
    EXPECT_FALSE(dialog->findChild<QLabel *>(u"serialLoadFailure"_s)->isVisible());

    // `stock[1]` is IMEI-001, which sorts to row 0. Its cost of 249999.6 is rounded to whole
    // dinars, 250000.
    stock[1].purchaseCost = 249999.6;
    dialog = open(2);
    EXPECT_EQ(dialog->shownNumbers(), (QStringList{u"IMEI-001"_s, u"IMEI-002"_s, u"IMEI-003"_s}));
    const QAbstractItemModel *rows = dialog->listView()->model();
    EXPECT_EQ(rows->index(0, 0).data(Qt::UserRole + 1).toString(), u"التكلفة: 250000 د.ع"_s);
    EXPECT_TRUE(rows->index(1, 0).data(Qt::UserRole + 1).toString().isEmpty()) << "no cost, no cost line";

    dialog->setExcludedIds({u"s2"_s});
    EXPECT_EQ(dialog->shownNumbers(), (QStringList{u"IMEI-001"_s, u"IMEI-003"_s}));
}

TEST_F(SerialEntryDialogTest, StartsFromTheLinesEarlierChoiceWhileItIsStillInStock)
{
    auto dialog = open(3);
    SerialNumber goneMeanwhile = inStockSerial(u"s9"_s, u"phone"_s, u"IMEI-009"_s);
    SerialNumber withoutId = inStockSerial(u"s1"_s, u"phone"_s, u"IMEI-001"_s);
    withoutId.id.reset();  // as a line restored from a parked cart carries it
    // Each entry is matched with the units on offer. s3 is found; s9 is not in stock and is
    // dropped; the unit without an id is found by its number, IMEI-001.
    dialog->setChosen({inStockSerial(u"s3"_s, u"phone"_s, u"IMEI-003"_s), goneMeanwhile, withoutId});
    EXPECT_EQ(numbers(dialog->selectedSerials()), (QStringList{u"IMEI-003"_s, u"IMEI-001"_s}));
    EXPECT_EQ(dialog->badge()->text(), u"1 متبقي"_s);
    EXPECT_EQ(dialog->selectedSerials().last().id, u"s1"_s) << "the offered record, with its id, is the one kept";
    clock.advance(1000ms);
    EXPECT_TRUE(dialog->isVisible()) << "an earlier choice does not confirm by itself";
}

TEST_F(SerialEntryDialogTest, TheCheckAsksLineByLineAndTheSecondLineCannotTakeTheFirstLinesUnits)
{
    Product watch = shelfProduct(u"watch"_s, u"ساعة"_s);
    watch.trackSerial = true;
    GuardCounter counter({{u"batchAndSerialTracking"_s, true}}, {phone, watch});
    // A quantity of 1.5 asks for two units, as the first badge shows: a part counts as a whole
    // one.
    counter.ring(phone, 1.5);
    // The wholesale price type keeps this a second line for the same phone, so the check asks
    // twice for one product.
    counter.ring(phone, 1, u"wholesale"_s);
    counter.ring(watch, 1);

    startCheck(counter);
    SerialEntryDialog *first = shownDialog(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->badge()->text(), u"2 متبقي"_s);
    scan(*first, u"IMEI-001"_s);
    scan(*first, u"IMEI-003"_s);
    clock.advance(300ms);

    SerialEntryDialog *second = shownDialog(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->shownNumbers(), QStringList{u"IMEI-002"_s});
    scan(*second, u"IMEI-003"_s);
    EXPECT_EQ(toastText(second), SerialEntryDialog::kAlreadyChosen);
    EXPECT_TRUE(second->selectedSerials().isEmpty());
    scan(*second, u"IMEI-002"_s);
    clock.advance(300ms);

    SerialEntryDialog *third = shownDialog(3);
    ASSERT_TRUE(third);
    EXPECT_EQ(asked.last(), u"watch|u1|-"_s);
    QTest::mouseClick(third->backButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return checkResult.has_value(); }));

    EXPECT_FALSE(*checkResult) << "\"ارجع\" must stop the payment";
    // Stopping at the third line does not undo the earlier ones: the first two lines keep their
    // units, and the third has none at all rather than an empty list.
    EXPECT_EQ(numbers(counter.lines().at(0).serialNumbers.value_or(QList<SerialNumber>())),
              (QStringList{u"IMEI-001"_s, u"IMEI-003"_s}));
    EXPECT_EQ(numbers(counter.lines().at(1).serialNumbers.value_or(QList<SerialNumber>())), QStringList{u"IMEI-002"_s});
    EXPECT_FALSE(counter.lines().at(2).serialNumbers);
}

TEST_F(SerialEntryDialogTest, TwoOfThreeConfirmedAreKeptAndTheCheckRefusesThePayment)
{
    GuardCounter counter({{u"batchAndSerialTracking"_s, true}}, {phone});
    counter.ring(phone, 3);
    startCheck(counter);
    SerialEntryDialog *dialog = shownDialog(1);
    ASSERT_TRUE(dialog);
    scan(*dialog, u"IMEI-002"_s);
    scan(*dialog, u"IMEI-001"_s);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return checkResult.has_value(); }));

    // The check answers false because a unit is missing, yet the two confirmed ones are stored on
    // the line in the order they were scanned.
    EXPECT_FALSE(*checkResult);
    EXPECT_EQ(numbers(counter.lines().at(0).serialNumbers.value_or(QList<SerialNumber>())),
              (QStringList{u"IMEI-002"_s, u"IMEI-001"_s}));
}

// On a till wired as the application wires it: the check of the selling screen offers the units
// the shop's serial repository holds in stock for the line.
class SerialEntryDialogOnTheTillTest : public PosCounterFixture {};

TEST_F(SerialEntryDialogOnTheTillTest, TheScreensCheckOffersTheStoredUnitsInStockAndKeepsTheChosenOnTheLine)
{
    norvale::waitFor(cloud.trustedDatabase().set(
        CloudPath::fromSegments(QStringList{u"shops"_s, shopId}),
        {{u"id"_s, shopId}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"متجر النور"_s}, {u"businessType"_s, u"retail"_s},
         {u"shopFeatures"_s, QVariantMap{{u"batchAndSerialTracking"_s, true}}}}));
    // The shop written above reaches the till through its own source, so the test waits until the
    // feature is seen as on before it sells.
    ASSERT_TRUE(waitUntil([&] {
        const ShopState state = container().read(currentShopSourceProvider)->shopState();
        return state.shop && serialTrackingEnabled(state.shop->shopFeatures);
    }));
    Product phone = plainProduct(u"phone"_s, 350000, 3);
    phone.name = u"هاتف سامسونج"_s;
    phone.trackSerial = true;
    phone.defaultWarrantyMonths = 12;
    phone = stored(phone);
    ASSERT_TRUE(waitUntil([&] { return container().read(baseProductsProvider)->state().products.size() == 1; }));
    auto serials = container().read(serialNumberRepositoryProvider);
    QList<SerialNumber> intake = buildIntakeSerials(
        {u"IMEI-1"_s, u"IMEI-2"_s, u"356938035643809"_s, u"SN-AX-55821-K"_s}, clock.now(), *phone.id, shopId);
    for (SerialNumber &s : intake)
        s.purchaseCost = 310000;
    norvale::waitFor(serials->addSerialNumbersBatch(intake, shopId));
    norvale::waitFor(serials->addSerialNumbersBatch(
        buildIntakeSerials({u"IMEI-TABLET"_s}, clock.now(), u"tablet"_s, shopId), shopId));
    cart().addProduct(phone, u"IQD"_s, u"retail"_s);
    cart().updateItemQuantity(*phone.id, u"retail"_s, u"IQD"_s, std::nullopt, 3);

    QWidget screen;
    screen.resize(900, 700);
    screen.show();
    std::optional<bool> result;
    startDetached(
        [](QWidget *s, ProviderContainer &ref, std::optional<bool> &out) -> QCoro::Task<void> {
            out = co_await ensureSerialsForCart(s, ref);
        }(&screen, container(), result),
        u"serial check"_s);
    SerialEntryDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = screen.findChild<SerialEntryDialog *>();
        return dialog && !dialog->isLoading();
    }));
    EXPECT_EQ(dialog->shownNumbers(),
              (QStringList{u"356938035643809"_s, u"IMEI-1"_s, u"IMEI-2"_s, u"SN-AX-55821-K"_s}));

    scan(*dialog, u"643809"_s);
    scan(*dialog, u"sn-ax-55821-k"_s);
    // 15 and 13 characters are both cut to their last 8. With the 12-character number shown whole
    // in the earlier test, shortening starts above 12.
    EXPECT_EQ(dialog->chipLabels(), (QStringList{u"...35643809"_s, u"...-55821-K"_s}));
    drainEvents();
    screenshot(*dialog, u"serial-entry"_s);
    // The third of three wanted units completes the choice, and the wait that follows confirms it
    // without a click.
    scan(*dialog, u"IMEI-2"_s);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << "the dialog did not confirm by itself";

    EXPECT_TRUE(*result);
    const CartItem &line = cart().state().items.first();
    ASSERT_TRUE(line.serialNumbers);
    QStringList kept;
    for (const SerialNumber &s : *line.serialNumbers) {
        EXPECT_TRUE(s.id.has_value()) << "a unit without its id can't be marked sold";
        // The phone's default of 12 months, which the intake call above was not given, has reached
        // each unit through the dialog.
        EXPECT_EQ(s.warrantyMonths, 12);
        kept.append(s.serialNumber);
    }
    EXPECT_EQ(kept, (QStringList{u"356938035643809"_s, u"SN-AX-55821-K"_s, u"IMEI-2"_s}));
}

} // namespace
} // namespace norvale::test
