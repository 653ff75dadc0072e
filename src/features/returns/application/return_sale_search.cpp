/*
 * Backs the search for the sale a return is made from, in two ways: a live list of the current
 * shop's sales between two chosen days, and a lookup by typed number. The list opens a new
 * repository stream when the shop or a day really changes, and every outcome, empty and failed
 * ones included, goes out through one state and one signal. The lookup reads the exact id first
 * and goes through this machine's stored keys only when that finds nothing. Both take the shop
 * from the same controller at the time they run.
 */
#include "features/returns/application/return_sale_search.h"

#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "features/sales/application/sale_lookup.h"
#include "features/sales/data/sale_local_records.h"
#include "features/sales/data/sales_local_storage.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>

#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcReturnSearch, "norvale.returns.search")

namespace norvale {

namespace {

// An exception_ptr shows its content only when thrown again, so it must not be null here. Anything
// not derived from std::exception gets a fixed text.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

} // namespace

void ReturnsDate::setDate(QDate date)
{
    // Choosing the same day again stays silent, so the list does not run follow() for it.
    if (date == m_date)
        return;
    m_date = date;
    Q_EMIT changed();
}

void FoundSaleForReturn::setSale(std::optional<Sale> sale)
{
    // Sales are not compared, so setting the same one again, or none, still notifies.
    m_sale = std::move(sale);
    Q_EMIT changed();
}

// ---- the range's sales ----

ReturnsSalesList::ReturnsSalesList(CurrentShopSource *shop, std::shared_ptr<ReturnsDate> start,
                                   std::shared_ptr<ReturnsDate> end, StreamSource streams, QObject *parent)
    : QObject(parent), m_shop(shop), m_start(std::move(start)), m_end(std::move(end)), m_streams(std::move(streams))
{
    if (shop)
        connect(shop, &CurrentShopSource::shopStateChanged, this, &ReturnsSalesList::follow);
    connect(m_start.get(), &ReturnsDate::changed, this, &ReturnsSalesList::follow);
    connect(m_end.get(), &ReturnsDate::changed, this, &ReturnsSalesList::follow);
    // Nobody can be connected to changed() yet, so the first state is picked up through state().
    follow();
}

// Only the sale's side is lowered here; a caller passing "AB" would not find the id "ab12".
bool ReturnsSalesList::matches(const Sale &sale, const QString &loweredText)
{
    if (loweredText.isEmpty())
        return true;
    return sale.id.value_or(QString()).toLower().contains(loweredText) ||
           sale.invoiceNumber().toLower().contains(loweredText);
}

QList<Sale> ReturnsSalesList::filter(const QList<Sale> &sales, const QString &text)
{
    const QString lowered = text.trimmed().toLower();
    if (lowered.isEmpty())
        return sales;
    QList<Sale> kept;
    for (const Sale &sale : sales) {
        if (matches(sale, lowered))
            kept.append(sale);
    }
    return kept;
}

void ReturnsSalesList::publish(SalesListState state)
{
    m_state = std::move(state);
    Q_EMIT changed();
}

// Brings the stream in line with the shop and the two days; it runs at construction and on each of
// their signals.
void ReturnsSalesList::follow()
{
    std::optional<QString> shopId;
    if (m_shop) {
        const ShopState &shop = m_shop->shopState();
        if (shop.status == LoadStatus::loaded && shop.shop && !shop.shop->id.isEmpty())
            shopId = shop.shop->id;
    }
    const QDate first = m_start->date();
    const QDate last = m_end->date();
    std::optional<std::tuple<QString, QDate, QDate>> wanted;
    if (shopId)
        wanted = std::tuple{*shopId, first, last};
    // m_looked tells the first call from a later one. Without it a first call with no shop would
    // compare none with none, return here and leave the default state instead of a loaded empty
    // list.
    if (m_looked && wanted == m_followed)
        return;
    m_looked = true;
    m_followed = wanted;
    // The old subscription ends before anything new is published, so a late delivery of the
    // previous range can't replace the new state.
    m_subscription.cancel();
    m_stream.reset();
    if (!shopId || !first.isValid() || !last.isValid() || first > last) {
        publish({LoadStatus::loaded, {}, {}});
        return;
    }
    // Whole Iraq days, whatever zone the machine is set to.
    m_stream = m_streams(*shopId, ShopDateUtils::startOfDayIraq(first), ShopDateUtils::startOfDayIraq(last));
    // A stream that already holds a value is shown at once; otherwise the default state stands
    // until the first delivery.
    publish(m_stream->latest() ? SalesListState{LoadStatus::loaded, *m_stream->latest(), {}} : SalesListState{});
    m_subscription = m_stream->listen(
        this, [this](const QList<Sale> &sales) { publish({LoadStatus::loaded, sales, {}}); },
        [this](std::exception_ptr error) {
            // m_followed stays set, so a shop signal that changes neither shop nor days does not
            // open the stream again after a failure.
            qCWarning(lcReturnSearch) << "the range's sales were not read:" << describe(error);
            publish({LoadStatus::failed, {}, describe(error)});
        });
}

// ---- the search by number ----

bool ReturnSaleSearch::isDocumentIdText(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // Tested per UTF-16 unit, so a letter stored as a surrogate pair is refused.
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_'))
            return false;
    }
    return true;
}

// The text is taken by value because the coroutine may be suspended in the exact read after the
// caller's string is gone. An exception from that read reaches the caller, and the folded search
// is not tried.
QCoro::Task<std::optional<Sale>> ReturnSaleSearch::find(QString typed) const
{
    const QString id = typed.trimmed();
    if (!isDocumentIdText(id))
        co_return std::nullopt;
    if (m_reads.exact) {
        std::optional<Sale> exact = co_await m_reads.exact(id);
        if (exact)
            co_return exact;
    }
    if (m_reads.folded)
        co_return m_reads.folded(id);
    co_return std::nullopt;
}

std::optional<Sale> ReturnSaleSearch::localSaleByFoldedId(LocalStorageService &local, const QString &shopId,
                                                          const QString &id)
{
    const QString prefix = shopId + u'_';
    const QString wanted = id.toCaseFolded();
    SaleLocalRecords records(local);
    try {
        const QStringList keys = records.storage().box()->keys();
        for (const QString &key : keys) {
            if (!key.startsWith(prefix))
                continue;
            const QString stored = key.mid(prefix.size());
            // For shop "s1" and typed "AB-12", the key "s1_ab-12" leaves "ab-12", which folds to
            // the same text. The sale is then read by its stored spelling. The first matching key
            // wins, and keys of another length are not folded.
            if (stored.size() == id.size() && stored.toCaseFolded() == wanted)
                return records.getSale(shopId, stored);
        }
    } catch (const std::exception &e) {
        qCWarning(lcReturnSearch) << "the stored sales were not looked through:" << e.what();
    }
    return std::nullopt;
}

ReturnSaleSearch ReturnSaleSearch::of(ProviderContainer &container)
{
    auto shop = container.read(shopControllerProvider);
    auto repository = container.read(salesRepositoryProvider);
    auto local = container.read(localStorageServiceProvider);
    Reads reads;
    // The shop state is read on each call, so a search object kept across a change of shop looks
    // in the shop current at that time.
    reads.exact = [shop, repository](QString id) -> QCoro::Task<std::optional<Sale>> {
        return saleOfCurrentShop(shop->shopState(), *repository, std::move(id));
    };
    reads.folded = [shop, local](QString id) -> std::optional<Sale> {
        const ShopState &state = shop->shopState();
        if (state.status != LoadStatus::loaded || !state.shop || state.shop->id.isEmpty())
            return std::nullopt;
        return localSaleByFoldedId(*local, state.shop->id, id);
    };
    return ReturnSaleSearch(std::move(reads));
}

// ---- providers ----

const Provider<ReturnsDate> returnsStartDateProvider{"returnsStartDateProvider", [](ProviderContainer &c) {
    // Iraq's today is taken once, when the value is built: on the 15th the range starts on the
    // 8th.
    return std::make_shared<ReturnsDate>(ShopDateUtils::iraqDate(c.read(clockProvider)->now().toDateTime()).addDays(-7));
}};

const Provider<ReturnsDate> returnsEndDateProvider{"returnsEndDateProvider", [](ProviderContainer &c) {
    return std::make_shared<ReturnsDate>(ShopDateUtils::iraqDate(c.read(clockProvider)->now().toDateTime()));
}};

const Provider<SalesSearchQuery> returnsQueryProvider{
    "returnsQueryProvider", [](ProviderContainer &) { return std::make_shared<SalesSearchQuery>(); }};

const Provider<FoundSaleForReturn> foundSaleForReturnProvider{
    "foundSaleForReturnProvider", [](ProviderContainer &) { return std::make_shared<FoundSaleForReturn>(); }};

const Provider<ReturnsSalesList> returnsSalesStreamProvider{"returnsSalesStreamProvider", [](ProviderContainer &c) {
    auto shop = c.read(shopControllerProvider);
    auto repository = c.read(salesRepositoryProvider);
    // The deleter's own copies keep the shop controller and the repository alive until the list,
    // with its stream and subscription, is destroyed.
    return std::shared_ptr<ReturnsSalesList>(
        new ReturnsSalesList(shop.get(), c.read(returnsStartDateProvider), c.read(returnsEndDateProvider),
                             [repository](const QString &shopId, const QDateTime &start, const QDateTime &end) {
                                 return repository->getSalesForDateRangeStream(shopId, start, end);
                             }),
        [shop, repository](ReturnsSalesList *p) { delete p; });
}};

} // namespace norvale
