/*
 * Builds the administrator's screen and keeps it in step with the controller's state. User actions
 * start detached controller tasks; their results come back through stateChanged to onState, which
 * compares the new state with the copy in m_shown, refreshes the labels and spinners, and rebuilds
 * the shop list or the audit rows only when their data changed. The search is applied on this
 * side, when the list is rebuilt from m_shown. Dialogs open without blocking and report back by
 * signals, so what their handlers need is copied before they open.
 */
#include "features/admin/presentation/super_admin_dashboard.h"

#include "core/base/async.h"
#include "core/cloud/cloud_value.h"
#include "features/admin/application/super_admin_controller.h"
#include "features/admin/presentation/admin_list_dialogs.h"
#include "features/admin/presentation/admin_palette.h"
#include "features/admin/presentation/broadcast_dialog.h"
#include "features/admin/presentation/shop_card.h"
#include "features/admin/presentation/shop_card_list.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/loading_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

Q_LOGGING_CATEGORY(lcSuperAdminDashboard, "norvale.admin.dashboard")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
// The buttons show only an icon, so the tooltip also serves as the accessible name for screen
// readers.
QToolButton *barButton(QWidget *parent, const QString &icon, const QColor &colour, const QString &tooltip, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(MaterialIcons::icon(icon, colour, 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Gives text only for a value that is stored as a string. A number 5 or a missing key gives an
// empty string, where QVariant's own conversion would turn the 5 into "5"; rebuildAudit relies on
// the empty result to fall back to another key.
QString textOf(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    return cloud_value::kindOf(v) == cloud_value::Kind::String ? v.toString() : QString();
}
} // namespace

SuperAdminDashboard::SuperAdminDashboard(Services services, QWidget *parent) : QWidget(parent), m_services(std::move(services))
{
    // Checked before any widget is built, because the spinners, the cards and the search delay all
    // use the clock, and the controller is read further down. The signOut function and the image
    // cache may be absent.
    if (!m_services.controller || !m_services.clock)
        throw std::invalid_argument("SuperAdminDashboard needs its controller and a clock");
    setObjectName(u"SuperAdminDashboard"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(u"QWidget#SuperAdminDashboard { background: %1; }"_s.arg(admin_palette::background.name())
                  + admin_palette::styleSheet());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());

    m_body = new QStackedWidget(this);
    auto *waiting = new QWidget(m_body);
    auto *waitingLayout = new QVBoxLayout(waiting);
    auto *spinner = new LoadingSpinner(waiting);
    spinner->setColor(admin_palette::accent);
    spinner->setClock(m_services.clock);
    waitingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    // The waiting page must be added before the list: onState and showsFullScreenProgress address
    // the pages by index, 0 for waiting and 1 for the list.
    m_body->addWidget(waiting);

    // The list calls this factory when its pool needs another card, which can be long after
    // construction. The actions therefore take the shop as an argument when a button is used; a
    // shop captured here would be outdated once the card is reused.
    m_list = new ShopCardList(
        [this](QWidget *cardParent) {
            ShopCard::Actions actions;
            actions.openLogs = [this](const AdminShopSummary &s) { openShopLogs(s); };
            actions.openMessage = [this](const AdminShopSummary &s) { openShopMessage(s); };
            actions.openFeatures = [this](const AdminShopSummary &s) { openShopFeatures(s); };
            actions.rebuildMirrors = [this](const QString &id) {
                run(m_services.controller->backfillPublicMirrors(id), u"mirror rebuild"_s);
            };
            return new ShopCard(std::move(actions), *m_services.clock, m_services.images, cardParent);
        },
        m_body);
    // The header and the audit section are created without a parent; the list makes them children
    // of its viewport, and that gives them an owner.
    m_list->setHeader(buildHeader());
    m_audit = new QWidget;
    m_audit->setObjectName(u"AuditSection"_s);
    m_auditRows = new QVBoxLayout(m_audit);
    m_auditRows->setContentsMargins(0, 8, 0, 0);
    m_auditRows->setSpacing(6);
    m_list->setFooter(m_audit);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    // Connected only after the app bar, the header and the audit section exist, since onState
    // writes to widgets from them.
    connect(m_services.controller.get(), &SuperAdminController::stateChanged, this, &SuperAdminDashboard::onState);
    // The state is copied and both sections are built by hand first, so the onState call below
    // finds no difference in the lists and only sets labels, spinners and the page. Taking the
    // messages as already seen means that a text left in the controller from before this screen is
    // not shown as a new toast.
    m_shown = m_services.controller->state();
    m_previousSuccess = m_shown.successMessage;
    m_previousError = m_shown.error;
    rebuildList();
    rebuildAudit();
    onState();
}

// A search delay may still be pending; its callback reads the search field and rebuilds the list,
// so it must not run once the screen is being torn down.
SuperAdminDashboard::~SuperAdminDashboard()
{
    m_searchTimer.cancel();
}

QWidget *SuperAdminDashboard::buildAppBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"AdminAppBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(u"QWidget#AdminAppBar { background: %1; border-bottom: 1px solid %2; }"_s.arg(
        admin_palette::surface.name(), admin_palette::outline.name()));
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    auto *badge = new QLabel(u"SUPER ADMIN"_s, bar);
    badge->setObjectName(u"SuperAdminBadge"_s);
    badge->setStyleSheet(u"QLabel { color: white; font-size: 10px; font-weight: bold; padding: 3px 8px; border-radius: 6px;"
                         " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }"_s
                             .arg(admin_palette::accent.name(), admin_palette::violet.name()));
    badge->setFixedHeight(22);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    auto *title = new QLabel(u"لوحة التحكم"_s, bar);
    title->setStyleSheet(u"color: %1; font-size: 17px; font-weight: bold;"_s.arg(admin_palette::text.name()));
    row->addWidget(title);
    row->addStretch();
    m_barSpinner = new LoadingSpinner(bar);
    m_barSpinner->setDiameter(18);
    m_barSpinner->setColor(admin_palette::accent);
    m_barSpinner->setClock(m_services.clock);
    m_barSpinner->hide();
    row->addWidget(m_barSpinner);
    m_refresh = barButton(bar, u"refresh"_s, admin_palette::text, u"تحديث"_s, u"AdminRefresh"_s);
    m_notifications = barButton(bar, u"notifications"_s, admin_palette::text, u"إشعارات المنصة (متاجر جديدة)"_s, u"AdminNotifications"_s);
    m_broadcast = barButton(bar, u"campaign"_s, admin_palette::amber, u"إرسال إشعار لجميع المتاجر"_s, u"AdminBroadcastAll"_s);
    m_signOut = barButton(bar, u"logout"_s, admin_palette::red, u"تسجيل الخروج"_s, u"AdminSignOut"_s);
    for (QToolButton *b : {m_refresh, m_notifications, m_broadcast, m_signOut})
        row->addWidget(b);
    connect(m_refresh, &QToolButton::clicked, this, [this] { run(m_services.controller->loadAll(), u"reload"_s); });
    connect(m_notifications, &QToolButton::clicked, this, &SuperAdminDashboard::openNotifications);
    connect(m_broadcast, &QToolButton::clicked, this, &SuperAdminDashboard::openGlobalBroadcast);
    connect(m_signOut, &QToolButton::clicked, this, &SuperAdminDashboard::confirmSignOut);
    return bar;
}

// Creates the labels that onState and rebuildList fill, so it has to run before either of them.
// The total counts the shops of the whole state, while the heading counts those that match the
// search: with 40 shops and 3 matches they read 40 and 3.
QWidget *SuperAdminDashboard::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(u"AdminListHeader"_s);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *figure = new QFrame(header);
    figure->setObjectName(u"AdminFigureCard"_s);
    figure->setStyleSheet(u"QFrame#AdminFigureCard { background: %1; border-radius: 14px; }"_s.arg(admin_palette::surface.name()));
    auto *figureLayout = new QVBoxLayout(figure);
    figureLayout->setContentsMargins(16, 14, 16, 14);
    figureLayout->setSpacing(2);
    figureLayout->addWidget(MaterialIcons::label(u"store"_s, admin_palette::accent, 28, figure), 0, Qt::AlignHCenter);
    m_total = new QLabel(u"0"_s, figure);
    m_total->setObjectName(u"AdminTotalShops"_s);
    m_total->setAlignment(Qt::AlignCenter);
    m_total->setStyleSheet(u"color: %1; font-size: 30px; font-weight: bold;"_s.arg(admin_palette::text.name()));
    figureLayout->addWidget(m_total);
    auto *caption = new QLabel(u"إجمالي المتاجر"_s, figure);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(admin_palette::grey.name()));
    figureLayout->addWidget(caption);
    m_unreadable = new QLabel(figure);
    m_unreadable->setObjectName(u"AdminUnreadableShops"_s);
    m_unreadable->setAlignment(Qt::AlignCenter);
    m_unreadable->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(admin_palette::amber.name()));
    m_unreadable->hide();
    figureLayout->addWidget(m_unreadable);
    column->addWidget(figure);

    m_searchField = new QLineEdit(header);
    m_searchField->setObjectName(u"AdminSearch"_s);
    m_searchField->addAction(MaterialIcons::icon(u"search"_s, admin_palette::grey, 18), QLineEdit::LeadingPosition);
    inputDec(m_searchField, u"ابحث باسم المتجر أو الإيميل…"_s);
    // Edits the sheet that inputDec has set, so it must come after that call. It replaces the
    // background colour by its text; if inputDec stops writing the colour in the form name()
    // gives, the replacement quietly does nothing.
    m_searchField->setStyleSheet(m_searchField->styleSheet().replace(admin_palette::background.name(), admin_palette::surface.name()));
    connect(m_searchField, &QLineEdit::textChanged, this, &SuperAdminDashboard::onSearchEdited);
    column->addWidget(m_searchField);

    m_heading = new QLabel(header);
    m_heading->setObjectName(u"AdminShopsHeading"_s);
    m_heading->setStyleSheet(u"color: %1; font-size: 15px; font-weight: bold;"_s.arg(admin_palette::text.name()));
    column->addWidget(m_heading);
    return header;
}

// Spaces count, as the search is not trimmed: "Star " finds "Star Market" but not "Blue Star". A
// shop without an e-mail is still matched by its name and id.
bool SuperAdminDashboard::matches(const AdminShopSummary &shop, const QString &search)
{
    if (search.isEmpty())
        return true;
    const QString needle = search.toLower();
    return shop.name.toLower().contains(needle) || (shop.email && shop.email->toLower().contains(needle))
        || shop.id.toLower().contains(needle);
}

QString SuperAdminDashboard::auditLabel(const QString &action)
{
    if (action == u"set_admin_claim")
        return u"منح صلاحية إدارة"_s;
    if (action == u"set_employee_claim")
        return u"إضافة موظف"_s;
    if (action == u"revoke_claims")
        return u"إلغاء صلاحيات"_s;
    // An action without a label is shown under its raw name, so a new kind of entry still appears
    // in the audit section.
    return action;
}

// Goes by parts of the name, and the first match wins: "revoke_claims" gets the removal icon, but
// a name with both "revoke" and "admin" would get the admin one. Unlike auditLabel, it therefore
// also covers actions that have no label.
QString SuperAdminDashboard::auditIcon(const QString &action)
{
    if (action.contains(u"admin"))
        return u"admin_panel_settings"_s;
    if (action.contains(u"employee"))
        return u"person_add"_s;
    if (action.contains(u"revoke"))
        return u"person_remove"_s;
    return u"info"_s;
}

void SuperAdminDashboard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, so the flag limits the automatic
    // load to the first; later reloads come from the refresh button.
    if (m_opened)
        return;
    m_opened = true;
    // After the first frame: the screen shows what the controller kept while the list reloads.
    QTimer::singleShot(0, this, [this] { run(m_services.controller->loadAll(), u"first load"_s); });
}

// Starts the task and returns at once. Callers get neither a result nor a failure from it; what
// the user sees of the outcome comes through the controller's state. The text only names the task
// for startDetached.
void SuperAdminDashboard::run(QCoro::Task<void> task, const QString &what)
{
    startDetached(std::move(task), u"administration: "_s + what);
}

void SuperAdminDashboard::onSearchEdited()
{
    // Each edit restarts the delay, so letters typed at 0, 100 and 200 ms cause one rebuild at
    // about 500 ms. Until then m_search keeps the old text, and a rebuild started by onState still
    // filters by that.
    m_searchTimer.cancel();
    m_searchTimer = m_services.clock->callAfter(kSearchDebounce, this, [this] {
        m_search = m_searchField->text();
        rebuildList();
    });
}

void SuperAdminDashboard::onState()
{
    const SuperAdminState &state = m_services.controller->state();
    // Compares the addresses of the list data instead of each shop. m_shown shares its data with
    // the state it was copied from, so a controller that changes its list gets a new block, and
    // the old one stays alive here and cannot be reused at the same address. The toggling id is
    // compared too, because it alone decides which card is busy.
    const bool listChanged = state.shops.size() != m_shown.shops.size() || state.togglingFeatureShopId != m_shown.togglingFeatureShopId
        || state.shops.constData() != m_shown.shops.constData();
    const bool auditChanged = state.auditLog.constData() != m_shown.auditLog.constData() || state.auditLog.size() != m_shown.auditLog.size();
    m_shown = state;
    m_total->setText(QString::number(state.totalShops()));
    m_unreadable->setVisible(state.unreadableShops > 0);
    m_unreadable->setText(u"(%1 متجر ما انقرأ)"_s.arg(state.unreadableShops));
    m_barSpinner->setVisible(state.isLoading);
    // The full-screen spinner appears only while there is nothing to show. A reload with shops
    // already present keeps the list and its scroll position usable, and just the spinner in the
    // app bar runs.
    m_body->setCurrentIndex(state.isLoading && state.shops.isEmpty() ? 0 : 1);
    if (listChanged)
        rebuildList();
    if (auditChanged)
        rebuildAudit();

    // The remembered texts are replaced before any toast is shown or the messages are cleared, so
    // if clearMessages leads to another stateChanged, the nested call compares with the current
    // texts and does not show a toast twice.
    const std::optional<QString> previousSuccess = std::exchange(m_previousSuccess, state.successMessage);
    const std::optional<QString> previousError = std::exchange(m_previousError, state.error);
    const bool newSuccess = state.successMessage && state.successMessage != previousSuccess;
    const bool newError = state.error && state.error != previousError;
    if (newSuccess)
        showSnackBar(this, *state.successMessage, ToastKind::success);
    if (newError)
        showSnackBar(this, *state.error, ToastKind::error, kErrorDuration);
    // Cleared at once, so the same text sent twice is shown twice.
    if (newSuccess || newError)
        m_services.controller->clearMessages();
}

void SuperAdminDashboard::rebuildList()
{
    QList<AdminShopSummary> matching;
    // as_const matters beyond speed: a non-const loop could detach m_shown.shops from the
    // controller's list, and onState would then take the new address for a change and rebuild
    // without need.
    for (const AdminShopSummary &shop : std::as_const(m_shown.shops)) {
        if (matches(shop, m_search))
            matching.append(shop);
    }
    m_heading->setText(u"المتاجر ("_s + QString::number(matching.size()) + u")"_s);
    // At most one shop is marked busy. If the search filters that shop out, no card shows it.
    m_list->setShops(std::move(matching), m_shown.togglingFeatureShopId);
    ++m_rebuilds;
    Q_EMIT shopListRebuilt();
}

void SuperAdminDashboard::rebuildAudit()
{
    // takeAt hands over the layout item but deletes nothing, so both the widget and its item are
    // deleted here. Deleting a row's frame also deletes its labels and its inner layout.
    while (QLayoutItem *item = m_auditRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_audit->setVisible(!m_shown.auditLog.isEmpty());
    if (m_shown.auditLog.isEmpty()) {
        // The hidden section now counts as height zero, and the list has to recompute its scroll
        // range to drop the space it took.
        m_list->relayout();
        return;
    }
    auto *heading = new QLabel(u"📋 سجل العمليات الأخيرة"_s, m_audit);
    heading->setStyleSheet(u"color: %1; font-size: 15px; font-weight: bold;"_s.arg(admin_palette::text.name()));
    m_auditRows->addWidget(heading);
    // Takes the entries from the front, so the order of the controller's log decides which ones
    // appear. A log with 3 entries gives 3 rows, as mid stops at the end.
    for (const QVariantMap &entry : m_shown.auditLog.mid(0, kAuditShown)) {
        auto *row = new QFrame(m_audit);
        row->setObjectName(u"AuditRow"_s);
        row->setStyleSheet(u"QFrame#AuditRow { background: %1; border-radius: 10px; }"_s.arg(admin_palette::surface.name()));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 6, 10, 6);
        const QString action = textOf(entry, u"action"_s);
        layout->addWidget(MaterialIcons::label(auditIcon(action), admin_palette::accent, 18, row));
        // Prefers the name, then the id, then a dash, so the row has text even when the entry
        // names no shop.
        QString shop = textOf(entry, u"shopName"_s);
        if (shop.isEmpty())
            shop = textOf(entry, u"shopId"_s);
        if (shop.isEmpty())
            shop = u"—"_s;
        auto *text = new QLabel(shop + u" · "_s + auditLabel(action), row);
        text->setObjectName(u"AuditText"_s);
        text->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(admin_palette::text.name()));
        layout->addWidget(text, 1);
        const QVariant at = entry.value(u"timestamp"_s);
        auto *when = new QLabel(row);
        when->setStyleSheet(u"color: %1; font-size: 11px;"_s.arg(admin_palette::grey.name()));
        // An entry whose time is missing or of another kind keeps its row, with the time left
        // blank.
        if (cloud_value::kindOf(at) == cloud_value::Kind::Timestamp)
            when->setText(ShopDateUtils::toIraqTime(at.value<Timestamp>().toDateTime()).toString(u"dd/MM/yyyy HH:mm"_s));
        layout->addWidget(when);
        m_auditRows->addWidget(row);
    }
    m_list->relayout();
}

QList<QLabel *> SuperAdminDashboard::auditRows() const
{
    QList<QLabel *> rows;
    for (QLabel *label : m_audit->findChildren<QLabel *>(u"AuditText"_s))
        rows.append(label);
    return rows;
}

bool SuperAdminDashboard::showsFullScreenProgress() const
{
    return m_body->currentIndex() == 0;
}

// open() returns at once, so signals must be connected before this call and the dialog must live
// on the heap. It deletes itself when closed, which also clears m_dialog, a QPointer.
void SuperAdminDashboard::present(KitDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    dialog->open();
}

void SuperAdminDashboard::openGlobalBroadcast()
{
    auto *dialog = new BroadcastDialog(u"إشعار لجميع المتاجر"_s, u"إرسال للجميع"_s, this);
    connect(dialog, &BroadcastDialog::sendRequested, this, [this](const QString &body, const QString &title, const QString &type) {
        // The nullopt in place of a shop id addresses every shop; openShopMessage passes the id
        // through the same call.
        run(m_services.controller->sendBroadcast(body, std::nullopt, title, type), u"broadcast to every shop"_s);
    });
    present(dialog);
}

void SuperAdminDashboard::openShopMessage(const AdminShopSummary &shop)
{
    auto *dialog = new BroadcastDialog(u"إشعار ل— "_s + shop.name, u"إرسال"_s, this);
    // Copied because the reference may belong to a card that is given another shop while the
    // dialog is open; the message must still go to the shop it was opened for.
    const QString shopId = shop.id;
    connect(dialog, &BroadcastDialog::sendRequested, this, [this, shopId](const QString &body, const QString &title, const QString &type) {
        run(m_services.controller->sendBroadcast(body, shopId, title, type), u"message to a shop"_s);
    });
    present(dialog);
}

void SuperAdminDashboard::openShopFeatures(const AdminShopSummary &shop)
{
    // The switches show the shop as the controller holds it now.
    AdminShopSummary current = shop;
    for (const AdminShopSummary &s : std::as_const(m_shown.shops)) {
        if (s.id == shop.id)
            current = s;
    }
    auto *dialog = new ShopFeaturesDialog(current, this);
    const QString shopId = shop.id;
    connect(dialog, &ShopFeaturesDialog::featureToggled, this, [this, shopId](const QString &feature, bool value) {
        run(m_services.controller->toggleFeature(shopId, feature, value), u"feature switch"_s);
    });
    present(dialog);
}

// Static, with its parameters by value, because the coroutine outlives the call that starts it:
// the shop is copied into its frame, and the QPointer turns null if the screen is destroyed during
// the wait. The caller must pass a live screen, as self is used before the first wait.
QCoro::Task<void> SuperAdminDashboard::showLogsWhenLoaded(QPointer<SuperAdminDashboard> self, AdminShopSummary shop)
{
    co_await self->m_services.controller->loadShopLogs(shop.id);
    // The null test has to come first, before self is used again. A screen hidden in the meantime
    // gets no dialog.
    if (!self || !self->isVisible())
        co_return;
    // A shop with no entry in the map gives an empty list, and the dialog still opens.
    const QList<QVariantMap> logs = self->m_services.controller->state().shopLogs.value(shop.id);
    self->present(new ShopLogsDialog(shop.name, logs, self));
}

void SuperAdminDashboard::openShopLogs(const AdminShopSummary &shop)
{
    run(showLogsWhenLoaded(QPointer<SuperAdminDashboard>(this), shop), u"shop logs"_s);
}

void SuperAdminDashboard::openNotifications()
{
    present(new AdminNotificationsDialog(m_services.controller->repository(), this));
}

void SuperAdminDashboard::confirmSignOut()
{
    auto *dialog = new AdminSignOutDialog(this);
    connect(dialog, &QDialog::accepted, this, [this] {
        // The screen may have been hidden while the question was open, and calling an empty
        // signOut function would throw.
        if (!isVisible() || !m_services.signOut)
            return;
        run(m_services.signOut(), u"sign-out"_s);
    });
    present(dialog);
}

} // namespace norvale
