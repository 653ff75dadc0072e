#pragma once

// The four checkout blocks over a cart and a selected client of their own, in a shop whose
// feature switches a test sets, with the checkout's field texts as the checkout screen holds them.

#include "features/clients/domain/client.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/widgets/checkout_client_section.h"
#include "features/pos/presentation/widgets/checkout_order_summary.h"
#include "features/pos/presentation/widgets/checkout_payment_analysis.h"
#include "features/pos/presentation/widgets/checkout_payment_form.h"
#include "shared/widgets/text_controller.h"
#include "pos_fixtures.h"
#include "shared/features/access_sources.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace norvale::test {

class CheckoutBlocksFixture : public ::testing::Test {
protected:
    void SetUp() override { setFeatures(true, true); }

    void setFeatures(bool installments, bool debtsAndCredit)
    {
        ShopAccess access;
        access.id = u"u1"_s;
        access.ownerId = u"owner"_s;
        access.shopFeatures = {{u"installments"_s, installments}, {u"debtsAndCredit"_s, debtsAndCredit}};
        shop.setShopState(ShopState::of(access));
    }

    // The cashier's choice to pay the client's old debt with the sale.
    bool payOldDebt = false;

    void pickClient(double debt)
    {
        Client c(u"u1"_s, u"أحمد كريم"_s, clock);
        c.id = u"c1"_s;
        c.debtInPrimaryCurrency = debt;
        selected->set(c);
    }

    // The checkout's screen as the next step builds it: the blocks in a column, rebuilt from its
    // own total, method and rate.
    void build(double total, double rate = 1450)
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(window.get());
        section = new CheckoutClientSection(selected, window.get());
        form = new CheckoutPaymentForm(cart, &shop,
                                       {&amountText, &cardNumberText, &referenceText, &cashText, &cardText},
                                       window.get());
        summary = new CheckoutOrderSummary(cart, selected, &amountText, window.get());
        layout->addWidget(section);
        layout->addWidget(form);
        layout->addWidget(summary);
        layout->addStretch(1);
        m_total = total;
        m_rate = rate;
        QObject::connect(form, &CheckoutPaymentForm::paymentMethodChanged, window.get(),
                         [this](const QString &m) { tapped.append(m); });
        QObject::connect(selected.get(), &SelectedClient::changed, window.get(), [this] { rebuild(); });
        rebuild();
        window->resize(460, 1100);
        window->show();
        drainEvents();
    }

    void rebuild()
    {
        form->setInputs({selected->value(), m_total, method, payOldDebt});
        summary->setShare({payOldDebt, true});
        summary->setInputs(m_total, m_rate);
    }

    void choose(const QString &m)
    {
        method = m;
        rebuild();
    }

    // Types into a field as a cashier does, one key at a time, replacing what it held; Arabic
    // digits arrive as a keyboard's text does.
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        for (const QChar ch : text) {
            if (ch.unicode() < 0x80)
                QTest::keyClick(field, char(ch.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }

    void screenshot(const QString &name)
    {
        drainEvents();
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(window->grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    FakeClock clock{kPosNow};
    ManualShopSource shop;
    std::shared_ptr<SelectedClient> selected = std::make_shared<SelectedClient>();
    std::shared_ptr<CartNotifier> cart =
        std::make_shared<CartNotifier>(CartNotifier::Services{selected, nullptr, nullptr, nullptr, &clock});
    TextController amountText, cardNumberText, referenceText, cashText, cardText;
    QString method = u"cash"_s;
    QStringList tapped;
    std::unique_ptr<QWidget> window;
    CheckoutClientSection *section = nullptr;
    CheckoutPaymentForm *form = nullptr;
    CheckoutOrderSummary *summary = nullptr;

private:
    double m_total = 0;
    double m_rate = 1450;
};

} // namespace norvale::test
