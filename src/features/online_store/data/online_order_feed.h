#pragma once

#include "features/online_store/domain/online_order.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class ListenerRegistration;

// A live list of orders straight from a cloud query, nothing kept on the device: every snapshot
// of the query as a list, or, when one of its documents can't be read, an error for that
// snapshot. Dropping the feed stops the query.
class OnlineOrderFeed final : public QObject {
    Q_OBJECT
public:
    explicit OnlineOrderFeed(QObject *parent = nullptr);
    ~OnlineOrderFeed() override;

    // The last list delivered; none before the first snapshot.
    const std::optional<QList<OnlineOrder>> &latest() const { return m_latest; }
    const QString &lastError() const { return m_lastError; }

    // For the repository that fills it.
    void attach(std::unique_ptr<ListenerRegistration> registration);
    void deliver(QList<OnlineOrder> orders);
    void fail(const QString &message);

Q_SIGNALS:
    void ordersChanged(const QList<norvale::OnlineOrder> &orders);
    void failed(const QString &message);

private:
    std::unique_ptr<ListenerRegistration> m_registration;
    std::optional<QList<OnlineOrder>> m_latest;
    QString m_lastError;
};

} // namespace norvale
