// A till for the tests that need whole application processes: the application exactly as the
// shipped program runs it (runApplication: the backend its settings choose, its data folder, its
// local store, its providers and its window), taking one command a line on its standard input and
// answering each with one line of JSON on its standard output. Each command does what the screens
// do through the same controllers. Never installed; the shipped program has no such channel.
//
// Its one difference from the shipped program: the network state the operating system would report
// is the test's to switch ("network off"), since a test can't pull one process's cable.
//
//   sign-in EMAIL PASSWORD          the owner's sign-in of the sign-in screen
//   employee-sign-in EMAIL PASSWORD the employees' sign-in screen
//   create-employee EMAIL PASSWORD ROLE NAME
//                                   the employees screen's new account, through the backend function
//   accept-policies                 ticks the policies' box on the acceptance screen and goes on
//   catalogue PRODUCT               opens the catalogue until the product and its stock lots are here
//   network on|off
//   open-drawer AMOUNT              opens the drawer session with that float
//   sell PRODUCT QUANTITY           the cart panel's one-tap cash sale of QUANTITY units
//   sync                            one pass of the sync engine
//   state                           the queue, the dead letters, the sales and session on this till
//   show-sales PNG                  opens the sales history from the drawer, saves the window there once
//                                   every row's cashier is named
//   quit

#include "application.h"

#include "core/base/async.h"
#include "core/cloud/cloud_client.h"
#include "core/gates/acceptance_screen.h"
#include "core/gates/gate_button.h"
#include "core/gates/legal_acceptance_gate.h"
#include "core/network/connectivity_monitor.h"
#include "core/network/connectivity_provider.h"
#include "core/presentation/norvale_app.h"
#include "core/providers/provider_container.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"
#include "features/authentication/application/auth_controller.h"
#include "features/cash_drawer/application/cash_drawer_controller.h"
#include "features/employees/application/employee_auth_service.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/checkout_amounts.h"
#include "features/pos/application/checkout_payment.h"
#include "features/pos/application/current_shop_id.h"
#include "features/pos/application/pos_exchange_rate.h"
#include "features/products/data/product_local_records.h"
#include "features/products/data/product_repository.h"
#include "features/sales/data/sale_local_records.h"
#include "features/sales/presentation/sales_history_filter.h"
#include "features/sales/presentation/sales_history_model.h"
#include "features/sales/presentation/sales_management_screen.h"
#include "features/shop_setup/application/shop_controller.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale {
namespace {

// How long one command may wait for the application before it answers a failure.
constexpr std::chrono::milliseconds kPatience = 45s;

class CommandFailed final : public std::runtime_error {
public:
    explicit CommandFailed(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// Waits until `done` holds, looking again every 50 ms while the application runs; false after
// kPatience.
QCoro::Task<bool> until(std::function<bool()> done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > kPatience.count())
            co_return false;
        co_await QCoro::sleepFor(50ms);
    }
    co_return true;
}

QJsonArray salesOf(const QList<Sale> &sales)
{
    QJsonArray list;
    for (const Sale &sale : sales) {
        QJsonArray lines;
        for (const CartItem &item : sale.items)
            lines.append(QJsonObject{{u"productId"_s, item.productId}, {u"quantity"_s, item.quantity}});
        list.append(QJsonObject{{u"id"_s, sale.id.value_or(QString())},
                                {u"employeeId"_s, sale.employeeId},
                                {u"session"_s, sale.cashDrawerSessionId.value_or(QString())},
                                {u"total"_s, sale.totalInPrimaryCurrency},
                                {u"items"_s, lines}});
    }
    return list;
}

class TillCommands final : public QObject {
public:
    TillCommands(const RunningApplication &app, FakeConnectivityMonitor &network) : m_app(app), m_network(network)
    {
        m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_input, &QSocketNotifier::activated, this, &TillCommands::readInput);
        answer(QJsonObject{{u"ok"_s, true}, {u"ready"_s, true}});
    }

private:
    ProviderContainer &container() { return *m_app.container; }

    void readInput()
    {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // The test ended: so does the till.
            m_input->setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        m_pending.append(buffer, got);
        qsizetype end = 0;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_pending.left(end)).trimmed());
            m_pending.remove(0, end + 1);
        }
        if (!m_running && !m_lines.isEmpty()) {
            m_running = true;
            startDetached(runQueued(), u"till commands"_s);
        }
    }

    // One command at a time, in the order they came.
    QCoro::Task<void> runQueued()
    {
        while (!m_lines.isEmpty()) {
            const QStringList words = m_lines.takeFirst().split(u' ', Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            QJsonObject reply;
            try {
                reply = co_await run(words);
                reply.insert(u"ok"_s, true);
            } catch (const std::exception &e) {
                reply = QJsonObject{{u"ok"_s, false}, {u"error"_s, QString::fromStdString(e.what())}};
            }
            reply.insert(u"command"_s, words.first());
            answer(reply);
        }
        m_running = false;
    }

    static void answer(const QJsonObject &reply)
    {
        std::fputs(QJsonDocument(reply).toJson(QJsonDocument::Compact).constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    QCoro::Task<QJsonObject> run(QStringList words)
    {
        const QString command = words.takeFirst();
        const auto word = [&words](qsizetype i) {
            if (i >= words.size())
                throw CommandFailed(u"a word is missing"_s);
            return words.at(i);
        };
        if (command == u"sign-in"_s)
            co_return co_await signIn(word(0), word(1));
        if (command == u"employee-sign-in"_s)
            co_return co_await employeeSignIn(word(0), word(1));
        if (command == u"create-employee"_s)
            co_return co_await createEmployee(word(0), word(1), word(2), words.mid(3).join(u' '));
        if (command == u"accept-policies"_s)
            co_return co_await acceptPolicies();
        if (command == u"catalogue"_s)
            co_return co_await catalogue(word(0));
        if (command == u"network"_s) {
            m_network.setOnline(word(0) == u"on"_s);
            co_return QJsonObject{};
        }
        if (command == u"open-drawer"_s)
            co_return co_await openDrawer(word(0).toDouble());
        if (command == u"sell"_s)
            co_return co_await sell(word(0), word(1).toInt());
        if (command == u"sync"_s)
            co_return co_await sync();
        if (command == u"state"_s)
            co_return co_await state();
        if (command == u"show-sales"_s)
            co_return co_await showSales(word(0));
        if (command == u"quit"_s) {
            QCoreApplication::quit();
            co_return QJsonObject{};
        }
        throw CommandFailed(u"unknown command "_s + command);
    }

    std::optional<QString> shopId() { return container().read(currentShopIdProvider)->value(); }

    // The account's shop, once the shop controller has found it.
    QCoro::Task<QJsonObject> shopReached()
    {
        const bool reached = co_await until([this] {
            const auto shop = container().read(shopControllerProvider);
            return shop->state().status == ShopController::Status::data && shop->state().shop && shopId();
        });
        if (!reached)
            throw CommandFailed(u"the account never reached its shop"_s);
        co_return QJsonObject{{u"uid"_s, m_app.client->auth().currentUser() ? m_app.client->auth().currentUser()->uid : QString()},
                              {u"shopId"_s, shopId().value_or(QString())}};
    }

    QCoro::Task<QJsonObject> signIn(QString email, QString password)
    {
        const auto controller = container().read(authControllerProvider);
        co_await controller->signInWithEmailAndPassword(email, password);
        if (controller->state().status == AuthController::Status::failed)
            throw CommandFailed(u"the sign-in failed"_s);
        co_return co_await shopReached();
    }

    QCoro::Task<QJsonObject> employeeSignIn(QString email, QString password)
    {
        const EmployeeLoginResult result = co_await container().read(employeeAuthServiceProvider)->employeeLogin(email, password);
        if (!result.success)
            throw CommandFailed(u"the employee's sign-in failed: "_s + result.error.value_or(QString()));
        co_return co_await shopReached();
    }

    // What a new account does on the acceptance screen before the main screen opens.
    QCoro::Task<QJsonObject> acceptPolicies()
    {
        NorvaleApp *window = m_app.window;
        LegalAcceptanceGate *gate = nullptr;
        const bool asked = co_await until([&] {
            gate = window->findChild<LegalAcceptanceGate *>();
            return gate && !gate->isLoading() && gate->showing() == LegalAcceptanceGate::Showing::acceptance
                   && gate->acceptanceScreen() && gate->acceptanceScreen()->isVisible();
        });
        if (!asked)
            throw CommandFailed(u"the acceptance screen never showed"_s);
        gate->acceptanceScreen()->agreeBox()->click();
        gate->acceptanceScreen()->acceptButton()->click();
        const bool accepted = co_await until([&] {
            auto *menu = window->findChild<QAbstractButton *>(u"drawerButton"_s);
            return gate->showing() == LegalAcceptanceGate::Showing::application && menu && menu->isVisible();
        });
        if (!accepted)
            throw CommandFailed(u"the main screen never opened after the acceptance"_s);
        co_return QJsonObject{};
    }

    QCoro::Task<QJsonObject> createEmployee(QString email, QString password, QString role, QString name)
    {
        const EmployeeAccountCreationResult made = co_await container().read(employeeAuthServiceProvider)
                                                       ->createEmployeeAccount(email, name, password, role,
                                                                               shopId().value_or(QString()));
        if (!made.success || !made.employeeId)
            throw CommandFailed(u"the account was not made: "_s + made.error.value_or(QString()));
        co_return QJsonObject{{u"employeeId"_s, *made.employeeId}};
    }

    QCoro::Task<QJsonObject> catalogue(QString productId)
    {
        const QString shop = shopId().value_or(QString());
        LocalStorageService &local = *container().read(localStorageServiceProvider);
        // What the selling screen follows while it is open: the products' stream, which stores
        // the cloud's copies here, and the lots of the product sold.
        m_products = container().read(productRepositoryProvider)->getProductsStream(shop);
        m_followingProducts = m_products->listen(this, [](const QList<Product> &) {});
        co_await container().read(costLayerRepositoryProvider)->getCostLayersForProduct(shop, productId);
        const bool here = co_await until([&] {
            if (!ProductLocalRecords(local).getProduct(shop, productId))
                return false;
            const QList<CostLayer> layers = InventoryLocalRecords(local).getAllCostLayers(shop);
            return std::any_of(layers.begin(), layers.end(), [&](const CostLayer &l) { return l.productId == productId; });
        });
        if (!here)
            throw CommandFailed(u"the product never reached this till"_s);
        co_return QJsonObject{{u"stock"_s, ProductLocalRecords(local).getProduct(shop, productId)->stock}};
    }

    QCoro::Task<QJsonObject> openDrawer(double openingCash)
    {
        const auto drawer = container().read(cashDrawerControllerProvider);
        co_await drawer->openSession(openingCash);
        const std::optional<CashDrawerSession> session = co_await drawer->_getCurrentSession();
        if (!session || !session->id)
            throw CommandFailed(u"no drawer session is open"_s);
        co_return QJsonObject{{u"session"_s, *session->id}, {u"openedBy"_s, session->openedByUserId}};
    }

    QCoro::Task<QJsonObject> sell(QString productId, int quantity)
    {
        const QString shop = shopId().value_or(QString());
        const std::optional<Product> product =
            ProductLocalRecords(*container().read(localStorageServiceProvider)).getProduct(shop, productId);
        if (!product)
            throw CommandFailed(u"this till holds no product "_s + productId);
        const auto cart = container().read(cartNotifierProvider);
        cart->clearCart();
        for (int i = 0; i < quantity; ++i)
            cart->addProduct(*product, u"IQD"_s, u"retail"_s);
        const CartState lines = cart->state();
        const double total = CheckoutAmounts::checkoutTotal(lines, container().read(posExchangeRateProvider)->rate());
        const std::optional<Sale> sale = co_await container().read(saleCompleterProvider)
                                             ->completeSale(CheckoutRequest::forFastSale(false, std::nullopt, lines, total,
                                                                                         shop, std::nullopt));
        cart->clearCart();
        if (!sale || !sale->id)
            throw CommandFailed(u"the sale was not recorded"_s);
        co_return QJsonObject{{u"sale"_s, salesOf({*sale}).first()}};
    }

    QCoro::Task<QJsonObject> sync()
    {
        // As the sync button does: one pass of its own, after the one running now, if any.
        const auto engine = container().read(syncServiceProvider);
        SyncPassReport report;
        report.status = SyncPassReport::Status::AlreadyRunning;
        QElapsedTimer waited;
        waited.start();
        while (report.status == SyncPassReport::Status::AlreadyRunning) {
            if (waited.elapsed() > kPatience.count())
                throw CommandFailed(u"the running pass never ended"_s);
            if (!co_await until([&] { return !engine->isSyncing(); }))
                throw CommandFailed(u"the running pass never ended"_s);
            report = co_await engine->syncNow();
        }
        const auto statusName = [](SyncPassReport::Status status) {
            switch (status) {
            case SyncPassReport::Status::Completed: return u"completed"_s;
            case SyncPassReport::Status::SignedOut: return u"signed out"_s;
            case SyncPassReport::Status::AlreadyRunning: return u"already running"_s;
            case SyncPassReport::Status::Offline: return u"offline"_s;
            }
            return QString();
        };
        co_return QJsonObject{{u"status"_s, statusName(report.status)},
                              {u"applied"_s, report.applied},
                              {u"failed"_s, report.failed},
                              {u"remaining"_s, report.remaining}};
    }

    QCoro::Task<QJsonObject> state()
    {
        const QString shop = shopId().value_or(QString());
        const std::optional<CashDrawerSession> session =
            co_await container().read(cashDrawerControllerProvider)->_getCurrentSession();
        co_return QJsonObject{
            {u"queued"_s, container().read(syncQueueProvider)->size()},
            {u"deadLetters"_s, static_cast<int>(container().read(deadLetterStoreProvider)->deadLetters().size())},
            {u"sales"_s, salesOf(SaleLocalRecords(*container().read(localStorageServiceProvider)).getAllSales(shop))},
            {u"session"_s, session && session->id ? *session->id : QString()}};
    }

    // The sales history as the drawer opens it, on the window the till shows.
    QCoro::Task<QJsonObject> showSales(QString path)
    {
        NorvaleApp *window = m_app.window;
        window->resize(1280, 800);
        auto *menu = window->findChild<QAbstractButton *>(u"drawerButton"_s);
        if (!menu)
            throw CommandFailed(u"the main screen has no drawer button"_s);
        menu->click();
        QAbstractButton *entry = nullptr;
        const bool offered = co_await until([&] {
            entry = window->findChild<QAbstractButton *>(u"drawerEntry_sales_management"_s);
            return entry && entry->isVisible();
        });
        if (!offered)
            throw CommandFailed(u"the drawer shows no sales history entry"_s);
        entry->click();
        const qsizetype held = SaleLocalRecords(*container().read(localStorageServiceProvider)).getAllSales(shopId().value_or(QString())).size();
        SalesManagementScreen *screen = nullptr;
        const bool listed = co_await until([&] {
            screen = window->findChild<SalesManagementScreen *>();
            return screen && screen->isVisible() && screen->model()->rowCount() == held && held > 0;
        });
        if (!listed)
            throw CommandFailed(u"the sales history never listed this till's sales"_s);
        // A row's seller is looked up only once the row shows, and a seller this till holds no
        // record of takes a trip to the cloud: the rows are read when every seller has been
        // named, or as they stand once the patience runs out.
        co_await until([&] {
            for (int row = 0; row < screen->model()->rowCount(); ++row) {
                if (screen->model()->index(row, SalesHistoryModel::cashierColumn).data(Qt::DisplayRole).toString()
                    == SalesHistoryFilter::kCashierLoading)
                    return false;
            }
            return true;
        });
        QJsonArray rows;
        for (int row = 0; row < screen->model()->rowCount(); ++row) {
            const auto cell = [&](int column) {
                return screen->model()->index(row, column).data(Qt::DisplayRole).toString();
            };
            rows.append(QJsonObject{{u"id"_s, screen->model()->saleAt(row).id.value_or(QString())},
                                    {u"invoice"_s, cell(SalesHistoryModel::invoiceColumn)},
                                    {u"cashier"_s, cell(SalesHistoryModel::cashierColumn)},
                                    {u"total"_s, cell(SalesHistoryModel::totalColumn)}});
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!window->grab().save(path))
            throw CommandFailed(u"the picture was not saved"_s);
        co_return QJsonObject{{u"rows"_s, rows}};
    }

    RunningApplication m_app;
    std::shared_ptr<ListDeltaStream<Product>> m_products;
    DeltaSubscription m_followingProducts;
    FakeConnectivityMonitor &m_network;
    QSocketNotifier *m_input = nullptr;
    QByteArray m_pending;
    QStringList m_lines;
    bool m_running = false;
};

} // namespace
} // namespace norvale

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    norvale::NorvaleApplication app(argc, argv);
    auto network = std::make_shared<norvale::FakeConnectivityMonitor>();
    std::unique_ptr<norvale::TillCommands> commands;
    norvale::ApplicationHooks hooks;
    hooks.beforeWiring = [network](norvale::ProviderContainer &container) {
        container.overrideWithValue<norvale::ConnectivityMonitor>(norvale::connectivityMonitorProvider, network);
    };
    hooks.started = [&](const norvale::RunningApplication &running) {
        commands = std::make_unique<norvale::TillCommands>(running, *network);
    };
    return norvale::runApplication(app, sinceStart, hooks);
}
