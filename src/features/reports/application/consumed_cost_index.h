#pragma once

#include "core/services/local_store_attachment.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>

namespace norvale {

class Box;
class LocalStorageService;

// Every consumed row's cost (quantity × unit cost) summed by its sale or order, per shop: read once
// from the rows' stored fields and then kept in step with the box change by change, so a year's
// report costs one look-up per sale instead of a pass over hundreds of thousands of rows. Kept
// beside the local store for its whole life.
class ConsumedCostIndex : public LocalStoreAttachment {
public:
    static inline const QString kBox = QStringLiteral("consumed_cost_layers");

    explicit ConsumedCostIndex(LocalStorageService &store);
    ~ConsumedCostIndex() override;

    // The one index of the store.
    static ConsumedCostIndex &of(LocalStorageService &store);

    // The shop's rows' cost by sale id. A box that can't be opened or read throws; a row that
    // can't be read is left out with a log line.
    QHash<QString, double> costBySale(const QString &shopId);

private:
    struct Row {
        QString shopId;
        QString saleId;
        double cost = 0;
    };
    void rebuild(const std::shared_ptr<Box> &box);
    void apply(const QString &key, const QVariant &value, bool deleted);
    void add(const QString &key, Row row);
    void remove(const QString &key);

    LocalStorageService &m_store;
    std::weak_ptr<Box> m_box;
    std::unique_ptr<QObject> m_watch;
    QHash<QString, Row> m_rows;
    // Per shop, by sale: the rows' cost (handed out shared, without a copy) and their count.
    QHash<QString, QHash<QString, double>> m_costs;
    QHash<QString, QHash<QString, int>> m_rowCounts;
};

} // namespace norvale
