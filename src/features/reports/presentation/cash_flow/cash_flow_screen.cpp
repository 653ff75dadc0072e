/*
 * Shows one shop's cash flow statement and the gated screen that hosts it. The screen's gates call
 * a factory that discards the cached controller, reads a new one and queues the view's first
 * reload. The view passes period choices and loads on to that controller and listens for its
 * stateChanged, which leads to redraw; what is then shown comes from the controller's state, read
 * through shown() and buildStatement(). The view keeps no figures of its own, only QPointers to
 * the widgets built last. buildStatement() needs data in the state, so it must not be called
 * before a load has delivered some.
 */
#include "features/reports/presentation/cash_flow/cash_flow_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/presentation/statements/statement_page.h"
#include "shared/utils/currency_formatter.h"
#include "shared/widgets/icon_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Zero counts as positive, so a net flow of exactly 0 is green, in step with the >= 0 test used
// for the banner.
QColor signColour(double value)
{
    return value >= 0 ? StatementCard::kGreen : StatementCard::kRed;
}

} // namespace

// The base is initialised before m_services, so services.clock is read before the struct is moved
// from. The order of the three period labels is the index order that choosePeriod() expects.
CashFlowView::CashFlowView(Services services, QWidget *parent)
    : StatementPeriodView({u"cashFlowView"_s, u"💵 قائمة التدفقات النقدية"_s,
                           {u"هذا الشهر"_s, u"الشهر الماضي"_s, u"هذه السنة"_s},
                           u"ما في تدفقات نقدية مسجلة في هذه الفترة.\nجرب توسيع نطاق التاريخ."_s},
                          services.clock, parent),
      m_services(std::move(services))
{
    // The first redraw() is made here rather than left to the base constructor, where virtual
    // calls would not yet reach this class's shown() and buildStatement(). Passing this as context
    // ends the connection with the view, although the controller is shared and may live longer.
    connect(m_services.controller.get(), &CashFlowController::stateChanged, this, [this] { redraw(); });
    redraw();
}

StatementPeriodView::Shown CashFlowView::shown() const
{
    // The last field tells whether data is present, which is the precondition buildStatement()
    // relies on when it dereferences the optional.
    const CashFlowState &s = m_services.controller->state();
    return {s.isLoading, s.errorMessage, s.startDate, s.endDate, s.data.has_value()};
}

void CashFlowView::setRange(Timestamp start, Timestamp end)
{
    m_services.controller->setDateRange(start, end);
}

void CashFlowView::generate(Timestamp start, Timestamp end)
{
    // Returns without waiting for the statement; the view learns of progress and result through
    // stateChanged.
    startDetached(m_services.controller->generateCashFlow(m_services.shopId, start, end), u"cash flow"_s);
}

void CashFlowView::choosePeriod(int index)
{
    CashFlowController &c = *m_services.controller;
    // Index 0 is this month and 1 last month; any other value falls to this year, so a fourth
    // label in the constructor would need its own case here.
    switch (index) {
    case 0: c.setThisMonth(); break;
    case 1: c.setLastMonth(); break;
    default: c.setThisYear(); break;
    }
}

QWidget *CashFlowView::buildStatement(QWidget *parent)
{
    // Requires state().data to be set. The reference points into the controller's state, so it
    // serves only while the widgets are being built; they receive formatted text, not the
    // reference.
    const CashFlowData &d = *m_services.controller->state().data;
    auto money = [&](double v) { return formatAmount(v, d.currency); };
    auto *card = new StatementCard(parent);
    m_card = card;
    card->header(u"account_balance_wallet"_s, u"قائمة التدفقات النقدية (Cash Flow Statement)"_s, QColor(0xE8, 0xF5, 0xE9));

    card->section(u"storefront"_s, u"التدفقات من الأنشطة التشغيلية"_s, StatementCard::kBlue);
    card->plain(u"المقبوضات من العملاء"_s, money(d.cashFromCustomers));
    card->plain(u"المقبوضات من المتجر الإلكتروني"_s, money(d.cashFromOnlineStore));
    card->negative(u"المدفوعات للموردين"_s, money(d.cashToSuppliers));
    card->negative(u"المصاريف التشغيلية"_s, money(d.operatingExpenses));
    card->thickRule();
    card->highlighted(u"صافي التدفق النقدي التشغيلي"_s, money(d.netOperatingCashFlow()),
                      signColour(d.netOperatingCashFlow()));

    // The financing section appears only when the data reports some, and each row in it only for
    // an amount above zero. With a loan of 500 and nothing else, the section holds that one row
    // and the net line.
    if (d.hasFinancing()) {
        card->section(u"payments"_s, kFinancing, StatementCard::kPurple);
        if (d.ownerInvestments > 0)
            card->plain(u"استثمارات المالك"_s, money(d.ownerInvestments));
        if (d.loansReceived > 0)
            card->plain(u"قروض مستلمة"_s, money(d.loansReceived));
        if (d.ownerWithdrawals > 0)
            card->negative(u"مسحوبات المالك"_s, money(d.ownerWithdrawals));
        if (d.loanRepayments > 0)
            card->negative(u"سداد قروض"_s, money(d.loanRepayments));
        card->thickRule();
        card->highlighted(u"صافي التدفق النقدي التمويلي"_s, money(d.netFinancingCashFlow()),
                          signColour(d.netFinancingCashFlow()));
    }

    // Sign, background, arrow and text colour all derive from netCashChange(), so they agree: a
    // change of 0 gives the green banner with the upward arrow.
    const bool positive = d.netCashChange() >= 0;
    const QColor colour = signColour(d.netCashChange());
    auto *banner = new QFrame;
    banner->setObjectName(u"netCashBanner"_s);
    banner->setProperty("positive", positive);
    banner->setStyleSheet(u"#netCashBanner { background:%1; border-radius:10px; }"_s
                              .arg(positive ? u"#E8F5E9"_s : u"#FFEBEE"_s));
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 12, 12, 12);
    auto *arrow = new IconLabel(positive ? u"arrow_upward"_s : u"arrow_downward"_s, 28, colour, banner);
    arrow->setObjectName(positive ? u"arrowUp"_s : u"arrowDown"_s);
    row->addWidget(arrow);
    auto *label = new QLabel(u"صافي التغير في النقدية"_s, banner);
    label->setStyleSheet(u"font-weight:bold; font-size:16px; color:%1;"_s.arg(colour.name()));
    label->setWordWrap(true);
    row->addWidget(label, 1);
    auto *amount = new QLabel(money(d.netCashChange()), banner);
    amount->setObjectName(u"netCashChange"_s);
    amount->setStyleSheet(u"font-weight:bold; font-size:22px; color:%1;"_s.arg(colour.name()));
    row->addWidget(amount);
    card->section(QString(), QString(), colour);
    card->add(banner);
    m_netBanner = banner;

    card->section(u"calculate"_s, u"تسوية النقدية"_s, StatementCard::kGrey);
    card->plain(u"النقدية أول المدة"_s, money(d.openingCash));
    card->highlighted(u"صافي التغير"_s, money(d.netCashChange()), colour);
    card->thickRule();
    card->bold(u"النقدية آخر المدة (محسوبة)"_s, money(d.calculatedClosingCash()));
    card->highlighted(u"النقدية آخر المدة (فعلية)"_s, money(d.closingCash), StatementCard::kBlue);
    // The 1e-9 absorbs binary floating-point error around the limit: 100.01 - 100 comes out
    // slightly above 0.01, yet raises no warning, while 0.02 does.
    const double difference = d.reconciliationDifference();
    // A hundredth is rounding, not missing cash; what lies beyond it is said.
    if (std::abs(difference) > 0.01 + 1e-9) {
        // The sign is written by hand and the amount formatted from its absolute value, so -250
        // gives a minus followed by the formatted 250, without a second sign.
        const QString sign = difference > 0 ? u"+"_s : u"-"_s;
        auto *warning = new QLabel(u"⚠️ "_s + kDifference + sign + money(std::abs(difference)));
        warning->setObjectName(u"reconciliationWarning"_s);
        warning->setWordWrap(true);
        warning->setStyleSheet(u"background:#FFF3E0; color:#E65100; border-radius:8px; padding:8px;"_s);
        card->add(warning);
        m_warning = warning;
    }
    return card;
}

CashFlowScreen::CashFlowScreen(ProviderContainer &container, AppAccess access, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(u"cashFlowScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The factory receives the shop id and the host widget that becomes the view's parent. Owner
    // and manager are the roles passed as allowed.
    m_gates = new StatementGates(
        access, {EmployeeRole::owner, EmployeeRole::manager}, CashFlowView::kTitle,
        [this](const QString &shopId, QWidget *host) -> QWidget * {
            // Each opening starts from the current month with nothing computed.
            m_container.invalidate(cashFlowControllerProvider);
            // The read has to come after the invalidate; the other way round the view would hold
            // the controller that was just discarded, along with its old period and figures.
            CashFlowView::Services services;
            services.controller = m_container.read(cashFlowControllerProvider);
            services.shopId = shopId;
            services.clock = m_container.read(clockProvider);
            m_view = new CashFlowView(std::move(services), host);
            // Queued, so the load starts from the event loop after this factory has returned its
            // view. The lambda holds its own QPointer copy, so a later opening that replaces
            // m_view does not redirect the call, and a view already destroyed is skipped.
            QMetaObject::invokeMethod(m_view, [view = m_view] { if (view) view->reload(); }, Qt::QueuedConnection);
            return m_view;
        },
        this);
    m_gates->setRefusalText(kRefused);
    column->addWidget(m_gates);
}

} // namespace norvale
