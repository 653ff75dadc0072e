/*
 * Builds the sales tax report page and keeps it in step with its controller. The screen shows a
 * spinner until the shop is known, then reads that shop's controller, wires its load methods into
 * callbacks for the view, and puts the view behind a feature gate with a locked page as the
 * alternative. Data comes back one way: a callback starts a load, the controller signals a state
 * change, and the view redraws itself from the whole state. The view adds tax, installment,
 * payment and daily cards to the frame its base class provides, and each redraw decides which of
 * them show. Tile labels and their figures are matched by position, so the lists that define them
 * must change together.
 */
#include "features/reports/presentation/tax_report/tax_report_screen.h"

#include "features/reports/presentation/_shared/report_first_load.h"
#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/application/tax_report_controller.h"
#include "features/reports/presentation/_shared/report_data_notice.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/loading_spinner.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Kept as text because the colours are spliced into style sheets; the day table wraps the same
// strings in QColor.
const QString kBlue = u"#1565C0"_s;
const QString kGreen = u"#2E7D32"_s;
const QString kOrange = u"#EF6C00"_s;
const QString kIndigo = u"#3949AB"_s;
const QString kRed = u"#C62828"_s;
const QString kPurple = u"#6A1B9A"_s;

// "#,###": grouped thousands, Western digits.
QString countText(int n)
{
    // The C locale leaves out group separators by default, so its number options are reset to
    // bring them back: 1234567 becomes "1,234,567" whatever the system locale is.
    QLocale western = QLocale::c();
    western.setNumberOptions(QLocale::DefaultNumberOptions);
    return western.toString(n);
}

QString dayText(QDate day)
{
    // The fixed pattern pads month and day to two digits, so the dates in the table keep one
    // width.
    return day.toString(u"yyyy/MM/dd"_s);
}

AnalysisReportView::Look taxLook()
{
    AnalysisReportView::Look look;
    look.name = u"tax"_s;
    look.colour = kBlue;
    look.title = TaxReportView::kTitle;
    look.nothingText = TaxReportView::kNothing;
    look.emptyIcon = u"🧾"_s;
    look.emptyActionText = u"تحديث"_s;
    look.bannerIcon = u"🧾"_s;
    look.summaryHeading = u"📊 ملخص المبيعات"_s;
    // Six tiles in the order in which setState lists their values: gross, net, invoice count,
    // cash, credit, card. Moving a tile here without moving its value there would put a figure
    // under the wrong label.
    look.tiles = {{u"إجمالي المبيعات (قبل الخصم)"_s, u"💰"_s, kGreen}, {u"صافي المبيعات (بعد الخصم)"_s, u"🏦"_s, kBlue},
                  {u"عدد الفواتير"_s, u"🧾"_s, kOrange},                 {u"نقدي"_s, u"💵"_s, kGreen},
                  {u"آجل / دين"_s, u"📒"_s, kOrange},                     {u"شبكة / بطاقة"_s, u"💳"_s, kIndigo}};
    look.wideColumns = 3;
    look.productsTitle = u"توزيع المبيعات بالفئات"_s;
    // The three columns follow the fields of the rows setState builds from the categories: name,
    // sales, number of transactions.
    look.productsHeaders = {u"الفئة"_s, u"المبيعات"_s, u"الفواتير"_s};
    look.productsColour = kGreen;
    look.productsWidths = {3, 2, 1};
    return look;
}

QFrame *card(const QString &name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    // The selector is tied to the object name, so the background and rounding stay on the frame
    // and are not inherited by the labels inside it.
    frame->setStyleSheet(u"#%1 { background: white; border-radius: 12px; }"_s.arg(name));
    return frame;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(u"font-weight: bold; font-size: 15px;"_s);
    return label;
}

} // namespace

// The frame's services go to the base class as an lvalue and the month loader is copied from them,
// so services.frame is still whole when that copy is made. Only the quarter loader, which nothing
// else here reads, is moved out. The cards are built once, without figures; setState fills them.
TaxReportView::TaxReportView(TaxServices services, QWidget *parent)
    : AnalysisReportView(taxLook(), services.frame, parent), m_loadThisMonth(services.frame.loadThisMonth),
      m_loadThisQuarter(std::move(services.loadThisQuarter))
{
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(u"taxPeriodMenu"_s);
    m_menuButton->setText(u"⋮"_s);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
    // Parented to the button because setMenu does not take ownership of the menu.
    auto *menu = new QMenu(m_menuButton);
    m_month = menu->addAction(u"هذا الشهر"_s);
    m_month->setData(u"month"_s);
    m_quarter = menu->addAction(u"هذا الربع"_s);
    m_quarter->setData(u"quarter"_s);
    // The menu loads a period without moving the chips' highlight.
    connect(m_month, &QAction::triggered, this, [this] {
        // Calling an empty std::function throws, so a view built without this loader simply
        // ignores the menu entry.
        if (m_loadThisMonth)
            m_loadThisMonth();
    });
    connect(m_quarter, &QAction::triggered, this, [this] {
        if (m_loadThisQuarter)
            m_loadThisQuarter();
    });
    m_menuButton->setMenu(menu);
    addBarAction(m_menuButton);

    m_notice = new ReportDataNotice(reportContent());
    // Stays hidden until a report arrives whose fromThisMachineOnly flag is set.
    m_notice->hide();
    addLeadingCard(m_notice);

    // The tax the period's sales carried and the tax their refunds gave back, in one row.
    m_taxCard = new QWidget(reportContent());
    m_taxCard->setObjectName(u"taxTaxTiles"_s);
    auto *taxRow = new QGridLayout(m_taxCard);
    taxRow->setContentsMargins(0, 0, 0, 0);
    taxRow->setSpacing(10);
    // Collected, refunded, net: the same order as the taxFigures array in setState.
    const QList<Tile> taxTiles{{u"الضريبة المحصلة"_s, u"🏛"_s, kPurple},
                               {u"ضريبة المرتجعات"_s, u"↩"_s, kRed},
                               {u"صافي الضريبة"_s, u"⚖"_s, kPurple}};
    int column = 0;
    for (const Tile &tile : taxTiles) {
        QFrame *tileCard = card(u"taxTaxTile"_s, m_taxCard);
        // Setting a style sheet replaces the one card() applied, so the background and radius are
        // repeated here along with the added border.
        tileCard->setStyleSheet(u"#taxTaxTile { background: white; border-radius: 12px; border: 1px solid #E1BEE7; }"_s);
        tileCard->setMinimumHeight(84);
        auto *tileColumn = new QVBoxLayout(tileCard);
        tileColumn->setContentsMargins(12, 10, 12, 10);
        auto *label = new QLabel(tile.icon + u"  "_s + tile.label, tileCard);
        label->setWordWrap(true);
        label->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(tile.colour));
        auto *value = new QLabel(tileCard);
        value->setStyleSheet(u"font-weight: bold; font-size: 17px; color: %1;"_s.arg(tile.colour));
        // Without AlignAbsolute, Qt mirrors AlignRight to the left edge in a right-to-left layout;
        // with it the figure stays on the physical right.
        value->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        tileColumn->addWidget(label);
        tileColumn->addWidget(value);
        taxRow->addWidget(tileCard, 0, column++);
        // The position in this list is what ties a label to its figure when setState writes the
        // values.
        m_taxValues.append(value);
    }
    addCard(m_taxCard);

    m_installments = card(u"taxInstallments"_s, reportContent());
    m_installments->setStyleSheet(u"#taxInstallments { background: #E8F5E9; border-radius: 12px; }"_s);
    auto *installmentColumn = new QVBoxLayout(m_installments);
    installmentColumn->setContentsMargins(12, 12, 12, 12);
    auto *installmentTitle = heading(u"مدفوعات الأقساط (لا تخضع للضريبة مرة ثانية)"_s, m_installments);
    installmentTitle->setWordWrap(true);
    installmentColumn->addWidget(installmentTitle);
    m_installmentLine = new QLabel(m_installments);
    m_installmentLine->setStyleSheet(u"color: %1; font-weight: bold; font-size: 15px;"_s.arg(kGreen));
    installmentColumn->addWidget(m_installmentLine);
    auto *footnote = new QLabel(u"الضريبة احتُسبت على البيع الأصلي عند إصداره."_s, m_installments);
    footnote->setWordWrap(true);
    footnote->setStyleSheet(u"color: #616161; font-size: 12px;"_s);
    installmentColumn->addWidget(footnote);
    addCard(m_installments);

    m_paymentCard = card(u"taxPayments"_s, reportContent());
    auto *paymentColumn = new QVBoxLayout(m_paymentCard);
    paymentColumn->setContentsMargins(12, 12, 12, 12);
    paymentColumn->addWidget(heading(u"💳 توزيع طرق الدفع"_s, m_paymentCard));
    // The rows have a layout of their own, so fillPayments can empty it on each redraw without
    // removing the heading above.
    m_paymentRowsLayout = new QVBoxLayout;
    m_paymentRowsLayout->setSpacing(10);
    paymentColumn->addLayout(m_paymentRowsLayout);
    addCard(m_paymentCard);

    m_dayCard = card(u"taxDays"_s, reportContent());
    auto *dayColumn = new QVBoxLayout(m_dayCard);
    dayColumn->setContentsMargins(12, 12, 12, 12);
    dayColumn->addWidget(heading(u"التفاصيل اليومية"_s, m_dayCard));
    m_days = new QTableWidget(0, 4, m_dayCard);
    m_days->setObjectName(u"taxDayTable"_s);
    m_days->setHorizontalHeaderLabels({u"التاريخ"_s, u"الفواتير"_s, u"المبيعات"_s, u"المرتجعات"_s});
    m_days->verticalHeader()->hide();
    m_days->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_days->setSelectionMode(QAbstractItemView::NoSelection);
    // Wide enough for its figures: on a narrow window it scrolls sideways.
    m_days->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Stretched sections do not shrink below this, so the four columns need at least 440 pixels
    // before sideways scrolling starts.
    m_days->horizontalHeader()->setMinimumSectionSize(110);
    m_days->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_days->setStyleSheet(u"QHeaderView::section { background: #F5F5F5; border: none; padding: 6px; }"_s);
    dayColumn->addWidget(m_days);
    addTrailingCard(m_dayCard);
}

// Redraws the view from one complete state. Without a report to show, it only switches the page
// and leaves the cards with their earlier contents, which is why the card accessors also check
// which content is on show.
void TaxReportView::setState(const TaxReportState &state)
{
    // Loading wins over an error, and an error over a missing report. A reload that still carries
    // the previous report therefore shows the skeleton, and the empty page appears only when
    // nothing is loading, nothing failed and there is no report.
    if (state.isLoading || state.errorMessage || !state.report) {
        if (state.errorMessage)
            setErrorText(*state.errorMessage);
        showContent(state.isLoading ? Content::skeleton : state.errorMessage ? Content::error : Content::empty,
                    state.startDate, state.endDate);
        return;
    }
    const TaxReportModel &report = *state.report;
    const TaxSummary &s = report.summary;
    m_notice->setVisible(report.fromThisMachineOnly);

    // A shop with a zero tax rate gets no tax tiles, and their texts are cleared so no figures
    // from an earlier report linger in the hidden labels.
    const bool taxed = report.taxRate > 0;
    m_taxCard->setVisible(taxed);
    const double taxFigures[] = {s.taxCollected, s.taxRefunded, s.netTax};
    // The loop runs over the labels, not the figures, so taxFigures must have an entry for every
    // tax tile.
    for (qsizetype i = 0; i < m_taxValues.size(); ++i)
        m_taxValues[i]->setText(taxed ? IraqiFormatter::formatIqd(taxFigures[i]) : QString());

    // Installment payments stand in a note of their own and are not added to the tax figures here;
    // with a count of zero the note is hidden.
    m_installments->setVisible(state.installmentPaymentCount > 0);
    m_installmentLine->setText(IraqiFormatter::formatIqd(state.totalInstallmentPaymentsInPrimaryCurrency) + u" • "_s
                               + QString::number(state.installmentPaymentCount) + u" دفعة"_s);
    fillPayments(s);
    fillDays(report.dailyBreakdown);

    QList<ProductRow> categories;
    // Takes the first kCategoryRows entries in the order the report gives them; a shorter list is
    // used whole.
    for (const TaxByCategory &c : report.categories.mid(0, kCategoryRows))
        categories.append({c.categoryName, c.sales, c.transactionCount});
    // The figures are handed over before the switch to the report content below, so the page is
    // already filled when it is selected.
    showReport(state.startDate, state.endDate,
               countText(s.invoiceCount) + u" فاتورة • "_s + IraqiFormatter::formatIqd(s.grossSales),
               {IraqiFormatter::formatIqd(s.grossSales), IraqiFormatter::formatIqd(s.netSales), countText(s.invoiceCount),
                IraqiFormatter::formatIqd(s.cashSales), IraqiFormatter::formatIqd(s.creditSales),
                IraqiFormatter::formatIqd(s.cardSales)},
               categories);
    showContent(Content::report, state.startDate, state.endDate);
}

// Rebuilds the payment rows from scratch, on screen and in m_paymentRows, so that both describe
// the same summary.
void TaxReportView::fillPayments(const TaxSummary &s)
{
    // Taking an item out of a layout hands it to the caller, and deleting the item does not delete
    // its widget, so both are deleted. The labels and the bar go with the row widget, their
    // parent.
    while (QLayoutItem *item = m_paymentRowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_paymentRows.clear();
    // Only net sales of exactly zero hide the card. A negative net, as when refunds exceed sales,
    // still lists the amounts.
    m_paymentCard->setVisible(s.netSales != 0);
    if (s.netSales == 0)
        return;
    const std::tuple<QString, double, QString> rows[] = {
        {u"نقدي"_s, s.cashSales, kGreen}, {u"آجل / دين"_s, s.creditSales, kOrange}, {u"شبكة / بطاقة"_s, s.cardSales, kIndigo}};
    for (const auto &[label, amount, colour] : rows) {
        // Shares are taken of net sales: 50,000 of 200,000 gives 25.0. A negative net gives 0 for
        // every row instead of percentages with a reversed sign.
        const double share = s.netSales > 0 ? amount / s.netSales * 100 : 0;
        auto *rowWidget = new QWidget(m_paymentCard);
        auto *rowColumn = new QVBoxLayout(rowWidget);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        auto *line = new QHBoxLayout;
        auto *name = new QLabel(label, rowWidget);
        name->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(colour));
        const QString percent = QString::number(share, 'f', 1) + u"%"_s;
        // The plain form, without the direction marks added to the label below, is the one kept in
        // m_paymentRows.
        const QString figure = IraqiFormatter::formatIqd(amount) + u"   ("_s + percent + u")"_s;
        // The share isolated left to right, so "57.1%" is not turned into "%57.1" on the Arabic line.
        auto *value = new QLabel(IraqiFormatter::formatIqd(amount) + u"   ("_s + QChar(0x2066) + percent + QChar(0x2069)
                                     + u")"_s,
                                 rowWidget);
        value->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(colour));
        line->addWidget(name);
        line->addStretch(1);
        line->addWidget(value);
        rowColumn->addLayout(line);
        auto *bar = new QProgressBar(rowWidget);
        // A range of 1000 lets the bar move in tenths of a percent.
        bar->setRange(0, 1000);
        // Only the bar is clamped, not the text. A share of 57.14 sets 571, while one of 120 fills
        // the bar at 1000 and still reads "120.0%".
        bar->setValue(static_cast<int>(std::clamp(share, 0.0, 100.0) * 10));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        bar->setStyleSheet(u"QProgressBar { background: #EEEEEE; border: none; border-radius: 3px; }"
                           u"QProgressBar::chunk { background: %1; border-radius: 3px; }"_s.arg(colour));
        rowColumn->addWidget(bar);
        m_paymentRowsLayout->addWidget(rowWidget);
        m_paymentRows.append({label, figure});
    }
}

void TaxReportView::fillDays(const QList<DailyTaxSummary> &days)
{
    // A period without daily rows hides the whole card, heading included.
    m_dayCard->setVisible(!days.isEmpty());
    const QList<DailyTaxSummary> shown = days.mid(0, kDayRows);
    // The row count must be set before setItem, which needs an existing row. Shrinking it drops
    // surplus rows from the previous report, and setItem deletes the item it replaces.
    m_days->setRowCount(static_cast<int>(shown.size()));
    int row = 0;
    for (const DailyTaxSummary &d : shown) {
        auto *date = new QTableWidgetItem(dayText(d.date));
        auto *count = new QTableWidgetItem(QString::number(d.transactionCount));
        auto *sales = new QTableWidgetItem(IraqiFormatter::formatIqd(d.sales));
        sales->setForeground(QColor(kGreen));
        // Days without returns show a grey dash instead of a zero amount, so the red figures stand
        // out.
        auto *returns = new QTableWidgetItem(d.returns > 0 ? IraqiFormatter::formatIqd(d.returns) : u"—"_s);
        returns->setForeground(QColor(d.returns > 0 ? kRed : u"#9E9E9E"_s));
        for (QTableWidgetItem *item : {date, count, sales, returns})
            item->setTextAlignment(Qt::AlignCenter);
        m_days->setItem(row, 0, date);
        m_days->setItem(row, 1, count);
        m_days->setItem(row, 2, sales);
        m_days->setItem(row, 3, returns);
        ++row;
    }
    // Fixes the table's height to its contents so that it needs no vertical scrolling of its own.
    // With a header of 30, three rows of 30 and a scroll bar of 14, the height is 30 + 4 + 90 + 14
    // = 138. The scroll bar's height is reserved even when the columns fit.
    int height = m_days->horizontalHeader()->sizeHint().height() + 4;
    for (int r = 0; r < row; ++r)
        height += m_days->rowHeight(r);
    m_days->setFixedHeight(height + m_days->horizontalScrollBar()->sizeHint().height());
}

// Null unless the report is on show and the card was not hidden by the last redraw. isHidden is
// used because it reflects the card's own setVisible call, whereas isVisible would also be false
// while a parent window is not shown. The accessors below follow the same pattern.
QWidget *TaxReportView::taxCard() const
{
    return content() == Content::report && !m_taxCard->isHidden() ? m_taxCard : nullptr;
}

QWidget *TaxReportView::installmentNote() const
{
    return content() == Content::report && !m_installments->isHidden() ? m_installments : nullptr;
}

QWidget *TaxReportView::paymentCard() const
{
    return content() == Content::report && !m_paymentCard->isHidden() ? m_paymentCard : nullptr;
}

// Also null for a report with no daily rows, since fillDays hides the card that holds the table.
QTableWidget *TaxReportView::dayTable() const
{
    return content() == Content::report && !m_dayCard->isHidden() ? m_days : nullptr;
}

ReportDataNotice *TaxReportView::dataNotice() const
{
    return content() == Content::report && !m_notice->isHidden() ? m_notice : nullptr;
}

QStringList TaxReportView::taxTileValues() const
{
    // Goes through taxCard(), so the list is empty both for an untaxed shop and while another
    // content is on show.
    QStringList out;
    if (!taxCard())
        return out;
    for (const QLabel *value : m_taxValues)
        out << value->text();
    return out;
}

namespace {

// The page a shop without tax tracking sees: the report's bar over the lock.
QWidget *lockedPage()
{
    // Made without a parent; build passes it straight to the feature gate.
    auto *page = new QWidget;
    page->setObjectName(u"taxLockedPage"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QFrame(page);
    bar->setObjectName(u"taxLockedBar"_s);
    bar->setStyleSheet(u"#taxLockedBar { background: %1; } #taxLockedBar QLabel { color: white; font-weight: bold;"
                       u" font-size: 16px; }"_s.arg(kBlue));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    // Room for the navigator's back button, as on the report's own bar.
    barRow->addSpacing(40);
    barRow->addWidget(new QLabel(TaxReportView::kTitle, bar), 1);
    column->addWidget(bar);
    column->addWidget(new FriendlyEmptyState({u"🔒"_s, TaxReportScreen::kLockedTitle, TaxReportScreen::kLockedMessage, {},
                                              {}, false},
                                             page),
                      1);
    return page;
}

} // namespace

TaxReportScreen::TaxReportScreen(ProviderContainer &container, AppAccess access, QWidget *parent)
    : QWidget(parent), m_container(container), m_access(access)
{
    setObjectName(u"taxReportScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Holds the layout's place until build swaps it for the gate.
    m_waiting = new QWidget(this);
    auto *waitingColumn = new QVBoxLayout(m_waiting);
    waitingColumn->addWidget(new LoadingSpinner(m_waiting), 0, Qt::AlignCenter);
    column->addWidget(m_waiting);
    // The predicate tells whether build has already run, since that is where m_view gets set.
    buildOnceShopKnown(this, m_access.shop, [this] { return m_view != nullptr; },
                       [this](const QString &shopId) { build(shopId); });
}

// Sets up the page for one shop. The order matters: the controller is read first, the view gets
// its callbacks and current state, the signal is connected, and only then is the first load
// queued.
void TaxReportScreen::build(const QString &shopId)
{
    m_controller = m_container.read(taxReportControllerProvider, shopId);
    // The callbacks hold the controller weakly, so the view does not keep it alive; once it is
    // gone, pressing a chip or menu entry does nothing.
    const std::weak_ptr<TaxReportController> controller = m_controller;
    // Generic over the load so each callback only names the controller method to run; the text is
    // a label passed along with the detached task.
    const auto run = [controller](auto load, const QString &what) {
        if (const std::shared_ptr<TaxReportController> c = controller.lock())
            startDetached(load(*c), what);
    };
    TaxReportView::TaxServices services;
    services.frame.clock = m_container.read(clockProvider);
    services.frame.loadDays = [run](QDate first, QDate last) {
        run([first, last](TaxReportController &c) { return c.loadDays(first, last); }, u"tax report"_s);
    };
    services.frame.loadThisMonth = [run] {
        run([](TaxReportController &c) { return c.loadThisMonth(); }, u"tax report: this month"_s);
    };
    // A retry loads the period that failed, the state's.
    services.frame.retry = [run] {
        run([](TaxReportController &c) { return c.loadReport(); }, u"tax report: retry"_s);
    };
    services.loadThisQuarter = [run] {
        run([](TaxReportController &c) { return c.loadThisQuarter(); }, u"tax report: this quarter"_s);
    };
    m_view = new TaxReportView(std::move(services), nullptr);
    // The signal reports only later changes, so the state the controller already holds is drawn
    // once by hand.
    m_view->setState(m_controller->state());
    // The view is the connection's context object, so the connection ends when the view is
    // destroyed.
    connect(m_controller.get(), &TaxReportController::stateChanged, m_view, [this] {
        if (m_view && m_controller)
            m_view->setState(m_controller->state());
    });
    m_gate = new FeatureGate(m_access.shop, AppFeature::taxTracking, m_view, lockedPage(), false, nullptr);
    layout()->replaceWidget(m_waiting, m_gate);
    // replaceWidget takes the spinner page out of the layout but does not delete it.
    m_waiting->deleteLater();
    // This month's report once the page has been drawn: the chips open on it.
    QMetaObject::invokeMethod(this, [self = QPointer<TaxReportScreen>(this)] {
        // By the time this runs the signal connection is in place, so the changes this load makes
        // to the state reach the view. The guarded pointer covers a screen closed in the meantime.
        if (self && self->m_controller)
            startDetached(self->m_controller->loadThisMonth(), u"tax report: first load"_s);
    }, Qt::QueuedConnection);
}

} // namespace norvale
