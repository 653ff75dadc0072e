/*
 * Builds a cart panel straight from the counter fixture's container and gives tests handles to
 * look inside it. The fixed products feed seedCart, which puts six lines in the cart through the
 * same cart notifier the tests read back. A test fills the cart, and stores a dollar rate if it
 * needs one, then calls open, which takes the shop out of the shop controller's state, so the shop
 * must be loaded by then. The lookups by row key and by dialog type go through the panel and need
 * it open, while line reads the cart state alone.
 */
#pragma once

// The cart panel on a till wired as the application wires it, over a seeded cart: a dinar line
// with a fixed discount, a dollar line, a product sold by size on two variant lines, a bundle of
// five components and a sold-out product.

#include "features/pos/application/pos_exchange_rate.h"
#include "features/pos/presentation/widgets/pos_cart_panel.h"
#include "features/pos/presentation/widgets/pos_cart_panel_row.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/domain/exchange_rate.h"
#include "pos_counter_fixture.h"

#include <QAbstractButton>
#include "shared/widgets/kit_message_dialog.h"

#include <QPushButton>
#include <QTest>

namespace norvale::test {

class PosCartPanelFixture : public PosCounterFixture {
protected:
    void TearDown() override
    {
        // The panel was built with a pointer to the container, so it is destroyed before the base
        // fixture takes its own parts down.
        panel.reset();
        PosCounterFixture::TearDown();
    }

    static Product teaProduct()
    {
        Product tea = plainProduct(u"tea"_s, 2000, 25);
        tea.name = u"شاي ليبتون"_s;
        return tea;
    }
    // Priced in dollars: a dollar line.
    static Product cableProduct()
    {
        // The cable keeps a dinar price of 15000 beside its 10 dollars; the currency passed to
        // addProduct makes it a dollar line in seedCart.
        Product cable = plainProduct(u"cable"_s, 15000, 4);
        cable.name = u"كيبل شحن"_s;
        cable.pricesUsd = {{u"retail"_s, 10.0}};
        return cable;
    }
    static Product sugarProduct()
    {
        // The last argument, 0, is what makes sugar the sold-out product; seedCart still expects
        // the cart to accept it.
        Product sugar = plainProduct(u"sugar"_s, 1500, 0);
        sugar.name = u"سكر أبيض"_s;
        return sugar;
    }
    static Product riceProduct()
    {
        Product rice = plainProduct(u"rice"_s, 9000, 9);
        rice.name = u"رز بسمتي"_s;
        return rice;
    }
    static Product shirtProduct()
    {
        // The shirt itself is priced 0, and the prices come with its sizes: 12000 for the small
        // and 15000 for the large in seedCart.
        Product shirt = plainProduct(u"shirt"_s, 0, 7);
        shirt.name = u"قميص قطني"_s;
        shirt.hasVariants = true;
        return shirt;
    }
    static ProductVariant shirtSize(const QString &id, const QString &size, double price)
    {
        ProductVariant v = variantOf(u"shirt"_s, id);
        v.attributes = {{u"المقاس"_s, size}};
        v.pricesIqd = {{u"retail"_s, price}};
        return v;
    }
    // Five components; the third has no name.
    static CompositeProduct breakfastBox()
    {
        CompositeProduct box = bundle(u"box"_s, 30000);
        box.name = u"صندوق الفطور"_s;
        box.components = {CompositeComponent{u"c1"_s, 1, u"قهوة"_s, 1000.0, std::nullopt},
                          CompositeComponent{u"c2"_s, 2, u"حليب"_s, 1000.0, std::nullopt},
                          CompositeComponent{u"c3"_s, 1, std::nullopt, 1000.0, std::nullopt},
                          CompositeComponent{u"c4"_s, 1, u"كاكاو"_s, 1000.0, std::nullopt},
                          CompositeComponent{u"c5"_s, 3, u"بسكويت"_s, 1000.0, std::nullopt}};
        return box;
    }

    // Tea (500 off each unit), the cable in dollars, two shirt sizes, the box and sugar.
    void seedCart()
    {
        cart().addProduct(teaProduct(), u"IQD"_s, u"retail"_s);
        // Comes after the tea is added, because the discount finds its line by product, price type
        // and currency. 2000 less 500 leaves 1500 a unit.
        cart().applyDiscount(u"tea"_s, u"retail"_s, u"IQD"_s,
                             Discount::fixedAmount(false, u"خصم"_s, std::nullopt, shopId, 500, clock));
        cart().addProduct(cableProduct(), u"USD"_s, u"retail"_s);
        cart().addVariantProduct(shirtProduct(), shirtSize(u"s"_s, u"صغير"_s, 12000), u"IQD"_s);
        cart().addVariantProduct(shirtProduct(), shirtSize(u"l"_s, u"كبير"_s, 15000), u"IQD"_s);
        ASSERT_TRUE(cart().addCompositeDirectly(breakfastBox(), 30000));
        cart().addProduct(sugarProduct(), u"IQD"_s, u"retail"_s);
        // Tea, cable, two shirt sizes, box and sugar make six, so the two sizes must not merge
        // into one line. A failed assertion ends this helper but not the calling test.
        ASSERT_EQ(cart().state().items.size(), 6);
    }

    // The shop's own rate, stored and loaded.
    void storeRate(double rate)
    {
        // The rate goes to the local store first, and the controller then reloads it. Waiting for
        // both the flag and the value keeps a test from going on with a fallback or an earlier
        // rate.
        till.local->saveExchangeRate(shopId, ExchangeRate{rate, clock.now()}.toMap());
        auto controller = container().read(exchangeRateControllerProvider);
        controller->reload();
        auto pos = container().read(posExchangeRateProvider);
        ASSERT_TRUE(waitUntil([&] { return pos->isShopRate() && pos->rate() == rate; }));
    }

    PosCartPanel &open(bool wide = true)
    {
        panel = std::make_unique<PosCartPanel>(*container().read(shopControllerProvider)->state().shop,
                                               PosCartPanel::Services{&container(), wide});
        panel->resize(460, 900);
        panel->show();
        drainEvents();
        return *panel;
    }

    // The row of that key; fails the test when there is none.
    PosCartPanelRow *rowOf(const QString &key)
    {
        PosCartPanelRow *r = panel->row(key);
        if (!r)
            ADD_FAILURE() << "no row " << key.toStdString();
        return r;
    }

    // Without a variant this matches only lines that have none, so a shirt needs its size id.
    // Currency and price type are not compared, and the first match wins. The pointer leads into
    // the cart's own list, so use it before the cart changes.
    const CartItem *line(const QString &productId, const std::optional<QString> &variant = std::nullopt)
    {
        for (const CartItem &item : cart().state().items)
            if (item.productId == productId && item.variantId == variant)
                return &item;
        return nullptr;
    }

    template<typename T>
    T *openDialog(const QString &name = QString())
    {
        // Pending events run first, so a dialog whose opening is still queued can appear. Hidden
        // ones are passed over, as a closed dialog may remain a child of the panel.
        drainEvents();
        for (T *d : panel->findChildren<T *>(name))
            if (d->isVisible())
                return d;
        return nullptr;
    }

    static void press(KitMessageDialog *box, const QString &text)
    {
        ASSERT_NE(box, nullptr);
        for (QAbstractButton *b : box->buttons())
            if (b->text() == text) {
                // Returns right after the click, which may close the box whose buttons are being
                // walked.
                b->click();
                return;
            }
        FAIL() << "no button " << text.toStdString();
    }

    std::unique_ptr<PosCartPanel> panel;
};

} // namespace norvale::test
