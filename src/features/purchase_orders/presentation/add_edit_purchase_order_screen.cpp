#include "features/purchase_orders/presentation/add_edit_purchase_order_screen.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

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
    : QWidget(parent), m_access(access), m_items(std::move(prefilledItems)), m_pages(new QStackedLayout(this)),
      m_form(new QWidget(this)), m_refusal(new QWidget(this)), m_table(new QTableWidget(m_form)),
      m_total(new QLabel(m_form))
{
    setObjectName(u"AddEditPurchaseOrderScreen"_s);

    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(16, 16, 16, 16);
    auto *title = new QLabel(kTitle, m_form);
    title->setProperty("kitRole", u"sectionTitle"_s);
    form->addWidget(title);
    m_table->setObjectName(u"purchaseOrderLines"_s);
    m_table->setColumnCount(4);
    m_table->setHorizontalHeaderLabels({u"المنتج"_s, u"الكمية"_s, u"الوحدة"_s, u"سعر الوحدة"_s});
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    form->addWidget(m_table, 1);
    m_total->setObjectName(u"purchaseOrderTotal"_s);
    form->addWidget(m_total);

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
