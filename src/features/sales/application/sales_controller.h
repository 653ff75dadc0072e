#pragma once

#include "core/base/app_error.h"
#include "core/providers/provider_container.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/installments/domain/installment_plan.h"
#include "features/loyalty/domain/loyalty_account.h"
#include "features/pos/domain/cart_item.h"
#include "features/sales/domain/sale.h"
#include "features/shop_setup/domain/shop.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace norvale {

class CartNotifier;
class CashDrawerRepository;
class ClientRepository;
class Clock;
class CloudAuth;
class CostLayerRepository;
class InstallmentService;
class InventoryRepository;
class LocalStorageService;
class LoyaltyController;
class SagaScope;
class SalesRepository;
class SerialNumberRepository;

// The states of sale completion. Two errors are equal when their texts are; any other state
// equals every state of its own kind (the sale a success holds takes no part).
struct SalesInitial {
    friend bool operator==(const SalesInitial &, const SalesInitial &) { return true; }
};
struct SalesLoading {
    friend bool operator==(const SalesLoading &, const SalesLoading &) { return true; }
};
struct SalesSuccess {
    Sale sale;
    friend bool operator==(const SalesSuccess &, const SalesSuccess &) { return true; }
};
struct SalesError {
    QString message;
    friend bool operator==(const SalesError &, const SalesError &) = default;
};
using SalesState = std::variant<SalesInitial, SalesLoading, SalesSuccess, SalesError>;

// A plain line without any cost: neither its layers nor its own cost price say what it cost.
class NoCostBasisException : public AppError {
public:
    explicit NoCostBasisException(const QString &lineName);
};

// A payment on the client's old debt taken with the sale: booked in the sale's own commit by the
// clients' payment operation (its scope form), in the open drawer session when `intoDrawer`.
struct SaleDebtPayment {
    double amount = 0;      // whole dinars, above 0, at most the client's debt
    bool intoDrawer = true; // cash (and a split's cash): a drawer movement; card/transfer: none
};

// One checkout as the point-of-sale screens hand it over: the cart's lines, the checkout total in
// dinars, the amount received (at most the total) with its payment entries, and what the checkout
// does with the sale: the installment plan of the unpaid remainder, the loyalty points it earns
// and the points the cart holds as its discount. All of it lands in the sale's one commit.
struct SaleCompletionRequest {
    std::optional<QString> clientId;
    QList<QVariantMap> paymentMethods;
    QList<CartItem> items;
    double total = 0;
    double paid = 0;
    // Its sale and shop ids are the recorded sale's, whatever they hold here.
    std::optional<InstallmentSaleTerms> installmentTerms;
    std::optional<int> loyaltyAwardPoints;
    std::optional<LoyaltyRedemption> loyaltyRedemption;
    // What the client paid above the total, up to the old debt, as a payment on that debt. The
    // entries and `paid` stay the sale's own: the debt payment books its own drawer movement.
    std::optional<SaleDebtPayment> debtPayment;
};

// The back end of every checkout at the counter. completeSale checks the request and the stock,
// costs every line, builds the sale and records it with everything it changes (cost layers, stock,
// serial numbers, the drawer's cash and card, the client's debt, the plan, the points) as one
// saga: nothing is written before its commit, and a failure anywhere leaves nothing written and
// nothing queued. The stock lock's keys of every product the sale touches are held from before the
// stock check to the commit, so the check, the costing and the consumption see one stock, and a
// second sale of the same goods on this machine waits for the first.
class SalesController final : public QObject {
    Q_OBJECT
public:
    static inline const QString kNoShop = QStringLiteral("تفاصيل المتجر غير متاحة حالياً.");
    static inline const QString kNotSignedIn = QStringLiteral("المستخدم غير مصرح له.");
    static inline const QString kEmptyCart = QStringLiteral("لا يمكن إتمام البيع مع سلة فارغة.");
    static inline const QString kRedemptionFailed = QStringLiteral("تعذّر خصم نقاط الولاء لهذا البيع — حاول مرة ثانية.");
    static inline const QString kDebtPaymentNeedsClient =
        QStringLiteral("لا يمكن تسجيل دفعة الدين السابق بدون اختيار العميل.");
    static inline const QString kDebtPaymentInvalid = QStringLiteral("مبلغ دفعة الدين السابق غير صحيح.");
    static inline const QString kDebtPaymentClientUnknown =
        QStringLiteral("لا يمكن تسجيل دفعة الدين السابق: العميل غير موجود على هذا الجهاز.");
    // Followed by the payment and the client's debt: "... (3000) أكبر من دين العميل (2000)."
    static inline const QString kDebtPaymentAboveDebt = QStringLiteral("مبلغ دفعة الدين السابق");
    // The debt payment's notes and drawer reason: this prefix and the sale id in upper case.
    static inline const QString kDebtPaymentNotesPrefix = QStringLiteral("دفعة دين سابق مع فاتورة ");
    static inline const QString kVoidNotAllowed = QStringLiteral("غير مصرح لك بإلغاء الفاتورة — سجّل دخول مدير.");
    static inline const QString kVoidMissingData = QStringLiteral("تعذّر إلغاء الفاتورة — بيانات ناقصة");
    static inline const QString kVoidHasReturns =
        QStringLiteral("لا يمكن إلغاء فاتورة عليها مرتجعات — أرجِع الكمية المتبقّية بدلاً من الإلغاء.");
    static inline const QString kVoidLoyaltyFailed =
        QStringLiteral("تعذّر استرجاع نقاط الولاء لهذه الفاتورة — حاول مرة ثانية.");
    // The refund movement's reason: this prefix and the sale id in upper case.
    static inline const QString kVoidReasonPrefix = QStringLiteral("إلغاء فاتورة ");

    struct Services {
        std::shared_ptr<SalesRepository> sales;
        std::shared_ptr<CostLayerRepository> costLayers;
        std::shared_ptr<InventoryRepository> inventory;
        std::shared_ptr<ClientRepository> clients;
        std::shared_ptr<CashDrawerRepository> cashDrawer;
        std::shared_ptr<SerialNumberRepository> serials;
        std::shared_ptr<InstallmentService> installments;
        std::shared_ptr<LoyaltyController> loyalty;
        LocalStorageService *local = nullptr;
        Clock *clock = nullptr;
        CloudAuth *auth = nullptr;
        // The loaded shop; none while it loads, after a failure and without a shop.
        std::function<std::optional<Shop>()> currentShop;
        // The shop's dollar rate in dinars; none while none is loaded.
        std::function<std::optional<double>()> exchangeRate;
        // The cart whose discounts the sale records and which a recorded sale empties.
        QPointer<CartNotifier> cart;
        // Runs before each step of a completion with the step's name ("stock", "cost", "record",
        // "serials", "cash", "card", "debt payment", "debt", "plan", "loyalty", "commit") and the
        // sale's saga, and of a void ("refund", "debt reversal", "serials back", "loyalty back",
        // "redemption back", "plan cancel", "delete", "void commit") with the void's: a
        // diagnostics and fault-injection point. A throw there fails the completion or the void at
        // that step.
        std::function<void(const QString &step, SagaScope &saga)> beforeStep;
        // Whether the signed-in account may void sales in the current shop; none: it may not.
        std::function<bool()> canVoidSales;
    };

    // The services as the application assembles them from its container (no beforeStep).
    static Services applicationServices(ProviderContainer &container);

    explicit SalesController(Services services, QObject *parent = nullptr);
    ~SalesController() override;

    const SalesState &state() const { return m_state; }
    bool isCompleting() const { return m_completing; }

    // Records the checkout as one sale and answers it with its id; on success the state is
    // SalesSuccess and the cart is empty. A failure sets SalesError with its text, leaves the cart
    // as it was, writes nothing and reaches the caller. While a completion runs, another call does
    // nothing and answers none: a double press records one sale.
    QCoro::Task<std::optional<Sale>> completeSale(SaleCompletionRequest request);

    // One sale of the current shop by id: this machine's copy at once, else none while the
    // cloud's copy is fetched behind it. None while the shop loads or without one.
    QCoro::Task<std::optional<Sale>> getSaleById(QString saleId);

    // Voids a recorded sale without returns: the cash it brought into the drawer paid out once
    // (a refundPayment of the session now open, reason kVoidReasonPrefix and the upper-case id;
    // the card part is not paid out), the client's debt from it reversed, its serial-tracked
    // units back in stock, its loyalty award taken back and the points it redeemed given back, a
    // plan made from it cancelled without a write-off, and the sale deleted with its stock and
    // cost layers given back: all of it one saga, so a failure anywhere leaves nothing written.
    // The refusals, in this order and before anything is written: kVoidNotAllowed before anything
    // at all is read; kVoidMissingData without a loaded shop, a signed-in account or a sale id;
    // kVoidHasReturns for a sale with returns here or on the server (no server copy, offline say,
    // lets the void go on); cash to pay out and no open session: ClientRepository::kNoOpenSession,
    // which the session prompt answers. A sale this machine no longer holds (voided already)
    // applies nothing, and a second call while a void of the same sale runs does nothing. The
    // state is left as it is.
    QCoro::Task<void> voidSale(Sale sale);

Q_SIGNALS:
    void stateChanged();

private:
    struct Payments {
        double cash = 0;
        double card = 0;
        bool cashTaken = false;
        bool cardTaken = false;
    };

    QCoro::Task<Sale> runCompletion(SaleCompletionRequest request, Shop shop, QString uid, QString displayName);
    void step(const QString &name, SagaScope &saga) const;
    // Refuses, naming the line, what the shop can't sell: a line of no whole unit, and (with
    // negative stock off) more of a product or variant than it holds, summed over every line and
    // bundle component that takes it.
    void checkStock(const Shop &shop, const QList<CartItem> &items) const;
    // The line's cost and its audit entry.
    QCoro::Task<std::pair<double, QVariantMap>> costLine(CartItem line, QString shopId) const;
    static Payments sumPayments(const QList<QVariantMap> &entries);
    // The sale's cash or card in the drawer session, with the session's totals.
    void bookDrawerPayment(SagaScope &saga, const QString &sessionId, const QString &shopId, const QString &uid,
                           const QString &saleId, CashMovementType type, double amount, const QString &reason) const;
    // Refuses, before anything is written, an old-debt payment the client can't make: none chosen
    // or not held here, an amount not above 0 or not finite, or above the client's debt.
    void checkDebtPayment(const SaleDebtPayment &payment, const std::optional<QString> &clientId,
                          const QString &shopId) const;
    void bookDebt(SagaScope &saga, const QString &clientId, const QString &saleId, const QString &shopId, double paid,
                  double due, double total) const;
    void setState(SalesState state);
    // The void after its refusals of rights and data: the returns on the server, then the saga.
    QCoro::Task<void> runVoidChecked(Sale sale, QString shopId, QString uid);
    // The void's writes, staged in its saga, with the stock keys of the sale's products held.
    QCoro::Task<void> runVoid(Sale sale, QString shopId, QString uid, SagaScope &saga);
    // The sale's debt taken off the client: in the device's copy with the cloud's decrement, or,
    // for a client this machine doesn't hold, the cloud's decrement alone under the same queue id.
    void reverseDebt(SagaScope &saga, const QString &clientId, const QString &saleId, const QString &shopId,
                     double due) const;

    Services m_services;
    SalesState m_state = SalesInitial{};
    bool m_completing = false;
    // The sales being voided: a double press voids once.
    QSet<QString> m_voiding;
};

// Over the container's repositories, the installment service, the loyalty controller, the current
// shop, the exchange rate, the cart and the sign-in.
extern const Provider<SalesController> salesControllerProvider;

} // namespace norvale
