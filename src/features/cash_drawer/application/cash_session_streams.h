#pragma once

#include "core/data/delta_stream.h"
#include "core/data/list_delta_stream.h"
#include "core/data/single_delta_stream.h"
#include "core/providers/provider_container.h"
#include "features/cash_drawer/domain/cash_drawer_session.h"
#include "features/cash_drawer/domain/cash_movement.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CurrentShopSource;

// What a live value of the current shop follows: the shop's id while it has one. A look tells the
// value to follow anew at the first look and whenever the id changes, or the shop is lost or fails.
class FollowedShop {
public:
    struct Change {
        std::optional<QString> shopId;  // none: no shop to follow
        bool failed = false;            // the shop failed to load
    };
    // The change since the last look, or none when the value goes on following the same shop.
    std::optional<Change> look(const CurrentShopSource *shop);

private:
    bool m_looked = false;
    std::optional<QString> m_shopId;
};

// The current shop's open drawer session as a live value for every screen that shows or uses
// it. It follows the shop: with a shop, that shop's open-session stream; while the shop loads or
// without one, none; when the shop failed to load, that failure.
class CurrentSessionStream final : public QObject {
    Q_OBJECT
public:
    using StreamSource = std::function<std::shared_ptr<SingleDeltaStream<CashDrawerSession>>(const QString &shopId)>;

    CurrentSessionStream(CurrentShopSource &shop, StreamSource streams, QObject *parent = nullptr);

    const std::optional<CashDrawerSession> &session() const { return m_session; }
    // Whether anything was delivered yet: before that the open session is still being looked for.
    bool hasValue() const { return m_published; }
    // The shop's failure, while the shop failed to load.
    bool hasError() const { return m_failed; }

Q_SIGNALS:
    void changed();

private:
    void followShop();
    void publish(std::optional<CashDrawerSession> session, bool failed);

    QPointer<CurrentShopSource> m_shop;
    StreamSource m_streams;
    FollowedShop m_followed;
    std::shared_ptr<SingleDeltaStream<CashDrawerSession>> m_stream;
    DeltaSubscription m_subscription;
    std::optional<CashDrawerSession> m_session;
    bool m_failed = false;
    bool m_published = false;
};

// The movements of one session of the current shop, newest first: an empty session id gives one
// empty list and follows nothing; otherwise it follows the shop as CurrentSessionStream does (no
// shop: an empty list).
class SessionMovementsStream final : public QObject {
    Q_OBJECT
public:
    using StreamSource = std::function<std::shared_ptr<ListDeltaStream<CashMovement>>(const QString &shopId,
                                                                                      const QString &sessionId)>;

    SessionMovementsStream(QString sessionId, CurrentShopSource *shop, StreamSource streams, QObject *parent = nullptr);

    const QList<CashMovement> &movements() const { return m_movements; }
    bool hasError() const { return m_failed; }

Q_SIGNALS:
    void changed();

private:
    void followShop();
    void publish(QList<CashMovement> movements, bool failed);

    QString m_sessionId;
    QPointer<CurrentShopSource> m_shop;
    StreamSource m_streams;
    FollowedShop m_followed;
    std::shared_ptr<ListDeltaStream<CashMovement>> m_stream;
    DeltaSubscription m_subscription;
    QList<CashMovement> m_movements;
    bool m_failed = false;
};

// Builds the current session's stream over the container's shop controller and drawer repository.
std::shared_ptr<CurrentSessionStream> currentSessionStream(ProviderContainer &container);
extern const Provider<CurrentSessionStream> currentSessionStreamProvider;
extern const ProviderFamily<SessionMovementsStream, QString> sessionMovementsStreamProvider;

} // namespace norvale
