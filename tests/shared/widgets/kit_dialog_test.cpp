/*
 * Shows dialogs and bottom sheets over a right-to-left host window and checks their title,
 * position, shape and size. The fixture shows the window before each test, and the tests fill a
 * dialog, show it and drain the events before they measure, because layout and placement settle
 * through the event loop. Shape and colour are read from a grabbed image, by alpha for the rounded
 * corners. The theme is shared by the whole suite, so a test that changes it has to put it back.
 */
#include "kit_test_theme.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/kit_dialog.h"
#include "support/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

class KitDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::installKitTheme(); }

    void SetUp() override
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.setGeometry(100, 60, 1366, 768);
        window.show();
        test::drainEvents();
    }

    // A dialog with one line of content, as the feature dialogs build theirs.
    static QLabel *addBody(QDialog *dialog, const QString &text = u"هل تريد المتابعة؟"_s)
    {
        auto *layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(24, 8, 24, 16);
        auto *body = new QLabel(text, dialog);
        layout->addWidget(body);
        layout->addWidget(new QPushButton(u"متابعة"_s, dialog));
        return body;
    }

    QWidget window;
};

// Halves are rounded down: the fixture's window, 1366 wide at x 100, has its centre at 100 + 683 =
// 783.
QPoint centreOf(const QRect &r)
{
    return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}

// 0 is fully transparent, 255 fully opaque.
int alphaAt(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

} // namespace

TEST_F(KitDialogTest, CentredDialogShowsItsTitleOnARoundedCardInTheMiddleOfItsWindow)
{
    KitDialog dialog(u"تأكيد العملية"_s, &window);
    QLabel *body = addBody(&dialog);
    dialog.show();
    test::drainEvents();

    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    ASSERT_EQ(dialog.visibleTitle(), dialog.titleLabel());
    EXPECT_EQ(dialog.titleLabel()->text(), u"تأكيد العملية"_s);
    EXPECT_TRUE(dialog.closeButton()->isVisible());
    // The label's position is mapped to the dialog so that it shares the title bar's coordinates.
    EXPECT_GE(body->mapTo(&dialog, QPoint(0, 0)).y(), dialog.titleBar()->geometry().bottom())
        << "the content starts below the title row";
    // Odd widths and heights round by a pixel on each axis, so up to 2 px in total are allowed.
    EXPECT_LE((centreOf(dialog.geometry()) - centreOf(window.geometry())).manhattanLength(), 2);

    const QImage shot = dialog.grab().toImage();
    // The last valid pixel index, one less than the width.
    const int w = shot.width() - 1;
    const int h = shot.height() - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
        EXPECT_EQ(alphaAt(shot, corner.x(), corner.y()), 0) << "corner " << corner.x() << "," << corner.y();
    EXPECT_EQ(alphaAt(shot, w / 2, h / 2), 255);
    // Three pixels above the bottom edge lies within the 16 px margin set by addBody, so the card
    // itself is read and not a widget on it.
    EXPECT_EQ(QColor(shot.pixel(w / 2, h - 3)).rgb(), dialog.palette().color(QPalette::Base).rgb())
        << "the card is the theme's surface";
}

TEST_F(KitDialogTest, StaysCentredWhenItsWindowOrItselfChangesSize)
{
    KitDialog dialog(u"تفاصيل"_s, &window);
    addBody(&dialog);
    dialog.show();
    test::drainEvents();

    // The changes run in turn on the same open dialog, so each starts from the state the one
    // before it left.
    const struct {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"the window shrinks", [&] { window.setGeometry(40, 30, 900, 700); }},
        {"the window moves", [&] { window.move(300, 200); }},
        {"the dialog grows", [&] { dialog.resize(dialog.width() + 120, dialog.height() + 80); }},
    };
    for (const auto &c : changes) {
        c.change();
        test::drainEvents();
        EXPECT_LE((centreOf(dialog.geometry()) - centreOf(window.geometry())).manhattanLength(), 2) << c.what;
    }
}

TEST_F(KitDialogTest, EscapeAndTheCloseButtonDismissIt)
{
    const struct {
        const char *way;
        std::function<void(KitDialog &)> close;
    } ways[] = {
        {"Escape", [](KitDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"the close button", [](KitDialog &d) { QTest::mouseClick(d.closeButton(), Qt::LeftButton); }},
    };
    // Each way gets a new dialog, since the one before it is already closed.
    for (const auto &way : ways) {
        KitDialog dialog(u"تفاصيل"_s, &window);
        addBody(&dialog);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        dialog.show();
        test::drainEvents();
        way.close(dialog);
        // Exactly one signal: a dialog that closed by another route, or rejected twice, would fail
        // here.
        EXPECT_EQ(rejected.count(), 1) << way.way;
        EXPECT_FALSE(dialog.isVisible()) << way.way;
    }
}

TEST_F(KitDialogTest, ContentWithItsOwnHeadingGetsNoSecondTitle)
{
    const struct {
        const char *heading;
        QString text;
        bool titleRole;
    } cases[] = {
        {"a heading in the title role", u"اختيار زبون"_s, true},
        {"a heading that reads the title after its icon", u"👥 العملاء"_s, false},
    };
    // The dialog's title is the same in both rows. The first heading is taken for its role
    // although its text differs from the title; the second has no role and is recognised by the
    // title that follows its icon.
    for (const auto &c : cases) {
        KitDialog dialog(u"العملاء"_s, &window);
        auto *layout = new QVBoxLayout(&dialog);
        auto *heading = new QLabel(c.text, &dialog);
        if (c.titleRole)
            heading->setProperty("kitRole", u"dialogTitle"_s);
        layout->addWidget(heading);
        layout->addWidget(new QLabel(u"قائمة العملاء"_s, &dialog));
        dialog.show();
        test::drainEvents();

        EXPECT_FALSE(dialog.titleBar()->isVisible()) << c.heading;
        // The content's own label then stands as the title.
        EXPECT_EQ(dialog.visibleTitle(), heading) << c.heading;
        // With the title row hidden, no space may stay reserved for it at the top.
        EXPECT_EQ(dialog.contentsMargins().top(), 0) << c.heading;
    }
}

TEST_F(KitDialogTest, AnUntitledDialogShowsNoTitleRowUntilItIsGivenATitle)
{
    KitDialog dialog(&window);
    addBody(&dialog);
    dialog.show();
    test::drainEvents();
    EXPECT_EQ(dialog.visibleTitle(), nullptr);

    // Set while the dialog is open, so the title row has to appear without a second show().
    dialog.setWindowTitle(u"ملاحظة"_s);
    test::drainEvents();
    ASSERT_EQ(dialog.visibleTitle(), dialog.titleLabel());
    EXPECT_EQ(dialog.titleLabel()->text(), u"ملاحظة"_s);
}

TEST_F(KitDialogTest, SheetSitsOnTheWindowsBottomWithOnlyItsTopCornersRounded)
{
    FormBottomSheet sheet(&window);
    sheet.setWindowTitle(u"إضافة مصروف"_s);
    sheet.setContent(new QLabel(u"المبلغ"_s));
    sheet.show();
    test::drainEvents();

    EXPECT_EQ(sheet.geometry().bottom(), window.geometry().bottom());
    EXPECT_LE(std::abs(centreOf(sheet.geometry()).x() - centreOf(window.geometry()).x()), 1);
    // The window is 1366 px wide, so the sheet stops at its maximum width and does not fill the
    // window.
    EXPECT_EQ(sheet.width(), FormBottomSheet::kMaxWidth);
    EXPECT_EQ(sheet.visibleTitle(), sheet.titleLabel());

    const QImage shot = sheet.grab().toImage();
    const int w = shot.width() - 1;
    const int h = shot.height() - 1;
    EXPECT_EQ(alphaAt(shot, 0, 0), 0);
    EXPECT_EQ(alphaAt(shot, w, 0), 0);
    // Read one pixel in from both edges, where a rounded corner would still be transparent.
    EXPECT_EQ(alphaAt(shot, 1, h - 1), 255) << "the bottom corners are square: they lie on the window's edge";
    EXPECT_EQ(alphaAt(shot, w - 1, h - 1), 255);

    // The window's bottom edge moves up from 60 + 768 - 1 = 827 to 60 + 600 - 1 = 659, and the
    // open sheet has to go with it.
    window.setGeometry(100, 60, 1000, 600);
    test::drainEvents();
    EXPECT_EQ(sheet.geometry().bottom(), window.geometry().bottom()) << "follows its window";
}

TEST_F(KitDialogTest, CornerRadiusComesFromTheTheme)
{
    const struct {
        const char *theme;
        ThemeData data;
        int radius;
    } themes[] = {
        {"responsive", POSTheme::responsiveTheme(ThemeMode::light, ScreenType::desktop), 16},
        {"fixed", POSTheme::lightTheme(), 24},
    };
    for (const auto &t : themes) {
        // Applied before the dialog is built, so the radius is taken from this theme and not from
        // the suite's.
        POSTheme::apply(t.data);
        KitDialog dialog(u"تفاصيل"_s, &window);
        addBody(&dialog);
        dialog.show();
        test::drainEvents();
        EXPECT_EQ(dialog.cornerRadius(), t.radius) << t.theme;
    }
    // The suite installs its theme only once, so later tests would otherwise run with the fixed
    // one. The checks in the loop are EXPECTs, which do not leave the test early and skip this.
    test::installKitTheme();
}

TEST_F(KitDialogTest, ANarrowDialogGrowsTallEnoughForItsWrappedLines)
{
    KitDialog dialog(u"ملاحظة"_s, &window);
    // Far narrower than the text, which therefore has to wrap into many lines.
    dialog.setMaximumWidth(320);
    auto *layout = new QVBoxLayout(&dialog);
    auto *message = new QLabel(QString(u"الخطة ستظهر كمتعثرة في التقارير، لكن المبلغ المتبقي يبقى على الزبون. "_s).repeated(4),
                               &dialog);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto *button = new QPushButton(u"تراجع"_s, &dialog);
    layout->addWidget(button);
    dialog.show();
    test::drainEvents();

    EXPECT_LE(dialog.width(), 320);
    // A wrapped label's height depends on its width. A dialog sized from the plain size hint could
    // be too low and cut off the last lines.
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    EXPECT_EQ(button->height(), button->sizeHint().height()) << "the row under the text keeps its height";
    // The button is the lowest row, so if it ends inside the dialog, nothing above it is pushed
    // out.
    EXPECT_LE(button->geometry().bottom(), dialog.height());
}
