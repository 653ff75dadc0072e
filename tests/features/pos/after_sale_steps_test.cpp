// The steps after a recorded sale: run on after the screen that started them has been deleted,
// in their order, each failure skipped.

#include "receipt_service_fixture.h"

#include "features/clients/application/client_providers.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/after_sale_steps.h"
#include "features/pos/presentation/post_sale_receipt_dialog.h"

#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace norvale::test {
namespace {

// Runs AfterSaleSteps against a container whose client providers count how often they build. SetUp
// leaves both counters at 1 and a client chosen, so a test can tell a reload by the count going to
// 2 and the clearing by the selection becoming empty.
class AfterSaleStepsTest : public ReceiptServiceFixture {
protected:
    void SetUp() override
    {
        ReceiptServiceFixture::SetUp();
        container.overrideWith<SmartPosReceiptService>(smartPosReceiptServiceProvider, [this](ProviderContainer &) {
            return std::make_shared<SmartPosReceiptService>(services());
        });
        // The clients' list and a client's watch, counted as they are made: a reload makes anew.
        container.overrideWith<FilteredClients>(clientsProvider, [this](ProviderContainer &) {
            // The list and the watch are built on null sources, because these tests count
            // constructions and load no client data.
            ++listsMade;
            return std::make_shared<FilteredClients>(std::make_shared<ShopClientsList>(nullptr, nullptr),
                                                     std::make_shared<ClientSearchQuery>());
        });
        container.overrideWith<ClientWatch, QString>(clientProvider, [this](ProviderContainer &, const QString &id) {
            ++watchesMade;
            return std::make_shared<ClientWatch>(id, nullptr, nullptr);
        });
        // These first reads bring both counters to 1. Without them nothing would have been built
        // before the steps run, and a later read would give 1 with or without a reload.
        container.read(clientsProvider);
        container.read(clientProvider, *passedClient.id);
        // A client must be chosen beforehand, or the later checks that the choice was cleared
        // would pass on their own.
        container.read(selectedClientProvider)->set(passedClient);
    }

    // Matches the text or the accessible name, so icon-only buttons are found too. Hidden buttons
    // are passed over, and null means none is showing.
    QPushButton *visibleButton(const QString &label)
    {
        for (QPushButton *button : window.findChildren<QPushButton *>())
            if (button->isVisible() && (button->text() == label || button->accessibleName() == label))
                return button;
        return nullptr;
    }

    // The reloads the steps caused: both providers read again make new objects.
    bool clientsReloaded()
    {
        // Reading is what rebuilds an invalidated provider. One that wasn't invalidated returns
        // the object it already has and its count stays at 1, so calling this twice does no harm.
        container.read(clientsProvider);
        container.read(clientProvider, *passedClient.id);
        return listsMade == 2 && watchesMade == 2;
    }

    ProviderContainer container;
    int listsMade = 0;
    int watchesMade = 0;
};

TEST_F(AfterSaleStepsTest, AReceiptChosenAfterTheSaleComesOutWhenTheCheckoutHasClosed)
{
    // The checkout above the stack's root starts the steps and is gone before the cashier chooses.
    QPointer<QWidget> checkout = new QWidget;
    navigator->push(checkout);
    QStringList order;
    AfterSaleSteps::Options options;
    options.offerReceipt = true;
    options.beforeReceipt = [&order] { order.append(u"sheet closed"_s); };
    // The steps are started but not awaited: they stop at the receipt offer until a button is
    // pressed, which happens further down.
    auto done = launch(AfterSaleSteps(container, navigator, &window).run(sale, passedClient, options));
    ASSERT_TRUE(navigator->pop());
    // Popping only schedules the widget's deletion, and ordinary event processing may leave
    // deferred deletes pending, so they are sent explicitly. The null check below proves the
    // checkout is really gone before the choice is made.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::drainEvents();
    ASSERT_TRUE(checkout.isNull());

    // The callback and the reload have both run while the offer is still open; neither waits for
    // the cashier's answer.
    EXPECT_EQ(order, QStringList{u"sheet closed"_s});
    EXPECT_TRUE(clientsReloaded());
    // The client stays chosen while the receipt is offered.
    EXPECT_TRUE(container.read(selectedClientProvider)->value().has_value());
    const QList<PostSaleReceiptDialog *> dialogs = window.findChildren<PostSaleReceiptDialog *>();
    ASSERT_EQ(dialogs.size(), 1);
    QPushButton *print = visibleButton(u"اطبع الإيصال"_s);
    ASSERT_NE(print, nullptr);
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_TRUE(waitFor(done));
    // The print job is waited for separately, since the steps may finish before it reaches the
    // printer.
    ASSERT_TRUE(test::processEventsUntil([&] { return !printer->jobs.isEmpty(); }));
    EXPECT_EQ(printer->documents.size(), 1);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().sale.id, sale.id);
    // The client is cleared only once the offer is answered; the check before the click found it
    // still chosen.
    EXPECT_FALSE(container.read(selectedClientProvider)->value().has_value());
}

TEST_F(AfterSaleStepsTest, AFailingStepIsSkippedAndTheClientIsStillCleared)
{
    AfterSaleSteps::Options options;
    options.offerReceipt = true;
    // The throw comes from the first optional step, so the reload and the clearing checked below
    // can only pass if the steps went on after it.
    options.beforeReceipt = [] { throw std::runtime_error("the sheet is gone"); };
    shopFails = true;  // the receipt's shop can't be read either
    auto done = launch(AfterSaleSteps(container, navigator, &window).run(sale, passedClient, options));
    test::drainEvents();
    // The button may or may not appear when the shop can't be read, so the click is conditional
    // and the checks below hold either way.
    if (QPushButton *print = visibleButton(u"اطبع الإيصال"_s))
        QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_TRUE(waitFor(done));
    EXPECT_TRUE(clientsReloaded());
    EXPECT_FALSE(container.read(selectedClientProvider)->value().has_value());
    EXPECT_TRUE(printer->jobs.isEmpty());
}

TEST_F(AfterSaleStepsTest, WithoutAReceiptOrAClientOnlyTheChosenClientIsCleared)
{
    const struct {
        const char *name;
        bool offerReceipt;
        std::optional<Client> client;
        bool reloaded;
    } rows[] = {
        {"print off, a client", false, passedClient, true},
        {"print off, no client", false, std::nullopt, false},
    };
    for (const auto &row : rows) {
        container.read(selectedClientProvider)->set(passedClient);
        // The previous row may have raised the counters. Zeroing them, invalidating and reading
        // again brings each row back to 1 built object per provider.
        listsMade = watchesMade = 0;
        container.invalidate(clientsProvider);
        // No id is given, so this drops the watches of the whole family and not just the one for
        // this client.
        container.invalidate(clientProvider);
        container.read(clientsProvider);
        container.read(clientProvider, *passedClient.id);

        AfterSaleSteps::Options options;
        options.offerReceipt = row.offerReceipt;
        auto done = launch(AfterSaleSteps(container, navigator, &window).run(sale, row.client, options));
        ASSERT_TRUE(waitFor(done)) << row.name;
        EXPECT_TRUE(window.findChildren<PostSaleReceiptDialog *>().isEmpty()) << row.name;
        EXPECT_FALSE(container.read(selectedClientProvider)->value().has_value()) << row.name;
        container.read(clientsProvider);
        container.read(clientProvider, *passedClient.id);
        // Without a client both counts stay at 1, the left side is false, and that must equal the
        // row's expectation.
        EXPECT_EQ(listsMade == 2 && watchesMade == 2, row.reloaded) << row.name;
    }
}

} // namespace
} // namespace norvale::test
