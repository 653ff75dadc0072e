#pragma once

// The checkout page on a till wired as the application wires it, inside the application's
// navigator, with a recording completer in place of the sales controller and a fake that answers
// and records every question the roads ask.

#include "core/routing/navigator.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/pos/application/checkout_payment.h"
#include "features/pos/application/pos_exchange_rate.h"
#include "features/pos/presentation/checkout_dialogs.h"
#include "features/pos/presentation/compact_checkout_screen.h"
#include "shared/widgets/text_controller.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/domain/exchange_rate.h"
#include "pos_counter_fixture.h"

#include <QCoroSignal>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace norvale::test {

// Records each request; answers a sale, or throws what a test gives it. While `hold` is set the
// answer waits for release(), so a test can press again during a running payment.
class RecordingCompleter final : public QObject, public SaleCompleter {
    Q_OBJECT
public:
    QCoro::Task<std::optional<Sale>> completeSale(SaleCompletionRequest request) override
    {
        requests.append(request);
        m_running = true;
        if (hold)
            co_await qCoro(this, &RecordingCompleter::released);
        m_running = false;
        if (failure)
            std::rethrow_exception(failure);
        Sale sale;
        sale.id = u"sale-"_s + QString::number(requests.size());
        sale.clientId = request.clientId;
        sale.paymentMethods = request.paymentMethods;
        sale.items = request.items;
        sale.totalInPrimaryCurrency = request.total;
        sale.paidInPrimaryCurrency = request.paid;
        co_return sale;
    }
    bool isCompleting() const override { return m_running; }
    void release() { Q_EMIT released(); }

    QList<SaleCompletionRequest> requests;
    bool hold = false;
    std::exception_ptr failure;

Q_SIGNALS:
    void released();

private:
    bool m_running = false;
};

// What the fake answers and what it heard; it outlives the page, which deletes its dialogs.
struct DialogScript {
    QStringList asked;
    QStringList notices;
    QStringList declined;
    QString costWarningText;
    std::optional<Client> createdClient;
    std::optional<InstallmentConfig> terms;

    bool answer(const QString &name) const { return !declined.contains(name); }
};

// Answers every question yes (or as `answers` says) and records each one as a line: its name
// and the figures it was asked with.
class RecordingDialogs final : public CheckoutDialogs {
public:
    explicit RecordingDialogs(std::shared_ptr<DialogScript> script) : s(std::move(script)) {}

    QCoro::Task<bool> confirmCostWarning(QString title, QString text) override
    {
        s->asked.append(u"costWarning"_s);
        s->costWarningText = title + u'\n' + text;
        co_return s->answer(u"costWarning"_s);
    }
    QCoro::Task<bool> askCreateClient(double paid, double total, double remainder) override
    {
        s->asked.append(u"askCreateClient %1 %2 %3"_s.arg(paid).arg(total).arg(remainder));
        co_return s->answer(u"askCreateClient"_s);
    }
    QCoro::Task<std::optional<Client>> createClient(double remaining) override
    {
        s->asked.append(u"createClient %1"_s.arg(remaining));
        co_return s->createdClient;
    }
    QCoro::Task<bool> confirmPayment(double paid, double previousDebt, double totalWithDebt, double purchases) override
    {
        s->asked.append(u"confirmPayment %1 %2 %3 %4"_s.arg(paid).arg(previousDebt).arg(totalWithDebt).arg(purchases));
        co_return s->answer(u"confirmPayment"_s);
    }
    QCoro::Task<bool> confirmNoDrawer() override
    {
        s->asked.append(u"noDrawer"_s);
        co_return s->answer(u"noDrawer"_s);
    }
    QCoro::Task<void> noticeDebtPaymentNotBooked(QString text) override
    {
        s->asked.append(u"debtNotBooked "_s + text);
        co_return;
    }
    QCoro::Task<std::optional<InstallmentConfig>> installmentTerms(Client client, QStringList productNames,
                                                                    double total) override
    {
        s->asked.append(u"installmentTerms %1 %2 %3"_s.arg(client.name, productNames.join(u'|')).arg(total));
        co_return s->terms;
    }
    QCoro::Task<bool> confirmExpiredItems(ExpiryWarning) override
    {
        s->asked.append(u"expiry"_s);
        co_return s->answer(u"expiry"_s);
    }
    QCoro::Task<std::optional<QList<SerialNumber>>> enterSerials(SerialEntryRequest) override
    {
        s->asked.append(u"serials"_s);
        co_return std::nullopt;
    }
    QCoro::Task<bool> confirmLeave() override
    {
        s->asked.append(u"leave"_s);
        co_return s->answer(u"leave"_s);
    }
    void notify(QString text, ToastKind, std::chrono::milliseconds) override { s->notices.append(text); }

private:
    std::shared_ptr<DialogScript> s;
};

class CompactCheckoutFixture : public PosCounterFixture {
protected:
    void SetUp() override
    {
        PosCounterFixture::SetUp();
        container().overrideWithValue<SaleCompleter>(saleCompleterProvider, completer);
    }

    void TearDown() override
    {
        window.reset();
        PosCounterFixture::TearDown();
    }

    // The shop's own rate, stored and loaded.
    void storeRate(double rate)
    {
        till.local->saveExchangeRate(shopId, ExchangeRate{rate, clock.now()}.toMap());
        container().read(exchangeRateControllerProvider)->reload();
        auto pos = container().read(posExchangeRateProvider);
        ASSERT_TRUE(waitUntil([&] { return pos->isShopRate() && pos->rate() == rate; }));
    }

    // A product of one unit at `price` in `currency`, stored, with a cost layer of stock left
    // unless `layered` is false; `cost` is its own recorded purchase price.
    Product product(const QString &id, double price, const QString &currency = u"IQD"_s, bool layered = true,
                    double cost = 0)
    {
        Product p = plainProduct(id, currency == u"USD"_s ? 0 : price, 20);
        p.name = u"صنف "_s + id;
        if (currency == u"USD"_s)
            p.pricesUsd = {{u"retail"_s, price}};
        if (cost > 0)
            p.costPriceInPrimaryCurrency = cost;
        p = stored(p);
        if (layered) {
            CostLayer layer;
            layer.id = u"layer-"_s + id;
            layer.productId = id;
            layer.shopId = shopId;
            layer.purchaseOrderId = u"po-"_s + id;
            layer.costInPrimaryCurrency = 1000;
            layer.initialQuantity = layer.remainingQuantity = 20;
            layer.createdAt = clock.now();
            container().read(costLayerRepositoryProvider)->createCostLayerLocally(shopId, layer);
        }
        return p;
    }
    void ring(const QString &id, double price, const QString &currency = u"IQD"_s, bool layered = true, double cost = 0)
    {
        cart().addProduct(product(id, price, currency, layered, cost), currency, u"retail"_s);
    }

    Client choose(double debt, const QString &name = u"أحمد كريم"_s)
    {
        Client c(shopId, name, clock);
        c.id = u"client-1"_s;
        c.debtInPrimaryCurrency = debt;
        container().read(selectedClientProvider)->set(c);
        return c;
    }

    // The shop sells on credit, so the checkout shows the client's old debt and its switch.
    bool sellOnCredit()
    {
        const CloudPath shopPath = CloudPath::fromSegments(QStringList{u"shops"_s, shopId});
        norvale::waitFor(cloud.trustedDatabase().set(
            shopPath, {{u"shopFeatures"_s, QVariantMap{{u"debtsAndCredit"_s, true}}}}, SetOptions::merge()));
        return waitUntil([&] {
            const std::optional<Shop> &shop = container().read(shopControllerProvider)->state().shop;
            return shop && shop->shopFeatures.value(u"debtsAndCredit"_s, false);
        });
    }

    void openDrawer()
    {
        norvale::waitFor(container().read(cashDrawerRepositoryProvider)->openSession(shopId, ownerUid, 50000));
    }

    // The page pushed on a navigator over a root page, shown, its total computed.
    void open()
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        navigator->setRoot(new QWidget);
        screen = new CompactCheckoutScreen(container(), std::make_unique<RecordingDialogs>(dialogs));
        QObject::connect(screen, &CompactCheckoutScreen::finished, window.get(),
                         [this](std::optional<Sale> sale) { results.append(sale); });
        navigator->push(screen);
        window->resize(520, 1000);
        window->show();
        drainEvents();
    }

    // Runs the payment road to its end.
    void pay() { norvale::waitFor(screen->_processPayment()); drainEvents(); }

    // The entries as "type amount" lines, in order.
    static QStringList entryLines(const QList<QVariantMap> &entries)
    {
        QStringList lines;
        for (const QVariantMap &e : entries)
            lines.append(e.value(u"type"_s).toString() + u' ' + QString::number(e.value(u"amount"_s).toDouble(), 'f', 0));
        return lines;
    }

    std::shared_ptr<RecordingCompleter> completer = std::make_shared<RecordingCompleter>();
    std::unique_ptr<QWidget> window;
    QPointer<Navigator> navigator;
    QPointer<CompactCheckoutScreen> screen;
    std::shared_ptr<DialogScript> dialogs = std::make_shared<DialogScript>();
    QList<std::optional<Sale>> results;
};

} // namespace norvale::test
