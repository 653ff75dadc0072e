/*
 * Shows the shop's owner and managers the list of reports they can open, under a bar with a back
 * button. The body is a stack of three pages (loading, refusal and list) that the constructor
 * creates once. A change signalled by the shop, employee or account source runs refresh(), which
 * chooses the page and, when access is granted, builds the list anew. A click on a row goes
 * through openReport(), which makes the report's page from its factory and hands it to the
 * enclosing navigator. The expanded flags belong to the screen and not to the sections, so they
 * outlast each rebuild.
 */
#include "features/reports/presentation/comprehensive_reports_screen.h"

#include "core/routing/navigator.h"
#include "features/reports/presentation/hub/report_section.h"
#include "shared/features/access_rules.h"
#include "shared/features/role_guard.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/unified_loading.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcReportsHub, "norvale.reports.hub")

namespace norvale {

ComprehensiveReportsScreen::ComprehensiveReportsScreen(ReportAccess access, ReportScreens screens, QWidget *parent)
    : QWidget(parent), m_access(access), m_screens(std::move(screens))
{
    setObjectName(u"comprehensiveReportsScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#comprehensiveReportsScreen { background: #F5F5F5; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QFrame(this);
    bar->setObjectName(u"reportsHubBar"_s);
    bar->setStyleSheet(u"#reportsHubBar { background: #1976D2; }"_s);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 12, 8);
    m_back = new QToolButton(bar);
    m_back->setObjectName(u"reportsHubBack"_s);
    m_back->setToolTip(u"رجوع"_s);
    // The navigator lays no second back button over this page.
    m_back->setProperty("navigatorBack", true);
    m_back->setAutoRaise(true);
    m_back->setIcon(MaterialIcons::icon(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), Qt::white, 24));
    connect(m_back, &QToolButton::clicked, this, &ComprehensiveReportsScreen::goBack);
    barRow->addWidget(m_back);
    auto *title = new QLabel(kTitle, bar);
    title->setObjectName(u"reportsHubTitle"_s);
    title->setStyleSheet(u"color: white; font-size: 18px; font-weight: bold;"_s);
    barRow->addWidget(title, 1);
    column->addWidget(bar);

    m_body = new QStackedWidget(this);
    column->addWidget(m_body, 1);
    m_loading = new UnifiedLoading(m_body);
    m_body->addWidget(m_loading);

    m_refusal = new QWidget(m_body);
    m_refusal->setObjectName(u"reportsHubRefusal"_s);
    auto *refusal = new QVBoxLayout(m_refusal);
    refusal->setContentsMargins(32, 24, 32, 24);
    refusal->addStretch();
    m_refusalText = new QLabel(kRefusal, m_refusal);
    m_refusalText->setObjectName(u"reportsHubRefusalText"_s);
    m_refusalText->setAlignment(Qt::AlignCenter);
    m_refusalText->setWordWrap(true);
    m_refusalText->setStyleSheet(u"color: #424242; font-size: 16px;"_s);
    refusal->addWidget(m_refusalText);
    refusal->addSpacing(20);
    m_refusalBack = new QPushButton(u"رجوع"_s, m_refusal);
    m_refusalBack->setObjectName(u"reportsHubRefusalBack"_s);
    m_refusalBack->setProperty("kitVariant", u"filledBlue"_s);
    m_refusalBack->setCursor(Qt::PointingHandCursor);
    m_refusalBack->setIcon(
        MaterialIcons::icon(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), Qt::white, 18));
    connect(m_refusalBack, &QPushButton::clicked, this, &ComprehensiveReportsScreen::goBack);
    refusal->addWidget(m_refusalBack, 0, Qt::AlignHCenter);
    refusal->addStretch();
    m_body->addWidget(m_refusal);

    auto *scroller = new QScrollArea(m_body);
    scroller->setObjectName(u"reportsHubScroll"_s);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->viewport()->setStyleSheet(u"background: #F5F5F5;"_s);
    m_scroller = scroller;
    m_body->addWidget(m_scroller);

    // Each source is optional. One that is absent is not connected, and refresh() puts a failed or
    // empty state in its place.
    if (m_access.shop)
        connect(m_access.shop, &CurrentShopSource::shopStateChanged, this, &ComprehensiveReportsScreen::refresh);
    if (m_access.employee)
        connect(m_access.employee, &CurrentEmployeeSource::employeeStateChanged, this,
                &ComprehensiveReportsScreen::refresh);
    if (m_access.account)
        connect(m_access.account, &SignedInAccountSource::accountChanged, this, &ComprehensiveReportsScreen::refresh);
    // The signals tell only of later changes, so the first view is chosen here. This has to stay
    // last: refresh() switches between the three pages and fills the scroller created above.
    refresh();
}

void ComprehensiveReportsScreen::refresh()
{
    // A missing source is unknown: the least rights.
    const EmployeeState employee = m_access.employee ? m_access.employee->employeeState() : EmployeeState::failed();
    const std::optional<QString> account = m_access.account ? m_access.account->accountId() : std::nullopt;
    const ShopState shop = m_access.shop ? m_access.shop->shopState() : ShopState::failed();
    AccessDecision decision = decideAccess({EmployeeRole::owner, EmployeeRole::manager}, employee, account, shop);
    // Without a record, whether the account owns the shop is known only once the shop is.
    const bool ownerUndecided = decision == AccessDecision::refuse && account && !account->isEmpty()
                                && employee.status == LoadStatus::loaded && !employee.roleText
                                && shop.status == LoadStatus::loading;
    // Example: an account is signed in, the employee state is loaded without a role, and the shop
    // is still loading. The refusal becomes a wait, so an owner does not see a refusal flash by.
    // The shop's next state change runs refresh() again and settles it.
    if (ownerUndecided)
        decision = AccessDecision::wait;

    // A refusal is tested first and is shown even while the shop loads. Someone with access still
    // waits for the shop, because its features decide which additional reports are listed.
    if (decision == AccessDecision::refuse) {
        m_view = View::refused;
        m_body->setCurrentWidget(m_refusal);
    } else if (decision == AccessDecision::wait || shop.status == LoadStatus::loading) {
        m_view = View::loading;
        m_body->setCurrentWidget(m_loading);
    } else {
        m_view = View::reports;
        // A shop that failed to load, or a state without a shop, gives an empty feature map; the
        // list is still built for whoever has access.
        buildReports(shop.shop ? shop.shop->shopFeatures : QVariantMap());
        m_body->setCurrentWidget(m_scroller);
    }
    qCDebug(lcReportsHub) << "view" << static_cast<int>(m_view);
}

// Drops the reports whose key has no entry among the screens and keeps the order of the rest, so a
// shop user is not offered a row that opens nothing.
QList<ReportDefinition> ComprehensiveReportsScreen::given(const QList<ReportDefinition> &reports) const
{
    QList<ReportDefinition> kept;
    for (const ReportDefinition &report : reports)
        if (m_screens.has(report.key))
            kept.append(report);
    return kept;
}

// Makes a complete new column and only then swaps it for the old one in the scroller. The three
// section pointers move to the new column along the way, so a section pointer taken before a
// refresh must not be kept.
void ComprehensiveReportsScreen::buildReports(const QVariantMap &shopFeatures)
{
    // The lists follow the shop's features each time they are built; the sections' flags stay.
    auto *column = new QWidget;
    column->setObjectName(u"reportsHubColumn"_s);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    // This section is created open and, unlike the two below, has no toggled connection: the
    // screen keeps no flag for it.
    m_quick = new ReportSection(u"flash_on"_s, u"التقارير السريعة"_s, u"للاستخدام اليومي"_s, QColor(0xFF9800), false,
                                true, column);
    m_quick->setObjectName(u"quickReportsSection"_s);
    addRows(m_quick, given(ReportCatalogue::quickReports()));
    layout->addWidget(m_quick);

    // Filtering comes before the count, so the number in the subtitle leaves out reports without a
    // screen.
    const QList<ReportDefinition> additional = given(ReportCatalogue::additionalReports(shopFeatures));
    m_additional = new ReportSection(u"addchart"_s, u"تقارير إضافية"_s,
                                     QString::number(additional.size()) + u" تقرير"_s, QColor(0x2196F3), true,
                                     m_additionalExpanded, column);
    m_additional->setObjectName(u"additionalReportsSection"_s);
    // Each group adds its header and then its rows to the same content layout, so the order of
    // these two steps is the order on the page.
    for (const PlacedGroup &group : ReportCatalogue::placeInGroups(additional)) {
        auto *header = new QWidget(m_additional->content());
        header->setObjectName(u"reportGroupHeader"_s);
        header->setAccessibleName(group.title);
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(14, 12, 14, 4);
        row->setSpacing(8);
        auto *emoji = new QLabel(group.emoji, header);
        row->addWidget(emoji);
        auto *title = new QLabel(group.title, header);
        title->setObjectName(u"reportGroupTitle"_s);
        title->setStyleSheet(u"color: #1565C0; font-weight: bold; font-size: 14px;"_s);
        row->addWidget(title);
        auto *line = new QFrame(header);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(u"color: #BBDEFB;"_s);
        row->addWidget(line, 1);
        m_additional->contentLayout()->addWidget(header);
        addRows(m_additional, group.reports);
    }
    // The section is destroyed at the next rebuild, so its state is copied to the screen. If the
    // user opens it and the employee source then changes, the new section is created with true and
    // stands open again.
    connect(m_additional, &ReportSection::toggled, this, [this](bool open) { m_additionalExpanded = open; });
    layout->addWidget(m_additional);

    m_accounting = new ReportSection(u"account_balance"_s, u"للمحاسبين"_s, u"تقارير محاسبية متقدمة"_s,
                                     QColor(0x1565C0), true, m_accountingExpanded, column);
    m_accounting->setObjectName(u"accountingReportsSection"_s);
    addRows(m_accounting, given(ReportCatalogue::accountingReports()));
    connect(m_accounting, &ReportSection::toggled, this, [this](bool open) { m_accountingExpanded = open; });
    layout->addWidget(m_accounting);
    layout->addStretch();

    // The member is declared as a plain QWidget; the cast holds because the constructor stores
    // nothing but a QScrollArea in it.
    auto *scroller = static_cast<QScrollArea *>(m_scroller);
    // takeWidget() hands the old column's ownership back, so it must be deleted here. setWidget()
    // alone would delete it at once, while deleteLater() waits for the event loop and lets a
    // handler still running in one of its widgets finish.
    if (QWidget *old = scroller->takeWidget())
        old->deleteLater();
    scroller->setWidget(column);
    m_column = column;
}

// Rows become children of the section's content and go when the column is replaced. The click
// handler copies the key, because the report it comes from belongs to a list that is gone by the
// time of the click.
void ComprehensiveReportsScreen::addRows(ReportSection *section, const QList<ReportDefinition> &reports)
{
    for (const ReportDefinition &report : reports) {
        auto *row = new ReportRow(report, section->content());
        connect(row, &ReportPressable::clicked, this, [this, key = report.key] { openReport(key); });
        section->contentLayout()->addWidget(row);
    }
}

void ComprehensiveReportsScreen::openReport(const QString &key)
{
    // A key without a factory gives an empty one, and the call ends without opening anything.
    const ReportScreenFactory factory = m_screens.byKey.value(key);
    if (!factory)
        return;
    // The page is wrapped with the hub's own access sources, so the report has its own check and
    // does not depend on the hub having made one.
    QWidget *page = guardedReportScreen(m_access, factory);
    page->setObjectName(u"reportPage_"_s + key);
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(page);
        return;
    }
    // Outside the application's navigator the report opens as a window of its own.
    page->setAttribute(Qt::WA_DeleteOnClose);
    // Setting a parent hides a widget, so show() must come after it. The hub's window owns the
    // report window, which closes with it at the latest; closing it earlier deletes it through the
    // attribute above.
    page->setParent(window(), Qt::Window);
    page->resize(window()->size());
    page->show();
}

// Pops only when the hub is the top page and another lies beneath it. In the other cases, such as
// a hub that is the navigator's first page, the owner of the screen is told by signal and must act
// itself.
void ComprehensiveReportsScreen::goBack()
{
    Navigator *navigator = Navigator::enclosing(this);
    if (navigator && navigator->canPop() && navigator->topPage() == this) {
        navigator->pop();
        return;
    }
    Q_EMIT backRequested();
}

} // namespace norvale
