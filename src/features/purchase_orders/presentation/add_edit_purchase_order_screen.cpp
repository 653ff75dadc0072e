#include "features/purchase_orders/presentation/add_edit_purchase_order_screen.h"

#include "core/base/clock.h"
#include "core/routing/navigator.h"
#include "features/purchase_orders/application/purchase_order_controller.h"

#include <QCoroTask>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcPurchaseOrderForm, "norvale.purchase_orders.form")

namespace norvale {

namespace {

QString dinars(double amount)
{
    return QString::number(qint64(std::llround(amount))) + u" د.ع"_s;
}

} // namespace

bool AddEditPurchaseOrderScreen::admits(const EmployeeState &employee, const std::optional<QString> &accountId,
                                        const ShopState &shop)
{
    // The shop's own account is its owner whatever its record says; anyone else by role.
    if (accountId && shop.shop && !accountId->isEmpty() && *accountId == shop.shop->id)
        return true;
    const std::optional<EmployeeRole> role = resolveEmployeeRole(employee, accountId, shop);
    return role && (*role == EmployeeRole::owner || *role == EmployeeRole::manager);
}

AddEditPurchaseOrderScreen::AddEditPurchaseOrderScreen(Access access, QList<PurchaseOrderItem> prefilledItems,
                                                       QWidget *parent)
    : AddEditPurchaseOrderScreen(access, Services{}, std::nullopt, std::move(prefilledItems), parent)
{
}

AddEditPurchaseOrderScreen::AddEditPurchaseOrderScreen(Access access, Services services,
                                                       std::optional<PurchaseOrder> purchaseOrder,
                                                       QList<PurchaseOrderItem> initialItems, QWidget *parent)
    : QWidget(parent), m_access(access),
      m_items(purchaseOrder ? purchaseOrder->items : std::move(initialItems)), m_pages(new QStackedLayout(this)),
      m_form(new QWidget(this)), m_refusal(new QWidget(this)), m_table(new QTableWidget(m_form)),
      m_total(new QLabel(m_form)), m_services(std::move(services)), m_order(std::move(purchaseOrder))
{
    setObjectName(u"AddEditPurchaseOrderScreen"_s);
    if (m_order) {
        m_supplierId = m_order->supplierId;
        m_supplierName = m_order->supplierName;
    }

    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(16, 16, 16, 16);
    auto *title = new QLabel(m_order ? kEditTitle : kTitle, m_form);
    title->setProperty("kitRole", u"sectionTitle"_s);
    form->addWidget(title);
    if (m_services.controller) {
        m_supplierButton = new QPushButton(m_form);
        m_supplierButton->setObjectName(u"purchaseOrderSupplier"_s);
        m_supplierButton->setText(m_supplierName.isEmpty() ? kNoSupplier : m_supplierName);
        connect(m_supplierButton, &QPushButton::clicked, this, &AddEditPurchaseOrderScreen::openSupplierPicker);
        form->addWidget(m_supplierButton);
    }
    m_table->setObjectName(u"purchaseOrderLines"_s);
    m_table->setColumnCount(4);
    m_table->setHorizontalHeaderLabels({u"المنتج"_s, u"الكمية"_s, u"الوحدة"_s, u"سعر الوحدة"_s});
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    form->addWidget(m_table, 1);
    m_total->setObjectName(u"purchaseOrderTotal"_s);
    form->addWidget(m_total);
    if (m_services.controller) {
        m_error = new QLabel(m_form);
        m_error->setObjectName(u"purchaseOrderError"_s);
        m_error->setWordWrap(true);
        m_error->setStyleSheet(u"color: #B71C1C;"_s);
        m_error->hide();
        form->addWidget(m_error);
        m_save = new QPushButton(u"حفظ"_s, m_form);
        m_save->setObjectName(u"purchaseOrderSave"_s);
        m_save->setStyleSheet(
            u"QPushButton { background: #2E7D32; color: white; border-radius: 8px; padding: 8px 16px; }"_s);
        connect(m_save, &QPushButton::clicked, this, &AddEditPurchaseOrderScreen::_save);
        form->addWidget(m_save);
    }

    auto *refusal = new QVBoxLayout(m_refusal);
    refusal->addStretch();
    auto *text = new QLabel(kRefused, m_refusal);
    text->setObjectName(u"purchaseOrderRefused"_s);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    refusal->addWidget(text);
    auto *back = new QPushButton(u"رجوع"_s, m_refusal);
    back->setObjectName(u"purchaseOrderBack"_s);
    refusal->addWidget(back, 0, Qt::AlignCenter);
    refusal->addStretch();
    connect(back, &QPushButton::clicked, this, &AddEditPurchaseOrderScreen::backRequested);

    m_pages->addWidget(m_form);
    m_pages->addWidget(m_refusal);
    fillLines();
    if (m_access.shop)
        connect(m_access.shop, &CurrentShopSource::shopStateChanged, this, &AddEditPurchaseOrderScreen::refresh);
    if (m_access.employee)
        connect(m_access.employee, &CurrentEmployeeSource::employeeStateChanged, this,
                &AddEditPurchaseOrderScreen::refresh);
    if (m_access.account)
        connect(m_access.account, &SignedInAccountSource::accountChanged, this, &AddEditPurchaseOrderScreen::refresh);
    refresh();
}

AddEditPurchaseOrderScreen::~AddEditPurchaseOrderScreen()
{
    *m_alive = false;
}

QString AddEditPurchaseOrderScreen::errorText() const
{
    return m_error && !m_error->isHidden() ? m_error->text() : QString();
}

void AddEditPurchaseOrderScreen::setSupplier(const QString &id, const QString &name)
{
    m_supplierId = id;
    m_supplierName = name;
    if (m_supplierButton)
        m_supplierButton->setText(name.isEmpty() ? kNoSupplier : name);
    if (m_error && m_error->text() == kNoSupplier && !id.isEmpty())
        m_error->hide();
}

void AddEditPurchaseOrderScreen::openSupplierPicker()
{
    if (m_saving || !m_services.supplierPicker)
        return;
    QPointer<AddEditPurchaseOrderScreen> self(this);
    QWidget *picker = m_services.supplierPicker(
        [self](QString id, QString name) {
            if (self)
                self->setSupplier(id, name);
        },
        nullptr);
    if (!picker)
        return;
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(picker);
        return;
    }
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setParent(window(), Qt::Window);
    picker->resize(window()->size());
    picker->show();
}

void AddEditPurchaseOrderScreen::showError(const QString &message)
{
    if (!m_error)
        return;
    m_error->setText(message);
    m_error->show();
}

void AddEditPurchaseOrderScreen::setSaving(bool on)
{
    m_saving = on;
    if (m_save) {
        m_save->setEnabled(!on);
        m_save->setText(on ? u"جاري الحفظ..."_s : u"حفظ"_s);
    }
    if (m_supplierButton)
        m_supplierButton->setEnabled(!on);
}

namespace {

QCoro::Task<void> upsert(std::shared_ptr<PurchaseOrderController> controller, PurchaseOrder order,
                         std::shared_ptr<bool> alive, std::function<void(bool ok, QString error)> done)
{
    bool ok = false;
    QString error;
    try {
        ok = co_await controller->upsertPurchaseOrder(order);
        if (!ok)
            error = controller->state().error.value_or(QString());
    } catch (const std::exception &e) {
        qCWarning(lcPurchaseOrderForm) << "the order could not be saved:" << e.what();
    }
    if (*alive)
        done(ok, error.isEmpty() && !ok ? u"صار خطأ — حاول مرة ثانية"_s : error);
}

} // namespace

void AddEditPurchaseOrderScreen::_save()
{
    // A second press while the first save runs would add a second order and charge the supplier twice.
    if (m_saving || m_done || !m_services.controller || !m_admitted)
        return;
    if (m_supplierId.isEmpty()) {
        showError(kNoSupplier);
        return;
    }
    if (m_items.isEmpty()) {
        showError(kNoItems);
        return;
    }
    if (m_error)
        m_error->hide();

    const Timestamp now = (m_services.clock ? *m_services.clock : Clock::system()).now();
    PurchaseOrder order = m_order.value_or(PurchaseOrder{});
    if (!m_order) {
        order.status = PurchaseOrderStatus::pending;
        order.orderDate = now;
        order.createdAt = now;
        order.transactionCurrency = u"IQD"_s;
    }
    order.updatedAt = now;
    order.supplierId = m_supplierId;
    order.supplierName = m_supplierName;
    order.items = m_items;
    double total = 0;
    for (PurchaseOrderItem &line : order.items) {
        if (order.transactionCurrency != u"USD"_s)
            line.costPriceInPrimaryCurrency = line.costPriceInTransactionCurrency;
        total += line.lineTotal();
    }
    order.totalAmount = total;
    order.totalInPrimaryCurrency = total;
    if (m_access.shop && m_access.shop->shopState().shop)
        order.shopId = m_access.shop->shopState().shop->id;

    setSaving(true);
    QPointer<AddEditPurchaseOrderScreen> self(this);
    upsert(m_services.controller(), order, m_alive, [self](bool ok, QString error) {
        if (!self)
            return;
        self->setSaving(false);
        if (!ok) {
            self->showError(error);
            return;
        }
        // Saved: the form is done, so a press that lands before it closes saves nothing again.
        self->m_done = true;
        if (self->m_save)
            self->m_save->setEnabled(false);
        Q_EMIT self->saved(true);
    });
}

void AddEditPurchaseOrderScreen::refresh()
{
    m_admitted = admits(m_access.employee ? m_access.employee->employeeState() : EmployeeState::loading(),
                        m_access.account ? m_access.account->accountId() : std::nullopt,
                        m_access.shop ? m_access.shop->shopState() : ShopState::loading());
    m_pages->setCurrentWidget(m_admitted ? m_form : m_refusal);
}

void AddEditPurchaseOrderScreen::fillLines()
{
    m_table->setRowCount(int(m_items.size()));
    for (int row = 0; row < m_items.size(); ++row) {
        const PurchaseOrderItem &item = m_items.at(row);
        auto *name = new QTableWidgetItem(item.productName);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        m_table->setItem(row, 0, name);
        auto *quantity = new QSpinBox(m_table);
        quantity->setRange(1, 9999);
        quantity->setValue(item.quantity);
        connect(quantity, &QSpinBox::valueChanged, this, [this, row](int value) {
            m_items[row].quantity = value;
            updateTotal();
        });
        m_table->setCellWidget(row, 1, quantity);
        auto *unit = new QTableWidgetItem(item.unit.value_or(u"-"_s));
        unit->setFlags(unit->flags() & ~Qt::ItemIsEditable);
        m_table->setItem(row, 2, unit);
        auto *cost = new QTableWidgetItem(dinars(item.costPriceInTransactionCurrency));
        cost->setFlags(cost->flags() & ~Qt::ItemIsEditable);
        m_table->setItem(row, 3, cost);
    }
    updateTotal();
}

void AddEditPurchaseOrderScreen::updateTotal()
{
    double total = 0;
    for (const PurchaseOrderItem &item : m_items)
        total += item.lineTotal();
    m_total->setText(u"المجموع: "_s + dinars(total));
}

} // namespace norvale
