// The assistant from the main screen to the shop's books: the floating button opens the chat,
// turns go to the embedded backend's "aiChat" over loopback with a scripted model, and confirmed
// actions run through the shop's own product, expense and stock code on a till.

#include "core/base/async.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/preferences_store.h"
#include "core/presentation/main_screen.h"
#include "core/presentation/navigation_notifier.h"
#include "core/routing/navigator.h"
#include "features/ai_assistant/application/agent_action_executor.h"
#include "features/ai_assistant/application/agent_chat_controller.h"
#include "features/ai_assistant/application/ai_chat_open_bus.h"
#include "features/ai_assistant/data/agent_service_v2.h"
#include "features/ai_assistant/data/ai_chat_repository.h"
#include "chat_input_harness.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "features/ai_assistant/presentation/agent_fab.h"
#include "features/ai_assistant/presentation/invoice_review_screen.h"
#include "features/expenses/data/expense_local_records.h"
#include "features/expenses/expense_till.h"
#include "features/inventory/bulk_till.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/application/base_products.h"
#include "features/products/data/product_local_records.h"
#include "shared/services/file_export_service.h"
#include "shared/widgets/side_panel.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QPainter>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTimeZone>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// Runs the assistant from the main screen's button down to the records on the shop's tills. A
// message goes from the controller through AgentServiceV2 to the embedded backend, which asks the
// scripted model; the tool calls in the answer come back as cards, and confirming one runs
// AgentActionExecutor against the till's product, expense and stock code. SetUp builds this chain,
// and openMainScreen() must follow before a test touches a widget. The backend, the tills and the
// controller share one fake clock, which replied() moves forward while a turn is waiting.
const QString kShop = u"owner1"_s;

// Fills the file service that ProductController asks for; both exports report false and write
// nothing.
class NoFiles final : public FileExportService {
public:
    bool exportBytesWithSaveDialog(const QByteArray &, const QString &, const QString &) override { return false; }
    bool exportBytes(const QByteArray &, const QString &) override { return false; }
};

// The model of the test: it answers each kind of turn as the script says.
class ScriptedModel final : public AssistantModelProvider {
public:
    // Read at each request, so a test can wrap or replace it after the cloud has been built.
    std::function<QCoro::Task<AssistantModelAnswer>(const AssistantModelRequest &)> script;
    // The request is taken by value and so lives in this coroutine's frame. The script gets a
    // reference to it, which stays valid until its answer is complete.
    QCoro::Task<AssistantModelAnswer> answer(AssistantModelRequest request) override { co_return co_await script(request); }
};

// The id is made from the name, so two calls of the same tool would share one. The arguments must
// be a JSON object; text that does not parse gives an empty object rather than an error.
AssistantModelToolCall call(const QString &name, const char *arguments)
{
    return {u"call-"_s + name, name, QJsonDocument::fromJson(QByteArray(arguments)).object()};
}

class AgentChatEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 12:00 in Iraq on 2026-03-11.
        clock.setNow(Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 11), QTime(9, 0), QTimeZone::utc())));
        model = std::make_shared<ScriptedModel>();
        // Matches on the text first and on pictures after that. A turn that fits no branch, such
        // as a spoken one without text, gets the plain "تمام" at the end.
        model->script = [this](const AssistantModelRequest &request) -> QCoro::Task<AssistantModelAnswer> {
            if (request.text == u"شنو مبيعات اليوم؟"_s) {
                // The model asks the backend for the figures in the middle of its answer, so the
                // numbers in the reply come from the seeded sales and not from this script.
                const QJsonObject sales = co_await request.answerReadTool(u"getTodaySales"_s);
                co_return AssistantModelAnswer{u"مبيعات اليوم %1 عملية بمجموع %2 د.ع"_s
                                                   .arg(sales.value(u"salesCount"_s).toInt())
                                                   .arg(sales.value(u"total"_s).toDouble()),
                                               {}};
            }
            // A writing tool is only named in the answer. Nothing is stored until the user
            // confirms the card it becomes.
            if (request.text.contains(u"ضيف"_s))
                co_return AssistantModelAnswer{
                    u"أضيفه؟"_s,
                    {call(u"addProduct"_s, R"({"name": "هيل", "priceRetail": 2500, "priceCost": 2000, "stock": 10})")}};
            if (request.text.contains(u"مصروف"_s))
                co_return AssistantModelAnswer{u"أسجله؟"_s,
                                               {call(u"addExpense"_s, R"({"amount": 25000, "category": "rent"})")}};
            // Reached by invoice turns because they carry no text, so the checks above let them
            // pass. The figures agree with each other: 10 units at 3000 make the total of 30000.
            if (!request.pictures.isEmpty())
                co_return AssistantModelAnswer{
                    u"قريت الفاتورة"_s,
                    {call(u"reportInvoice"_s, R"({"supplierName": "شركة النور", "total": 30000, "currency": "IQD",
                                                 "items": [{"name": "سكر", "quantity": 10, "unitCost": 3000}]})")}};
            co_return AssistantModelAnswer{u"تمام"_s, {}};
        };
        EmbeddedCloud::Options options{folder.filePath(u"data"_s), &clock};
        // The model has to be in the options before the cloud is constructed from them.
        options.assistantModel = model;
        cloud = std::make_unique<EmbeddedCloud>(options);
        client = cloud->createClient();
        const QString uid = norvale::waitFor(cloud->authServer().signUp(u"owner@shop.iq"_s, u"owner-secret"_s)).uid;
        // The shop's document names the new account's uid as owner, while the shop's own id is the
        // fixed kShop.
        seed(u"shops/"_s + kShop, {{u"id"_s, kShop}, {u"ownerId"_s, uid}, {u"name"_s, u"محل الرافدين"_s},
                                   {u"primaryCurrency"_s, u"IQD"_s}});
        // Hours are in UTC, three behind Iraq: 6 and 7 are 09:00 and 10:00 local time, both on the
        // clock's day and before its noon.
        const auto at = [](int hour) {
            return QVariant::fromValue(Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 11), QTime(hour, 0), QTimeZone::utc())));
        };
        // Together with the next sale this makes 2 sales and 15000 + 2500 = 17500, the figures the
        // first test expects in the reply.
        seed(u"shops/"_s + kShop + u"/sales/a"_s, {{u"createdAt"_s, at(6)}, {u"totalInPrimaryCurrency"_s, 15000}});
        seed(u"shops/"_s + kShop + u"/sales/b"_s, {{u"createdAt"_s, at(7)}, {u"totalInPrimaryCurrency"_s, 2500}});
        // The client signs in after the account, the shop and the sales have been stored through
        // the server side.
        norvale::waitFor(client->auth().signInWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s));

        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
        // The expense till has a shop source of its own, which must name the same shop, or
        // confirmed expenses would be recorded under another state than the products.
        expenses.shop.setShopState(shop.shopState());
        products = std::make_unique<ProductController>(
            std::shared_ptr<ProductRepository>(std::shared_ptr<void>(), &stock.products), &shop, files, clock);
        // The executor gets functions instead of values, so each action sees the products, shop
        // and employee as they are when it runs.
        AgentActionExecutor::Services s;
        // Read from the till's local records, the same place the first test looks into after
        // confirming a product.
        s.products = [this] { return ProductLocalRecords(*stock.machine.local).getAllProducts(kShop); };
        s.shop = [this] { return shop.shopState(); };
        s.employee = [this] { return employee.employeeState(); };
        s.account = [] { return std::optional<QString>(kShop); };
        s.addProduct = [this](ProductController::NewProduct input) { return products->addProduct(std::move(input)); };
        s.updateProduct = [this](Product p) { return products->updateProduct(std::move(p)); };
        // Expenses go through the separate expense till, so its local records and its queue show
        // whether one was written.
        s.recordExpense = [this](ExpenseCategory category, QString description, QString shopId, double amount) {
            return expenses.service->recordExpense(category, std::move(description), std::move(shopId), amount);
        };
        s.adjustStock = [this](QList<BulkInventoryAdjustment> rows) {
            return stock.controller.executeBulkAdjustmentBatch(std::move(rows), {});
        };
        s.clock = &clock;
        executor = std::make_shared<AgentActionExecutor>(std::move(s));

        // Talks to the backend over HTTP at the address the embedded cloud gives out, with the
        // signed-in client's account.
        service = std::make_shared<AgentServiceV2>(
            AgentServiceV2::Setup{&client->auth(), &network, &clock, cloud->functionsBaseUrl()});
        AgentChatController::Services c;
        // Captures its own share of the service, so the service lives as long as the controller
        // that may call it.
        c.send = [svc = service](AgentTurn turn) -> QCoro::Task<AgentChatResult> {
            co_return co_await svc->sendMessage(turn.shopId, turn.message, turn.history, turn.requestId,
                                                turn.audioBase64, turn.audioMime, turn.imageBase64, turn.imageMime);
        };
        c.chats = std::make_shared<AiChatRepository>(client->database(), clock);
        c.executor = [this] { return std::static_pointer_cast<AgentActionRunner>(executor); };
        c.shop = &shop;
        c.auth = &client->auth();
        c.clock = &clock;
        // The backend runs on this machine, so turns are sent whatever the state of the network.
        c.isOffline = []() -> QCoro::Task<bool> { co_return false; };
        controller = std::make_unique<AgentChatController>(std::move(c));
        preferences = std::make_unique<PreferencesStore>(folder.filePath(u"preferences.ini"_s));
        catalogue = BaseProducts::fixed({});
    }
    // Writes on the server side, not as the signed-in user, and waits for the write, so a
    // following step can rely on the data being there.
    void seed(const QString &path, const QVariantMap &data)
    {
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::parse(path), data));
    }
    // The main screen inside the router's navigator, its button over the body.
    void openMainScreen()
    {
        // Call this once per test: it gives the window its layout and its navigator, and a widget
        // takes just one layout.
        window.setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        column->addWidget(navigator);
        MainScreenDeps deps;
        deps.navigation = &navigation;
        deps.shop = &shop;
        // The main screen calls this with its body, and the button made here becomes that body's
        // child. The test keeps a plain pointer to it for clicking.
        deps.assistantButton = [this](QWidget *body) -> QWidget * {
            AgentFab::Services f;
            f.preferences = preferences.get();
            f.bus = &bus;
            f.clock = &clock;
            f.chat.views.controller = controller.get();
            f.chat.views.products = catalogue;
            f.chat.views.clock = &clock;
            f.chat.preferences = preferences.get();
            f.chat.files = &client->fileStore();
            f.chat.shop = &shop;
            f.chat.voiceFolder = folder.filePath(u"voices"_s);
            // The folder is created up front, as recordings are written into it.
            QDir().mkpath(f.chat.voiceFolder);
            // Each call makes a new microphone, which the recorder owns. The raw pointer lets the
            // test feed in sound, and is null until the first recorder has been made.
            f.chat.recorder = [this]() -> std::unique_ptr<VoiceRecorder> {
                auto source = std::make_unique<SyntheticMicrophone>();
                microphone = source.get();
                return std::make_unique<WavVoiceRecorder>(std::move(source));
            };
            // Takes the place of the file dialog. It reads chosenFile when called, so the test
            // must set the path before it clicks the gallery button.
            f.chat.openFile = [this](QWidget *, const QString &, const QString &) { return chosenFile; };
            f.chat.hasCamera = [] { return false; };
            f.chat.views.invoiceReview = [](const ParsedInvoice &invoice, const std::optional<QString> &url,
                                           QWidget *parent) -> QWidget * {
                InvoiceReviewScreen::Services review;
                // The review page sees an empty product list, so no invoice line can match an
                // existing product.
                review.products = [] { return QList<Product>(); };
                return new InvoiceReviewScreen(std::move(review), invoice, url, parent);
            };
            fab = new AgentFab(std::move(f), body);
            return fab;
        };
        navigator->setRoot(new MainScreen(std::move(deps)));
        // Sized, shown and given a round of events, so that the widgets have their places before a
        // test clicks at the centre of one.
        window.resize(1100, 760);
        window.show();
        drainEvents();
    }
    // Runs the loop until the chat has no turn waiting; the client's one retry waits on the clock.
    bool replied()
    {
        // At most 200 rounds of 100 ms, which moves the fake clock by up to 20 seconds. A turn
        // that has not begun yet also counts as no turn waiting, which is why the input bar test
        // waits for isLoading before calling this.
        for (int round = 0; round < 200; ++round) {
            if (processEventsUntil([&] { return !controller->state().isLoading; }, 100ms))
                return true;
            clock.advance(100ms);
        }
        return !controller->state().isLoading;
    }
    // Null until the chat screen exists somewhere under the window, so tests check it after the
    // button's click.
    AgentChatScreen *chat() { return window.findChild<AgentChatScreen *>(); }
    MessageBubble *lastBubble()
    {
        // The bubble for a new message may not have been built yet; handling the pending events
        // first lets the list catch up with the controller.
        drainEvents();
        return chat()->messageList()->viewOf(controller->state().messages.last().id);
    }

    TempDir folder;
    FakeClock clock;
    std::shared_ptr<ScriptedModel> model;
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    QNetworkAccessManager network;
    // Both tills below are built on this and refer to it, so it has to come before them.
    SharedCloud tills{clock};
    BulkTill stock{tills, kShop};
    ExpenseTill expenses{tills, kShop};
    ManualShopSource shop;
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    std::shared_ptr<NoFiles> files = std::make_shared<NoFiles>();
    std::unique_ptr<ProductController> products;
    std::shared_ptr<AgentActionExecutor> executor;
    std::shared_ptr<AgentServiceV2> service;
    std::unique_ptr<AgentChatController> controller;
    std::unique_ptr<PreferencesStore> preferences;
    std::shared_ptr<BaseProducts> catalogue;
    AiChatOpenBus bus;
    NavigationNotifier navigation;
    // Declared after the controller, bus and preferences its widgets use, so the window and its
    // children are destroyed first.
    QWidget window;
    // This and the next two pointers own nothing: the navigator and the button belong to the
    // widget tree, the microphone to its recorder.
    Navigator *navigator = nullptr;
    AgentFab *fab = nullptr;
    SyntheticMicrophone *microphone = nullptr;
    QString chosenFile;
};

// Walks one chat through four turns in a row, so the message counts add up from step to step.
TEST_F(AgentChatEndToEndTest, FromTheButtonToTheShopsBooks)
{
    openMainScreen();
    ASSERT_NE(fab, nullptr);
    // The spy is set up before the click, so the signal cannot be missed.
    QSignalSpy opened(fab, &AgentFab::chatOpened);
    QTest::mouseClick(fab, Qt::LeftButton, {}, fab->rect().center());
    ASSERT_TRUE(processEventsUntil([&] { return opened.count() == 1; }));
    ASSERT_NE(chat(), nullptr);

    // The day's sales, as the backend reads the seeded Iraq day.
    QPushButton *sales = nullptr;
    // Looks for the chip by its label, so the order of the chips does not matter.
    for (QPushButton *b : chat()->emptyState()->chips()) {
        if (b->text() == u"📊 مبيعات اليوم"_s)
            sales = b;
    }
    ASSERT_NE(sales, nullptr);
    QTest::mouseClick(sales, Qt::LeftButton);
    ASSERT_TRUE(replied());
    EXPECT_EQ(controller->state().messages.last().text, u"مبيعات اليوم 2 عملية بمجموع 17500 د.ع"_s);
    EXPECT_TRUE(chat()->followUpsShown());

    // A proposed product, confirmed: stored with its opening layer, and the footer says so.
    startDetached(controller->sendMessage(u"ضيف هيل بسعر 2500"_s), u"turn"_s);
    ASSERT_TRUE(replied());
    MessageBubble *card = lastBubble();
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->actionCard(), nullptr);
    QTest::mouseClick(card->actionCard()->confirmButton(), Qt::LeftButton);
    // Two messages each for the sales and the product make 4, and the summary is the fifth. The
    // till's own loop is run here, since the confirmed product is written there.
    ASSERT_TRUE(stock.machine.runUntil([&] {
        return controller->state().messages.size() >= 5 && card->actionCard()->bannerText() == u"✅ تم التنفيذ"_s;
    }));
    EXPECT_TRUE(controller->state().messages.last().text.startsWith(u"✅"_s)) << controller->state().messages.last().text.toStdString();
    const QList<Product> stored = ProductLocalRecords(*stock.machine.local).getAllProducts(kShop);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().name, u"هيل"_s);
    // The 10 units come from the stock in the proposed call, and the single cost layer checked
    // below is what they were opened with.
    EXPECT_EQ(stored.first().stock, 10);
    const auto layers = InventoryLocalRecords(*stock.machine.local).getAllCostLayers(kShop);
    ASSERT_EQ(layers.size(), 1);

    // A proposed expense, refused: nothing written.
    startDetached(controller->sendMessage(u"سجل مصروف إيجار"_s), u"turn"_s);
    ASSERT_TRUE(replied());
    MessageBubble *expense = lastBubble();
    ASSERT_NE(expense, nullptr);
    ASSERT_NE(expense->actionCard(), nullptr);
    // The card shows the model's raw arguments, so the category appears as "rent" and not in
    // Arabic.
    EXPECT_EQ(expense->actionCard()->bodyLines(), (QStringList{u"المبلغ: 25000"_s, u"التصنيف: rent"_s}));
    QTest::mouseClick(expense->actionCard()->rejectButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(expense->actionCard()->bannerText(), u"أُلغيت العملية"_s);
    // Checked in both places a recorded expense would show up, the till's records and its queue
    // for the cloud.
    EXPECT_TRUE(ExpenseLocalRecords(expenses.local()).getAllExpenses(kShop).isEmpty());
    EXPECT_TRUE(expenses.queued().isEmpty());

    // An invoice reply: its card opens the review page (the panel makes way for it).
    startDetached(controller->sendInvoice(u"/9j/4AAQ"_s, u"image/jpeg"_s, std::nullopt), u"invoice turn"_s);
    // The picture data is only a stub; the scripted model looks at whether a picture came, not at
    // what it shows.
    ASSERT_TRUE(replied());
    MessageBubble *invoice = lastBubble();
    ASSERT_NE(invoice, nullptr);
    ASSERT_NE(invoice->invoiceCard(), nullptr);
    EXPECT_EQ(invoice->invoiceCard()->supplierLine()->text(), u"المورّد: شركة النور"_s);
    QTest::mouseClick(invoice->invoiceCard()->reviewButton(), Qt::LeftButton);
    drainEvents();
    // The review must be the navigator's top page, a page of its own rather than something inside
    // the chat panel.
    auto *review = qobject_cast<InvoiceReviewScreen *>(navigator->topPage());
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->review().rows.size(), 1);
}

// Covers the three ways into the input bar, comparing what the model receives and how many points
// each kind of turn costs.
TEST_F(AgentChatEndToEndTest, TypedSpokenAndPhotographedTurnsReachTheFunctionFromTheInputBar)
{
    QList<AssistantModelRequest> seen;
    // The current script is copied first and the wrapper calls that copy; calling model->script
    // from inside the wrapper would recurse without end.
    auto script = model->script;
    model->script = [&seen, script](const AssistantModelRequest &request) -> QCoro::Task<AssistantModelAnswer> {
        seen.append(request);
        co_return co_await script(request);
    };
    // Set before the screen is built, so the chat opens as it does for someone already welcomed.
    preferences->setBool(AiWelcomeModal::kWelcomedKey, true);
    openMainScreen();
    QSignalSpy opened(fab, &AgentFab::chatOpened);
    QTest::mouseClick(fab, Qt::LeftButton, {}, fab->rect().center());
    ASSERT_TRUE(processEventsUntil([&] { return opened.count() == 1; }));
    ASSERT_NE(chat(), nullptr);
    InputBar *bar = chat()->inputBar();
    // Gives -1 while no usage is known, which cannot be mistaken for a real count of 0.
    const auto used = [&] { return controller->state().quota ? controller->state().quota->used : -1; };

    // Typed.
    bar->field()->setPlainText(u"شنو مبيعات اليوم؟"_s);
    QTest::mouseClick(bar->sendButton(), Qt::LeftButton);
    // Waits for the turn to begin, since replied() would otherwise return at once with nothing
    // under way.
    ASSERT_TRUE(processEventsUntil([&] { return controller->state().isLoading; }));
    ASSERT_TRUE(replied());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.last().text, u"شنو مبيعات اليوم؟"_s);
    EXPECT_EQ(used(), 1);

    // Spoken: the microphone, a second of synthetic sound, stop.
    QTest::mouseClick(bar->micButton(), Qt::LeftButton);
    // Recording does not start within the click. Waiting for it also makes sure that microphone
    // points at the new recorder's source before sound is written to it.
    ASSERT_TRUE(processEventsUntil([&] { return chat()->isRecording(); }));
    const QByteArray pcm = pcmFrames(16000);
    microphone->pipe->write(pcm);
    // The same button ends the recording, and the turn is sent without a further click.
    QTest::mouseClick(bar->micButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return controller->state().isLoading; }));
    ASSERT_TRUE(replied());
    ASSERT_EQ(seen.size(), 2);
    ASSERT_TRUE(seen.last().soundWav.has_value());
    EXPECT_EQ(seen.last().soundWav->left(4), "RIFF");
    // A plain WAV header takes 44 bytes, so what follows must be the written samples, unchanged.
    EXPECT_EQ(seen.last().soundWav->mid(44), pcm);
    // The typed turn cost 1 point and the spoken one 2, so the total is 3.
    EXPECT_EQ(used(), 1 + 2);
    // The recording's file must be gone from the folder once its turn has been sent.
    EXPECT_TRUE(QDir(folder.filePath(u"voices"_s)).entryList(QDir::Files).isEmpty());

    // Photographed: attach, the gallery (no camera here), the confirmation, then its card.
    QImage photo(1200, 900, QImage::Format_RGB32);
    photo.fill(Qt::white);
    QPainter painter(&photo);
    painter.setPen(QPen(Qt::black, 4));
    for (int y = 100; y < 800; y += 60)
        painter.drawLine(100, y, 1100, y);
    // Ends the drawing before the image is saved, as a painter must not still be active on it.
    painter.end();
    // The path that the file dialog's replacement will return when the gallery button is clicked.
    chosenFile = folder.filePath(u"invoice.jpg"_s);
    ASSERT_TRUE(photo.save(chosenFile, "JPEG", 90));
    QTest::mouseClick(bar->attachButton(), Qt::LeftButton);
    FormBottomSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // Searches the whole application and not just the window, because a sheet may be a
        // top-level widget. The visibility check passes over one that exists but is not shown.
        for (QWidget *w : QApplication::allWidgets())
            if (auto *s = qobject_cast<FormBottomSheet *>(w); s && s->isVisible() && s->objectName() == u"attachSheet"_s)
                sheet = s;
        return sheet != nullptr;
    }));
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"attachGallery"_s), Qt::LeftButton);
    InvoiceConfirmDialog *confirm = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *d = qobject_cast<InvoiceConfirmDialog *>(w); d && d->isVisible())
                confirm = d;
        return confirm != nullptr;
    }));
    // Choosing a picture sends nothing by itself; the turn starts when the dialog is confirmed.
    QTest::mouseClick(confirm->analyseButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return controller->state().isLoading; }));
    ASSERT_TRUE(replied());
    ASSERT_EQ(seen.size(), 3);
    ASSERT_EQ(seen.last().pictures.size(), 1);
    // Compares the decoded size and not the bytes, so the picture may be encoded anew on its way
    // but must arrive at 1200 by 900.
    EXPECT_EQ(QImage::fromData(seen.last().pictures.first().bytes).size(), QSize(1200, 900));
    // A photographed turn costs 5 points, which brings the month to 1 + 2 + 5 = 8.
    EXPECT_EQ(used(), 1 + 2 + 5);
    MessageBubble *invoice = lastBubble();
    ASSERT_NE(invoice, nullptr);
    ASSERT_NE(invoice->invoiceCard(), nullptr);
    QTest::mouseClick(invoice->invoiceCard()->reviewButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_NE(qobject_cast<InvoiceReviewScreen *>(navigator->topPage()), nullptr);
}

} // namespace
} // namespace norvale::test
