#pragma once

#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "features/purchase_orders/domain/purchase_order.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class ExchangeRateRepository;
class ProductRepository;
class PurchaseOrderRepository;
class SagaScope;

// Where the last save or receipt stands: idle or done, running, or refused with its message.
struct PurchaseOrderControllerState {
    bool isLoading = false;
    std::optional<QString> error;
};

// The screens' way to save an order and to receive goods. Saving fixes a dollar order's dinar
// figures at the shop's own rate; receiving checks the quantities against the stored order and
// books the receipt with its price changes in one saga, so prices change only with the goods.
class PurchaseOrderController final : public QObject {
    Q_OBJECT
public:
    static inline const QString kNoShop = QStringLiteral("المستخدم غير مسجل الدخول");
    static inline const QString kNoRate =
        QStringLiteral("لم يُحدَّد سعر صرف الدولار لهذا المتجر — اكتب سعر الصرف في الإعدادات ثم احفظ الطلب.");
    static inline const QString kMissingIds = QStringLiteral("User, Shop, or Order ID is missing.");
    static inline const QString kNoStoredOrder =
        QStringLiteral("Failed to fetch the authoritative purchase order from local storage.");
    static inline const QString kBusy = QStringLiteral("عملية سابقة لم تنتهِ بعد — انتظر لحظة.");

    struct Services {
        std::shared_ptr<PurchaseOrderRepository> orders;
        std::shared_ptr<ProductRepository> products;
        std::shared_ptr<ExchangeRateRepository> rates;
        // The current shop's id; none while it loads, after a failure and without a shop.
        std::function<std::optional<QString>()> currentShopId;
        // The signed-in user's id; none when signed out.
        std::function<std::optional<QString>()> currentUserId;
        // Runs before each step of a receipt ("prices", the repository's steps, "commit") with
        // the receipt's saga open: a diagnostics and fault-injection point.
        std::function<void(const QString &step)> beforeStep;
    };
    static Services applicationServices(ProviderContainer &container);
    explicit PurchaseOrderController(Services services, QObject *parent = nullptr);

    const PurchaseOrderControllerState &state() const { return m_state; }
    bool isBusy() const { return m_busy; }

    // Adds an order without id (numbered, its supplier charged) or updates one with its id. A
    // dollar order is priced at the rate it holds when it is an edit that holds one, else at the
    // shop's own rate of the day; without one (only the stand-in of 1500, or a stored 0) it is
    // refused with kNoRate and nothing stored. Within a caller's saga the order and its debt are
    // staged there (a new order under `documentId` when given, its number still generated), and
    // a refusal or failure reaches the caller as it was raised, besides the state's error.
    QCoro::Task<bool> upsertPurchaseOrder(PurchaseOrder order, SagaScope *saga = nullptr,
                                          std::optional<QString> documentId = std::nullopt);
    // Books the quantities (by line key) with their batch numbers, expiry dates and price
    // changes (product id -> "retailPrice", "wholesalePrice", "vipPrice"). A quantity above what
    // remains of its key's lines in the stored order is refused with the screen's own message.
    // Any refusal or failure lands in the state's error with nothing written. A call while one
    // runs does nothing and answers false.
    QCoro::Task<bool> receiveItems(PurchaseOrder order, QMap<QString, int> receivedQuantities,
                                   QMap<QString, QString> batchNumbers, QMap<QString, Timestamp> expiryDates,
                                   std::optional<QMap<QString, QVariantMap>> priceUpdates);
    // Stages the three dinar tier prices of each product in the receipt's saga.
    QCoro::Task<void> _updateProductPrices(QString shopId, QMap<QString, QVariantMap> priceUpdates, SagaScope &saga);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(PurchaseOrderControllerState state);
    void step(const QString &name) const;

    Services m_services;
    PurchaseOrderControllerState m_state;
    bool m_busy = false;
};

// A controller per current shop: a change of shop gives a new one.
extern const Provider<PurchaseOrderController> purchaseOrderControllerProvider;

} // namespace norvale
