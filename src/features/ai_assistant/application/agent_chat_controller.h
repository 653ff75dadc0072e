#pragma once

#include "core/base/keyed_lock.h"
#include "core/providers/provider_container.h"
#include "features/ai_assistant/data/agent_service_v2.h"
#include "features/ai_assistant/domain/agent_chat_result.h"
#include "features/ai_assistant/domain/agent_message.h"
#include "features/ai_assistant/domain/ai_conversation.h"
#include "features/ai_assistant/domain/quota_info.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class AiChatRepository;
class Clock;
class CloudAuth;
class ConnectivityMonitor;
class CurrentShopSource;
class ListenerRegistration;

// One turn as it goes to the backend.
struct AgentTurn {
    QString shopId;
    QString message;
    QList<AgentHistoryEntry> history;
    QString requestId;
    QString audioBase64;
    QString audioMime;
    QString imageBase64;
    QString imageMime;
};

// Carries out one confirmed action; AgentActionExecutor in the application.
class AgentActionRunner {
public:
    virtual ~AgentActionRunner() = default;
    virtual QCoro::Task<void> execute(PendingAction action) = 0;
};

// Whether a turn should be refused as offline. The composition root chooses it for the running
// backend; the controller does not know which one that is.
using AssistantOfflinePolicy = std::function<QCoro::Task<bool>()>;

// The platform's connectivity, asked for at most 2 s: no answer in time counts as a connection,
// and so does a failed check. Offline when it lists no connection, or only "none".
AssistantOfflinePolicy connectivityOfflinePolicy(ConnectivityMonitor &monitor, Clock &clock);

extern const Provider<AssistantOfflinePolicy> assistantOfflinePolicyProvider;

struct AgentChatState {
    QList<AgentMessage> messages;  // the open chat, oldest first
    bool isLoading = false;        // a turn waits for the backend
    std::optional<QuotaInfo> quota;

    friend bool operator==(const AgentChatState &, const AgentChatState &) = default;
};

// The state behind the assistant chat: the open chat's messages, the busy flag and the month's
// usage. It sends each turn, turns the reply into messages, runs confirmed actions one
// confirmation at a time, and saves the chat after every change.
//
// A turn belongs to the chat it was sent from: after newChat or loadConversation its late reply
// is dropped. Saves of one conversation run one after another and each writes the messages as
// they stand when it runs, so an older copy never lands last.
class AgentChatController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kShopWait{8};
    static inline const QString kOffline = QStringLiteral(
        "📴 أنت غير متصل بالإنترنت — المساعد الذكي يحتاج إنترنت ليشتغل. باقي التطبيق يشتغل عادي بدون نت.");
    static inline const QString kNoShop = QStringLiteral("ما كدرت أحدد المتجر — تأكد من تسجيل الدخول وحاول مرة ثانية.");
    static inline const QString kNoConnection = QStringLiteral("تعذّر الاتصال بالمساعد. تأكد من الإنترنت وحاول مرة ثانية.");
    static inline const QString kVoiceShown = QStringLiteral("🎙 رسالة صوتية");
    static inline const QString kInvoiceShown = QStringLiteral("📷 صورة فاتورة");
    static constexpr int kHistoryLength = 10;

    struct Services {
        std::function<QCoro::Task<AgentChatResult>(AgentTurn)> send;
        std::shared_ptr<AiChatRepository> chats;
        // Obtained when a confirmation runs.
        std::function<std::shared_ptr<AgentActionRunner>()> executor;
        CurrentShopSource *shop = nullptr;
        CloudAuth *auth = nullptr;
        Clock *clock = nullptr;
        AssistantOfflinePolicy isOffline;
    };

    explicit AgentChatController(Services services, QObject *parent = nullptr);
    ~AgentChatController() override;

    const AgentChatState &state() const { return m_state; }
    int aiMonthlyPointCap() const { return m_aiMonthlyPointCap; }
    const std::optional<QString> &conversationId() const { return m_conversationId; }

    QCoro::Task<void> sendMessage(QString text);
    QCoro::Task<void> sendVoice(QString audioBase64, QString audioMime);
    QCoro::Task<void> sendInvoice(QString imageBase64, QString imageMime, std::optional<QString> attachmentImageUrl);
    // `selected`: indices into the message's actions, in the order given; none: all of them.
    QCoro::Task<void> confirmAction(QString messageId, std::optional<QList<int>> selected = std::nullopt);
    void rejectAction(const QString &messageId);
    void appendInvoiceResult(int created, int updated, int failed, bool purchaseRecorded,
                             std::optional<double> remainingDebt, bool supplierLinked,
                             std::optional<QString> supplierName);
    void newChat();
    void loadConversation(const AiConversation &conversation);
    // Deletes a stored conversation; when it is the open one a new chat starts, so no later save
    // brings it back.
    QCoro::Task<void> deleteConversation(QString id);
    QCoro::Task<void> loadQuota();
    void dispose();

    // The message shown for a failed turn.
    static QString _friendlyError(const QString &code, const QString &message);
    // The texts of a confirmation's summary.
    static QString confirmationSummary(const QList<PendingAction> &ran, int successes, int failures,
                                       const QString &lastFailure, bool singleAction);

    // Saves started and not yet finished.
    int savesRunning() const;

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> _send(QString message, QString shownText, QString audioBase64 = {}, QString audioMime = {},
                            QString imageBase64 = {}, QString imageMime = {},
                            std::optional<QString> attachmentImageUrl = std::nullopt);
    QCoro::Task<bool> _isOffline();
    QCoro::Task<QString> _resolveShopId();
    void _appendError(const QString &text, const std::optional<QString> &retryText);
    void _appendAssistant(const QString &text);
    void _updateStatus(const QString &messageId, AgentMessageStatus status);
    void _touch();
    struct SaveState;
    static QCoro::Task<void> _persistConversation(QPointer<AgentChatController> self, std::shared_ptr<SaveState> saves,
                                                  std::shared_ptr<AiChatRepository> chats, QString conversationId);
    AgentMessage newMessage(AgentRole role, QString text, AgentMessageStatus status) const;
    void append(AgentMessage message);
    void setState(AgentChatState state);


    Services m_services;
    Clock &m_clock;
    AgentChatState m_state;
    bool m_executing = false;
    std::unique_ptr<ListenerRegistration> _quotaSub;
    int m_aiMonthlyPointCap = 600;
    std::optional<QString> m_conversationId;
    // Bumped by newChat and loadConversation: a turn of an earlier chat is dropped.
    quint64 m_chat = 0;
    quint64 m_quotaGeneration = 0;
    // Shared with the saves in flight, which may outlive the controller.
    std::shared_ptr<SaveState> m_saves;
    bool m_disposed = false;
};

// One controller for the whole run, so the open chat survives closing and reopening its page.
extern const Provider<AgentChatController> agentChatControllerProvider;

} // namespace norvale
