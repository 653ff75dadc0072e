// The cards of the dashboard's column, in the order the tab lays them out.

#include "features/cash_drawer/presentation/dashboard_summary_tab.h"
#include "features/cash_drawer/presentation/dashboard_widgets.h"

#include "features/cash_drawer/application/cash_analytics_period.h"
#include "features/cash_drawer/application/cash_period_movements.h"
#include "features/cash_drawer/application/cash_session_streams.h"
#include "features/cash_drawer/application/online_sales_summary.h"
#include "features/employees/application/employee_by_user_id.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/plain_text_label.h"
#include "shared/widgets/segmented_control.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {


// QString::number ignores the locale, so a count has Western digits and no group separator: 1250
// movements read "1250".
QString countText(qsizetype n)
{
    return QString::number(n);
}

} // namespace

// Built from m_session, with two optional parts: the close button, present when m_onClose is set,
// and the opener's name, which can still be loading when the card is built.
QWidget *DashboardSummaryTab::_buildSessionInfoCard()
{
    QWidget *closeButton = nullptr;
    // Without a handler closeButton stays null and the card's header gets no button.
    if (m_onClose) {
        auto *button = new QPushButton(MaterialIcons::icon(u"lock"_s, Qt::white, 18), u"إغلاق الصندوق"_s);
        button->setObjectName(u"closeDrawerButton"_s);
        button->setCursor(Qt::PointingHandCursor);
        // In a dialog an auto-default button can be pressed by Enter from another widget; closing
        // the drawer must take a deliberate click.
        button->setAutoDefault(false);
        button->setStyleSheet(u"QPushButton { background: #C62828; color: white; border: none; border-radius: 8px;"
                              " padding: 6px 14px; font-weight: 700; } QPushButton:hover { background: #B71C1C; }"_s);
        // The lambda reads the member at click time instead of holding a copy, so a handler
        // replaced or cleared after the card was built is respected. That is why m_onClose is
        // tested again inside.
        connect(button, &QPushButton::clicked, this, [this] {
            if (m_onClose)
                m_onClose();
        });
        closeButton = button;
    }
    // cardFrame sets body through its last argument. It is null until that call, so rows can be
    // added only afterwards, and they go into body, not into the card itself.
    QVBoxLayout *body = nullptr;
    QWidget *card = cardFrame(u"sessionInfoCard"_s, u"info"_s, u"📊 تفاصيل الجلسة الحالية"_s, closeButton, body);
    body->addWidget(divider());
    body->addWidget(_buildInfoItem(u"تاريخ الفتح"_s, _formatDate(m_session.openedAt), u"event"_s));
    // A spinner takes the row's place while the name loads, so the "غير معروف" text isn't shown
    // for an opener who is merely late.
    if (m_opener && m_opener->isLoading()) {
        auto *spinner = new LoadingSpinner(card);
        spinner->setObjectName(u"openerSpinner"_s);
        spinner->setDiameter(18);
        body->addWidget(spinner, 0, Qt::AlignHCenter);
    } else {
        // A missing m_opener and a finished lookup that found no employee both end as nullopt
        // here, and both show "غير معروف".
        const std::optional<Employee> opener = m_opener ? m_opener->value() : std::nullopt;
        body->addWidget(_buildInfoItem(u"تم الفتح بواسطة"_s, opener ? opener->name : u"غير معروف"_s, u"person"_s));
    }
    // Equal stretch factors give the opening balance and the session number half the width each.
    // The layout has no parent until addLayout hands it to the body.
    auto *halves = new QHBoxLayout;
    halves->addWidget(_buildInfoItem(u"رصيد افتتاح الصندوق"_s, money(m_session.openingBalanceIqd),
                                     u"account_balance_wallet"_s), 1);
    // The id is optional, so a session without one shows "N/A" instead of failing on an empty
    // optional.
    halves->addWidget(_buildInfoItem(u"رقم الجلسة"_s, m_session.id.value_or(u"N/A"_s), u"tag"_s), 1);
    body->addLayout(halves);
    return card;
}

// The balance is worked out by expectedCash from m_session alone. The movement lists and the
// period chosen in the header play no part in it, so it stays the drawer's balance whichever
// period the other cards show.
QWidget *DashboardSummaryTab::_buildCashBalanceCard()
{
    QVBoxLayout *body = nullptr;
    QWidget *card = cardFrame(u"cashBalanceCard"_s, u"account_balance"_s, u"💰 الرصيد الحالي"_s,
                              pill(u"✓ جميع الحركات"_s, kGreen), body);
    const ExpectedCash expected = expectedCash(m_session);
    QLabel *caption = plainTextLabel(u"الدينار العراقي"_s, card);
    caption->setStyleSheet(u"color: #757575; border: none;"_s);
    body->addWidget(caption);
    QLabel *dinars = plainTextLabel(money(expected.iqd), card);
    dinars->setObjectName(u"balanceIqd"_s);
    dinars->setStyleSheet(u"font-size: 22px; font-weight: 800; color: #212121; border: none;"_s);
    body->addWidget(dinars);
    // Dollars taken into the drawer are a balance of their own; adding them to the dinars would
    // be wrong, leaving them out would hide them at the count.
    if (expected.usd != 0) {
        // The test is for non-zero, not for positive, so a dollar balance of -20 is shown as well;
        // only exactly 0 drops the two labels.
        QLabel *usdCaption = plainTextLabel(u"الدولار الأمريكي"_s, card);
        usdCaption->setStyleSheet(u"color: #757575; border: none;"_s);
        body->addWidget(usdCaption);
        QLabel *dollars = plainTextLabel(formatAmount(expected.usd, u"USD"), card);
        dollars->setObjectName(u"balanceUsd"_s);
        dollars->setStyleSheet(u"font-size: 18px; font-weight: 700; color: #212121; border: none;"_s);
        body->addWidget(dollars);
    }
    return card;
}

// Shows the current period and writes a new choice back through m_period->setPeriod. It rebuilds
// no card itself; that is left to whatever reacts to the period changing.
QWidget *DashboardSummaryTab::_buildPeriodHeader()
{
    auto *box = new QFrame;
    box->setObjectName(u"periodHeader"_s);
    box->setStyleSheet(u"QFrame#periodHeader { background: #FFFFFF; border: 1px solid #E0E0E0; border-radius: 12px; }"_s);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 8, 12, 8);
    auto *icon = new QLabel(box);
    icon->setPixmap(MaterialIcons::icon(u"insights"_s, QColor(0x19, 0x76, 0xD2), 22).pixmap(22, 22));
    layout->addWidget(icon);
    QLabel *title = plainTextLabel(u"أداء الفترة"_s, box);
    title->setStyleSheet(u"font-weight: 700; font-size: 15px; border: none;"_s);
    // With the Ignored policy the title's text width doesn't count as a size the layout must
    // respect, so in a narrow window the title gives way to the segments, down to the 60 px
    // minimum set next.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setMinimumWidth(60);
    layout->addWidget(title, 1);
    auto *segments = new SegmentedControl(box);
    segments->setObjectName(u"periodSelector"_s);
    // The period travels as an int in the segment's value and is cast back in the handler below.
    // The handler reads that value, not the index, so the order of the segments can change without
    // altering what a click means.
    for (CashAnalyticsPeriod period : cashAnalyticsPeriods())
        segments->addSegment(labelFor(period), static_cast<int>(period));
    // The starting segment is set before the signal is connected, so showing the current period
    // doesn't call setPeriod while the header is still being built. Without m_period the selector
    // starts at today, and later choices change nothing.
    segments->setCurrentValue(static_cast<int>(m_period ? m_period->period() : CashAnalyticsPeriod::today));
    connect(segments, &SegmentedControl::currentIndexChanged, this, [this, segments](int) {
        if (m_period)
            m_period->setPeriod(static_cast<CashAnalyticsPeriod>(segments->currentValue().toInt()));
    });
    layout->addWidget(segments);
    return box;
}

// The total is asked for sale payments alone, while the count and the badge use the length of the
// whole list. The two describe the same rows as long as the caller passes a list of sale payments.
QWidget *DashboardSummaryTab::_buildSalesCard(const QList<CashMovement> &movements)
{
    const double total = sumOf(movements, CashMovementType::salePayment);
    QVBoxLayout *body = nullptr;
    QWidget *card = cardFrame(u"salesCard"_s, u"point_of_sale"_s, u"💰 المبيعات"_s,
                              movements.isEmpty() ? nullptr : pill(countText(movements.size()), kGreen), body);
    body->addWidget(_buildDetailRow(u"إجمالي المبيعات"_s, money(total), kGreen));
    body->addWidget(_buildDetailRow(u"عدد المعاملات"_s, countText(movements.size()), kGrey));
    if (!movements.isEmpty()) {
        body->addWidget(divider());
        // The list is captured by value because the parameter is a reference that may be gone by
        // the time of the click. The sheet therefore starts from the same movements that the
        // card's figures were computed from.
        body->addWidget(detailsButton(u"salesDetailsButton"_s, kGreen, [this, movements] { _showSalesDetails(movements); }));
    } else {
        body->addWidget(emptyText(u"shopping_cart"_s, u"ما في مبيعات في هذي الجلسة"_s));
    }
    return card;
}

// Splits refunds by where the money went: cash refunds lower the drawer, card refunds don't, so
// the two are shown on separate rows and not as one total.
QWidget *DashboardSummaryTab::_buildReturnsCard(const QList<CashMovement> &movements)
{
    const RefundFigures figures = refundFigures(movements);
    // The badge and the details button depend on the amounts, not on the number of rows. With 3000
    // in cash and 2000 on card the sum is 5000 and both appear; movements that add up to 0 still
    // count in the row below but bring neither.
    const bool any = figures.cash + figures.card > 0;
    QVBoxLayout *body = nullptr;
    QWidget *card = cardFrame(u"returnsCard"_s, u"assignment_return"_s, u"↔️ المرتجعات"_s,
                              any ? pill(u"خروج نقدي"_s, kDeepOrange) : nullptr, body);
    body->addWidget(_buildDetailRow(u"مرتجعات نقدية (تأثير على النقد)"_s, money(figures.cash), kDeepOrange));
    body->addWidget(_buildDetailRow(u"ردود على البطاقة (لا تأثير على النقد)"_s, money(figures.card), kGrey));
    body->addWidget(_buildDetailRow(u"عدد المعاملات"_s, countText(movements.size()), kGrey));
    if (any) {
        body->addWidget(divider());
        body->addWidget(
            detailsButton(u"returnsDetailsButton"_s, kDeepOrange, [this, movements] { _showReturnDetails(movements); }));
    }
    return card;
}

// Follows the sales card's pattern: a typed sum, a count over the whole list, then either the
// details button or the empty text. A movement of another type in the list would raise the count
// and leave the total as it is.
QWidget *DashboardSummaryTab::_buildClientPaymentsCard(const QList<CashMovement> &movements)
{
    QVBoxLayout *body = nullptr;
    QWidget *card = cardFrame(u"clientPaymentsCard"_s, u"payments"_s, u"💳 مدفوعات الزبائن"_s,
                              movements.isEmpty() ? nullptr : pill(countText(movements.size()), kGreen), body);
    body->addWidget(_buildDetailRow(u"إجمالي المدفوعات"_s, money(sumOf(movements, CashMovementType::clientPayment)), kGreen));
    body->addWidget(_buildDetailRow(u"عدد المعاملات"_s, countText(movements.size()), kGrey));
    if (!movements.isEmpty()) {
        body->addWidget(divider());
        body->addWidget(detailsButton(u"clientDetailsButton"_s, QColor(0x19, 0x76, 0xD2),
                                      [this, movements] { _showClientPaymentDetails(movements); }));
    } else {
        body->addWidget(emptyText({}, u"ما في دفعات زبائن في هذي الجلسة"_s));
    }
    return card;
}

// Here sumOf gets no type, so the whole list is added up and total and count cover the same rows.
// The card ends at its figures and has no details sheet.
QWidget *DashboardSummaryTab::_buildInstallmentPaymentsCard(const QList<CashMovement> &movements)
{
    QVBoxLayout *body = nullptr;
    QWidget *card = cardFrame(u"installmentPaymentsCard"_s, u"calendar_month"_s, u"📅 دفعات الأقساط"_s,
                              movements.isEmpty() ? nullptr : pill(countText(movements.size()), kGreen), body);
    body->addWidget(_buildDetailRow(u"إجمالي دفعات الأقساط"_s, money(sumOf(movements)), kGreen));
    body->addWidget(_buildDetailRow(u"عدد المعاملات"_s, countText(movements.size()), kGrey));
    if (movements.isEmpty())
        body->addWidget(emptyText({}, u"ما في دفعات أقساط في هذي الجلسة"_s));
    return card;
}

// The sum is limited to purchase payments, and red marks money leaving the drawer, against the
// green of the cards for money coming in.
QWidget *DashboardSummaryTab::_buildSupplierPaymentsCard(const QList<CashMovement> &movements)
{
    QVBoxLayout *body = nullptr;
    QWidget *card = cardFrame(u"supplierPaymentsCard"_s, u"local_shipping"_s, u"🚚 مدفوعات الموردين"_s,
                              movements.isEmpty() ? nullptr : pill(countText(movements.size()), kRed), body);
    body->addWidget(
        _buildDetailRow(u"إجمالي المدفوعات"_s, money(sumOf(movements, CashMovementType::purchasePayment)), kRed));
    body->addWidget(_buildDetailRow(u"عدد المعاملات"_s, countText(movements.size()), kGrey));
    if (!movements.isEmpty()) {
        body->addWidget(divider());
        body->addWidget(detailsButton(u"supplierDetailsButton"_s, QColor(0x19, 0x76, 0xD2),
                                      [this, movements] { _showSupplierPaymentDetails(movements); }));
    } else {
        body->addWidget(emptyText({}, u"ما في دفعات موردين اليوم"_s));
    }
    return card;
}

// Sums the list without a type filter. There is no empty text: with no expenses the rows stay and
// show a zero total and a zero count.
QWidget *DashboardSummaryTab::_buildExpensesCard(const QList<CashMovement> &movements)
{
    const double total = sumOf(movements);
    QVBoxLayout *body = nullptr;
    QWidget *card = cardFrame(u"expensesCard"_s, u"money_off"_s, u"💸 المصروفات"_s,
                              total > 0 ? pill(u"خروج نقدي"_s, kRed) : nullptr, body);
    body->addWidget(_buildDetailRow(u"إجمالي المصروفات"_s, money(total), kRed));
    body->addWidget(_buildDetailRow(u"عدد المعاملات"_s, countText(movements.size()), kGrey));
    body->addWidget(_buildDetailRow(u"تأثير على النقد"_s, u"تقليل الرصيد ⚬️"_s, kRed));
    // The same condition as for the badge above, so the two appear together. A list whose sum is 0
    // or less keeps its count but offers no sheet.
    if (total > 0) {
        body->addWidget(divider());
        body->addWidget(detailsButton(u"expenseDetailsButton"_s, kRed, [this, movements] { _showExpenseDetails(movements); }));
    }
    return card;
}

// Deposits, withdrawals and the net come from one ownerFigures call over the same list, so the
// three rows can't describe different sets of movements.
QWidget *DashboardSummaryTab::_buildOwnerTransactionsCard(const QList<CashMovement> &movements)
{
    const OwnerFigures f = ownerFigures(movements);
    QVBoxLayout *body = nullptr;
    QWidget *card = cardFrame(u"ownerTransactionsCard"_s, u"person"_s, u"👤 معاملات المالك"_s,
                              movements.isEmpty() ? nullptr : pill(countText(movements.size()), QColor(0x19, 0x76, 0xD2)),
                              body);
    body->addWidget(_buildDetailRow(u"إيداعات المالك"_s, money(f.deposits), kGreen));
    body->addWidget(_buildDetailRow(u"سحوبات المالك"_s, money(f.withdrawals), kRed));
    // A net of exactly 0 counts as green; -20000 turns the row red.
    body->addWidget(_buildDetailRow(u"صافي التأثير"_s, money(f.net), f.net >= 0 ? kGreen : kRed));
    if (!movements.isEmpty()) {
        body->addWidget(divider());
        body->addWidget(detailsButton(u"ownerDetailsButton"_s, QColor(0x19, 0x76, 0xD2),
                                      [this, movements] { _showOwnerTransactionDetails(movements); }));
    } else {
        body->addWidget(emptyText({}, u"ما في معاملات مالك في هذي الجلسة"_s));
    }
    return card;
}

// Returns null when there is nothing to show: no session source, an error, or no open session. The
// caller has to test the result before adding it to a layout. Before the first value arrives a
// bare spinner is returned in place of the card.
QWidget *DashboardSummaryTab::_buildOnlineSalesCard()
{
    if (!m_currentSession)
        return nullptr;
    if (!m_currentSession->hasValue()) {
        auto *spinner = new LoadingSpinner;
        spinner->setObjectName(u"onlineSalesSpinner"_s);
        spinner->setDiameter(24);
        return spinner;
    }
    if (m_currentSession->hasError())
        return nullptr;
    const std::optional<CashDrawerSession> open = m_currentSession->session();
    // The card needs a session that is open now, which is asked of m_currentSession; m_session,
    // the one this tab displays, isn't consulted for it.
    if (!open || !open->isOpen())
        return nullptr;
    // The summary is kept in m_online between builds. When the open session and m_session share a
    // shop, the first build reads it and later ones reuse it; when the shops differ it is read
    // again for the open session's shop.
    if (!m_online || open->shopId != m_session.shopId)
        m_online = m_container.read(onlineSalesSummaryProvider, open->shopId);
    return _buildOnlineSalesCardContent(m_online->summary());
}

QWidget *DashboardSummaryTab::_buildOnlineSalesCardContent(const OnlineSalesSummary &summary)
{
    const QColor accent(0x6A, 0x1B, 0x9A);
    QVBoxLayout *body = nullptr;
    QWidget *card = cardFrame(u"onlineSalesCard"_s, u"storefront"_s, u"🛍️ المبيعات الإلكترونية"_s,
                              summary.todayTotal > 0 ? pill(u"متجر إلكتروني"_s, accent) : nullptr, body);
    // While the summary loads, each figure reads "..." so an unloaded total isn't mistaken for a
    // real 0. The lambda holds summary by reference and must not outlive this call.
    const auto value = [&summary](const QString &text) { return summary.isLoading ? u"..."_s : text; };
    body->addWidget(_buildDetailRow(u"مبيعات اليوم"_s, value(money(summary.todayTotal)), accent));
    body->addWidget(_buildDetailRow(u"مبيعات الأسبوع"_s, value(money(summary.weekTotal)), QColor(0x42, 0x42, 0x42)));
    body->addWidget(_buildDetailRow(u"مبيعات الشهر"_s, value(money(summary.monthTotal)), QColor(0x42, 0x42, 0x42)));
    body->addWidget(_buildDetailRow(u"عدد الطلبات (اليوم)"_s, value(QString::number(summary.ordersToday)), kGrey));
    // The note and the badge follow today's total alone: with 0 today and 90000 this week neither
    // is shown.
    if (summary.todayTotal > 0) {
        body->addWidget(divider());
        QLabel *note = plainTextLabel(u"ℹ️ المبيعات المكتملة من المتجر الإلكتروني فقط"_s, card);
        note->setObjectName(u"onlineSalesNote"_s);
        note->setStyleSheet(u"color: #757575; font-size: 12px; border: none;"_s);
        body->addWidget(note);
    }
    return card;
}

} // namespace norvale
