// The checkout's blocks as the checkout screen lays them out in its scrolling column:
// - a 100-line cart with a client in debt: one keystroke in the paid field, through the
//   checkout's rebuild, to the summary and the analysis redrawn and painted.
// Target: at most 16 ms.

#include "../support/bench_figures.h"

#include "core/base/clock.h"
#include "features/clients/domain/client.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/checkout_amounts.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/widgets/checkout_client_section.h"
#include "features/pos/presentation/widgets/checkout_order_summary.h"
#include "features/pos/presentation/widgets/checkout_payment_analysis.h"
#include "features/pos/presentation/widgets/checkout_payment_form.h"
#include "shared/widgets/text_controller.h"
#include "features/products/domain/product.h"
#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

constexpr int kCartLines = 100;
constexpr double kRate = 1450;

Product product(int i)
{
    Product p;
    p.id = u"p%1"_s.arg(i);
    p.name = u"منتج رقم %1 بوصف طويل يأخذ سطرين في ملخص الطلب"_s.arg(i);
    p.shopId = u"shop"_s;
    p.stock = 50;
    p.pricesIqd = {{u"retail"_s, 1000.0 + 250 * i}};
    p.pricesUsd = {{u"retail"_s, 1.5 + i * 0.1}};
    return p;
}

// The checkout screen's part of the work: its field texts, the blocks in a scrolling column and
// its rebuild when the form reports an amount edit.
struct Checkout {
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    ManualShopSource shop;
    std::shared_ptr<SelectedClient> selected = std::make_shared<SelectedClient>();
    std::shared_ptr<CartNotifier> cart =
        std::make_shared<CartNotifier>(CartNotifier::Services{selected, nullptr, nullptr, nullptr, &clock});
    TextController amount, cardNumber, reference, cash, card;
    QScrollArea window;
    CheckoutPaymentForm *form = nullptr;
    CheckoutOrderSummary *summary = nullptr;
    double total = 0;

    Checkout()
    {
        ShopAccess access;
        access.id = u"shop"_s;
        access.ownerId = u"owner"_s;
        access.shopFeatures = {{u"installments"_s, true}, {u"debtsAndCredit"_s, true}};
        shop.setShopState(ShopState::of(access));
        Client client(u"shop"_s, u"زبون دائم"_s, clock);
        client.id = u"c1"_s;
        client.debtInPrimaryCurrency = 25000;
        selected->set(client);
        // A dinar line, a dollar line and a discounted line, over and over.
        for (int i = 0; i < kCartLines; ++i) {
            const Product p = product(i);
            const QString currency = i % 3 == 1 ? u"USD"_s : u"IQD"_s;
            cart->addProduct(p, currency, u"retail"_s);
            if (i % 3 == 2)
                cart->applyDiscount(p.id.value_or(QString()), u"retail"_s, currency,
                                    Discount::percentage(false, u"خصم"_s, std::nullopt, u"shop"_s, 10, clock));
        }
        total = CheckoutAmounts::checkoutTotal(cart->state(), kRate);
        amount.setText(QString::number(total, 'f', 0));

        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->addWidget(new CheckoutClientSection(selected, column));
        form = new CheckoutPaymentForm(cart, &shop, {&amount, &cardNumber, &reference, &cash, &card}, column);
        layout->addWidget(form);
        summary = new CheckoutOrderSummary(cart, selected, &amount, column);
        layout->addWidget(summary);
        window.setWidget(column);
        window.setWidgetResizable(true);
        QObject::connect(form, &CheckoutPaymentForm::amountChanged, &window, [this] { rebuild(); });
        rebuild();
        window.resize(480, 900);
        window.show();
        paint();
    }

    void rebuild()
    {
        form->setInputs({selected->value(), total, u"cash"_s});
        summary->setInputs(total, kRate);
    }

    void paint()
    {
        QCoreApplication::processEvents();
        window.viewport()->repaint();
    }
};

void BM_KeystrokeInPaidFieldToRebuiltSummaryAndAnalysis(benchmark::State &state)
{
    Checkout c;
    QLineEdit *field = c.form->amountField();
    field->setFocus();
    field->end(false);
    if (c.summary->lineTexts().size() != kCartLines) {
        state.SkipWithError("the summary does not show the hundred lines");
        return;
    }
    // Scroll to the analysis, where the cashier watches the figures change.
    c.window.ensureWidgetVisible(c.summary->analysis());
    c.paint();
    bench::Figure figure("checkout_blocks_bench",
                         "one keystroke in the checkout's paid field to the repainted summary and analysis, 100-line cart", 16, "ms");
    double input = 0;
    double layout = 0;
    double painting = 0;
    bool typing = true;
    for (auto _ : state) {
        // A digit, then its removal: the paid amount moves between the total and ten times it.
        const double before = c.summary->analysis()->amounts().paid;
        QElapsedTimer frame;
        frame.start();
        if (typing)
            QTest::keyClick(field, Qt::Key_0);
        else
            QTest::keyClick(field, Qt::Key_Backspace);
        const qint64 handled = frame.nsecsElapsed();
        QCoreApplication::processEvents();
        const qint64 laidOut = frame.nsecsElapsed();
        c.window.viewport()->repaint();
        const double seconds = double(frame.nsecsElapsed()) / 1e9;
        input += double(handled) / 1e6;
        layout += double(laidOut - handled) / 1e6;
        painting += seconds * 1000 - double(laidOut) / 1e6;
        state.SetIterationTime(seconds);
        figure.add(seconds * 1000);
        if (c.summary->analysis()->amounts().paid == before) {
            state.SkipWithError("the analysis did not follow the keystroke");
            return;
        }
        typing = !typing;
    }
    figure.report();
    // Where the time goes: the key with the blocks' rebuild, the pending events (layout), the paint.
    const double n = double(state.iterations());
    state.counters["key_and_rebuild_ms"] = input / n;
    state.counters["events_ms"] = layout / n;
    state.counters["paint_ms"] = painting / n;
}
BENCHMARK(BM_KeystrokeInPaidFieldToRebuiltSummaryAndAnalysis)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(400);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppFonts::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
