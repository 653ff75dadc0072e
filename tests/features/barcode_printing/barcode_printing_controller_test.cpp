/*
 * Checks how the label print list changes and what a print request leaves in the controller's
 * state. List operations run against a fresh controller per case and are judged by the resulting
 * entries and by the number of state notifications. Print requests go through a shared
 * RecordingPrinter: a test sets its answer first, waits for the request to finish, then reads the
 * error and the labels without bars from the state, and the job name and document from the
 * printer.
 */
#include "label_fixtures.h"

#include "core/base/async.h"
#include "features/barcode_printing/application/barcode_printing_controller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

class BarcodePrintingControllerTest : public ::testing::Test {
protected:
    // Declared before the controller because members are initialised in this order and the
    // controller's initialiser takes the printer.
    std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
    BarcodePrintingController controller{printer};
    const Product milk = labelProduct(u"p1"_s, u"حليب"_s, u"6291041500213"_s);
    const Product tea = labelProduct(u"p2"_s, u"شاي"_s, u"TEA-01"_s);
    const Product rice = labelProduct(u"p3"_s, u"رز"_s, std::nullopt);

    // Writes an entry as id, x and quantity, so three of p1 become "p1x3" and one list comparison
    // covers product, count and order.
    QStringList entries() const
    {
        QStringList out;
        for (const BarcodePrintItem &item : controller.state().printItems)
            out.append(item.productId() + u'x' + QString::number(item.quantity));
        return out;
    }

    bool print() { return norvale::waitFor(controller.printBarcodes()); }
};

TEST_F(BarcodePrintingControllerTest, ListOperationsKeepOneEntryPerProductInFirstAddedOrder)
{
    struct Case {
        const char *name;
        std::function<void(BarcodePrintingController &)> run;
        QStringList expected;
        // Counts the stateChanged signals of all calls in the case, the preparing adds included.
        // Two adds and one removal give 3, while one add and two updates of an unknown id give 1.
        int notifications;
    };
    const QList<Case> cases{
        {"adding again sets the count in the first position",
         [&](auto &c) { c.addProduct(milk, 3); c.addProduct(tea, 2); c.addProduct(milk, 5); },
         {u"p1x5"_s, u"p2x2"_s}, 3},
        {"a new quantity replaces the entry in place",
         [&](auto &c) { c.addProduct(milk, 1); c.addProduct(tea, 1); c.updateQuantity(u"p1"_s, 7); },
         {u"p1x7"_s, u"p2x1"_s}, 3},
        {"quantity 0 removes", [&](auto &c) { c.addProduct(milk, 2); c.addProduct(tea, 1); c.updateQuantity(u"p1"_s, 0); },
         {u"p2x1"_s}, 3},
        {"a negative quantity removes", [&](auto &c) { c.addProduct(milk, 2); c.updateQuantity(u"p1"_s, -3); }, {}, 2},
        {"an unknown product changes nothing and tells nobody",
         [&](auto &c) { c.addProduct(milk, 2); c.updateQuantity(u"nope"_s, 4); c.updateQuantity(u"nope"_s, 0); },
         {u"p1x2"_s}, 1},
        {"removing drops the product's entry",
         [&](auto &c) { c.addProduct(milk, 2); c.addProduct(tea, 1); c.removeProduct(u"p1"_s); }, {u"p2x1"_s}, 3},
        {"clearing empties the list", [&](auto &c) { c.addProduct(milk, 2); c.addProduct(rice, 1); c.clearPrintList(); },
         {}, 3},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        BarcodePrintingController fresh(printer);
        // The spy is attached before the case runs, so the signals of its first add are counted
        // too.
        QSignalSpy spy(&fresh, &BarcodePrintingController::stateChanged);
        testCase.run(fresh);
        QStringList got;
        for (const BarcodePrintItem &item : fresh.state().printItems)
            got.append(item.productId() + u'x' + QString::number(item.quantity));
        EXPECT_EQ(got, testCase.expected);
        EXPECT_EQ(spy.count(), testCase.notifications);
    }
}

TEST_F(BarcodePrintingControllerTest, EachFailedRequestSetsItsMessageAndANewRequestClearsTheOldOne)
{
    struct Step {
        bool fillList;
        RecordingPrinter::Answer answer;
        bool printed;
        std::optional<QString> error;
    };
    // The steps share one controller and depend on their order. The first needs the list still
    // empty, and its printer is set to print, so the refusal can only come from the list. A
    // success placed after a failure shows that the old message goes away.
    const QList<Step> steps{
        {false, RecordingPrinter::Answer::print, false, BarcodePrintingController::emptyListMessage()},
        {true, RecordingPrinter::Answer::cancel, false, BarcodePrintingController::cancelledMessage()},
        {true, RecordingPrinter::Answer::print, true, std::nullopt},
        {true, RecordingPrinter::Answer::fail, false, BarcodePrintingController::failedMessage()},
        {true, RecordingPrinter::Answer::fail, false, BarcodePrintingController::failedMessage()},
        {true, RecordingPrinter::Answer::print, true, std::nullopt},
    };
    for (qsizetype i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const Step &step = steps.at(i);
        // Filled once, in the second step. Since printing leaves the list alone, the same two
        // products serve the later steps.
        if (step.fillList && controller.state().printItems.isEmpty()) {
            controller.addProduct(milk, 3);
            controller.addProduct(rice, 1);
        }
        const QStringList before = entries();
        printer->answer = step.answer;
        EXPECT_EQ(print(), step.printed);
        EXPECT_EQ(controller.state().printerError, step.error);
        EXPECT_EQ(entries(), before) << "a print request never changes the list";
    }
    EXPECT_EQ(printer->jobName, u"Product Barcodes"_s);
}

TEST_F(BarcodePrintingControllerTest, ClearingTheListKeepsTheError)
{
    controller.addProduct(milk, 1);
    printer->answer = RecordingPrinter::Answer::cancel;
    EXPECT_FALSE(print());
    controller.clearPrintList();
    EXPECT_TRUE(controller.state().printItems.isEmpty());
    EXPECT_EQ(controller.state().printerError, BarcodePrintingController::cancelledMessage());
}

TEST_F(BarcodePrintingControllerTest, WithoutAPrinterTheRequestFailsWithTheGeneralMessage)
{
    BarcodePrintingController alone(nullptr);
    // With a product in the list, the failure cannot be the one for an empty list.
    alone.addProduct(milk, 1);
    EXPECT_FALSE(norvale::waitFor(alone.printBarcodes()));
    EXPECT_EQ(alone.state().printerError, BarcodePrintingController::failedMessage());
}

TEST_F(BarcodePrintingControllerTest, ACodeCode128CannotCarryPrintsWithoutBarsAndIsNamed)
{
    // Digit for digit this is 6291041500213, the same code as the milk's, written with
    // Arabic-Indic digits.
    const Product arabicDigits = labelProduct(u"p4"_s, u"جبن"_s, u"٦٢٩١٠٤١٥٠٠٢١٣"_s);
    // The digits at the end could be converted, but the letters before them cannot, so the whole
    // label goes without bars.
    const Product arabicLetters = labelProduct(u"p5"_s, u"عسل"_s, u"عسل-١٢"_s);
    controller.addProduct(milk, 1);
    controller.addProduct(arabicDigits, 1);
    controller.addProduct(arabicLetters, 2);
    // A label without bars is no failure: the request succeeds, leaves no error and reports the
    // product by name instead.
    EXPECT_TRUE(print());
    EXPECT_FALSE(printer->document.isEmpty());
    EXPECT_EQ(controller.state().printerError, std::nullopt);
    // Arabic-Indic digits are written as Latin ones; letters Code 128 has no bars for are not.
    EXPECT_EQ(controller.state().labelsWithoutBarcode, QStringList{u"عسل"_s});
    // The stored code stays as it was.
    EXPECT_EQ(controller.state().printItems.at(1).product.barcode, u"٦٢٩١٠٤١٥٠٠٢١٣"_s);

    // The next request is about its own list only.
    controller.removeProduct(u"p5"_s);
    EXPECT_TRUE(print());
    EXPECT_TRUE(controller.state().labelsWithoutBarcode.isEmpty());
}

} // namespace
} // namespace norvale::test
