/*
 * Runs the assistant chat: it keeps the message list, sends text, voice and invoice-image turns,
 * carries out confirmed actions and stores the conversation in the background. The three send
 * methods meet in _send, which shows the user's message, checks connectivity and the shop, then
 * appends the reply or an error. State is replaced as a whole through setState, which signals the
 * change, and _touch then starts a detached save. m_chat rises with each chat switch, so a
 * coroutine resuming after a co_await can tell that its chat has gone. SaveState is shared with
 * running saves, which can therefore outlive the controller.
 */
#include "features/ai_assistant/application/agent_chat_controller.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_functions.h"
#include "core/cloud/listener_registration.h"
#include "core/network/connectivity_monitor.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/config/cloud_providers.h"
#include "features/ai_assistant/application/agent_action_executor.h"
#include "features/ai_assistant/data/ai_chat_repository.h"
#include "features/ai_assistant/domain/amount_format.h"
#include "shared/features/current_shop_source_provider.h"

#include <QLoggingCategory>
#include <QUuid>

#include <coroutine>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale {

Q_LOGGING_CATEGORY(lcAgentChat, "norvale.ai_assistant.chat")

struct AgentChatController::SaveState {
    struct Snapshot {
        QList<AgentMessage> messages;
        QString uid;
        // Taken from the shared versions counter at each change. While it differs from written,
        // there are messages still to store; 0 means _touch has not filled this snapshot yet.
        quint64 version = 0;
        quint64 written = 0;
        // Set before the stored document is removed and left set, so that neither _touch nor a
        // save already waiting for the lock writes the document back.
        bool deleted = false;
    };
    // Keyed by conversation id: saving and deleting the same conversation take turns, while
    // different conversations do not hold each other up.
    KeyedLock lock;
    QHash<QString, Snapshot> latest;
    quint64 versions = 0;
    int running = 0;
};

namespace {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Rethrows the stored exception to pick its text by type, AppError first because its message is
// already a QString. The "Exception: " marker is cut out wherever it occurs, since the result is
// shown in the chat.
QString textOfFailure(std::exception_ptr error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = describeException(std::current_exception());
    }
    return text.remove(u"Exception: "_s);
}

// A one-shot result that a signal, a timer or a direct call can deliver. The first finish wins and
// later ones do nothing, so the competing sources need no coordination.
struct SignalWait {
    std::optional<QString> result;
    std::coroutine_handle<> waiter;
    QMetaObject::Connection connection;
    TimerHandle timer;

    void finish(QString value)
    {
        if (result)
            return;
        result = std::move(value);
        QObject::disconnect(connection);
        timer.cancel();
        // The handle is taken out before it is resumed, so it cannot be resumed twice. Resuming
        // comes last because the coroutine runs on inside this call and must find the result set
        // and the timer and connection released.
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

struct SignalWaitAwaiter {
    std::shared_ptr<SignalWait> wait;
    // A result that is already there skips the suspension; otherwise the coroutine would wait for
    // a finish that has already happened.
    bool await_ready() const noexcept { return wait->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiter = handle; }
    void await_resume() const noexcept {}
};

} // namespace

// Builds a check that answers true only when the monitor reports in time that there is no
// connection. A destroyed monitor, a timeout after 2 seconds or a failed check all answer false,
// so doubt lets the turn go out and fail on its own. The monitor is guarded, but the clock is a
// plain pointer and must outlive the policy.
AssistantOfflinePolicy connectivityOfflinePolicy(ConnectivityMonitor &monitor, Clock &clock)
{
    QPointer<ConnectivityMonitor> guarded(&monitor);
    Clock *clockPtr = &clock;
    return [guarded, clockPtr]() -> QCoro::Task<bool> {
        if (!guarded)
            co_return false;
        try {
            const ConnectionKinds kinds = co_await withDeadline(*clockPtr, 2000ms, guarded->check(), u"connectivity"_s);
            co_return !ConnectivityMonitor::isOnline(kinds);
        } catch (const CloudError &error) {
            if (error.code() == cloud_codes::deadlineExceeded)
                co_return false;  // no answer in time counts as a Wi-Fi connection
            qCWarning(lcAgentChat) << "connectivity check failed, counted as online:" << error.what();
        } catch (const std::exception &error) {
            qCWarning(lcAgentChat) << "connectivity check failed, counted as online:" << error.what();
        }
        co_return false;
    };
}

const Provider<AssistantOfflinePolicy> assistantOfflinePolicyProvider{
    "assistantOfflinePolicyProvider",
    [](ProviderContainer &container) {
        return std::make_shared<AssistantOfflinePolicy>(
            connectivityOfflinePolicy(*container.read(connectivityMonitorProvider), *container.read(clockProvider)));
    },
};

// The clock is read from m_services because the parameter has been moved from by then. Without a
// given clock the system one is used.
AgentChatController::AgentChatController(Services services, QObject *parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_clock(m_services.clock ? *m_services.clock : Clock::system()),
      m_saves(std::make_shared<SaveState>())
{
}

AgentChatController::~AgentChatController()
{
    dispose();
}

int AgentChatController::savesRunning() const
{
    return m_saves->running;
}

void AgentChatController::setState(AgentChatState state)
{
    // After dispose the state is frozen: coroutines still finishing may call this, but nothing
    // changes and no signal goes out.
    if (m_disposed)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

AgentMessage AgentChatController::newMessage(AgentRole role, QString text, AgentMessageStatus status) const
{
    AgentMessage message;
    message.id = newId();
    message.role = role;
    message.text = std::move(text);
    message.status = status;
    message.createdAt = m_clock.now().toDateTime();
    return message;
}

void AgentChatController::append(AgentMessage message)
{
    AgentChatState next = m_state;
    next.messages.append(std::move(message));
    setState(std::move(next));
}

QCoro::Task<void> AgentChatController::sendMessage(QString text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return;
    // A typed message is both sent and shown. Voice and invoice turns send an empty message and
    // show a fixed text in its place.
    co_await _send(trimmed, trimmed);
}

QCoro::Task<void> AgentChatController::sendVoice(QString audioBase64, QString audioMime)
{
    if (audioBase64.isEmpty())
        co_return;
    co_await _send(QString(), kVoiceShown, audioBase64, audioMime);
}

QCoro::Task<void> AgentChatController::sendInvoice(QString imageBase64, QString imageMime,
                                                   std::optional<QString> attachmentImageUrl)
{
    if (imageBase64.isEmpty())
        co_return;
    co_await _send(QString(), kInvoiceShown, QString(), QString(), imageBase64, imageMime, attachmentImageUrl);
}

QCoro::Task<void> AgentChatController::_send(QString message, QString shownText, QString audioBase64,
                                             QString audioMime, QString imageBase64, QString imageMime,
                                             std::optional<QString> attachmentImageUrl)
{
    // One turn at a time per chat: a second send while a reply is awaited is dropped, not queued.
    if (m_state.isLoading || m_disposed)
        co_return;
    // Built before the new user message is appended, so that message travels as the turn itself
    // and not a second time as history. Blank messages are skipped before the length is cut, so
    // they use up none of the limit.
    QList<AgentHistoryEntry> history;
    for (const AgentMessage &earlier : m_state.messages) {
        if (earlier.text.trimmed().isEmpty())
            continue;
        history.append({earlier.role == AgentRole::user ? u"user"_s : u"model"_s, earlier.text});
    }
    // Keeps the newest entries. With 25 entries and a limit of 20, for instance, mid(5) would drop
    // the five oldest.
    if (history.size() > kHistoryLength)
        history = history.mid(history.size() - kHistoryLength);

    AgentChatState waiting = m_state;
    waiting.messages.append(newMessage(AgentRole::user, shownText, AgentMessageStatus::normal));
    waiting.isLoading = true;
    setState(std::move(waiting));
    _touch();

    // Only a plain text turn can be offered for retry, as the error message keeps a string and not
    // the audio or image data.
    const std::optional<QString> retryText =
        !message.isEmpty() && audioBase64.isEmpty() && imageBase64.isEmpty() ? std::optional<QString>(message)
                                                                              : std::nullopt;
    const QString requestId = newId();
    // The chat this turn belongs to. newChat and loadConversation raise m_chat, and both also
    // start with isLoading false, so an old turn that returns must not clear the loading flag of a
    // newer one.
    const quint64 chat = m_chat;
    QPointer<AgentChatController> self(this);
    // A turn of a chat that is no longer open leaves that chat alone.
    const auto stillOpen = [&self, chat](const char *what) {
        if (!self || self->m_disposed)
            return false;
        if (self->m_chat != chat) {
            qCInfo(lcAgentChat) << "a reply of a chat that is no longer open was dropped:" << what;
            return false;
        }
        return true;
    };
    // Captures this unguarded, so it may be called only right after stillOpen has returned true,
    // with no co_await in between.
    const auto finishWithError = [this](const QString &text, const std::optional<QString> &retry) {
        AgentChatState next = m_state;
        next.isLoading = false;
        setState(std::move(next));
        _appendError(text, retry);
    };

    // Every co_await below can outlast the controller or the open chat, so each is followed by a
    // stillOpen check before members are used again.
    const bool offline = co_await _isOffline();
    if (!stillOpen("offline check"))
        co_return;
    if (offline) {
        finishWithError(kOffline, retryText);
        co_return;
    }
    const QString shopId = co_await _resolveShopId();
    if (!stillOpen("shop"))
        co_return;
    if (shopId.isEmpty()) {
        finishWithError(kNoShop, retryText);
        co_return;
    }

    // Stays empty when the send throws, and failure then holds the text to show. Exactly one of
    // the two outcomes is handled further down.
    std::optional<AgentChatResult> reply;
    QString failure;
    try {
        AgentTurn turn{shopId, message, history, requestId, audioBase64, audioMime, imageBase64, imageMime};
        reply = co_await m_services.send(std::move(turn));
    } catch (const FunctionsError &error) {
        failure = _friendlyError(error.code(), error.message());
    } catch (const std::exception &error) {
        qCWarning(lcAgentChat) << "the turn failed:" << error.what();
        failure = kNoConnection;
    }
    // Runs before the stillOpen check, which would otherwise discard the usage figure together
    // with the outdated reply.
    if (self && !self->m_disposed && self->m_chat != chat && reply && reply->quota) {
        // The month's usage is the shop's, whichever chat is open.
        AgentChatState next = m_state;
        next.quota = reply->quota;
        setState(std::move(next));
    }
    if (!stillOpen("reply"))
        co_return;
    if (!reply) {
        finishWithError(failure, retryText);
        co_return;
    }

    const bool hasActions = !reply->pendingActions.isEmpty();
    // An invoice without items counts as no invoice, so no empty review is attached to the answer.
    const bool hasInvoice = reply->parsedInvoice && !reply->parsedInvoice->items.isEmpty();
    QString text = reply->text;
    if (text.isEmpty()) {
        if (hasInvoice)
            text = u"استخرجت "_s + QString::number(reply->parsedInvoice->items.size())
                   + u" منتجات من الفاتورة — راجعها وعدّلها قبل الحفظ."_s;
        else if (hasActions)
            text = u"راجع العملية المقترحة وأكّدها."_s;
        else
            text = u"تم."_s;
    }
    // actionPending is the status confirmAction insists on; an answer without actions is normal
    // and cannot be confirmed.
    AgentMessage answer = newMessage(AgentRole::assistant, text,
                                     hasActions ? AgentMessageStatus::actionPending : AgentMessageStatus::normal);
    answer.actions = reply->pendingActions;
    if (hasInvoice) {
        answer.parsedInvoice = reply->parsedInvoice;
        answer.attachmentImageUrl = attachmentImageUrl;
    }
    // The answer and the end of loading go into one state, so listeners never see loading finished
    // without the reply. A reply without a quota leaves the known one in place.
    AgentChatState next = m_state;
    next.messages.append(std::move(answer));
    next.isLoading = false;
    if (reply->quota)
        next.quota = reply->quota;
    setState(std::move(next));
    _touch();
}

QString AgentChatController::_friendlyError(const QString &code, const QString &message)
{
    // One character from U+0600 to U+06FF marks the message as Arabic text fit to show, and it is
    // returned unchanged whatever the code. Otherwise the code selects a sentence, with a general
    // one for unlisted codes.
    for (const QChar c : message) {
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return message;
    }
    if (code == cloud_codes::unauthenticated)
        return u"لازم تسجّل دخول أول وتحاول مرة ثانية."_s;
    if (code == cloud_codes::resourceExhausted)
        return u"وصلت للحد الشهري للمساعد الذكي. يتجدد أول الشهر الجاي."_s;
    if (code == cloud_codes::unavailable || code == cloud_codes::deadlineExceeded)
        return u"📴 ما كدرت أوصل للسيرفر — تأكد من الإنترنت وحاول مرة ثانية."_s;
    return u"تعذّر الوصول للمساعد حالياً. حاول مرة ثانية بعد لحظات."_s;
}

QCoro::Task<bool> AgentChatController::_isOffline()
{
    if (!m_services.isOffline)
        co_return false;
    try {
        co_return co_await m_services.isOffline();
    } catch (const std::exception &error) {
        qCWarning(lcAgentChat) << "offline check failed, counted as online:" << error.what();
    }
    co_return false;
}

// Returns the current shop's id, or an empty string when the source is gone, has failed, holds no
// shop or does not settle within kShopWait. Callers must treat empty as "no shop". After the wait
// it reads only the shared SignalWait, not the controller, so callers have to check that the
// controller still exists.
QCoro::Task<QString> AgentChatController::_resolveShopId()
{
    QPointer<CurrentShopSource> shop(m_services.shop);
    if (!shop)
        co_return QString();
    {
        const ShopState now = shop->shopState();
        if (now.status == LoadStatus::loaded && now.shop && !now.shop->id.isEmpty())
            co_return now.shop->id;
    }
    auto wait = std::make_shared<SignalWait>();
    // Any status other than loaded or failed leaves the wait open for the next signal.
    const auto check = [shop, wait] {
        if (!shop) {
            wait->finish(QString());
            return;
        }
        const ShopState state = shop->shopState();
        if (state.status == LoadStatus::loaded)
            wait->finish(state.shop ? state.shop->id : QString());
        else if (state.status == LoadStatus::failed)
            wait->finish(QString());
    };
    // Connected before the first check is run by hand, so a shop that has settled already is
    // caught at once and a later change arrives through the signal.
    wait->connection = connect(shop, &CurrentShopSource::shopStateChanged, shop, check);
    check();
    if (!wait->result) {
        // Started only when the direct check gave no result. It also ends the wait if the shop
        // source is destroyed and sends no more signals.
        wait->timer = m_clock.callAfter(kShopWait, nullptr, [wait] { wait->finish(QString()); });
        SignalWaitAwaiter awaiter{wait};
        co_await awaiter;
    }
    co_return *wait->result;
}

void AgentChatController::_appendError(const QString &text, const std::optional<QString> &retryText)
{
    AgentMessage message = newMessage(AgentRole::assistant, text, AgentMessageStatus::actionFailed);
    message.retryText = retryText;
    append(std::move(message));
    _touch();
}

void AgentChatController::_appendAssistant(const QString &text)
{
    append(newMessage(AgentRole::assistant, text, AgentMessageStatus::normal));
    _touch();
}

void AgentChatController::_updateStatus(const QString &messageId, AgentMessageStatus status)
{
    // Changes a copy and publishes it whole. An id that is not in the open chat changes no
    // message.
    AgentChatState next = m_state;
    for (AgentMessage &message : next.messages) {
        if (message.id == messageId)
            message.status = status;
    }
    setState(std::move(next));
    _touch();
}

void AgentChatController::rejectAction(const QString &messageId)
{
    // Takes the message out of actionPending, after which confirmAction ignores it.
    _updateStatus(messageId, AgentMessageStatus::actionRejected);
}

// singleAction describes the card, not the selection: one action picked out of three gets the
// counted wording, and only a card with a single action shows the failure's own text. With three
// addProduct successes the result is the products sentence with the number 3; mixed tools get the
// general one.
QString AgentChatController::confirmationSummary(const QList<PendingAction> &ran, int successes, int failures,
                                                 const QString &lastFailure, bool singleAction)
{
    if (singleAction)
        return failures > 0 ? u"⚠️ "_s + lastFailure : u"✅ تم بنجاح: "_s + ran.value(0).arabicTitle();
    if (failures > 0)
        return u"✅ نجح "_s + QString::number(successes) + u" — ⚠️ فشل "_s + QString::number(failures)
               + u". تكدر تضيف اللي فشل يدوياً."_s;
    const bool allProducts = std::all_of(ran.begin(), ran.end(),
                                         [](const PendingAction &a) { return a.tool == u"addProduct"_s; });
    if (allProducts)
        return u"✅ تم إضافة "_s + QString::number(successes) + u' '
               + (successes == 1 ? u"منتج"_s : u"منتجات"_s) + u" بنجاح."_s;
    return u"✅ تم تنفيذ "_s + QString::number(successes) + u" عمليات بنجاح."_s;
}

QCoro::Task<void> AgentChatController::confirmAction(QString messageId, std::optional<QList<int>> selected)
{
    if (m_executing || m_disposed)
        co_return;
    const AgentMessage *found = nullptr;
    for (const AgentMessage &message : m_state.messages) {
        if (message.id == messageId)
            found = &message;
    }
    if (!found || found->actions.isEmpty() || found->status != AgentMessageStatus::actionPending)
        co_return;
    // Copied because the found pointer leads into m_state.messages, which setState replaces while
    // the actions run.
    const QList<PendingAction> actions = found->actions;
    QList<int> indices;
    // Out-of-range and repeated indices are dropped, keeping the order of selection: for three
    // actions, [2, 2, 7] becomes [2]. No selection means all actions, whereas an empty one runs
    // nothing and leaves the card pending.
    if (selected) {
        for (int index : *selected) {
            if (index >= 0 && index < actions.size() && !indices.contains(index))
                indices.append(index);
        }
    } else {
        for (int i = 0; i < actions.size(); ++i)
            indices.append(i);
    }
    if (indices.isEmpty())
        co_return;

    // Set before the first co_await, so a second confirmation cannot run the same actions again.
    // It covers the whole controller, not just this message.
    m_executing = true;
    QPointer<AgentChatController> self(this);
    const quint64 chat = m_chat;
    int successes = 0;
    int failures = 0;
    QString lastFailure;
    QList<PendingAction> ran;
    std::shared_ptr<AgentActionRunner> executor;
    try {
        // Fetched before any action runs. If that fails, the flag must be released before the
        // exception goes to the caller, or no later confirmation could start.
        executor = m_services.executor ? m_services.executor() : nullptr;
        if (!executor)
            throw AppError(u"No action executor"_s, AppError::Kind::General, u"unimplemented"_s);
    } catch (...) {
        m_executing = false;
        throw;
    }
    // Actions run one after the other, and a failure is counted without stopping the rest; those
    // already done are not undone.
    for (int index : indices) {
        ran.append(actions.at(index));
        std::exception_ptr failure;
        try {
            co_await executor->execute(actions.at(index));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            ++failures;
            lastFailure = textOfFailure(failure);
        } else {
            ++successes;
        }
        // The controller may have been destroyed during the action, so members are left alone from
        // here on.
        if (!self)
            co_return;
    }
    // A mixed result counts as done: two successes and one failure give actionDone, and only a run
    // without any success gives actionFailed. Called whichever chat is open, since the message is
    // looked up by id and may be back on screen after a reload.
    _updateStatus(messageId, failures > 0 && successes == 0 ? AgentMessageStatus::actionFailed
                                                             : AgentMessageStatus::actionDone);
    if (m_chat == chat)
        _appendAssistant(confirmationSummary(ran, successes, failures, lastFailure, actions.size() == 1));
    else
        qCInfo(lcAgentChat) << "a confirmation's summary of a chat that is no longer open was dropped";
    m_executing = false;
}

// Composes one message from up to three lines: the product counts, then the purchase order, then
// the debt. Two created and one updated are joined into one phrase by the Arabic "and"; with
// neither, the line says that no product was saved.
void AgentChatController::appendInvoiceResult(int created, int updated, int failed, bool purchaseRecorded,
                                              std::optional<double> remainingDebt, bool supplierLinked,
                                              std::optional<QString> supplierName)
{
    QStringList parts;
    if (created > 0)
        parts.append(u"أُضيف "_s + QString::number(created) + u' ' + (created == 1 ? u"منتج جديد"_s : u"منتجات جديدة"_s));
    if (updated > 0)
        parts.append(u"تحدّث مخزون "_s + QString::number(updated) + u' ' + (updated == 1 ? u"منتج"_s : u"منتجات"_s));
    const QString summary = parts.isEmpty() ? u"ما انحفظ أي منتج"_s : parts.join(u" و"_s);
    const QString name = supplierName.value_or(QString()).trimmed();
    QStringList lines;
    if (failed > 0)
        lines.append(u"✅ "_s + summary + u" — ⚠️ فشل "_s + QString::number(failed) + u". تكدر تضيفهم يدوياً."_s);
    else
        lines.append(u"✅ "_s + summary + u" من الفاتورة."_s);
    // The debt line depends on a recorded order: a positive remainder is shown as an amount, zero
    // or less as fully paid, and no value gives no line. A supplier linked without an order is
    // mentioned only when its name is not blank.
    if (purchaseRecorded) {
        lines.append(name.isEmpty() ? u"🧾 سُجّل أمر شراء وربط المورّد."_s : u"🧾 أمر شراء للمورّد «"_s + name + u"»"_s);
        if (remainingDebt) {
            if (*remainingDebt > 0)
                lines.append(u"💰 دين متبقّي للمورّد: "_s + fmtPrice(*remainingDebt) + u" د.ع"_s);
            else
                lines.append(u"💰 مسدّد بالكامل — ما في دين."_s);
        }
    } else if (supplierLinked && !name.isEmpty()) {
        lines.append(u"👤 انربط المورّد «"_s + name + u"» (بدون أمر شراء)."_s);
    }
    _appendAssistant(lines.join(u'\n'));
}

// Forgets the conversation id, so the next _touch creates a new one and the previous document
// stays as it was. The quota is carried over because it does not belong to a single chat.
void AgentChatController::newChat()
{
    m_conversationId.reset();
    ++m_chat;
    AgentChatState next;
    next.quota = m_state.quota;
    setState(std::move(next));
}

// Later changes are saved under this conversation's id. Opening it does not call _touch, so merely
// viewing a conversation writes nothing.
void AgentChatController::loadConversation(const AiConversation &conversation)
{
    m_conversationId = conversation.id;
    ++m_chat;
    AgentChatState next;
    next.messages = conversation.messages;
    next.quota = m_state.quota;
    setState(std::move(next));
}

QCoro::Task<void> AgentChatController::deleteConversation(QString id)
{
    // The open chat starts anew first, so nothing saves into the deleted document afterwards.
    if (m_conversationId == id)
        newChat();
    std::shared_ptr<SaveState> saves = m_saves;
    // Marked before the first co_await, so saves that reach their check during the wait for the
    // shop already see it. The index operator creates the entry if this conversation has not been
    // saved in this session.
    saves->latest[id].deleted = true;
    const QString shopId = co_await _resolveShopId();
    if (shopId.isEmpty())
        throw AppError(kNoShop);
    // Waits for a save in progress to finish; otherwise its write could land after the deletion
    // and bring the document back.
    KeyedLock::Guard guard = co_await saves->lock.acquire(id);
    co_await m_services.chats->deleteConversation(shopId, id);
}

// Records the open chat as the newest copy and starts a save for it. Nothing is stored for an
// empty chat, without a repository or without a signed-in user.
void AgentChatController::_touch()
{
    if (m_disposed || m_state.messages.isEmpty() || !m_services.chats)
        return;
    const std::optional<CloudUser> user = m_services.auth ? m_services.auth->currentUser() : std::nullopt;
    if (!user || user->uid.isEmpty())
        return;
    // The id is created with the first change worth storing, so an untouched new chat leaves no
    // document.
    if (!m_conversationId)
        m_conversationId = newId();
    auto &snapshot = m_saves->latest[*m_conversationId];
    if (snapshot.deleted)
        return;
    snapshot.messages = m_state.messages;
    snapshot.uid = user->uid;
    snapshot.version = ++m_saves->versions;
    // The task gets its own shared pointers and a guarded self, because it is not awaited and may
    // finish after the controller is gone.
    startDetached(_persistConversation(QPointer<AgentChatController>(this), m_saves, m_services.chats,
                                       *m_conversationId),
                  u"AgentChatController: persist conversation"_s);
}

// Stores the newest snapshot of one conversation. Several saves may queue at the lock: if versions
// 5 and 6 are waiting, the first to enter writes 6 and sets written to 6, and the second finds
// nothing new and stops.
QCoro::Task<void> AgentChatController::_persistConversation(QPointer<AgentChatController> self,
                                                            std::shared_ptr<SaveState> saves,
                                                            std::shared_ptr<AiChatRepository> chats,
                                                            QString conversationId)
{
    ++saves->running;
    // Lowers the count on every way out, including early returns and exceptions, so savesRunning
    // returns to zero.
    struct Done {
        SaveState *saves;
        ~Done() { --saves->running; }
    } done{saves.get()};
    // The controller is needed only to find the shop. Once that lookup has ended, the save can go
    // on without it.
    if (!self)
        co_return;
    const QString shopId = co_await self->_resolveShopId();
    if (shopId.isEmpty())
        co_return;
    KeyedLock::Guard guard = co_await saves->lock.acquire(conversationId);
    // The messages as they stand now: a save started earlier never writes an older copy last.
    const SaveState::Snapshot snapshot = saves->latest.value(conversationId);
    // Checked under the lock, as a deletion or another save may have finished while this one
    // waited.
    if (snapshot.deleted || snapshot.messages.isEmpty() || snapshot.version == snapshot.written)
        co_return;
    AiConversation conversation;
    conversation.id = conversationId;
    conversation.userId = snapshot.uid;
    conversation.title = AiConversation::titleFor(snapshot.messages);
    conversation.messages = snapshot.messages;
    conversation.createdAt = snapshot.messages.first().createdAt;
    // Falls back to the system time when the controller, and with it its clock, is gone.
    conversation.updatedAt = self ? self->m_clock.now().toDateTime() : QDateTime::currentDateTimeUtc();
    try {
        co_await chats->save(shopId, std::move(conversation));
        if (saves->latest.contains(conversationId))
            saves->latest[conversationId].written = snapshot.version;
    } catch (const std::exception &error) {
        // The next change saves again.
        qCWarning(lcAgentChat) << "AgentChatController: persist conversation failed —" << error.what();
    }
}

// Reads the shop's monthly cap, then watches the points used and puts both into the state. The
// month is fixed when the call is made. Failures are only logged, and the quota shown stays as it
// was.
QCoro::Task<void> AgentChatController::loadQuota()
{
    QPointer<AgentChatController> self(this);
    // A later call raises the counter, so an earlier one still waiting for its cap gives up and
    // does not replace the newer subscription.
    const quint64 generation = ++m_quotaGeneration;
    try {
        const QString shopId = co_await _resolveShopId();
        if (!self || shopId.isEmpty() || !m_services.chats)
            co_return;
        const QString month = AiChatRepository::monthKey(m_clock.now().toDateTime());
        const int cap = co_await m_services.chats->monthlyPointCap(shopId);
        if (!self || m_disposed || generation != m_quotaGeneration)
            co_return;
        m_aiMonthlyPointCap = cap;
        // Releases the previous watch before a new one is registered, so two listeners do not
        // write the quota side by side.
        _quotaSub.reset();
        _quotaSub = m_services.chats->watchMonthlyPoints(
            shopId, month,
            [self, cap](int used) {
                if (!self || self->m_disposed)
                    return;
                AgentChatState next = self->m_state;
                next.quota = QuotaInfo{used, cap};
                self->setState(std::move(next));
            },
            [](const CloudError &error) { qCWarning(lcAgentChat) << "the month's usage could not be read:" << error.what(); });
    } catch (const std::exception &error) {
        qCWarning(lcAgentChat) << "the month's usage could not be loaded:" << error.what();
    }
}

// May be called more than once; the destructor calls it too. It ends the usage watch and blocks
// further state changes and new saves, while saves already started run on with the shared
// SaveState.
void AgentChatController::dispose()
{
    if (m_disposed)
        return;
    _quotaSub.reset();
    m_disposed = true;
}

const Provider<AgentChatController> agentChatControllerProvider{
    "agentChatControllerProvider",
    [](ProviderContainer &container) {
        AgentChatController::Services services;
        std::shared_ptr<AgentServiceV2> client = container.read(agentServiceV2Provider);
        services.send = [client](AgentTurn turn) -> QCoro::Task<AgentChatResult> {
            co_return co_await client->sendMessage(turn.shopId, turn.message, turn.history, turn.requestId,
                                                   turn.audioBase64, turn.audioMime, turn.imageBase64, turn.imageMime);
        };
        services.chats = container.read(aiChatRepositoryProvider);
        ProviderContainer *root = &container;
        // Read from the container at each confirmation and not while the controller is being
        // built. The container is held as a plain pointer and must outlive the controller.
        services.executor = [root] { return std::shared_ptr<AgentActionRunner>(root->read(agentActionExecutorProvider)); };
        // Shop, auth and clock are passed as plain pointers that the controller does not own.
        services.shop = container.read(currentShopSourceProvider).get();
        services.auth = container.read(firebaseAuthProvider).get();
        services.clock = container.read(clockProvider).get();
        services.isOffline = *container.read(assistantOfflinePolicyProvider);
        return std::make_shared<AgentChatController>(std::move(services));
    },
};

} // namespace norvale
