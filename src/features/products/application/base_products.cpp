/*
 * Keeps one product list in step with the current shop. A shop change drops the old subscription
 * and stream, opens the new shop's stream, publishes its latest list or a loading state, and then
 * lets the subscription's callbacks replace that state. The change report is stored before
 * changed() is emitted, so a listener can read state() and lastChanges() together. A catalogue
 * made by fixed() has neither shop nor stream source and changes through setFixedList alone.
 */
#include "features/products/application/base_products.h"

#include "shared/features/access_sources.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBaseProducts, "norvale.products.catalogue")

namespace norvale {

BaseProducts::BaseProducts(CurrentShopSource &shop, StreamSource streams, QObject *parent)
    : QObject(parent), m_shop(&shop), m_streams(std::move(streams))
{
    connect(&shop, &CurrentShopSource::shopStateChanged, this, &BaseProducts::followShop);
    // The signal only tells of later changes, so the shop already there is read once here.
    followShop();
}

BaseProducts::BaseProducts() = default;

BaseProducts::~BaseProducts() = default;

std::shared_ptr<BaseProducts> BaseProducts::fixed(QList<Product> products)
{
    // The default constructor is private, which std::make_shared can't reach.
    std::shared_ptr<BaseProducts> catalogue(new BaseProducts());
    catalogue->m_state = ProductListState::data(std::move(products));
    return catalogue;
}

void BaseProducts::setFixedList(QList<Product> products)
{
    setFixedList(std::move(products), ListChanges::wholeList());
}

void BaseProducts::setFixedList(QList<Product> products, ListChanges changes)
{
    // The stream source stays set after the shop object is destroyed, so a catalogue that once
    // followed a shop still refuses a fixed list.
    if (m_shop || m_streams)
        return;
    setState(ProductListState::data(std::move(products)), std::move(changes));
}

void BaseProducts::setState(ProductListState state, ListChanges changes)
{
    // A report only holds from one list to the next.
    if (!m_state.hasData() || !state.hasData())
        changes = ListChanges::wholeList();
    m_state = std::move(state);
    m_lastChanges = std::move(changes);
    Q_EMIT changed();
}

void BaseProducts::followShop()
{
    if (!m_shop)
        return;
    const ShopState shop = m_shop->shopState();
    std::optional<QString> id;
    if (shop.shop && !shop.shop->id.isEmpty())
        id = shop.shop->id;
    // The same id leaves the running stream alone. On the first run m_shopId is none as well, so
    // m_following is what lets a start without a shop still publish its empty list.
    if (m_following && id == m_shopId)
        return;
    m_following = true;
    m_shopId = id;
    m_subscription.cancel();
    m_stream.reset();
    if (!id) {
        setState(ProductListState::data({}));
        return;
    }
    try {
        m_stream = m_streams(*id);
    } catch (const std::exception &e) {
        qCWarning(lcBaseProducts) << "product stream not opened:" << e.what();
        setState(ProductListState::failed(QString::fromUtf8(e.what())));
        return;
    }
    m_state = m_stream->latest() ? ProductListState::data(*m_stream->latest()) : ProductListState::loading();
    m_lastChanges = ListChanges::wholeList();
    Q_EMIT changed();
    // The list taken from latest() above is not one this subscription was handed: its first
    // delivery comes whole, so it never applies changes to a list it didn't see.
    m_subscription = m_stream->listenChanges(
        this,
        [this](const QList<Product> &products, const ListChanges &changes) {
            setState(ProductListState::data(products), changes);
        },
        [this](std::exception_ptr error) {
            // This text stays for an exception that doesn't derive from std::exception.
            QString message = u"unknown error"_s;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                message = QString::fromUtf8(e.what());
            } catch (...) {
            }
            qCWarning(lcBaseProducts) << "product stream failed:" << message;
            setState(ProductListState::failed(message));
        });
}

} // namespace norvale
