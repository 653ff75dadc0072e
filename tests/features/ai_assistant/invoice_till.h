/*
 * Extends the receiving till with variants, an in-memory photo store and an executor, so that a
 * test can save an invoice, make it fail at a chosen point and look at what was stored. The
 * executor's callbacks read the till's members at each call, which is how a test changes the
 * account, the role or the failing step after construction. Calls to save run to their end before
 * returning; the reading helpers then go to the local records rather than to the executor.
 * Comparing the text of everything() before and after a call shows whether it changed what that
 * text covers.
 */
#pragma once

// One till of a shop that saves read invoices: the receiving till (products, layers, movements,
// suppliers, orders, drawer) with the variant repository and a file store for photos, and the
// assistant's executor over them as the application assembles it, on the embedded backend.

#include "features/purchase_orders/receipt_till.h"

#include "core/cloud/cloud_file_store.h"
#include "core/base/app_error.h"
#include "features/ai_assistant/application/agent_action_executor.h"
#include "features/products/data/product_variant_repository.h"
#include "features/purchase_orders/application/purchase_order_controller.h"
#include "shared/features/access_sources.h"

#include <QHash>

#include <memory>

namespace norvale::test {

// Photos kept in memory; `failing` makes every upload fail as an unreachable store would.
class MemoryFileStore final : public CloudFileStore {
public:
    // Waits first, then checks `failing`, then stores. A test can therefore set `failing` while
    // the upload is waiting and still have it fail, and a failed upload leaves `objects` as it
    // was.
    QCoro::Task<CloudFileMetadata> putData(QString path, QByteArray bytes, QString contentType) override
    {
        if (slowOn)
            co_await slowOn->sleep(std::chrono::seconds(1));
        if (failing)
            throw AppError(u"store unreachable"_s, AppError::Kind::Network, u"unavailable"_s);
        // A second upload to the same path replaces the first.
        objects.insert(path, bytes);
        co_return CloudFileMetadata{path, contentType, bytes.size(), {}};
    }
    // Built from the path alone, so a link comes back even for a path that holds nothing.
    QCoro::Task<QUrl> downloadUrl(QString path) override { co_return QUrl(u"https://files.test/o/"_s + path); }
    // A path that holds nothing gives empty bytes rather than an error, and the size limit passed
    // in is not applied.
    QCoro::Task<QByteArray> getData(QString path, qint64) override { co_return objects.value(path); }
    // Answers for any path with size 0 and no content type, whatever was uploaded; only the
    // metadata returned by putData carries the real size.
    QCoro::Task<CloudFileMetadata> getMetadata(QString path) override { co_return CloudFileMetadata{path, {}, 0, {}}; }
    QCoro::Task<void> deleteObject(QString path) override
    {
        objects.remove(path);
        co_return;
    }

    bool failing = false;
    // An upload that takes a second of this clock: a save then waits with nothing written yet.
    Clock *slowOn = nullptr;
    QHash<QString, QByteArray> objects;
};

struct InvoiceTill : ReceiptTill {
    InvoiceTill(SharedCloud &cloud, const QString &uid)
        : ReceiptTill(cloud, uid),
          variants(std::make_shared<ProductVariantRepository>(machine.database, *machine.local, *machine.sync,
                                                              &machine.auth, ids, environment()))
    {
        shopSource.setShopState(ShopState::of(ShopAccess{shop, shop, {}}));
        AgentActionExecutor::Services s;
        s.products = [this] { return ProductLocalRecords(*machine.local).getAllProducts(shop); };
        s.shop = [this] { return shopSource.shopState(); };
        // Reads the source at each call, so the change made by cashier() counts for the saves
        // after it. The account below works the same way.
        s.employee = [this] { return employee.employeeState(); };
        s.account = [this] { return account; };
        s.clock = &machine.clock;
        s.productRepository = products;
        s.variants = variants;
        s.inventory = inventory;
        s.suppliers = suppliers;
        s.orders = orders;
        orderController = std::make_shared<PurchaseOrderController>(PurchaseOrderController::Services{
            orders, products, nullptr, [this] { return std::optional<QString>(shop); },
            [this] { return std::optional<QString>(shop); }, {}});
        s.orderController = [this] { return orderController; };
        // Points at the drawer repository that the base holds as a plain member. The empty owner
        // keeps the shared pointer from ever deleting it.
        s.cash = std::shared_ptr<CashDrawerRepository>(std::shared_ptr<void>(), &cash);
        s.files = &files;
        // Compares each step the executor reports with `failAt` as it stands then, and throws out
        // of the save at the one that matches. A test names the step after building the till and
        // can change it between saves.
        s.beforeInvoiceStep = [this](const QString &step) {
            if (step == failAt)
                throw AppError(u"injected failure at "_s + step);
        };
        executor = std::make_unique<AgentActionExecutor>(std::move(s));
    }

    // Drives the coroutine to its end; an exception thrown in the save comes out of this call.
    InvoiceSaveOutcome save(QList<InvoiceSaveRow> rows, std::optional<InvoicePurchaseContext> context)
    {
        return run(executor->saveInvoice(std::move(rows), std::move(context)));
    }
    // Empty when the save went through; the refusal's message otherwise.
    QString refusalOf(QList<InvoiceSaveRow> rows, std::optional<InvoicePurchaseContext> context)
    {
        // Only an AppError is turned into text. Another kind of exception passes through and fails
        // the test instead of being taken for a refusal.
        try {
            save(std::move(rows), std::move(context));
        } catch (const AppError &e) {
            return e.message();
        }
        return {};
    }
    CashDrawerSession openDrawer() { return run(cash.openSession(shop, shop, 0)); }
    // Changes both the account and the role, since the executor asks for them separately. Before
    // this call the account is the shop's own id and there is no employee record.
    void cashier()
    {
        account = u"cashier-1"_s;
        employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s, shop));
    }
    // Reads the local records afresh; when several products share the name, the first in their
    // order is returned.
    std::optional<Product> productNamed(const QString &name)
    {
        for (const Product &p : ProductLocalRecords(*machine.local).getAllProducts(shop)) {
            if (p.name == name)
                return p;
        }
        return std::nullopt;
    }
    QList<Supplier> storedSuppliers()
    {
        QList<Supplier> out;
        // The id is passed to fromMap apart from the map, so it is taken out of the stored record
        // here.
        for (const QVariantMap &m : machine.local->getAllSuppliers(shop))
            out.append(Supplier::fromMap(m, m.value(u"id"_s).toString()));
        return out;
    }
    QList<CashMovement> purchasePayments()
    {
        QList<CashMovement> out;
        const std::shared_ptr<Box> box = machine.local->box(u"cash_movements"_s);
        for (const QString &key : box->keys()) {
            // The box key serves as the movement's id.
            const CashMovement m = CashMovement::fromMap(box->get(key).toMap(), key);
            // Opening a drawer or selling may leave other movements in the same box; only payments
            // for purchases are counted.
            if (m.type == CashMovementType::purchasePayment)
                out.append(m);
        }
        return out;
    }
    // Everything a save may write: products, variants, layers, movements, suppliers, orders,
    // drawer movements and the queue.
    QString everything()
    {
        // Starts from the base's footprint and adds what it is extended by here: variants per
        // product, name and debt of each supplier, and the number of purchase payments. Variants
        // and payments go in as counts, so an edit that keeps the count does not show in those
        // lines.
        QStringList out{footprint()};
        for (const Product &p : ProductLocalRecords(*machine.local).getAllProducts(shop))
            out.append(u"variants "_s + QString::number(machine.local->getProductVariants(shop, *p.id).size()));
        for (const Supplier &s : storedSuppliers())
            out.append(u"supplier "_s + s.name + u' ' + QString::number(s.debtInPrimaryCurrency));
        out.append(u"payments "_s + QString::number(purchasePayments().size()));
        return out.join(u'\n');
    }

    std::shared_ptr<ProductVariantRepository> variants;
    std::shared_ptr<PurchaseOrderController> orderController;
    MemoryFileStore files;
    ManualShopSource shopSource;
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    // The base is built before the members, so its shop id can be used here.
    std::optional<QString> account = shop;
    QString failAt;
    // Declared last and so destroyed first, while the members its callbacks and pointers refer to
    // still exist.
    std::unique_ptr<AgentActionExecutor> executor;
};

} // namespace norvale::test
