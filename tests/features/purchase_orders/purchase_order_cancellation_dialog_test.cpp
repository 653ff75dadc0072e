// The cancellation dialog driven with QTest on the offscreen platform over the real cancellation
// service and the embedded backend: the reduction it names and offers, the reasons, the refusals
// it shows, and that it stays open until it is answered.

#include "features/purchase_orders/receipt_till.h"

#include "features/purchase_orders/presentation/widgets/purchase_order_cancellation_dialog.h"
#include "shared/theme/theme_controller.h"
#include "support/screen_walker.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

class PurchaseOrderCancellationDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        till = std::make_unique<ReceiptTill>(cloud, kShop);
        till->machine.setOnline(false);
        till->saveSupplier(u"S"_s, 100000);
        host = std::make_unique<QWidget>();
        host->setLayoutDirection(Qt::RightToLeft);
        host->resize(1280, 800);
        theme.follow(host.get());
        host->show();
    }
    void TearDown() override
    {
        theme.follow(nullptr);
        delete dialog;
        host.reset();
    }
    // A 100000 dinar order of the supplier S, with what was paid and received.
    QString store(double paid, int received = 0, PurchaseOrderStatus status = PurchaseOrderStatus::pending)
    {
        PurchaseOrder order = receiptOrder({receiptLine(u"P"_s, 10, 10000, std::nullopt, received)}, status);
        order.orderNumber = u"طلب-7"_s;
        order.paidInPrimaryCurrency = paid;
        return till->storeOrder(order);
    }
    PurchaseOrder stored(const QString &id = u"po1"_s) { return *till->orders->storedOrder(kShop, id); }
    PurchaseOrderCancellationDialog *open(const PurchaseOrder &order)
    {
        PurchaseOrderCancellationDialog::Services services;
        services.cancellation = std::shared_ptr<PurchaseOrderCancellationService>(std::shared_ptr<void>(),
                                                                                 &till->cancellation);
        services.currentUserId = [this] { return user; };
        dialog = new PurchaseOrderCancellationDialog(services, order, kShop, host.get());
        finished = std::make_unique<QSignalSpy>(dialog.data(), &PurchaseOrderCancellationDialog::cancellationFinished);
        dialog->open();
        drainEvents();
        return dialog;
    }
    void confirm()
    {
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        till->machine.runUntil([&] { return !dialog || !dialog->isWorking(); });
        drainEvents();
    }
    QString text(const QString &name)
    {
        QLabel *label = dialog->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }
    void shoot(const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/purchase_orders"_s;
        QDir().mkpath(dir);
        EXPECT_TRUE(dialog->grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    ThemeController theme;
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<ReceiptTill> till;
    std::unique_ptr<QWidget> host;
    QPointer<PurchaseOrderCancellationDialog> dialog;
    std::unique_ptr<QSignalSpy> finished;
    std::optional<QString> user = kShop;
};

TEST_F(PurchaseOrderCancellationDialogTest, NothingPaidNamesTheWholeTotalAndTakesItOff)
{
    open(stored(store(0)));
    EXPECT_EQ(text(u"cancellationTotal"_s), u"100000 د.ع"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"cancellationPaid"_s), nullptr) << "nothing paid: no paid row";
    ASSERT_NE(dialog->debtBox(), nullptr) << "the reduction is shown even when nothing was paid";
    EXPECT_TRUE(dialog->debtBox()->isChecked());
    EXPECT_EQ(text(u"cancellationDebtAmount"_s), u"سيتم خصم 100000 د.ع من ديون المورد"_s);
    EXPECT_EQ(text(u"cancellationStatus"_s), u"في الانتظار"_s);
    shoot(u"cancellation_dialog"_s);
    ScreenWalker::Options options;
    options.allowedTokens += {u"S"_s};
    for (const ScreenFault &fault : ScreenWalker(options).walk(dialog, u"cancellation_dialog"_s))
        ADD_FAILURE() << fault.describe().toStdString();

    dialog->selectPreset(u"تغيير في السعر"_s);
    confirm();
    ASSERT_EQ(finished->size(), 1);
    EXPECT_TRUE(finished->at(0).at(0).toBool());
    EXPECT_EQ(stored().status, PurchaseOrderStatus::cancelled);
    EXPECT_DOUBLE_EQ(till->debtOf(u"S"_s), 0);
}

TEST_F(PurchaseOrderCancellationDialogTest, APartPaymentNamesWhatIsLeftAndAnUntickedBoxLeavesTheDebt)
{
    open(stored(store(40000)));
    EXPECT_EQ(text(u"cancellationPaid"_s), u"40000 د.ع"_s);
    EXPECT_EQ(dialog->debtReduction(), 60000);
    EXPECT_EQ(text(u"cancellationDebtAmount"_s), u"سيتم خصم 60000 د.ع من ديون المورد"_s);
    dialog->debtBox()->click();
    EXPECT_FALSE(dialog->adjustsDebt());
    dialog->selectPreset(u"خطأ في الطلب"_s);
    confirm();
    EXPECT_EQ(stored().status, PurchaseOrderStatus::cancelled);
    EXPECT_DOUBLE_EQ(till->debtOf(u"S"_s), 100000);
}

TEST_F(PurchaseOrderCancellationDialogTest, ATickedBoxTakesOffTheUnpaidValueOfWhatNeverCame)
{
    // 4 of 10 came: 60000 never came, 70000 is unpaid, the smaller goes.
    open(stored(store(30000, 4, PurchaseOrderStatus::partial)));
    EXPECT_EQ(text(u"cancellationDebtAmount"_s), u"سيتم خصم 60000 د.ع من ديون المورد"_s);
    dialog->selectPreset(u"تأخير في التسليم"_s);
    confirm();
    EXPECT_EQ(stored().status, PurchaseOrderStatus::cancelled);
    EXPECT_DOUBLE_EQ(till->debtOf(u"S"_s), 40000);
}

TEST_F(PurchaseOrderCancellationDialogTest, PaidInFullOffersNoBoxAndLeavesTheDebt)
{
    open(stored(store(100000)));
    EXPECT_EQ(dialog->debtBox(), nullptr);
    EXPECT_FALSE(dialog->adjustsDebt());
    dialog->selectPreset(u"إلغاء من المورد"_s);
    confirm();
    EXPECT_EQ(stored().status, PurchaseOrderStatus::cancelled);
    EXPECT_DOUBLE_EQ(till->debtOf(u"S"_s), 100000);
}

TEST_F(PurchaseOrderCancellationDialogTest, OtherEmptiesTheReasonAndABlankReasonIsRefused)
{
    open(stored(store(0)));
    EXPECT_EQ(PurchaseOrderCancellationDialog::kPresetReasons.size(), 8);
    dialog->selectPreset(u"تغيير في المتطلبات"_s);
    EXPECT_EQ(dialog->reasonField()->toPlainText(), u"تغيير في المتطلبات"_s);
    QTest::mouseClick(dialog->presetChip(PurchaseOrderCancellationDialog::kOther), Qt::LeftButton);
    EXPECT_EQ(dialog->reasonField()->toPlainText(), QString());
    EXPECT_TRUE(dialog->reasonField()->isVisible());
    dialog->reasonField()->setPlainText(u"   "_s);
    confirm();
    EXPECT_TRUE(dialog->reasonError()->isVisible());
    EXPECT_EQ(dialog->reasonError()->text(), u"اكتب سبب الإلغاء"_s);
    EXPECT_TRUE(dialog->isVisible()) << "a refused form stays open";
    EXPECT_EQ(finished->size(), 0);
    EXPECT_EQ(stored().status, PurchaseOrderStatus::pending);

    dialog->reasonField()->setPlainText(u"  بضاعة تالفة  "_s);
    confirm();
    EXPECT_EQ(stored().status, PurchaseOrderStatus::cancelled);
    EXPECT_TRUE(stored().notes.value_or(QString()).contains(u"[CANCELLED] بضاعة تالفة - by owner1"_s));
}

TEST_F(PurchaseOrderCancellationDialogTest, APresetIsSentAsItStands)
{
    open(stored(store(0)));
    QTest::mouseClick(dialog->presetChip(u"خطأ في الطلب"_s), Qt::LeftButton);
    EXPECT_FALSE(dialog->reasonField()->isVisible());
    confirm();
    EXPECT_TRUE(stored().notes.value_or(QString()).contains(u"[CANCELLED] خطأ في الطلب - by owner1"_s));
    EXPECT_EQ(dialog ? dialog->lastMessage() : QString(), PurchaseOrderCancellationDialog::kDone);
}

TEST_F(PurchaseOrderCancellationDialogTest, AnOrderReceivedMeanwhileIsRefusedAndSaysSo)
{
    const QString id = store(0);
    open(stored(id));
    // Received in full on another page while the dialog was open.
    PurchaseOrder received = stored(id);
    received.status = PurchaseOrderStatus::received;
    received.items[0].receivedQuantity = 10;
    till->storeOrder(received, id);
    dialog->selectPreset(u"تغيير في السعر"_s);
    confirm();
    ASSERT_EQ(finished->size(), 1);
    EXPECT_FALSE(finished->at(0).at(0).toBool());
    EXPECT_EQ(dialog ? dialog->lastMessage() : QString(), PurchaseOrderCancellationDialog::kRefused);
    EXPECT_EQ(stored(id).status, PurchaseOrderStatus::received);
    EXPECT_DOUBLE_EQ(till->debtOf(u"S"_s), 100000);
}

TEST_F(PurchaseOrderCancellationDialogTest, NobodySignedInFailsWithoutWriting)
{
    user.reset();
    open(stored(store(0)));
    dialog->selectPreset(u"تغيير في السعر"_s);
    confirm();
    ASSERT_EQ(finished->size(), 1);
    EXPECT_FALSE(finished->at(0).at(0).toBool());
    EXPECT_EQ(stored().status, PurchaseOrderStatus::pending);
}

TEST_F(PurchaseOrderCancellationDialogTest, ATapOutsideKeepsItAndBackingOutChangesNothing)
{
    open(stored(store(0)));
    QTest::mouseClick(host.get(), Qt::LeftButton, {}, QPoint(5, 5));
    drainEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(finished->size(), 0);
    QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(finished->size(), 1);
    EXPECT_FALSE(finished->at(0).at(0).toBool());
    EXPECT_EQ(stored().status, PurchaseOrderStatus::pending);
    EXPECT_DOUBLE_EQ(till->debtOf(u"S"_s), 100000);
}

} // namespace
} // namespace norvale::test
