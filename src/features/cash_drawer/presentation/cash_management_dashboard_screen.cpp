/*
 * Chooses one of four stacked pages from the state of the session stream: loading, error, closed
 * or open. The constructor builds the pages once and connects the stream and the access sources to
 * refresh(), which works out the role's permission again, picks the page and creates, updates or
 * drops the dashboard tab. Both dialog methods check the permission once more, pass the controller
 * to the dialog and return without waiting. Their outcome is not read from the dialog; a changed
 * session arrives through the stream and leads back to refresh().
 */
#include "features/cash_drawer/presentation/cash_management_dashboard_screen.h"

#include "features/cash_drawer/application/cash_drawer_controller.h"
#include "features/cash_drawer/application/cash_session_streams.h"
#include "features/cash_drawer/presentation/close_cash_drawer_dialog.h"
#include "features/cash_drawer/presentation/dashboard_summary_tab.h"
#include "features/cash_drawer/presentation/open_cash_drawer_dialog.h"
#include "shared/features/access_rules.h"
#include "shared/features/access_sources.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/loading_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

CashManagementDashboardScreen::CashManagementDashboardScreen(ProviderContainer &container, AppAccess access,
                                                             QWidget *parent)
    : QWidget(parent), m_container(container), m_access(access),
      m_session(container.read(currentSessionStreamProvider)),
      m_controller(container.read(cashDrawerControllerProvider)), m_stack(new QStackedLayout(this)),
      m_loadingPage(new QWidget(this)), m_errorPage(new QWidget(this))
{
    setObjectName(kKind);
    setLayoutDirection(Qt::RightToLeft);

    auto *loading = new QVBoxLayout(m_loadingPage);
    auto *spinner = new LoadingSpinner(m_loadingPage);
    spinner->setObjectName(u"sessionSpinner"_s);
    loading->addWidget(spinner, 0, Qt::AlignCenter);

    auto *error = new QVBoxLayout(m_errorPage);
    auto *message = new QLabel(u"صار خطأ — حاول مرة ثانية"_s, m_errorPage);
    message->setObjectName(u"sessionError"_s);
    message->setTextFormat(Qt::PlainText);
    message->setStyleSheet(u"color: #C62828; font-size: 16px;"_s);
    error->addWidget(message, 0, Qt::AlignCenter);

    // These two calls also fill m_openButton, m_tabHolder, m_pill and the title labels, which
    // refresh() relies on, so they must run before the first refresh() at the end of the
    // constructor.
    m_closedPage = buildClosedView();
    m_openPage = buildOpenView();
    m_stack->addWidget(m_loadingPage);
    m_stack->addWidget(m_errorPage);
    m_stack->addWidget(m_closedPage);
    m_stack->addWidget(m_openPage);

    connect(m_session.get(), &CurrentSessionStream::changed, this, &CashManagementDashboardScreen::refresh);
    // Each access source is an optional pointer. A source that is present triggers refresh() when
    // its state changes, because the role is resolved from all three together.
    if (m_access.shop)
        connect(m_access.shop, &CurrentShopSource::shopStateChanged, this, &CashManagementDashboardScreen::refresh);
    if (m_access.employee)
        connect(m_access.employee, &CurrentEmployeeSource::employeeStateChanged, this,
                &CashManagementDashboardScreen::refresh);
    if (m_access.account)
        connect(m_access.account, &SignedInAccountSource::accountChanged, this, &CashManagementDashboardScreen::refresh);
    // The stream may already hold a state from before the connection, so the first page is drawn
    // from what it has now instead of waiting for the next signal.
    refresh();
}

CashManagementDashboardScreen::~CashManagementDashboardScreen() = default;

bool CashManagementDashboardScreen::mayManageDrawer() const
{
    // The shared role rule: no record is the owner only for the shop's owner account, and an
    // unknown role (loading, failed) grants nothing.
    const EmployeeState employee = m_access.employee ? m_access.employee->employeeState() : EmployeeState::failed();
    const ShopState shop = m_access.shop ? m_access.shop->shopState() : ShopState::loading();
    const std::optional<QString> account = m_access.account ? m_access.account->accountId() : std::nullopt;
    return CashDrawerController::mayManageDrawer(resolveEmployeeRole(employee, account, shop));
}

// Null on the loading and error pages, which have no app bar.
QLabel *CashManagementDashboardScreen::titleLabel() const
{
    return m_view == View::open ? m_openTitle : m_view == View::closed ? m_closedTitle : nullptr;
}

// Hands the title label back through `label`, so the caller's member points at it. The bar is made
// without a parent; adding it to the caller's page layout gives it one.
QWidget *CashManagementDashboardScreen::appBar(const QString &title, QLabel *&label)
{
    auto *bar = new QWidget;
    bar->setObjectName(u"appBar"_s);
    bar->setStyleSheet(u"QWidget#appBar { background: #1976D2; }"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    label = new QLabel(title, bar);
    label->setObjectName(u"appBarTitle"_s);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"color: white; font-size: 18px; font-weight: 700;"_s);
    row->addWidget(label, 1);
    return bar;
}

QWidget *CashManagementDashboardScreen::buildClosedView()
{
    auto *page = new QWidget(this);
    page->setObjectName(u"closedView"_s);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(appBar(u"إدارة الصندوق"_s, m_closedTitle));
    // This stretch and the one after the button share the spare height, which keeps the message
    // centred below the bar.
    layout->addStretch();
    auto *icon = new QLabel(page);
    icon->setPixmap(MaterialIcons::icon(u"warning"_s, QColor(0xFB, 0x8C, 0x00), 80).pixmap(80, 80));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new QLabel(u"⛔ درج النقدية مغلق!"_s, page);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"font-size: 22px; font-weight: 800;"_s);
    layout->addWidget(title);
    auto *line = new QLabel(u"افتح درج النقدية أول لشوف لوحة التحكم"_s, page);
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignCenter);
    line->setStyleSheet(u"color: #616161; font-size: 15px;"_s);
    layout->addWidget(line);
    layout->addSpacing(16);
    m_openButton = new QPushButton(MaterialIcons::icon(u"lock_open"_s, Qt::white, 20), u"فتح جلسة صندوق جديدة"_s, page);
    m_openButton->setObjectName(u"openDrawerButton"_s);
    m_openButton->setCursor(Qt::PointingHandCursor);
    m_openButton->setStyleSheet(u"QPushButton { background: #2E7D32; color: white; border: none; border-radius: 10px;"
                                " padding: 12px 24px; font-size: 15px; font-weight: 700; }"
                                " QPushButton:disabled { background: #BDBDBD; }"_s);
    connect(m_openButton, &QPushButton::clicked, this, &CashManagementDashboardScreen::_openCashDrawerDialog);
    layout->addWidget(m_openButton, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

QWidget *CashManagementDashboardScreen::buildOpenView()
{
    auto *page = new QWidget(this);
    page->setObjectName(u"openView"_s);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar(u"إدارة الصندوق والسيولة النقدية 🏦"_s, m_openTitle));
    // An empty slot for the dashboard: refresh() later adds the tab to this widget's layout, so
    // the layout must exist even while no session is open.
    m_tabHolder = new QWidget(page);
    auto *holder = new QVBoxLayout(m_tabHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabHolder, 1);

    // The pill floats over the top of the dashboard.
    m_pill = new QWidget(page);
    // The pill is a child of the page but in no layout, so nothing places it by itself; refresh()
    // sizes and positions it.
    m_pill->setObjectName(u"syncingPill"_s);
    m_pill->setStyleSheet(u"QWidget#syncingPill { background: #323232; border-radius: 14px; }"_s);
    auto *pillRow = new QHBoxLayout(m_pill);
    pillRow->setContentsMargins(12, 4, 12, 4);
    auto *spinner = new LoadingSpinner(m_pill);
    spinner->setDiameter(14);
    spinner->setColor(Qt::white);
    pillRow->addWidget(spinner);
    auto *text = new QLabel(u"جاري المزامنة..."_s, m_pill);
    text->setTextFormat(Qt::PlainText);
    text->setStyleSheet(u"color: white; font-size: 12px;"_s);
    pillRow->addWidget(text);
    // Hidden explicitly, otherwise it would appear together with the page.
    m_pill->hide();
    return page;
}

// The first test that matches decides the page. The loading and error exits leave m_tab alone, so
// a dashboard survives a passing reload and is used again when the same session returns.
void CashManagementDashboardScreen::refresh()
{
    const bool allowed = mayManageDrawer();
    if (m_openButton)
        m_openButton->setEnabled(allowed);
    if (!m_session->hasValue()) {
        m_view = View::loading;
        m_stack->setCurrentWidget(m_loadingPage);
        return;
    }
    if (m_session->hasError()) {
        m_view = View::error;
        m_stack->setCurrentWidget(m_errorPage);
        return;
    }
    const std::optional<CashDrawerSession> session = m_session->session();
    if (!session || !session->isOpen()) {
        // Deletion is deferred because this can run while the tab is still handling an event.
        // m_tab is cleared by hand, since the QPointer stays set until the object is really gone
        // and a later refresh() would take the old tab for a live one.
        if (m_tab)
            m_tab->deleteLater();
        m_tab = nullptr;
        m_view = View::closed;
        m_stack->setCurrentWidget(m_closedPage);
        return;
    }
    // A new session, or a change of who may close it, gives a new dashboard; new totals of the
    // same session only update it.
    if (!m_tab || m_tab->session().id != session->id || m_tabCanClose != allowed) {
        if (m_tab)
            m_tab->deleteLater();
        // Stays empty when the role may not close the drawer, so the tab then gets no callback to
        // run.
        std::function<void()> onClose;
        if (allowed) {
            onClose = [this] {
                // Reads the session at the moment of the click instead of capturing the one known
                // here, because later totals reach the tab through setSession() without a new
                // callback. If the session has gone meanwhile, nothing opens.
                if (const std::optional<CashDrawerSession> s = m_session->session())
                    _showCloseCashDrawerDialog(*s);
            };
        }
        m_tab = new DashboardSummaryTab(m_container, *session, std::move(onClose), m_tabHolder);
        m_tabHolder->layout()->addWidget(m_tab);
        m_tabCanClose = allowed;
    } else {
        m_tab->setSession(*session);
    }
    // The shop is being looked up again while the last session stays on screen.
    const bool reloading = m_access.shop && m_access.shop->shopState().status == LoadStatus::loading;
    m_pill->setVisible(reloading);
    if (reloading) {
        // The size has to be settled before the move, which uses the width: on a page 800 wide, a
        // pill of 160 lands at x = (800 - 160) / 2 = 320, 64 pixels from the top.
        m_pill->adjustSize();
        m_pill->move((m_openPage->width() - m_pill->width()) / 2, 64);
        m_pill->raise();
    }
    m_view = View::open;
    m_stack->setCurrentWidget(m_openPage);
}

void CashManagementDashboardScreen::_openCashDrawerDialog()
{
    // This method is public, and the button's enabled state is only as fresh as the last
    // refresh(), so the permission is checked here too.
    if (!mayManageDrawer())
        return;
    auto *dialog = new OpenCashDrawerDialog(m_controller, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The session stream brings the new session; the dialog's answer is not needed.
    dialog->open();
}

void CashManagementDashboardScreen::_showCloseCashDrawerDialog(const CashDrawerSession &session)
{
    if (!mayManageDrawer())
        return;
    // The dialog takes its expected amounts from `session` while it is being constructed; totals
    // that change later do not reach a dialog already open.
    auto *dialog = new CloseCashDrawerDialog(m_controller, session, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace norvale
