/*
 * Fills a scroll area with cards about one cash drawer session and builds the whole column anew
 * when a value behind it changes. The constructor takes shared handles from the provider
 * container, watch() ties their change signals to scheduleRebuild(), and that queues one
 * rebuildNow() on the event loop. rebuildNow() reads the handles again, passes movement lists to
 * the card builders and swaps the new column in for the old one. The static helpers turn movements
 * into labels and totals and make the small widgets that cards are put together from.
 */
#include "features/cash_drawer/presentation/dashboard_summary_tab.h"

#include "features/cash_drawer/presentation/dashboard_widgets.h"

#include "core/base/async.h"
#include "features/cash_drawer/application/cash_analytics_period.h"
#include "features/cash_drawer/application/cash_period_movements.h"
#include "features/cash_drawer/application/cash_session_streams.h"
#include "features/cash_drawer/application/online_sales_summary.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/employees/application/employee_providers.h"
#include "features/sales/data/sales_repository.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/plain_text_label.h"
#include "shared/widgets/segmented_control.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDashboardTab, "norvale.cash_drawer.dashboard")

namespace norvale {

namespace {


// Gives "#rrggbb" and drops the alpha. A translucent colour has to be written with HexArgb
// instead, as pill() does for its background.
QString colourCss(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

} // namespace

// The session is moved into m_session by the initialiser list, so the body must read m_session and
// not the parameter, which is left in a moved-from state.
DashboardSummaryTab::DashboardSummaryTab(ProviderContainer &container, CashDrawerSession session,
                                         std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_container(container), m_session(std::move(session)), m_onClose(std::move(onClose)),
      m_scroll(new QScrollArea(this))
{
    setObjectName(u"DashboardSummaryTab"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Lets the column follow the width of the viewport; without it the column would keep its own
    // size and leave a gap or scroll sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_scroll);

    m_period = container.read(cashAnalyticsPeriodProvider);
    // The id is optional, so a session without one passes an empty string as the key.
    m_movements = container.read(sessionMovementsStreamProvider, m_session.id.value_or(QString()));
    m_sales = container.read(periodSalePaymentsProvider);
    m_clients = container.read(periodClientPaymentsProvider);
    m_installments = container.read(periodInstallmentPaymentsProvider);
    m_suppliers = container.read(periodSupplierPaymentsProvider);
    m_expenses = container.read(periodExpensesProvider);
    m_refunds = container.read(periodRefundsProvider);
    m_opener = container.read(employeeByUserIdProvider, m_session.openedByUserId);
    m_currentSession = container.read(currentSessionStreamProvider);
    if (!m_session.shopId.isEmpty())
        m_online = container.read(onlineSalesSummaryProvider, m_session.shopId);

    watch(m_period.get(), false);
    watch(m_movements.get(), false);
    // watch() accepts null but the loop calls isLoading() right after it, so these six reads must
    // each have given an object. Watching comes before refresh() so that a change signalled during
    // the refresh is not missed.
    for (CashPeriodMovements *list : {m_sales.get(), m_clients.get(), m_installments.get(), m_suppliers.get(),
                                      m_expenses.get(), m_refunds.get()}) {
        watch(list, true);
        // The lists of a range of days are read when the dashboard opens, as the shop stands now;
        // one that is being read already (just made, or its period just changed) is not read twice.
        if (!list->isLoading())
            list->refresh();
    }
    watch(m_opener.get(), false);
    watch(m_currentSession.get(), false);
    watch(m_online.get(), false);
    // The first build is direct, so the cards exist when the constructor returns. If a refresh
    // above has already queued a rebuild, this call clears the pending flag and the queued one
    // does nothing.
    rebuildNow();
}

DashboardSummaryTab::~DashboardSummaryTab() = default;

// Finds the source's concrete type and connects its changed signal. `periodList` is a promise that
// the source is a CashPeriodMovements, because the static_cast does not check it. A type with no
// branch here gets no connection, so a new kind of source needs its own. With `this` as the
// context object the connections end with the tab, even if a shared source lives longer.
void DashboardSummaryTab::watch(QObject *source, bool periodList)
{
    // m_online stays null for a session without a shop id.
    if (!source)
        return;
    if (periodList)
        connect(static_cast<CashPeriodMovements *>(source), &CashPeriodMovements::changed, this,
                &DashboardSummaryTab::scheduleRebuild);
    else if (auto *p = qobject_cast<CashAnalyticsPeriodState *>(source))
        connect(p, &CashAnalyticsPeriodState::changed, this, &DashboardSummaryTab::scheduleRebuild);
    else if (auto *m = qobject_cast<SessionMovementsStream *>(source))
        connect(m, &SessionMovementsStream::changed, this, &DashboardSummaryTab::scheduleRebuild);
    else if (auto *e = qobject_cast<EmployeeByUserId *>(source))
        connect(e, &EmployeeByUserId::changed, this, &DashboardSummaryTab::scheduleRebuild);
    else if (auto *s = qobject_cast<CurrentSessionStream *>(source))
        connect(s, &CurrentSessionStream::changed, this, &DashboardSummaryTab::scheduleRebuild);
    else if (auto *o = qobject_cast<OnlineSalesSummarySource *>(source))
        connect(o, &OnlineSalesSummarySource::changed, this, &DashboardSummaryTab::scheduleRebuild);
}

// Meant for a newer state of the same session: the streams were chosen in the constructor by
// session id, opener and shop, and are not read again here. An equal session causes no rebuild.
void DashboardSummaryTab::setSession(const CashDrawerSession &session)
{
    if (session == m_session)
        return;
    m_session = session;
    scheduleRebuild();
}

// Signal handlers should come through here and not call rebuildNow(). That call deletes the old
// column at once, so a button in it would be destroyed while its own click was still being
// handled.
void DashboardSummaryTab::scheduleRebuild()
{
    // Several lists change at once when the period changes: one build for all of them.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // A zero timer fires when control is back in the event loop, after the signals of the current
    // call. `this` as context drops the call if the tab is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // A direct rebuildNow() may have run in the meantime and cleared the flag; the build is
        // then already done.
        if (m_rebuildPending)
            rebuildNow();
    });
}

QList<CashMovement> DashboardSummaryTab::periodList(CashPeriodMovements *list) const
{
    // A list that has no value yet (or failed without one) shows as empty, never as loading.
    return list && list->hasValue() ? list->movements() : QList<CashMovement>();
}

// Plain cash in and cash out count as the owner's movements too. ownerFigures() splits these same
// four types into deposits and withdrawals, so a type added here must be added there, or it is
// listed but not counted.
bool DashboardSummaryTab::isOwnerMovement(CashMovementType type)
{
    using T = CashMovementType;
    return type == T::ownerDeposit || type == T::ownerWithdrawal || type == T::cashIn || type == T::cashOut;
}

// Filters the session's own stream and keeps its order, so the chosen period has no effect on the
// owner's card.
QList<CashMovement> DashboardSummaryTab::ownerMovements() const
{
    QList<CashMovement> owner;
    if (!m_movements)
        return owner;
    for (const CashMovement &m : m_movements->movements()) {
        if (isOwnerMovement(m.type))
            owner.append(m);
    }
    return owner;
}

void DashboardSummaryTab::rebuildNow()
{
    m_rebuildPending = false;
    // Read before the old column is replaced, to be put back at the end; otherwise each change of
    // data could throw the reader back to the top.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // Has no parent until setWidget() below takes ownership of it.
    auto *column = new QWidget;
    column->setObjectName(u"dashboardColumn"_s);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    // A builder may return null to leave its card out, and then its gap is left out too. The
    // layout gives each added card to the column, which owns it from then on.
    const auto add = [layout](QWidget *card, int gapAfter) {
        if (!card)
            return;
        layout->addWidget(card);
        layout->addSpacing(gapAfter);
    };
    add(_buildSessionInfoCard(), 24);
    add(_buildCashBalanceCard(), 24);
    add(_buildOwnerTransactionsCard(ownerMovements()), 24);
    add(_buildPeriodHeader(), 16);
    add(_buildSalesCard(periodList(m_sales.get())), 24);
    add(_buildClientPaymentsCard(periodList(m_clients.get())), 24);
    add(_buildInstallmentPaymentsCard(periodList(m_installments.get())), 24);
    add(_buildSupplierPaymentsCard(periodList(m_suppliers.get())), 24);
    add(_buildExpensesCard(periodList(m_expenses.get())), 24);
    add(_buildReturnsCard(periodList(m_refunds.get())), 24);
    add(_buildOnlineSalesCard(), 32);
    layout->addStretch();
    m_column = column;
    // QScrollArea deletes the widget it held before, so pointers to cards of the earlier column
    // dangle from here on.
    m_scroll->setWidget(column);
    // The scroll bar limits the value to its range: a column that has become shorter ends up
    // scrolled to its end.
    m_scroll->verticalScrollBar()->setValue(scrolled);
    Q_EMIT rebuilt();
}

// Searches the current column at any depth, so it finds inner widgets by name as well as cards.
// The pointer holds only until the next rebuild; ask again after rebuilt().
QWidget *DashboardSummaryTab::card(const QString &name) const
{
    return m_column ? m_column->findChild<QWidget *>(name) : nullptr;
}

// ---- formats and figures ----

QString DashboardSummaryTab::_formatCurrency(double amount)
{
    return number_text::wholeGrouped(std::isfinite(amount) ? amount : 0.0);
}

QString DashboardSummaryTab::_formatDate(const Timestamp &time)
{
    return ShopDateUtils::toIraqTime(time.toDateTime()).toString(u"yyyy-MM-dd HH:mm"_s);
}

// Maps each entry's type to one Arabic name and joins the distinct names in order of first
// appearance. Types "Card", "cash" and a missing one give "بطاقة, نقدي": the missing type counts
// as cash and merges with the second. An unknown type keeps its own spelling, while an empty list
// reads "غير محدد".
QString DashboardSummaryTab::_getPaymentMethodsText(const QList<QVariantMap> &paymentMethods)
{
    if (paymentMethods.isEmpty())
        return u"غير محدد"_s;
    QStringList names;
    for (const QVariantMap &entry : paymentMethods) {
        // A null from JSON can arrive as a valid variant that is null, so both states are tested.
        const QVariant type = entry.value(u"type"_s);
        const QString written = type.isValid() && !type.isNull() ? type.toString() : u"نقدي"_s;
        const QString lower = written.toLower();
        QString name = written;
        if (lower == u"cash"_s || lower == u"نقدي"_s)
            name = u"نقدي"_s;
        else if (lower == u"card"_s || lower == u"بطاقة"_s)
            name = u"بطاقة"_s;
        else if (lower == u"credit"_s || lower == u"آجل"_s)
            name = u"آجل"_s;
        // Compared after the mapping, so "cash" and "نقدي" count as one method.
        if (!names.contains(name))
            names.append(name);
    }
    // A type that is present but empty leaves an empty name. It is dropped here, and if nothing
    // else remains the text falls back to cash.
    names.removeAll(QString());
    return names.isEmpty() ? u"نقدي"_s : names.join(u", "_s);
}

// The document id decides first: without one the client is unspecified, even when a reason is
// given. Then comes the reason, less its "دفعة من العميل: " prefix, and last the start of the id.
QString DashboardSummaryTab::clientLabel(const CashMovement &movement)
{
    if (!movement.relatedDocumentId || movement.relatedDocumentId->isEmpty())
        return u"عميل غير محدد"_s;
    const QString reason = movement.reason.value_or(QString());
    if (!reason.isEmpty()) {
        // The test looks for the words without the colon, but the removal needs the colon and
        // space. A reason that has the words alone is shown unchanged.
        if (reason.contains(u"دفعة من العميل"_s))
            return QString(reason).remove(u"دفعة من العميل: "_s);
        return reason;
    }
    // Eight characters of the id are shown: "a1b2c3d4e5" becomes "a1b2c3d4...".
    return u"عميل رقم: "_s + movement.relatedDocumentId->left(8) + u"..."_s;
}

// Falls back in steps: the whole id of the sale that was read, then the first six characters of
// the movement's document id, then a title with no number.
QString DashboardSummaryTab::saleDetailTitle(const CashMovement &movement, const std::optional<Sale> &sale)
{
    if (sale && sale->id && !sale->id->isEmpty())
        return u"بيع #"_s + *sale->id;
    if (movement.relatedDocumentId && !movement.relatedDocumentId->isEmpty())
        return u"بيع نقدي #"_s + movement.relatedDocumentId->left(6);
    return u"بيع نقدي"_s;
}

// Adds the amounts with their stored signs, so 5000 and -2000 give 3000; ownerFigures() and
// refundFigures() use sizes for outgoing money instead. Amounts that are not finite are skipped,
// since a single NaN would turn the whole sum into NaN.
double DashboardSummaryTab::sumOf(const QList<CashMovement> &movements, std::optional<CashMovementType> only)
{
    double sum = 0;
    for (const CashMovement &m : movements) {
        if ((!only || m.type == *only) && std::isfinite(m.amountInPrimaryCurrency))
            sum += m.amountInPrimaryCurrency;
    }
    return sum;
}

// Withdrawals count by size, whichever sign they are stored with, while deposits keep their sign.
// A deposit of 50000 and a cash out of -20000 give deposits 50000, withdrawals 20000 and net
// 30000. Other types are ignored, so an unfiltered list gives the same figures.
DashboardSummaryTab::OwnerFigures DashboardSummaryTab::ownerFigures(const QList<CashMovement> &movements)
{
    using T = CashMovementType;
    OwnerFigures f;
    for (const CashMovement &m : movements) {
        if (!std::isfinite(m.amountInPrimaryCurrency))
            continue;
        if (m.type == T::ownerDeposit || m.type == T::cashIn)
            f.deposits += m.amountInPrimaryCurrency;
        else if (m.type == T::ownerWithdrawal || m.type == T::cashOut)
            f.withdrawals += std::abs(m.amountInPrimaryCurrency);
    }
    f.net = f.deposits - f.withdrawals;
    return f;
}

// Keeps refunds paid in cash apart from those returned to a card, both as sizes: -15000 in cash
// and -4000 to a card give cash 15000 and card 4000.
DashboardSummaryTab::RefundFigures DashboardSummaryTab::refundFigures(const QList<CashMovement> &movements)
{
    RefundFigures f;
    for (const CashMovement &m : movements) {
        if (!std::isfinite(m.amountInPrimaryCurrency))
            continue;
        if (m.type == CashMovementType::refundPayment)
            f.cash += std::abs(m.amountInPrimaryCurrency);
        else if (m.type == CashMovementType::refundToCard)
            f.card += std::abs(m.amountInPrimaryCurrency);
    }
    return f;
}

DashboardSummaryTab::ExpectedCash DashboardSummaryTab::expectedCash(const CashDrawerSession &session)
{
    // The close computes the same figure: it is the one the cashier counts against.
    const CashDrawerSession closed = CashDrawerRepository::closedCopy(session, QString(), session.openedAt,
                                                                      std::nullopt, std::nullopt);
    // A figure that the closed copy leaves unset counts as 0. The session passed in is not
    // changed.
    return {closed.expectedCashIqd.value_or(0), closed.expectedCashUsd.value_or(0)};
}

// ---- building blocks ----

QWidget *DashboardSummaryTab::cardFrame(const QString &name, const QString &icon, const QString &title,
                                        QWidget *trailing, QVBoxLayout *&body) const
{
    // Has no parent yet; the column's layout takes it over in rebuildNow(). `body` is handed back
    // so the caller can add its content below the title row.
    auto *frame = new QFrame;
    frame->setObjectName(name);
    frame->setProperty("kitRole", u"dashboardCard"_s);
    // The selector names this one frame because QLabel is itself a QFrame: a plain QFrame rule
    // would draw the border around the labels inside as well.
    frame->setStyleSheet(u"QFrame#%1 { background: #FFFFFF; border: 1px solid #E0E0E0; border-radius: 12px; }"_s.arg(name));
    body = new QVBoxLayout(frame);
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *iconLabel = new QLabel(frame);
    iconLabel->setPixmap(MaterialIcons::icon(icon, QColor(0x19, 0x76, 0xD2), 22).pixmap(22, 22));
    header->addWidget(iconLabel);
    QLabel *titleLabel = plainTextLabel(title, frame);
    titleLabel->setObjectName(u"cardTitle"_s);
    titleLabel->setStyleSheet(u"font-size: 16px; font-weight: 700; color: #212121; border: none;"_s);
    // The stretch gives the title the spare width and so pushes the trailing widget to the far
    // end.
    header->addWidget(titleLabel, 1);
    if (trailing) {
        trailing->setParent(frame);
        header->addWidget(trailing);
    }
    body->addLayout(header);
    return frame;
}

// The background is the text colour at alpha 36 of 255, about 14 %, written as "#aarrggbb". For
// kGreen that is "#242e7d32" behind "#2e7d32". The alpha of the colour passed in is ignored.
QWidget *DashboardSummaryTab::pill(const QString &text, const QColor &color)
{
    QLabel *label = plainTextLabel(text);
    label->setObjectName(u"pill"_s);
    label->setStyleSheet(u"background: %1; color: %2; border-radius: 10px; padding: 2px 10px; font-size: 12px;"
                         " font-weight: 600; border: none;"_s.arg(QColor(color.red(), color.green(), color.blue(), 36).name(QColor::HexArgb),
                                                                   colourCss(color)));
    return label;
}

QWidget *DashboardSummaryTab::_buildDetailRow(const QString &label, const QString &value, const QColor &color)
{
    auto *row = new QWidget;
    row->setObjectName(u"detailRow"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    QLabel *name = plainTextLabel(label, row);
    name->setStyleSheet(u"color: #424242; font-size: 14px; border: none;"_s);
    QLabel *shown = plainTextLabel(value, row);
    shown->setObjectName(u"detailValue"_s);
    // The values of these rows share one object name, so the label is kept as a property to tell
    // them apart; the colour is kept too, so it can be read without parsing the style sheet.
    shown->setProperty("rowLabel", label);
    shown->setProperty("valueColor", colourCss(color));
    shown->setStyleSheet(u"color: %1; font-size: 15px; font-weight: 700; border: none;"_s.arg(colourCss(color)));
    layout->addWidget(name, 1);
    layout->addWidget(shown);
    return row;
}

QWidget *DashboardSummaryTab::_buildInfoItem(const QString &label, const QString &value, const QString &icon)
{
    auto *row = new QWidget;
    row->setObjectName(u"infoItem"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(6);
    auto *iconLabel = new QLabel(row);
    iconLabel->setPixmap(MaterialIcons::icon(icon, QColor(0x9E, 0x9E, 0x9E), 16).pixmap(16, 16));
    layout->addWidget(iconLabel);
    QLabel *name = plainTextLabel(label + u": "_s, row);
    name->setStyleSheet(u"font-weight: 700; color: #424242; border: none;"_s);
    layout->addWidget(name);
    QLabel *shown = plainTextLabel(value, row);
    shown->setObjectName(u"infoValue"_s);
    shown->setProperty("rowLabel", label);
    shown->setStyleSheet(u"color: #212121; border: none;"_s);
    // Ignoring the width hint keeps a long value from widening the card; the label takes just the
    // width that the stretch leaves it.
    shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(shown, 1);
    return row;
}

// A quieter row than _buildDetailRow(), with no value colour. Its value has the same object name
// and rowLabel property, so a search for "detailValue" finds both kinds.
QWidget *DashboardSummaryTab::_buildSaleDetailRow(const QString &label, const QString &value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 1, 0, 1);
    QLabel *name = plainTextLabel(label, row);
    name->setStyleSheet(u"color: #757575; border: none;"_s);
    QLabel *shown = plainTextLabel(value, row);
    shown->setObjectName(u"detailValue"_s);
    shown->setProperty("rowLabel", label);
    shown->setStyleSheet(u"border: none;"_s);
    layout->addWidget(name, 1);
    layout->addWidget(shown);
    return row;
}

QWidget *DashboardSummaryTab::divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    // The height limit keeps a layout with spare room from stretching the line.
    line->setStyleSheet(u"color: #E0E0E0; background: #E0E0E0; max-height: 1px; border: none;"_s);
    return line;
}

QWidget *DashboardSummaryTab::detailsButton(const QString &objectName, const QColor &color,
                                            std::function<void()> open) const
{
    auto *button = new QPushButton(MaterialIcons::icon(u"receipt"_s, color, 18), u"عرض التفاصيل"_s);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    // Inside a dialog a push button is auto-default, and Enter could then press it and open the
    // details.
    button->setAutoDefault(false);
    // Both uses of %1, text and border, are filled by the single arg() call.
    button->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: 1px solid %1; border-radius: 8px;"
                          " padding: 6px 14px; font-weight: 600; }"_s.arg(colourCss(color)));
    // The connection keeps its own copy of `open`, so whatever it captures must stay valid as long
    // as the button can be clicked. It must not be empty: calling an empty std::function throws.
    connect(button, &QPushButton::clicked, this, [open] { open(); });
    return button;
}

// Shown in place of rows when there is nothing to list. An empty icon name leaves the text alone,
// without a blank space above it.
QWidget *DashboardSummaryTab::emptyText(const QString &icon, const QString &text)
{
    auto *box = new QWidget;
    box->setObjectName(u"emptyText"_s);
    auto *layout = new QVBoxLayout(box);
    layout->setAlignment(Qt::AlignHCenter);
    if (!icon.isEmpty()) {
        auto *iconLabel = new QLabel(box);
        iconLabel->setPixmap(MaterialIcons::icon(icon, QColor(0xBD, 0xBD, 0xBD), 36).pixmap(36, 36));
        iconLabel->setAlignment(Qt::AlignHCenter);
        layout->addWidget(iconLabel);
    }
    QLabel *label = plainTextLabel(text, box);
    label->setObjectName(u"emptyLabel"_s);
    label->setAlignment(Qt::AlignHCenter);
    label->setStyleSheet(u"color: #9E9E9E; border: none;"_s);
    layout->addWidget(label);
    return box;
}

} // namespace norvale
