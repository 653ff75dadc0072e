// The purchase order's detail page driven with QTest on the offscreen platform over the embedded
// backend and a real controller: the actions by status, the lines' chips, the rows an order
// without extras shows, following the stored order, and "استلام بضاعة" opening the receive
// screen whose receipt the page then shows.

#include "features/purchase_orders/receipt_till.h"

#include "features/purchase_orders/application/purchase_order_controller.h"
#include "features/purchase_orders/presentation/purchase_order_detail_screen.h"
#include "features/purchase_orders/presentation/purchase_order_status_view.h"
#include "features/purchase_orders/presentation/receive_purchase_order_screen.h"
#include "features/settings/data/exchange_rate_repository.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/app_toast.h"
#include "support/screen_walker.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimeZone>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

// A test stores an order through the till, opens the page on the stored copy and then reads the
// page's widgets by object name. The page gets its receive, edit, cancel and compare steps as
// callbacks: receive builds the real screen over the same till, while edit and cancel hand their
// Done callback to the test, which decides the outcome itself.
class PurchaseOrderDetailScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shop's document, with its owner, is in the cloud before the till is built over that
        // same cloud.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<ReceiptTill>(cloud, kShop);
        // Tests run from the local store alone. The one that needs the cloud turns the connection
        // on itself, after placing its order there.
        till->machine.setOnline(false);
        rates = std::make_shared<ExchangeRateRepository>(till->machine.database, *till->machine.local,
                                                         *till->machine.sync, nullptr, till->environment());
        PurchaseOrderController::Services services;
        services.orders = till->orders;
        services.products = till->products;
        services.rates = rates;
        services.currentShopId = [] { return std::optional<QString>(kShop); };
        services.currentUserId = [] { return std::optional<QString>(kShop); };
        controller = std::make_shared<PurchaseOrderController>(services);
        // The feature map is empty, so there is no "purchaseOrders" key, and a missing key leaves
        // the page open. Only an explicit false shuts it, as GatesByFeatureAndRole shows.
        shop.setShopState(ShopState::of({kShop, kShop, {}}));
    }
    void TearDown() override
    {
        // The theme holds the raw pointer that open() gave it, so it lets go while the screen
        // still exists.
        theme.follow(nullptr);
        receive.clear();
        screen.reset();
    }
    // A test may call this more than once. The new page is built first and the earlier one is
    // destroyed by the assignment below, so pointers into the earlier page must not be used after
    // a second call.
    PurchaseOrderDetailScreen *open(const PurchaseOrder &order, QSize size = {1280, 800})
    {
        PurchaseOrderDetailScreen::Services services;
        services.orders = till->orders;
        services.shop = &shop;
        services.employee = &employee;
        services.account = &account;
        // The receive page shares the controller and products of the till, so a receipt confirmed
        // on it lands in the same stored orders that the detail page follows.
        services.receivePage = [this](PurchaseOrder shown, PurchaseOrderDetailScreen::Done done,
                                      QWidget *parent) -> QWidget * {
            ReceivePurchaseOrderScreen::Services r;
            r.controller = controller;
            r.products = till->products;
            r.currentShopId = [] { return std::optional<QString>(kShop); };
            r.expiryTracking = [] { return false; };
            r.clock = &till->machine.clock;
            auto *page = new ReceivePurchaseOrderScreen(r, std::move(shown), parent);
            // The outcome is reported before the page closes, so the detail page knows the result
            // while the receive page still exists. Passing the page as context ends the connection
            // with it.
            QObject::connect(page, &ReceivePurchaseOrderScreen::finished, page, [page, done](bool received) {
                done(received);
                page->close();
            });
            // A QPointer is null until a page is made and becomes null again once that page is
            // deleted, so a test can check that a press opened nothing.
            receive = page;
            return page;
        };
        services.editPage = [this](PurchaseOrder, PurchaseOrderDetailScreen::Done done, QWidget *parent) -> QWidget * {
            // Nothing is edited here. The callback is kept so that a test can finish the form with
            // either result.
            editDone = done;
            return new QLabel(u"تعديل"_s, parent);
        };
        services.cancelDialog = [this](PurchaseOrder, QWidget *, PurchaseOrderDetailScreen::Done done) {
            cancelDone = done;
        };
        // The flag is read while the services are put together, so a test has to set it before
        // open(). Left false, the page has no comparison callback at all.
        if (withComparison) {
            services.comparePage = [](PurchaseOrderItem line, QWidget *parent) -> QWidget * {
                return new QLabel(line.productName, parent);
            };
        }
        screen = std::make_unique<PurchaseOrderDetailScreen>(services, order);
        // Direction, size and theme are all in place before show(), so the first layout is already
        // the one under test.
        screen->setLayoutDirection(Qt::RightToLeft);
        screen->resize(size);
        theme.follow(screen.get());
        screen->show();
        settle();
        return screen.get();
    }
    // The condition is never true, so this runs for the whole 400 ms. It serves where there is no
    // single event to wait for, or where the point is that nothing happens.
    void settle() { till->machine.runUntil([] { return false; }, std::chrono::milliseconds(400)); }
    // The result is dereferenced unchecked, so the id must already be stored. Reading again gives
    // the store's current copy, whatever the page is showing.
    PurchaseOrder stored(const QString &id = u"po1"_s) { return *till->orders->storedOrder(kShop, id); }
    // Each line contributes three texts in the order ordered, received, remaining, so two lines
    // give six. The chips carry the same object name in the table and in the cards, which lets
    // both layouts be read this way.
    QStringList chips()
    {
        QStringList out;
        for (QLabel *chip : screen->findChildren<QLabel *>(u"purchaseOrderQuantityChip"_s))
            out.append(chip->text());
        return out;
    }
    QStringList rowLabels()
    {
        QStringList out;
        // Rows are recognised by a dynamic property, not by object name. A widget without it
        // returns an invalid QVariant and is passed over.
        for (QWidget *row : screen->findChildren<QWidget *>()) {
            if (row->property("rowLabel").isValid())
                out.append(row->property("rowLabel").toString());
        }
        return out;
    }
    // A null button means the action is not offered. The words are added in a fixed order, so a
    // plain string comparison is enough, and a page with no actions gives an empty string.
    QString offered()
    {
        QStringList out;
        if (screen->editButton())
            out.append(u"edit"_s);
        if (screen->cancelButton())
            out.append(u"cancel"_s);
        if (screen->receiveButton())
            out.append(u"receive"_s);
        return out.join(u' ');
    }
    void shoot(const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/purchase_orders"_s;
        // Creates missing parent folders too. The picture is only saved, not compared with
        // another, so this fails only when the file cannot be written.
        QDir().mkpath(dir);
        EXPECT_TRUE(screen->grab().save(QDir(dir).filePath(name + u".png"_s)));
    }
    void walk(const QString &name)
    {
        ScreenWalker::Options options;
        // Latin tokens from the test data, such as the products P and Q and the supplier S, would
        // otherwise be met by the walker on an Arabic page.
        options.allowedTokens += {u"P"_s, u"Q"_s, u"S"_s, u"PO"_s};
        // ADD_FAILURE does not stop the test, so one run lists every fault on the page.
        for (const ScreenFault &fault : ScreenWalker(options).walk(screen.get(), name))
            ADD_FAILURE() << fault.describe().toStdString();
    }

    ThemeController theme;
    // Members are built in this order: the cloud takes the clock, and SetUp builds the till over
    // the cloud. Destruction runs the other way, so the clock outlives the cloud.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<ReceiptTill> till;
    std::shared_ptr<ExchangeRateRepository> rates;
    std::shared_ptr<PurchaseOrderController> controller;
    ManualShopSource shop;
    // With no employee record and an account equal to the shop's owner, the tests act as the owner
    // unless they set a role.
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{kShop};
    std::unique_ptr<PurchaseOrderDetailScreen> screen;
    QPointer<ReceivePurchaseOrderScreen> receive;
    bool withComparison = false;
    PurchaseOrderDetailScreen::Done editDone;
    PurchaseOrderDetailScreen::Done cancelDone;
};

TEST_F(PurchaseOrderDetailScreenTest, OffersTheActionsOfTheStatus)
{
    // A partial order loses only the edit action, while received, cancelled and completed orders
    // offer nothing.
    const struct {
        PurchaseOrderStatus status;
        const char *offered;
    } rows[] = {
        {PurchaseOrderStatus::pending, "edit cancel receive"},
        {PurchaseOrderStatus::partial, "cancel receive"},
        {PurchaseOrderStatus::received, ""},
        {PurchaseOrderStatus::cancelled, ""},
        {PurchaseOrderStatus::completed, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(purchaseOrderStatusName(row.status).toStdString());
        const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 5, 500)}, row.status));
        open(stored(id));
        EXPECT_EQ(offered(), QString::fromUtf8(row.offered));
        EXPECT_EQ(screen->findChild<QLabel *>(u"purchaseOrderStatus"_s)->text(),
                  PurchaseOrderStatusView::of(row.status).label);
    }
}

TEST_F(PurchaseOrderDetailScreenTest, LinesShowOrderedReceivedAndRemainingWithTheirUnit)
{
    // P has 4 of 10 received, leaving 6. Q has 5 received against 3 ordered, so its remainder is 3
    // - 5 = -2: an excess is shown as a negative number, not cut to zero. Q also has no unit, so
    // its chips end at the number.
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 2500, u"كرتون"_s, 4),
                                                      receiptLine(u"Q"_s, 3, 1000, u""_s, 5)}));
    open(stored(id));
    EXPECT_EQ(chips(), (QStringList{u"مطلوب: 10 كرتون"_s, u"مستلم: 4 كرتون"_s, u"متبقي: 6 كرتون"_s, u"مطلوب: 3"_s,
                                    u"مستلم: 5"_s, u"متبقي: -2"_s}));
    QStringList cells;
    // Only labels inside the items area are collected, so a matching amount elsewhere on the page
    // cannot satisfy the checks.
    for (QLabel *label : screen->findChild<QWidget *>(u"purchaseOrderItems"_s)->findChildren<QLabel *>())
        cells.append(label->text());
    EXPECT_TRUE(cells.contains(u"2,500 د.ع"_s));
    EXPECT_TRUE(cells.contains(u"25,000 د.ع"_s)) << "10 x 2,500";
    // 10 x 2,500 + 3 x 1,000 = 28,000. The total counts the quantities ordered; the quantities
    // received would give 4 x 2,500 + 5 x 1,000 = 15,000.
    EXPECT_EQ(screen->findChild<QLabel *>(u"purchaseOrderTotal"_s)->text(), u"28,000 د.ع"_s);
    shoot(u"detail_pending_1280"_s);
    walk(u"purchase_order_detail"_s);
}

TEST_F(PurchaseOrderDetailScreenTest, ShowsOnlyTheRowsTheOrderFills)
{
    PurchaseOrder bare = receiptOrder({receiptLine(u"P"_s, 1, 500)});
    bare.supplierInvoiceNumber = u""_s;
    // Blanks alone count as no notes, so this must not produce a row any more than the empty
    // strings around it do.
    bare.notes = u"  "_s;
    bare.attachmentImageUrl = u""_s;
    open(stored(till->storeOrder(bare)));
    EXPECT_EQ(rowLabels(), (QStringList{u"رقم الطلب"_s, u"تاريخ الطلب"_s}));

    // Starts from the bare order and gets its own id, so the three fields filled here are what
    // adds the three rows.
    PurchaseOrder full = bare;
    full.supplierInvoiceNumber = u"INV-7"_s;
    full.notes = u"تسليم صباحي"_s;
    full.attachmentImageUrl = u"https://files.example/invoice.jpg"_s;
    open(stored(till->storeOrder(full, u"po2"_s)));
    EXPECT_EQ(rowLabels(), (QStringList{u"رقم الطلب"_s, u"تاريخ الطلب"_s, u"فاتورة المورد"_s, u"ملاحظات"_s,
                                        u"صورة الفاتورة"_s}));
}

TEST_F(PurchaseOrderDetailScreenTest, ShowsTheIraqDayOfTheOrder)
{
    PurchaseOrder order = receiptOrder({receiptLine(u"P"_s, 1, 500)});
    // 01:00 on 5 March 2026 in Baghdad.
    order.orderDate = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 4), QTime(22, 0), QTimeZone::utc()));
    open(stored(till->storeOrder(order)));
    QStringList values;
    for (QLabel *value : screen->findChildren<QLabel *>(u"purchaseOrderDetailValue"_s))
        values.append(value->text());
    // Baghdad is three hours ahead of UTC, so 22:00 on the 4th falls on the 5th. A page that took
    // the UTC date would show 2026-03-04.
    EXPECT_TRUE(values.contains(u"2026-03-05"_s)) << values.join(u" | "_s).toStdString();
}

TEST_F(PurchaseOrderDetailScreenTest, ACancellationThatReachesTheStoreTakesTheReceiveButtonAway)
{
    till->saveSupplier(u"S"_s, 0);
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 5, 500)}));
    open(stored(id));
    ASSERT_NE(screen->receiveButton(), nullptr);
    // Cancelled elsewhere: the stored copy changes under the open page.
    ASSERT_TRUE(till->run(till->cancellation.cancelPurchaseOrder(false, id, u"خطأ في الطلب"_s, kShop, kShop)));
    // The cancellation went through the till and not through the page, so the page can only learn
    // of it by following the stored order.
    settle();
    EXPECT_EQ(screen->currentPurchaseOrder().status, PurchaseOrderStatus::cancelled);
    EXPECT_EQ(offered(), QString());
    EXPECT_EQ(screen->findChild<QLabel *>(u"purchaseOrderStatus"_s)->text(), u"ملغى"_s);
    // A press that was already on its way opens nothing.
    screen->_openReceive();
    EXPECT_TRUE(receive.isNull());
    // The flag reports what was done from this page, and a change made elsewhere does not set it.
    EXPECT_FALSE(screen->hasChanges());
}

TEST_F(PurchaseOrderDetailScreenTest, AnOrderCancelledOnAnotherTillLosesItsReceiveButtonWhenTheCancellationArrives)
{
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 5, 500)}));
    PurchaseOrder order = stored(id);
    // The cloud gets the same copy as the local store before the till goes online, so both sides
    // agree when the page opens and the button is there to lose.
    norvale::waitFor(cloud.trusted().set(PurchaseOrderRepository::orderPath(kShop, id), order.toFirestore()));
    till->machine.setOnline(true);
    open(stored(id));
    ASSERT_NE(screen->receiveButton(), nullptr);
    // The other till's cancellation reaches the cloud with the same update time; the page takes any
    // copy that differs, so the status alone is enough to close the way in.
    order.status = PurchaseOrderStatus::cancelled;
    order.notes = u"\n[CANCELLED] خطأ في الطلب - by owner1"_s;
    norvale::waitFor(cloud.trusted().set(PurchaseOrderRepository::orderPath(kShop, id), order.toFirestore()));
    // Stops as soon as the button is gone; ten seconds is only the upper limit.
    EXPECT_TRUE(till->machine.runUntil([&] { return screen->receiveButton() == nullptr; }, std::chrono::seconds(10)));
    EXPECT_EQ(screen->currentPurchaseOrder().status, PurchaseOrderStatus::cancelled);
    EXPECT_EQ(offered(), QString());
}

TEST_F(PurchaseOrderDetailScreenTest, ReceivingFromThePageShowsTheNewQuantitiesAndSetsTheResult)
{
    till->saveProduct(u"P"_s, 0);
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500, u"قطعة"_s)}));
    open(stored(id));
    // Set up before the first click, so the single emission expected below covers the whole
    // receipt.
    QSignalSpy changes(screen.get(), &PurchaseOrderDetailScreen::changesMade);
    QTest::mouseClick(screen->receiveButton(), Qt::LeftButton);
    ASSERT_FALSE(receive.isNull());
    // The receive page loads before its lines can be filled in, so the quantity field is looked up
    // only after that.
    EXPECT_TRUE(till->machine.runUntil([&] { return !receive->isLoading(); }));
    QLineEdit *quantity = receive->findChild<QLineEdit *>(u"receiveQuantity"_s);
    ASSERT_NE(quantity, nullptr);
    quantity->setFocus();
    QTest::keyClicks(quantity, u"4"_s);
    QTest::mouseClick(receive->findChild<QPushButton *>(u"receiveConfirm"_s), Qt::LeftButton);
    // The flag turns true when the receive page reports success through its Done callback, which
    // makes it the sign that the receipt went through.
    EXPECT_TRUE(till->machine.runUntil([&] { return screen->hasChanges(); }));
    settle();
    EXPECT_EQ(changes.size(), 1);
    // 4 of 10 received leaves 6, so the order becomes partial. The store and the page are checked
    // separately, because the page has to pick up the new copy without being reopened.
    EXPECT_EQ(stored(id).status, PurchaseOrderStatus::partial);
    EXPECT_EQ(screen->currentPurchaseOrder().status, PurchaseOrderStatus::partial);
    EXPECT_EQ(chips(), (QStringList{u"مطلوب: 10 قطعة"_s, u"مستلم: 4 قطعة"_s, u"متبقي: 6 قطعة"_s}));
    EXPECT_EQ(offered(), u"cancel receive"_s);
    shoot(u"detail_partial_1280"_s);
}

TEST_F(PurchaseOrderDetailScreenTest, AClosedDialogOrFormLeavesTheFlagAndASuccessSetsIt)
{
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 5, 500)}));
    open(stored(id));
    QTest::mouseClick(screen->cancelButton(), Qt::LeftButton);
    // Ends the test here if the click never reached the dialog, instead of calling an empty
    // callback.
    ASSERT_TRUE(bool(cancelDone));
    // Closing without a result must leave the flag alone. The edit below reports true and sets it,
    // though neither step changes the stored order.
    cancelDone(false);
    EXPECT_FALSE(screen->hasChanges());
    QTest::mouseClick(screen->editButton(), Qt::LeftButton);
    ASSERT_TRUE(bool(editDone));
    editDone(true);
    EXPECT_TRUE(screen->hasChanges());
}

TEST_F(PurchaseOrderDetailScreenTest, GatesByFeatureAndRole)
{
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 5, 500)}));
    shop.setShopState(ShopState::of({kShop, kShop, {{u"purchaseOrders"_s, false}}}));
    open(stored(id));
    EXPECT_NE(screen->featureGate()->showing(), FeatureGate::Showing::child);
    EXPECT_EQ(screen->receiveButton(), nullptr);

    // The page stays open from here on: the gate and the role guard have to react to the changed
    // sources by themselves.
    shop.setShopState(ShopState::of({kShop, kShop, {}}));
    employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s, kShop));
    // The account must differ from the owner's id, otherwise the role would not be what decides.
    account.setAccountId(u"emp1"_s);
    settle();
    EXPECT_EQ(screen->featureGate()->showing(), FeatureGate::Showing::child);
    EXPECT_EQ(screen->roleGuard()->decision(), AccessDecision::refuse);
    EXPECT_EQ(screen->receiveButton(), nullptr) << "a cashier never receives";

    employee.setEmployeeState(EmployeeState::withRole(u"manager"_s, kShop));
    settle();
    EXPECT_EQ(offered(), u"edit cancel receive"_s);
}

// Where a shown widget lies across the page's scrolled body, in the viewport's coordinates.
QStringList outsideTheViewport(QScrollArea *scroll)
{
    QStringList out;
    const int width = scroll->viewport()->width();
    for (QWidget *part : scroll->widget()->findChildren<QWidget *>()) {
        // Hidden parts take up no room on the page, so their positions say nothing about overflow.
        if (!part->isVisible())
            continue;
        const QRect at(part->mapTo(scroll->viewport(), QPoint(0, 0)), part->size());
        // QRect::right() is the last pixel inside the rectangle, so in a viewport 390 wide 389
        // still fits and 390 is already outside. The name and both edges go into the entry, so a
        // failure shows which widget sticks out and how far.
        if (at.left() < 0 || at.right() >= width)
            out.append(part->objectName() + u' ' + QString::number(at.left()) + u".."_s + QString::number(at.right()));
    }
    return out;
}

// Brings a part nested at any depth into the window's coordinates, so that it can be compared with
// the toast's geometry.
QRect inWindow(const QWidget *part)
{
    return {part->mapTo(part->window(), QPoint(0, 0)), part->size()};
}

TEST_F(PurchaseOrderDetailScreenTest, NarrowTheLinesAreCardsAndThePageNeverScrollsSideways)
{
    // Long names, notes and large amounts are what would push the layout wide: the second line
    // alone comes to 1,200 x 1,250,000 = 1,500,000,000.
    PurchaseOrder order = receiptOrder({receiptLine(u"P"_s, 10, 2500, u"كرتون"_s, 4),
                                        receiptLine(u"Q"_s, 1200, 1'250'000, u"قطعة"_s, 0)});
    order.items[1].productName = u"زيت زيتون بكر ممتاز عبوة زجاجية كبيرة خمسة لترات مستورد"_s;
    order.supplierName = u"شركة الرافدين للتجارة العامة والمواد الغذائية المحدودة"_s;
    order.supplierInvoiceNumber = u"2026-000123456789"_s;
    order.notes = u"يسلم الطلب على دفعتين، الأولى بداية الأسبوع والثانية بعد تأكيد الحساب مع المورد"_s;
    order.attachmentImageUrl = u"https://files.example.iq/invoice.jpg"_s;
    const QString id = till->storeOrder(order);
    withComparison = true;
    open(stored(id), {390, 800});
    auto *scroll = screen->findChild<QScrollArea *>(u"purchaseOrderDetailScroll"_s);
    ASSERT_NE(scroll, nullptr);
    // A top-level widget cannot be laid out narrower than its layout's minimum, so a part that
    // needed more room would have made the window wider than asked.
    EXPECT_EQ(screen->width(), 390) << "the page asks for no more than the window";
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "nothing to scroll sideways";
    EXPECT_EQ(outsideTheViewport(scroll), QStringList());
    EXPECT_EQ(screen->findChildren<QFrame *>(u"purchaseOrderItemCard"_s).size(), 2);
    EXPECT_EQ(screen->findChildren<QToolButton *>(u"purchaseOrderCompare"_s).size(), 2);
    // Two lines with three chips each.
    EXPECT_EQ(chips().size(), 6);
    shoot(u"detail_pending_390"_s);
    walk(u"purchase_order_detail@390"_s);

    // Wide again, the lines are a table once more, with the same figures.
    screen->resize(1280, 800);
    settle();
    // findChildren also returns hidden widgets, so an empty result means that the cards are gone
    // and not merely out of sight.
    EXPECT_TRUE(screen->findChildren<QFrame *>(u"purchaseOrderItemCard"_s).isEmpty());
    EXPECT_EQ(chips().size(), 6);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    shoot(u"detail_long_1280"_s);
    screen->resize(390, 800);
    settle();
    // Two again and not four: going back to cards leaves none behind from an earlier layout.
    EXPECT_EQ(screen->findChildren<QFrame *>(u"purchaseOrderItemCard"_s).size(), 2);
    EXPECT_EQ(outsideTheViewport(scroll), QStringList());
}

TEST_F(PurchaseOrderDetailScreenTest, AMessageSitsAboveTheReceiveButtonNeverOverIt)
{
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 2500, u"كرتون"_s, 4)}));
    open(stored(id), {390, 800});
    ASSERT_NE(screen->receiveButton(), nullptr);
    auto *actions = screen->findChild<QWidget *>(u"purchaseOrderActions"_s);
    ASSERT_NE(actions, nullptr);
    // Five minutes keeps the message up through every later step, each of which waits only 400 ms.
    showSnackBar(screen.get(), u"✅ تم استلام البضاعة وتحديث المخزون"_s, ToastKind::success,
                 std::chrono::minutes(5));
    settle();
    AppToast *toast = AppToast::of(screen.get());
    ASSERT_TRUE(toast->isShowing());
    EXPECT_FALSE(toast->geometry().intersects(inWindow(screen->receiveButton())));
    // The message has to clear the whole action bar, not just the receive button inside it.
    EXPECT_LE(toast->geometry().bottom(), inWindow(actions).top());
    shoot(u"detail_toast_390"_s);

    // A message already up when the actions come back (the page shown again after the receipt)
    // moves above them.
    actions->hide();
    showSnackBar(screen.get(), u"✅ تم استلام البضاعة وتحديث المخزون"_s, ToastKind::success,
                 std::chrono::minutes(5));
    settle();
    actions->show();
    settle();
    EXPECT_FALSE(toast->geometry().intersects(inWindow(screen->receiveButton())));

    // Wide, the message keeps clear too.
    screen->resize(1280, 800);
    settle();
    EXPECT_FALSE(toast->geometry().intersects(inWindow(screen->receiveButton())));
}

} // namespace
} // namespace norvale::test
