#pragma once

#include "core/base/app_error.h"
#include "core/providers/provider_container.h"
#include "features/sales/domain/sale.h"

#include <QString>

#include <memory>

namespace norvale {

class SalesRepository;

// A completed sale asked to change in place: refused, with the way that does change it.
class SaleStateError : public AppError {
public:
    explicit SaleStateError(QString message)
        : AppError(std::move(message), Kind::General, QStringLiteral("failed-precondition"))
    {
    }
};

// What the sale edit dialog calls. A recorded sale is never edited or deleted in place: its stock,
// cost layers, drawer and debt entries would no longer add up to it. Both operations refuse with a
// message that sends the user to the return path, and write nothing.
class SaleEditingService {
public:
    static inline const QString kEditRefused = QStringLiteral(
        "لا يمكن تعديل بيع بعد إتمامه. لتصحيح بيع: سجّل إرجاعاً للبيع الأصلي ثم أنشئ بيعاً جديداً بالقيم الصحيحة.");
    static inline const QString kDeleteRefused =
        QStringLiteral("لا يمكن حذف بيع بعد إتمامه. لإلغاء بيع: سجّل إرجاعاً كاملاً للبيع الأصلي.");

    explicit SaleEditingService(std::shared_ptr<SalesRepository> sales) : m_sales(std::move(sales)) {}

    // Always throws SaleStateError(kEditRefused).
    [[noreturn]] void editCompletedSale(const Sale &sale, const QString &userId) const;
    // Always throws SaleStateError(kDeleteRefused).
    [[noreturn]] void deleteCompletedSale(const QString &reason, const Sale &sale, const QString &userId) const;

private:
    // The repository a correction goes through (a return, then a new sale); the refusals
    // themselves read nothing.
    std::shared_ptr<SalesRepository> m_sales;
};

// Over the container's sales repository; holds no state.
extern const Provider<SaleEditingService> saleEditingServiceProvider;

} // namespace norvale
