// Screenshots of the assistant's button and chat, wide (the side panel) and narrow (the page), in
// the light and the dark theme, saved under build/dev/screenshots/assistant.

#include "chat_harness.h"
#include "core/config/preferences_store.h"
#include "core/images_ui/network_image_cache.h"
#include "core/network/connectivity_monitor.h"
#include "core/routing/navigator.h"
#include "core/widgets/connectivity_online_state.h"
#include "features/ai_assistant/application/ai_chat_open_bus.h"
#include "features/ai_assistant/presentation/agent_fab.h"
#include "features/ai_assistant/presentation/ai_welcome.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_icon.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/side_panel.h"
#include "support/loopback_http_server.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// Walks the assistant's button and chat through a fixed series of states and saves a picture of
// the window at each one, for two themes and two widths. One harness, image server, image cache
// and connectivity monitor serve the four passes, while the window, navigator and button are built
// anew in each. The steps of a pass build on one another: a picture shows what the earlier steps
// left on screen, so a moved step changes the later pictures. The checks cover only that a stage
// was reached and a file was written; the look of the pictures is not compared.
AgentMessage message(QString id, AgentRole role, QString text, QList<PendingAction> actions = {},
                     AgentMessageStatus status = AgentMessageStatus::normal)
{
    AgentMessage m;
    m.id = std::move(id);
    m.role = role;
    m.text = std::move(text);
    m.actions = std::move(actions);
    m.status = status;
    return m;
}

AiConversation sample()
{
    // The actions are named so that several messages can share them: the price and the expense
    // appear alone and again inside the three-action message.
    const PendingAction price{u"updatePrice"_s, {{u"product"_s, u"شاي"_s}, {u"price"_s, 1250}}};
    const PendingAction stock{u"updateStock"_s, {{u"product"_s, u"شاي"_s}, {u"delta"_s, 12}}};
    const PendingAction product{u"addProduct"_s,
                                {{u"name"_s, u"هيل"_s}, {u"priceCost"_s, 2000}, {u"priceRetail"_s, 2500}, {u"stock"_s, 10}}};
    const PendingAction expense{u"addExpense"_s, {{u"amount"_s, 25000}, {u"category"_s, u"rent"_s}}};
    const PendingAction client{u"addClient"_s, {{u"name"_s, u"أبو علي"_s}, {u"phone"_s, u"07701234567"_s}}};
    AiConversation c;
    c.id = u"sample"_s;
    c.title = u"غيّر سعر الشاي"_s;
    // The messages cover the pending, done, rejected and failed states of an action. The last one
    // puts three actions under a single status, because the status belongs to the message and not
    // to the action.
    c.messages = {
        message(u"m1"_s, AgentRole::user, u"غيّر سعر الشاي إلى 1250"_s),
        message(u"m2"_s, AgentRole::assistant, u"هذا التغيير المقترح، أكّده إذا صحيح:"_s, {price},
                AgentMessageStatus::actionPending),
        message(u"m3"_s, AgentRole::assistant, u"زيادة مخزون:"_s, {stock}, AgentMessageStatus::actionDone),
        message(u"m4"_s, AgentRole::assistant, u"مصروف الإيجار:"_s, {expense}, AgentMessageStatus::actionRejected),
        message(u"m5"_s, AgentRole::assistant, u"زبون جديد:"_s, {client}, AgentMessageStatus::actionFailed),
        message(u"m6"_s, AgentRole::assistant, u"ثلاث عمليات:"_s, {product, expense, price},
                AgentMessageStatus::actionPending),
    };
    AgentMessage invoice = message(u"m7"_s, AgentRole::assistant, u"استخرجت 2 منتجات من الفاتورة — راجعها وعدّلها قبل الحفظ."_s);
    ParsedInvoice parsed;
    parsed.supplierName = u"شركة النور"_s;
    // Two items, to agree with the 2 products that the message text announces.
    parsed.items = {ParsedInvoiceItem{u"سكر"_s}, ParsedInvoiceItem{u"رز"_s}};
    invoice.parsedInvoice = parsed;
    // This address is not the one the test's store check accepts, so the sample's picture is never
    // a store address here.
    invoice.attachmentImageUrl = u"https://files.example/x.jpg"_s;
    c.messages.append(invoice);
    // Failed like the client message above, but with no action and with a text to retry: a turn
    // that failed, not an action that failed.
    AgentMessage failed = message(u"m8"_s, AgentRole::assistant, u"تعذّر الاتصال بالمساعد. تأكد من الإنترنت وحاول مرة ثانية."_s,
                                  {}, AgentMessageStatus::actionFailed);
    failed.retryText = u"كم بعت اليوم؟"_s;
    c.messages.append(failed);
    return c;
}

TEST(ChatScreenshotsTest, TheButtonAndTheChatWideAndNarrowLightAndDark)
{
    AppFonts::install();
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/assistant"_s;
    QDir().mkpath(dir);
    ChatHarness harness;
    Product tea;
    tea.id = u"tea"_s;
    tea.name = u"شاي"_s;
    // The stored tea gives the sample's cards something to differ from: a price of 1000 against
    // the proposed 1250, and a stock of 8 against a delta of 12.
    tea.pricesIqd.insert(u"retail"_s, 1000);
    tea.stock = 8;
    harness.products->setFixedList({tea});
    // Two conversations, separated by a new chat, are what the history drawer lists later. The
    // saves must have run out before that, hence the wait.
    harness.say(u"شنو مبيعات اليوم؟"_s);
    harness.controller->newChat();
    harness.say(u"شنو المنتجات الناقصة؟"_s);
    processEventsUntil([&] { return harness.controller->savesRunning() == 0; });
    harness.controller->newChat();
    AiConversations conversations(harness.chats, harness.shop, harness.client->auth());
    PreferencesStore preferences(harness.folder.filePath(u"preferences.ini"_s));
    // Both flags are stored before the first button is built, because the button and its chat read
    // this same object in all four passes.
    preferences.setBool(FeatureStrip::kSeenKey, true);
    preferences.setBool(AiWelcomeModal::kWelcomedKey, true);
    FakeConnectivityMonitor monitor;
    ConnectivityOnlineState online(&monitor);
    AiChatOpenBus bus;

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Scaling ignores the icon's proportions by default, which gives the upright 600 by 800 shape
    // of a photographed page.
    AppIcon::image().scaled(600, 800).save(&buffer, "PNG");
    // The bytes are captured by value, so the picture has to be written into the buffer before
    // this point. The server gives the same picture whatever path is asked for.
    LoopbackHttpServer server([png](const EmbeddedHttpRequest &, int) {
        return std::optional<EmbeddedHttpResponse>(LoopbackHttpServer::answer(200, png, "image/png"));
    });
    NetworkImageCacheOptions imageOptions;
    imageOptions.diskCacheFolder = harness.folder.filePath(u"images"_s);
    auto images = std::make_shared<NetworkImageCache>(imageOptions);
    const QString storeAddress = server.baseUrl().toString() + u"/invoice.png"_s;

    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        // The two loops make four passes; the names end in wide_light, narrow_light, wide_dark and
        // narrow_dark.
        for (const auto &[name, width] : {std::pair{"wide", 1280}, std::pair{"narrow", 390}}) {
            const QString suffix = QString::fromUtf8(name) + (mode == ThemeMode::dark ? u"_dark"_s : u"_light"_s);
            // Pending events are drained first so that queued layout and state changes are in the
            // picture. A failed save is recorded without ending the test, so the other pictures
            // are still made.
            const auto shot = [&](QWidget &w, const QString &what) {
                drainEvents();
                EXPECT_TRUE(w.grab().save(QDir(dir).filePath(what + u"_"_s + suffix + u".png"_s)));
            };
            QWidget window;
            ThemeController theme(mode);
            theme.follow(&window);
            // Child widgets inherit the direction from the window, so it is set once here for the
            // Arabic layout.
            window.setLayoutDirection(Qt::RightToLeft);
            auto *column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            auto *navigator = new Navigator(&window);
            column->addWidget(navigator);
            auto *area = new QWidget;
            auto *areaColumn = new QVBoxLayout(area);
            auto *screenBelow = new QLabel(u"شاشة البيع"_s, area);
            screenBelow->setAlignment(Qt::AlignCenter);
            areaColumn->addWidget(screenBelow);
            navigator->setRoot(area);
            window.resize(width, 820);
            window.show();
            AgentFab::Services services;
            services.preferences = &preferences;
            services.online = &online;
            services.bus = &bus;
            services.clock = &harness.clock;
            services.chat.views.controller = harness.controller.get();
            services.chat.views.products = harness.products;
            services.chat.views.images = images;
            // The address is captured by value and compared whole, so only the picture on the
            // loopback server passes.
            services.chat.views.isStoreAddress = [storeAddress](const QString &a) { return a == storeAddress; };
            services.chat.conversations = &conversations;
            services.chat.preferences = &preferences;
            auto *fab = new AgentFab(services, area);
            // The spy must exist before the tap, or an early signal would be missed. It is new in
            // each pass, so the expected count is 1 every time.
            QSignalSpy opened(fab, &AgentFab::chatOpened);
            monitor.setOnline(true);
            shot(window, u"fab_online"_s);
            monitor.setOnline(false);
            shot(window, u"fab_offline"_s);
            monitor.setOnline(true);

            // The controller outlives the pass and still holds the sample from the previous one;
            // without a new chat the empty picture would show those cards.
            harness.controller->newChat();
            fab->tap();
            ASSERT_TRUE(processEventsUntil([&] { return opened.count() == 1; }));
            // The button runs on the harness's clock, which moves only when the test advances it,
            // so timed work of the opening has to be carried forward by hand.
            harness.clock.advance(400ms);
            shot(window, u"chat_empty"_s);

            harness.controller->loadConversation(sample());
            harness.clock.advance(1000ms);
            shot(window, u"chat_cards_end"_s);
            // Searching the whole window finds the chat wherever it was opened, so the same steps
            // serve both widths.
            auto *chat = window.findChild<AgentChatScreen *>();
            ASSERT_NE(chat, nullptr);
            chat->messageList()->verticalScrollBar()->setValue(0);
            shot(window, u"chat_cards_start"_s);
            chat->messageList()->verticalScrollBar()->setValue(chat->messageList()->verticalScrollBar()->maximum() / 2);
            shot(window, u"chat_cards_middle"_s);

            chat->openHistory();
            // Waits for the saved conversations to be listed, so that the picture does not show
            // the drawer in an earlier state.
            processEventsUntil([&] { return chat->historyDrawer()->shown() == HistoryDrawer::Shown::rows; });
            harness.clock.advance(400ms);
            shot(window, u"chat_history"_s);
            chat->closeHistory();

            auto *page = new InvoicePicturePage(images, services.chat.views.isStoreAddress, storeAddress);
            navigator->push(page);
            // The search gives null when the window holds no side panel, so this step applies only
            // where the chat was opened in one.
            if (auto *panel = window.findChild<SidePanel *>())
                panel->closePanel();
            ASSERT_TRUE(processEventsUntil([&] { return page->shown() != InvoicePicturePage::Shown::loading; }));
            shot(window, u"picture_page"_s);
            // The theme stops following the window while both still exist; they are destroyed at
            // the end of this pass.
            theme.follow(nullptr);
        }
    }
    // The style sheet belongs to the application, so it is cleared to keep the last theme out of
    // later tests in the same process.
    qApp->setStyleSheet(QString());
}

} // namespace
} // namespace norvale::test
