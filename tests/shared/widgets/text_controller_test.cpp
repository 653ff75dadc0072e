// The form text holder: it tells only real changes, and a field bound to it follows it both ways
// while the holder outlives the field.

#include "shared/widgets/text_controller.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Four calls give two signals: the second "1500" and the second clear() find the text already as
// asked. Each signal carries the new text.
TEST(TextControllerTest, AnnouncesOnlyARealChange)
{
    TextController holder;
    QSignalSpy changes(&holder, &TextController::textChanged);
    holder.setText(u"1500"_s);
    holder.setText(u"1500"_s);
    holder.clear();
    holder.clear();
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).toString(), u"1500"_s);
    EXPECT_TRUE(changes.at(1).at(0).toString().isEmpty());
}

TEST(TextControllerTest, LineEditFollowsBothWaysAndTheHolderKeepsItsTextAfterTheField)
{
    TextController holder;
    holder.setText(u"شاي"_s);
    auto field = std::make_unique<QLineEdit>();
    // This text is set before binding so that the check can tell which side gives way.
    field->setText(u"ignored"_s);
    bindTextField(field.get(), &holder);
    EXPECT_EQ(field->text(), u"شاي"_s) << "the holder's text wins at the start";
    field->setText(u"شاي أحمد"_s);
    EXPECT_EQ(holder.text(), u"شاي أحمد"_s);
    holder.setText(u"قهوة"_s);
    EXPECT_EQ(field->text(), u"قهوة"_s);
    // The field goes while the holder lives on. The setText() that follows must work without
    // reaching for the deleted field, and its text is what the next field starts with.
    field.reset();
    holder.setText(u"هيل"_s);
    EXPECT_EQ(holder.text(), u"هيل"_s);

    auto again = std::make_unique<QLineEdit>();
    bindTextField(again.get(), &holder);
    EXPECT_EQ(again->text(), u"هيل"_s) << "a rebuilt field shows the kept text";
}

TEST(TextControllerTest, PlainTextEditFollowsBothWays)
{
    TextController holder;
    holder.setText(u"سطر"_s);
    // Declared after the holder, so it is destroyed first and stays within the holder's lifetime.
    QPlainTextEdit field;
    bindTextField(&field, &holder);
    EXPECT_EQ(field.toPlainText(), u"سطر"_s);
    // The line break must arrive in the holder as it was typed, not as a paragraph separator.
    field.setPlainText(u"سطر\nثاني"_s);
    EXPECT_EQ(holder.text(), u"سطر\nثاني"_s);
    holder.setText(u"آخر"_s);
    EXPECT_EQ(field.toPlainText(), u"آخر"_s);
}

} // namespace
} // namespace norvale::test
