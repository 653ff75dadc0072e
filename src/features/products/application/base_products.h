#pragma once

#include "core/data/delta_stream.h"
#include "core/data/list_delta_stream.h"
#include "features/products/application/product_list_state.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CurrentShopSource;

// The whole catalogue of the current shop, as the product stream delivers it (newest first): the
// list every catalogue screen and picker starts from. It follows the current shop: a shop with an
// id gets that shop's stream, no shop (or one without an id) one empty list.
class BaseProducts : public QObject {
    Q_OBJECT
public:
    using StreamSource = std::function<std::shared_ptr<ListDeltaStream<Product>>(const QString &shopId)>;

    BaseProducts(CurrentShopSource &shop, StreamSource streams, QObject *parent = nullptr);
    // A catalogue that follows no shop and holds this list, for the kit gallery and the tests.
    static std::shared_ptr<BaseProducts> fixed(QList<Product> products);
    ~BaseProducts() override;

    const ProductListState &state() const { return m_state; }
    // Replaces the list of a catalogue made by fixed(), as a new delivery of the stream would; a
    // catalogue that follows a shop ignores it. `changes` says what it changed against the list
    // held, as the stream reports it.
    void setFixedList(QList<Product> products);
    void setFixedList(QList<Product> products, ListChanges changes);
    // What the state last announced by changed() changed against the one before: whole unless
    // both are lists and the stream named the entries it touched.
    const ListChanges &lastChanges() const { return m_lastChanges; }
    // The shop whose products these are; none without a shop.
    const std::optional<QString> &shopId() const { return m_shopId; }

Q_SIGNALS:
    void changed();

private:
    BaseProducts();
    void followShop();
    void setState(ProductListState state, ListChanges changes = ListChanges::wholeList());

    QPointer<CurrentShopSource> m_shop;
    StreamSource m_streams;
    std::optional<QString> m_shopId;
    bool m_following = false;
    std::shared_ptr<ListDeltaStream<Product>> m_stream;
    DeltaSubscription m_subscription;
    ProductListState m_state;
    ListChanges m_lastChanges;
};

} // namespace norvale
