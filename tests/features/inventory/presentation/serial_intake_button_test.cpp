#include "features/products/product_repository_fixture.h"

#include "features/inventory/data/serial_number_repository.h"
#include "features/inventory/presentation/serial_intake_button.h"
#include "shared/features/access_sources.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

class SerialIntakeButtonTest : public ProductCloudFixture {
protected:
    void SetUp() override
    {
        ProductCloudFixture::SetUp();
        window.resize(600, 400);
        window.show();
    }

    Product phone(bool trackSerial = true)
    {
        Product p = sellable(u"هاتف"_s, 0, 300000);
        p.id = u"phone"_s;
        p.trackSerial = trackSerial;
        p.defaultWarrantyMonths = 12;
        return p;
    }

    bool pump(const std::function<bool()> &done)
    {
        for (int i = 0; i < 3000; ++i) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            machine.clock.advance(std::chrono::milliseconds(5));
        }
        return done();
    }

    QStringList stockNumbers()
    {
        QStringList out;
        for (const SerialNumber &s : drive(serials->getAllSerials(kShop), machine.clock))
            out.append(s.serialNumber);
        out.sort();
        return out;
    }

    Machine machine{cloud, kShop};
    std::shared_ptr<SerialNumberRepository> serials = std::make_shared<SerialNumberRepository>(
        machine.database, *machine.local, *machine.sync, &machine.auth,
        RepositoryEnvironment{&machine.clock, &machine.connectivity});
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {{u"batchAndSerialTracking"_s, true}}, u"IQD"_s})};
    QWidget window;
};

TEST_F(SerialIntakeButtonTest, ShowsOnlyWhileTheShopAndTheProductTrackSerials)
{
    struct Case {
        QVariantMap features;
        bool trackSerial;
        bool shown;
    };
    const QList<Case> cases{
        {{{u"batchAndSerialTracking"_s, true}}, true, true},
        {{{u"batchAndSerialTracking"_s, true}}, false, false},
        {{{u"batchAndSerialTracking"_s, false}}, true, false},
        {{}, true, false},
    };
    for (const Case &c : cases) {
        ManualShopSource source(ShopState::of(ShopAccess{kShop, kShop, c.features, u"IQD"_s}));
        SerialIntakeButton button(&source, phone(c.trackSerial), serials, &window);
        EXPECT_EQ(!button.isHidden(), c.shown) << c.features.size() << c.trackSerial;
    }
    ManualShopSource loading;
    SerialIntakeButton button(&loading, phone(), serials, &window);
    EXPECT_TRUE(button.isHidden()) << "no shop yet";
    loading.setShopState(ShopState::of(ShopAccess{kShop, kShop, {{u"batchAndSerialTracking"_s, true}}, u"IQD"_s}));
    EXPECT_FALSE(button.isHidden()) << "follows the shop as it loads";
}

TEST_F(SerialIntakeButtonTest, AddsOneNumberALineAndReportsTheCount)
{
    EXPECT_EQ(SerialIntakeButton::numbersOf(u" A1 \n\nB2\nA1\n C3"_s), (QStringList{u"A1"_s, u"B2"_s, u"C3"_s}));
    SerialIntakeButton button(&shop, phone(), serials, &window);
    int reported = -1;
    QObject::connect(&button, &SerialIntakeButton::serialsAdded, [&](int n) { reported = n; });
    QTest::mouseClick(button.button(), Qt::LeftButton);
    ASSERT_TRUE(button.dialog());
    button.numbersField()->setPlainText(u"356938035643809\n356938035643817\n\n356938035643809"_s);
    QTest::mouseClick(button.saveButton(), Qt::LeftButton);
    QTest::mouseClick(button.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return reported >= 0; }));
    EXPECT_EQ(reported, 2);
    EXPECT_EQ(stockNumbers(), (QStringList{u"356938035643809"_s, u"356938035643817"_s}))
        << "a second press while the first save runs adds nothing twice";

    // A number already in stock is refused, and the dialog stays with what was typed.
    reported = -1;
    QTest::mouseClick(button.button(), Qt::LeftButton);
    ASSERT_TRUE(button.dialog());
    button.numbersField()->setPlainText(u"356938035643817\nX9"_s);
    QTest::mouseClick(button.saveButton(), Qt::LeftButton);
    pump([&] { return button.saveButton() && button.saveButton()->isEnabled(); });
    EXPECT_EQ(reported, -1);
    EXPECT_TRUE(button.dialog() && button.dialog()->isVisible());
    EXPECT_EQ(stockNumbers().size(), 2);
}

TEST_F(SerialIntakeButtonTest, AProductWithoutIdOpensNothing)
{
    Product unsaved = phone();
    unsaved.id.reset();
    SerialIntakeButton button(&shop, unsaved, serials, &window);
    button.openIntake();
    EXPECT_FALSE(button.dialog());
}

} // namespace
} // namespace norvale::test
