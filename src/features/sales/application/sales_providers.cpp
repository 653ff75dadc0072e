/*
 * Turns the current shop into a live list of its sales and narrows that list by a search text.
 * When the followed shop changes, ShopSalesList drops its old stream, subscribes to the new one
 * and publishes a state; FilteredSales recomputes from that state and the query whenever either
 * signals. State and text are replaced before the signal goes out, so a slot that reads them back
 * sees the new value.
 */
#include "features/sales/application/sales_providers.h"

#include "features/shop_setup/application/shop_controller.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QString describe(std::exception_ptr error)
{
    // Rethrowing is how the text is reached, as an exception_ptr can't be inspected directly; the
    // pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

} // namespace

void SalesSearchQuery::setText(const QString &text)
{
    // Setting an equal text signals nothing, which spares a recompute. The raw texts are compared,
    // so going from "ab" to "ab " still signals although the filter trims both to the same query.
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed();
}

// ---- the shop's sales ----

ShopSalesList::ShopSalesList(CurrentShopSource *shop, StreamSource streams, QObject *parent)
    : QObject(parent), m_shop(shop), m_streams(std::move(streams))
{
    if (shop)
        connect(shop, &CurrentShopSource::shopStateChanged, this, &ShopSalesList::followShop);
    // The connection reports later changes only, so the shop as it stands at construction is
    // picked up here.
    followShop();
}

void ShopSalesList::publish(SalesListState state)
{
    m_state = std::move(state);
    Q_EMIT changed();
}

void ShopSalesList::followShop()
{
    const std::optional<FollowedShop::Change> change = m_followed.look(m_shop.data());
    if (!change)
        return;
    // The old subscription ends before anything is published for the new shop, so a late list of
    // the previous shop can't replace the new state.
    m_subscription.cancel();
    m_stream.reset();
    if (!change->shopId) {
        publish({LoadStatus::loaded, {}, {}});
        return;
    }
    m_stream = m_streams(*change->shopId);
    // Loading until the stream's first list (a shared stream may already hold one).
    publish(m_stream->latest() ? SalesListState{LoadStatus::loaded, *m_stream->latest(), {}} : SalesListState{});
    // A failure replaces the whole state, dropping the sales held until then; a later list sets it
    // back to loaded.
    m_subscription = m_stream->listen(
        this, [this](const QList<Sale> &sales) { publish({LoadStatus::loaded, sales, {}}); },
        [this](std::exception_ptr error) { publish({LoadStatus::failed, {}, describe(error)}); });
}

// ---- search ----

QList<Sale> FilteredSales::filter(const QList<Sale> &sales, const QString &text)
{
    // The text " AB1 " becomes "ab1" and finds the id "xAb12". A blank text would keep every sale,
    // since each string contains the empty one.
    const QString query = text.trimmed().toLower();
    QList<Sale> kept;
    for (const Sale &sale : sales) {
        if (sale.id.value_or(QString()).toLower().contains(query) ||
            sale.clientId.value_or(QString()).toLower().contains(query))
            kept.append(sale);
    }
    return kept;
}

FilteredSales::FilteredSales(std::shared_ptr<ShopSalesList> base, std::shared_ptr<SalesSearchQuery> query,
                             QObject *parent)
    : QObject(parent), m_base(std::move(base)), m_query(std::move(query))
{
    connect(m_base.get(), &ShopSalesList::changed, this, &FilteredSales::recompute);
    connect(m_query.get(), &SalesSearchQuery::changed, this, &FilteredSales::recompute);
    recompute();
}

void FilteredSales::recompute()
{
    const SalesListState &base = m_base->state();
    const QString text = m_query->text().trimmed();
    if (text.isEmpty() || base.status != LoadStatus::loaded)
        m_state = base;
    else
        m_state = {LoadStatus::loaded, filter(base.sales, text), {}};
    Q_EMIT changed();
}

// ---- providers ----

const Provider<SalesSearchQuery> salesSearchQueryProvider{
    "salesSearchQueryProvider", [](ProviderContainer &) { return std::make_shared<SalesSearchQuery>(); }};

const Provider<ShopSalesList> _baseSalesProvider{"_baseSalesProvider", [](ProviderContainer &c) {
    auto shop = c.read(shopControllerProvider);
    auto repository = c.read(salesRepositoryProvider);
    // The deleter's captures keep the shop controller and repository alive until the list is gone:
    // the list itself holds the shop only by a QPointer.
    return std::shared_ptr<ShopSalesList>(
        new ShopSalesList(shop.get(), [repository](const QString &shopId) { return repository->getSalesStream(shopId); }),
        [shop, repository](ShopSalesList *p) { delete p; });
}};

const Provider<FilteredSales> salesProvider{"salesProvider", [](ProviderContainer &c) {
    return std::make_shared<FilteredSales>(c.read(_baseSalesProvider), c.read(salesSearchQueryProvider));
}};

} // namespace norvale
