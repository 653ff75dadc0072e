/*
 * Shows a shop's general ledger for a period as one collapsible card per account, with an account
 * filter, a balance check and an Excel export. A chosen period goes through setPeriod() and
 * reload() to the load service; the answer comes back separately as a state, and setState()
 * rebuilds the filter and the cards before redraw() picks the page. The state and the selected
 * account code are what the filter, the cards and the export draw from. The screen around the view
 * puts it behind an owner check and a feature gate and connects it to the ledger controller.
 */
#include "features/reports/presentation/general_ledger/general_ledger_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/application/general_ledger_controller.h"
#include "features/reports/presentation/_shared/report_freshness_banner.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/constrained_report_layout.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcLedgerScreen, "norvale.reports.ledger.screen")

namespace norvale {

namespace {

const QString kIqd = u"IQD"_s;

// The time is converted before it is formatted, so the printed day is the shop's day, not that of
// the zone the instant is held in. Day and month have no leading zero.
QString dayText(const Timestamp &at)
{
    return ShopDateUtils::toIraqTime(at.toDateTime()).toString(u"d/M/yyyy"_s);
}

QString dayText(const QDateTime &at)
{
    return ShopDateUtils::toIraqTime(at).toString(u"d/M/yyyy"_s);
}

QDate todayOf(const Clock &clock)
{
    return ShopDateUtils::iraqDate(clock.now().toDateTime());
}

// The common test for an account worth listing. The filter, the cards, the active count and the
// unfiltered export all use it; a different test in one of them would make the count disagree with
// the cards.
bool hasLines(const LedgerAccount &account)
{
    return !account.entries.isEmpty();
}

} // namespace

// ---- LedgerAccountModel ----------------------------------------------------------------------

LedgerAccountModel::LedgerAccountModel(LedgerAccount account, QObject *parent)
    : QAbstractTableModel(parent), m_account(std::move(account))
{
}

// The order fixes the column numbers used in data() and the six width shares in setExpanded(), so
// a new column means changing all three.
const QStringList &LedgerAccountModel::headers()
{
    static const QStringList names{u"التاريخ"_s, u"البيان"_s, u"مرجع"_s, u"مدين"_s, u"دائن"_s, u"الرصيد"_s};
    return names;
}

// For the debit and credit of single entries, where 0 or less means the other side was booked and
// becomes a dash. Totals and balances are formatted directly, so a zero or negative balance keeps
// its figure.
QString LedgerAccountModel::amountOrDash(double value)
{
    return value > 0 ? formatAmount(value, kIqd) : u"-"_s;
}

// One row more than the entries, for the totals: 5 entries give rows 0 to 4 and the totals in row
// 5. A valid parent gets 0, as a table has no child rows.
int LedgerAccountModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_account.entries.size()) + 1;
}

int LedgerAccountModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(headers().size());
}

// Other roles and the vertical header get an invalid value, which leaves the choice to the view.
QVariant LedgerAccountModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers().size())
        return headers().at(section);
    return {};
}

// Serves both kinds of row, the entries and the closing totals. Every access to an entry must stay
// behind the totals test, because the totals row's number equals the size of the list and at()
// would be out of range there.
QVariant LedgerAccountModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const bool totals = index.row() == m_account.entries.size();
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        if (totals) {
            switch (column) {
            case 1: return u"المجموع"_s;
            // The debit and credit totals are asked of the account, while the balance is the
            // account's own closing figure, not something added up from the rows.
            case 3: return formatAmount(m_account.totalDebits(), kIqd);
            case 4: return formatAmount(m_account.totalCredits(), kIqd);
            case 5: return formatAmount(m_account.closingBalance, kIqd);
            default: return QString();
            }
        }
        const LedgerEntry &e = m_account.entries.at(index.row());
        switch (column) {
        case 0: return dayText(e.date);
        case 1: return e.description;
        case 2: return e.reference;
        case 3: return amountOrDash(e.debit);
        case 4: return amountOrDash(e.credit);
        case 5: return formatAmount(e.runningBalance, kIqd);
        default: return {};
        }
    }
    // Debits above 0 are blue and credits above 0 red, the same values that get a figure instead
    // of a dash. The totals row keeps the default colour in both columns.
    if (role == Qt::ForegroundRole) {
        if (column == 2)
            return QColor(0x75, 0x75, 0x75);
        if (!totals && column == 3 && m_account.entries.at(index.row()).debit > 0)
            return QColor(0x15, 0x65, 0xC0);
        if (!totals && column == 4 && m_account.entries.at(index.row()).credit > 0)
            return QColor(0xC6, 0x28, 0x28);
        return {};
    }
    if (role == Qt::FontRole) {
        QFont font;
        // The reference is set smaller, a 9 point font becoming 7.65. Size and weight are decided
        // separately, so in the totals row this column is small and bold.
        if (column == 2)
            font.setPointSizeF(font.pointSizeF() * 0.85);
        if (totals || column == 5)
            font.setBold(true);
        return font;
    }
    if (role == Qt::BackgroundRole && totals)
        return QColor(0xF5, 0xF5, 0xF5);
    return {};
}

// ---- LedgerAccountCard -----------------------------------------------------------------------

QString LedgerAccountCard::typeLabel(const QString &type)
{
    if (type == u"asset"_s)
        return u"أصول"_s;
    if (type == u"liability"_s)
        return u"التزامات"_s;
    if (type == u"equity"_s)
        return u"حقوق ملكية"_s;
    if (type == u"revenue"_s)
        return u"إيرادات"_s;
    if (type == u"expense"_s)
        return u"مصروفات"_s;
    // An unknown type is shown as it came, so the account still gets a chip, in the fallback grey
    // of typeColour(). A new type needs an entry in both functions.
    return type;
}

QColor LedgerAccountCard::typeColour(const QString &type)
{
    if (type == u"asset"_s)
        return QColor(0x15, 0x65, 0xC0);
    if (type == u"liability"_s)
        return QColor(0xC6, 0x28, 0x28);
    if (type == u"equity"_s)
        return QColor(0x6A, 0x1B, 0x9A);
    if (type == u"revenue"_s)
        return QColor(0x2E, 0x7D, 0x32);
    if (type == u"expense"_s)
        return QColor(0xE6, 0x51, 0x00);
    return QColor(0x61, 0x61, 0x61);
}

// The account has been moved into the member, so the body must read m_account and not the emptied
// parameter. Only the header is built here; the table waits for setExpanded().
LedgerAccountCard::LedgerAccountCard(LedgerAccount account, QWidget *parent)
    : QFrame(parent), m_account(std::move(account)), m_header(new QPushButton(this)), m_balance(new QLabel(this))
{
    setObjectName(u"ledgerAccountCard"_s);
    setStyleSheet(u"#ledgerAccountCard { background:#FFFFFF; border:1px solid #E0E0E0; border-radius:10px; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    m_header->setObjectName(u"ledgerAccountHeader"_s);
    m_header->setFlat(true);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setMinimumHeight(56);
    m_header->setStyleSheet(u"QPushButton { border:none; text-align:right; background:transparent; }"_s);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(10);
    const QColor colour = typeColour(m_account.accountType);
    // The first two characters of the code stand in the round badge: 1100 shows 11. A shorter code
    // appears whole.
    auto *badge = new QLabel(m_account.accountCode.left(2), m_header);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(u"background:%1; color:white; border-radius:20px; font-weight:bold;"_s.arg(colour.name()));
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(m_account.accountName, m_header);
    name->setStyleSheet(u"font-weight:bold; font-size:15px;"_s);
    texts->addWidget(name);
    auto *sub = new QHBoxLayout;
    sub->setSpacing(8);
    auto *chip = new QLabel(typeLabel(m_account.accountType), m_header);
    // The chip's background is the type colour at alpha 30, so assets get #1e1565c0. HexArgb is
    // needed because the short name drops the alpha.
    chip->setStyleSheet(u"background:%1; color:%2; border-radius:8px; padding:1px 8px; font-size:12px;"_s
                            .arg(QColor(colour.red(), colour.green(), colour.blue(), 30).name(QColor::HexArgb),
                                 colour.name()));
    sub->addWidget(chip);
    m_balance->setText(balanceText());
    // A balance of exactly 0 counts as positive and is green; only a closing balance below 0 turns
    // red.
    m_balance->setStyleSheet(u"color:%1; font-size:13px;"_s.arg(m_account.closingBalance >= 0 ? u"#2E7D32"_s : u"#C62828"_s));
    sub->addWidget(m_balance);
    sub->addStretch(1);
    texts->addLayout(sub);
    row->addLayout(texts, 1);
    auto *count = new QLabel(QString::number(m_account.entries.size()) + u" قيد"_s, m_header);
    count->setObjectName(u"ledgerAccountCount"_s);
    count->setStyleSheet(u"color:#616161;"_s);
    row->addWidget(count);
    auto *arrow = new QLabel(m_header);
    arrow->setPixmap(MaterialIcons::icon(u"expand_more"_s, QColor(0x61, 0x61, 0x61), 22).pixmap(22, 22));
    row->addWidget(arrow);
    // The labels lie on top of the button, and this lets the mouse through to it, so the whole
    // header acts as one click target. It has to come after the row is built, since findChildren()
    // finds only the children that exist by then.
    for (QWidget *w : m_header->findChildren<QWidget *>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_header);
    connect(m_header, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
}

QString LedgerAccountCard::balanceText() const
{
    return u"الرصيد: "_s + formatAmount(m_account.closingBalance, kIqd);
}

// The table is built the first time the card opens and is then only hidden and shown, so a ledger
// with many accounts doesn't pay for tables nobody opens. It can't go stale, as the card's account
// never changes: a new state brings new cards.
void LedgerAccountCard::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    if (expanded && !m_table) {
        m_table = new QTableView(this);
        m_table->setObjectName(u"ledgerAccountTable"_s);
        // The model gets its own copy of the account and is a child of the table, so the two go
        // away together.
        m_table->setModel(new LedgerAccountModel(m_account, m_table));
        m_table->verticalHeader()->hide();
        m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // The fixed row height is also the 30 in the height calculation below; change them
        // together.
        m_table->verticalHeader()->setDefaultSectionSize(30);
        m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_table->setSelectionMode(QAbstractItemView::NoSelection);
        m_table->setWordWrap(false);
        m_table->setTextElideMode(Qt::ElideRight);
        m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // At least as wide as the window less its margins; the table scrolls sideways when the
        // card is narrower.
        const int width = std::max(640, (window() ? window()->width() : 0) - 32);
        // The shares add up to 1. In a window 1000 wide the base is 968, so the description column
        // gets 338 and the date column 125. The 640 minimum takes over in windows narrower than
        // 672.
        const QList<double> shares{0.13, 0.35, 0.12, 0.13, 0.13, 0.14};
        for (int c = 0; c < shares.size(); ++c)
            m_table->setColumnWidth(c, int(width * shares.at(c)));
        const int rows = int(m_account.entries.size()) + 1;
        // The header, the rows and the sideways scroll bar; longer accounts scroll inside.
        m_table->setFixedHeight(std::min(rows * 30 + 56, 480));
        layout()->addWidget(m_table);
    }
    if (m_table)
        m_table->setVisible(expanded);
}

// ---- GeneralLedgerView -----------------------------------------------------------------------

GeneralLedgerView::GeneralLedgerView(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"generalLedgerView"_s);
    setLayoutDirection(Qt::RightToLeft);
    // Set before any widget is made, because the chips take their first preset from it. The clock
    // is used without a check here and later, so the services must bring one; load and files may
    // be left empty.
    m_period = ReportDateRange::forPreset(ReportQuickRange::thisMonth, *m_services.clock);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *titleBar = new QWidget(this);
    auto *titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(16, 10, 16, 6);
    auto *title = new QLabel(kTitle, titleBar);
    title->setProperty("kitRole", u"sectionTitle"_s);
    titleRow->addWidget(title, 1);
    m_exportButton = new QPushButton(MaterialIcons::icon(u"download"_s, QColor(0x37, 0x47, 0x4F), 22), QString(), titleBar);
    m_exportButton->setObjectName(u"ledgerExportButton"_s);
    m_exportButton->setToolTip(u"تصدير"_s);
    m_exportButton->setFlat(true);
    titleRow->addWidget(m_exportButton);
    outer->addWidget(titleBar);
    connect(m_exportButton, &QPushButton::clicked, this, [this] { exportLedger(); });

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 4, 16, 12);
    column->setSpacing(8);

    m_chips = new ReportQuickRangeChips(
        m_period.preset,
        [this](const ReportDateRange &range) {
            setPeriod(range);
            reload();
        },
        true, *m_services.clock, body);
    column->addWidget(m_chips);

    auto *periodRow = new QHBoxLayout;
    auto *periodIcon = new QLabel(body);
    periodIcon->setPixmap(MaterialIcons::icon(u"date_range"_s, QColor(0x15, 0x65, 0xC0), 20).pixmap(20, 20));
    periodRow->addWidget(periodIcon);
    periodRow->addWidget(new QLabel(u"الفترة: "_s, body));
    m_periodButton = new QPushButton(body);
    m_periodButton->setObjectName(u"ledgerPeriodButton"_s);
    m_periodButton->setFlat(true);
    m_periodButton->setStyleSheet(u"QPushButton { color:#1565C0; text-align:right; }"_s);
    // The row decides the button's width and not its text, so a long period can't force the page
    // wider.
    m_periodButton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    periodRow->addWidget(m_periodButton, 1);
    column->addLayout(periodRow);
    connect(m_periodButton, &QPushButton::clicked, this, &GeneralLedgerView::openPicker);

    auto *quickRow = new QHBoxLayout;
    quickRow->setSpacing(6);
    // The number counts days up to and including today, with 0 for today alone. The last button
    // therefore means the latest 365 days, not the calendar year.
    const QList<std::pair<QString, int>> quick{{u"اليوم"_s, 0}, {u"7 أيام"_s, 7}, {u"30 يوم"_s, 30}, {u"السنة"_s, 365}};
    for (const auto &[label, days] : quick) {
        auto *button = new QPushButton(label, body);
        button->setObjectName(u"ledgerQuick%1"_s.arg(days));
        button->setStyleSheet(u"QPushButton { border:1px solid #90CAF9; border-radius:8px; padding:4px 10px;"
                              " background:#FFFFFF; color:#1565C0; }"_s);
        quickRow->addWidget(button);
        m_quickButtons.append(button);
        connect(button, &QPushButton::clicked, this, [this, days = days] { chooseDays(days); });
    }
    quickRow->addStretch(1);
    column->addLayout(quickRow);

    m_banner = new ReportFreshnessBanner(body);
    column->addWidget(m_banner);
    m_limit = ReportFreshnessBanner::limitBanner(body);
    column->addWidget(m_limit);

    // A failed run while figures stay on show: said above them, with a retry.
    m_errorLine = new QFrame(body);
    m_errorLine->setObjectName(u"ledgerErrorLine"_s);
    m_errorLine->setStyleSheet(u"#ledgerErrorLine { background:#FFEBEE; border:1px solid #E57373; border-radius:8px; }"_s);
    auto *errorRow = new QHBoxLayout(m_errorLine);
    errorRow->setContentsMargins(12, 6, 12, 6);
    m_errorText = new QLabel(m_errorLine);
    m_errorText->setStyleSheet(u"color:#C62828; font-weight:bold;"_s);
    m_errorText->setWordWrap(true);
    errorRow->addWidget(m_errorText, 1);
    m_errorRetry = new QPushButton(u"إعادة المحاولة"_s, m_errorLine);
    m_errorRetry->setObjectName(u"ledgerErrorRetry"_s);
    errorRow->addWidget(m_errorRetry);
    connect(m_errorRetry, &QPushButton::clicked, this, &GeneralLedgerView::reload);
    m_errorLine->hide();
    column->addWidget(m_errorLine);

    // Filter and summary share this parent so that redraw() can hide both in one step while there
    // is no ledger.
    m_ledgerTools = new QWidget(body);
    auto *tools = new QVBoxLayout(m_ledgerTools);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(8);
    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(u"تصفية حسب الحساب: "_s, m_ledgerTools));
    m_filter = new QComboBox(m_ledgerTools);
    m_filter->setObjectName(u"ledgerAccountFilter"_s);
    // Seen only when the combo box has no current item, which fillFilter() brings about when the
    // selected account isn't in the ledger.
    m_filter->setPlaceholderText(kAllAccounts);
    m_filter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_filter->setMinimumContentsLength(12);
    filterRow->addWidget(m_filter, 1);
    tools->addLayout(filterRow);
    // The activated signal comes only from the user's choice. With currentIndexChanged, the
    // clearing and refilling in fillFilter() would overwrite m_selected on every new state.
    connect(m_filter, &QComboBox::activated, this, [this](int index) {
        // The first item carries no data, so its invalid value means all accounts. Choosing one
        // filters the ledger already loaded and starts no new run.
        const QVariant code = m_filter->itemData(index);
        m_selected = code.isValid() ? std::optional<QString>(code.toString()) : std::nullopt;
        redraw();
    });

    m_summary = new QFrame(m_ledgerTools);
    m_summary->setObjectName(u"ledgerSummary"_s);
    auto *summaryRow = new QHBoxLayout(m_summary);
    summaryRow->setContentsMargins(12, 10, 12, 10);
    m_summaryIcon = new QLabel(m_summary);
    summaryRow->addWidget(m_summaryIcon);
    auto *summaryTexts = new QVBoxLayout;
    m_summaryTitle = new QLabel(m_summary);
    m_summaryTitle->setStyleSheet(u"font-weight:bold; font-size:15px;"_s);
    m_summaryTotals = new QLabel(m_summary);
    m_summaryTotals->setWordWrap(true);
    summaryTexts->addWidget(m_summaryTitle);
    summaryTexts->addWidget(m_summaryTotals);
    summaryRow->addLayout(summaryTexts, 1);
    auto *countColumn = new QVBoxLayout;
    m_activeCount = new QLabel(m_summary);
    m_activeCount->setAlignment(Qt::AlignCenter);
    m_activeCount->setStyleSheet(u"font-size:26px; font-weight:bold; color:#37474F;"_s);
    auto *countCaption = new QLabel(u"حسابات نشطة"_s, m_summary);
    countCaption->setAlignment(Qt::AlignCenter);
    countCaption->setProperty("kitRole", u"caption"_s);
    countColumn->addWidget(m_activeCount);
    countColumn->addWidget(countCaption);
    summaryRow->addLayout(countColumn);
    tools->addWidget(m_summary);
    column->addWidget(m_ledgerTools);

    auto *pagesHolder = new QWidget(body);
    // Holds five pages, the skeleton, the error, the empty period, no lines and the accounts;
    // redraw() alone decides which is in front.
    m_pages = new QStackedLayout(pagesHolder);
    m_skeleton = new ReportTableSkeleton(6, pagesHolder);
    m_pages->addWidget(m_skeleton);
    m_errorPage = new QWidget(pagesHolder);
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    auto *errorWidget = new ErrorMessageWidget(GeneralLedgerState::kError, [this] { reload(); }, m_errorPage);
    // Kept so that redraw() can replace the standard text with the error of the current state.
    m_errorPageText = errorWidget->messageLabel();
    errorColumn->addWidget(errorWidget, 0, Qt::AlignCenter);
    m_pages->addWidget(m_errorPage);
    m_emptyPage = FriendlyEmptyState::report(kNothingForPeriod, pagesHolder);
    m_pages->addWidget(m_emptyPage);
    m_noLinesPage = new QWidget(pagesHolder);
    auto *noLines = new QVBoxLayout(m_noLinesPage);
    auto *noLinesIcon = new QLabel(m_noLinesPage);
    noLinesIcon->setPixmap(MaterialIcons::icon(u"account_balance"_s, QColor(0x9E, 0x9E, 0x9E), 48).pixmap(48, 48));
    noLinesIcon->setAlignment(Qt::AlignCenter);
    auto *noLinesText = new QLabel(kNoLines, m_noLinesPage);
    noLinesText->setObjectName(u"ledgerNoLinesText"_s);
    noLinesText->setAlignment(Qt::AlignCenter);
    noLines->addStretch(1);
    noLines->addWidget(noLinesIcon);
    noLines->addWidget(noLinesText);
    noLines->addStretch(2);
    m_pages->addWidget(m_noLinesPage);
    m_accountsPage = new QWidget(pagesHolder);
    m_accountsColumn = new QVBoxLayout(m_accountsPage);
    m_accountsColumn->setContentsMargins(0, 0, 0, 0);
    m_accountsColumn->setSpacing(8);
    // The closing stretch stays in the layout for good and pushes the cards to the top.
    // fillAccounts() inserts from index 0, so new cards always land before it.
    m_accountsColumn->addStretch(1);
    m_pages->addWidget(m_accountsPage);
    column->addWidget(pagesHolder, 1);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content no wider than a report's 1200, centred; a plain layout, so an opened card's
    // table makes the scrolled page taller.
    auto *page = new QWidget;
    auto *centred = new QHBoxLayout(page);
    centred->setContentsMargins(0, 0, 0, 0);
    body->setMaximumWidth(ConstrainedReportLayout::kMaxWidth);
    centred->addWidget(body);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    // Both calls need every widget above to exist. This writes the period's text but loads
    // nothing; the first load is left to whoever creates the view.
    setPeriod(m_period);
    redraw();
}

QWidget *GeneralLedgerView::contentWidget() const
{
    return m_pages->currentWidget();
}

// Period, chip selection and button text change together here, so m_period shouldn't be set
// elsewhere once the widgets exist. It doesn't load: callers that want new figures call reload()
// afterwards, which reads the period set here.
void GeneralLedgerView::setPeriod(ReportDateRange period)
{
    m_period = std::move(period);
    m_chips->setSelected(m_period.preset);
    m_periodButton->setText(dayText(m_period.start) + u" - "_s + dayText(m_period.end));
}

// Returns nothing and waits for nothing; the figures come later through setState(). Without a load
// service the call has no effect.
void GeneralLedgerView::reload()
{
    if (m_services.load)
        m_services.load(Timestamp::fromDateTime(m_period.start), Timestamp::fromDateTime(m_period.end));
}

// The start is today plus 1 minus the days, so that today is counted: 7 goes back 6 days and 30
// goes back 29. With 0 that sum would give tomorrow, hence the separate case.
void GeneralLedgerView::chooseDays(int days)
{
    const QDate today = todayOf(*m_services.clock);
    // The Iraq days that end today: "اليوم" is today alone.
    ReportDateRange range = ReportDateRange::forDays(days == 0 ? today : today.addDays(1 - days), today);
    // Whatever preset forDays() gave the range, the chips are told custom, so these buttons don't
    // pass for one of the chip presets.
    range.preset = ReportQuickRange::custom;
    setPeriod(range);
    reload();
}

// The common end of a calendar choice: both dates are whole days, and forDays() turns them into
// the period's start and end.
void GeneralLedgerView::pickRange(QDate first, QDate last)
{
    setPeriod(ReportDateRange::forDays(first, last));
    reload();
}

// open() returns at once, so the choice arrives through the accepted signal and cancelling leaves
// the period alone. The dialog deletes itself after closing, but only from the event loop, so its
// dates can still be read in the handler.
void GeneralLedgerView::openPicker()
{
    const QDate today = todayOf(*m_services.clock);
    auto *dialog = new DateRangePickerDialog(QDate(2020, 1, 1), today, m_period.firstDay(), m_period.lastDay(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { pickRange(dialog->startDate(), dialog->endDate()); });
    dialog->open();
}

// The state is stored first because the three steps after it read it, and redraw() comes last
// because it shows or hides the cards fillAccounts() has just made. All cards are new, so opened
// ones are closed again. The selected account survives.
void GeneralLedgerView::setState(const GeneralLedgerState &state)
{
    m_state = state;
    fillFilter();
    fillAccounts();
    redraw();
}

// Selects from code, where the combo box hasn't moved by itself, so the filter is refilled to
// bring its current item into line. The cards stay as they are and redraw() only changes their
// visibility.
void GeneralLedgerView::selectAccount(std::optional<QString> code)
{
    m_selected = std::move(code);
    fillFilter();
    redraw();
}

QList<LedgerAccount> GeneralLedgerView::shownAccounts() const
{
    QList<LedgerAccount> shown;
    if (!m_state.ledger)
        return shown;
    for (const LedgerAccount &account : m_state.ledger->accounts) {
        // With a selection the code alone decides, even for an account without entries. Without
        // one, accounts that have no entries are left out.
        if (m_selected ? account.accountCode == *m_selected : hasLines(account))
            shown.append(account);
    }
    return shown;
}

void GeneralLedgerView::fillFilter()
{
    m_filter->clear();
    m_filter->addItem(kAllAccounts);
    int current = -1;
    if (m_state.ledger) {
        for (const LedgerAccount &account : m_state.ledger->accounts) {
            if (!hasLines(account))
                continue;
            // The code travels as the item's data and is what the selection compares; the text
            // with the name is for display only.
            m_filter->addItem(account.accountCode + u" - "_s + account.accountName, account.accountCode);
            // Item 0 is the entry for all accounts, so the item just added is at count() - 1: the
            // second listed account has index 2.
            if (m_selected && *m_selected == account.accountCode)
                current = m_filter->count() - 1;
        }
    }
    // A selection missing from this ledger shows the hint until the owner picks again.
    m_filter->setCurrentIndex(m_selected ? current : 0);
}

// The old cards are hidden at once, since deleteLater() leaves them in place until the event loop
// runs. Clearing the list straight away keeps redraw() from touching them. Without a ledger no
// cards are made.
void GeneralLedgerView::fillAccounts()
{
    for (LedgerAccountCard *card : m_cards) {
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    if (!m_state.ledger)
        return;
    // Counts only the cards inserted, not the accounts skipped, so the cards follow the ledger's
    // order without gaps. Old cards still waiting for deletion end up behind the new ones.
    int at = 0;
    for (const LedgerAccount &account : m_state.ledger->accounts) {
        if (!hasLines(account))
            continue;
        auto *card = new LedgerAccountCard(account, m_accountsPage);
        m_accountsColumn->insertWidget(at++, card);
        m_cards.append(card);
    }
}

// Can be called at any time, as it only reads the state and the selection. A ledger wins over
// everything else, so earlier figures stay up while a new run loads or after it fails. Without
// one, loading comes before an error, so a retry shows the skeleton even if the state still
// carries the last error.
void GeneralLedgerView::redraw()
{
    const GeneralLedgerState &s = m_state;
    m_banner->update(s.servedFromCache, s.isLoading, s.fetchedAt, m_services.clock->now());
    m_limit->setVisible(s.limitExceeded);
    // An error gets this line only when there are figures beneath it; without a ledger the error
    // page carries the text.
    m_errorLine->setVisible(s.ledger && s.error);
    m_errorText->setText(s.error.value_or(QString()));
    m_ledgerTools->setVisible(s.ledger.has_value());
    if (s.ledger) {
        const GeneralLedger &ledger = *s.ledger;
        // The totals are floating-point sums, so a difference below 0.01 counts as balanced:
        // 1000.004 against 1000 passes, 1000.02 against 1000 doesn't.
        const bool unbalanced = std::abs(ledger.totalDebits - ledger.totalCredits) >= 0.01;
        const QColor ink = unbalanced ? QColor(0xC6, 0x28, 0x28) : QColor(0x2E, 0x7D, 0x32);
        m_summary->setStyleSheet(u"#ledgerSummary { background:%1; border:1px solid %2; border-radius:10px; }"_s.arg(
            unbalanced ? u"#FFEBEE"_s : u"#E8F5E9"_s, ink.name()));
        m_summaryIcon->setPixmap(
            MaterialIcons::icon(unbalanced ? u"warning"_s : u"check_circle"_s, ink, 28).pixmap(28, 28));
        m_summaryTitle->setText(unbalanced ? kUnbalanced : kBalanced);
        // A new style sheet replaces the old one entirely, so weight and size from the constructor
        // are repeated with the colour.
        m_summaryTitle->setStyleSheet(u"font-weight:bold; font-size:15px; color:%1;"_s.arg(ink.name()));
        m_summaryTotals->setText(u"إجمالي المدين: "_s + formatAmount(ledger.totalDebits, kIqd) + u" | إجمالي الدائن: "_s
                                 + formatAmount(ledger.totalCredits, kIqd));
        // Counts over the whole ledger, so the number doesn't change when the filter narrows the
        // cards.
        m_activeCount->setText(QString::number(std::count_if(ledger.accounts.begin(), ledger.accounts.end(), hasLines)));
        for (LedgerAccountCard *card : m_cards)
            card->setVisible(m_selected ? card->accountCode() == *m_selected : true);
        // Decided from the codes and not from the cards' visibility, which would be false for all
        // of them while the window isn't shown. No match means either a ledger without entries or
        // a selected account without any in this period.
        const bool any = std::any_of(m_cards.begin(), m_cards.end(), [this](LedgerAccountCard *card) {
            return !m_selected || card->accountCode() == *m_selected;
        });
        m_content = any ? Content::accounts : Content::noLines;
        m_pages->setCurrentWidget(any ? m_accountsPage : m_noLinesPage);
    } else if (s.isLoading) {
        m_content = Content::skeleton;
        m_pages->setCurrentWidget(m_skeleton);
    } else if (s.error) {
        m_content = Content::error;
        m_errorPageText->setText(*s.error);
        m_pages->setCurrentWidget(m_errorPage);
    } else {
        m_content = Content::empty;
        m_pages->setCurrentWidget(m_emptyPage);
    }
}

// One row per entry, with the account repeated on each so that rows can be sorted or filtered in
// the sheet. Amounts go out unformatted, and the filter applies as on screen. The seven values
// must stay in the order of the headings in exportLedger().
QList<QVariantList> GeneralLedgerView::exportRows() const
{
    QList<QVariantList> rows;
    for (const LedgerAccount &account : shownAccounts()) {
        const QString name = account.accountCode + u" - "_s + account.accountName;
        for (const LedgerEntry &e : account.entries)
            rows.append({name, dayText(e.date), e.description, e.reference, e.debit, e.credit, e.runningBalance});
    }
    return rows;
}

// Names the period by its first and last day, year first, so files sort by date. The selected
// account isn't part of it: exports of two accounts for one period get the same name.
QString GeneralLedgerView::exportFileName() const
{
    return u"دفتر_الأستاذ_"_s + m_period.firstDay().toString(u"yyyyMMdd"_s) + u"-"_s
           + m_period.lastDay().toString(u"yyyyMMdd"_s);
}

// Without a ledger it returns false and says nothing. Otherwise the user first sees that the
// export has started, and later messages go through the messenger. The result is the export
// service's answer, or false when no file service is there or an exception was caught.
bool GeneralLedgerView::exportLedger()
{
    if (!m_state.ledger)
        return false;
    // The messenger is passed to the export service, so it holds a guarded pointer and falls
    // silent if the view has been destroyed by the time it is called.
    QPointer<GeneralLedgerView> self(this);
    showSnackBar(this, kExporting, ToastKind::info, std::chrono::seconds(4));
    const ExportMessenger messenger = [self](const QString &text, bool isError) {
        if (self)
            showSnackBar(self, text, isError ? ToastKind::error : ToastKind::success);
    };
    // Null covers both cases, no files callback set and a callback that has no service to give.
    FileExportService *files = m_services.files ? m_services.files() : nullptr;
    if (!files) {
        messenger(kExportFailed, true);
        return false;
    }
    try {
        UnifiedExcelExportService excel(*files, *m_services.clock);
        return excel.exportExcel(exportRows(), kExportFailed, exportFileName(),
                                 {u"الحساب"_s, u"التاريخ"_s, u"البيان"_s, u"مرجع"_s, u"مدين"_s, u"دائن"_s, u"الرصيد"_s},
                                 kSheet, kExported, messenger);
    } catch (const std::exception &e) {
        qCWarning(lcLedgerScreen) << "the ledger export failed:" << e.what();
        messenger(kExportFailed, true);
        return false;
    }
}

// ---- GeneralLedgerScreen ---------------------------------------------------------------------

QWidget *reportFeatureOffPage(const QString &title, QWidget *parent)
{
    // Keeps the report's title above the locked notice, so the user can still see which report is
    // switched off.
    auto *page = new QWidget(parent);
    page->setObjectName(u"reportFeatureOffPage"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 10, 16, 16);
    auto *label = new QLabel(title, page);
    label->setProperty("kitRole", u"sectionTitle"_s);
    column->addWidget(label);
    column->addWidget(new FriendlyEmptyState({u"🔒"_s, GeneralLedgerScreen::kOff, GeneralLedgerScreen::kOffHint}, page), 1);
    return page;
}

GeneralLedgerScreen::GeneralLedgerScreen(ProviderContainer &container, AppAccess access, QWidget *parent)
    : QWidget(parent), m_container(container), m_access(access)
{
    setObjectName(u"generalLedgerScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The page is handed over as a builder and not as a finished widget, so the controller is read
    // and the view made only when the guard calls it. Owner is the one role passed as allowed.
    m_guard = new RoleGuard(access.employee, access.account, access.shop, {EmployeeRole::owner},
                            [this](QWidget *p) { return buildGated(p); }, this);
    column->addWidget(m_guard);
}

// Joins controller and view: requests go out through the services, and results come back only
// through the controller's state signal. The callbacks hold a guarded pointer to the screen, so a
// call after its destruction does nothing.
QWidget *GeneralLedgerScreen::buildGated(QWidget *parent)
{
    m_controller = m_container.read(generalLedgerControllerProvider);
    GeneralLedgerView::Services services;
    services.clock = m_container.read(clockProvider);
    QPointer<GeneralLedgerScreen> self(this);
    services.load = [self](Timestamp start, Timestamp end) {
        if (!self || !self->m_controller)
            return;
        // The shop is looked up at each load, so a reload after a change of shop asks for the new
        // one. With no shop the request is dropped and the view stays as it was.
        const std::optional<ShopAccess> shop = self->m_access.shop ? self->m_access.shop->shopState().shop : std::nullopt;
        if (!shop)
            return;
        startDetached(self->m_controller->generateLedger(shop->id, start, end), u"general ledger"_s);
    };
    services.files = [self]() -> FileExportService * {
        return self ? self->m_container.read(fileExportServiceProvider).get() : nullptr;
    };
    m_view = new GeneralLedgerView(std::move(services), nullptr);
    // The controller may already hold a state, and the signal reports only later changes, so the
    // current one is handed over once by hand.
    m_view->setState(m_controller->state());
    // The view is the receiver, so the connection ends with it and a later state change can't
    // reach a deleted view.
    connect(m_controller.get(), &GeneralLedgerController::stateChanged, m_view, [this] {
        if (m_view && m_controller)
            m_view->setState(m_controller->state());
    });
    auto *gate = new FeatureGate(m_access.shop, AppFeature::accountingModule, m_view,
                                 reportFeatureOffPage(GeneralLedgerView::kTitle, nullptr), false, parent);
    // The first load once the view is on screen.
    QMetaObject::invokeMethod(m_view, [view = m_view] { if (view) view->reload(); }, Qt::QueuedConnection);
    return gate;
}

} // namespace norvale
