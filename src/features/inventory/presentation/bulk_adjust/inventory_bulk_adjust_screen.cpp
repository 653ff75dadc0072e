#include "features/inventory/presentation/bulk_adjust/inventory_bulk_adjust_screen.h"

#include "core/routing/navigator.h"
#include "features/products/application/base_products.h"
#include "features/products/presentation/product_typeahead_field.h"
#include "features/products/presentation/widgets/simple_currency_selector.h"
#include "features/suppliers/data/supplier_directory.h"
#include "features/suppliers/presentation/supplier_typeahead_field.h"
#include "shared/features/access_sources.h"
#include "shared/features/role_guard.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/kit_dialog.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBulkAdjust, "norvale.inventory.bulk")

namespace norvale {
namespace {

const QList<std::pair<BulkAdjustReasonCode, QString>> &reasonLabels()
{
    static const QList<std::pair<BulkAdjustReasonCode, QString>> labels{
        {BulkAdjustReasonCode::purchase, u"شراء من مورد"_s},
        {BulkAdjustReasonCode::stockFound, u"مخزون ظاهر / لم يكن محسوب"_s},
        {BulkAdjustReasonCode::correction, u"تصحيح عدّ"_s},
        {BulkAdjustReasonCode::damage, u"تالف / تلف"_s},
        {BulkAdjustReasonCode::returnFromCustomer, u"مرتجع زبون"_s},
        {BulkAdjustReasonCode::initialCount, u"رصيد افتتاحي"_s},
    };
    return labels;
}

QString amountText(std::optional<double> value)
{
    return value ? QString::number(*value, 'f', *value == std::floor(*value) ? 0 : 2) : QString();
}

std::optional<double> parseAmount(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

QString iqd(double amount) { return QString::number(std::llround(amount)) + u" د.ع"_s; }
QString usd(double amount) { return u"$"_s + QString::number(amount, 'f', 2); }

QLabel *line(const QString &text, QWidget *parent, const QString &style = {})
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

} // namespace

InventoryBulkAdjustScreenV3::InventoryBulkAdjustScreenV3(BulkAdjustServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_currency = new SimpleCurrencySelector(m_plan.currency, [this](const QString &code) { setCurrency(code); }, true);
    TavoControlPanel::Settings bar;
    bar.title = kTitle;
    bar.icon = u"edit_note"_s;
    bar.actions = {m_currency,
                   TavoControlPanel::actionButton(u"add"_s, u"إضافة صف"_s, [this] { _addEmptyRow(); })};
    layout->addWidget(new TavoControlPanel(bar, this));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridHost = new QWidget(scroll);
    auto *gridLayout = new QVBoxLayout(m_gridHost);
    gridLayout->setContentsMargins(8, 8, 8, 8);
    m_table = new QTableWidget(m_gridHost);
    m_table->setObjectName(u"bulkGrid"_s);
    m_table->setColumnCount(columnCount);
    m_table->setHorizontalHeaderLabels({u"المنتج"_s, u"المتغير"_s, u"الكمية الحالية"_s, u"التغيير"_s, u"النوع"_s,
                                        u"سعر التكلفة"_s, u"صلاحية الدفعة"_s, u"المورد"_s, u"المبلغ المدفوع"_s,
                                        u"كود السبب"_s, u"ملاحظات"_s, u"حذف"_s});
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setDefaultSectionSize(64);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView *header = m_table->horizontalHeader();
    header->setMinimumSectionSize(60);
    const int widths[columnCount] = {220, 140, 90, 150, 100, 110, 160, 200, 110, 160, 140, 60};
    for (int c = 0; c < columnCount; ++c)
        m_table->setColumnWidth(c, widths[c]);
    header->setSectionResizeMode(product, QHeaderView::Stretch);
    gridLayout->addWidget(m_table);
    scroll->setWidget(m_gridHost);
    layout->addWidget(scroll, 1);
    layout->addWidget(_buildActionButtons());

    if (m_services.shop)
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, [this] {
            if (m_services.shopRules)
                m_plan.shop = m_services.shopRules();
            _buildDataTable();
        });
    _loadData();
}

InventoryBulkAdjustScreenV3::~InventoryBulkAdjustScreenV3()
{
    *m_alive = false;
    _suppliersSubscription.cancel();
}

RoleGuard *InventoryBulkAdjustScreenV3::guarded(BulkAdjustServices services, QWidget *parent)
{
    CurrentEmployeeSource *employee = services.employee;
    SignedInAccountSource *account = services.account;
    CurrentShopSource *shop = services.shop;
    return new RoleGuard(employee, account, shop, {EmployeeRole::owner, EmployeeRole::manager},
                         [services](QWidget *p) -> QWidget * { return new InventoryBulkAdjustScreenV3(services, p); },
                         parent);
}

double InventoryBulkAdjustScreenV3::rate() const
{
    return BulkAdjustPlan::rateOr(m_services.exchangeRate ? m_services.exchangeRate() : std::nullopt);
}

bool InventoryBulkAdjustScreenV3::_expiryTrackingEnabled() const
{
    return m_services.expiryTracking && m_services.expiryTracking();
}

bool InventoryBulkAdjustScreenV3::variantsShown() const
{
    return m_plan.shop.variantsEnabled;
}

int InventoryBulkAdjustScreenV3::minimumGridWidth() const
{
    return (variantsShown() ? kVariantsWidth : kMinWidth) + (_expiryTrackingEnabled() ? kExpiryExtra : 0);
}

void InventoryBulkAdjustScreenV3::_loadData()
{
    m_plan.shopId = m_services.shopId ? m_services.shopId() : std::nullopt;
    if (m_services.shopRules)
        m_plan.shop = m_services.shopRules();
    if (!m_plan.shopId) {
        _buildDataTable();
        return;
    }
    const auto takeProducts = [this] {
        const ProductListState &state = m_services.products->state();
        if (state.status == ProductListState::Status::Error)
            showSnackBar(this, kLoadFailed, ToastKind::error);
        else if (state.hasData())
            m_plan.products = state.products;
    };
    if (m_services.products) {
        connect(m_services.products.get(), &BaseProducts::changed, this, takeProducts);
        takeProducts();
    }
    if (m_services.streamSuppliers) {
        _suppliersSubscription.cancel();
        try {
            m_suppliersStream = m_services.streamSuppliers(*m_plan.shopId);
            _suppliersSubscription = m_suppliersStream->listen(
                this, [this](const QList<Supplier> &suppliers) { m_plan.suppliers = suppliers; },
                [this](std::exception_ptr) {
                    qCWarning(lcBulkAdjust) << "supplier stream failed";
                    showSnackBar(this, kLoadFailed, ToastKind::error);
                });
        } catch (const std::exception &e) {
            qCWarning(lcBulkAdjust) << "supplier stream not opened:" << e.what();
            showSnackBar(this, kLoadFailed, ToastKind::error);
        }
    }
    for (int i = 0; i < 5; ++i)
        m_plan._addEmptyRow();
    _buildDataTable();
}

void InventoryBulkAdjustScreenV3::_addEmptyRow()
{
    m_plan._addEmptyRow();
    _buildDataTable();
}

void InventoryBulkAdjustScreenV3::_removeRow(int index)
{
    m_plan._removeRow(index);
    _buildDataTable();
}

void InventoryBulkAdjustScreenV3::setCurrency(const QString &code)
{
    m_plan.setCurrency(code, rate());
    m_currency->setSelectedCode(m_plan.currency);
    _buildDataTable();
}

QWidget *InventoryBulkAdjustScreenV3::cell(int row, Column column) const
{
    if (m_table->isColumnHidden(column))
        return nullptr;
    return m_table->cellWidget(row, column);
}

void InventoryBulkAdjustScreenV3::_buildDataTable()
{
    m_table->setColumnHidden(variant, !variantsShown());
    m_table->setColumnHidden(expiry, !_expiryTrackingEnabled());
    m_gridHost->setMinimumWidth(minimumGridWidth());
    m_table->clearContents();
    m_table->setRowCount(int(m_plan.rows.size()));
    for (int i = 0; i < m_plan.rows.size(); ++i) {
        const BulkRowData &row = m_plan.rows[i];
        m_table->setCellWidget(i, product, buildProductCell(i));
        if (variantsShown())
            m_table->setCellWidget(i, variant, buildVariantCell(i));
        auto *stockLabel = new QLabel(QString::number(row.currentStock));
        stockLabel->setAlignment(Qt::AlignCenter);
        m_table->setCellWidget(i, stock, stockLabel);
        m_table->setCellWidget(i, quantity, buildQuantityCell(i));

        auto *typeBox = new QComboBox;
        typeBox->addItems({BulkRowData::kIncrease, BulkRowData::kDecrease});
        typeBox->setCurrentText(row.adjustmentType);
        connect(typeBox, &QComboBox::currentTextChanged, this, [this, i](const QString &text) {
            m_plan.setAdjustmentType(i, text);
            // The supplier and paid cells follow the type.
            QTimer::singleShot(0, this, &InventoryBulkAdjustScreenV3::_buildDataTable);
        });
        m_table->setCellWidget(i, type, typeBox);

        auto *costEdit = new QLineEdit(amountText(row.costPrice));
        costEdit->setPlaceholderText(row.currency == u"USD"_s ? u"$"_s : u"د.ع"_s);
        connect(costEdit, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (i < m_plan.rows.size())
                m_plan.rows[i].costPrice = parseAmount(text);
        });
        m_table->setCellWidget(i, cost, costEdit);
        if (_expiryTrackingEnabled())
            m_table->setCellWidget(i, expiry, buildExpiryCell(i));
        m_table->setCellWidget(i, supplier, buildSupplierCell(i));

        auto *paidEdit = new QLineEdit(amountText(row.paidAmount));
        paidEdit->setEnabled(row.isIncrease());
        paidEdit->setStyleSheet(row.isIncrease() ? u"background: white;"_s : u"background: #EEEEEE;"_s);
        connect(paidEdit, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (i < m_plan.rows.size())
                m_plan.rows[i].paidAmount = parseAmount(text);
        });
        m_table->setCellWidget(i, paid, paidEdit);

        auto *reasonBox = new QComboBox;
        for (const auto &[code, label] : reasonLabels()) {
            reasonBox->addItem(label, int(code));
            if (code == row.reasonCode)
                reasonBox->setCurrentIndex(reasonBox->count() - 1);
        }
        connect(reasonBox, &QComboBox::currentIndexChanged, this, [this, i, reasonBox](int at) {
            if (i < m_plan.rows.size() && at >= 0)
                m_plan.rows[i].reasonCode = BulkAdjustReasonCode(reasonBox->itemData(at).toInt());
        });
        m_table->setCellWidget(i, reason, reasonBox);

        auto *notesEdit = new QLineEdit(row.notes.value_or(QString()));
        notesEdit->setPlaceholderText(u"ملاحظات"_s);
        connect(notesEdit, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (i < m_plan.rows.size())
                m_plan.rows[i].notes = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        });
        m_table->setCellWidget(i, notes, notesEdit);

        auto *removeButton = new QToolButton;
        removeButton->setToolTip(u"حذف"_s);
        removeButton->setIcon(MaterialIcons::icon(u"delete"_s, QColor(0xC6, 0x28, 0x28), 20));
        removeButton->setAutoRaise(true);
        connect(removeButton, &QToolButton::clicked, this, [this, i] {
            QTimer::singleShot(0, this, [this, i] { _removeRow(i); });
        });
        m_table->setCellWidget(i, remove, removeButton);
    }
}

QWidget *InventoryBulkAdjustScreenV3::buildProductCell(int index)
{
    const BulkRowData &row = m_plan.rows[index];
    std::shared_ptr<const BaseProducts> catalogue = m_services.products;
    if (!catalogue)
        catalogue = BaseProducts::fixed(m_plan.products);
    auto *field = new ProductTypeaheadField(
        catalogue,
        [this, index](const std::optional<ProductResult> &result) {
            if (!result || result->productId.isEmpty())
                return;
            m_plan.pickProduct(index, result->product, rate());
            QTimer::singleShot(0, this, &InventoryBulkAdjustScreenV3::_buildDataTable);
        },
        row.productId);
    return field;
}

QWidget *InventoryBulkAdjustScreenV3::buildVariantCell(int index)
{
    const BulkRowData &row = m_plan.rows[index];
    if (!m_plan.shopId || !row.product)
        return new QWidget;
    if (!row.product->hasVariants) {
        auto *dash = new QLabel(u"-"_s);
        dash->setAlignment(Qt::AlignCenter);
        return dash;
    }
    QString text = u"اختر"_s;
    if (row.variant)
        text = row.variant->displayName().isEmpty() ? row.variant->sku : row.variant->displayName();
    auto *button = new QPushButton(text);
    connect(button, &QPushButton::clicked, this, [this, index] { chooseVariant(index); });
    return button;
}

QCoro::Task<void> InventoryBulkAdjustScreenV3::chooseVariant(int index)
{
    if (!m_services.pickVariant || index >= m_plan.rows.size() || !m_plan.rows[index].product || !m_plan.shopId)
        co_return;
    QPointer<InventoryBulkAdjustScreenV3> self = this;
    const bool onlyInStock = !m_plan.rows[index].isIncrease();
    const std::optional<ProductVariant> chosen =
        co_await m_services.pickVariant(*m_plan.rows[index].product, *m_plan.shopId, onlyInStock, this);
    if (!self || !chosen || index >= m_plan.rows.size())
        co_return;
    m_plan.pickVariant(index, *chosen, rate());
    _buildDataTable();
}

QWidget *InventoryBulkAdjustScreenV3::buildQuantityCell(int index)
{
    const BulkRowData &row = m_plan.rows[index];
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *edit = new QLineEdit(row.quantity ? QString::number(row.quantity) : QString());
    edit->setObjectName(u"quantity"_s);
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(edit, &QLineEdit::textEdited, this, [this, index](const QString &text) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (index < m_plan.rows.size())
            m_plan.rows[index].quantity = ok ? value : 0;
    });
    layout->addWidget(edit, 1);
    if (row.product) {
        const QStringList units = BulkAdjustPlan::unitsOf(*row.product);
        if (!units.isEmpty()) {
            auto *unitBox = new QComboBox(box);
            unitBox->setObjectName(u"unit"_s);
            unitBox->addItems(units);
            unitBox->setCurrentText(row.unit.value_or(units.first()));
            connect(unitBox, &QComboBox::currentTextChanged, this, [this, index](const QString &unit) {
                if (index < m_plan.rows.size())
                    m_plan.rows[index].unit = unit;
            });
            layout->addWidget(unitBox);
        }
    }
    return box;
}

QWidget *InventoryBulkAdjustScreenV3::buildExpiryCell(int index)
{
    const BulkRowData &row = m_plan.rows[index];
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *pick = new QToolButton(box);
    pick->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pick->setIcon(MaterialIcons::icon(u"calendar_today"_s, QColor(0x21, 0x96, 0xF3), 18));
    pick->setText(row.expiryDate ? row.expiryDate->toDateTime().toString(u"yyyy/MM/dd"_s) : u"اختر"_s);
    connect(pick, &QToolButton::clicked, this, [this, index] {
        if (index >= m_plan.rows.size())
            return;
        QDialog dialog(this);
        dialog.setWindowTitle(u"تاريخ صلاحية هذه الدفعة"_s);
        auto *column = new QVBoxLayout(&dialog);
        column->addWidget(new QLabel(u"تاريخ صلاحية هذه الدفعة"_s, &dialog));
        auto *calendar = new QCalendarWidget(&dialog);
        const QDate today = QDate::currentDate();
        calendar->setDateRange(today, today.addDays(3650));
        const std::optional<Timestamp> &current = m_plan.rows[index].expiryDate;
        calendar->setSelectedDate(current ? current->toDateTime().date() : today.addDays(365));
        column->addWidget(calendar);
        connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
        auto *ok = new QPushButton(u"اختيار"_s, &dialog);
        connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        column->addWidget(ok);
        if (dialog.exec() == QDialog::Accepted && index < m_plan.rows.size()) {
            m_plan.rows[index].expiryDate =
                Timestamp::fromDateTime(QDateTime(calendar->selectedDate(), QTime(0, 0), QTimeZone::utc()));
            _buildDataTable();
        }
    });
    layout->addWidget(pick, 1);
    if (row.expiryDate) {
        auto *clear = new QToolButton(box);
        clear->setToolTip(u"مسح"_s);
        clear->setIcon(MaterialIcons::icon(u"close"_s, Qt::gray, 16));
        connect(clear, &QToolButton::clicked, this, [this, index] {
            if (index < m_plan.rows.size())
                m_plan.rows[index].expiryDate.reset();
            QTimer::singleShot(0, this, &InventoryBulkAdjustScreenV3::_buildDataTable);
        });
        layout->addWidget(clear);
    }
    return box;
}

QWidget *InventoryBulkAdjustScreenV3::buildSupplierCell(int index)
{
    const BulkRowData &row = m_plan.rows[index];
    if (!m_services.suppliers)
        return new QWidget;
    SupplierTypeaheadField::Options options;
    options.selectedSupplierId = row.supplierId;
    options.labelText = u"اختر مورد"_s;
    options.enabled = row.isIncrease();
    options.shopId = m_plan.shopId;
    options.onSupplierSelected = [this, index](const std::optional<SupplierResult> &result) {
        if (!result || result->supplierId.isEmpty())
            return;
        m_plan.pickSupplier(index, result->supplierId, result->supplierName);
    };
    return new SupplierTypeaheadField(m_services.suppliers, m_services.shop, options);
}

QWidget *InventoryBulkAdjustScreenV3::_buildActionButtons()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"bulkActions"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    m_previewButton = new QPushButton(MaterialIcons::icon(u"visibility"_s, QColor(0x21, 0x96, 0xF3), 18), u"معاينة"_s, bar);
    connect(m_previewButton, &QPushButton::clicked, this, &InventoryBulkAdjustScreenV3::_showPreview);
    m_executeButton = new QPushButton(bar);
    m_executeButton->setObjectName(u"executeButton"_s);
    m_executeButton->setStyleSheet(u"QPushButton { background: #2E7D32; color: white; padding: 8px 20px; border-radius: 6px; }"
                                   u"QPushButton:disabled { background: #607D8B; color: white; }"_s);
    connect(m_executeButton, &QPushButton::clicked, this, [this] { _execute(); });
    row->addWidget(m_previewButton, 1);
    row->addWidget(m_executeButton, 1);
    refreshExecuteButton();
    return bar;
}

void InventoryBulkAdjustScreenV3::refreshExecuteButton()
{
    const QIcon check = MaterialIcons::icon(u"check"_s, Qt::white, 18);
    m_executeButton->setText(m_isExecuting ? u"جاري التنفيذ..."_s : u"تنفيذ"_s);
    LoadingSpinner::showOnButton(*m_executeButton, m_isExecuting, check);
}

void InventoryBulkAdjustScreenV3::_showPreview()
{
    if (const std::optional<QString> refusal = m_plan.refusal(false)) {
        showSnackBar(this, *refusal, ToastKind::warning);
        return;
    }
    _showPreviewDialog();
}

void InventoryBulkAdjustScreenV3::_showPreviewDialog()
{
    const BulkAdjustPlan::Preview p = m_plan.preview(rate());
    auto *dialog = new KitDialog(u"معاينة التعديلات"_s, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_previewDialog = dialog;
    auto *outer = new QVBoxLayout(dialog);
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFixedSize(520, 460);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->addWidget(line(u"إجمالي الصفوف: "_s + QString::number(p.validRows) + u"  (شراء: "_s
                               + QString::number(p.purchaseRows) + u" / غير شراء: "_s + QString::number(p.nonPurchaseRows)
                               + u")"_s,
                           body, u"font-weight: bold;"_s));
    auto *cards = new QHBoxLayout;
    auto *iqdCard = new QFrame(body);
    iqdCard->setStyleSheet(u"QFrame { background: #E3F2FD; border-radius: 8px; }"_s);
    auto *iqdColumn = new QVBoxLayout(iqdCard);
    iqdColumn->addWidget(line(u"بالدينار (IQD)"_s, iqdCard, u"font-weight: bold;"_s));
    iqdColumn->addWidget(line(u"تكلفة: "_s + iqd(p.chargeIqd), iqdCard));
    iqdColumn->addWidget(line(u"مدفوع: "_s + iqd(p.paidIqd), iqdCard));
    iqdColumn->addWidget(line(u"المتبقي: "_s + iqd(p.chargeIqd - p.paidIqd), iqdCard));
    cards->addWidget(iqdCard);
    if (p.chargeUsd > 0 || p.paidUsd > 0) {
        auto *usdCard = new QFrame(body);
        usdCard->setStyleSheet(u"QFrame { background: #E8F5E9; border-radius: 8px; }"_s);
        auto *usdColumn = new QVBoxLayout(usdCard);
        usdColumn->addWidget(line(u"بالدولار (USD)"_s, usdCard, u"font-weight: bold;"_s));
        usdColumn->addWidget(line(u"تكلفة: "_s + usd(p.chargeUsd), usdCard));
        usdColumn->addWidget(line(u"مدفوع: "_s + usd(p.paidUsd), usdCard));
        usdColumn->addWidget(line(u"سعر الصرف: "_s + QString::number(std::llround(p.rate)), usdCard));
        cards->addWidget(usdCard);
    }
    column->addLayout(cards);
    const QString warnStyle = u"background: #FFF3E0; color: #8D4B00; padding: 6px; border-radius: 6px;"_s;
    const QString errorStyle = u"background: #FFEBEE; color: #B71C1C; padding: 6px; border-radius: 6px;"_s;
    if (p.mixedCurrency)
        column->addWidget(line(u"⚠️ تحذير: بعض الموردين لديهم صفوف بعملتين مختلفتين. يتم تحويل كل شيء للدينار حسب سعر الصرف الحالي."_s,
                               body, warnStyle));
    if (p.overStock > 0)
        column->addWidget(line(BulkAdjustPlan::overStockMessage(p.overStock), body, errorStyle));
    if (p.withoutSupplier > 0)
        column->addWidget(line(u"⚠️ "_s + QString::number(p.withoutSupplier) + u" صف شراء بدون مورد — لن تُسجّل على دين مورد."_s,
                               body, errorStyle));
    if (p.withoutCost > 0)
        column->addWidget(line(u"⚠️ "_s + QString::number(p.withoutCost) + u" صف شراء بدون تكلفة — سيتم تجاوزها من تحميل الديون."_s,
                               body, errorStyle));
    column->addWidget(line(u"تجميع حسب المورد (شراء فقط):"_s, body, u"font-weight: bold;"_s));
    if (p.suppliers.isEmpty())
        column->addWidget(line(u"لا يوجد موردين لتحميل ديون."_s, body, u"color: #555555;"_s));
    for (const BulkAdjustPlan::SupplierTotals &s : p.suppliers) {
        auto *card = new QFrame(body);
        card->setStyleSheet(u"QFrame { background: #FAFAFA; border: 1px solid #E0E0E0; border-radius: 8px; }"
                            u" QLabel { border: none; }"_s);
        auto *c = new QVBoxLayout(card);
        c->addWidget(line(s.name, card, u"font-weight: bold;"_s));
        c->addWidget(line(u"عدد المنتجات: "_s + QString::number(s.rows), card));
        c->addWidget(line(u"تكلفة (IQD): "_s + iqd(s.chargeIqd), card));
        c->addWidget(line(u"مدفوع (IQD): "_s + iqd(s.paidIqd), card));
        c->addWidget(line(u"المتبقي (IQD): "_s + iqd(s.chargeIqd - s.paidIqd), card, u"font-weight: bold;"_s));
        if (s.hasUsd) {
            c->addWidget(line(u"تكلفة أصلية (USD): "_s + usd(s.chargeUsd), card));
            c->addWidget(line(u"مدفوع أصلي (USD): "_s + usd(s.paidUsd), card));
        }
        column->addWidget(card);
    }
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll);
    auto *close = new QPushButton(u"إغلاق"_s, dialog);
    close->setObjectName(u"previewClose"_s);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    outer->addWidget(close, 0, Qt::AlignLeft);
    dialog->open();
}

void InventoryBulkAdjustScreenV3::leave()
{
    if (Navigator *navigator = Navigator::enclosing(this)) {
        // The guard is the page on the stack; popping it takes this screen along.
        navigator->pop();
        return;
    }
    // Pushed outside a navigator the page is a window of its own, made to go when closed.
    QWidget *top = window();
    if (top != this && top->testAttribute(Qt::WA_DeleteOnClose))
        top->close();
    else if (isWindow())
        close();
}

QCoro::Task<void> InventoryBulkAdjustScreenV3::_execute()
{
    if (m_isExecuting)
        co_return;
    if (const std::optional<QString> refusal = m_plan.refusal(true)) {
        showSnackBar(this, *refusal, ToastKind::warning);
        co_return;
    }
    if (!m_plan.shopId) {
        showSnackBar(this, BulkAdjustPlan::kNoShop, ToastKind::warning);
        co_return;
    }
    std::shared_ptr<bool> alive = m_alive;
    m_isExecuting = true;
    refreshExecuteButton();
    try {
        const BulkAdjustPlan::Batch batch = m_plan.batch(rate());
        if (batch.withoutCost > 0)
            showSnackBar(this, u"⚠️ تم تجاهل "_s + QString::number(batch.withoutCost) + u" صف — ما عندهم تكلفة"_s,
                         ToastKind::warning);
        if (batch.withoutSupplier > 0)
            showSnackBar(this, u"⚠️ تم تجاهل "_s + QString::number(batch.withoutSupplier) + u" صف — ما عندهم مورد"_s,
                         ToastKind::warning);
        if (batch.overStock > 0)
            showSnackBar(this, BulkAdjustPlan::overStockMessage(batch.overStock), ToastKind::warning);
        const BulkAdjustBatchOutcome outcome = co_await m_services.execute(batch.adjustments, batch.entries);
        if (!*alive)
            co_return;
        const BulkAdjustPlan::Verdict verdict = m_plan.applyOutcome(batch, outcome);
        m_isExecuting = false;
        refreshExecuteButton();
        if (verdict.close) {
            // The toast goes to the page under the screen, which outlives it.
            QWidget *over = parentWidget() ? parentWidget()->window() : this;
            showSnackBar(over, verdict.message, ToastKind::success);
            Q_EMIT done();
            Q_EMIT executionFinished();
            leave();
            co_return;
        }
        showSnackBar(this, verdict.message, verdict.success ? ToastKind::success : ToastKind::warning);
        _buildDataTable();
    } catch (const std::exception &e) {
        qCWarning(lcBulkAdjust) << "bulk run failed:" << e.what();
        if (!*alive)
            co_return;
        showSnackBar(this, BulkAdjustPlan::kExecutionFailed, ToastKind::error);
    }
    if (!*alive)
        co_return;
    m_isExecuting = false;
    refreshExecuteButton();
    Q_EMIT executionFinished();
}

} // namespace norvale
