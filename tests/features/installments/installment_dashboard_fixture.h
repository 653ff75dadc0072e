#pragma once

// The installment dashboard on a signed-in owner's till, wired as the application wires it on the
// embedded backend: the real plans repository and stream, the installment service over the
// client repository and the drawer, the application's clock (fake here) and a file saver that
// keeps what it was given. The shop has the installments feature on; the day is 15 March 2026,
// 10:00 in Iraq.

#include "features/clients/client_screens_fixture.h"
#include "support/capturing_file_export.h"

#include "core/providers/clock_provider.h"
#include "features/installments/application/installment_dashboard_providers.h"
#include "features/installments/application/installment_service.h"
#include "features/installments/data/installment_repository.h"
#include "features/installments/presentation/installment_dashboard_screen.h"
#include "features/installments/presentation/installment_dashboard_views.h"
#include "features/installments/presentation/plan_decision_dialog.h"
#include "features/installments/presentation/plan_details_sheet.h"
#include "features/installments/presentation/record_installment_payment_dialog.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"

#include <QLabel>
#include <QTime>

namespace norvale::test {

inline Timestamp iraqAt(QDate day, QTime time)
{
    return Timestamp::fromDateTime(QDateTime(day, time, ShopDateUtils::iraqZone()));
}

class InstallmentDashboardFixture : public ClientScreensFixture {
protected:
    static inline const QDate kToday{2026, 3, 15};

    void SetUp() override
    {
        ClientScreensFixture::SetUp();
        Machine &m = till->machine;
        m.clock.setNow(iraqAt(kToday, QTime(10, 0)));
        shop.setShopState(featureOn());
        plans = std::make_shared<InstallmentRepository>(m.database, *m.local, *m.sync, &m.auth,
                                                        RepositoryEnvironment{&m.clock, &m.connectivity});
        service = std::make_shared<InstallmentService>(
            InstallmentService::Services{plans, repository, &shop, &employee, [] { return std::optional<QString>(kShop); }});
        container.overrideWithValue(installmentRepositoryProvider, plans);
        container.overrideWithValue(installmentServiceProvider, service);
        container.overrideWithValue<Clock>(clockProvider, borrowed<Clock>(m.clock));
        container.overrideWithValue<FileExportService>(fileExportServiceProvider, files);
    }

    void TearDown() override
    {
        screen.reset();
        ClientScreensFixture::TearDown();
    }

    static ShopState featureOn()
    {
        return ShopState::of(ShopAccess{kShop, kShop, {{QStringLiteral("installments"), true}}});
    }

    // A plan of `client` from a sale at noon (Iraq) on `sold`, stored on the device.
    InstallmentPlan addPlan(const QString &id, const QString &client, const QString &name, QDate sold, int dayOfMonth,
                            double total = 1000, double down = 100, int count = 3,
                            const std::function<void(InstallmentPlan &)> &change = {})
    {
        FakeClock at(iraqAt(sold, QTime(12, 0)));
        InstallmentPlan p = InstallmentPlan::createFromSale({.clientId = client,
                                                             .clientName = name,
                                                             .saleId = QStringLiteral("sale-") + id,
                                                             .shopId = kShop,
                                                             .totalAmount = total,
                                                             .downPayment = down,
                                                             .numberOfInstallments = count,
                                                             .dayOfMonth = dayOfMonth,
                                                             .productNames = {QStringLiteral("ثلاجة"), QStringLiteral("مكنسة")},
                                                             .notes = std::nullopt},
                                                            at);
        p.id = id;
        if (change)
            change(p);
        return plans->createPlan(p, kShop);
    }

    // A plan that fell due on 1 February and nothing paid: late since 2 February.
    InstallmentPlan addLatePlan(const QString &id, const QString &name)
    {
        return addPlan(id, QStringLiteral("c-") + id, name, QDate(2026, 1, 10), 1);
    }

    InstallmentDashboardScreen *open()
    {
        screen = std::make_unique<InstallmentDashboardScreen>(container, &window);
        screen->resize(window.size());
        screen->show();
        settle();
        return screen.get();
    }

    // Lets the stream and the effective amounts arrive (a little fake time).
    void settle() { till->idle(std::chrono::milliseconds(500)); }

    std::optional<InstallmentPlan> stored(const QString &id) { return plans->localPlan(kShop, id); }

    QString toast() { return AppToast::of(screen.get())->isShowing() ? AppToast::of(screen.get())->message() : QString(); }

    static QString labelText(QWidget *root, const QString &name)
    {
        const QLabel *label = root ? root->findChild<QLabel *>(name) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }

    std::shared_ptr<InstallmentRepository> plans;
    std::shared_ptr<InstallmentService> service;
    std::shared_ptr<CapturingFileExport> files = std::make_shared<CapturingFileExport>();
    std::unique_ptr<InstallmentDashboardScreen> screen;
};

} // namespace norvale::test
