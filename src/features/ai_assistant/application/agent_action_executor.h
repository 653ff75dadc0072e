#pragma once

#include "core/providers/provider_container.h"
#include "features/ai_assistant/application/agent_chat_controller.h"
#include "features/ai_assistant/domain/pending_action.h"
#include "features/clients/domain/client.h"
#include "features/expenses/domain/expense_category.h"
#include "features/inventory/domain/bulk_adjust_results.h"
#include "features/inventory/domain/bulk_inventory_adjustment.h"
#include "features/products/application/product_controller.h"
#include "features/products/domain/product.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace norvale {

class Clock;

// Carries out a confirmed assistant action on this machine through the controllers and services
// the shop's own screens use. It decides on the data as it is when the owner confirms, never on
// what the card showed: the product is looked up again, the drawer must be open now, and every
// number must be finite. Only the shop's owner or a manager may write through it. Every refusal
// is an exception whose message is an Arabic sentence for the chat; nothing is written then.
class AgentActionExecutor final : public AgentActionRunner {
public:
    static inline const QString kNotAllowed =
        QStringLiteral("هاي العملية تحتاج صلاحية المدير أو صاحب المحل — اطلب منهم يأكدوها.");
    static inline const QString kIncreaseTooLarge = QStringLiteral("الزيادة كبيرة — سجّلها من شاشة المخزون.");
    static constexpr int kMaxStock = 999999;

    struct Services {
        // The whole catalogue as it stands now (never the till's filtered list).
        std::function<QList<Product>()> products;
        std::function<ShopState()> shop;
        std::function<EmployeeState()> employee;
        std::function<std::optional<QString>()> account;
        std::function<QCoro::Task<bool>(ProductController::NewProduct)> addProduct;
        std::function<QCoro::Task<bool>(Product)> updateProduct;
        std::function<std::optional<QString>(const Client &)> addClient;
        std::function<QCoro::Task<void>(ExpenseCategory, QString, QString, double)> recordExpense;
        std::function<QCoro::Task<BulkAdjustBatchOutcome>(QList<BulkInventoryAdjustment>)> adjustStock;
        const Clock *clock = nullptr;
    };

    explicit AgentActionExecutor(Services services);

    QCoro::Task<void> execute(PendingAction action) override;

    QCoro::Task<void> _addProduct(QVariantMap args);
    QCoro::Task<void> _addClient(QVariantMap args);
    QCoro::Task<void> _addExpense(QVariantMap args);
    QCoro::Task<void> _updatePrice(QVariantMap args);
    QCoro::Task<void> _updateStock(QVariantMap args);
    // The one product of the whole catalogue whose name key equals the name's, or an Arabic
    // refusal (none, with suggestions when there are; several, with their count).
    Product _resolveSingleProduct(const QString &name) const;
    static QStringList _splitCsv(const QVariant &value);

private:
    void requireWriter() const;

    Services m_services;
};

extern const Provider<AgentActionExecutor> agentActionExecutorProvider;

} // namespace norvale
