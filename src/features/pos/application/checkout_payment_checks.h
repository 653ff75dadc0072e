#pragma once

#include "core/providers/provider_container.h"
#include "features/pos/application/cart_state.h"
#include "features/pos/domain/cart_item.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

namespace norvale {

class CostLayerRepository;
class InventoryRepository;
class PosExchangeRate;

// What the cost check found in a cart.
struct CheckoutCostFindings {
    // Lines completion will cost from their own recorded purchase price, no layer with stock
    // giving a cost: the owner's warning names them (display name, variant in brackets).
    QStringList notedLines;
    // Completion's own refusal of the first line with no cost at all; the road stops with it
    // before any dialog, whoever sells.
    std::optional<QString> refusal;
};

// The checkout's look at what each line will cost, judged as completion costs it, so the warning
// never promises what the sale will not do. A bundle line is costed by completion through its
// components and is never looked at under its own id.
class CheckoutCostCheck {
public:
    static inline const QString kWarningTitle = QStringLiteral("تحذير: لا يوجد سعر تكلفة");
    static inline const QString kWarningCancel = QStringLiteral("إلغاء");
    static inline const QString kWarningContinue = QStringLiteral("متابعة");

    struct Services {
        std::shared_ptr<CostLayerRepository> costLayers;
        std::shared_ptr<InventoryRepository> inventory;

        // The container's cost layers and inventory.
        static Services of(ProviderContainer &container);
    };

    explicit CheckoutCostCheck(Services services);

    // One look at the cost layers per line, in cart order, one after another. Nothing is asked
    // without a shop id.
    QCoro::Task<CheckoutCostFindings> check(QString shopId, QList<CartItem> lines) const;

    // The warning's text over the noted lines' names.
    static QString warningText(const QStringList &names);
    // Only the owner is warned: the account's record says owner, or it has no record and owns the
    // shop. Unknown while loading or failed: no warning.
    static bool warnsOwner(const EmployeeState &employee, const std::optional<QString> &accountId,
                           const ShopState &shop);
    // The same over the container's shop, employee record and signed-in account.
    static bool warnsOwner(ProviderContainer &container);

private:
    Services m_services;
};

// The dollar-rate check: a cart with a dollar line is not paid while the rate is not the shop's
// own; the answer is the text the cashier is shown. A dinar-only cart always passes.
struct CheckoutRateCheck {
    static inline const QString kNoShopRate =
        QStringLiteral("ما محمّل سعر صرف الدولار مال المحل. ثبّت سعر الصرف من الإعدادات قبل ما تبيع بالدولار.");

    static bool hasDollarLines(const CartState &cart);
    static std::optional<QString> refusal(const CartState &cart, const PosExchangeRate &rate);
    static std::optional<QString> refusal(const CartState &cart, bool isShopRate);
};

// What the cashier reads when a road fails: completion's Arabic message as it stands (a leading
// "Exception:" and the blanks after it taken off), the mapped message of a network or cloud
// failure, and the road's fallback for an English programming error or an empty text.
struct CheckoutFailure {
    // The checkout screen's.
    static inline const QString kPaymentFailed =
        QStringLiteral("صار خطأ وقت الدفع — تأكد من المعلومات وجرب مرة ثانية");
    // The one-tap sale's.
    static inline const QString kFastSaleFailed = QStringLiteral("ما اشتغلت — جرب مرة ثانية");
    // The installment sale's, on either road.
    static inline const QString kInstallmentFailed = QStringLiteral("عذراً، لم تكتمل عملية التقسيط. جرب مرة ثانية.");

    static QString text(const std::exception_ptr &error, const QString &fallback);
    static QString text(const std::exception &error, const QString &fallback);
};

} // namespace norvale
