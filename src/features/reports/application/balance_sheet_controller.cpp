/*
 * Gathers a shop's records, has them turned into a balance sheet and keeps the sheet on show up to
 * date. The sources read the local boxes and await the currency and cost layers; the controller
 * sees them only as a compute function. A requested run and a refresh after a data change go
 * through the same run coroutine, with m_runs telling the latest load from superseded ones.
 * Changes that arrive during a run are remembered in one flag and answered by a single further run
 * when it ends.
 */
#include "features/reports/application/balance_sheet_controller.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/clients/data/client_local_records.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/products/data/product_local_records.h"
#include "features/reports/application/data_change_tracker.h"
#include "features/shop_setup/data/shop_repository.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcBalanceSheet, "norvale.reports.balance_sheet")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Every record the box holds for the shop, keyed "<shop id>_<id>". The store's own listings of
// suppliers and owner transactions leave out what they cannot read and answer what they collected
// before an error; a debt or a withdrawal missing that way would vanish into the balancing figure,
// so here an unreadable record fails the read.
template <typename Record, typename Decode>
QList<Record> everyRecordOf(LocalStorageService &local, const QString &boxName, const QString &shopId, Decode decode)
{
    // Held for the whole loop, because `entries` is a reference into the box.
    const std::shared_ptr<Box> box = local.box(boxName);
    const QString prefix = shopId + u'_';
    QList<Record> records;
    const QMap<QString, QVariant> &entries = box->entries();
    // The map is sorted by key, so the shop's records form one contiguous range that ends at the
    // first key without the prefix. The separator in the prefix keeps "s1" from matching "s10_7".
    for (auto it = entries.lowerBound(prefix); it != entries.cend() && it.key().startsWith(prefix); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap)
            throw FormatError(u"The record "_s + it.key() + u" of "_s + boxName + u" is unreadable."_s);
        // The decoder gets the key without its prefix as the id: "s1_42" gives "42". If it throws,
        // the whole read fails.
        records.append(decode(it.value().toMap(), it.key().mid(prefix.size())));
    }
    return records;
}

} // namespace

QCoro::Task<BalanceSheetInputs> BalanceSheetSources::load(QString shopId, Timestamp asOfDate) const
{
    BalanceSheetInputs in;
    in.asOfDate = asOfDate;
    const QDate today = ShopDateUtils::iraqDate(m_r.clock->now().toDateTime());
    // Compares calendar days in Iraq, not instants: an as-of time earlier today does not make the
    // sheet a past one.
    in.isPastDate = ShopDateUtils::iraqDate(asOfDate.toDateTime()) < today;
    const QString currency = co_await m_r.currency(shopId);
    // An empty answer means no currency is known, and the default of the inputs stays.
    if (!currency.isEmpty())
        in.currency = currency;
    in.cashMovements = CashDrawerLocalRecords(*m_r.local).getAllCashMovements(shopId);
    in.products = ProductLocalRecords(*m_r.local).getAllProducts(shopId);
    in.clients = ClientLocalRecords(*m_r.local).getAllClients(shopId);
    in.suppliers = everyRecordOf<Supplier>(*m_r.local, u"suppliers"_s, shopId,
                                           [](const QVariantMap &m, const QString &id) { return Supplier::fromMap(m, id); });
    in.ownerTransactions = everyRecordOf<OwnerTransaction>(
        *m_r.local, u"owner_transactions"_s, shopId,
        [](const QVariantMap &m, const QString &id) { return OwnerTransaction::fromMap(m, id); });
    // The only read allowed to fail, because stock can still be valued at cost price. An exception
    // from any read above leaves load and fails the sheet.
    try {
        in.costLayers = co_await m_r.costLayers(shopId);
    } catch (...) {
        qCWarning(lcBalanceSheet).noquote() << "cost layers of" << shopId << "not read, stock valued at cost:"
                                            << describeException(std::current_exception());
        in.costLayers.reset();
    }
    co_return in;
}

QCoro::Task<BalanceSheetData> BalanceSheetSources::compute(QString shopId, Timestamp asOfDate) const
{
    const BalanceSheetInputs inputs = co_await load(shopId, asOfDate);
    co_return buildBalanceSheet(inputs);
}

namespace {

// A free function rather than a coroutine lambda: its parameters are copied into the coroutine's
// frame, so the repository lives until the await is over, even if the calling lambda is destroyed.
QCoro::Task<QString> currencyOf(std::shared_ptr<ShopRepository> shops, QString shopId)
{
    const std::optional<Shop> shop = co_await shops->getShop(std::move(shopId));
    co_return shop ? shop->primaryCurrency : QString();
}

// Holds the sources in its own frame. BalanceSheetSources::compute is a member coroutine that uses
// `this` after suspending, so the object must not go away before it ends.
QCoro::Task<BalanceSheetData> computeWith(std::shared_ptr<const BalanceSheetSources> sources, QString shopId,
                                          Timestamp asOfDate)
{
    co_return co_await sources->compute(std::move(shopId), asOfDate);
}

} // namespace

Timestamp BalanceSheetController::endOfIraqDay(QDate day)
{
    return Timestamp::fromDateTime(ShopDateUtils::endOfDayIraq(day));
}

BalanceSheetState BalanceSheetController::build(const Clock &clock)
{
    BalanceSheetState s;
    s.asOfDate = endOfIraqDay(ShopDateUtils::iraqDate(clock.now().toDateTime()));
    return s;
}

// The first state is built from the clock in m_services, since the parameter has been moved from;
// m_services must therefore be initialised before m_runs.
BalanceSheetController::BalanceSheetController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)),
      m_runs(build(*m_services.clock), [this] { Q_EMIT stateChanged(); })
{
    // The version source is optional; without it the sheet changes only on request. Passing `this`
    // as context ends the connection when the controller is destroyed.
    if (m_services.dataVersion)
        connect(m_services.dataVersion.get(), &DataVersion::moved, this, [this] { dataChanged(); });
}

BalanceSheetController::~BalanceSheetController() = default;

QCoro::Task<void> BalanceSheetController::generateBalanceSheet(QString shopId, Timestamp asOfDate)
{
    // Remembered for later refreshes. Until it is set, dataChanged does nothing.
    m_shopId = shopId;
    co_await run(std::move(shopId), asOfDate, true);
}

// `shown` is true for a run the caller asked for, which puts its as-of date into the state at the
// start. A refresh passes false and hands over no changes.
QCoro::Task<void> BalanceSheetController::run(QString shopId, Timestamp asOfDate, bool shown)
{
    // The controller can be destroyed while the computation is suspended, so every path after the
    // await tests this pointer before it touches a member.
    QPointer<BalanceSheetController> self(this);
    std::optional<BalanceSheetState::Changes> changes;
    if (shown) {
        changes.emplace();
        changes->asOfDate = asOfDate;
    }
    const int load = m_runs.begin(changes);
    try {
        BalanceSheetData data = co_await m_services.compute(shopId, asOfDate);
        if (!self)
            co_return;
        m_runs.succeed(load, std::move(data));
    } catch (...) {
        const QString what = describeException(std::current_exception());
        if (!self)
            co_return;
        // The result of fail separates a failure of the current load, logged as a warning, from
        // that of a superseded one, logged only as information.
        if (m_runs.fail(load))
            qCWarning(lcBalanceSheet).noquote() << "balance sheet of" << shopId << "not computed:" << what;
        else
            qCInfo(lcBalanceSheet).noquote() << "a superseded balance sheet failed:" << what;
    }
    // Reached after success and failure alike, so a change noted during the run is picked up
    // either way.
    rerunIfAsked();
}

void BalanceSheetController::dataChanged()
{
    if (!m_shopId)
        return;
    // A flag, not a counter: five changes during one run lead to one refresh, which reads the
    // records as they are by then.
    m_rerunAsked = true;
    rerunIfAsked();
}

void BalanceSheetController::rerunIfAsked()
{
    if (!m_rerunAsked || m_runs.isRunning() || !m_shopId)
        return;
    // Cleared before the run starts, so that a change arriving during the run can set it again.
    // Clearing it afterwards would lose that change, and a run that finishes at once would find
    // the flag still set and start another.
    m_rerunAsked = false;
    // The sheet on show stays while the same instant is computed again.
    startDetached(run(*m_shopId, state().asOfDate, false), u"balance sheet refresh"_s);
}

// Starts no computation itself; generateBalanceSheet has to be called for the new date.
void BalanceSheetController::setAsOfDate(Timestamp asOfDate)
{
    BalanceSheetState::Changes c;
    c.asOfDate = asOfDate;
    m_runs.change(c);
}

const Provider<BalanceSheetController> balanceSheetControllerProvider{
    "balanceSheetControllerProvider", [](ProviderContainer &c) {
        BalanceSheetSources::Repositories r;
        const std::shared_ptr<ShopRepository> shops = c.read(shopRepositoryProvider);
        r.currency = [shops](QString shopId) { return currencyOf(shops, std::move(shopId)); };
        // Kept as a bare pointer: the sources do not own the local storage, so it has to outlive
        // them and any computation still under way.
        r.local = c.read(localStorageServiceProvider).get();
        r.clock = c.read(clockProvider);
        const std::shared_ptr<CostLayerRepository> layers = c.read(costLayerRepositoryProvider);
        r.costLayers = [layers](QString shopId) { return layers->getAllCostLayers(std::move(shopId)); };
        auto sources = std::make_shared<BalanceSheetSources>(std::move(r));
        BalanceSheetController::Services services;
        // Each call hands its own shared pointer to computeWith, so a computation under way keeps
        // the sources even after the controller is gone.
        services.compute = [sources](QString shopId, Timestamp asOfDate) {
            return computeWith(sources, std::move(shopId), asOfDate);
        };
        services.clock = c.read(clockProvider);
        services.dataVersion = c.read(dataVersionProvider);
        return std::make_shared<BalanceSheetController>(std::move(services));
    }};

} // namespace norvale
