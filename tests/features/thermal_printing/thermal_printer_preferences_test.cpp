/*
 * Saves printer settings through ThermalPrinterPreferences into a PreferencesStore on a temporary
 * file and checks what loads again. Save checks the address and throws before anything stored
 * changes, while load puts defaults in place of values it can't read.
 */
#include "features/thermal_printing/application/thermal_printer_preferences.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

TEST(ThermalPrinterPreferencesTest, SavedPrinterIsReadBackByAnotherRun)
{
    test::TempDir dir;
    const QString file = dir.filePath(u"preferences.ini"_s);
    ThermalPrinterSettings settings;
    settings.printerName = u"طابعة الكاشير"_s;
    settings.address = u" 192.168.1.77:9100 "_s;
    settings.paper = ThermalPaperWidth::Mm58;
    settings.dotsPerLine = 360;
    settings.cashDrawer = true;
    {
        // The block ends this store's life before the file is opened again, so the values below
        // come from the file and not from memory.
        PreferencesStore store(file);
        ThermalPrinterPreferences(store).save(settings);
    }
    PreferencesStore reopened(file);
    const ThermalPrinterSettings read = ThermalPrinterPreferences(reopened).load();
    EXPECT_EQ(read.printerName, settings.printerName);
    EXPECT_EQ(read.transport, ThermalTransportKind::Tcp);
    EXPECT_EQ(read.address, u"192.168.1.77:9100"_s);
    EXPECT_EQ(read.paper, ThermalPaperWidth::Mm58);
    // The set 360 wins over the 384 dots that 58 mm paper has by default.
    EXPECT_EQ(read.effectiveDotsPerLine(), 360);
    EXPECT_TRUE(read.cashDrawer);
    EXPECT_TRUE(read.isConfigured());

    ThermalPrinterPreferences(reopened).clear();
    EXPECT_FALSE(ThermalPrinterPreferences(reopened).load().isConfigured());
    // Clearing has to remove the keys themselves, not leave them behind with blank values.
    EXPECT_FALSE(reopened.contains(ThermalPrinterPreferences::kAddress));
    EXPECT_FALSE(reopened.contains(ThermalPrinterPreferences::kCashDrawer));
}

TEST(ThermalPrinterPreferencesTest, AddressThatFailsItsCheckIsNeverStored)
{
    test::TempDir dir;
    PreferencesStore store(dir.filePath(u"preferences.ini"_s));
    ThermalPrinterSettings good;
    good.address = u"10.0.0.5"_s;
    ThermalPrinterPreferences(store).save(good);

    // Each case starts from the good settings and changes only the address, so the address alone
    // causes the throw. 70000 is above 65535, the highest port.
    for (const QString &bad : {u"10.0.0.5; shutdown -h now"_s, u"file:///etc/passwd"_s, u"10.0.0.5:70000"_s}) {
        ThermalPrinterSettings settings = good;
        settings.address = bad;
        EXPECT_THROW(ThermalPrinterPreferences(store).save(settings), std::invalid_argument) << bad.toStdString();
    }
    EXPECT_EQ(ThermalPrinterPreferences(store).load().address, u"10.0.0.5"_s);
}

TEST(ThermalPrinterPreferencesTest, FreshDeviceHasNoPrinterAndTheCommonDefaults)
{
    test::TempDir dir;
    PreferencesStore store(dir.filePath(u"preferences.ini"_s));
    // Neither value can be read, as no paper is called wide and many is no number. Loading must
    // then give 80 mm and 576 dots instead of failing.
    store.setString(ThermalPrinterPreferences::kPaper, u"wide"_s);
    store.setString(ThermalPrinterPreferences::kDotsPerLine, u"many"_s);
    const ThermalPrinterSettings read = ThermalPrinterPreferences(store).load();
    EXPECT_FALSE(read.isConfigured());
    EXPECT_EQ(read.transport, ThermalTransportKind::Tcp);
    EXPECT_EQ(read.paper, ThermalPaperWidth::Mm80);
    EXPECT_EQ(read.effectiveDotsPerLine(), 576);
    EXPECT_FALSE(read.cashDrawer) << "no drawer is kicked until one is set";
}

} // namespace
} // namespace norvale
