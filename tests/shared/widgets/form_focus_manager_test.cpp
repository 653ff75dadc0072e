/*
 * Checks that focus follows the order of the names given to FormFocusManager and not the order in
 * which the fields are attached. Names come first, fields are attached to them, and next() is then
 * told which field is being left. Focus changes are waited for by processing events, since they
 * need not be done when the call returns.
 */
#include "shared/widgets/form_focus_manager.h"

#include "support/test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using norvale::FormFocusManager;

TEST(FormFocusManagerTest, MovesThroughTheFieldsInFormOrderAndLetsGoAfterTheLast)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *name = new QLineEdit(&form);
    auto *price = new QLineEdit(&form);
    auto *stock = new QLineEdit(&form);
    for (auto *field : {name, price, stock})
        layout->addWidget(field);
    form.show();
    // Qt gives keyboard focus to widgets of the active window, so without this hasFocus() could
    // stay false.
    QApplication::setActiveWindow(&form);

    FormFocusManager focus({u"name"_s, u"price"_s, u"stock"_s});
    // Attached in another order than the form's: the order of the names decides.
    focus.attach(u"stock"_s, stock);
    focus.attach(u"name"_s, name);
    focus.attach(u"price"_s, price);

    name->setFocus();
    ASSERT_TRUE(norvale::test::processEventsUntil([&] { return name->hasFocus(); }));
    focus.next(&form, u"name"_s);
    EXPECT_TRUE(norvale::test::processEventsUntil([&] { return price->hasFocus(); }));
    focus.next(&form, u"price"_s);
    EXPECT_TRUE(norvale::test::processEventsUntil([&] { return stock->hasFocus(); }));
    // No name follows the last one, so the field loses focus and the manager does not wrap round
    // to the first.
    focus.next(&form, u"stock"_s);
    EXPECT_TRUE(norvale::test::processEventsUntil([&] { return !stock->hasFocus(); }));

    price->setFocus();
    ASSERT_TRUE(norvale::test::processEventsUntil([&] { return price->hasFocus(); }));
    // An unknown name is tolerated here and just drops the focus, while node() and attach() throw
    // for one.
    focus.next(&form, u"no-such-field"_s);
    EXPECT_TRUE(norvale::test::processEventsUntil([&] { return !price->hasFocus(); }));
}

TEST(FormFocusManagerTest, AnUnknownNameIsAProgrammingError)
{
    FormFocusManager focus({u"email"_s});
    // A listed name without a field gives null, which callers have to expect; only a name outside
    // the list throws.
    EXPECT_EQ(focus.node(u"email"_s), nullptr);
    EXPECT_THROW(focus.node(u"phone"_s), std::logic_error);
    QLineEdit field;
    EXPECT_THROW(focus.attach(u"phone"_s, &field), std::logic_error);
    focus.attach(u"email"_s, &field);
    EXPECT_EQ(focus.node(u"email"_s), &field);
    // After dispose() even a listed name with an attached field is unknown.
    focus.dispose();
    EXPECT_THROW(focus.node(u"email"_s), std::logic_error);
}
