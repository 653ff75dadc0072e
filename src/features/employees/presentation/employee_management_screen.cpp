/*
 * Shows the owner the employees of the held shop and opens the add, edit, report and removal steps
 * for them. The screen wraps a role guard, and the guard builds the inner page through a factory.
 * That page follows the shop source: follow() picks a spinner, a message or the employee list, and
 * rebuilds the body only when the load status or the shop id changes. Requests from the cards and
 * the floating button return to the screen's public methods, which open the dialogs and the
 * report. Dialogs and a separate report window delete themselves on closing, so returned pointers
 * are short-lived.
 */
#include "features/employees/presentation/employee_management_screen.h"

#include "core/routing/navigator.h"
#include "features/employees/application/employee_controller.h"
#include "features/employees/application/employee_providers.h"
#include "features/employees/presentation/employee_form_dialog.h"
#include "features/employees/presentation/employee_list_view.h"
#include "features/employees/presentation/employee_sales_report_screen.h"
#include "shared/features/role_guard.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/kit_dialog.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/unified_loading.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kFailure = u"صار خطأ — حاول مرة ثانية"_s;

QLabel *centredText(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// What the owner sees behind the guard: the bar, the body by the state of the held shop and the
// floating add button.
class EmployeeManagementPage : public QWidget {
public:
    // Builds the bar, the body and the button, then calls follow() for the first fill. That call
    // comes last because it uses both m_body and m_add. The page keeps references to the screen
    // and the container, so both must outlive it.
    EmployeeManagementPage(EmployeeManagementScreen &screen, ProviderContainer &container, CurrentShopSource *shop,
                           QWidget *parent)
        : QWidget(parent), m_screen(screen), m_container(container), m_shop(shop)
    {
        setObjectName(u"employeeManagementPage"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new TavoControlPanel({EmployeeManagementScreen::kTitle, {}, u"people"_s, {}, nullptr,
                                                QColor(0xFF2196F3u), nullptr},
                                               this));
        m_body = new QStackedWidget(this);
        column->addWidget(m_body, 1);

        // The button is a child of the page but is not added to the column, so it can float over
        // the body; placeButton() sets its geometry.
        m_add = new QPushButton(MaterialIcons::icon(u"person_add"_s, Qt::white, 22), u"إضافة موظف"_s, this);
        m_add->setObjectName(u"addEmployeeButton"_s);
        m_add->setCursor(Qt::PointingHandCursor);
        m_add->setStyleSheet(u"QPushButton { background:#1976D2; color:white; font-size:15px; font-weight:bold;"
                             " padding:12px 20px; border:none; border-radius:24px; }"
                             " QPushButton:hover { background:#1565C0; }"_s);
        // Reads m_shopId at the moment of the click, so the form opens for the shop held then, and
        // nothing happens when there is none.
        connect(m_add, &QPushButton::clicked, this, [this] {
            if (m_shopId)
                m_screen.openForm(*m_shopId, std::nullopt);
        });
        // Without a shop source there is nothing to follow, and the page stays on the loading
        // state that follow() assumes.
        if (m_shop)
            connect(m_shop, &CurrentShopSource::shopStateChanged, this, [this] { follow(); });
        follow();
    }

    _EmployeeListView *listView() const { return m_list; }
    QPushButton *addButton() const { return m_add; }

protected:
    // No layout manages the floating button, so each resize has to move it back to its corner.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        placeButton();
    }

private:
    // Brings the page in line with the shop state. The button is updated on every call, but the
    // body only when the status or the shop id differs from what is shown. Another change to the
    // same shop therefore keeps the existing list view, while a switch from shop "a" to shop "b"
    // replaces it.
    void follow()
    {
        const ShopState state = m_shop ? m_shop->shopState() : ShopState::loading();
        const std::optional<QString> shopId = state.shop ? std::optional<QString>(state.shop->id) : std::nullopt;
        // Must be worked out before m_shopId is overwritten, or the ids would always match. On the
        // first call m_shownStatus is empty, so the body is always built.
        const bool sameBody = m_shownStatus && *m_shownStatus == state.status && shopId == m_shopId;
        m_shopId = shopId;
        m_add->setVisible(m_shopId.has_value());
        placeButton();
        if (sameBody)
            return;
        m_shownStatus = state.status;
        // removeWidget() takes the widget out of the stack without deleting it. The deletion is
        // deferred, so a handler of the old view that is still running can finish first.
        if (QWidget *old = m_body->currentWidget()) {
            m_body->removeWidget(old);
            old->deleteLater();
        }
        // Cleared before the new body is chosen, so listView() never returns the view just
        // scheduled for deletion.
        m_list = nullptr;
        QWidget *content = nullptr;
        // The status is tested before the shop id, so a loading or failed state decides the body
        // even if it carries a shop.
        if (state.status == LoadStatus::loading) {
            content = new UnifiedLoading(m_body);
        } else if (state.status == LoadStatus::failed) {
            content = centredText(kFailure, u"employeeShopError"_s, m_body);
        } else if (!m_shopId) {
            content = centredText(u"ما في محل محدد"_s, u"employeeNoShop"_s, m_body);
        } else {
            m_list = new _EmployeeListView(m_container.read(employeesProvider, *m_shopId), *m_shopId, m_body);
            // The handlers below capture this copy, which ties a list's actions to the shop it was
            // built for, even after m_shopId has moved on.
            const QString id = *m_shopId;
            connect(m_list, &_EmployeeListView::addRequested, this, [this, id] { m_screen.openForm(id, std::nullopt); });
            connect(m_list, &_EmployeeListView::editRequested, this,
                    [this, id](const Employee &e) { m_screen.openForm(id, e); });
            connect(m_list, &_EmployeeListView::salesRequested, this,
                    [this](const Employee &e) { m_screen.openSalesReport(e); });
            connect(m_list, &_EmployeeListView::deleteRequested, this,
                    [this, id](const Employee &e) { m_screen._showDeleteConfirmation(id, e); });
            content = m_list;
        }
        m_body->addWidget(content);
        m_body->setCurrentWidget(content);
        m_add->raise();
    }

    // At the bottom of the reading end, clear of the list's last card.
    void placeButton()
    {
        const QSize hint = m_add->sizeHint();
        const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - hint.width() - 16;
        m_add->setGeometry(x, height() - hint.height() - 16, hint.width(), hint.height());
        m_add->raise();
    }

    EmployeeManagementScreen &m_screen;
    ProviderContainer &m_container;
    // A guarded pointer, which becomes null if the source is destroyed first; follow() tests it
    // before reading the state.
    QPointer<CurrentShopSource> m_shop;
    QStackedWidget *m_body;
    QPushButton *m_add;
    // Owned by m_body, and null whenever the body shows something other than the list.
    _EmployeeListView *m_list = nullptr;
    // Together with m_shownStatus this records what the body was built for; follow() compares both
    // with the new state.
    std::optional<QString> m_shopId;
    std::optional<LoadStatus> m_shownStatus;
};

} // namespace

// Sets up the guard for the owner role alone. The page is given as a factory, so it exists only
// once the guard has called it, and listView() and addButton() have to allow for its absence.
EmployeeManagementScreen::EmployeeManagementScreen(ProviderContainer &container, AppAccess access, QWidget *parent)
    : QWidget(parent), m_container(container), m_access(access)
{
    setObjectName(u"employeeManagementScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_guard = new RoleGuard(
        access.employee, access.account, access.shop, {EmployeeRole::owner},
        [this](QWidget *p) -> QWidget * { return new EmployeeManagementPage(*this, m_container, m_access.shop, p); }, this);
    // Goes back only when an enclosing navigator has a page to return to; otherwise the request
    // has no effect.
    connect(m_guard, &RoleGuard::backRequested, this, [this] {
        if (Navigator *navigator = Navigator::enclosing(this); navigator && navigator->canPop())
            navigator->pop();
    });
    column->addWidget(m_guard);
}

_EmployeeListView *EmployeeManagementScreen::listView() const
{
    // The page class has no Q_OBJECT, so qobject_cast cannot be used. The static cast holds
    // because the factory given to the guard creates this type and no other.
    auto *page = m_guard->screen() ? static_cast<EmployeeManagementPage *>(m_guard->screen()) : nullptr;
    return page ? page->listView() : nullptr;
}

QPushButton *EmployeeManagementScreen::addButton() const
{
    auto *page = m_guard->screen() ? static_cast<EmployeeManagementPage *>(m_guard->screen()) : nullptr;
    // isVisibleTo() asks whether the button would show if the page did, so the answer is right
    // even while the window itself is not on screen.
    return page && page->addButton()->isVisibleTo(page) ? page->addButton() : nullptr;
}

// Creates a new dialog on each call and returns without waiting for it. The owner's id is passed
// along only while a shop is held. The dialog deletes itself on closing, so callers must not keep
// the pointer.
EmployeeFormDialog *EmployeeManagementScreen::openForm(const QString &shopId, const std::optional<Employee> &employee)
{
    const ShopState shop = m_access.shop ? m_access.shop->shopState() : ShopState::loading();
    auto *dialog = new EmployeeFormDialog(m_container, shopId, employee,
                                          shop.shop ? std::optional<QString>(shop.shop->ownerId) : std::nullopt, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

EmployeeSalesReportScreen *EmployeeManagementScreen::openSalesReport(const Employee &employee)
{
    // With a navigator, the report is made as its child and the back request pops the page.
    if (Navigator *navigator = Navigator::enclosing(this)) {
        auto *report = new EmployeeSalesReportScreen(m_container, m_access, employee, navigator);
        connect(report, &EmployeeSalesReportScreen::backRequested, navigator, [navigator] { navigator->pop(); });
        navigator->push(report);
        return report;
    }
    auto *report = new EmployeeSalesReportScreen(m_container, m_access, employee, this);
    // The window flag gives the report its own window although this screen is its parent, so it is
    // still destroyed with the screen if it is not closed earlier.
    report->setWindowFlag(Qt::Window);
    report->setAttribute(Qt::WA_DeleteOnClose);
    // Closing also deletes the report, through the attribute set above.
    connect(report, &EmployeeSalesReportScreen::backRequested, report, &QWidget::close);
    report->resize(480, 800);
    report->show();
    return report;
}

QDialog *EmployeeManagementScreen::_showDeleteConfirmation(const QString &shopId, const Employee &employee)
{
    auto *dialog = new KitDialog(this);
    dialog->setObjectName(u"deleteEmployeeConfirmation"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->setWindowTitle(u"🗑️ تأكيد الحذف"_s);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new IconLabel(u"warning"_s, 24, QColor(0xD3, 0x2F, 0x2F), dialog));
    auto *title = new QLabel(u"🗑️ تأكيد الحذف"_s, dialog);
    title->setStyleSheet(u"font-size:18px; font-weight:bold;"_s);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto *content = new QLabel(u"هل أنت متأكد من حذف الموظف \""_s + employee.name + u"\"؟"_s, dialog);
    content->setObjectName(u"deleteEmployeeText"_s);
    content->setWordWrap(true);
    column->addWidget(content);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *back = new QPushButton(u"ارجع"_s, dialog);
    back->setObjectName(u"deleteEmployeeBack"_s);
    back->setFlat(true);
    back->setStyleSheet(u"QPushButton { color:#757575; padding:8px 16px; border:none; }"_s);
    auto *erase = new QPushButton(u"امسح"_s, dialog);
    erase->setObjectName(u"deleteEmployeeConfirm"_s);
    erase->setStyleSheet(u"QPushButton { background:#D32F2F; color:white; padding:8px 20px; border:none;"
                         " border-radius:8px; font-weight:bold; }"_s);
    buttons->addWidget(back);
    buttons->addWidget(erase);
    column->addLayout(buttons);

    connect(back, &QPushButton::clicked, dialog, &QDialog::reject);
    // The handler reaches the screen through this guarded pointer and tests it after the dialog
    // has closed.
    QPointer<EmployeeManagementScreen> self(this);
    // The shop id and the employee's id are captured by value: the click comes after this method
    // has returned, when the references passed in may no longer be valid.
    connect(erase, &QPushButton::clicked, dialog, [self, dialog, shopId, id = employee.id] {
        dialog->accept();
        if (!self)
            return;
        // A refusal leaves the card and says nothing: the controller keeps its error.
        if (self->m_container.read(employeeControllerProvider)->deleteEmployee(shopId, id))
            showSnackBar(self, kDeleted, ToastKind::success, kDeletedMessageFor);
    });
    dialog->open();
    return dialog;
}

} // namespace norvale
