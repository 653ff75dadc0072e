// The assistant chat's controller with a scripted backend, the fake clock, a fake connectivity
// monitor and its conversations saved on the embedded backend.

#include "features/ai_assistant/application/agent_chat_controller.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_functions.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/network/connectivity_monitor.h"
#include "features/ai_assistant/data/ai_chat_repository.h"
#include "shared/features/access_sources.h"
#include "support/running_task.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// Drives AgentChatController with scripted collaborators: the send service records each turn and
// answers from gate, failure or next, while conversations are saved through AiChatRepository to an
// embedded cloud in a temporary folder. A test sets those fields, runs a controller task to its
// end, then reads the controller's state, the recorded turns or the stored document. Tests about
// overlap start a task without waiting for it, hold it at a Gate and release it later. make()
// replaces the controller but keeps the cloud, the executor and the recorded turns, so tests that
// loop over cases clear those themselves.
const QString kShop = u"shop-1"_s;

// A reply the test releases when it wants.
struct Gate {
    std::optional<AgentChatResult> value;
    // There is room for one waiter: a second coroutine suspending here would overwrite the first
    // handle, which would then never be resumed.
    std::coroutine_handle<> waiter;
    bool open = false;
    // Stores the value and opens the gate before resuming, because resume() runs the waiting
    // coroutine inside this call and that coroutine reads value at once.
    void release(AgentChatResult result)
    {
        value = std::move(result);
        open = true;
        // The handle is cleared before it is resumed, so a second release cannot resume the same
        // suspension twice. With nobody waiting yet, the open flag alone lets the next await pass
        // straight through.
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};
struct GateAwaiter {
    // Shared ownership keeps the gate alive while a coroutine is suspended on it, even if the test
    // has reset its own pointer.
    std::shared_ptr<Gate> gate;
    bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> h) noexcept { gate->waiter = h; }
    void await_resume() const noexcept {}
};

// Runs one task nobody else awaits and tells when it ended.
RunningTask<bool> running(QCoro::Task<void> task)
{
    // The task goes in as a parameter, not a capture: the parameter is kept in the coroutine's
    // frame, while the lambda object itself dies at the end of this statement.
    return RunningTask<bool>([](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

// An invoiceLines of -1 means no parsed invoice at all, 0 an invoice without items, and 3 one with
// items numbered 0 to 2. The controller has to tell the first two apart.
AgentChatResult reply(QString text, QList<PendingAction> actions = {}, int invoiceLines = -1,
                      std::optional<QuotaInfo> quota = std::nullopt)
{
    AgentChatResult r;
    r.text = std::move(text);
    r.pendingActions = std::move(actions);
    if (invoiceLines >= 0) {
        ParsedInvoice invoice;
        for (int i = 0; i < invoiceLines; ++i)
            invoice.items.append(ParsedInvoiceItem{u"بند"_s + QString::number(i)});
        r.parsedInvoice = invoice;
    }
    r.quota = quota;
    return r;
}

// Stands in for the real action runner: it records the action, waits at hold if that gate is
// closed, then fails if the tool's name is listed in failures.
class ScriptedExecutor final : public AgentActionRunner {
public:
    // Tool names that fail, with their message.
    QHash<QString, QString> failures;
    // Holds failed actions too, since they are added before the throw. Three failing actions
    // therefore still count as three.
    QList<PendingAction> ran;
    std::shared_ptr<Gate> hold;
    QCoro::Task<void> execute(PendingAction action) override
    {
        // Recorded before the hold, so a test can watch ran to learn that an action has started
        // and is now waiting.
        ran.append(action);
        if (hold && !hold->open) {
            GateAwaiter awaiter{hold};
            co_await awaiter;
        }
        // The text gets an "Exception: " prefix that the chat must not show: the "single failure"
        // case expects the bare message after the warning sign.
        if (failures.contains(action.tool))
            throw AppError(u"Exception: "_s + failures.value(action.tool));
    }
};

class AgentChatControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cloud shares the fake clock and keeps its data in the temporary folder, so nothing
        // carries over between tests.
        cloud = std::make_unique<EmbeddedCloud>(EmbeddedCloud::Options{folder.filePath(u"data"_s), &clock});
        client = cloud->createClient();
        // The account comes first because its uid is needed as the shop's ownerId and in the shop
        // access below.
        uid = norvale::waitFor(client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"secret-123"_s)).user.uid;
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, uid}}));
        shop.setShopState(ShopState::of(ShopAccess{kShop, uid, {}}));
        monitor.setOnline(true);
        chats = std::make_shared<AiChatRepository>(client->database(), clock);
        executor = std::make_shared<ScriptedExecutor>();
        make(connectivityOfflinePolicy(monitor, clock));
    }
    // Builds a new controller with an empty chat under the given offline policy. The fixture's
    // turns, next, failure and gate are read when a turn is sent, so they can be changed after
    // this call.
    void make(AssistantOfflinePolicy policy)
    {
        AgentChatController::Services services;
        services.send = [this](AgentTurn turn) -> QCoro::Task<AgentChatResult> {
            // Recorded before any wait or failure, so turns counts the requests that reached the
            // backend, whatever became of them.
            turns.append(turn);
            if (gate && !gate->open) {
                // A local copy, because a test may reset the gate member while this turn is
                // suspended. After the wait the reply must come from the gate the turn started
                // with.
                std::shared_ptr<Gate> g = gate;
                GateAwaiter awaiter{g};
                co_await awaiter;
                co_return *g->value;
            }
            // Stays in force until a test resets it, and wins over next. An unopened gate wins
            // over both.
            if (failure)
                throw *failure;
            co_return next;
        };
        services.chats = chats;
        services.executor = [this] { return std::static_pointer_cast<AgentActionRunner>(executor); };
        services.shop = &shop;
        services.auth = &client->auth();
        services.clock = &clock;
        services.isOffline = std::move(policy);
        controller = std::make_unique<AgentChatController>(std::move(services));
    }
    void run(QCoro::Task<void> task) { running(std::move(task)).result(); }
    // The chat must hold at least one message; last() on an empty list is not allowed.
    const AgentMessage &last() const { return controller->state().messages.last(); }
    // Gets a proposal into the chat the way a user would, by sending a message whose reply carries
    // the actions. Returns a copy, so its id stays usable after more messages arrive.
    AgentMessage pending(QList<PendingAction> actions)
    {
        next = reply(u"اقتراح"_s, std::move(actions));
        run(controller->sendMessage(u"سوّي"_s));
        return last();
    }
    // Reads the open conversation straight from the server's database, not through the client.
    // Gives nothing when the chat has no id yet or no document has been written.
    std::optional<QVariantMap> stored()
    {
        if (!controller->conversationId())
            return std::nullopt;
        const auto doc = cloud->databaseServer().read(
            CloudPath::fromSegments({u"shops"_s, kShop, u"ai_chats"_s, *controller->conversationId()}));
        return doc ? std::optional<QVariantMap>(doc->data) : std::nullopt;
    }
    // Waits until no save is running. Tests that read stored() call this first, as the end of a
    // turn does not show that its save has ended.
    bool savesSettle()
    {
        return processEventsUntil([&] { return controller->savesRunning() == 0; });
    }

    TempDir folder;
    FakeClock clock;
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    QString uid;
    ManualShopSource shop;
    FakeConnectivityMonitor monitor;
    std::shared_ptr<AiChatRepository> chats;
    std::shared_ptr<ScriptedExecutor> executor;
    // Declared after the clock, cloud, client and shop it points into, so it is destroyed before
    // them.
    std::unique_ptr<AgentChatController> controller;
    QList<AgentTurn> turns;
    AgentChatResult next;
    std::optional<FunctionsError> failure;
    std::shared_ptr<Gate> gate;
};

// The tool name also decides the wording of the summary: a lone addExpense is reported as "تسجيل
// مصروف", a lone addProduct as "إضافة منتج".
const PendingAction kProduct{u"addProduct"_s, {{u"name"_s, u"شاي"_s}}};
const PendingAction kExpense{u"addExpense"_s, {{u"amount"_s, 5000}}};
const PendingAction kPrice{u"updatePrice"_s, {{u"product"_s, u"شاي"_s}, {u"price"_s, 750}}};

// Each case gets a fresh controller, an optional past, one turn and the expected pair of messages.
// Which send method is used follows from typed and keepsInvoice.
TEST_F(AgentChatControllerTest, TurnsBecomeMessagesAsTheReplyOrTheFailureSays)
{
    struct Case {
        const char *name;
        int earlier;                  // earlier messages with text (plus two blank ones)
        QString typed;                // empty: a voice turn
        bool online;
        std::optional<AgentChatResult> answer;
        std::optional<FunctionsError> error;
        // Turns that must reach the send service; 0 means the controller stopped the turn itself.
        int requests;
        int history;
        // The assistant's text. Empty together with 0 requests means that no message may be added
        // at all.
        QString text;
        AgentMessageStatus status;
        // The text offered for sending again. A failed typed turn keeps its words, while a failed
        // voice turn has none to offer.
        std::optional<QString> retry;
        // Also an input: when true the turn goes out through sendInvoice, and typed is not used.
        bool keepsInvoice;
    };
    const QString offline = AgentChatController::kOffline;
    // The replies cover the fallbacks: an empty text becomes a stock sentence chosen by what else
    // came along, and an invoice without items is dropped. An exhausted quota shows the server's
    // message if it is Arabic and a fixed Arabic one if it is English.
    const std::vector<Case> cases{
        {"blanks only", 0, u"   "_s, true, reply(u"x"_s), {}, 0, 0, QString(), AgentMessageStatus::normal, {}, false},
        {"history of 15", 15, u"  كم بعت؟ "_s, true, reply(u"جواب"_s), {}, 1, 10, u"جواب"_s, AgentMessageStatus::normal, {}, false},
        {"offline typed", 0, u"هلو"_s, false, reply(u"x"_s), {}, 0, 0, offline, AgentMessageStatus::actionFailed, u"هلو"_s, false},
        {"offline voice", 0, QString(), false, reply(u"x"_s), {}, 0, 0, offline, AgentMessageStatus::actionFailed, {}, false},
        {"empty reply", 0, u"هلو"_s, true, reply(QString()), {}, 1, 0, u"تم."_s, AgentMessageStatus::normal, {}, false},
        {"empty with actions", 0, u"هلو"_s, true, reply(QString(), {kProduct}), {}, 1, 0, u"راجع العملية المقترحة وأكّدها."_s,
         AgentMessageStatus::actionPending, {}, false},
        {"invoice of 3", 0, u"هلو"_s, true, reply(QString(), {}, 3), {}, 1, 0,
         u"استخرجت 3 منتجات من الفاتورة — راجعها وعدّلها قبل الحفظ."_s, AgentMessageStatus::normal, {}, true},
        {"invoice of 0", 0, u"هلو"_s, true, reply(u"ما لقيت"_s, {}, 0), {}, 1, 0, u"ما لقيت"_s, AgentMessageStatus::normal, {}, false},
        {"exhausted in English", 0, u"هلو"_s, true, {}, FunctionsError(cloud_codes::resourceExhausted, u"quota used"_s), 1, 0,
         u"وصلت للحد الشهري للمساعد الذكي. يتجدد أول الشهر الجاي."_s, AgentMessageStatus::actionFailed, u"هلو"_s, false},
        {"exhausted in Arabic", 0, u"هلو"_s, true, {}, FunctionsError(cloud_codes::resourceExhausted, u"خلصت النقاط"_s), 1, 0,
         u"خلصت النقاط"_s, AgentMessageStatus::actionFailed, u"هلو"_s, false},
        {"unavailable", 0, QString(), true, {}, FunctionsError(cloud_codes::unavailable, u"down"_s), 1, 0,
         u"📴 ما كدرت أوصل للسيرفر — تأكد من الإنترنت وحاول مرة ثانية."_s, AgentMessageStatus::actionFailed, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(connectivityOfflinePolicy(monitor, clock));
        turns.clear();
        monitor.setOnline(true);
        // Cleared before the earlier exchanges, which would otherwise fail with the error of the
        // previous case.
        failure.reset();
        for (int i = 0; i < c.earlier; ++i) {
            next = reply(u"رد "_s + QString::number(i));
            run(controller->sendMessage(u"سؤال "_s + QString::number(i)));
        }
        // Blank messages are loaded rather than sent, since sendMessage ignores blank text, as the
        // first case checks. One goes before the last reply and one after it, so both fall among
        // the newest messages.
        if (c.earlier > 0) {
            AiConversation withBlanks;
            withBlanks.id = u"blanks"_s;
            withBlanks.messages = controller->state().messages;
            AgentMessage blank;
            blank.text = u"  "_s;
            withBlanks.messages.insert(withBlanks.messages.size() - 1, blank);
            withBlanks.messages.append(blank);
            controller->loadConversation(withBlanks);
        }
        // Counted after the blanks are loaded: 15 exchanges make 30 messages, plus 2 blanks, so
        // 32.
        const qsizetype before = controller->state().messages.size();
        // Drops the turns of the earlier exchanges, so that turns.first() is the turn under test.
        turns.clear();
        // Connectivity and failure are set only now, so that the earlier exchanges go through
        // normally.
        monitor.setOnline(c.online);
        if (c.answer)
            next = *c.answer;
        failure = c.error;
        const QString attachment = u"https://files/invoice.jpg"_s;
        // The "blanks only" case has spaces in typed, so it is not empty and goes to sendMessage
        // instead of counting as voice.
        if (c.typed.isEmpty())
            run(controller->sendVoice(u"UklGRg=="_s, u"audio/wav"_s));
        else if (c.keepsInvoice)
            run(controller->sendInvoice(u"/9j/"_s, u"image/jpeg"_s, attachment));
        else
            run(controller->sendMessage(c.typed));
        EXPECT_EQ(turns.size(), c.requests);
        EXPECT_FALSE(controller->state().isLoading);
        if (c.requests == 0 && c.text.isEmpty()) {
            EXPECT_EQ(controller->state().messages.size(), before);
            continue;
        }
        // An assertion that stops the test, because the next line indexes the list at before.
        ASSERT_EQ(controller->state().messages.size(), before + 2);
        const AgentMessage &user = controller->state().messages.at(before);
        EXPECT_EQ(user.role, AgentRole::user);
        EXPECT_EQ(user.text, c.typed.isEmpty() ? AgentChatController::kVoiceShown
                             : c.keepsInvoice  ? AgentChatController::kInvoiceShown
                                               : c.typed.trimmed());
        if (c.requests > 0) {
            EXPECT_EQ(turns.first().history.size(), c.history);
            EXPECT_EQ(turns.first().message, c.keepsInvoice || c.typed.isEmpty() ? QString() : c.typed.trimmed());
            // The 30 real messages run from question 0 to reply 14, so the last ten start at
            // question 10. Had the blanks been counted, or the new question included, the window
            // would start later.
            if (c.history == 10) {
                EXPECT_EQ(turns.first().history.first().text, u"سؤال 10"_s);
            }
        }
        EXPECT_EQ(last().role, AgentRole::assistant);
        EXPECT_EQ(last().text, c.text);
        EXPECT_EQ(last().status, c.status);
        EXPECT_EQ(last().retryText, c.keepsInvoice ? std::nullopt : c.retry);
        EXPECT_EQ(last().parsedInvoice.has_value(), c.keepsInvoice);
        EXPECT_EQ(last().attachmentImageUrl, c.keepsInvoice ? std::optional<QString>(attachment) : std::nullopt);
    }
}

TEST_F(AgentChatControllerTest, ASecondSendWhileOneWaitsIsIgnoredEntirely)
{
    gate = std::make_shared<Gate>();
    auto first = running(controller->sendMessage(u"أول"_s));
    // Once the turn is recorded, the first send is suspended at the gate, so the second one really
    // overlaps it.
    ASSERT_TRUE(processEventsUntil([&] { return turns.size() == 1; }));
    EXPECT_TRUE(controller->state().isLoading);
    // This ends although the gate is still closed, which shows that the second send is dropped and
    // not queued behind the first.
    run(controller->sendMessage(u"ثاني"_s));
    EXPECT_EQ(turns.size(), 1);
    EXPECT_EQ(controller->state().messages.size(), 1);
    gate->release(reply(u"رد"_s, {}, -1, QuotaInfo{12, 600}));
    first.result();
    EXPECT_EQ(controller->state().messages.size(), 2);
    EXPECT_EQ(controller->state().quota, (QuotaInfo{12, 600}));
}

// Leaving a chat must free the controller at once, and the reply still on its way must not land in
// the chat that replaced it.
TEST_F(AgentChatControllerTest, ALateReplyOfAChatLeftBehindIsDroppedAndTheNewChatSendsAtOnce)
{
    gate = std::make_shared<Gate>();
    auto first = running(controller->sendMessage(u"أول"_s));
    ASSERT_TRUE(processEventsUntil([&] { return turns.size() == 1; }));
    const std::optional<QString> firstChat = controller->conversationId();
    controller->newChat();
    EXPECT_FALSE(controller->state().isLoading);
    EXPECT_TRUE(controller->state().messages.isEmpty());

    // The first turn's gate is kept aside and the member cleared, so the second turn is answered
    // from next without waiting.
    std::shared_ptr<Gate> held = gate;
    gate.reset();
    next = reply(u"رد الجديدة"_s);
    run(controller->sendMessage(u"جديدة"_s));
    EXPECT_EQ(turns.size(), 2);
    held->release(reply(u"رد متأخر"_s));
    first.result();
    // The new question and its reply. A late reply that slipped in would make three messages, or
    // replace the last text.
    ASSERT_EQ(controller->state().messages.size(), 2);
    EXPECT_EQ(last().text, u"رد الجديدة"_s);
    EXPECT_NE(controller->conversationId(), firstChat);
}

TEST_F(AgentChatControllerTest, WithTheEmbeddedBackendsPolicyAMachineWithoutInternetStillSends)
{
    bool backendOffline = false;
    // Ignores the connectivity monitor altogether. The flag is read at each send, so flipping it
    // between two sends changes the outcome for the same controller.
    make([&backendOffline]() -> QCoro::Task<bool> { co_return backendOffline; });
    monitor.setOnline(false);
    next = reply(u"من الشبكة المحلية"_s);
    run(controller->sendMessage(u"هلو"_s));
    EXPECT_EQ(turns.size(), 1);
    EXPECT_EQ(last().text, u"من الشبكة المحلية"_s);
    backendOffline = true;
    run(controller->sendMessage(u"ثاني"_s));
    EXPECT_EQ(turns.size(), 1);
    EXPECT_EQ(last().text, AgentChatController::kOffline);
}

TEST_F(AgentChatControllerTest, ConfirmationsRunTheChosenActionsAndSayTruthfullyWhatHappened)
{
    struct Case {
        const char *name;
        QList<PendingAction> actions;
        // Indexes into actions; no value means that the whole proposal is confirmed.
        std::optional<QList<int>> selected;
        QHash<QString, QString> failures;
        int ran;
        // The status the proposal itself ends with, not that of the summary message added after
        // it.
        AgentMessageStatus status;
        QString summary;
    };
    const PendingAction failing{u"addClient"_s, {}};
    // One success is enough for actionDone: with one failure in three the summary reads 2 and 1
    // and the proposal counts as done, while three failures make it actionFailed. The index 5 lies
    // outside a proposal of two, so nothing runs and it stays pending.
    const std::vector<Case> cases{
        {"one of two", {kProduct, kProduct}, QList<int>{1}, {}, 1, AgentMessageStatus::actionDone, u"✅ تم إضافة 1 منتج بنجاح."_s},
        {"three, one fails", {kProduct, failing, kProduct}, std::nullopt, {{u"addClient"_s, u"اسم الزبون مطلوب"_s}}, 3,
         AgentMessageStatus::actionDone, u"✅ نجح 2 — ⚠️ فشل 1. تكدر تضيف اللي فشل يدوياً."_s},
        {"all three fail", {failing, failing, failing}, std::nullopt, {{u"addClient"_s, u"اسم الزبون مطلوب"_s}}, 3,
         AgentMessageStatus::actionFailed, u"✅ نجح 0 — ⚠️ فشل 3. تكدر تضيف اللي فشل يدوياً."_s},
        {"expense and price", {kExpense, kPrice}, std::nullopt, {}, 2, AgentMessageStatus::actionDone,
         u"✅ تم تنفيذ 2 عمليات بنجاح."_s},
        {"single failure", {failing}, std::nullopt, {{u"addClient"_s, u"اسم المنتج مطلوب"_s}}, 1,
         AgentMessageStatus::actionFailed, u"⚠️ اسم المنتج مطلوب"_s},
        {"single success", {kExpense}, std::nullopt, {}, 1, AgentMessageStatus::actionDone, u"✅ تم بنجاح: تسجيل مصروف"_s},
        {"nothing selected", {kProduct, kProduct}, QList<int>{5}, {}, 0, AgentMessageStatus::actionPending, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(connectivityOfflinePolicy(monitor, clock));
        executor->ran.clear();
        executor->failures = c.failures;
        const AgentMessage proposal = pending(c.actions);
        // The question and the proposal, so 2, which puts the proposal at before - 1.
        const qsizetype before = controller->state().messages.size();
        run(controller->confirmAction(proposal.id, c.selected));
        EXPECT_EQ(executor->ran.size(), c.ran);
        EXPECT_EQ(controller->state().messages.at(before - 1).status, c.status);
        if (c.summary.isEmpty()) {
            EXPECT_EQ(controller->state().messages.size(), before);
            // Skips the second confirmation, since a proposal that is still pending may rightly be
            // confirmed later.
            continue;
        }
        EXPECT_EQ(last().text, c.summary);
        // Confirmed once only: a second confirmation of a finished message does nothing.
        run(controller->confirmAction(proposal.id));
        // The second confirmation passes no selection, yet in "one of two" the product left out
        // the first time still does not run: the count stays 1.
        EXPECT_EQ(executor->ran.size(), c.ran);
    }
}

TEST_F(AgentChatControllerTest, ASecondConfirmationWhileOneRunsDoesNothing)
{
    const AgentMessage proposal = pending({kProduct});
    // Closed only after the proposal has arrived; from here the executor stops right after
    // recording an action.
    executor->hold = std::make_shared<Gate>();
    auto first = running(controller->confirmAction(proposal.id));
    ASSERT_TRUE(processEventsUntil([&] { return executor->ran.size() == 1; }));
    run(controller->confirmAction(proposal.id));
    EXPECT_EQ(executor->ran.size(), 1);
    // The executor never reads the result, so an empty one is enough to open the gate.
    executor->hold->release({});
    first.result();
    EXPECT_EQ(executor->ran.size(), 1);
    EXPECT_EQ(last().text, u"✅ تم بنجاح: إضافة منتج"_s);
}

TEST_F(AgentChatControllerTest, AnInvoiceSummaryNamesWhatWasSavedAndTheDebt)
{
    struct Case {
        int created, updated, failed;
        bool purchase;
        std::optional<double> debt;
        bool linked;
        std::optional<QString> name;
        QString text;
    };
    // A debt of 0.0 reads as fully paid, while 1250000.4 is shown as 1,250,000, grouped and
    // without the fraction. Supplier names are trimmed, an empty name gives a wording without one,
    // and a link with neither a name nor a purchase adds no supplier line.
    const std::vector<Case> cases{
        {2, 1, 0, true, 0.0, true, u""_s,
         u"✅ أُضيف 2 منتجات جديدة وتحدّث مخزون 1 منتج من الفاتورة.\n🧾 سُجّل أمر شراء وربط المورّد.\n💰 مسدّد بالكامل — ما في دين."_s},
        {1, 0, 2, true, 1250000.4, true, u" الأمين "_s,
         u"✅ أُضيف 1 منتج جديد — ⚠️ فشل 2. تكدر تضيفهم يدوياً.\n🧾 أمر شراء للمورّد «الأمين»\n💰 دين متبقّي للمورّد: 1,250,000 د.ع"_s},
        {0, 0, 0, false, std::nullopt, true, u"الأمين"_s, u"✅ ما انحفظ أي منتج من الفاتورة.\n👤 انربط المورّد «الأمين» (بدون أمر شراء)."_s},
        {0, 3, 0, false, std::nullopt, true, std::nullopt, u"✅ تحدّث مخزون 3 منتجات من الفاتورة."_s},
    };
    // The chat is not rebuilt between cases: each call appends a message, and last() reads the
    // newest.
    for (const Case &c : cases) {
        controller->appendInvoiceResult(c.created, c.updated, c.failed, c.purchase, c.debt, c.linked, c.name);
        EXPECT_EQ(last().text, c.text);
        EXPECT_EQ(last().status, AgentMessageStatus::normal);
    }
}

TEST_F(AgentChatControllerTest, TheMonthsUsageFollowsTheUsageDocument)
{
    // The document's key is the month of the fake clock, which the controller shares, so both look
    // at the same month.
    norvale::waitFor(cloud->trustedDatabase().set(
        CloudPath::fromSegments({u"shops"_s, kShop, u"ai_usage"_s, AiChatRepository::monthKey(clock.now().toDateTime())}),
        {{u"points"_s, 510}}));
    run(controller->loadQuota());
    ASSERT_TRUE(processEventsUntil([&] { return controller->state().quota.has_value(); }));
    // With a cap of 600 points, 600 - 510 leaves 90, and 510 / 600 is 0.85.
    EXPECT_EQ(controller->state().quota->remaining(), 90);
    EXPECT_DOUBLE_EQ(controller->state().quota->fraction(), 0.85);
    EXPECT_EQ(controller->aiMonthlyPointCap(), 600);
}

TEST_F(AgentChatControllerTest, OverlappingSavesLeaveTheNewestMessagesStored)
{
    next = reply(u"أول رد"_s);
    run(controller->sendMessage(u"أول"_s));
    next = reply(u"ثاني رد"_s);
    run(controller->sendMessage(u"ثاني"_s));
    // No message has this id, so the call must leave the stored messages as they are.
    controller->rejectAction(u"none"_s);
    ASSERT_TRUE(savesSettle());
    const QVariantList messages = stored()->value(u"messages"_s).toList();
    // Two questions and two replies. An older save landing last would leave fewer messages here.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages.last().toMap().value(u"text"_s), u"ثاني رد"_s);
    EXPECT_EQ(stored()->value(u"title"_s), u"أول"_s);
    EXPECT_EQ(stored()->value(u"userId"_s), uid);
}

TEST_F(AgentChatControllerTest, AVeryLongChatKeepsSavingCutUnderTheBound)
{
    AiConversation longChat;
    longChat.id = u"long"_s;
    // 300 Arabic letters take 600 bytes in UTF-8, so the texts alone come to about 1.8 MB. Loading
    // the chat avoids sending thousands of turns.
    for (int i = 0; i < 3000; ++i) {
        AgentMessage m;
        m.id = u"m"_s + QString::number(i);
        m.role = i % 2 ? AgentRole::assistant : AgentRole::user;
        m.text = QString(300, QChar(u'ع'));
        m.createdAt = clock.now().toDateTime();
        longChat.messages.append(m);
    }
    controller->loadConversation(longChat);
    next = reply(u"آخر رد"_s);
    run(controller->sendMessage(u"آخر"_s));
    ASSERT_TRUE(savesSettle());
    const QVariantMap data = *stored();
    const QVariantList messages = data.value(u"messages"_s).toList();
    // The whole chat would be 3000 + 2 = 3002 messages. The stored copy must be shorter, with a
    // messageCount that matches what was stored and the newest reply still at its end.
    EXPECT_LT(messages.size(), 3002);
    EXPECT_EQ(data.value(u"messageCount"_s).toLongLong(), messages.size());
    EXPECT_EQ(messages.last().toMap().value(u"text"_s), u"آخر رد"_s);
    // The cut applies to the stored copy; the open chat keeps all its messages.
    EXPECT_EQ(controller->state().messages.size(), 3002);
}

TEST_F(AgentChatControllerTest, DeletingTheOpenChatStartsANewOne)
{
    next = reply(u"رد"_s);
    run(controller->sendMessage(u"سؤال"_s));
    ASSERT_TRUE(savesSettle());
    // Copied now, because deleting the open chat clears the controller's id.
    const QString id = *controller->conversationId();
    ASSERT_TRUE(stored());
    run(controller->deleteConversation(id));
    EXPECT_FALSE(controller->conversationId());
    EXPECT_TRUE(controller->state().messages.isEmpty());
    next = reply(u"جديد"_s);
    run(controller->sendMessage(u"بعدين"_s));
    ASSERT_TRUE(savesSettle());
    // Read by the old id, since stored() follows the new chat by now. Saving the new chat must not
    // bring the deleted document back.
    EXPECT_FALSE(cloud->databaseServer().read(CloudPath::fromSegments({u"shops"_s, kShop, u"ai_chats"_s, id})));
    EXPECT_NE(controller->conversationId(), id);
}

TEST_F(AgentChatControllerTest, TheShopIsAwaitedAtMostEightSeconds)
{
    shop.setShopState(ShopState::loading());
    next = reply(u"رد"_s);
    auto turn = running(controller->sendMessage(u"هلو"_s));
    // Waits until a timer is pending on the fake clock. Time moved forward before the controller
    // began to wait would not count towards its eight seconds.
    ASSERT_TRUE(processEventsUntil([&] { return clock.millisUntilNext() >= 0; }));
    clock.advance(8s);
    turn.result();
    EXPECT_EQ(turns.size(), 0);
    EXPECT_EQ(last().text, AgentChatController::kNoShop);

    auto second = running(controller->sendMessage(u"مرة ثانية"_s));
    // Lets the second send get as far as waiting for the shop, so that the state set next arrives
    // during the wait. The clock is not moved this time: the shop alone has to end it.
    drainEvents();
    shop.setShopState(ShopState::of(ShopAccess{kShop, uid, {}}));
    second.result();
    EXPECT_EQ(turns.size(), 1);
    EXPECT_EQ(turns.first().shopId, kShop);
}

} // namespace
} // namespace norvale::test
