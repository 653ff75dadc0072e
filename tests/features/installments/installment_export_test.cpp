// The dashboard's spreadsheet read back by an outside reader (openpyxl): the sheet, its twelve
// headers, every plan whatever the search, numbers as number cells, texts never formulas, "-"
// for absent notes, the stored remaining amount, Iraq dates, and one export at a time.

#include "installment_dashboard_fixture.h"

#include "support/xlsx_read_back.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

class InstallmentExportTest : public InstallmentDashboardFixture {};

TEST_F(InstallmentExportTest, EveryPlanIsWrittenWithItsStoredAmountsAndIraqDates)
{
    // The client paid elsewhere, so the effective amount (300) differs from the stored one (900).
    seed(u"c1"_s, u"سعد"_s, 300);
    addPlan(u"p1"_s, u"c1"_s, u"سعد"_s, QDate(2026, 3, 1), 20, 1000, 100, 3, [](InstallmentPlan &p) {
        // Sold at 01:30 on 1 March in Iraq: still 28 February in UTC.
        p.startDate = iraqAt(QDate(2026, 3, 1), QTime(1, 30));
    });
    addPlan(u"p2"_s, u"c2"_s, u"=HYPERLINK(\"x\")"_s, QDate(2026, 2, 1), 5, 2500, 500, 4, [](InstallmentPlan &p) {
        p.notes = u"+ يدفع بالدولار"_s;
        p.status = InstallmentStatus::overdue;
        p.overdueInstallments = 1;
    });
    open();
    screen->searchField()->setText(u"سعد"_s);
    ASSERT_EQ(screen->planCards().size(), 1);

    QSignalSpy finished(screen.get(), &InstallmentDashboardScreen::exportFinished);
    // A second press while the save dialog is up does nothing.
    files->whileAsking = [this] {
        EXPECT_TRUE(screen->isExporting());
        EXPECT_FALSE(screen->exportButton()->isEnabled());
        screen->_exportToExcel();
    };
    screen->_exportToExcel();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(files->calls, 1);
    EXPECT_FALSE(screen->isExporting());
    EXPECT_EQ(files->name, u"الأقساط_20260315.xlsx"_s);
    EXPECT_EQ(toast(), u"تم تصدير الأقساط بنجاح"_s);

    TempDir dir;
    const QJsonObject book = readWithOpenpyxl(files->saved, dir);
    EXPECT_EQ(book[u"sheets"_s].toArray().at(0).toString(), u"الأقساط"_s);
    QStringList headers;
    for (int c = 1; c <= 12; ++c)
        headers.append(xlsxCell(book, 1, c)[u"value"_s].toString());
    EXPECT_EQ(headers, (QStringList{u"العميل"_s, u"الإجمالي"_s, u"الدفعة الأولى"_s, u"المدفوع"_s, u"المتبقي"_s,
                                    u"عدد الأقساط"_s, u"قسط شهري"_s, u"أقساط مدفوعة"_s, u"أقساط متأخرة"_s,
                                    u"الحالة"_s, u"تاريخ البدء"_s, u"ملاحظات"_s}));

    // Both plans, whatever the search, in the stream's order; find each by its total.
    std::map<double, int> rowOfTotal;
    for (int r = 2; r <= 3; ++r)
        rowOfTotal[xlsxCell(book, r, 2)[u"value"_s].toDouble()] = r;
    ASSERT_EQ(rowOfTotal.size(), 2u);
    const int first = rowOfTotal.at(1000);
    EXPECT_EQ(xlsxCell(book, first, 1)[u"value"_s].toString(), u"سعد"_s);
    EXPECT_EQ(xlsxCell(book, first, 5)[u"value"_s].toDouble(), 900) << "the stored remaining amount";
    for (int c : {2, 3, 4, 5, 6, 7, 8, 9})
        EXPECT_NE(xlsxCell(book, first, c)[u"dataType"_s].toString(), u"s"_s) << "column " << c << " is a number";
    EXPECT_EQ(xlsxCell(book, first, 6)[u"value"_s].toInt(), 3);
    EXPECT_EQ(xlsxCell(book, first, 10)[u"value"_s].toString(), u"active"_s);
    EXPECT_EQ(xlsxCell(book, first, 11)[u"value"_s].toString(), u"2026-03-01"_s);
    EXPECT_EQ(xlsxCell(book, first, 12)[u"value"_s].toString(), u"-"_s);

    const int second = rowOfTotal.at(2500);
    EXPECT_EQ(xlsxCell(book, second, 1)[u"value"_s].toString(), u"=HYPERLINK(\"x\")"_s);
    EXPECT_EQ(xlsxCell(book, second, 1)[u"dataType"_s].toString(), u"s"_s) << "a text, never a formula";
    EXPECT_EQ(xlsxCell(book, second, 9)[u"value"_s].toInt(), 1);
    EXPECT_EQ(xlsxCell(book, second, 10)[u"value"_s].toString(), u"overdue"_s);
    EXPECT_EQ(xlsxCell(book, second, 12)[u"value"_s].toString(), u"+ يدفع بالدولار"_s);
}

TEST_F(InstallmentExportTest, AFailedSaveReportsTheFailureAndFreesTheButton)
{
    addPlan(u"p1"_s, u"c1"_s, u"سعد"_s, QDate(2026, 3, 1), 20);
    open();
    files->accept = false;
    QSignalSpy finished(screen.get(), &InstallmentDashboardScreen::exportFinished);
    screen->_exportToExcel();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_TRUE(screen->exportButton()->isEnabled());
    EXPECT_EQ(files->calls, 1);
}

} // namespace
} // namespace norvale::test
