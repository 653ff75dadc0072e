#pragma once

#include "core/providers/provider_container.h"
#include "features/pos/domain/cart_item.h"
#include "features/returns/domain/return_transaction.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CashDrawerRepository;
class ClientRepository;
class Clock;
class CloudAuth;
class LocalStorageService;
class ReturnRepository;
class SagaScope;
class SalesRepository;

// The return being prepared: the sale it comes from, the lines chosen (one copy of a sale line per
// line, its quantity the quantity to return), the refund shown and the notes.
struct ReturnState {
    bool isLoading = false;
    bool isSuccess = false;
    std::optional<QString> error;
    std::optional<Sale> originalSale;
    QList<CartItem> itemsToReturn;
    double totalRefundAmount = 0;
    RefundMethod refundMethod = RefundMethod::cash;
    QString notes;
    bool isRefundAmountManuallyEdited = false;

    struct Changes {
        std::optional<QString> error;  // none: the error is cleared
        std::optional<bool> isLoading;
        std::optional<bool> isRefundAmountManuallyEdited;
        std::optional<bool> isSuccess;
        std::optional<QList<CartItem>> itemsToReturn;
        std::optional<QString> notes;
        std::optional<double> totalRefundAmount;
    };
    // Every field not given keeps its value, except `error`, which is cleared when not given; the
    // refund method stays cash and the sale is never changed.
    ReturnState copyWith(const Changes &changes) const;
};

// Holds the return prepared on the return screen and, on confirmation, books it in one saga
// labelled with its id: the return record, the stock and cost layers given back, the sale's
// update and the settlement (the part taken off the client's debt and the part paid from the open
// drawer session). Nothing is written before the commit, so a failure anywhere leaves nothing and
// the same confirmation can be made again. The stock lock's keys of every product the return
// touches are held from before the first local read to the commit.
class ReturnController final : public QObject {
    Q_OBJECT
public:
    static inline const QString kNotAllowed = QStringLiteral("غير مصرح لك بمعالجة المرتجعات — سجّل دخول مدير.");
    static inline const QString kNoUser = QStringLiteral("User session not found. Please sign in again.");
    static inline const QString kNoShop = QStringLiteral("Shop not loaded yet. Please try again.");
    static inline const QString kNoSale = QStringLiteral("Original sale not found for this return.");
    static inline const QString kReturnsElsewhere =
        QStringLiteral("على هذه الفاتورة مرتجعات من جهاز آخر لم تصل بعد — اتصل بالإنترنت وحاول مرة ثانية.");
    static inline const QString kNoRate = QStringLiteral("سعر صرف الدولار غير معروف لهذه الفاتورة — حدّث سعر الصرف وحاول مرة ثانية.");
    static inline const QString kNothingToReturn = QStringLiteral("اختر كمية للإرجاع أولاً.");
    static inline const QString kInvalidAmount = QStringLiteral("مبلغ الإرجاع غير صحيح.");
    // Followed by the line's name and what is left of it: "... «قميص (أحمر)» (1)."
    static inline const QString kAboveRemaining = QStringLiteral("الكمية المرتجعة أكبر من المتبقّي من");
    static inline const QString kDebtNotesPrefix = QStringLiteral("Return adjustment for sale #");
    static inline const QString kCashReasonPrefix = QStringLiteral("Return for sale #");

    struct Services {
        std::shared_ptr<ReturnRepository> returns;
        std::shared_ptr<SalesRepository> sales;
        std::shared_ptr<CashDrawerRepository> cashDrawer;
        std::shared_ptr<ClientRepository> clients;
        LocalStorageService *local = nullptr;
        Clock *clock = nullptr;
        CloudAuth *auth = nullptr;
        // The current shop's id; none while it loads, after a failure and without a shop.
        std::function<std::optional<QString>()> currentShopId;
        // Whether the signed-in account may process returns; none: it may not.
        std::function<bool()> canProcessReturns;
        // The shop's dollar rate now, for a dollar sale stored without its own; none while unknown.
        std::function<std::optional<double>()> exchangeRate;
        // Has the open session's figures read again after a return.
        std::function<void()> refreshSession;
        // Runs before each step of a confirmation ("layers <n>", "record", "movement <n>",
        // "sale update", "debt payment", "refund movement", "commit") with the return's saga: a
        // diagnostics and fault-injection point. A throw there fails the confirmation at that step.
        std::function<void(const QString &step, SagaScope &saga)> beforeStep;
    };

    static Services applicationServices(ProviderContainer &container);

    explicit ReturnController(Services services, QObject *parent = nullptr);
    ~ReturnController() override;

    const ReturnState &state() const { return m_state; }

    // Starts a new return of `sale`: the initial state with that sale.
    void setOriginalSale(const Sale &sale);
    // Sets the quantity to return of one sale line, named by the cart's identity of a line
    // (product, variant, tier, currency); 0 or less takes it out of the selection. Without a sale
    // nothing happens; a line the sale does not hold throws. The refund follows the selection
    // until it was typed by hand.
    void updateReturnQuantity(const CartItem &line, double quantity);
    void setManualRefundAmount(double amount);
    void setNotes(const QString &notes);

    // Books the return; true on success. While one runs another call does nothing and answers
    // false. Every refusal and failure lands in the state's error with nothing written.
    QCoro::Task<bool> processReturn();

    // The refund of a selection in dinars: each selected line's net unit price (its price less its
    // discount per unit, never below 0; a dollar line at the sale's stored rate, else the shop's
    // rate now) times the quantity, less that value's share of the sale's cart discount.
    double _calculateAccurateRefundTotalIQD(const QList<CartItem> &selection, const Sale &sale) const;

    // How a refund of `refund` dinars of the sale would be settled now, by the rule a confirmation
    // books it with: what the sale still owes (less the debt parts of its earlier returns here),
    // up to the client's debt on this machine, comes off the debt; the rest is paid from the drawer.
    struct Settlement {
        double toDebt = 0;
        double inCash = 0;
    };
    Settlement settlementOf(const Sale &sale, double refund) const;
    static Settlement settle(double refund, const Sale &sale, double debtPartsBefore, std::optional<double> clientDebt);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(ReturnState state);
    void _refreshCashDrawerSession();
    std::optional<double> rateOf(const Sale &sale) const;
    QCoro::Task<void> runReturn(Sale sale, QString shopId, QString uid);
    void step(const QString &name, SagaScope &saga) const;

    Services m_services;
    ReturnState m_state;
};

// Lives as long as the application: the return being prepared outlives its screens.
extern const Provider<ReturnController> returnControllerProvider;

} // namespace norvale
