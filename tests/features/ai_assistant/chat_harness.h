/*
 * Runs the chat controller against an embedded cloud in a temporary folder, with sending,
 * execution and the offline check scripted. A turn started by say() reaches the send function,
 * which records it in turns and answers with next or, while a gate is set and closed, suspends
 * until release() supplies the result. The cloud, the repository and the controller share one fake
 * clock.
 */
#pragma once

// The chat's controller over a scripted assistant service: the fake clock, a signed-in owner of
// a shop on the embedded backend (where the conversations are saved), and replies the test
// chooses, released at once or when the test opens the gate.

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "features/ai_assistant/application/agent_chat_controller.h"
#include "features/ai_assistant/data/ai_chat_repository.h"
#include "features/products/application/base_products.h"
#include "shared/features/access_sources.h"
#include "support/test_support.h"

#include <coroutine>
#include <memory>

namespace norvale::test {

// Hands one result from the test to a suspended coroutine. It has room for a single waiter, so a
// second one arriving before release() would replace the first.
struct ReplyGate {
    std::optional<AgentChatResult> value;
    std::coroutine_handle<> waiter;
    bool open = false;
    void release(AgentChatResult result)
    {
        // The value is stored and the gate opened before the resume, because the waiting coroutine
        // reads the value as soon as it continues.
        value = std::move(result);
        open = true;
        // The handle is cleared before resuming, so a later release() cannot resume the same
        // coroutine again. With no waiter, the result is just stored.
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};
struct ReplyGateAwaiter {
    std::shared_ptr<ReplyGate> gate;
    bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> h) noexcept { gate->waiter = h; }
    void await_resume() const noexcept {}
};

class RecordingRunner final : public AgentActionRunner {
public:
    QList<PendingAction> ran;
    QCoro::Task<void> execute(PendingAction action) override
    {
        ran.append(action);
        co_return;
    }
};

inline AgentChatResult chatReply(QString text, QList<PendingAction> actions = {})
{
    AgentChatResult r;
    r.text = std::move(text);
    r.pendingActions = std::move(actions);
    return r;
}

class ChatHarness {
public:
    inline static const QString kShop = QStringLiteral("shop-1");

    ChatHarness()
    {
        cloud = std::make_unique<EmbeddedCloud>(EmbeddedCloud::Options{folder.filePath(QStringLiteral("data")), &clock});
        client = cloud->createClient();
        uid = norvale::waitFor(client->auth().createUserWithEmailAndPassword(QStringLiteral("owner@shop.iq"),
                                                                             QStringLiteral("secret-123")))
                  .user.uid;
        // The shop document names the new account as its owner, so it can be written only after
        // sign-up has returned the uid.
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments({QStringLiteral("shops"), kShop}),
                                                      {{QStringLiteral("ownerId"), uid}}));
        shop.setShopState(ShopState::of(ShopAccess{kShop, uid, {}}));
        chats = std::make_shared<AiChatRepository>(client->database(), clock);
        runner = std::make_shared<RecordingRunner>();
        AgentChatController::Services services;
        services.send = [this](AgentTurn turn) -> QCoro::Task<AgentChatResult> {
            turns.append(turn);
            // A gate that is already open holds nothing back: the turn then gets next, not the
            // gate's value.
            if (gate && !gate->open) {
                // The local copy keeps the gate alive through the suspension, even if the test
                // resets the member meanwhile.
                std::shared_ptr<ReplyGate> g = gate;
                ReplyGateAwaiter awaiter{g};
                co_await awaiter;
                co_return *g->value;
            }
            co_return next;
        };
        services.chats = chats;
        services.executor = [this] { return std::static_pointer_cast<AgentActionRunner>(runner); };
        services.shop = &shop;
        services.auth = &client->auth();
        services.clock = &clock;
        services.isOffline = []() -> QCoro::Task<bool> { co_return false; };
        controller = std::make_unique<AgentChatController>(std::move(services));
        products = BaseProducts::fixed({});
    }

    // Sends a typed turn and waits for its reply (or, with the gate closed, for the request).
    void say(const QString &text)
    {
        // Counted before the turn starts, since it may be recorded at once. With one earlier turn
        // the wait ends at two and, without a gate, also needs loading to be over.
        const int before = int(turns.size());
        startDetached(controller->sendMessage(text), QStringLiteral("test turn"));
        processEventsUntil([&] { return turns.size() > before && (gate ? true : !controller->state().isLoading); });
    }

    // Members are destroyed in reverse order, so the controller goes before the client, the clock
    // and the folder it depends on.
    TempDir folder;
    FakeClock clock;
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    QString uid;
    ManualShopSource shop;
    std::shared_ptr<AiChatRepository> chats;
    std::shared_ptr<RecordingRunner> runner;
    std::unique_ptr<AgentChatController> controller;
    std::shared_ptr<BaseProducts> products;
    QList<AgentTurn> turns;
    AgentChatResult next = chatReply(QStringLiteral("تم."));
    std::shared_ptr<ReplyGate> gate;
};

} // namespace norvale::test
