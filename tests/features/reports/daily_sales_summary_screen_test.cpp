/*
 * Runs the daily sales screen in a test window with a real controller on fake sources, and checks
 * its tiles, metric cards, export, error view and screenshots. A test fills salesOf, failing and
 * installments, then calls open(), which builds the screen and waits for the first fetch; fetch()
 * moves to another day and waits again. The fakes read those members whenever they are called, so
 * a change shows only after a further fetch. The screen and the test share one controller, which
 * lets a test compare what is shown with the state behind it.
 */
#include "sales_report_screen_fixture.h"

#include "features/reports/presentation/_shared/compact_metric_card.h"
#include "features/reports/presentation/daily_sales_summary/daily_sales_summary_screen.h"
#include "shared/widgets/error_message_widget.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace norvale::test {
namespace {

const QDate kToday(2025, 3, 10);

QVariantMap pay(const QString &method, double amount)
{
    return {{u"method"_s, method}, {u"amount"_s, amount}};
}

// The paid part is derived, so the three amounts agree: a total of 38,000 with 8,000 due leaves
// 30,000 paid.
Sale saleOf(const QString &id, double total, double due, double cost, QList<QVariantMap> entries)
{
    Sale s;
    s.id = id;
    s.shopId = u"owner1"_s;
    s.totalInPrimaryCurrency = total;
    s.dueInPrimaryCurrency = due;
    s.paidInPrimaryCurrency = total - due;
    s.costInPrimaryCurrency = cost;
    s.paymentMethods = std::move(entries);
    return s;
}

class DailySalesSummaryScreenTest : public SalesReportScreenFixture {
protected:
    void SetUp() override
    {
        SalesReportScreenFixture::SetUp();
        // Set before a screen exists, because the first fetch takes its day from this clock.
        clock->setNow(Timestamp::fromDateTime(iraqTime(kToday, 18)));
    }

    // The day's sales, by Iraq date; a date in `failing` fails its read.
    DailySalesSummaryController::Sources sources()
    {
        DailySalesSummaryController::Sources s;
        s.salesPeriod = [this](QString, QDateTime start, QDateTime) -> QCoro::Task<SalesPeriodData> {
            const QDate day = ShopDateUtils::iraqDate(start);
            // The day is noted before the failure check, so reads that fail are listed too.
            asked.append(day);
            if (failing.contains(day))
                throw std::runtime_error("the day's sales are unreadable");
            SalesPeriodData data;
            data.sales = salesOf.value(day);
            // With no cost inputs, a sale's cost is the one recorded on it, such as the 3,000 that
            // turns a sale of 1,000 into a loss.
            CostResolutionInputs none;
            QList<PosSaleFact> facts;
            for (const Sale &sale : std::as_const(data.sales))
                facts.append(posSaleFactOf(sale, none));
            data.facts = computeCoreSalesFacts({}, facts, 0, 0);
            co_return data;
        };
        // With no sessions both drawer balances come out as 0, which is what the export test
        // expects in its last two rows.
        s.sessions = [](QString, Timestamp, Timestamp) -> QCoro::Task<QList<CashDrawerSession>> { co_return {}; };
        s.sessionMovements = [](QString, QString) { return QList<CashMovement>(); };
        // The date range is ignored: the same payments come back for whichever day is fetched.
        s.installmentPayments = [this](QString, Timestamp, Timestamp) -> QCoro::Task<QList<InstallmentPayment>> {
            co_return QList<InstallmentPayment>(installments);
        };
        s.currentRate = [] { return 1500.0; };
        s.clock = clock;
        return s;
    }

    DailySalesSummaryScreen::Services services()
    {
        DailySalesSummaryScreen::Services s;
        s.shop = &shop;
        // The controller is made on first demand and then handed out again. Resetting the member
        // is what makes the next screen start with a new one.
        s.controllerFor = [this](const QString &shopId) {
            if (!controller)
                controller = std::make_shared<DailySalesSummaryController>(sources(), shopId);
            return controller;
        };
        s.clock = clock;
        s.files = [this]() -> FileExportService * { return files.get(); };
        return s;
    }

    // The window is the parent and so owns the screen; the member is just a pointer to it.
    DailySalesSummaryScreen *open()
    {
        screen = new DailySalesSummaryScreen(services(), window.get());
        layout->addWidget(screen);
        showWindow();
        settle();
        return screen;
    }
    void settle()
    {
        // The controller may not exist yet, hence the null check. Once loading has ended, the
        // remaining events are run so that the widgets have caught up with the state.
        processEventsUntil([this] { return controller && !controller->state().isLoading; });
        drainEvents();
    }
    void fetch(QDate day)
    {
        screen->selectDate(day);
        settle();
    }

    struct Tile {
        QString label;
        double amount;
        int count;
        QString icon;
    };
    QList<Tile> tiles() const
    {
        QList<Tile> out;
        // There is no box while the screen shows no tiles, which reads as an empty list.
        if (!screen->tilesBox())
            return out;
        for (QFrame *tile : screen->tilesBox()->findChildren<QFrame *>(u"paymentTile"_s))
            out.append({tile->property("tileLabel").toString(), tile->property("tileAmount").toDouble(),
                        tile->property("tileCount").toInt(), tile->property("tileIcon").toString()});
        return out;
    }
    QString cardValue(const QString &title) const
    {
        for (CompactMetricCard *card : screen->metricCards()) {
            if (card->title() == title)
                return card->value();
        }
        // A missing card yields this text, so the comparison in the test fails and shows why, with
        // no null pointer involved.
        return u"<none>"_s;
    }

    QHash<QDate, QList<Sale>> salesOf;
    QSet<QDate> failing;
    QList<InstallmentPayment> installments;
    QList<QDate> asked;
    std::shared_ptr<DailySalesSummaryController> controller;
    DailySalesSummaryScreen *screen = nullptr;
};

TEST_F(DailySalesSummaryScreenTest, BucketsBecomeTilesByLabelSortedByAmount)
{
    // The 8,000 due on S1 has no entry of its own and still becomes a credit tile. S3 and S4 tie
    // at 5,000 and keep the order in which their keys came.
    salesOf[kToday] = {saleOf(u"S1"_s, 38'000, 8'000, 0, {pay(u"cash"_s, 30'000)}),
                       saleOf(u"S2"_s, 20'000, 0, 0, {pay(u"card"_s, 20'000)}),
                       saleOf(u"S3"_s, 5'000, 0, 0, {pay(u"QR"_s, 5'000)}),
                       saleOf(u"S4"_s, 5'000, 0, 0, {pay(u"fib"_s, 5'000)})};
    InstallmentPayment p;
    p.amount = 12'000;
    // A payment without a method goes under installment_cash. That key has no label in the table,
    // so the tile shows the key itself with the general icon.
    p.paymentMethod = QString();
    installments = {p};
    open();
    const QList<Tile> shown = tiles();
    const QList<Tile> expected{
        {u"نقد"_s, 30'000, 1, u"payments"_s},          {u"بطاقة"_s, 20'000, 1, u"credit_card"_s},
        {u"installment_cash"_s, 12'000, 1, u"attach_money"_s}, {u"آجل"_s, 8'000, 1, u"schedule"_s},
        {u"إلكتروني"_s, 5'000, 1, u"language"_s},       {u"fib"_s, 5'000, 1, u"attach_money"_s},
    };
    ASSERT_EQ(shown.size(), expected.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown.at(i).label, expected.at(i).label) << i;
        EXPECT_DOUBLE_EQ(shown.at(i).amount, expected.at(i).amount) << i;
        EXPECT_EQ(shown.at(i).count, expected.at(i).count) << i;
        EXPECT_EQ(shown.at(i).icon, expected.at(i).icon) << i;
    }
    EXPECT_EQ(DailySalesSummaryScreen::_paymentColor(u"fib"_s), QColor(0x9E, 0x9E, 0x9E)) << "raw keys in grey";
    EXPECT_EQ(DailySalesSummaryScreen::_paymentColor(u"installment_cash"_s), QColor(0x9E, 0x9E, 0x9E));
}

TEST_F(DailySalesSummaryScreenTest, TheLabelTableMergesKeysThatDifferOnlyInCaseOrSpaces)
{
    // The first three share one label: 1,000 + 2,000 + 500 = 3,500 with 1 + 2 + 1 = 4 entries.
    // That ties with visa and cashOnDelivery. The latter merely begins with "cash", so it stays
    // apart and keeps its spelling, and the empty key gets the label for an unspecified method.
    const QList<PaymentMethodSummary> buckets{
        {u"cash"_s, 1'000, 1}, {u" Cash "_s, 2'000, 2}, {u"نقد"_s, 500, 1}, {u"visa"_s, 3'500, 1},
        {u"cashOnDelivery"_s, 3'500, 1}, {QString(), 100, 1}};
    const QList<DailySalesSummaryScreen::PaymentTile> tiles = DailySalesSummaryScreen::_buildPaymentMethodTiles(buckets);
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles.at(0).label, u"نقد"_s);
    EXPECT_DOUBLE_EQ(tiles.at(0).amount, 3'500);
    EXPECT_EQ(tiles.at(0).count, 4);
    EXPECT_EQ(tiles.at(1).label, u"بطاقة"_s) << "a tie keeps the order its label first came";
    EXPECT_EQ(tiles.at(2).label, u"cashOnDelivery"_s);
    EXPECT_EQ(tiles.at(3).label, u"غير محدد"_s);
}

TEST_F(DailySalesSummaryScreenTest, TheInstallmentRowOnlyWithPaymentsAndALossWithItsSign)
{
    // A sale of 1,000 that cost 3,000 makes a profit of -2,000, and the minus sign must survive
    // the formatting.
    salesOf[kToday] = {saleOf(u"S1"_s, 1'000, 0, 3'000, {pay(u"cash"_s, 1'000)})};
    open();
    EXPECT_EQ(screen->installmentRow(), nullptr);
    EXPECT_EQ(cardValue(u"الربح (د.ع)"_s), u"-2,000 د.ع"_s);
    InstallmentPayment p;
    p.amount = 50'000;
    installments = {p};
    // The payments were added after today had been read. Going to the day before and back makes
    // the controller read today again.
    fetch(kToday.addDays(-1));
    fetch(kToday);
    ASSERT_NE(screen->installmentRow(), nullptr);
    EXPECT_EQ(cardValue(u"مدفوعات الأقساط (د.ع)"_s), u"50,000 د.ع"_s);
    EXPECT_EQ(cardValue(u"عدد دفعات الأقساط"_s), u"1"_s);
}

TEST_F(DailySalesSummaryScreenTest, TheExportOfADayIsReadBack)
{
    // A day other than today, so the file name and the date row must follow the selected day and
    // not the clock.
    const QDate day(2025, 3, 5);
    salesOf[day] = {saleOf(u"S1"_s, 12'500, 2'500, 7'000, {pay(u"cash"_s, 10'000)})};
    open();
    fetch(day);
    ASSERT_TRUE(screen->exportReport());
    EXPECT_EQ(screen->progressDialogsShown(), 1);
    EXPECT_EQ(files->name, u"تقرير_المبيعات_2025-03-05.xlsx"_s);
    EXPECT_EQ(toast(), u"✅ انتصدّر التقرير"_s);
    // The saved bytes are read back with openpyxl, so the workbook is checked by a reader
    // independent of the code that wrote it.
    const QJsonObject book = readWithOpenpyxl(files->saved, folder);
    EXPECT_EQ(book[u"sheets"_s].toArray().first().toString(), u"تقرير المبيعات اليومي"_s);
    EXPECT_EQ(xlsxCell(book, 1, 1)[u"value"_s].toString(), u"البيان"_s);
    EXPECT_EQ(xlsxCell(book, 1, 2)[u"value"_s].toString(), u"القيمة"_s);
    const QList<std::pair<QString, QString>> rows{
        {u"التاريخ"_s, u"2025-03-05"_s},         {u"إجمالي المعاملات"_s, u"1"_s},
        {u"إجمالي الإيرادات"_s, u"12,500 د.ع"_s}, {u"إجمالي التكلفة"_s, u"7,000 د.ع"_s},
        {u"إجمالي الأرباح"_s, u"5,500 د.ع"_s},    {u"إجمالي المستردات"_s, u"0 د.ع"_s},
        {u"إجمالي المستحقات"_s, u"2,500 د.ع"_s},  {u"رصيد الافتتاح"_s, u"0 د.ع"_s},
        {u"رصيد الإغلاق"_s, u"0 د.ع"_s},
    };
    // Cells count from 1 and row 1 holds the headings, so entry 0 is found in row 2. Each value is
    // text, even the count of 1, as amounts carry separators and the currency.
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(xlsxCell(book, i + 2, 1)[u"value"_s].toString(), rows.at(i).first) << i;
        EXPECT_EQ(xlsxCell(book, i + 2, 2)[u"value"_s].toString(), rows.at(i).second) << i;
        EXPECT_EQ(xlsxCell(book, i + 2, 2)[u"type"_s].toString(), u"str"_s) << i;
    }
}

TEST_F(DailySalesSummaryScreenTest, WithoutASummaryTheExportSaysSoAndOpensNoDialog)
{
    // The very first fetch fails, so there is no former summary that could be exported. The export
    // must give up before it reaches the file service.
    failing = {kToday};
    open();
    ASSERT_EQ(screen->body(), DailySalesSummaryScreen::Body::error);
    EXPECT_FALSE(screen->exportReport());
    EXPECT_EQ(toast(), u"ما في بيانات للتصدير"_s);
    EXPECT_EQ(screen->progressDialogsShown(), 0);
    EXPECT_EQ(files->calls, 0);
}

TEST_F(DailySalesSummaryScreenTest, ARetryFetchesTheDayThatFailed)
{
    const QDate fourth(2025, 3, 4);
    salesOf[fourth] = {saleOf(u"S1"_s, 9'000, 0, 1'000, {pay(u"cash"_s, 9'000)})};
    open();
    ASSERT_EQ(controller->state().selectedDate, kToday);
    failing = {fourth};
    fetch(fourth);
    ASSERT_EQ(screen->body(), DailySalesSummaryScreen::Body::error);
    // After the failure the controller still stands on today, so its selected date cannot tell the
    // retry which day to ask for.
    EXPECT_EQ(controller->state().selectedDate, kToday);
    failing.clear();
    // Cleared so that the list holds just what the retry asks for: one read, of 4 March.
    asked.clear();
    ErrorMessageWidget *shown = nullptr;
    // The screen may hold more than one error widget, and the button to press is on the visible
    // one.
    for (ErrorMessageWidget *view : screen->findChildren<ErrorMessageWidget *>()) {
        if (view->isVisible())
            shown = view;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->messageLabel()->text(), u"حدث خطأ. يرجى التحقق من اتصالك بالإنترنت."_s);
    shown->retryButton()->click();
    settle();
    EXPECT_EQ(asked, QList<QDate>{fourth});
    EXPECT_EQ(controller->state().selectedDate, fourth);
    EXPECT_EQ(screen->body(), DailySalesSummaryScreen::Body::report);
    EXPECT_EQ(cardValue(u"المبيعات (د.ع)"_s), u"9,000 د.ع"_s);
}

TEST_F(DailySalesSummaryScreenTest, ScreenshotsOfADayAndOfTheErrorFromTheHub)
{
    salesOf[kToday] = {saleOf(u"S1"_s, 100'000, 10'000, 55'000, {pay(u"cash"_s, 60'000), pay(u"card"_s, 30'000)}),
                       saleOf(u"S2"_s, 42'000, 0, 20'000, {pay(u"cash"_s, 50'000)}),
                       saleOf(u"S3"_s, 15'000, 0, 9'000, {pay(u"QR"_s, 15'000)})};
    InstallmentPayment p;
    p.amount = 25'000;
    installments = {p};
    for (const bool broken : {false, true}) {
        failing = broken ? QSet<QDate>{kToday} : QSet<QDate>{};
        for (const int width : {1000, 390}) {
            // Without the reset the new screen would get the previous round's controller and its
            // finished state, so the error round could still show the report.
            controller.reset();
            shootFromHub(
                u"daily_sales"_s,
                [this](QWidget *parent) -> QWidget * { return new DailySalesSummaryScreen(services(), parent); }, width,
                [this, broken](QWidget *w) {
                    // The hub hands back a plain QWidget. The cast gives access to body(), which
                    // confirms that the picture shows the intended state.
                    auto *s = qobject_cast<DailySalesSummaryScreen *>(w);
                    ASSERT_NE(s, nullptr);
                    settle();
                    EXPECT_EQ(s->body(), broken ? DailySalesSummaryScreen::Body::error : DailySalesSummaryScreen::Body::report);
                },
                (broken ? u"daily_sales_error_"_s : u"daily_sales_day_"_s) + QString::number(width));
        }
    }
}

} // namespace
} // namespace norvale::test
