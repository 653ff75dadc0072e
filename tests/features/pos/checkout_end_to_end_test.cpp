// The checkout's payment roads on a till wired as the application wires it (the embedded backend,
// the real sale completion): each sale recorded offline, then the sync queue replayed online. The
// drawer, the client's account and the sale's entries must tell one story on the device and in
// the cloud, and a queue sent again must apply nothing twice.
// And a counter drive: twenty customers scanned on the selling screen one after another, each paying
// its own way, the drawer and every client's debt left as the twenty sales say.

#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/clients/data/client_repository.h"
#include "features/clients/presentation/add_edit_client_screen.h"
#include "features/installments/application/installment_service.h"
#include "features/installments/data/installment_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/pos/application/barcode_index.h"
#include "features/pos/application/checkout_amounts.h"
#include "features/pos/application/checkout_payment.h"
#include "features/clients/presentation/statement_printer.h"
#include "features/pos/presentation/post_sale_receipt_dialog.h"
#include "features/pos/presentation/receipt_option_button.h"
#include "features/pos/presentation/smart_pos_receipt_service.h"
#include "features/pos/presentation/pos_screen.h"
#include "features/pos/presentation/scan_burst_filter.h"
#include "features/pos/presentation/widgets/checkout_payment_form.h"
#include "features/pos/presentation/widgets/pos_cart_panel.h"
#include "features/pos/presentation/widgets/pos_cart_panel_summary.h"
#include "features/pos/presentation/widgets/pos_products_grid.h"
#include "features/pos/presentation/widgets/pos_products_view.h"
#include "features/pos/presentation/widgets/pos_search_bar.h"
#include "features/pos/presentation/widgets/pos_cart_payment_dialogs.h"
#include "core/routing/navigator.h"
#include "features/shop_setup/application/shop_controller.h"
#include "core/base/keyed_lock.h"
#include "features/sales/application/sales_controller.h"
#include "features/sales/data/sales_repository.h"
#include "answering_checkout_dialogs.h"
#include "features/pos/presentation/compact_checkout_screen.h"
#include "shared/widgets/text_controller.h"
#include "pos_counter_fixture.h"
#include "receipt_service_fixture.h"
#include "shared/services/callable_function_helper.h"
#include "shared/services/callable_function_helper_provider.h"
#include "shared/widgets/validated_text_field.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/clients/data/client_local_records.h"
#include "features/products/data/product_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPdfDocument>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace norvale::test {
namespace {

// What the books say about one sale, on one side (the device or the cloud).
struct Books {
    double drawerSales = 0;          // the session's running total of sale cash
    double drawerClientPayments = 0; // the session's running total of debt payments
    QMap<QString, double> movements; // the session's movements by type, summed (the opening's left out)
    std::optional<double> debt;      // the sale's client's debt; none without a client
    double paid = 0;                 // the sale's recorded paid amount
    double due = 0;                  // the sale's recorded unpaid amount
    double entries = 0;              // the sale's payment entries, summed
    double creditEntries = 0;        // of which on credit
    int plans = 0;                   // the shop's installment plans

    void add(const QString &type, double amount)
    {
        if (type != u"initial"_s)
            movements[type] += amount;
    }

    friend bool operator==(const Books &, const Books &) = default;
    friend std::ostream &operator<<(std::ostream &out, const Books &b)
    {
        return out << "{drawer sales " << b.drawerSales << ", drawer client payments " << b.drawerClientPayments
                   << ", movements " << QDebug::toString(b.movements).toStdString() << ", debt " << (b.debt ? QString::number(*b.debt) : u"-"_s).toStdString()
                   << ", paid " << b.paid << ", due " << b.due << ", entries " << b.entries << ", credit "
                   << b.creditEntries << ", plans " << b.plans << "}";
    }
};

double entriesSum(const QVariantList &entries, const QString &onlyType = {})
{
    double sum = 0;
    for (const QVariant &e : entries) {
        const QVariantMap entry = e.toMap();
        if (onlyType.isEmpty() || entry.value(u"type"_s).toString() == onlyType)
            sum += entry.value(u"amount"_s).toDouble();
    }
    return sum;
}

QCoro::Task<void> passOf(SyncService &sync)
{
    co_await sync.syncNow();
}

QCoro::Task<void> pressPay(SaleCompleter &completer, SaleCompletionRequest request,
                           std::shared_ptr<std::optional<std::optional<Sale>>> answer)
{
    std::optional<Sale> sale = co_await completer.completeSale(std::move(request));
    *answer = sale;
}

// The cart panel's questions answered as a cashier who goes on: the client picked, the terms given.
class PanelAnswers final : public PosCartPaymentDialogs {
public:
    QCoro::Task<std::optional<Client>> pickClient(QWidget *, SelectClientOptions) override
    {
        std::optional<Client> answer = picked;
        co_return answer;
    }
    QCoro::Task<std::optional<InstallmentConfig>> installmentTerms(QWidget *, Client, QStringList, double total) override
    {
        std::optional<InstallmentConfig> answer = terms;
        if (answer)
            answer->installmentAmount = (total - answer->downPayment) / answer->numberOfInstallments;
        co_return answer;
    }
    QCoro::Task<bool> confirmExpired(QWidget *, ExpiryWarning) override { co_return true; }
    QCoro::Task<std::optional<QList<SerialNumber>>> enterSerials(QWidget *, SerialEntryRequest) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<bool> confirmNoDrawer(QWidget *) override
    {
        ++noDrawerAsked;
        co_return true;
    }

    std::optional<Client> picked;
    std::optional<InstallmentConfig> terms;
    int noDrawerAsked = 0;
};

class CheckoutEndToEndTest : public PosCounterFixture {
public:
    void SetUp() override
    {
        PosCounterFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Sale completion reads the signed-in account through the backend's functions, as the
        // application's does.
        container().overrideWithValue(callableFunctionHelperProvider,
                                      std::make_shared<CallableFunctionHelper>(CallableFunctionHelper::Setup{
                                          &till.client->auth(), &network, &clock, cloud.functionsBaseUrl()}));
        // The application's completion, with a fault at one step when a test asks for it.
        container().overrideWith<SalesController>(salesControllerProvider, [this](ProviderContainer &c) {
            SalesController::Services services = SalesController::applicationServices(c);
            services.beforeStep = [this](const QString &step, SagaScope &) {
                if (step == failAtStep)
                    throw std::runtime_error("the store refused the write");
            };
            return std::make_shared<SalesController>(std::move(services));
        });
        container().overrideWithValue<PosCartPaymentDialogs>(posCartPaymentDialogsProvider, panelAnswers);
        seedCatalogue();
        addLayer(u"tea"_s, 25, 1200);
        addLayer(u"rice"_s, 9, 6000);
        Product soap = plainProduct(u"soap"_s, 5000, 20);
        soap.name = u"صابون غار"_s;
        stored(soap);
        addLayer(u"soap"_s, 20, 3000);
        sync().setSignedInShop(shopId);
        ASSERT_TRUE(replayed()) << "the catalogue did not reach the cloud";
    }

    // ---- the till's parts, as the application holds them ----
    SyncService &sync() { return *container().read(syncServiceProvider); }
    SyncQueue &queue() { return *container().read(syncQueueProvider); }
    LocalStorageService &local() { return *container().read(localStorageServiceProvider); }
    ClientRepository &clients() { return *container().read(clientRepositoryProvider); }
    CashDrawerRepository &drawer() { return *container().read(cashDrawerRepositoryProvider); }

    void addLayer(const QString &productId, int quantity, double cost)
    {
        CostLayer layer;
        layer.id = u"layer-"_s + productId;
        layer.productId = productId;
        layer.shopId = shopId;
        layer.purchaseOrderId = u"opening"_s;
        layer.costInPrimaryCurrency = cost;
        layer.initialQuantity = layer.remainingQuantity = quantity;
        layer.createdAt = clock.now();
        container().read(costLayerRepositoryProvider)->createCostLayerLocally(shopId, layer);
    }

    QString openSession()
    {
        const CashDrawerSession session = norvale::waitFor(drawer().openSession(shopId, ownerUid, 0));
        return session.id.value_or(QString());
    }

    // A client the device holds, with its old debt (a negative one is a credit balance).
    Client addClient(const QString &name, double debt)
    {
        Client client(shopId, name, clock);
        client.debtInPrimaryCurrency = debt;
        const QString id = clients().addClient(client);
        return clients().getClient(shopId, id).value();
    }

    // `quantity` of a stored product in the cart, at the retail dinar price.
    void ring(const QString &productId, double quantity)
    {
        const Product product = ProductLocalRecords(local()).getProduct(shopId, productId).value();
        cart().addProduct(product, u"IQD"_s, u"retail"_s);
        cart().updateItemQuantity(productId, u"retail"_s, u"IQD"_s, std::nullopt, quantity);
    }

    // ---- paying ----
    QWidget &window() { return stack.window; }

    double cartTotal() { return CheckoutAmounts::checkoutTotal(cart().state(), 1500); }

    std::optional<Sale> complete(SaleCompletionRequest request)
    {
        try {
            return norvale::waitFor(container().read(saleCompleterProvider)->completeSale(std::move(request)));
        } catch (const std::exception &e) {
            lastFailure = QString::fromUtf8(e.what());
            return std::nullopt;
        }
    }

    // The checkout's payment of what the cashier typed, for the client chosen.
    CheckoutPayment paymentOf(CheckoutPaymentInput input, const std::optional<Client> &client)
    {
        input.total = cartTotal();
        input.previousDebt = client ? std::max(client->debtInPrimaryCurrency, 0.0) : 0;
        input.drawerSessionOpen = norvale::waitFor(drawer().getCurrentOpenSession(shopId)).has_value();
        return CheckoutPayment::compute(input);
    }
    std::optional<Sale> payAtCheckout(const CheckoutPayment &payment, const std::optional<Client> &client)
    {
        if (payment.refusal) {
            lastFailure = *payment.refusal;
            return std::nullopt;
        }
        return complete(CheckoutRequest::forCheckout(payment, client, cart().state(), cartTotal(), shopId, std::nullopt));
    }
    static CheckoutPaymentInput cash(double paid)
    {
        CheckoutPaymentInput input;
        input.method = CheckoutPaymentInput::kCash;
        input.amountText = QString::number(paid, 'f', 0);
        return input;
    }

    std::optional<Sale> payCash(double paid) { return payAtCheckout(paymentOf(cash(paid), std::nullopt), std::nullopt); }
    std::optional<Sale> paySplit(double cashPart, double cardPart)
    {
        CheckoutPaymentInput input;
        input.method = CheckoutPaymentInput::kSplit;
        input.cashAmountText = QString::number(cashPart, 'f', 0);
        input.cardAmountText = QString::number(cardPart, 'f', 0);
        input.cardNumberText = u"4111 1111 1111 1111"_s;
        return payAtCheckout(paymentOf(input, std::nullopt), std::nullopt);
    }
    // A short payment with no client chosen: the client form makes one, which carries the rest.
    std::optional<Sale> payPartWithNewClient(double paid)
    {
        const CheckoutPayment payment = paymentOf(cash(paid), std::nullopt);
        const std::optional<Client> made = clientFromForm(u"زبون جديد"_s, payment.amounts.remainder);
        if (!made)
            return std::nullopt;
        return payAtCheckout(payment, made);
    }
    // Cash above the total from a client in debt who asked to pay the debt with it: the excess,
    // up to the debt, pays the debt.
    std::optional<Sale> payCashWithOldDebt(double debt, double paid)
    {
        const Client client = addClient(u"حسن جواد"_s, debt);
        CheckoutPaymentInput input = cash(paid);
        input.payOldDebt = true;
        return payAtCheckout(paymentOf(input, client), client);
    }
    std::optional<Sale> payInstallments(double downPayment, int installments)
    {
        return payInstallmentsFor(addClient(u"سعاد كريم"_s, 0), downPayment, installments);
    }
    std::optional<Sale> payInstallmentsFor(const Client &client, double downPayment, int installments)
    {
        CheckoutInstallment terms;
        terms.downPayment = downPayment;
        terms.numberOfInstallments = installments;
        terms.installmentAmount = (cartTotal() - downPayment) / installments;
        return complete(CheckoutRequest::forInstallment(terms, client, cart().state(), cartTotal(), shopId, std::nullopt));
    }
    // ---- the checkout screen ----
    // The checkout page over the selling screen, its fields typed by `type`, pay pressed, every
    // question answered yes; the sale the page closed with, if any.
    std::optional<Sale> payOnCheckoutPage(const std::function<void(CompactCheckoutScreen &)> &type)
    {
        auto dialogs = std::make_unique<AnsweringCheckoutDialogs>(checkoutQuestions);
        dialogs->makeClient = [this](double remaining) { return clientFromForm(u"زبون الصفحة"_s, remaining); };
        auto *page = new CompactCheckoutScreen(container(), std::move(dialogs));
        stack.navigator->push(page);
        auto closedWith = std::make_shared<std::optional<std::optional<Sale>>>();
        QObject::connect(page, &CompactCheckoutScreen::finished, page,
                         [closedWith](std::optional<Sale> sale) { *closedWith = sale; });
        waitUntil([&] { return page->finalTotal() > 0; });
        type(*page);
        QTest::mouseClick(page->payButton(), Qt::LeftButton);
        // A second press while the first payment runs does nothing.
        QTest::mouseClick(page->payButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return closedWith->has_value(); })) << checkoutQuestions->notices.join(u" | "_s).toStdString();
        return closedWith->value_or(std::nullopt);
    }
    std::optional<Sale> paySplitOnCheckoutPage(double cashPart, double cardPart)
    {
        return payOnCheckoutPage([&](CompactCheckoutScreen &page) {
            page.setPaymentMethod(u"split"_s);
            page.cashAmountController().setText(QString::number(cashPart, 'f', 0));
            page.cardAmountController().setText(QString::number(cardPart, 'f', 0));
            page.cardNumberController().setText(u"4111 1111 1111 1111"_s);
        });
    }
    std::optional<Sale> payPartOnCheckoutPage(double paid)
    {
        return payOnCheckoutPage(
            [&](CompactCheckoutScreen &page) { page.amountController().setText(QString::number(paid, 'f', 0)); });
    }

    // ---- the cart panel's one-tap roads ----
    // The panel on the selling screen's page; a press of one of its sale buttons runs to the
    // receipt options, which are closed without a choice. The sale the press recorded, if any.
    std::optional<Sale> tapOnPanel(const std::function<QCoro::Task<void>(PosCartPanel &)> &press)
    {
        panelStack = std::make_unique<Navigator>();
        panelStack->resize(1200, 800);
        auto *panel = new PosCartPanel(*container().read(shopControllerProvider)->state().shop,
                                       PosCartPanel::Services{&container(), true});
        panelStack->setRoot(panel);
        panelStack->show();
        const QPointer<PosCartPanel> shown(panel);
        startDetached(press(*panel), u"one-tap sale"_s);
        const auto receiptOptions = [&]() -> PostSaleReceiptDialog * {
            for (PostSaleReceiptDialog *d : panelStack->findChildren<PostSaleReceiptDialog *>())
                if (d->isVisible())
                    return d;
            return nullptr;
        };
        waitUntil([&] { return receiptOptions() || (shown && !shown->isPaying() && !cart().state().items.isEmpty()); });
        if (PostSaleReceiptDialog *options = receiptOptions())
            options->reject();
        EXPECT_TRUE(waitUntil([&] { return !shown || !shown->isPaying(); }));
        const auto *success = std::get_if<SalesSuccess>(&container().read(salesControllerProvider)->state());
        if (!success)
            return std::nullopt;
        return success->sale;
    }
    std::optional<Sale> tapCashSale()
    {
        return tapOnPanel([](PosCartPanel &panel) { return panel._processFastPayment(false); });
    }
    std::optional<Sale> tapInstallmentSale(double downPayment, int installments)
    {
        panelAnswers->picked = addClient(u"كريم حسين"_s, 0);
        InstallmentConfig terms;
        terms.downPayment = downPayment;
        terms.numberOfInstallments = installments;
        panelAnswers->terms = terms;
        return tapOnPanel([](PosCartPanel &panel) { return panel._processInstallmentPayment(); });
    }

    // Pay pressed twice before the first press has finished: the first sale waits on the stock
    // of its goods (another sale of them is being recorded) when the second press comes.
    std::optional<Sale> pressPayTwice(double paid)
    {
        const SaleCompletionRequest r = CheckoutRequest::forCheckout(paymentOf(cash(paid), std::nullopt), std::nullopt,
                                                                     cart().state(), cartTotal(), shopId, std::nullopt);
        SaleCompleter &completer = *container().read(saleCompleterProvider);
        KeyedLock &stock = container().read(costLayerRepositoryProvider)->locks();
        auto held = std::make_shared<KeyedLock::Guard>(
            norvale::waitFor(stock.acquire(SalesRepository::stockKeysOf(shopId, r.items).first())));
        auto first = std::make_shared<std::optional<std::optional<Sale>>>();
        auto second = std::make_shared<std::optional<std::optional<Sale>>>();
        startDetached(pressPay(completer, r, first), u"first press"_s);
        startDetached(pressPay(completer, r, second), u"second press"_s);
        EXPECT_TRUE(waitUntil([&] { return second->has_value(); })) << "the second press waited";
        EXPECT_FALSE(first->has_value()) << "the first press did not wait on the stock";
        held.reset();
        EXPECT_TRUE(waitUntil([&] { return first->has_value(); }));
        EXPECT_FALSE(second->value_or(std::nullopt).has_value()) << "the second press recorded a sale";
        return first->value_or(std::nullopt);
    }

    // The client form as the checkout opens it, handed what stays unpaid; the client it saved.
    std::optional<Client> clientFromForm(const QString &name, double remaining)
    {
        auto saved = std::make_shared<std::optional<std::optional<Client>>>();
        AddEditClientScreen *form = AddEditClientScreen::openFullScreenDialog(
            &window(), AddEditClientScreen::Services::from(container()), remaining,
            [saved](std::optional<Client> client) { *saved = client; });
        form->nameField()->lineEdit()->setText(name);
        form->_submit();
        if (!waitUntil([&] { return saved->has_value(); }))
            return std::nullopt;
        return **saved;
    }

    // ---- going online ----
    // The queue sent to the cloud until it is empty, with nothing given up on.
    bool replayed()
    {
        const bool empty = waitUntil([&] {
            if (queue().size() == 0 && !sync().isSyncing())
                return true;
            if (!sync().isSyncing())
                startDetached(passOf(sync()), u"checkout replay"_s);
            return false;
        });
        const QList<QVariantMap> dead = container().read(deadLetterStoreProvider)->deadLetters();
        for (const QVariantMap &d : dead)
            ADD_FAILURE() << "given up on: " << QJsonDocument(QJsonObject::fromVariantMap(d)).toJson().toStdString();
        return empty && dead.isEmpty();
    }

    // The cloud's copies that a sale changes, as text, to compare before and after a second replay.
    QString cloudFootprint(const Sale &sale)
    {
        QStringList out;
        const auto take = [&](const QStringList &below) {
            const auto doc = norvale::waitFor(cloud.trustedDatabase().get(shopDoc(below)));
            out.append(below.join(u'/') + u'='
                       + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(doc.data().value_or(QVariantMap())))
                                               .toJson(QJsonDocument::Compact)));
        };
        take({u"sales"_s, sale.id.value_or(QString())});
        take({u"products"_s, u"tea"_s});
        if (sale.clientId)
            take({u"clients"_s, *sale.clientId});
        for (const QString &session : sessionIds) {
            take({CashDrawerRepository::kSessionsCollection, session});
            const auto movements = norvale::waitFor(cloud.trustedDatabase().get(
                CloudQuery::collection(shopDoc({CashDrawerRepository::kSessionsCollection, session, u"cashMovements"_s}))));
            out.append(u"movements="_s + QString::number(movements.docs().size()));
        }
        const auto plans = norvale::waitFor(cloud.trustedDatabase().get(CloudQuery::collection(shopDoc({u"installment_plans"_s}))));
        out.append(u"plans="_s + QString::number(plans.docs().size()));
        return out.join(u'\n');
    }

    // ---- the books ----
    CloudPath shopDoc(const QStringList &below) const
    {
        return CloudPath::fromSegments(QStringList{u"shops"_s, shopId} + below);
    }

    Books deviceBooks(const Sale &sale)
    {
        Books b;
        for (const QString &session : sessionIds) {
            const QVariantMap s = local().box(CashDrawerRepository::kSessionsBox)->get(shopId + u'_' + session).toMap();
            b.drawerSales += s.value(u"totalSalesCashIqd"_s).toDouble();
            b.drawerClientPayments += s.value(u"totalClientPaymentsIqd"_s).toDouble();
        }
        for (const QString &session : sessionIds) {
            for (const CashMovement &m : CashDrawerLocalRecords(local()).getSessionCashMovements(shopId, session))
                b.add(cashMovementTypeToString(m.type), m.amountIqd);
        }
        if (sale.clientId)
            b.debt = ClientLocalRecords(local()).getClient(shopId, *sale.clientId).value().debtInPrimaryCurrency;
        const Sale stored = SaleLocalRecords(local()).getSale(shopId, sale.id.value_or(QString())).value();
        b.paid = stored.paidInPrimaryCurrency;
        b.due = stored.dueInPrimaryCurrency;
        QVariantList entries;
        for (const QVariantMap &e : stored.paymentMethods)
            entries.append(e);
        b.entries = entriesSum(entries);
        b.creditEntries = entriesSum(entries, u"credit"_s);
        b.plans = local().box(InstallmentRepository::kPlansBox)->keys().size();
        return b;
    }

    Books cloudBooks(const Sale &sale)
    {
        CloudDatabase &db = cloud.trustedDatabase();
        Books b;
        for (const QString &session : sessionIds) {
            const QVariantMap s = norvale::waitFor(db.get(shopDoc({CashDrawerRepository::kSessionsCollection, session})))
                                      .data()
                                      .value_or(QVariantMap());
            b.drawerSales += s.value(u"totalSalesCashIqd"_s).toDouble();
            b.drawerClientPayments += s.value(u"totalClientPaymentsIqd"_s).toDouble();
            const auto movements = norvale::waitFor(db.get(
                CloudQuery::collection(shopDoc({CashDrawerRepository::kSessionsCollection, session, u"cashMovements"_s}))));
            for (const DocumentSnapshot &m : movements.docs())
                b.add(m.data()->value(u"type"_s).toString(), m.data()->value(u"amountIqd"_s).toDouble());
        }
        if (sale.clientId) {
            const auto client = norvale::waitFor(db.get(shopDoc({u"clients"_s, *sale.clientId})));
            b.debt = client.data().value_or(QVariantMap()).value(u"debtInPrimaryCurrency"_s).toDouble();
        }
        const QVariantMap stored =
            norvale::waitFor(db.get(shopDoc({u"sales"_s, sale.id.value_or(QString())}))).data().value_or(QVariantMap());
        b.paid = stored.value(u"paidInPrimaryCurrency"_s).toDouble();
        b.due = stored.value(u"dueInPrimaryCurrency"_s).toDouble();
        b.entries = entriesSum(stored.value(u"paymentMethods"_s).toList());
        b.creditEntries = entriesSum(stored.value(u"paymentMethods"_s).toList(), u"credit"_s);
        b.plans = int(norvale::waitFor(db.get(CloudQuery::collection(shopDoc({u"installment_plans"_s})))).docs().size());
        return b;
    }

    // The sale recorded offline, the queue replayed online, and the same queue sent once more:
    // the device's books, the cloud's after the replay and the cloud's after the second replay
    // must agree with what the road meant.
    void expectBooksAgreeAfterReplay(const Sale &sale, const Books &expected)
    {
        EXPECT_EQ(deviceBooks(sale), expected) << "offline, on the device";
        const QList<SyncTransaction> sent = queue().list().records;
        ASSERT_FALSE(sent.isEmpty());
        till.setOnline(true);
        ASSERT_TRUE(replayed());
        EXPECT_EQ(deviceBooks(sale), expected) << "online, on the device";
        EXPECT_EQ(cloudBooks(sale), expected) << "online, in the cloud";

        // A replay after a lost answer: the same records again change nothing.
        const QString before = cloudFootprint(sale);
        for (SyncTransaction t : sent)
            queue().add(t);
        ASSERT_TRUE(replayed());
        EXPECT_EQ(cloudFootprint(sale), before);
        EXPECT_EQ(cloudBooks(sale), expected) << "in the cloud after a second replay";
    }

    QNetworkAccessManager network;
    ReceiptWindow stack;
    std::shared_ptr<PanelAnswers> panelAnswers = std::make_shared<PanelAnswers>();
    std::shared_ptr<AnsweringCheckoutDialogs::Record> checkoutQuestions = std::make_shared<AnsweringCheckoutDialogs::Record>();
    std::unique_ptr<Navigator> panelStack;
    QStringList sessionIds;
    QString failAtStep;
    QString lastFailure;
};

// One road of the checkout: what the till holds before, how the cashier pays, and what the books
// must say afterwards.
struct RoadCase {
    const char *name;
    QString product;  // the cart: this product, this many times
    int quantity;
    std::function<std::optional<Sale>(CheckoutEndToEndTest &)> pay;
    Books expected;
};

void PrintTo(const RoadCase &road, std::ostream *out)
{
    *out << road.name;
}

class CheckoutRoadEndToEndTest : public CheckoutEndToEndTest, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(CheckoutRoadEndToEndTest, TheDrawerTheClientsDebtAndTheEntriesAgreeAfterTheReplay)
{
    sessionIds = {openSession()};
    ASSERT_TRUE(replayed());
    till.setOnline(false);

    ring(GetParam().product, GetParam().quantity);
    const std::optional<Sale> sale = GetParam().pay(*this);
    ASSERT_TRUE(sale && sale->id) << toastText(&window()).toStdString();
    EXPECT_EQ(SaleLocalRecords(local()).getAllSales(shopId).size(), 1) << "one road, one sale";
    expectBooksAgreeAfterReplay(*sale, GetParam().expected);
}

// The books of a sale that brought `cash` and `card` into the drawer and `clientPayments` on the
// old debt.
Books books(double cash, double card, double clientPayments, std::optional<double> debt, double paid, double due,
            double entries, double credit, int plans = 0)
{
    Books b;
    b.drawerSales = cash;
    b.drawerClientPayments = clientPayments;
    if (cash > 0)
        b.movements.insert(u"salePayment"_s, cash);
    if (card > 0)
        b.movements.insert(u"cardSalePayment"_s, card);
    if (clientPayments > 0)
        b.movements.insert(u"clientPayment"_s, clientPayments);
    b.debt = debt;
    b.paid = paid;
    b.due = due;
    b.entries = entries;
    b.creditEntries = credit;
    b.plans = plans;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Roads, CheckoutRoadEndToEndTest,
    ::testing::Values(
        // Three teas paid in cash.
        RoadCase{"cash", u"tea"_s, 3, [](CheckoutEndToEndTest &c) { return c.payCash(6'000); },
                 books(6'000, 0, 0, std::nullopt, 6'000, 0, 6'000, 0)},
        // Five teas for 10,000: 4,000 in cash and 6,000 by card; only the cash is the drawer's.
        RoadCase{"split", u"tea"_s, 5, [](CheckoutEndToEndTest &c) { return c.paySplit(4'000, 6'000); },
                 books(4'000, 6'000, 0, std::nullopt, 10'000, 0, 10'000, 0)},
        // Four teas for 8,000, 3,000 paid, no client chosen: a client is made at the checkout and
        // carries the 5,000 once.
        RoadCase{"partial with a new client", u"tea"_s, 4, [](CheckoutEndToEndTest &c) { return c.payPartWithNewClient(3'000); },
                 books(3'000, 0, 0, 5'000.0, 3'000, 5'000, 8'000, 5'000)},
        // Six teas for 12,000 on six installments after 2,000 down: the down payment is cash, the
        // 10,000 is the client's debt and one plan.
        RoadCase{"installment", u"tea"_s, 6, [](CheckoutEndToEndTest &c) { return c.payInstallments(2'000, 6); },
                 books(2'000, 0, 0, 10'000.0, 2'000, 10'000, 2'000, 0, 1)},
        // 7,000 in cash for a 5,000 soap from a client owing 2,000: the sale is paid 5,000 and the
        // 2,000 settles the old debt, both in the drawer.
        RoadCase{"old debt paid with the sale", u"soap"_s, 1, [](CheckoutEndToEndTest &c) { return c.payCashWithOldDebt(2'000, 7'000); },
                 books(5'000, 0, 2'000, 0.0, 5'000, 0, 5'000, 0)},
        // The same two roads on the checkout page itself, pay pressed twice.
        RoadCase{"split on the checkout page", u"tea"_s, 5,
                 [](CheckoutEndToEndTest &c) { return c.paySplitOnCheckoutPage(4'000, 6'000); },
                 books(4'000, 6'000, 0, std::nullopt, 10'000, 0, 10'000, 0)},
        RoadCase{"partial with a new client on the checkout page", u"tea"_s, 4,
                 [](CheckoutEndToEndTest &c) { return c.payPartOnCheckoutPage(3'000); },
                 books(3'000, 0, 0, 5'000.0, 3'000, 5'000, 8'000, 5'000)},
        // The cart panel's "بيع نقداً": three teas, the whole 6,000 in the drawer.
        RoadCase{"one tap cash", u"tea"_s, 3, [](CheckoutEndToEndTest &c) { return c.tapCashSale(); },
                 books(6'000, 0, 0, std::nullopt, 6'000, 0, 6'000, 0)},
        // The cart panel's "بيع بالتقسيط" with nothing down: no cash at all, the whole 12,000 on
        // the client's account and in its one plan.
        RoadCase{"one tap installment with nothing down", u"tea"_s, 6, [](CheckoutEndToEndTest &c) { return c.tapInstallmentSale(0, 6); },
                 books(0, 0, 0, 12'000.0, 0, 12'000, 0, 0, 1)}),
    caseName<RoadCase>);

TEST_F(CheckoutEndToEndTest, AFailedPlanWriteLeavesNeitherTheSaleNorThePlan)
{
    sessionIds = {openSession()};
    ASSERT_TRUE(replayed());
    till.setOnline(false);
    failAtStep = u"plan"_s;
    const Client buyer = addClient(u"سعاد كريم"_s, 0);
    const int queuedBefore = queue().size();

    ring(u"tea"_s, 6);
    EXPECT_FALSE(payInstallmentsFor(buyer, 2'000, 6).has_value());

    EXPECT_TRUE(SaleLocalRecords(local()).getAllSales(shopId).isEmpty());
    EXPECT_TRUE(local().box(InstallmentRepository::kPlansBox)->keys().isEmpty());
    EXPECT_EQ(ClientLocalRecords(local()).getClient(shopId, *buyer.id)->debtInPrimaryCurrency, 0);
    EXPECT_EQ(ProductLocalRecords(local()).getProduct(shopId, u"tea"_s)->stock, 25);
    EXPECT_EQ(queue().size(), queuedBefore);
    EXPECT_EQ(cart().state().items.size(), 1) << "the cart stays for another try";

    // The same sale goes through once the fault is gone, with its one plan.
    failAtStep.clear();
    const std::optional<Sale> sale = payInstallmentsFor(buyer, 2'000, 6);
    ASSERT_TRUE(sale && sale->id);
    Books expected = books(2'000, 0, 0, 10'000.0, 2'000, 10'000, 2'000, 0, 1);
    expectBooksAgreeAfterReplay(*sale, expected);
}

TEST_F(CheckoutEndToEndTest, TwoFastPressesOfPayRecordOneSale)
{
    sessionIds = {openSession()};
    ASSERT_TRUE(replayed());
    till.setOnline(false);

    ring(u"tea"_s, 2);
    const std::optional<Sale> sale = pressPayTwice(4'000);
    ASSERT_TRUE(sale && sale->id);
    EXPECT_EQ(SaleLocalRecords(local()).getAllSales(shopId).size(), 1);
    expectBooksAgreeAfterReplay(*sale, books(4'000, 0, 0, std::nullopt, 4'000, 0, 4'000, 0));
    EXPECT_EQ(ProductLocalRecords(local()).getProduct(shopId, u"tea"_s)->stock, 23);
}

TEST_F(CheckoutEndToEndTest, AReceiptChosenAfterTheSellingPageClosedStillComesOut)
{
    sessionIds = {openSession()};
    SmartPosReceiptService::Services services = SmartPosReceiptService::applicationServices(container());
    auto roll = std::make_shared<PdfFileStatementPrinter>(folder.filePath(u"roll.pdf"_s));
    services.printer = roll;
    services.thermal = nullptr;  // no printer of its own: the roll goes to the print dialog's printer
    services.documentsFolder = folder.filePath(u"documents"_s);
    container().overrideWithValue(smartPosReceiptServiceProvider, std::make_shared<SmartPosReceiptService>(services));
    ring(u"tea"_s, 3);

    // The cart panel on a page of the application's screen stack, its cash sale pressed.
    auto *panel = new PosCartPanel(*container().read(shopControllerProvider)->state().shop,
                                   PosCartPanel::Services{&container(), true});
    stack.navigator->push(panel);
    const QPointer<PosCartPanel> page(panel);
    startDetached(panel->_processFastPayment(false), u"one-tap sale"_s);
    PostSaleReceiptDialog *options = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (PostSaleReceiptDialog *d : window().findChildren<PostSaleReceiptDialog *>())
            if (d->isVisible())
                options = d;
        return options != nullptr;
    })) << toastText(&window()).toStdString();
    const auto *success = std::get_if<SalesSuccess>(&container().read(salesControllerProvider)->state());
    ASSERT_NE(success, nullptr);
    const QString saleId = success->sale.id.value_or(QString());

    // The page closes while the receipt options are open; the print is chosen afterwards.
    ASSERT_TRUE(stack.navigator->pop());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitUntil([&] { return page.isNull(); })) << "the page is gone";
    ReceiptOptionButton *print = nullptr;
    for (ReceiptOptionButton *b : options->findChildren<ReceiptOptionButton *>())
        if (b->text().contains(u"اطبع الإيصال"_s) || b->accessibleName().contains(u"اطبع الإيصال"_s))
            print = b;
    ASSERT_NE(print, nullptr);
    QTest::mouseClick(print, Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(roll->filePath()); })) << toastText(&window()).toStdString();
    QPdfDocument printed;
    ASSERT_EQ(printed.load(roll->filePath()), QPdfDocument::Error::None);
    EXPECT_EQ(printed.pageCount(), 1);
    EXPECT_NEAR(printed.pagePointSize(0).width(), 226.77, 1.0) << "the till's roll";
    EXPECT_FALSE(saleId.isEmpty());
    EXPECT_TRUE(SaleLocalRecords(local()).getSale(shopId, saleId).has_value());
    EXPECT_FALSE(container().read(selectedClientProvider)->value().has_value());
}


// ---- a counter drive: one customer after another at the selling screen ----

// Where the cashier's focus is when the customer's first code is scanned.
enum class Focus { search, productCard, cartButton, afterReceipt };
// How the customer pays: on the checkout page (cash, card, the rest on the client's account), or
// with one of the cart panel's one-tap sales.
enum class Pay { cash, card, credit, oneTapCash, oneTapDebt };

struct Customer {
    Focus focus;
    QStringList codes;     // scanned in this order
    Pay pay;
    double handed = 0;     // the cash typed at the checkout
    int client = -1;       // the client chosen (one-tap debt: picked), or none
    bool payOldDebt = false;
    bool receipt = false;  // the checkout's print box ticked: the post-sale choices follow the sale
};

TEST_F(CheckoutEndToEndTest, TwentyScannedCustomersLeaveTheDrawerAndEveryDebtAsTheirSalesSay)
{
    const QString tea = u"6281000000017"_s, pen = u"6281000000021"_s, milk = u"6281000000038"_s;
    const QHash<QString, QString> productOf{{tea, u"tea"_s}, {pen, u"pen"_s}, {milk, u"milk"_s}};
    const QHash<QString, double> priceOf{{tea, 2000}, {pen, 750}, {milk, 3500}};
    Product penProduct = plainProduct(u"pen"_s, 750, 200, pen);
    penProduct.name = u"قلم جاف"_s;
    Product milkProduct = plainProduct(u"milk"_s, 3500, 200, milk);
    milkProduct.name = u"حليب كامل"_s;
    for (const Product &p : {penProduct, milkProduct}) {
        stored(p);
        addLayer(p.id.value_or(QString()), 200, 400);
    }
    // A shop that sells on credit shows the checkout's old-debt box.
    norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, shopId}),
                                                 {{u"shopFeatures"_s, QVariantMap{{u"debtsAndCredit"_s, true}}}},
                                                 SetOptions::merge()));
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Shop> &shop = container().read(shopControllerProvider)->state().shop;
        return shop && shop->shopFeatures.value(u"debtsAndCredit"_s, false);
    }));
    const QList<Client> regulars{addClient(u"أبو علي"_s, 15000), addClient(u"أم حسين"_s, 4000),
                                addClient(u"حجي كريم"_s, 0), addClient(u"سارة علي"_s, 30000)};
    sessionIds = {openSession()};
    ASSERT_TRUE(replayed());
    till.setOnline(false);

    using enum Focus;
    using enum Pay;
    const QList<Customer> customers{
        {search, {tea, tea, pen}, cash, 5000, -1, false, true},
        {afterReceipt, {milk}, cash, 10000},
        {productCard, {pen, pen, pen, pen}, card},
        {cartButton, {tea, milk}, cash, 7000, 0, true, true},
        {afterReceipt, {milk, milk}, credit, 2000, 2},
        {search, {tea}, oneTapCash},
        {afterReceipt, {pen, milk}, oneTapDebt, 0, 1},
        {productCard, {tea, tea}, cash, 20000, 3, true},
        {cartButton, {milk}, card, 0, -1, false, true},
        // A larger note from a client in debt is change when the old debt is not ticked.
        {afterReceipt, {tea, pen}, cash, 5000, 1, false},
        {search, {milk, milk, milk}, credit, 0, 0, false, true},
        {afterReceipt, {pen}, oneTapCash},
        {afterReceipt, {tea, tea, tea}, cash, 10000, 1, true, true},
        {afterReceipt, {milk, pen}, card},
        // 7,000 above the total from a client owing 5,000: the debt is paid off, 2,000 is change.
        {cartButton, {tea}, cash, 9000, 2, true},
        {search, {pen, pen}, oneTapDebt, 0, 2},
        {productCard, {milk, tea}, credit, 3000, 3, false, true},
        {afterReceipt, {tea, tea, milk}, cash, 7500},
        {cartButton, {pen, pen, pen}, oneTapCash},
        {afterReceipt, {tea, milk}, credit, 1000, 1},
    };
    ASSERT_EQ(customers.size(), 20);

    stack.window.resize(1280, 800);
    PosScreen::Services services;
    services.container = &container();
    auto *screen = new PosScreen(std::move(services));
    stack.navigator->push(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->productsGrid() && !screen->productsGrid()->showsEmptyState(); }));
    // The widest gap the setting takes: a test machine running four cases a core never splits a
    // 5 ms burst.
    screen->scanFilter()->setKeyGap(ScanBurstFilter::kMaxKeyGap);
    // The pen and the milk were stored for this drive: the catalogue reads them again once the
    // store has been quiet on the till's clock, and the re-read itself takes a moment. A scan sent
    // before it lands is a search, as it would be for a product the till does not know yet.
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] {
        BarcodeIndex &index = *container().read(barcodeIndexProvider);
        return index.find(pen) != nullptr && index.find(milk) != nullptr;
    })) << "the stored pen and milk reach the catalogue";
    QLineEdit *searchField = screen->searchBar()->field();
    SelectedClient &selected = *container().read(selectedClientProvider);

    const auto shownChoices = [&]() -> PostSaleReceiptDialog * {
        for (PostSaleReceiptDialog *d : stack.window.findChildren<PostSaleReceiptDialog *>())
            if (d->isVisible())
                return d;
        return nullptr;
    };
    const auto placeOf = [&](Focus focus) -> QWidget * {
        switch (focus) {
        case search:
            return searchField;
        case productCard: {
            PosProductsView *view = screen->productsGrid()->view();
            view->setCurrentIndex(view->model()->index(0, 0));
            return view;
        }
        case cartButton:
            return screen->cartPanel()->savedCartsButton();
        case afterReceipt: {
            PostSaleReceiptDialog *choices = shownChoices();
            const QList<QPushButton *> buttons = choices ? choices->findChildren<QPushButton *>() : QList<QPushButton *>();
            return buttons.isEmpty() ? nullptr : buttons.first();
        }
        }
        return nullptr;
    };
    const auto unitsInCart = [&] {
        double units = 0;
        for (const CartItem &line : cart().state().items)
            units += line.quantity;
        return units;
    };
    const auto linesOf = [](const QList<CartItem> &items) {
        QMap<QString, double> lines;
        for (const CartItem &line : items)
            lines[line.productId] += line.quantity;
        return lines;
    };
    const auto clientNow = [&](int index) { return clients().getClient(shopId, *regulars.at(index).id).value(); };

    // What the twenty sales must leave behind, reckoned row by row.
    QList<double> debts;
    for (const Client &c : regulars)
        debts.append(c.debtInPrimaryCurrency);
    QMap<QString, QPair<int, double>> movements;  // by type: how many, how much
    // The checkout's cash entry is the drawer's even when it is nothing (all on the account); a
    // one-tap debt sale has none.
    const auto moved = [&](const QString &type, double amount, bool evenNothing = false) {
        if (amount > 0 || evenNothing) {
            ++movements[type].first;
            movements[type].second += amount;
        }
    };
    QSet<QString> saleIds;

    for (int i = 0; i < customers.size(); ++i) {
        const Customer &row = customers.at(i);
        SCOPED_TRACE(QStringLiteral("customer %1").arg(i + 1).toStdString());
        if (row.focus == afterReceipt) {
            ASSERT_TRUE(waitUntil([&] { return shownChoices() != nullptr; })) << "the last sale offered no receipt";
        } else if (PostSaleReceiptDialog *choices = shownChoices()) {
            choices->reject();  // the cashier closes the choices before the next customer
        }
        if (row.focus != afterReceipt) {
            ASSERT_TRUE(waitUntil([&] { return !shownChoices() && !selected.value(); }));
        }
        ASSERT_TRUE(waitUntil([&] { return stack.navigator->topPage() == screen && cart().state().items.isEmpty(); }));

        QMap<QString, double> expectedLines;
        double total = 0;
        for (int k = 0; k < row.codes.size(); ++k) {
            const QString &code = row.codes.at(k);
            // After the choices close the rest of the codes are scanned into the search field.
            QWidget *target = k == 0 || row.focus != afterReceipt ? placeOf(row.focus) : searchField;
            ASSERT_NE(target, nullptr);
            target->setFocus();
            clock.advance(std::chrono::seconds(1));  // past the reader's repeat window
            // The keys go without a pause between them, as a reader's burst does: a pause taken
            // by the test would be stretched past any key gap on a loaded machine.
            QTest::keyClicks(target, code);
            // The Enter closes the choices, which are deleted soon after: its release goes
            // nowhere then.
            const QPointer<QWidget> pressed(target);
            QTest::keyPress(target, Qt::Key_Return);
            if (pressed)
                QTest::keyRelease(pressed, Qt::Key_Return);
            ASSERT_TRUE(waitUntil([&] { return unitsInCart() == k + 1; })) << code.toStdString();
            expectedLines[productOf.value(code)] += 1;
            total += priceOf.value(code);
        }
        EXPECT_TRUE(searchField->text().isEmpty()) << searchField->text().toStdString();
        ASSERT_TRUE(waitUntil([&] { return !shownChoices() && !selected.value(); })) << "the scan left the choices open";
        EXPECT_EQ(linesOf(cart().state().items), expectedLines);

        // The books this customer adds.
        double paid = total;
        switch (row.pay) {
        case cash: {
            moved(u"salePayment"_s, total);
            if (row.payOldDebt) {
                const double payment = std::min(row.handed - total, std::max(debts[row.client], 0.0));
                moved(u"clientPayment"_s, payment);
                debts[row.client] -= payment;
            }
            break;
        }
        case card:
            moved(u"cardSalePayment"_s, total);
            break;
        case credit:
            paid = row.handed;
            moved(u"salePayment"_s, row.handed, true);
            debts[row.client] += total - row.handed;
            break;
        case oneTapCash:
            moved(u"salePayment"_s, total);
            break;
        case oneTapDebt:
            paid = 0;
            debts[row.client] += total;
            break;
        }

        if (row.pay == oneTapCash || row.pay == oneTapDebt) {
            if (row.pay == oneTapDebt)
                panelAnswers->picked = clientNow(row.client);
            PosCartPanelSummary *summary = screen->cartPanel()->summary();
            ASSERT_NE(summary, nullptr);
            QTest::mouseClick(row.pay == oneTapCash ? summary->cashButton() : summary->debtButton(), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return shownChoices() != nullptr; })) << toastText(&stack.window).toStdString();
        } else {
            if (row.client >= 0)
                selected.set(clientNow(row.client));
            auto *page = new CompactCheckoutScreen(container(), std::make_unique<AnsweringCheckoutDialogs>(checkoutQuestions));
            stack.navigator->push(page);
            auto closedWith = std::make_shared<std::optional<std::optional<Sale>>>();
            QObject::connect(page, &CompactCheckoutScreen::finished, page,
                             [closedWith](std::optional<Sale> sale) { *closedWith = sale; });
            ASSERT_TRUE(waitUntil([&] { return page->finalTotal() == total; })) << page->finalTotal();
            page->setPaymentMethod(row.pay == card ? u"card"_s : u"cash"_s);
            if (row.pay == card)
                page->cardNumberController().setText(u"4111111111111111"_s);
            else
                page->amountController().setText(QString::number(row.handed, 'f', 0));
            if (row.payOldDebt) {
                drainEvents();
                ASSERT_TRUE(page->paymentForm()->showsDebtBox());
                page->paymentForm()->payOldDebtBox()->click();
                ASSERT_TRUE(page->payOldDebt());
            }
            if (row.receipt)
                page->printReceiptBox()->setChecked(true);
            if (i == 2 || i == 3) {
                drainEvents();
                screenshot(stack.window, i == 2 ? u"counter_drive_checkout_card"_s : u"counter_drive_checkout_old_debt"_s);
            }
            QTest::mouseClick(page->payButton(), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return closedWith->has_value(); }))
                << checkoutQuestions->notices.join(u" | "_s).toStdString();
            ASSERT_TRUE(closedWith->value().has_value()) << checkoutQuestions->notices.join(u" | "_s).toStdString();
            if (row.receipt) {
                ASSERT_TRUE(waitUntil([&] { return shownChoices() != nullptr; }));
            }
        }

        // One new sale, with the lines scanned, its total and what was paid of it.
        ASSERT_TRUE(waitUntil([&] { return cart().state().items.isEmpty(); })) << "the cart outlived the sale";
        QList<Sale> added;
        for (const Sale &s : SaleLocalRecords(local()).getAllSales(shopId))
            if (!saleIds.contains(s.id.value_or(QString())))
                added.append(s);
        ASSERT_EQ(added.size(), 1);
        const Sale &sale = added.first();
        saleIds.insert(sale.id.value_or(QString()));
        EXPECT_EQ(linesOf(sale.items), expectedLines);
        EXPECT_EQ(sale.totalInPrimaryCurrency, total);
        EXPECT_EQ(sale.paidInPrimaryCurrency, paid);
        EXPECT_EQ(sale.dueInPrimaryCurrency, total - paid);
        EXPECT_EQ(sale.clientId, row.client >= 0 ? regulars.at(row.client).id : std::nullopt);
    }
    if (PostSaleReceiptDialog *choices = shownChoices())
        choices->reject();
    ASSERT_TRUE(waitUntil([&] { return !shownChoices() && !selected.value(); }));

    EXPECT_EQ(SaleLocalRecords(local()).getAllSales(shopId).size(), customers.size());
    EXPECT_TRUE(cart().state().items.isEmpty());
    QMap<QString, QPair<int, double>> recorded;
    for (const CashMovement &m : CashDrawerLocalRecords(local()).getSessionCashMovements(shopId, sessionIds.first())) {
        const QString type = cashMovementTypeToString(m.type);
        if (type == u"initial"_s)
            continue;
        ++recorded[type].first;
        recorded[type].second += m.amountIqd;
    }
    EXPECT_EQ(recorded, movements);
    const QVariantMap session = local().box(CashDrawerRepository::kSessionsBox)->get(shopId + u'_' + sessionIds.first()).toMap();
    EXPECT_EQ(session.value(u"totalSalesCashIqd"_s).toDouble(), movements.value(u"salePayment"_s).second);
    EXPECT_EQ(session.value(u"totalClientPaymentsIqd"_s).toDouble(), movements.value(u"clientPayment"_s).second);
    for (int c = 0; c < regulars.size(); ++c)
        EXPECT_EQ(clientNow(c).debtInPrimaryCurrency, debts.at(c)) << regulars.at(c).name.toStdString();
}

} // namespace
} // namespace norvale::test
