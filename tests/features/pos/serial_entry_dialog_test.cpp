// The serial entry dialog of a cart line: the units it offers, ticking and scanning exactly the
// line's number of them, and what it closes with.

#include "features/pos/presentation/serial_entry_dialog.h"

#include "core/base/async.h"
#include "checkout_guard_fixture.h"
#include "features/inventory/application/serial_tracking_rules.h"
#include "features/inventory/data/serial_number_repository.h"
#include "pos_counter_fixture.h"
#include "shared/theme/app_fonts.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace norvale::test {
namespace {

void scan(SerialEntryDialog &dialog, const QString &number)
{
    dialog.scanField()->setFocus();
    QTest::keyClicks(dialog.scanField(), number);
    QTest::keyClick(dialog.scanField(), Qt::Key_Return);
}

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
        stock = {inStockSerial(u"s2"_s, u"phone"_s, u"IMEI-002"_s), inStockSerial(u"s1"_s, u"phone"_s, u"IMEI-001"_s),
                 sold, inStockSerial(u"s3"_s, u"phone"_s, u"IMEI-003"_s),
                 inStockSerial(u"other"_s, u"tablet"_s, u"IMEI-TAB"_s)};
    }

    SerialEntryDialog::Services services(bool fails = false)
    {
        SerialEntryDialog::Services s;
        s.loadSerials = [this, fails](QString productId, QString shopId,
                                      std::optional<QString> variantId) -> QCoro::Task<QList<SerialNumber>> {
            asked.append(productId + u'|' + shopId + u'|' + variantId.value_or(u"-"_s));
            if (fails)
                throw std::runtime_error("box unreadable");
            co_return QList<SerialNumber>(stock);  // a copy: co_return moves from what it is given
        };
        return s;
    }

    std::unique_ptr<SerialEntryDialog> open(int quantity, bool fails = false)
    {
        auto dialog = std::make_unique<SerialEntryDialog>(services(fails), phone, u"u1"_s, quantity, std::nullopt, &window);
        dialog->show();
        drainEvents();
        return dialog;
    }

    static QStringList rows(const SerialEntryDialog &dialog)
    {
        QStringList texts;
        for (int i = 0; i < dialog.list()->count(); ++i)
            texts.append(dialog.list()->item(i)->text());
        return texts;
    }

    static QStringList numbers(const QList<SerialNumber> &serials)
    {
        QStringList texts;
        for (const SerialNumber &s : serials)
            texts.append(s.serialNumber);
        return texts;
    }

    static void tick(SerialEntryDialog &dialog, int row)
    {
        dialog.list()->item(row)->setCheckState(Qt::Checked);
    }

    QWidget window;
    Product phone;
    QList<SerialNumber> stock;
    QStringList asked;
};

TEST_F(SerialEntryDialogTest, OffersOnlyTheProductsUnitsInStockLeavingOutThoseOfOtherLines)
{
    auto dialog = std::make_unique<SerialEntryDialog>(services(), phone, u"u1"_s, 1, u"blue"_s, &window);
    EXPECT_EQ(asked, QStringList{u"phone|u1|blue"_s});
    EXPECT_EQ(dialog->body(), SerialEntryDialog::Body::empty) << "units of no variant offered for the blue line";
    EXPECT_EQ(dialog->statusText(), SerialEntryDialog::kNoneInStock);
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());

    dialog = open(2);
    EXPECT_EQ(dialog->body(), SerialEntryDialog::Body::list);
    EXPECT_EQ(rows(*dialog), (QStringList{u"IMEI-001"_s, u"IMEI-002"_s, u"IMEI-003"_s}));
    dialog->setExcludedIds({u"s2"_s});
    EXPECT_EQ(rows(*dialog), (QStringList{u"IMEI-001"_s, u"IMEI-003"_s}));
}

TEST_F(SerialEntryDialogTest, ConfirmsOnlyTheLinesNumberOfUnits)
{
    auto dialog = open(2);
    EXPECT_EQ(dialog->counterLabel()->text(), u"المختار: 0 من 2"_s);
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    tick(*dialog, 0);
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    tick(*dialog, 2);
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    EXPECT_EQ(dialog->counterLabel()->text(), u"المختار: 2 من 2"_s);

    tick(*dialog, 1);  // a third unit for a line of two
    EXPECT_EQ(dialog->list()->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog->statusText(), SerialEntryDialog::kEnoughChosen);
    EXPECT_EQ(numbers(dialog->ticked()), (QStringList{u"IMEI-001"_s, u"IMEI-003"_s}));

    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->QDialog::result(), QDialog::Accepted);
    ASSERT_TRUE(dialog->result());
    EXPECT_EQ(numbers(*dialog->result()), (QStringList{u"IMEI-001"_s, u"IMEI-003"_s}));
    EXPECT_EQ(dialog->result()->first().id, u"s1"_s) << "the units must keep their ids to be marked sold";
}

TEST_F(SerialEntryDialogTest, AScannedNumberTicksItsUnitAndAnUnknownOneIsRefused)
{
    auto dialog = open(2);
    scan(*dialog, u"IMEI-002"_s);
    EXPECT_EQ(numbers(dialog->ticked()), QStringList{u"IMEI-002"_s});
    EXPECT_TRUE(dialog->scanField()->text().isEmpty()) << "the field is ready for the next scan";

    scan(*dialog, u"IMEI-SOLD"_s);
    EXPECT_EQ(dialog->statusText(), SerialEntryDialog::kNotAvailable + u"IMEI-SOLD"_s);
    EXPECT_EQ(numbers(dialog->ticked()), QStringList{u"IMEI-002"_s});
    EXPECT_TRUE(dialog->isVisible()) << "Enter in the scan field closed the dialog";
}

TEST_F(SerialEntryDialogTest, CancellingOrEscapeClosesWithNothing)
{
    auto dialog = open(1);
    tick(*dialog, 0);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->result());

    dialog = open(1);
    tick(*dialog, 0);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->result());
}

TEST_F(SerialEntryDialogTest, StartsFromTheLinesEarlierChoiceAndReportsAFailedLoad)
{
    auto dialog = open(3);
    dialog->setChosen({inStockSerial(u"s3"_s, u"phone"_s, u"IMEI-003"_s)});
    EXPECT_EQ(numbers(dialog->ticked()), QStringList{u"IMEI-003"_s});
    EXPECT_EQ(dialog->counterLabel()->text(), u"المختار: 1 من 3"_s);

    dialog = open(4);
    EXPECT_EQ(dialog->statusText(), u"المتوفر 3 فقط والمطلوب 4"_s);

    dialog = open(1, true);
    EXPECT_EQ(dialog->body(), SerialEntryDialog::Body::failed);
    EXPECT_EQ(dialog->statusText(), SerialEntryDialog::kLoadFailed + u"box unreadable"_s);
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
}

TEST_F(SerialEntryDialogTest, TheCheckAsksLineByLineAndACancelKeepsTheFirstLinesUnits)
{
    Product watch = shelfProduct(u"watch"_s, u"ساعة"_s);
    watch.trackSerial = true;
    GuardCounter counter({{u"batchAndSerialTracking"_s, true}}, {phone, watch});
    counter.ring(phone, 1.5);
    counter.ring(watch, 1);

    // The dialogs as the check opens them, with this fixture's units.
    SerialGuardSteps steps;
    steps.canAsk = [this] { return window.isVisible(); };
    steps.enterSerials = [this](SerialEntryRequest request) {
        return SerialEntryDialog::ask(&window, services(), std::move(request));
    };
    std::optional<bool> result;
    startDetached(
        [](ProviderContainer &ref, SerialGuardSteps s, std::optional<bool> &out) -> QCoro::Task<void> {
            out = co_await ensureSerialsForCart(ref, std::move(s));
        }(counter.container, std::move(steps), result),
        u"serial check"_s);

    SerialEntryDialog *first = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        first = window.findChild<SerialEntryDialog *>();
        return first && first->isVisible();
    }));
    EXPECT_EQ(first->counterLabel()->text(), u"المختار: 0 من 2"_s);
    scan(*first, u"IMEI-001"_s);
    scan(*first, u"IMEI-003"_s);
    QTest::mouseClick(first->confirmButton(), Qt::LeftButton);

    SerialEntryDialog *second = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        if (asked.size() < 2)
            return false;
        for (SerialEntryDialog *shown : window.findChildren<SerialEntryDialog *>()) {
            if (shown->isVisible())
                second = shown;
        }
        return second != nullptr;
    }));
    EXPECT_EQ(asked.last(), u"watch|u1|-"_s);
    QTest::mouseClick(second->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));

    EXPECT_FALSE(*result);
    ASSERT_TRUE(counter.lines().at(0).serialNumbers);
    EXPECT_EQ(numbers(*counter.lines().at(0).serialNumbers), (QStringList{u"IMEI-001"_s, u"IMEI-003"_s}));
    EXPECT_FALSE(counter.lines().at(1).serialNumbers);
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
    ASSERT_TRUE(waitUntil([&] {
        const ShopState state = container().read(currentShopSourceProvider)->shopState();
        return state.shop && serialTrackingEnabled(state.shop->shopFeatures);
    }));
    Product phone = plainProduct(u"phone"_s, 350000, 3);
    phone.name = u"هاتف سامسونج"_s;
    phone.trackSerial = true;
    phone = stored(phone);
    ASSERT_TRUE(waitUntil([&] { return container().read(baseProductsProvider)->state().products.size() == 1; }));
    auto serials = container().read(serialNumberRepositoryProvider);
    norvale::waitFor(serials->addSerialNumbersBatch(
        buildIntakeSerials({u"IMEI-1"_s, u"IMEI-2"_s, u"IMEI-3"_s}, clock.now(), *phone.id, shopId), shopId));
    norvale::waitFor(serials->addSerialNumbersBatch(
        buildIntakeSerials({u"IMEI-TABLET"_s}, clock.now(), u"tablet"_s, shopId), shopId));
    cart().addProduct(phone, u"IQD"_s, u"retail"_s);
    cart().updateItemQuantity(*phone.id, u"retail"_s, u"IQD"_s, std::nullopt, 2);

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
        return dialog && dialog->body() == SerialEntryDialog::Body::list;
    }));
    QStringList offered;
    for (int i = 0; i < dialog->list()->count(); ++i)
        offered.append(dialog->list()->item(i)->text());
    EXPECT_EQ(offered, (QStringList{u"IMEI-1"_s, u"IMEI-2"_s, u"IMEI-3"_s}));
    screenshot(*dialog, u"serial-entry"_s);

    scan(*dialog, u"IMEI-3"_s);
    scan(*dialog, u"IMEI-1"_s);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));

    EXPECT_TRUE(*result);
    const CartItem &line = cart().state().items.first();
    ASSERT_TRUE(line.serialNumbers);
    QStringList kept;
    for (const SerialNumber &s : *line.serialNumbers) {
        EXPECT_TRUE(s.id.has_value()) << "a unit without its id can't be marked sold";
        kept.append(s.serialNumber);
    }
    kept.sort();
    EXPECT_EQ(kept, (QStringList{u"IMEI-1"_s, u"IMEI-3"_s}));
}

} // namespace
} // namespace norvale::test
