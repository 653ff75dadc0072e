// The auto-parts section: what adding and removing through its chip inputs hands the owner, and
// the inputs' texts that last while the section is shown.

#include "features/products/presentation/widgets/product_form_auto_parts.h"

#include "features/products/presentation/widgets/chips_input.h"
#include "form_sections_fixture.h"
#include "shared/widgets/text_controller.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

// Plays the owner of the auto-parts section. Every list the section reports is recorded, stored
// and handed straight back through setLists, so the chips a test sees have made the full round
// trip. The part number takes another path: it is written to a text holder without any report.
class ProductFormAutoPartsTest : public FormSectionsTest {
protected:
    // Both callbacks read the section member when they run, and it is assigned only once host
    // returns, so they count on no report arriving during construction.
    ProductFormAutoParts *open(QStringList alternates, QStringList fitment = {})
    {
        // The lists are copied before the constructor call moves them out; swapping the order
        // would store emptied lists.
        alternateList = alternates;
        fitmentList = fitment;
        section = host(new ProductFormAutoParts(
            &partNumber, std::move(alternates), std::move(fitment),
            [this](QStringList next) {
                alternateReports.append(next);
                alternateList = next;
                // setLists takes both lists at once, so the one that did not change is sent again
                // as it was.
                section->setLists(alternateList, fitmentList);
            },
            [this](QStringList next) {
                fitmentReports.append(next);
                fitmentList = next;
                section->setLists(alternateList, fitmentList);
            }));
        return section;
    }

    // Looked up by object name at each call, so the test does not hold on to a field from before a
    // redraw.
    QLineEdit *alternateInput() { return section->findChild<QLineEdit *>(u"autoparts_alt_input"_s); }
    QPushButton *alternateAdd() { return section->findChild<QPushButton *>(u"autoparts_alt_add"_s); }

    TextController partNumber;
    QStringList alternateList, fitmentList;
    QList<QStringList> alternateReports, fitmentReports;
    ProductFormAutoParts *section = nullptr;
};

// One try at adding: what is already listed, what is typed, what should be reported and what the
// input should hold afterwards.
struct AddCase {
    const char *name;
    QStringList listed;
    QString typed;
    std::optional<QStringList> reported;  // absent: nothing reported
    QString inputAfter;
};

class ProductFormAutoPartsAddTest : public ProductFormAutoPartsTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(ProductFormAutoPartsAddTest, AddAlternate)
{
    const AddCase &c = GetParam();
    open(c.listed);
    typeText(alternateInput(), c.typed);
    QTest::mouseClick(alternateAdd(), Qt::LeftButton);
    drainEvents();
    if (c.reported) {
        ASSERT_EQ(alternateReports.size(), 1);
        EXPECT_EQ(alternateReports.first(), *c.reported);
        // The chips are drawn from the list the owner handed back, so this checks the return path
        // as well as the report.
        EXPECT_EQ(section->alternates()->chipTexts(), *c.reported);
    } else {
        EXPECT_TRUE(alternateReports.isEmpty());
    }
    EXPECT_EQ(alternateInput()->text(), c.inputAfter);
}

// Text is trimmed before it is compared: " AB-1 " matches the listed "AB-1", so nothing is
// reported and the input keeps its spaces. Comparison minds case, so "ab-1" is added beside
// "AB-1". The input is cleared only after a successful add. GoogleTest builds the test names from
// the name field, so names must be unique and hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProductFormAutoPartsAddTest,
    ::testing::Values(AddCase{"Empty", {u"AB-1"_s}, u""_s, std::nullopt, u""_s},
                      AddCase{"Spaces", {u"AB-1"_s}, u"   "_s, std::nullopt, u"   "_s},
                      AddCase{"ExistingValueKeepsTheText", {u"AB-1"_s}, u" AB-1 "_s, std::nullopt, u" AB-1 "_s},
                      AddCase{"DifferentCaseIsAdded", {u"AB-1"_s}, u"ab-1"_s, QStringList{u"AB-1"_s, u"ab-1"_s}, u""_s},
                      AddCase{"TrimmedAndAppended", {}, u" 90919-01253 "_s, QStringList{u"90919-01253"_s}, u""_s}),
    [](const ::testing::TestParamInfo<AddCase> &row) { return std::string(row.param.name); });

TEST_F(ProductFormAutoPartsTest, RemovingAValueListedTwiceRemovesBoth)
{
    open({u"A1"_s, u"B2"_s, u"A1"_s}, {u"كامري 2016"_s});
    save(u"product_form_auto_parts"_s);
    // The button is found by the chip's text and removal goes by value, so A1, B2, A1 becomes just
    // B2 in a single report.
    QTest::mouseClick(section->alternates()->removeButton(u"A1"_s), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(alternateReports.size(), 1);
    EXPECT_EQ(alternateReports.first(), QStringList{u"B2"_s});
    QTest::mouseClick(section->fitmentInput()->removeButton(u"كامري 2016"_s), Qt::LeftButton);
    drainEvents();
    // Expects one report holding an empty list, which is not the same as no report.
    EXPECT_EQ(fitmentReports, QList<QStringList>{QStringList{}});
    EXPECT_EQ(section->fitmentInput()->chipsArea(), nullptr) << "an empty list shows no chips";
}

TEST_F(ProductFormAutoPartsTest, EnterAddsAFitmentAndTypedTextsSurviveARedraw)
{
    open({}, {});
    QLineEdit *fit = section->findChild<QLineEdit *>(u"autoparts_fit_input"_s);
    ASSERT_NE(fit, nullptr);
    // Typed but never submitted, so it must stay in the input and must not turn into a chip when
    // the other list changes.
    typeText(alternateInput(), u"X-9"_s);
    typeText(fit, u"تويوتا كامري 2015-2018"_s);
    QTest::keyClick(fit, Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(fitmentReports, QList<QStringList>{QStringList{u"تويوتا كامري 2015-2018"_s}});
    EXPECT_EQ(alternateInput()->text(), u"X-9"_s) << "the other input keeps its text through the redraw";
    // The field is searched for again so that the check reads the one shown after the redraw.
    EXPECT_TRUE(section->findChild<QLineEdit *>(u"autoparts_fit_input"_s)->text().isEmpty());
    EXPECT_EQ(section->alternates()->chipsArea(), nullptr);
    ASSERT_NE(section->findChild<QLineEdit *>(u"autoparts_part_number"_s), nullptr);
    typeText(section->partNumberField(), u"90919-01253"_s);
    EXPECT_EQ(partNumber.text(), u"90919-01253"_s);
    EXPECT_EQ(section->partNumberField()->layoutDirection(), Qt::LeftToRight);
}

} // namespace
} // namespace norvale::test
