// A keyboard-wedge scanner's burst told from a person's typing, on widgets that take scans and
// on those that don't.

#include "features/pos/presentation/scan_burst_filter.h"

#include "core/config/preferences_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale {
namespace {

// A scanner types a key every few milliseconds; a person leaves far more than the gap between keys.
// The scanner's keys go back to back: any pause the test took would be stretched past the gap on a
// loaded machine, and the burst split.
constexpr int kScannerDelayMs = 0;
constexpr int kPersonDelayMs = 220;
// Wider than the default, so a loaded test machine's scheduling never splits a burst.
constexpr std::chrono::milliseconds kTestGap{70};

class ScanBurstFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scope.setProperty(ScanBurstFilter::kScopeProperty, u"scan"_s);
        auto *column = new QVBoxLayout(&scope);
        field = new QLineEdit(&scope);
        button = new QPushButton(u"زر"_s, &scope);
        button->setAutoDefault(true);
        column->addWidget(field);
        column->addWidget(button);
        scope.show();
        outside.show();
        qApp->installEventFilter(&filter);
    }

    // Types the text at that speed, then Enter as quickly after the last key as the keys came.
    void type(QWidget *target, const QString &text, int delayMs)
    {
        QTest::keyClicks(target, text, Qt::NoModifier, delayMs);
        QTest::keyClick(target, Qt::Key_Return, Qt::NoModifier, delayMs);
        // Whatever was held back as typing reaches its widget once the gap has passed.
        QTest::qWait(int(2 * kTestGap.count()));
    }

    ScanBurstFilter filter{kTestGap};
    QSignalSpy scans{&filter, &ScanBurstFilter::scanned};
    QWidget scope;
    QLineEdit *field = nullptr;
    QPushButton *button = nullptr;
    QLineEdit outside;
};

TEST_F(ScanBurstFilterTest, AScannersBurstIsAScanWhereverTheFocusIsAndReachesNoWidget)
{
    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy entered(field, &QLineEdit::returnPressed);
    for (QWidget *target : {static_cast<QWidget *>(field), static_cast<QWidget *>(button)}) {
        SCOPED_TRACE(target->metaObject()->className());
        scans.clear();
        type(target, u"6281000000017"_s, kScannerDelayMs);
        ASSERT_EQ(scans.size(), 1);
        EXPECT_EQ(scans.first().at(0).toString(), u"6281000000017"_s);
        EXPECT_EQ(scans.first().at(1).value<QWidget *>(), &scope);
    }
    EXPECT_TRUE(field->text().isEmpty()) << "the scan's digits were typed into the field";
    EXPECT_EQ(entered.size(), 0);
    EXPECT_EQ(clicked.size(), 0) << "the scan's Enter pressed the button";
}

TEST_F(ScanBurstFilterTest, APersonsTypingStaysTypingAndItsEnterIsTheFieldsOwn)
{
    QSignalSpy entered(field, &QLineEdit::returnPressed);
    type(field, u"5000"_s, kPersonDelayMs);
    EXPECT_EQ(scans.size(), 0);
    EXPECT_EQ(field->text(), u"5000"_s);
    EXPECT_EQ(entered.size(), 1);

    // A burst too short to be a code (a quick "12" and Enter) is typing too.
    field->clear();
    type(field, u"12"_s, kScannerDelayMs);
    EXPECT_EQ(scans.size(), 0);
    EXPECT_EQ(field->text(), u"12"_s);
    EXPECT_EQ(entered.size(), 2);

    // Fast keys with no Enter after them (a pasted-looking run of typing) reach the field whole.
    field->clear();
    QTest::keyClicks(field, u"98765"_s, Qt::NoModifier, kScannerDelayMs);
    QTest::qWait(int(3 * kTestGap.count()));
    EXPECT_EQ(field->text(), u"98765"_s);
    EXPECT_EQ(scans.size(), 0);
}

TEST_F(ScanBurstFilterTest, WidgetsThatTakeNoScansAndDialogsOfTheirOwnKeepEveryKey)
{
    type(&outside, u"6281000000017"_s, kScannerDelayMs);
    EXPECT_EQ(outside.text(), u"6281000000017"_s);

    // A dialog over the scope (a serial number entry) expects the scanner in its own field.
    QDialog serials(&scope);
    auto *serialField = new QLineEdit(&serials);
    serials.show();
    type(serialField, u"SN-00042"_s, kScannerDelayMs);
    EXPECT_EQ(serialField->text(), u"SN-00042"_s);
    EXPECT_EQ(scans.size(), 0);
}

TEST_F(ScanBurstFilterTest, TheKeyGapIsASettingWithinItsBounds)
{
    test::TempDir dir;
    PreferencesStore store(dir.filePath(u"preferences.ini"_s));
    EXPECT_EQ(ScanBurstFilter::keyGapFrom(nullptr), ScanBurstFilter::kDefaultKeyGap);
    EXPECT_EQ(ScanBurstFilter::keyGapFrom(&store), ScanBurstFilter::kDefaultKeyGap);
    store.setInt(ScanBurstFilter::kKeyGapPreference, 80);
    EXPECT_EQ(ScanBurstFilter::keyGapFrom(&store), 80ms);
    store.setInt(ScanBurstFilter::kKeyGapPreference, 5000);
    EXPECT_EQ(ScanBurstFilter::keyGapFrom(&store), ScanBurstFilter::kMaxKeyGap);
    store.setInt(ScanBurstFilter::kKeyGapPreference, 0);
    EXPECT_EQ(ScanBurstFilter::keyGapFrom(&store), ScanBurstFilter::kMinKeyGap);
    // The default sits between a reader's keys and a person's.
    EXPECT_GT(ScanBurstFilter::kDefaultKeyGap, 15ms);
    EXPECT_LT(ScanBurstFilter::kDefaultKeyGap, 60ms);
}

} // namespace
} // namespace norvale
