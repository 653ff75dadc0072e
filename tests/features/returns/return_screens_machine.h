/*
 * Gives a return screen's test its data, its window and a way to wait for coroutines. SetUp adds
 * the cost layer and the client to what the base class builds. A test then creates sales through
 * sell or store, opens a screen with show, and reads the outcome through returnsOf or toast. Tasks
 * go through run, which turns the event loop until they finish. The theme follows the window that
 * show creates and is released again in TearDown.
 */
#pragma once

// The owner's shop of the drawer screens with returns switched on, a product on a cost layer, and
// the helpers the return screens' tests share: sales made at the counter or stored as they are,
// the screens inside the application's page stack, and the toast.

#include "features/dashboard/drawer_screens_machine.h"

#include "core/base/async.h"
#include "core/presentation/navigation_notifier.h"
#include "core/routing/navigator.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/application/sales_controller.h"
#include "features/sales/data/sale_local_records.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/app_toast.h"

#include <QDir>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace norvale::test {

class ReturnScreensMachine : public DrawerScreensMachine {
protected:
    QVariantMap shopFeatures() const override { return {{QStringLiteral("returnsManagement"), true}}; }

    void SetUp() override
    {
        // The base comes first: the machine, the cloud and the owner used below belong to it.
        DrawerScreensMachine::SetUp();
        CostLayer layer;
        layer.id = QStringLiteral("L-p1");
        layer.productId = QStringLiteral("p1");
        layer.shopId = ownerUid;
        layer.purchaseOrderId = QStringLiteral("manual_adjustment");
        // Each of the 24 pieces costs 8000, and teaLine sells the same product p1 at 11500 unless
        // told otherwise, so one piece carries a margin of 3500.
        layer.costInPrimaryCurrency = 8000;
        layer.purchaseCurrency = QStringLiteral("IQD");
        layer.initialQuantity = 24;
        layer.remainingQuantity = 24;
        layer.createdAt = Timestamp(1'700'000'000, 0);
        InventoryLocalRecords(*machine.local).saveCostLayer(ownerUid, layer);
        // The client in the cloud as well, so the clients' merge keeps it.
        norvale::waitFor(cloud.trustedDatabase().set(
            CloudPath::fromSegments(QStringList{QStringLiteral("shops"), ownerUid, QStringLiteral("clients"), QStringLiteral("c1")}),
            sampleClient().toFirestore()));
    }
    void TearDown() override
    {
        // The theme lets go of the window before the base class takes its own parts down, so it
        // isn't left following a widget that is gone.
        theme.follow(nullptr);
        DrawerScreensMachine::TearDown();
    }

    static CartItem teaLine(double quantity, double price = 11500)
    {
        CartItem tea;
        tea.productId = QStringLiteral("p1");
        tea.name = QStringLiteral("شاي محمود");
        tea.quantity = quantity;
        tea.pricesIqd = {{QStringLiteral("retail"), price}};
        return tea;
    }
    // A sale made at the counter now.
    Sale sell(QList<CartItem> items, double total, double paid, const QString &type,
              std::optional<QString> clientId = std::nullopt)
    {
        SaleCompletionRequest request;
        request.items = std::move(items);
        request.total = total;
        request.paid = paid;
        // The amount is at least the total, even when less was paid: total 11500 with 5000 paid
        // records 11500, and 20000 paid records 20000. The paid amount itself travels in
        // request.paid.
        request.paymentMethods = {{{QStringLiteral("type"), type}, {QStringLiteral("amount"), std::max(paid, total)},
                                   {QStringLiteral("currency"), QStringLiteral("IQD")}}};
        request.clientId = std::move(clientId);
        const std::optional<Sale> sale = run(container().read(salesControllerProvider)->completeSale(std::move(request)));
        // Not an ASSERT, which can't be used in a function that returns a value. After a failure
        // the lookup below uses an empty id and falls back to an empty sale.
        EXPECT_TRUE(sale.has_value());
        // Reads the sale back from the local records, so the caller compares with what was stored
        // and not with what the controller returned.
        return SaleLocalRecords(*machine.local).getSale(ownerUid, sale.value_or(Sale{}).id.value_or(QString())).value_or(Sale{});
    }
    // A sale stored on this machine as it is.
    Sale store(const QString &id, QList<CartItem> items, double total, Timestamp at)
    {
        // Goes straight into the records without the sales controller. The sale counts as fully
        // paid in cash, and the caller chooses its time, so it can lie in the past.
        Sale sale;
        sale.id = id;
        sale.shopId = ownerUid;
        sale.employeeId = ownerUid;
        sale.items = std::move(items);
        sale.totalInPrimaryCurrency = total;
        sale.finalTotalAmount = total;
        sale.paidInPrimaryCurrency = total;
        sale.paymentMethods = {{{QStringLiteral("type"), QStringLiteral("cash")}, {QStringLiteral("amount"), total}}};
        sale.createdAt = at;
        SaleLocalRecords(*machine.local).saveSale(ownerUid, sale);
        return sale;
    }
    QString openSession()
    {
        return *run(container().read(cashDrawerRepositoryProvider)->openSession(ownerUid, ownerUid, 0)).id;
    }
    // Reads through the same repository provider as the application. The order is simply that in
    // which the returns are visited.
    QList<ReturnTransaction> returnsOf(const QString &saleId)
    {
        QList<ReturnTransaction> out;
        container().read(returnRepositoryProvider)->forEachLocalReturnOfSale(
            ownerUid, saleId, [&](const ReturnTransaction &r) { out.append(r); });
        return out;
    }

    // The screen built by `make` at the root of the application's page stack.
    template<typename Screen>
    Screen *show(const std::function<QWidget *(QWidget *)> &make, QSize size = {1280, 800})
    {
        // A second call replaces the earlier window and destroys the widgets it owns, so a screen
        // pointer from a previous show is no longer valid.
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(size);
        theme.follow(window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        // The navigator is given as the parent, so the screen is inside the page stack from the
        // moment it is built.
        QWidget *built = make(navigator);
        navigator->setRoot(built);
        window->show();
        settle();
        // The cast is not checked at run time: Screen must be the type that make really builds.
        return static_cast<Screen *>(built);
    }

    template<typename T>
    T run(QCoro::Task<T> task)
    {
        // The result is shared with the coroutine, so a task that finishes after the wait has
        // given up still writes to live memory. The lambda captures nothing and takes all it needs
        // as parameters, because a coroutine frame keeps parameters but not captures.
        auto result = std::make_shared<std::optional<T>>();
        auto wrap = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> r) -> QCoro::Task<void> {
            *r = co_await std::move(t);
        };
        startDetached(wrap(std::move(task), result), QStringLiteral("task under test"));
        EXPECT_TRUE(waitFor([&] { return result->has_value(); }));
        // If the task did not finish in time the test has already failed, and an empty T is
        // returned, so T needs a default constructor.
        return result->has_value() ? std::move(**result) : T{};
    }
    void run(QCoro::Task<void> task)
    {
        // A void task leaves no value to wait for, so a shared flag marks its end.
        auto done = std::make_shared<bool>(false);
        auto wrap = [](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
            co_await std::move(t);
            *d = true;
        };
        startDetached(wrap(std::move(task), done), QStringLiteral("screen task under test"));
        EXPECT_TRUE(waitFor([&] { return *done; }));
    }

    QString toast() { return window ? AppToast::of(window.get())->message() : QString(); }
    // Types the text key by key, as a keyboard does.
    static void type(QWidget *field, const QString &text)
    {
        for (const QChar ch : text) {
            // The character travels as the event's text and the key code is unknown, so this suits
            // text entry but not handlers that look for a certain key such as Enter.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field, &release);
        }
    }
    void shoot(QWidget *widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + QStringLiteral("/returns");
        // Creates the folder when it is missing, since saving an image doesn't create one. A
        // picture that can't be saved fails the test.
        QDir().mkpath(dir);
        EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }
    template<typename T>
    T *waitForTop()
    {
        // Stays null when no visible top-level widget of this type appears in time. No failure is
        // recorded here, so the caller has to check the pointer.
        T *found = nullptr;
        waitFor([&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *w = qobject_cast<T *>(top); w && w->isVisible())
                    found = w;
            }
            return found != nullptr;
        });
        return found;
    }

    ThemeController theme;
    // Owned by the window through its Qt parent. It is null until show has run, and each show
    // replaces it.
    Navigator *navigator = nullptr;
};

} // namespace norvale::test
