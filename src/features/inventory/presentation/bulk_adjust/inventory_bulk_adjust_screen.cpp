/*
 * Edits one bulk adjustment plan as a table of widgets in a wide window and as a list of cards in
 * a narrow one, then hands the plan's batch to the execute service. The plan holds the row data:
 * both layouts are drawn from it and their handlers write back into it. Table handlers remember a
 * row's index, so the table is rebuilt when rows shift, while cards remember the row's key and
 * look the index up. The import, variant and execute coroutines may still be waiting when the
 * screen is destroyed, so they check a shared flag or a guarded pointer before touching members
 * again.
 */
#include "features/inventory/presentation/bulk_adjust/inventory_bulk_adjust_screen.h"

#include "core/base/async.h"
#include "core/routing/navigator.h"
#include "features/inventory/presentation/bulk_adjust/bulk_expiry_picker.h"
#include "features/products/application/base_products.h"
#include "features/products/presentation/product_typeahead_field.h"
#include "features/products/presentation/widgets/simple_currency_selector.h"
#include "features/suppliers/data/supplier_directory.h"
#include "features/suppliers/presentation/supplier_typeahead_field.h"
#include "shared/features/access_sources.h"
#include "shared/features/role_guard.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/unified_responsive.h"
#include "shared/utils/currency_formatter.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/kit_dialog.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBulkAdjust, "norvale.inventory.bulk")

namespace norvale {
namespace {

// Whole amounts lose their decimals and others get two: 1500 gives "1500" and 2.5 gives "2.50". No
// value gives empty text, which parseAmount turns back into no value.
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

// Dinar amounts are rounded to a whole number, halves away from zero, so 1499.5 shows as 1500; the
// dollar version below keeps two decimals.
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

// Builds the toolbar, the grid page and the action bar, then loads the data and settles the
// layout. The card page is not built here: refreshLayout makes it the first time the window is
// narrow.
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
                   TavoControlPanel::actionButton(u"file_download"_s, u"تنزيل القالب"_s, [this] { _exportTemplate(); }),
                   TavoControlPanel::actionButton(u"attach_file"_s, u"استيراد ملف"_s,
                                                  [this] { startDetached(_importExcel(), u"bulk import"_s); }),
                   TavoControlPanel::actionButton(u"add"_s, u"إضافة صف"_s, [this] { _addEmptyRow(); })};
    layout->addWidget(new TavoControlPanel(bar, this));

    m_productModel = new AdjustProductListModel(this);
    m_pages = new QStackedWidget(this);
    auto *scroll = new QScrollArea(m_pages);
    m_gridPage = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Scrolling is split in two. This outer area moves sideways when the minimum width of
    // m_gridHost exceeds the window, while the table, whose own horizontal bar is off, scrolls the
    // rows.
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
    // Item editing is off because every cell carries a widget of its own that writes to the plan.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView *header = m_table->horizontalHeader();
    header->setMinimumSectionSize(60);
    // One width for each column, in the order of the header labels above. The product entry gives
    // way to the stretch mode set below, which lets that column take the space left over.
    const int widths[columnCount] = {220, 140, 90, 150, 100, 110, 160, 200, 110, 160, 140, 60};
    for (int c = 0; c < columnCount; ++c)
        m_table->setColumnWidth(c, widths[c]);
    header->setSectionResizeMode(product, QHeaderView::Stretch);
    gridLayout->addWidget(m_table);
    scroll->setWidget(m_gridHost);
    m_pages->addWidget(scroll);
    layout->addWidget(m_pages, 1);
    layout->addWidget(_buildActionButtons());

    // A change of shop state can switch variants on or off, and with them a column, so the rules
    // are read again before the rows are redrawn.
    if (m_services.shop)
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, [this] {
            if (m_services.shopRules)
                m_plan.shop = m_services.shopRules();
            refreshRows();
        });
    // The width is judged before _loadData, because the refreshRows call in there chooses table or
    // cards by m_narrow. In a narrow window that call draws nothing yet, as syncCards returns
    // while there is no card page; refreshLayout then builds the page and fills it.
    m_narrow = UnifiedResponsive::windowWidth(this) < kNarrowWidth;
    _loadData();
    refreshLayout();
}

// Suspended coroutines hold their own reference to the m_alive flag, so it outlives the screen and
// tells them on waking to stop. Cancelling the subscription ends the supplier callbacks, which
// capture this screen.
InventoryBulkAdjustScreenV3::~InventoryBulkAdjustScreenV3()
{
    *m_alive = false;
    _suppliersSubscription.cancel();
}

// Puts the screen behind a role check for owners and managers. The factory lambda keeps its own
// copy of the services, so the guard can build the screen after this call has returned.
RoleGuard *InventoryBulkAdjustScreenV3::guarded(BulkAdjustServices services, QWidget *parent)
{
    CurrentEmployeeSource *employee = services.employee;
    SignedInAccountSource *account = services.account;
    CurrentShopSource *shop = services.shop;
    return new RoleGuard(employee, account, shop, {EmployeeRole::owner, EmployeeRole::manager},
                         [services](QWidget *p) -> QWidget * { return new InventoryBulkAdjustScreenV3(services, p); },
                         parent);
}

// The rate is asked for again on each call, so a pick, a preview and a run each use the rate of
// their own moment. With no service, or no rate from it, the fallback is left to rateOr.
double InventoryBulkAdjustScreenV3::rate() const
{
    return BulkAdjustPlan::rateOr(m_services.exchangeRate ? m_services.exchangeRate() : std::nullopt);
}

// Tracking counts as off when the service is absent, which hides the expiry column and leaves out
// its extra width.
bool InventoryBulkAdjustScreenV3::_expiryTrackingEnabled() const
{
    return m_services.expiryTracking && m_services.expiryTracking();
}

bool InventoryBulkAdjustScreenV3::variantsShown() const
{
    return m_plan.shop.variantsEnabled;
}

// Must agree with the columns that _buildDataTable hides: the base width depends on the variant
// column and kExpiryExtra is added for the expiry column. With both shown the result is
// kVariantsWidth + kExpiryExtra.
int InventoryBulkAdjustScreenV3::minimumGridWidth() const
{
    return (variantsShown() ? kVariantsWidth : kMinWidth) + (_expiryTrackingEnabled() ? kExpiryExtra : 0);
}

// Without a shop the screen stops early: no products, no suppliers and no blank rows. The
// constructor calls this once; a second call would add five more blank rows and connect to the
// products again.
void InventoryBulkAdjustScreenV3::_loadData()
{
    m_plan.shopId = m_services.shopId ? m_services.shopId() : std::nullopt;
    if (m_services.shopRules)
        m_plan.shop = m_services.shopRules();
    if (!m_plan.shopId) {
        refreshRows();
        return;
    }
    // An error shows a toast and keeps whatever products the plan already had; a state with no
    // data and no error changes nothing. Cards are refreshed with texts false, and the table is
    // left alone, since rebuilding it would replace the field someone is typing in.
    const auto takeProducts = [this] {
        const ProductListState &state = m_services.products->state();
        if (state.status == ProductListState::Status::Error)
            showSnackBar(this, kLoadFailed, ToastKind::error);
        else if (state.hasData()) {
            m_plan.products = state.products;
            m_productModel->setProducts(m_plan.products);
            if (m_narrow)
                syncCards(false);
        }
    };
    if (m_services.products) {
        connect(m_services.products.get(), &BaseProducts::changed, this, takeProducts);
        // Called once by hand because the products may have loaded before the connection was made,
        // in which case no change signal would announce them.
        takeProducts();
    }
    if (m_services.streamSuppliers) {
        _suppliersSubscription.cancel();
        // Only a failure to open the stream lands in the catch below. Errors that come later,
        // while listening, go to the second callback, and both ways end in the same toast.
        try {
            // The stream is kept in a member so that it lives on after this function while the
            // subscription listens to it.
            m_suppliersStream = m_services.streamSuppliers(*m_plan.shopId);
            _suppliersSubscription = m_suppliersStream->listen(
                this,
                [this](const QList<Supplier> &suppliers) {
                    m_plan.suppliers = suppliers;
                    if (m_narrow)
                        syncCards(false);
                },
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
    refreshRows();
}

// In a wide window the whole table is rebuilt. In a narrow one m_cardsWanted is first raised to
// the new row count, as syncCards would otherwise stop at the current batch and the new row, being
// last, would have no card.
void InventoryBulkAdjustScreenV3::_addEmptyRow()
{
    m_plan._addEmptyRow();
    if (m_narrow) {
        // The new row's card is made at once and brought into view.
        m_cardsWanted = std::max(m_cardsWanted, int(m_plan.rows.size()));
        syncCards(false);
        // The new card has no final position until the layout has run, so scrolling to it waits
        // for the next turn of the event loop. The checks cover a switch to the wide layout in the
        // meantime, which empties m_cards.
        QTimer::singleShot(0, this, [this] {
            if (m_cardsScroll && !m_cards.isEmpty())
                m_cardsScroll->ensureWidgetVisible(m_cards.constLast());
        });
        return;
    }
    _buildDataTable();
}

// The rows after the removed one move up, so row 3 becomes row 2. The redraw is therefore
// required: table handlers hold the old indexes, and in the card layout syncCards finds the
// shifted keys and makes the cards again.
void InventoryBulkAdjustScreenV3::_removeRow(int index)
{
    m_plan._removeRow(index);
    refreshRows();
}

// The selector is set from the plan's currency and not from the code passed in, so it shows what
// the plan ended up with.
void InventoryBulkAdjustScreenV3::setCurrency(const QString &code)
{
    m_plan.setCurrency(code, rate());
    m_currency->setSelectedCode(m_plan.currency);
    refreshRows();
}

// Redraws whichever layout is in use from the plan. Cards get texts as true here, since the caller
// may have changed values that their text fields show.
void InventoryBulkAdjustScreenV3::refreshRows()
{
    if (m_narrow)
        syncCards(true);
    else
        _buildDataTable();
}

void InventoryBulkAdjustScreenV3::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshLayout();
}

// The width is measured again on showing, because at construction the screen may not yet sit in
// the window it ends up in.
void InventoryBulkAdjustScreenV3::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshLayout();
}

// Switches between table and cards by window width. The plan keeps the data, so the layout being
// left can drop its widgets: the table's cells are cleared going narrow and the cards are deleted
// going wide.
void InventoryBulkAdjustScreenV3::refreshLayout()
{
    const bool narrow = UnifiedResponsive::windowWidth(this) < kNarrowWidth;
    // Resizes come in streams, so nothing is done while the width class is the same and its page
    // is in front. The page is compared too because the constructor sets m_narrow before the card
    // page exists, and the flag alone would then skip building it.
    if (narrow == m_narrow && m_pages->currentWidget() == (narrow ? m_cardsView : m_gridPage)
        && (!narrow || m_cardsView))
        return;
    m_narrow = narrow;
    if (narrow) {
        if (!m_cardsView) {
            m_cardsView = _buildMobileCardView();
            m_pages->addWidget(m_cardsView);
        }
        // Each view is drawn from the plan when it shows, so switching keeps every row.
        syncCards(true);
        m_pages->setCurrentWidget(m_cardsView);
        // Removes the cell widgets, so no table handler with an old row index is left behind while
        // rows are edited as cards.
        m_table->clearContents();
        return;
    }
    for (MobileInventoryAdjustCard *card : std::as_const(m_cards))
        card->deleteLater();
    // m_cards and m_cardKeys run in parallel, entry for entry, and must be emptied together.
    // Resetting m_cardsWanted makes the next narrow view start from a single batch.
    m_cards.clear();
    m_cardKeys.clear();
    m_cardsWanted = kCardBatch;
    _buildDataTable();
    m_pages->setCurrentWidget(m_gridPage);
}

// Gives null for a hidden column as well as for a cell without a widget, so callers must check the
// result.
QWidget *InventoryBulkAdjustScreenV3::cell(int row, Column column) const
{
    if (m_table->isColumnHidden(column))
        return nullptr;
    return m_table->cellWidget(row, column);
}

// Rebuilds every cell from the plan. Handlers capture the row index, so this has to run after rows
// are added, removed or reordered. A cell's own signal handler should queue the call with a zero
// timer where the rebuild would otherwise destroy the widget that is still emitting.
void InventoryBulkAdjustScreenV3::_buildDataTable()
{
    // A rebuild queued by a table cell can arrive after the window has turned narrow; it is then
    // passed on to the cards.
    if (m_narrow) {
        syncCards(true);
        return;
    }
    m_table->setColumnHidden(variant, !variantsShown());
    m_table->setColumnHidden(expiry, !_expiryTrackingEnabled());
    m_gridHost->setMinimumWidth(minimumGridWidth());
    // Clearing first drops all old cell widgets, also when the row count stays the same, so none
    // keeps a handler or value from the previous build.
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
        // The row's type is selected before the signal is connected, so filling the box does not
        // write to the plan or queue another rebuild.
        typeBox->setCurrentText(row.adjustmentType);
        connect(typeBox, &QComboBox::currentTextChanged, this, [this, i](const QString &text) {
            m_plan.setAdjustmentType(i, text);
            // The supplier and paid cells follow the type.
            QTimer::singleShot(0, this, &InventoryBulkAdjustScreenV3::_buildDataTable);
        });
        m_table->setCellWidget(i, type, typeBox);

        auto *costEdit = new QLineEdit(amountText(row.costPrice));
        costEdit->setPlaceholderText(row.currency == u"USD"_s ? u"$"_s : u"د.ع"_s);
        // textEdited fires for typing and not for text set by code, so drawing a row never writes
        // back to it. The table is not rebuilt here, which would take the field away after the
        // first key. The bound check drops an edit whose row is gone.
        connect(costEdit, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (i < m_plan.rows.size())
                m_plan.rows[i].costPrice = parseAmount(text);
        });
        m_table->setCellWidget(i, cost, costEdit);
        if (_expiryTrackingEnabled())
            m_table->setCellWidget(i, expiry, buildExpiryCell(i));
        m_table->setCellWidget(i, supplier, buildSupplierCell(i));

        auto *paidEdit = new QLineEdit(amountText(row.paidAmount));
        // Paid amounts belong to increases only; on a decrease the field is locked and greyed, but
        // a value already in the row stays there and is still shown.
        paidEdit->setEnabled(row.isIncrease());
        paidEdit->setStyleSheet(row.isIncrease() ? u"background: white;"_s : u"background: #EEEEEE;"_s);
        connect(paidEdit, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (i < m_plan.rows.size())
                m_plan.rows[i].paidAmount = parseAmount(text);
        });
        m_table->setCellWidget(i, paid, paidEdit);

        auto *reasonBox = new QComboBox;
        for (const auto &[code, label] : BulkAdjustPlan::reasonCodeLabels()) {
            // The reason code travels as the item's data, so the handler reads it back from there
            // and depends on neither the label wording nor the order of the list.
            reasonBox->addItem(label, int(code));
            if (code == row.reasonCode)
                reasonBox->setCurrentIndex(reasonBox->count() - 1);
        }
        connect(reasonBox, &QComboBox::currentIndexChanged, this, [this, i, reasonBox](int at) {
            // The index is negative when the box has no current item; the row then keeps its
            // reason.
            if (i < m_plan.rows.size() && at >= 0)
                m_plan.rows[i].reasonCode = BulkAdjustReasonCode(reasonBox->itemData(at).toInt());
        });
        m_table->setCellWidget(i, reason, reasonBox);

        auto *notesEdit = new QLineEdit(row.notes.value_or(QString()));
        notesEdit->setPlaceholderText(u"ملاحظات"_s);
        connect(notesEdit, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            // Empty notes are stored as no value, and the field turns no value back into empty
            // text when it is drawn.
            if (i < m_plan.rows.size())
                m_plan.rows[i].notes = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        });
        m_table->setCellWidget(i, notes, notesEdit);

        auto *removeButton = new QToolButton;
        removeButton->setToolTip(u"حذف"_s);
        removeButton->setIcon(MaterialIcons::icon(u"delete"_s, QColor(0xC6, 0x28, 0x28), 20));
        removeButton->setAutoRaise(true);
        connect(removeButton, &QToolButton::clicked, this, [this, i] {
            // Removal waits for the click to finish, because it rebuilds the table and takes away
            // the very button whose signal is running.
            QTimer::singleShot(0, this, [this, i] { _removeRow(i); });
        });
        m_table->setCellWidget(i, remove, removeButton);
    }
}

// Uses the shared product catalogue, or a fixed one made from the plan's products when the service
// is absent. The field is handed a shared pointer, so such a fixed catalogue does not end with
// this function.
QWidget *InventoryBulkAdjustScreenV3::buildProductCell(int index)
{
    const BulkRowData &row = m_plan.rows[index];
    std::shared_ptr<const BaseProducts> catalogue = m_services.products;
    if (!catalogue)
        catalogue = BaseProducts::fixed(m_plan.products);
    auto *field = new ProductTypeaheadField(
        catalogue,
        [this, index](const std::optional<ProductResult> &result) {
            // A cleared or empty result is ignored, so wiping the field leaves the row's product
            // as it was. A real pick also changes other cells, such as variant and units, and so
            // queues a full rebuild.
            if (!result || result->productId.isEmpty())
                return;
            m_plan.pickProduct(index, result->product, rate());
            QTimer::singleShot(0, this, &InventoryBulkAdjustScreenV3::_buildDataTable);
        },
        row.productId);
    return field;
}

// Shows one of three things: a blank cell without a shop or product, a dash for a product without
// variants, and otherwise a button. The button carries the variant's display name, its SKU when
// that name is empty, or a prompt when nothing is chosen.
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

// Waits for the variant picker and then writes the choice to the row. It leaves quietly when the
// service, the shop, the row or its product is missing, or when the picker returns nothing.
QCoro::Task<void> InventoryBulkAdjustScreenV3::chooseVariant(int index)
{
    if (!m_services.pickVariant || index >= m_plan.rows.size() || !m_plan.rows[index].product || !m_plan.shopId)
        co_return;
    QPointer<InventoryBulkAdjustScreenV3> self = this;
    // A decrease needs stock to take from, so the picker is asked for variants in stock only; an
    // increase may name any variant.
    const bool onlyInStock = !m_plan.rows[index].isIncrease();
    const std::optional<ProductVariant> chosen =
        co_await m_services.pickVariant(*m_plan.rows[index].product, *m_plan.shopId, onlyInStock, this);
    // The screen can be destroyed and rows can be removed while the picker is open, so both are
    // checked again before the plan is touched.
    if (!self || !chosen || index >= m_plan.rows.size())
        co_return;
    m_plan.pickVariant(index, *chosen, rate());
    _buildDataTable();
}

// A quantity of zero is drawn as an empty field. Text that is no whole number is stored as zero:
// "12" gives 12, while "" and "1.5" give 0.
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
        // The unit box appears only when the product has units. The first unit is displayed for a
        // row without one, but the row's own unit stays unset until the selection changes, because
        // the signal is connected after the box is filled.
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

// A date button that opens the calendar, with a clear button beside it only while the row has a
// date. Setting or clearing the date therefore needs a rebuild to add or remove that second
// button.
QWidget *InventoryBulkAdjustScreenV3::buildExpiryCell(int index)
{
    const BulkRowData &row = m_plan.rows[index];
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *pick = new QToolButton(box);
    pick->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pick->setIcon(MaterialIcons::icon(u"calendar_today"_s, QColor(0x21, 0x96, 0xF3), 18));
    pick->setText(row.expiryDate ? bulkExpiryText(*row.expiryDate) : u"اختر"_s);
    connect(pick, &QToolButton::clicked, this, [this, index] {
        if (index >= m_plan.rows.size())
            return;
        const std::optional<Timestamp> chosen = pickBulkExpiryDate(this, m_plan.rows[index].expiryDate);
        // The calendar runs its own event loop, during which the rows can change, so the index is
        // checked a second time before the date is stored.
        if (chosen && index < m_plan.rows.size()) {
            m_plan.rows[index].expiryDate = chosen;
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
            // Rebuilding is queued because it removes the clear button that is being clicked.
            QTimer::singleShot(0, this, &InventoryBulkAdjustScreenV3::_buildDataTable);
        });
        layout->addWidget(clear);
    }
    return box;
}

// Without a supplier directory the cell is blank. The field is enabled for increases only, and an
// empty result is ignored, so a supplier once picked here is replaced by another pick but not
// removed by clearing the text.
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
    // The task starts running at once and goes on after the lambda drops it, so _execute has to
    // report its own failures; no caller waits for them.
    connect(m_executeButton, &QPushButton::clicked, this, [this] { _execute(); });
    row->addWidget(m_previewButton, 1);
    row->addWidget(m_executeButton, 1);
    // The execute button was made bare, so this first call gives it its text and icon.
    refreshExecuteButton();
    return bar;
}

// Draws the button from m_isExecuting and nothing else, so it must be called after each change of
// that flag.
void InventoryBulkAdjustScreenV3::refreshExecuteButton()
{
    const QIcon check = MaterialIcons::icon(u"check"_s, Qt::white, 18);
    m_executeButton->setText(m_isExecuting ? u"جاري التنفيذ..."_s : u"تنفيذ"_s);
    LoadingSpinner::showOnButton(*m_executeButton, m_isExecuting, check);
}

// The plan can refuse with a message, which is shown as a warning in place of the dialog. The
// check is made with false here and with true in _execute, so passing it for a preview does not
// promise that a run will be accepted.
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
    // The figures are worked out once, at the rate of this moment. The open dialog does not follow
    // later changes to the rows or the rate.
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
    // What remains is the charge less the payment: 150000 charged and 50000 paid leaves 100000.
    // The supplier cards below use the same sum.
    iqdColumn->addWidget(line(u"المتبقي: "_s + iqd(p.chargeIqd - p.paidIqd), iqdCard));
    cards->addWidget(iqdCard);
    // The dollar card appears as soon as there is a dollar charge or a dollar payment, so a batch
    // wholly in dinars shows one card.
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
    // These notices only inform. Each appears on its own condition, so several can stand together,
    // and none of them keeps the dialog from opening.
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
        // Dinar totals are listed for every supplier; the original dollar amounts are added only
        // for one that has dollar rows.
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
    // open returns at once instead of running a nested loop. The dialog lives on as a child of the
    // screen and frees itself on closing through the attribute set above.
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
    // Closing is limited to a host window that deletes itself. If the screen is embedded in some
    // other window, that window stays open and nothing is closed.
    if (top != this && top->testAttribute(Qt::WA_DeleteOnClose))
        top->close();
    else if (isWindow())
        close();
}

// Checks the plan, sends its batch to the execute service and applies the outcome to the plan. The
// verdict then either closes the screen or leaves it open with the rows redrawn. A failure is
// reported by toast and also leaves it open.
QCoro::Task<void> InventoryBulkAdjustScreenV3::_execute()
{
    // One run at a time: the flag stays set across the wait, so a second click meanwhile does not
    // send the same rows twice.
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
    // A local reference to the flag is needed because m_alive itself is gone once the screen has
    // been destroyed, while this coroutine can still wake up afterwards.
    std::shared_ptr<bool> alive = m_alive;
    m_isExecuting = true;
    refreshExecuteButton();
    try {
        // The rate is read once for the whole batch. The batch is a local, so it stays unchanged
        // during the wait and applyOutcome can match the outcome to exactly what was sent, even if
        // rows are edited meanwhile.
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
        // Nothing below may run without the screen, not even resetting the flag, since all of it
        // uses members.
        if (!*alive)
            co_return;
        const BulkAdjustPlan::Verdict verdict = m_plan.applyOutcome(batch, outcome);
        m_isExecuting = false;
        refreshExecuteButton();
        // The order matters here: the busy state is cleared, the toast shown and the signals sent
        // before leave, which can bring about the end of this screen. Returning right after it
        // also keeps the closing lines of the function from sending executionFinished twice.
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
        refreshRows();
    } catch (const std::exception &e) {
        // Logging comes before the check because it needs no member, so a failed run is recorded
        // even when the screen has gone.
        qCWarning(lcBulkAdjust) << "bulk run failed:" << e.what();
        if (!*alive)
            co_return;
        showSnackBar(this, BulkAdjustPlan::kExecutionFailed, ToastKind::error);
    }
    // Reached by a run that stays open and by one that threw. The flag is already cleared in the
    // first case, but not in the second, where the button would otherwise stay busy.
    if (!*alive)
        co_return;
    m_isExecuting = false;
    refreshExecuteButton();
    Q_EMIT executionFinished();
}

// ---- the narrow window's cards ----

QWidget *InventoryBulkAdjustScreenV3::_buildMobileCardView()
{
    // Makes the fixed frame of the narrow page: a strip with the row count and an add button, a
    // notice for an empty plan and a scrolling list. It puts no rows in; syncCards does that, and
    // shows either the notice or the list.
    auto *page = new QWidget(m_pages);
    page->setObjectName(u"bulkCardsView"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *strip = new QWidget(page);
    strip->setObjectName(u"bulkNarrowStrip"_s);
    // The style names the widget by its object name, so the colour stays on the strip and is not
    // inherited by the label and button in it. The card holder below is styled the same way.
    strip->setStyleSheet(u"#bulkNarrowStrip{background:#E3F2FD;}"_s);
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(12, 6, 12, 6);
    m_narrowCount = new QLabel(strip);
    m_narrowCount->setStyleSheet(u"color:#0D47A1;font-weight:bold;"_s);
    m_narrowAdd = new QPushButton(MaterialIcons::icon(u"add"_s, QColor(0x0D, 0x47, 0xA1), 18), u"إضافة"_s, strip);
    m_narrowAdd->setObjectName(u"narrowAdd"_s);
    m_narrowAdd->setStyleSheet(u"QPushButton{color:#0D47A1;background:white;border:1px solid #90CAF9;border-radius:6px;"
                               u"padding:4px 12px;}"_s);
    connect(m_narrowAdd, &QPushButton::clicked, this, [this] { _addEmptyRow(); });
    stripRow->addWidget(m_narrowCount);
    stripRow->addStretch();
    stripRow->addWidget(m_narrowAdd);
    column->addWidget(strip);

    m_cardsEmpty = new QWidget(page);
    auto *empty = new QVBoxLayout(m_cardsEmpty);
    empty->addStretch();
    QLabel *icon = MaterialIcons::label(u"inventory_2"_s, QColor(0x75, 0x75, 0x75), 56, m_cardsEmpty);
    icon->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(kNoRows, m_cardsEmpty);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"color:#424242;font-weight:bold;"_s);
    auto *hint = new QLabel(kNoRowsHint, m_cardsEmpty);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(u"color:#616161;"_s);
    empty->addWidget(icon, 0, Qt::AlignHCenter);
    empty->addWidget(title);
    empty->addWidget(hint);
    empty->addStretch();
    column->addWidget(m_cardsEmpty, 1);

    m_cardsScroll = new QScrollArea(page);
    m_cardsScroll->setObjectName(u"bulkCards"_s);
    m_cardsScroll->setWidgetResizable(true);
    m_cardsScroll->setFrameShape(QFrame::NoFrame);
    m_cardsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardsHolder = new QWidget(m_cardsScroll);
    m_cardsHolder->setObjectName(u"bulkCardsHolder"_s);
    m_cardsHolder->setStyleSheet(u"#bulkCardsHolder{background:#F5F5F5;}"_s);
    m_cardsColumn = new QVBoxLayout(m_cardsHolder);
    m_cardsColumn->setContentsMargins(8, 8, 8, 8);
    m_cardsColumn->setSpacing(10);
    // The stretch stays last because syncCards inserts cards by index ahead of it; it takes up
    // spare height, so a few cards sit at the top instead of spreading out.
    m_cardsColumn->addStretch();
    m_cardsScroll->setWidget(m_cardsHolder);
    // The next cards are made as the list nears its end.
    connect(m_cardsScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // More cards are made within 200 pixels of the end: with a maximum of 3000, from 2800 on.
        // Each batch raises the maximum, so the next one waits for further scrolling.
        if (value >= m_cardsScroll->verticalScrollBar()->maximum() - 200)
            buildMoreCards();
    });
    column->addWidget(m_cardsScroll, 1);
    return page;
}

// Asks for one batch beyond the cards that exist and does nothing once every row has its card.
// syncCards limits the figure to the number of rows, so it may overshoot here.
void InventoryBulkAdjustScreenV3::buildMoreCards()
{
    if (m_cards.size() >= m_plan.rows.size())
        return;
    m_cardsWanted = int(m_cards.size()) + kCardBatch;
    syncCards(false);
}

void InventoryBulkAdjustScreenV3::refreshNarrowCount()
{
    if (m_narrowCount)
        m_narrowCount->setText(QString::number(m_plan.rows.size()) + u" تعديلات"_s);
}

// Brings the cards in line with the plan: card i stands for row i, and only the first rows may
// have cards. Cards that still match are refreshed, with texts passed on to them, and missing ones
// are added up to the wanted number.
void InventoryBulkAdjustScreenV3::syncCards(bool texts)
{
    // Before the first narrow layout there is no card page to fill; refreshLayout calls again once
    // it has made one.
    if (!m_cardsView)
        return;
    refreshNarrowCount();
    const bool empty = m_plan.rows.isEmpty();
    m_cardsEmpty->setVisible(empty);
    m_cardsScroll->setVisible(!empty);
    // A card stays bound to its row: when rows left or moved, the cards are made again from the
    // rows, so every card shows its own row's values, texts included.
    bool moved = m_cards.size() > m_plan.rows.size();
    // Comparing keys finds a shift that the sizes miss. With five rows keyed 1 to 5 and three
    // cards, removing row 2 leaves keys 1, 3, 4, 5; three cards still fit four rows, but the
    // second card holds key 2 where the row now has 3.
    for (qsizetype i = 0; !moved && i < m_cards.size(); ++i)
        moved = m_cardKeys[i] != m_plan.rows[i].key;
    if (moved) {
        for (MobileInventoryAdjustCard *card : std::as_const(m_cards)) {
            // deleteLater leaves the old cards in the layout until the event loop runs, so they
            // are hidden at once to avoid showing beside their replacements.
            card->hide();
            card->deleteLater();
        }
        m_cards.clear();
        m_cardKeys.clear();
    }
    // At least one batch is wanted, more if scrolling or adding rows has raised m_cardsWanted, but
    // never more than there are rows: three rows give three cards at most.
    const int wanted = int(std::min<qsizetype>(m_plan.rows.size(), std::max(m_cardsWanted, kCardBatch)));
    for (int i = 0; i < m_cards.size(); ++i)
        refreshCard(i, texts);
    for (int i = int(m_cards.size()); i < wanted; ++i) {
        MobileInventoryAdjustCard *card = makeCard(i);
        m_cards.append(card);
        // The key is recorded together with the card; the check for moved rows above relies on
        // both lists having the same length.
        m_cardKeys.append(m_plan.rows[i].key);
        m_cardsColumn->insertWidget(i, card);
        card->show();
    }
}

// Builds the card for one row and the reactions that write its edits to the plan. The row's key is
// captured instead of its index, so a reaction still finds its row after others were removed.
// Fields being typed in are stored without a redraw, while choices that affect the rest of the
// card ask for one.
MobileInventoryAdjustCard *InventoryBulkAdjustScreenV3::makeCard(int index)
{
    const std::uint64_t key = m_plan.rows[index].key;
    // Every change goes to the row the card was made for, wherever that row stands by then.
    const auto edit = [this, key](const std::function<void(BulkRowData &)> &change, bool redraw, bool texts = false) {
        // A negative index means the row is gone, and a late signal from its card is then dropped.
        const int at = rowOf(key);
        if (at < 0)
            return;
        change(m_plan.rows[at]);
        if (redraw)
            refreshCard(at, texts);
    };
    MobileInventoryAdjustCard::Reactions r;
    r.onProductChanged = [this, key](const Product &p) {
        const int at = rowOf(key);
        if (at < 0)
            return;
        // Choosing the same product again clears its variant and loads the variants anew.
        m_plan.pickProduct(at, p, rate());
        refreshCard(at, true);
        // The load gets the key and the product id, not the index, so the answer can be matched to
        // the row when it arrives. It is skipped for a product without variants or an id, or when
        // no shop is known.
        if (p.hasVariants && m_plan.shopId && p.id)
            startDetached(_loadVariantsForRow(key, *p.id), u"bulk card variants"_s);
    };
    r.onVariantChanged = [this, key](const std::optional<ProductVariant> &v) {
        const int at = rowOf(key);
        if (at < 0)
            return;
        if (v) {
            m_plan.pickVariant(at, *v, rate());
        } else {
            // Both the variant and its id are cleared, so the row does not keep an id for a
            // variant it no longer has.
            m_plan.rows[at].variant.reset();
            m_plan.rows[at].variantId.reset();
        }
        refreshCard(at, true);
    };
    r.onQuantityChanged = [edit](int q) { edit([q](BulkRowData &row) { row.quantity = q; }, false); };
    // Only the direction: a decrease keeps the cost, supplier, paid amount and expiry it had, and
    // the run ignores them there.
    r.onTypeChanged = [edit](const QString &t) {
        // Any text other than kDecrease is stored as an increase, so the row holds one of the two
        // known values.
        edit([t](BulkRowData &row) { row.adjustmentType = t == BulkRowData::kDecrease ? t : BulkRowData::kIncrease; },
             true);
    };
    r.onCostChanged = [edit](std::optional<double> c) { edit([c](BulkRowData &row) { row.costPrice = c; }, false); };
    r.onSupplierChanged = [this, key, edit](const std::optional<Supplier> &supplier) {
        const int at = rowOf(key);
        if (at < 0)
            return;
        // A supplier with an id goes through the plan, as in the table. No supplier, or one
        // without an id, clears the object, the id and the name together, so none of the three is
        // left pointing at the former choice.
        if (supplier && supplier->id) {
            m_plan.pickSupplier(at, *supplier->id, supplier->name);
            refreshCard(at, false);
            return;
        }
        edit(
            [](BulkRowData &row) {
                row.supplier.reset();
                row.supplierId.reset();
                row.supplierName.reset();
            },
            true);
    };
    r.onPaidAmountChanged = [edit](std::optional<double> a) {
        edit([a](BulkRowData &row) { row.paidAmount = a; }, false);
    };
    r.onReasonChanged = [edit](const std::optional<QString> &text) {
        edit([text](BulkRowData &row) { row.reason = text; }, true);
    };
    r.onReasonCodeChanged = [edit](BulkAdjustReasonCode code) {
        edit([code](BulkRowData &row) { row.reasonCode = code; }, true);
    };
    r.onNotesChanged = [edit](const QString &n) {
        edit([n](BulkRowData &row) { row.notes = n.isEmpty() ? std::nullopt : std::optional<QString>(n); }, false);
    };
    r.onExpiryDateChanged = [edit](const std::optional<Timestamp> &d) {
        edit([d](BulkRowData &row) { row.expiryDate = d; }, true);
    };
    r.onRemove = [this, key] {
        // After the click has finished: the card that was pressed goes with its row.
        QTimer::singleShot(0, this, [this, key] {
            // The row is looked up when the timer fires, not at the click, since rows may have
            // shifted in between; a second click on the same card then finds no row and does
            // nothing.
            const int at = rowOf(key);
            if (at >= 0)
                _removeRow(at);
        });
    };
    return new MobileInventoryAdjustCard(cardInputs(index), std::move(r), m_cardsHolder);
}

// Collects what a card displays from its row and from the screen. Cards therefore do not read the
// plan themselves and show a change only after setInputs, which refreshCard calls.
MobileInventoryAdjustCard::Inputs InventoryBulkAdjustScreenV3::cardInputs(int index) const
{
    const BulkRowData &row = m_plan.rows[index];
    MobileInventoryAdjustCard::Inputs in;
    in.index = index;
    in.productName = row.productName;
    // A chosen variant's own stock takes the place of the row's figure: with 40 on the row and 7
    // on the variant, the card shows 7.
    in.currentStock = row.variant ? row.variant->stock : row.currentStock;
    in.quantity = row.quantity;
    in.adjustmentType = row.adjustmentType;
    in.costPrice = row.costPrice;
    in.supplierId = row.resolvedSupplierId();
    in.supplierName = row.supplierName;
    in.paidAmount = row.paidAmount;
    in.reason = row.reason;
    in.reasonCode = row.reasonCode;
    in.notes = row.notes;
    in.currency = row.currency;
    // All cards share this one model, so a single setProducts call updates the product list for
    // every card.
    in.products = m_productModel;
    in.suppliers = m_plan.suppliers;
    in.selectedProduct = row.product;
    in.selectedVariant = row.variant;
    in.variants = row.variants;
    in.expiryTrackingEnabled = _expiryTrackingEnabled();
    in.expiryDate = row.expiryDate;
    return in;
}

// Rows beyond the cards built so far have nothing to refresh, so an index past either list is
// ignored. Their cards read the current values when they are made.
void InventoryBulkAdjustScreenV3::refreshCard(int index, bool texts)
{
    if (index >= 0 && index < m_cards.size() && index < m_plan.rows.size())
        m_cards[index]->setInputs(cardInputs(index), texts);
}

// Fetches the variants of a product for one card's row. The id is taken by value because the
// caller's product may be gone by the time the wait ends.
QCoro::Task<void> InventoryBulkAdjustScreenV3::_loadVariantsForRow(std::uint64_t rowKey, QString productId)
{
    if (!m_plan.shopId || !m_services.loadVariants)
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    QList<ProductVariant> variants;
    try {
        variants = co_await m_services.loadVariants(productId, *m_plan.shopId);
    } catch (const std::exception &e) {
        // The warning stays and the drop-down offers nothing; nothing else is shown.
        qCInfo(lcBulkAdjust) << "variants not loaded:" << e.what();
        co_return;
    }
    // Checked before rowOf, which reads the plan of a screen that may have been destroyed during
    // the wait.
    if (!*alive)
        co_return;
    const int at = rowOf(rowKey);
    // A list for a product the row no longer holds (or a row gone) is an answer to an old question.
    if (at < 0 || m_plan.rows[at].productId != productId)
        co_return;
    // If product A was picked and then B, a late answer for A has been turned away above, so the
    // list stored here belongs to the product the row holds now.
    m_plan.rows[at].variants = variants;
    // After a switch to the wide layout there is no card to refresh; the list stays in the row and
    // is used when cards are made again.
    if (m_narrow)
        refreshCard(at, false);
    Q_EMIT variantsLoaded(rowKey);
}

// ---- the spreadsheet ----

void InventoryBulkAdjustScreenV3::_exportTemplate()
{
    // Builds the template from the products, suppliers and currency the plan holds now. When the
    // workbook code makes none, the function ends without a message.
    try {
        const std::optional<BulkAdjustWorkbook::Template> made =
            BulkAdjustWorkbook::buildTemplate(m_plan.products, m_plan.suppliers, m_plan.currency);
        if (!made)
            return;
        // A missing save service and a save that returns false look the same to the user: both
        // lead to the warning that the template was not saved.
        const bool saved = m_services.saveFile
                           && m_services.saveFile(made->bytes, u"حفظ قالب الإكسل"_s, BulkAdjustWorkbook::kFileName);
        if (saved)
            showSnackBar(this, BulkAdjustWorkbook::savedMessage(*made), ToastKind::success);
        else
            showSnackBar(this, kTemplateNotSaved, ToastKind::warning);
    } catch (const std::exception &e) {
        qCWarning(lcBulkAdjust) << "template not made:" << e.what();
        showSnackBar(this, kLoadFailed, ToastKind::error);
    }
}

// Lets the user choose a workbook, reads it within the size limit and passes the bytes on.
// importFinished is sent after a cancelled, refused or completed import, provided the screen still
// exists; a call turned away at the first check sends nothing.
QCoro::Task<void> InventoryBulkAdjustScreenV3::_importExcel()
{
    if (m_importing || !m_services.pickWorkbook)
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    m_importing = true;
    std::optional<QString> path;
    // A failing open dialog is logged and then treated as a cancelled one, because path stays
    // empty in both cases.
    try {
        path = co_await m_services.pickWorkbook(this);
    } catch (const std::exception &e) {
        qCWarning(lcBulkAdjust) << "the open dialog failed:" << e.what();
    }
    if (!*alive)
        co_return;
    if (!path) {
        m_importing = false;
        Q_EMIT importFinished();
        co_return;
    }
    // The size is judged before a byte is read.
    QFile file(*path);
    if (QFileInfo(*path).size() > BulkAdjustWorkbook::kMaxFileBytes) {
        showSnackBar(this, BulkAdjustWorkbook::kTooLarge, ToastKind::warning);
    } else if (!file.open(QIODevice::ReadOnly)) {
        showSnackBar(this, BulkAdjustWorkbook::kNotImported, ToastKind::warning);
    } else {
        // One byte past the limit, so a file that grew since it was measured is still refused.
        QByteArray bytes = file.read(BulkAdjustWorkbook::kMaxFileBytes + 1);
        file.close();
        // This also waits for the report dialog to close, so m_importing stays set and a second
        // import cannot start while the messages are still on view.
        co_await _processExcelImport(std::move(bytes));
        if (!*alive)
            co_return;
    }
    m_importing = false;
    Q_EMIT importFinished();
}

// Turns the file's bytes into plan rows in two stages, the reader checking the workbook and
// importSheets matching it to products and suppliers. Either stage can refuse with a warning, and
// in that case no row has been added.
QCoro::Task<void> InventoryBulkAdjustScreenV3::_processExcelImport(QByteArray bytes)
{
    std::shared_ptr<bool> alive = m_alive;
    const XlsxWorkbookReader::Result workbook = XlsxWorkbookReader::read(bytes, BulkAdjustWorkbook::limits());
    if (!workbook.ok()) {
        showSnackBar(this, BulkAdjustWorkbook::refusalMessage(workbook.error), ToastKind::warning);
        co_return;
    }
    const std::optional<BulkAdjustWorkbook::Import> read =
        BulkAdjustWorkbook::importSheets(workbook.sheets, m_plan.products, m_plan.suppliers, m_plan.currency);
    if (!read) {
        showSnackBar(this, BulkAdjustWorkbook::kNotImported, ToastKind::warning);
        co_return;
    }
    // Imported rows join the end of the list; nothing is stored before "تنفيذ".
    for (const BulkRowData &row : read->rows)
        m_plan.appendRow(row);
    // The number of cards already built stays the least that is wanted. Imported rows beyond it do
    // not all get cards at once, so a long file does not build hundreds of them; scrolling makes
    // the rest.
    if (m_narrow)
        m_cardsWanted = std::max(m_cardsWanted, int(m_cards.size()));
    refreshRows();
    showSnackBar(this, BulkAdjustWorkbook::importedMessage(*read), ToastKind::success);
    // Messages do not undo the import. The rows that could be read are in the plan by now, and the
    // report lists the remarks on the others.
    if (!read->messages.isEmpty()) {
        co_await _showImportErrorsDialog(read->messages, int(read->rows.size()));
        if (!*alive)
            co_return;
    }
}

// Shows the import remarks in a read-only box that can be copied, and resumes when the dialog is
// finished, so the caller can wait for the user without blocking the event loop.
QCoro::Task<void> InventoryBulkAdjustScreenV3::_showImportErrorsDialog(QStringList messages, int importedCount)
{
    auto *dialog = new KitDialog(u"تقرير الاستيراد — "_s + QString::number(messages.size()) + u" ملاحظة"_s, this);
    dialog->setObjectName(u"importReport"_s);
    m_importReport = dialog;
    auto *column = new QVBoxLayout(dialog);
    column->addWidget(line(u"تم استيراد "_s + QString::number(importedCount) + u" صف بنجاح."_s, dialog,
                           u"font-weight: bold; color: #1B5E20;"_s));
    column->addWidget(line(u"الصفوف التي بها تنبيهات/أخطاء:"_s, dialog));
    const QString joined = messages.join(u'\n');
    auto *text = new QPlainTextEdit(joined, dialog);
    text->setObjectName(u"importMessages"_s);
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setStyleSheet(u"QPlainTextEdit{border:1px solid #BDBDBD;border-radius:6px;background:#FAFAFA;color:#212121;}"_s);
    // A fixed size that still fits a narrow window.
    const int width = std::clamp(int(UnifiedResponsive::windowWidth(this)) - 80, 260, 520);
    // The width is the window's less 80, held between 260 and 520: a window of 360 gives 280, one
    // of 1200 gives 520 and one of 300 gives 260.
    text->setFixedSize(width, 260);
    column->addWidget(text);
    auto *actions = new QHBoxLayout;
    auto *copy = new QPushButton(MaterialIcons::icon(u"content_copy"_s, QColor(0x15, 0x65, 0xC0), 18), u"نسخ"_s, dialog);
    copy->setObjectName(u"importCopy"_s);
    connect(copy, &QPushButton::clicked, dialog, [dialog, joined] {
        QGuiApplication::clipboard()->setText(joined);
        // The toast is placed on the dialog's parent where there is one, so it does not vanish
        // when the report is closed.
        showSnackBar(dialog->parentWidget() ? dialog->parentWidget() : dialog, kReportCopied, ToastKind::info);
    });
    auto *close = new QPushButton(u"إغلاق"_s, dialog);
    close->setObjectName(u"importClose"_s);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    actions->addWidget(copy);
    actions->addStretch();
    actions->addWidget(close);
    column->addLayout(actions);
    // The dialog is a child of the screen and is destroyed with it, perhaps during the wait. The
    // guarded pointer then turns null and the deletion below is skipped.
    QPointer<KitDialog> shown(dialog);
    dialog->open();
    co_await qCoro(shown.data(), &QDialog::finished);
    if (shown)
        shown->deleteLater();
}

} // namespace norvale
