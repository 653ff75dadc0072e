/*
 * Shows one small window per table row, lets the walker inspect it and compares the kinds of fault
 * it returns with the row's list. A row supplies a builder that makes the widget under the window,
 * so every case shares the same background, size and direction. A second test checks the contrast
 * formula by itself with known colour pairs.
 */
#include "support/screen_walker.h"

#include "shared/theme/app_fonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Each row lays one widget on a white window and names the faults the walker must report on it.
TEST(ScreenWalkerTest, ReportsEachFaultAndPassesACleanScreen)
{
    // Fonts go in before a widget is built, because the clipping rows depend on how wide the text
    // is drawn.
    AppFonts::install();
    // The plain toolkit look: the rows bring their own colours.
    qApp->setStyleSheet(QString());
    struct Row {
        const char *name;
        std::function<QWidget *(QWidget *)> build;
        // Compared as a whole list, so an extra or repeated fault fails the row too; empty means
        // no fault may be reported.
        QList<ScreenFault::Kind> expected;
    };
    const Row rows[] = {
        {"an Arabic label", [](QWidget *p) { return new QLabel(u"اسم المادة"_s, p); }, {}},
        {"an English fallback", [](QWidget *p) { return new QLabel(u"Unnamed Product"_s, p); }, {ScreenFault::Kind::latin}},
        {"a currency code in Latin", [](QWidget *p) { return new QLabel(u"IQD 11500"_s, p); }, {ScreenFault::Kind::latin}},
        {"an allowed token", [](QWidget *p) { return new QPushButton(u"تصدير PDF"_s, p); }, {}},
        {"a compact amount", [](QWidget *p) { return new QLabel(u"1234.6K د.ع"_s, p); }, {}},
        {"a Latin word ending in K", [](QWidget *p) { return new QLabel(u"PACK 5"_s, p); }, {ScreenFault::Kind::latin}},
        {"a sample in the hint of a field for Latin input",
         [](QWidget *p) {
             auto *field = new QLineEdit(p);
             field->setPlaceholderText(u"مثال: al-noor-market"_s);
             // This hint is what excuses the Latin sample; the ordinary field in the next row
             // lacks it and is reported.
             field->setInputMethodHints(Qt::ImhLatinOnly);
             return field;
         },
         {}},
        {"an English hint in an ordinary field",
         [](QWidget *p) {
             auto *field = new QLineEdit(p);
             field->setPlaceholderText(u"Search products"_s);
             return field;
         },
         {ScreenFault::Kind::latin}},
        {"a button narrower than its text",
         [](QWidget *p) {
             auto *b = new QPushButton(u"مسح الفلاتر كلها"_s, p);
             // A fixed width overrides the size hint, so the layout can't widen the button to fit
             // its text.
             b->setFixedWidth(40);
             return b;
         },
         {ScreenFault::Kind::clipped}},
        {"a label narrower than its text",
         [](QWidget *p) {
             auto *l = new QLabel(u"إجمالي المبيعات لهذا اليوم"_s, p);
             l->setFixedWidth(30);
             return l;
         },
         {ScreenFault::Kind::clipped}},
        {"grey on white",
         [](QWidget *p) {
             auto *l = new QLabel(u"ملاحظة"_s, p);
             // #BDBDBD on white has a contrast of only about 1.9 to 1.
             l->setStyleSheet(u"color: #BDBDBD; font-size: 14px;"_s);
             return l;
         },
         {ScreenFault::Kind::contrast}},
        {"blue text on a blue button",
         [](QWidget *p) {
             auto *b = new QPushButton(u"التالي"_s, p);
             // The two blues are about 1.2 to 1 apart, so the text must be judged against the
             // button's own background, not the white window.
             b->setStyleSheet(u"QPushButton { background: #2196F3; color: #1E88E5; border: none; padding: 8px 16px; font-size: 14px; }"_s);
             return b;
         },
         {ScreenFault::Kind::contrast}},
        {"a chip scrolled almost out of its list",
         [](QWidget *p) {
             auto *list = new QScrollArea(p);
             list->setFixedSize(200, 60);
             // With no frame the view keeps its full height of 60, and a chip placed at y 56 shows
             // 60 - 56 = 4 pixels.
             list->setFrameShape(QFrame::NoFrame);
             auto *content = new QWidget;
             content->setFixedSize(180, 300);
             content->setStyleSheet(u"background: white;"_s);
             auto *chip = new QLabel(u"شاي محمود ×2"_s, content);
             chip->setStyleSheet(u"QLabel { color:#0D47A1; background:#E3F2FD; border-radius:8px; padding:2px 8px; }"_s);
             // No layout manages the chip, so it has to take its size from its text here.
             chip->adjustSize();
             // Only its top four pixels are in view: a strip of its background, none of its text.
             chip->move(10, 56);
             // The scroll area takes ownership of the content, which was made without a parent.
             list->setWidget(content);
             return list;
         },
         {}},
    };
    const ScreenWalker walker;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QWidget window;
        window.setObjectName(u"walkerRow"_s);
        window.setAttribute(Qt::WA_StyledBackground);
        // The id selector keeps the white on the window itself; a rule without a selector would
        // cascade to the widget under test.
        window.setStyleSheet(u"#walkerRow { background: white; }"_s);
        window.setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QHBoxLayout(&window);
        // The alignment and the stretch after it keep the widget near its own width instead of
        // filling the window.
        layout->addWidget(row.build(&window), 0, Qt::AlignLeft);
        layout->addStretch();
        window.resize(400, 120);
        window.show();
        QApplication::processEvents();
        QList<ScreenFault::Kind> found;
        QStringList described;
        for (const ScreenFault &f : walker.walk(&window, u"row"_s)) {
            found.append(f.kind);
            described.append(f.describe());
        }
        EXPECT_EQ(found, row.expected) << described.join(u"; "_s).toStdString();
    }
}

TEST(ScreenWalkerTest, ContrastFollowsTheWcagFormula)
{
    // The lighter luminance plus 0.05 over the darker plus 0.05: 1.05 / 0.05 = 21.
    EXPECT_NEAR(ScreenWalker::contrast(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(ScreenWalker::contrast(QColor(0x75, 0x75, 0x75), Qt::white), 4.61, 0.01);
    // White comes first here and second above: the order of the two colours must not change the
    // ratio.
    EXPECT_NEAR(ScreenWalker::contrast(Qt::white, QColor(0x21, 0x96, 0xF3)), 3.12, 0.01);
}

} // namespace
} // namespace norvale::test
