/*
 * Test support for stock counts: a till gains a count repository that works on the till's own
 * database, local store, locks and movement repository, plus a controller that the helpers drive
 * to completion. Counts are started and completed through the controller, and results are read
 * back from its state, the sync queue or the local movement records. The fixture stores products
 * on the till first and then copies them to the cloud, so both sides begin in agreement. A count
 * must be active before its lines are read, because those accessors dereference the session
 * without checking it.
 */
#pragma once

#include "features/inventory/inventory_till.h"

#include "features/inventory/application/inventory_count_controller.h"
#include "features/inventory/data/inventory_count_repository.h"
#include "features/inventory/data/inventory_local_records.h"

#include <memory>

namespace norvale::test {

// A till with its stock count repository and controller over its movements, as the application
// builds them; `reopen` stands for leaving the count screen and coming back.
struct CountTill : InventoryTill {
    // The pointers built from an empty shared_ptr<void> are aliases: they point at members of the
    // base till but own nothing, so dropping the repository never deletes them. The base is built
    // before `counts` and destroyed after it, which keeps the targets alive. Code that outlives
    // the till must not keep `counts`.
    CountTill(SharedCloud &cloud, const QString &uid)
        : InventoryTill(cloud, uid),
          counts(std::make_shared<InventoryCountRepository>(
              machine.database, *machine.local, *machine.sync, &machine.auth,
              std::shared_ptr<InventoryRepository>(std::shared_ptr<void>(), &inventory),
              std::shared_ptr<KeyedLock>(std::shared_ptr<void>(), &layers.locks()), ids,
              RepositoryEnvironment{&machine.clock, &machine.connectivity}))
    {
        reopen();
    }

    void reopen()
    {
        // The old controller goes before the new one is built; a plain assignment would have both
        // alive for a moment. The repository stays the same, so whatever the new controller knows
        // of a count comes from there.
        controller.reset();
        controller = std::make_unique<InventoryCountController>(
            InventoryCountController::Services{counts, &machine.clock});
    }
    const InventoryCountState &state() const { return controller->state(); }
    // Needs an active session. The reference must not be kept across reopen(), which destroys the
    // controller behind it.
    const InventoryCountSession &active() const { return *controller->state().activeSession; }
    // The active count's line of the product (and variant).
    InventoryCountItem line(const QString &productId, const std::optional<QString> &variantId = std::nullopt) const
    {
        for (const InventoryCountItem &item : active().items) {
            // Without a variant id only a line that has no variant matches, so a product counted
            // by variant needs the variant named.
            if (item.productId == productId && item.variantId == variantId)
                return item;
        }
        // A non-fatal failure: the test is marked failed but carries on with a default item.
        ADD_FAILURE() << "no line for " << productId.toStdString();
        return {};
    }
    QString start(const QString &name = QStringLiteral("جرد الشهر"))
    {
        const std::optional<QString> id = run(controller->startNewSession(name, QStringLiteral("owner1")));
        if (!id)
            ADD_FAILURE() << "the count did not start: " << state().error.value_or(QString()).toStdString();
        // An empty id means the count did not start, and the failure is already recorded with the
        // controller's error.
        return id.value_or(QString());
    }
    bool complete() { return run(controller->completeAndApplyAdjustments(QStringLiteral("owner1"))); }
    QList<SyncTransaction> queuedTo(const QString &collection)
    {
        QList<SyncTransaction> out;
        for (const SyncTransaction &t : queued()) {
            if (t.collection == collection)
                out.append(t);
        }
        return out;
    }
    QList<InventoryMovement> recounts()
    {
        QList<InventoryMovement> out;
        // Reads the same owner that start() and complete() use, from the local records, so no sync
        // is needed to see the recounts.
        for (const InventoryMovement &m : InventoryLocalRecords(*machine.local).getAllInventoryMovements(QStringLiteral("owner1"))) {
            if (m.type == InventoryMovementType::recount)
                out.append(m);
        }
        return out;
    }

    // Declared before the controller, so the controller is destroyed first.
    std::shared_ptr<InventoryCountRepository> counts;
    std::unique_ptr<InventoryCountController> controller;
};

class InventoryCountTest : public InventoryRepositoryTest {
protected:
    // A product without variants here and in the cloud, with the same stock and cost.
    void product(CountTill &till, const QString &id, int stock, double cost = 1000, QVariantMap extra = {})
    {
        stockedProduct(till, id, stock, cost);
        // The cloud copy is made from the product as the till stored it. `extra` then replaces or
        // adds fields in the cloud only, which lets a test make the two sides differ.
        QVariantMap fields = till.product(id)->toFirestore();
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            fields.insert(it.key(), it.value());
        seedProduct(id, fields);
    }
    // A product with variants v0, v1, ... here and in the cloud.
    void productWithVariantsEverywhere(CountTill &till, const QString &id, const QList<int> &stocks)
    {
        productWithVariants(till, id, stocks);
        seedProduct(id, till.product(id)->toFirestore());
        for (qsizetype i = 0; i < stocks.size(); ++i) {
            // Stocks {3, 0} for p1 give v0 with 3 and v1 with 0, with the skus p1-v0 and p1-v1.
            const QString v = u"v"_s + QString::number(i);
            const QVariantMap fields{{u"stock"_s, stocks[i]},
                                     {u"sku"_s, QString(id + u"-"_s + v)},
                                     {u"costPriceInPrimaryCurrency"_s, 500.0}};
            norvale::waitFor(cloud.trusted().set(productPath(id, u"variants/"_s + v), fields));
        }
    }
    double cloudStock(const QString &productId, const QString &below = {})
    {
        // A missing document or a missing stock field also reads as 0, so a 0 here does not prove
        // that the document exists.
        return cloudDoc(productPath(productId, below)).value_or(QVariantMap{}).value(u"stock"_s).toDouble();
    }
    QList<DocumentSnapshot> cloudDocs(const QString &collection)
    {
        return norvale::waitFor(cloud.trusted().get(
                                    CloudQuery::collection(QString(u"shops/"_s + kShop + u'/' + collection))))
            .docs();
    }
};

} // namespace norvale::test
