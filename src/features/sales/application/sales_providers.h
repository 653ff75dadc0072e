#pragma once

#include "core/data/delta_stream.h"
#include "core/providers/provider_container.h"
#include "features/cash_drawer/application/cash_session_streams.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/sale.h"
#include "shared/features/access_sources.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

// The sales search text of the application; empty at first.
class SalesSearchQuery final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QString &text() const { return m_text; }
    void setText(const QString &text);
Q_SIGNALS:
    void changed();

private:
    QString m_text;
};

// A list of sales as it loads: loading, the list, or the failure's text.
struct SalesListState {
    LoadStatus status = LoadStatus::loading;
    QList<Sale> sales;
    QString error;
};

// The current shop's sales, following the shop: with a shop, its sales stream; while the shop
// loads, without one or after it failed, one empty list.
class ShopSalesList final : public QObject {
    Q_OBJECT
public:
    using StreamSource = std::function<std::shared_ptr<SalesRepository::SalesStream>(const QString &shopId)>;

    ShopSalesList(CurrentShopSource *shop, StreamSource streams, QObject *parent = nullptr);

    const SalesListState &state() const { return m_state; }

Q_SIGNALS:
    void changed();

private:
    void followShop();
    void publish(SalesListState state);

    QPointer<CurrentShopSource> m_shop;
    StreamSource m_streams;
    FollowedShop m_followed;
    std::shared_ptr<SalesRepository::SalesStream> m_stream;
    DeltaSubscription m_subscription;
    SalesListState m_state;
};

// The shop's sales narrowed by the search text, in their order: the text trimmed and in lower case
// is looked for in each sale's id and client id (an absent one is empty text), in any mix of case.
// An empty text passes the list (and its loading or failure) on unchanged, as does a list that is
// not loaded.
class FilteredSales final : public QObject {
    Q_OBJECT
public:
    FilteredSales(std::shared_ptr<ShopSalesList> base, std::shared_ptr<SalesSearchQuery> query,
                  QObject *parent = nullptr);

    const SalesListState &state() const { return m_state; }
    static QList<Sale> filter(const QList<Sale> &sales, const QString &text);

Q_SIGNALS:
    void changed();

private:
    void recompute();

    std::shared_ptr<ShopSalesList> m_base;
    std::shared_ptr<SalesSearchQuery> m_query;
    SalesListState m_state;
};

extern const Provider<SalesSearchQuery> salesSearchQueryProvider;
extern const Provider<ShopSalesList> _baseSalesProvider;
extern const Provider<FilteredSales> salesProvider;

} // namespace norvale
