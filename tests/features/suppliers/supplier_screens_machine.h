/*
 * Builds a window with a page stack around one supplier screen, and seeds and reads the local
 * store that the screen works on. A test stores suppliers and orders first, then passes services()
 * to the screen it builds in show(), drives it with clicks or typeInto(), and checks both the
 * widgets and the stored records. The store, the clock and the window come from the base fixture;
 * the theme, the navigator and the list of opened orders are kept here. Coroutines are run to
 * their end with run(), so the test bodies stay ordinary functions.
 */
#pragma once

// The owner's shop of the drawer screens with suppliers and their purchase orders stored, and the
// helpers the supplier screens' tests share: the screens inside the application's page stack,
// their services over the application's providers, dialogs, the toast and screenshots.

#include "features/dashboard/drawer_screens_machine.h"

#include "core/base/async.h"
#include "core/routing/navigator.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/suppliers/data/supplier_repository.h"
#include "features/suppliers/presentation/supplier_screens_services.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/app_toast.h"
#include "support/screen_walker.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace norvale::test {

class SupplierScreensMachine : public DrawerScreensMachine {
protected:
    void TearDown() override
    {
        // The controller must let go of the window before the base tears down, so that it does not
        // go on following a widget that is being deleted.
        theme.follow(nullptr);
        DrawerScreensMachine::TearDown();
    }

    SupplierScreensServices services()
    {
        SupplierScreensServices s = SupplierScreensServices::from(container(), ownerAccess().shop, ownerAccess().employee,
                                                                  ownerAccess().account);
        // A plain label stands in for the order page and each order asked for is noted, so a test
        // can tell which order was opened without building that page. The function captures the
        // fixture and must not be called after it is gone.
        s.orderDetailPage = [this](PurchaseOrder order, QWidget *parent) -> QWidget * {
            openedOrders.append(order);
            auto *page = new QLabel(u"تفاصيل الطلب"_s, parent);
            page->setObjectName(u"orderDetailStandIn"_s);
            return page;
        };
        return s;
    }

    Supplier saveSupplier(const QString &id, const QString &name, double debt, std::optional<QString> phone = std::nullopt)
    {
        Supplier s;
        s.id = id;
        s.name = name;
        s.phoneNumber = std::move(phone);
        s.debtInPrimaryCurrency = debt;
        // The total never goes below zero, though the debt itself may: a debt of -200, a credit,
        // is stored with a total of 0.
        s.totalDebtInPrimaryCurrency = std::max(0.0, debt);
        s.updatedAt = clock.now();
        // Written straight to the local store in the record's local form, without going through
        // the supplier repository.
        machine.local->saveSupplier(ownerUid, s.toMap());
        return s;
    }
    // The supplier must be stored already: the result of the lookup is dereferenced without a
    // check.
    Supplier stored(const QString &id) { return Supplier::fromMap(*machine.local->getSupplier(ownerUid, id), id); }
    // Stores an order dated minutesAgo before the fixture's clock, so 90 gives an order of an hour
    // and a half ago. Larger values are older, which lets a test set the order of a list. The
    // supplier's id also serves as the supplier's name.
    PurchaseOrder saveOrder(const QString &id, const QString &supplierId, double total, double paid,
                            PurchaseOrderStatus status = PurchaseOrderStatus::pending, qint64 minutesAgo = 0,
                            QList<PurchaseOrderItem> lines = {})
    {
        PurchaseOrder o;
        o.id = id;
        o.orderNumber = u"PO-"_s + id;
        o.supplierId = supplierId;
        o.supplierName = supplierId;
        o.shopId = ownerUid;
        o.status = status;
        o.totalAmount = total;
        o.totalInPrimaryCurrency = total;
        o.paidInPrimaryCurrency = paid;
        o.orderDate = Timestamp::fromMillis(clock.now().toMillis() - minutesAgo * 60'000);
        o.createdAt = o.orderDate;
        o.updatedAt = o.orderDate;
        // The default line agrees with the total: 10 pieces at a tenth of it, so an order of 1000
        // gets 10 pieces at 100.
        if (lines.isEmpty()) {
            PurchaseOrderItem line;
            line.productId = u"p1"_s;
            line.productName = u"شاي محمود"_s;
            line.quantity = 10;
            line.costPriceInPrimaryCurrency = total / 10;
            line.costPriceInTransactionCurrency = total / 10;
            lines.append(line);
        }
        o.items = lines;
        // The entry is the cloud form with the id set in it, so that the stored map names its own
        // order.
        QVariantMap entry = o.toFirestore();
        entry.insert(u"id"_s, id);
        machine.local->savePurchaseOrder(ownerUid, entry);
        return o;
    }
    PurchaseOrder storedOrder(const QString &id)
    {
        return *container().read(purchaseOrderRepositoryProvider)->storedOrder(ownerUid, id);
    }
    // Reads the cash movements from the store and not from a screen, so a test learns what was
    // really written. Other kinds of movement are left out.
    QList<CashMovement> supplierPayments()
    {
        QList<CashMovement> out;
        for (const CashMovement &m : CashDrawerLocalRecords(*machine.local).getAllCashMovements(ownerUid)) {
            if (m.type == CashMovementType::purchasePayment)
                out.append(m);
        }
        return out;
    }
    std::optional<CashDrawerSession> openSessionOfShop()
    {
        return CashDrawerLocalRecords(*machine.local).getCurrentOpenSession(ownerUid);
    }
    QString openSession()
    {
        return *run(container().read(cashDrawerRepositoryProvider)->openSession(ownerUid, ownerUid, 0)).id;
    }

    // The page built by `make` at the root of the application's page stack.
    template<typename Screen>
    Screen *show(const std::function<QWidget *(QWidget *)> &make, QSize size = {1280, 800})
    {
        // Replacing the window deletes the one before it with its pages, so pointers from an
        // earlier call must not be used after this.
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(size);
        theme.follow(window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        QWidget *built = make(navigator);
        navigator->setRoot(built);
        window->show();
        settle();
        // An unchecked cast: Screen has to be the type that make really builds.
        return static_cast<Screen *>(built);
    }

    // Waits until the task has delivered its value. The result is held by shared pointer, so a
    // task that ends after the wait was given up still writes into living memory.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        auto result = std::make_shared<std::optional<T>>();
        // The lambda captures nothing and takes the task and the result as parameters. A coroutine
        // keeps its parameters in its own frame, while captures would die with the lambda when
        // run() returns.
        auto wrap = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> r) -> QCoro::Task<void> {
            *r = co_await std::move(t);
        };
        startDetached(wrap(std::move(task), result), QStringLiteral("task under test"));
        EXPECT_TRUE(waitFor([&] { return result->has_value(); }));
        // After a wait that ran out, the test has already failed. The default value only lets the
        // caller go on, so T must be default constructible.
        return result->has_value() ? std::move(**result) : T{};
    }

    void run(QCoro::Task<void> task)
    {
        auto done = std::make_shared<bool>(false);
        auto wrap = [](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
            // The flag is set only after the awaited task has returned, so a task that throws
            // never counts as done.
            co_await std::move(t);
            *d = true;
        };
        startDetached(wrap(std::move(task), done), QStringLiteral("screen task under test"));
        EXPECT_TRUE(waitFor([&] { return *done; }));
    }

    // Types the text key by key, as a keyboard does (Arabic letters included).
    static void typeInto(QWidget *field, const QString &text)
    {
        // Unlike setText, key events pass through a line edit's validator. The key code is unknown
        // on purpose, since the field takes the character from the event's text.
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field, &release);
        }
    }

    QString toast() { return window ? AppToast::of(window.get())->message() : QString(); }
    void shoot(QWidget *widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + QStringLiteral("/suppliers");
        // The folder is made when needed, since saving an image does not create it. An image that
        // can't be written fails the test.
        QDir().mkpath(dir);
        EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }
    template<typename T>
    T *waitForTop()
    {
        T *found = nullptr;
        // The outcome of the wait is not checked here: the caller gets null when no visible window
        // of the type turned up, and has to assert on it. If several fit, the last one found is
        // returned.
        waitFor([&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *w = qobject_cast<T *>(top); w && w->isVisible())
                    found = w;
            }
            return found != nullptr;
        });
        return found;
    }
    // Null when there is no page stack yet or its top page is of another type, which makes it
    // usable as the condition of a wait.
    template<typename T>
    T *top()
    {
        return navigator ? qobject_cast<T *>(navigator->topPage()) : nullptr;
    }

    ThemeController theme;
    // Owned by the window, so it is valid only as long as that window lives.
    Navigator *navigator = nullptr;
    QList<PurchaseOrder> openedOrders;
};

} // namespace norvale::test
