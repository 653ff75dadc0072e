/*
 * Works the printer settings dialog as a cashier would, typing into fields and clicking buttons
 * found by object name, then checks the preferences store behind it. Save and remove write to that
 * store and accept the dialog, cancel leaves the store alone, and a refused address keeps the
 * dialog open. A test print uses the values as entered, without saving them, and reports its end
 * through testPrintFinished. Its bytes go to a fake printer on loopback and are read back as
 * ESC/POS commands.
 */
#include "features/thermal_printing/presentation/thermal_printer_settings_dialog.h"

#include "core/config/preferences_store.h"
#include "escpos_reader.h"
#include "fake_network_printer.h"
#include "features/thermal_printing/application/thermal_printer_transport.h"
#include "features/thermal_printing/application/thermal_printer_preferences.h"
#include "features/receipt_customizer/receipt_page_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Gives each test its own store on a temporary file, so no saved printer carries over from one
// test to the next. Dialogs opened within one test share that store, which is how a second dialog
// sees what the first one saved.
class ThermalPrinterSettingsDialogTest : public ::testing::Test {
protected:
    // Finds a widget by type and object name, so renaming one in the dialog breaks these tests. A
    // missing widget is recorded as a failure, but the null pointer is still returned.
    template<typename T>
    T *child(ThermalPrinterSettingsDialog &dialog, const QString &name)
    {
        T *widget = dialog.findChild<T *>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    // Replaces the field's text: everything is selected and deleted first, because a dialog opened
    // on a saved printer starts with its fields filled.
    void typeInto(ThermalPrinterSettingsDialog &dialog, const QString &name, const QString &text)
    {
        QLineEdit *edit = child<QLineEdit>(dialog, name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // QTest types ASCII only; other letters arrive as an input method would hand them over.
        bool ascii = true;
        // A single letter outside ASCII sends the whole text through insert, so a mixed text is
        // not split between the two ways.
        for (QChar c : text)
            ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(edit, text);
        else
            edit->insert(text);
    }

    test::TempDir m_dir;
    // Declared after m_dir because members are built in order and the path comes from it.
    // Destruction runs the other way, so the store goes before its directory.
    PreferencesStore m_store{m_dir.filePath(u"preferences.ini"_s)};
};

TEST_F(ThermalPrinterSettingsDialogTest, AddressThatIsNotAHostAndPortIsRefusedAndNotSaved)
{
    for (const QString &bad : {u"http://10.0.0.5/"_s, u"10.0.0.5;reboot"_s, u"10.0.0.5:0"_s, u"\\\\evil\\share"_s}) {
        SCOPED_TRACE(bad.toStdString());
        // A new dialog for each address, so that an error left showing by the one before can't
        // satisfy the checks.
        ThermalPrinterSettingsDialog dialog(m_store);
        dialog.show();
        typeInto(dialog, u"printerAddress"_s, bad);
        QTest::mouseClick(child<QPushButton>(dialog, u"printerSave"_s), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // isVisibleTo asks whether the label itself is hidden inside the dialog, whatever the
        // state of the window around it.
        EXPECT_TRUE(child<QLabel>(dialog, u"printerError"_s)->isVisibleTo(&dialog));
        EXPECT_FALSE(m_store.contains(ThermalPrinterPreferences::kAddress));
        if (bad == u"http://10.0.0.5/"_s) {
            EXPECT_TRUE(test::saveScreenshot(dialog.grab().toImage(), u"thermal_printer_settings_refused"_s));
        }
    }
}

TEST_F(ThermalPrinterSettingsDialogTest, SavedPrinterOpensAgainAndCanBeRemoved)
{
    {
        ThermalPrinterSettingsDialog dialog(m_store);
        dialog.show();
        typeInto(dialog, u"printerName"_s, u"طابعة الكاشير"_s);
        typeInto(dialog, u"printerAddress"_s, u"192.168.1.77:9101"_s);
        auto *paper = child<QComboBox>(dialog, u"printerPaper"_s);
        // The item is found by its stored name, 58mm, and not by its position or its shown text.
        paper->setCurrentIndex(paper->findData(u"58mm"_s));
        auto *dots = child<QSpinBox>(dialog, u"printerDots"_s);
        // Left untouched, the spin box shows a word instead of a number, and the paper then
        // decides: 384 dots for 58 mm, as checked below.
        EXPECT_EQ(dots->text(), u"تلقائي"_s);
        QTest::mouseClick(child<QPushButton>(dialog, u"printerSave"_s), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    const ThermalPrinterSettings saved = ThermalPrinterPreferences(m_store).load();
    EXPECT_EQ(saved.printerName, u"طابعة الكاشير"_s);
    EXPECT_EQ(saved.address, u"192.168.1.77:9101"_s);
    EXPECT_EQ(saved.paper, ThermalPaperWidth::Mm58);
    EXPECT_EQ(saved.effectiveDotsPerLine(), 384);

    {
        ThermalPrinterSettingsDialog dialog(m_store);
        EXPECT_EQ(child<QLineEdit>(dialog, u"printerAddress"_s)->text(), u"192.168.1.77:9101"_s);
        EXPECT_EQ(child<QComboBox>(dialog, u"printerPaper"_s)->currentData().toString(), u"58mm"_s);
        auto *dots = child<QSpinBox>(dialog, u"printerDots"_s);
        dots->setValue(360);
        // enteredSettings reads the fields as they stand, so the 360 counts before anything is
        // saved.
        EXPECT_EQ(dialog.enteredSettings().effectiveDotsPerLine(), 360);
        dialog.show();
        QTest::mouseClick(child<QPushButton>(dialog, u"printerRemove"_s), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Removing has to clear the stored printer even though the dots field held an unsaved change.
    EXPECT_FALSE(ThermalPrinterPreferences(m_store).load().isConfigured());
}

TEST_F(ThermalPrinterSettingsDialogTest, CancelKeepsThePrinterAsItWas)
{
    ThermalPrinterSettings settings;
    settings.address = u"10.0.0.5"_s;
    ThermalPrinterPreferences(m_store).save(settings);
    ThermalPrinterSettingsDialog dialog(m_store);
    dialog.show();
    typeInto(dialog, u"printerAddress"_s, u"10.0.0.6"_s);
    QTest::mouseClick(child<QPushButton>(dialog, u"printerCancel"_s), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(ThermalPrinterPreferences(m_store).load().address, u"10.0.0.5"_s);
}

TEST_F(ThermalPrinterSettingsDialogTest, TestPageReachesThePrinterAsEnteredWithTheDrawerWhenTicked)
{
    test::FakeNetworkPrinter network;
    ASSERT_TRUE(network.isListening());
    ThermalPrinterSettingsDialog dialog(m_store);
    dialog.show();
    typeInto(dialog, u"printerAddress"_s, network.address());
    child<QCheckBox>(dialog, u"printerCashDrawer"_s)->setChecked(true);
    // The spy is connected before the click, so the signal is caught however early it comes.
    QSignalSpy finished(&dialog, &ThermalPrinterSettingsDialog::testPrintFinished);
    QTest::mouseClick(child<QPushButton>(dialog, u"printerTest"_s), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return !finished.isEmpty(); }));
    // The signal's first argument tells whether the print succeeded.
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(child<QLabel>(dialog, u"printerError"_s)->text(), ThermalPrinterSettingsDialog::kTestPrinted);
    // The dialog may report success before the printer's side has seen the connection close, so
    // wait for the whole job before reading it.
    ASSERT_TRUE(network.waitForJobs(1));
    const test::EscPosJob job = test::readEscPos(network.jobs().first());
    ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
    EXPECT_EQ(job.commands.count(u"drawer"_s), 1);
    EXPECT_GT(job.commands.count(u"raster"_s), 0);
    EXPECT_EQ(job.commands.last(), u"cut"_s);
    // 576 is the default for 80 mm paper, as neither the paper nor the dots were changed.
    EXPECT_EQ(job.image.width(), 576);
    EXPECT_FALSE(m_store.contains(ThermalPrinterPreferences::kAddress)) << "a test print saves nothing";

    // Saved with the drawer ticked, the printer keeps it.
    QTest::mouseClick(child<QPushButton>(dialog, u"printerSave"_s), Qt::LeftButton);
    EXPECT_TRUE(ThermalPrinterPreferences(m_store).load().cashDrawer);
}

TEST_F(ThermalPrinterSettingsDialogTest, TestPageToAPrinterThatDoesNotAnswerSaysSo)
{
    ThermalPrinterSettingsDialog dialog(m_store);
    dialog.show();
    // The port was free a moment ago and has no listener, so the connection is refused at once and
    // no time-out has to pass.
    typeInto(dialog, u"printerAddress"_s, u"127.0.0.1:%1"_s.arg(test::closedLoopbackPort()));
    QSignalSpy finished(&dialog, &ThermalPrinterSettingsDialog::testPrintFinished);
    QTest::mouseClick(child<QPushButton>(dialog, u"printerTest"_s), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return !finished.isEmpty(); }));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(child<QLabel>(dialog, u"printerError"_s)->text(), ThermalPrinterError::kUnreachableMessage);
}

} // namespace
} // namespace norvale
