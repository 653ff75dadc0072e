#pragma once

#include "core/cloud/cloud_database.h"
#include "core/providers/provider_container.h"
#include "features/ai_assistant/domain/ai_conversation.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace norvale {

class Clock;
class CloudAuth;
class CloudError;
class CurrentShopSource;

// Each user's assistant conversations of a shop, and the month's assistant usage, straight on the
// cloud database (its own time-outs bound every call): the assistant works online only, so there
// is no local box and no queue behind it.
class AiChatRepository {
public:
    static constexpr int kListLimit = 50;
    // The stored copy of one chat stays under this by the cloud's own measure, below the
    // document limit with room for what the backend adds.
    static constexpr qint64 kMaxStoredBytes = 900 * 1024;
    static constexpr int kDefaultMonthlyPointCap = 600;

    AiChatRepository(CloudDatabase &database, Clock &clock);

    // Writes the stored form as a merge (members the form does not write stay).
    QCoro::Task<void> save(QString shopId, AiConversation conversation);
    // The user's conversations of the shop, newest update first, at most 50, after every change.
    std::unique_ptr<ListenerRegistration> watch(const QString &shopId, const QString &userId,
                                                std::function<void(const QList<AiConversation> &)> onList,
                                                std::function<void(const CloudError &)> onError);
    QCoro::Task<void> deleteConversation(QString shopId, QString id);
    CloudPath _col(const QString &shopId) const;

    // The stored form of the newest messages that fit under kMaxStoredBytes; "messageCount"
    // counts the messages kept.
    static QVariantMap storedForm(const CloudPath &path, const AiConversation &conversation);

    // The shop's "aiMonthlyPointCap" truncated, 600 when absent. Throws FormatError when it is
    // there but not a number.
    QCoro::Task<int> monthlyPointCap(QString shopId);
    // "points" of shops/{shopId}/ai_usage/{month} truncated, 0 without the document or member,
    // after every change.
    std::unique_ptr<ListenerRegistration> watchMonthlyPoints(const QString &shopId, const QString &month,
                                                             std::function<void(int)> onPoints,
                                                             std::function<void(const CloudError &)> onError);
    // The UTC year and month, "yyyy-MM".
    static QString monthKey(const QDateTime &time);

private:
    CloudDatabase &m_database;
    Clock &m_clock;
};

extern const Provider<AiChatRepository> aiChatRepositoryProvider;

// The signed-in user's conversations of the current shop, for the chat's history list. It starts
// again whenever the account or the shop changes; without a user, or while no shop with an id is
// loaded, the list is empty.
class AiConversations : public QObject {
    Q_OBJECT
public:
    AiConversations(std::shared_ptr<AiChatRepository> repository, CurrentShopSource &shop, CloudAuth &auth,
                    QObject *parent = nullptr);
    ~AiConversations() override;

    const QList<AiConversation> &conversations() const { return m_list; }
    // The live query failed; the list is then empty until the account or shop changes.
    bool failed() const { return m_failed; }
    // The live query has started and delivered nothing yet.
    bool loading() const { return m_loading; }

Q_SIGNALS:
    void changed();

private:
    void restart();
    void publish(QList<AiConversation> list, bool failed, bool loading = false);

    std::shared_ptr<AiChatRepository> m_repository;
    QPointer<CurrentShopSource> m_shop;
    QPointer<CloudAuth> m_auth;
    QString m_key;
    std::unique_ptr<ListenerRegistration> m_listener;
    QList<AiConversation> m_list;
    bool m_failed = false;
    bool m_loading = false;
};

extern const Provider<AiConversations> aiConversationsProvider;

} // namespace norvale
