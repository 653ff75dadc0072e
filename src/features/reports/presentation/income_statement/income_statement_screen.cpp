/*
 * Shows the income statement of a shop for a chosen period. The screen puts the view behind
 * owner-only gates and gives it a newly read controller. The view passes period choices and
 * generate requests to that controller, redraws whenever its state changes, and lays the resulting
 * figures out from revenue down to net profit. Amounts and margins come from the data object; this
 * code only formats them and decides which sections appear.
 */
#include "features/reports/presentation/income_statement/income_statement_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/presentation/statements/statement_page.h"
#include "shared/utils/currency_formatter.h"
#include "shared/widgets/icon_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Expects a value already in percent and does not multiply by 100: 12.34 gives "12.3%" and 5 gives
// "5.0%".
QString percent(double value)
{
    return QString::number(value, 'f', 1) + u"%"_s;
}

// A small white box: an icon, a grey caption and the value in bold.
QWidget *metricChip(const QString &icon, const QString &caption, const QString &value, QWidget *parent)
{
    auto *chip = new QFrame(parent);
    chip->setObjectName(u"metricChip"_s);
    chip->setAccessibleName(caption);
    // The id selector limits the box to the chip itself; a bare rule would also frame the labels
    // inside.
    chip->setStyleSheet(u"#metricChip { background:#FFFFFF; border:1px solid #E0E0E0; border-radius:8px; }"_s);
    auto *column = new QVBoxLayout(chip);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    column->addWidget(new IconLabel(icon, 18, StatementCard::kGrey, chip), 0, Qt::AlignHCenter);
    auto *label = new QLabel(caption, chip);
    label->setStyleSheet(u"color:#757575; font-size:11px;"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
    auto *amount = new QLabel(value, chip);
    amount->setObjectName(u"metricValue"_s);
    amount->setStyleSheet(u"font-weight:bold; color:#212121;"_s);
    amount->setAlignment(Qt::AlignCenter);
    column->addWidget(amount);
    return chip;
}

} // namespace

// The base class is initialised before the members, so services.clock is read before services is
// moved into m_services. The titles, period names and empty message go to the base, which runs the
// page around the statement.
IncomeStatementView::IncomeStatementView(Services services, QWidget *parent)
    : StatementPeriodView({u"incomeStatementView"_s, u"💰 قائمة الدخل"_s,
                           {u"هذا الشهر"_s, u"الشهر الماضي"_s, u"هذه السنة"_s, u"السنة الماضية"_s},
                           u"ما في معاملات مسجلة في هذه الفترة.\nجرب توسيع نطاق التاريخ."_s},
                          services.clock, parent),
      m_services(std::move(services))
{
    connect(m_services.controller.get(), &IncomeStatementController::stateChanged, this, [this] { redraw(); });
    // Connecting does not replay the current state, so the first drawing is asked for here.
    redraw();
}

// The last field tells the base whether there is a statement. buildStatement dereferences the data
// without a check, so it may run only when that field is true.
StatementPeriodView::Shown IncomeStatementView::shown() const
{
    const IncomeStatementState &s = m_services.controller->state();
    return {s.isLoading, s.errorMessage, s.startDate, s.endDate, s.data.has_value()};
}

void IncomeStatementView::setRange(Timestamp start, Timestamp end)
{
    m_services.controller->setDateRange(start, end);
}

// Started without waiting for a result. The figures are read later from the controller's state,
// when stateChanged triggers a redraw.
void IncomeStatementView::generate(Timestamp start, Timestamp end)
{
    startDetached(m_services.controller->generateIncomeStatement(m_services.shopId, start, end),
                  u"income statement"_s);
}

// The index follows the order of the period names given in the constructor, so the two must change
// together. Index 3 and anything outside 0 to 2 select last year.
void IncomeStatementView::choosePeriod(int index)
{
    IncomeStatementController &c = *m_services.controller;
    switch (index) {
    case 0: c.setThisMonth(); break;
    case 1: c.setLastMonth(); break;
    case 2: c.setThisYear(); break;
    default: c.setLastYear(); break;
    }
}

QWidget *IncomeStatementView::buildStatement(QWidget *parent)
{
    // A reference into the controller's state, also captured by money below. Both are for use
    // within this call only, since a later state may replace the data.
    const IncomeStatementData &d = *m_services.controller->state().data;
    auto money = [&](double v) { return formatAmount(v, d.currency); };
    auto *card = new StatementCard(parent);
    // Overwritten by each build, as m_netBand is at the end, so both point to the latest
    // statement.
    m_card = card;
    card->header(u"account_balance"_s, u"قائمة الدخل (الأرباح والخسائر)"_s, QColor(0xE3, 0xF2, 0xFD));

    // The line calls name no section, so call order places them: open a section first, then add
    // its lines.
    card->section(u"trending_up"_s, u"الإيرادات"_s, StatementCard::kGreen);
    card->plain(u"مبيعات نقاط البيع"_s, money(d.netPosRevenue));
    card->plain(u"مبيعات إلكترونية"_s, money(d.onlineRevenue));
    card->thickRule();
    card->bold(u"إجمالي الإيرادات"_s, money(d.totalRevenue()));

    card->section(u"inventory"_s, u"تكلفة البضاعة المباعة"_s, StatementCard::kRed);
    card->negative(u"تكلفة مبيعات نقاط البيع"_s, money(d.posCogs));
    card->negative(u"تكلفة مبيعات إلكترونية"_s, money(d.onlineCogs));
    card->thickRule();
    card->negative(u"إجمالي التكلفة"_s, money(d.totalCogs()), true);

    // No icon and no heading: this section only puts the gross profit and its margin on a blue
    // ground, setting the subtotal apart from the lines above.
    QWidget *gross = card->section(QString(), QString(), StatementCard::kBlue);
    gross->setStyleSheet(u"#statementSection { background:#E3F2FD; }"_s);
    card->highlighted(u"مجمل الربح"_s, money(d.grossProfit()), StatementCard::kBlue);
    card->highlighted(u"هامش مجمل الربح"_s, percent(d.grossProfitMargin()), StatementCard::kBlue);

    card->section(u"receipt_long"_s, u"المصاريف التشغيلية"_s, StatementCard::kOrange);
    // With no categories the loop below adds nothing, so a single zero line keeps the section from
    // showing a bare total.
    if (d.expensesByCategory.isEmpty())
        card->negative(kNoExpenses, money(0));
    for (const auto &[label, amount] : d.expensesByCategory)
        card->negative(label, money(amount));
    card->thickRule();
    // The total is the data's own figure, not a sum of the category lines shown above it.
    card->negative(u"إجمالي المصاريف"_s, money(d.operatingExpenses), true);

    QWidget *operating = card->section(QString(), QString(), StatementCard::kBlue);
    operating->setStyleSheet(u"#statementSection { background:#E3F2FD; }"_s);
    card->highlighted(u"الربح التشغيلي"_s, money(d.operatingProfit()), StatementCard::kBlue);
    card->highlighted(u"هامش الربح التشغيلي"_s, percent(d.operatingProfitMargin()), StatementCard::kBlue);

    // The section is left out entirely when there are no losses, instead of showing a zero.
    if (d.inventoryLosses > 0) {
        card->section(u"report"_s, u"بنود أخرى"_s, StatementCard::kGrey);
        card->negative(u"خسائر المخزون (تلف/سرقة)"_s, money(d.inventoryLosses));
    }
    // Tested by the number of payments rather than their amount. The collected cash is for
    // information: the sale was already counted as revenue when it was made, so adding it would
    // count the same income twice.
    if (d.installmentPaymentCount > 0) {
        card->section(u"calendar_month"_s, u"تحصيل نقدي من الأقساط (للعلم فقط)"_s, StatementCard::kPurple);
        card->highlighted(u"مدفوعات الأقساط المحصّلة"_s, money(d.installmentCollections), StatementCard::kPurple);
        card->highlighted(u"عدد الدفعات"_s, QString::number(d.installmentPaymentCount), StatementCard::kPurple);
        auto *note = new QLabel(
            u"ملاحظة: لا تُضاف إلى صافي الربح — الإيراد سُجِّل عند البيع الأصلي (أساس الاستحقاق)."_s);
        note->setWordWrap(true);
        note->setStyleSheet(u"color:#9E9E9E; font-style:italic; font-size:11px;"_s);
        card->add(note);
    }

    // Break-even counts as positive: 0 gives the green band and the rising icon, -0.01 the red
    // band and the falling one. This one flag picks the colours, the icon and its object name, so
    // they cannot disagree.
    const bool positive = d.netProfit() >= 0;
    const QColor colour = positive ? StatementCard::kGreen : StatementCard::kRed;
    auto *band = new QFrame;
    band->setObjectName(u"netProfitBand"_s);
    // Makes the sign readable from the widget; the style below is chosen from the flag directly,
    // not through this property.
    band->setProperty("positive", positive);
    band->setStyleSheet(u"#netProfitBand { background:%1; border-radius:10px; }"_s
                            .arg(positive ? u"#E8F5E9"_s : u"#FFEBEE"_s));
    auto *bandColumn = new QVBoxLayout(band);
    bandColumn->setContentsMargins(12, 12, 12, 12);
    auto *top = new QHBoxLayout;
    auto *icon = new IconLabel(positive ? u"trending_up"_s : u"trending_down"_s, 28, colour, band);
    icon->setObjectName(positive ? u"trendUp"_s : u"trendDown"_s);
    top->addWidget(icon);
    auto *title = new QLabel(u"صافي الربح"_s, band);
    title->setStyleSheet(u"font-weight:bold; font-size:16px; color:%1;"_s.arg(colour.name()));
    title->setWordWrap(true);
    // The title takes the spare width and may wrap, leaving the amount on one line at the end.
    top->addWidget(title, 1);
    auto *net = new QLabel(money(d.netProfit()), band);
    net->setObjectName(u"netProfit"_s);
    net->setStyleSheet(u"font-weight:bold; font-size:22px; color:%1;"_s.arg(colour.name()));
    top->addWidget(net);
    bandColumn->addLayout(top);
    auto *metrics = new QHBoxLayout;
    metrics->addWidget(metricChip(u"percent"_s, u"هامش صافي الربح"_s, percent(d.netProfitMargin()), band));
    metrics->addWidget(metricChip(u"receipt"_s, u"المعاملات"_s, QString::number(d.transactionCount()), band));
    metrics->addWidget(metricChip(u"calculate"_s, u"متوسط المعاملة"_s, money(d.averageTransactionValue()), band));
    bandColumn->addLayout(metrics);
    // The band gets an untitled section of its own; without this call it would follow the lines of
    // the previous one.
    card->section(QString(), QString(), colour);
    card->add(band);
    m_netBand = band;
    return card;
}

// The gates admit the owner alone, which is narrower than the owner and manager rule of
// guardedReportScreen. The view is not built here: the gates receive a builder and call it with
// the shop id and a host widget.
IncomeStatementScreen::IncomeStatementScreen(ProviderContainer &container, AppAccess access, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(u"incomeStatementScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_gates = new StatementGates(
        access, {EmployeeRole::owner}, IncomeStatementView::kTitle,
        [this](const QString &shopId, QWidget *host) -> QWidget * {
            // Each opening starts from the current month with nothing computed.
            m_container.invalidate(incomeStatementControllerProvider);
            IncomeStatementView::Services services;
            // Must come after the invalidation; read earlier, it would hand the view the old
            // controller with its last period and figures.
            services.controller = m_container.read(incomeStatementControllerProvider);
            services.shopId = shopId;
            services.clock = m_container.read(clockProvider);
            m_view = new IncomeStatementView(std::move(services), host);
            // Queued so that reload runs from the event loop, after the view has been returned to
            // the gates. The view is the call's context, so the call is dropped if the view is
            // destroyed first.
            QMetaObject::invokeMethod(m_view, [view = m_view] { if (view) view->reload(); }, Qt::QueuedConnection);
            return m_view;
        },
        this);
    column->addWidget(m_gates);
}

} // namespace norvale
