/*
 * Puts the chart of accounts behind an owner-only role guard and a feature gate, and feeds its
 * view from the repository. The guard is given buildGated() as its page builder; that creates the
 * view and queues the first load() for a later turn of the event loop. Each load sets the view to
 * loading and starts a detached coroutine, which ends by giving the view either accounts or an
 * error text.
 */
#include "features/accounting/presentation/chart_of_accounts_screen.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/accounting/data/accounting_repository.h"
#include "features/accounting/domain/default_chart_of_accounts.h"
#include "features/accounting/presentation/chart_of_accounts_view.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcChartScreen, "norvale.accounting.chart.screen")

namespace norvale {

namespace {

// Carries the same title as the real view; the stretch factor of 1 gives the centred text the
// remaining height.
QWidget *featureOffPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(u"chartFeatureOffPage"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 10, 16, 16);
    auto *title = new QLabel(ChartOfAccountsView::kTitle, page);
    title->setProperty("kitRole", u"sectionTitle"_s);
    column->addWidget(title);
    auto *text = new QLabel(ChartOfAccountsScreen::kOff, page);
    text->setObjectName(u"chartFeatureOffText"_s);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 1);
    return page;
}

// A free function with its arguments by value, so the coroutine does not depend on the screen. The
// shared pointer keeps the repository alive until the load ends, and the QPointer turns null if
// the view is destroyed meanwhile.
QCoro::Task<void> loadInto(QPointer<ChartOfAccountsView> view, std::shared_ptr<AccountingRepository> repository,
                           QString shopId)
{
    try {
        QList<Account> accounts = co_await repository->loadAccounts(shopId);
        // The view may have gone during the await, so it is checked afterwards here and in both
        // handlers.
        if (view)
            view->setAccounts(std::move(accounts));
    } catch (const AppError &e) {
        // An AppError from the repository carries a message meant for the user, so it is shown as
        // it is. Other exceptions hold technical text, which is only logged while the view gets
        // the general load message.
        qCWarning(lcChartScreen) << "the chart of accounts was not loaded:" << e.message();
        if (view)
            view->setError(e.message());
    } catch (const std::exception &e) {
        qCWarning(lcChartScreen) << "the chart of accounts was not loaded:" << e.what();
        if (view)
            view->setError(AccountingRepository::kLoadFailed);
    }
}

} // namespace

ChartOfAccountsScreen::ChartOfAccountsScreen(ProviderContainer &container, AppAccess access, QWidget *parent)
    : QWidget(parent), m_container(container), m_access(access)
{
    setObjectName(u"chartOfAccountsScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The guard receives a function and not a finished page, so the repository and the view come
    // into being only when it asks for the page.
    m_guard = new RoleGuard(access.employee, access.account, access.shop, {EmployeeRole::owner},
                            [this](QWidget *p) { return buildGated(p); }, this);
    column->addWidget(m_guard);
}

QWidget *ChartOfAccountsScreen::buildGated(QWidget *parent)
{
    // Both members must be set before load() can do anything, as it returns early while either is
    // missing. The queued call below therefore comes after them.
    m_repository = m_container.read(accountingRepositoryProvider);
    m_view = new ChartOfAccountsView([this] { load(); }, nullptr);
    auto *gate = new FeatureGate(m_access.shop, AppFeature::accountingModule, m_view, featureOffPage(nullptr), false, parent);
    // The first load once the view is on screen.
    QMetaObject::invokeMethod(this, [self = QPointer<ChartOfAccountsScreen>(this)] { if (self) self->load(); },
                              Qt::QueuedConnection);
    return gate;
}

void ChartOfAccountsScreen::load()
{
    if (!m_view || !m_repository)
        return;
    const std::optional<ShopAccess> shop = m_access.shop ? m_access.shop->shopState().shop : std::nullopt;
    if (!shop || shop->id.isEmpty()) {
        // No shop to read: the default chart, as a chart not yet made.
        m_view->setAccounts(DefaultChartOfAccounts::getDefaultAccounts(u"default"_s, *m_container.read(clockProvider)));
        return;
    }
    // This has to precede the start: the coroutine runs at once up to its first suspension, and a
    // result delivered that early would be overwritten by the loading state.
    m_view->setLoading();
    // Nothing waits for the task, so a repeated load() may overlap a running one; for the same
    // shop the repository's lock makes them run one after the other.
    startDetached(loadInto(m_view, m_repository, shop->id), u"chart of accounts"_s);
}

} // namespace norvale
