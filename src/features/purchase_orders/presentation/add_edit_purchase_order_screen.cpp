/*
 * Shows the form that creates or edits a purchase order, or a refusal page to someone who may not
 * use it. m_items holds the lines, and m_typed holds, at the same index, the cost as entered with
 * its currency; derive works out a line's two unit costs from that entry and the working rate. A
 * change of currency or rate therefore derives the rows again and then calls fillLines, which
 * rebuilds the cards and the total. _save checks the form, fills an order from it and starts an
 * asynchronous upsert, which reports back only while the form still exists.
 */
#include "features/purchase_orders/presentation/add_edit_purchase_order_screen.h"

#include "core/base/clock.h"
#include "core/routing/navigator.h"
#include "features/products/presentation/widgets/compact_currency_selector.h"
#include "features/purchase_orders/application/purchase_order_controller.h"
#include "features/purchase_orders/presentation/widgets/purchase_order_extra_data_sheet.h"
#include "features/purchase_orders/presentation/widgets/purchase_order_line_dialog.h"
#include "features/purchase_orders/presentation/widgets/purchase_order_product_sheet.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_toast.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcPurchaseOrderForm, "norvale.purchase_orders.form")

namespace norvale {

namespace {

// Whole dinars, Western digits, "," grouping.
QString dinars(double amount)
{
    return number_text::wholeGrouped(amount) + u" د.ع"_s;
}

// Text that is not a number counts as `otherwise`.
double numberIn(const QString &text, double otherwise)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : otherwise;
}

// Text of spaces alone becomes none, so the order stores a null and not an empty text.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// The name is set so the button can be looked up as a child object. The disabled rule greys it
// whatever its own colour, which is how the save button looks while a save runs.
QPushButton *headerButton(const QString &text, const QString &name, const QString &colour, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setStyleSheet(u"QPushButton { background:%1; color:white; border-radius:8px; padding:8px 16px;"
                          " font-weight:bold; } QPushButton:disabled { background:#9E9E9E; }"_s.arg(colour));
    return button;
}

} // namespace

// The id must be non-empty before it is compared, or an empty account id would match a shop whose
// id is empty. When no role can be resolved the answer is no.
bool AddEditPurchaseOrderScreen::admits(const EmployeeState &employee, const std::optional<QString> &accountId,
                                        const ShopState &shop)
{
    // The shop's own account is its owner whatever its record says; anyone else by role.
    if (accountId && shop.shop && !accountId->isEmpty() && *accountId == shop.shop->id)
        return true;
    const std::optional<EmployeeRole> role = resolveEmployeeRole(employee, accountId, shop);
    return role && (*role == EmployeeRole::owner || *role == EmployeeRole::manager);
}

// Passes empty Services, which leaves out the controls for saving, supplier, currency and
// products: the form then shows the given lines and their total.
AddEditPurchaseOrderScreen::AddEditPurchaseOrderScreen(Access access, QList<PurchaseOrderItem> prefilledItems,
                                                       QWidget *parent)
    : AddEditPurchaseOrderScreen(access, Services{}, std::nullopt, std::move(prefilledItems), parent)
{
}

// An existing order's items win over initialItems. Members are initialised in the order the class
// declares them, so m_items has to be declared before m_order, which moves the order away, and
// m_form before m_total, which takes it as parent.
AddEditPurchaseOrderScreen::AddEditPurchaseOrderScreen(Access access, Services services,
                                                       std::optional<PurchaseOrder> purchaseOrder,
                                                       QList<PurchaseOrderItem> initialItems, QWidget *parent)
    : QWidget(parent), m_access(access),
      m_items(purchaseOrder ? purchaseOrder->items : std::move(initialItems)),
      m_extra(std::make_shared<PurchaseOrderExtraData>()), m_pages(new QStackedLayout(this)),
      m_form(new QWidget(this)), m_refusal(new QWidget(this)), m_total(new QLabel(m_form)),
      m_services(std::move(services)), m_order(std::move(purchaseOrder))
{
    setObjectName(u"AddEditPurchaseOrderScreen"_s);
    if (m_order) {
        m_supplierId = m_order->supplierId;
        m_supplierName = m_order->supplierName;
        // Any currency other than "USD" is treated as "IQD", so the rest of the form deals with
        // two codes only.
        m_currency = m_order->transactionCurrency == u"USD"_s ? u"USD"_s : u"IQD"_s;
        m_extra->supplierInvoiceNumber = m_order->supplierInvoiceNumber.value_or(QString());
        m_extra->internalReferenceNumber = m_order->internalReferenceNumber.value_or(QString());
        m_extra->paymentTerms = m_order->paymentTerms.value_or(QString());
        m_extra->notes = m_order->notes.value_or(QString());
        m_extra->expectedDeliveryDay = PurchaseOrderExtraData::dayOf(m_order->expectedDeliveryDate);
    }
    // A line brought in was typed in the order's currency.
    for (const PurchaseOrderItem &item : std::as_const(m_items))
        m_typed.append({item.costPriceInTransactionCurrency, m_currency});

    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(16, 16, 16, 16);
    form->setSpacing(10);
    auto *header = new QHBoxLayout;
    // The navigator lays its back button over the page's top corner on the reading side: the
    // title starts beyond it.
    header->addSpacing(40);
    auto *title = new QLabel(m_order ? kEditTitle : kTitle, m_form);
    title->setProperty("kitRole", u"sectionTitle"_s);
    header->addWidget(title, 1);
    // Without a controller the widgets built under this flag don't exist, which is why their
    // pointers are tested wherever they are used.
    const bool saving = bool(m_services.controller);
    if (saving) {
        m_extraButton = headerButton(u"بيانات إضافية"_s, u"purchaseOrderExtraData"_s, u"#455A64"_s, m_form);
        connect(m_extraButton, &QPushButton::clicked, this, &AddEditPurchaseOrderScreen::openExtraData);
        header->addWidget(m_extraButton);
        m_save = headerButton(u"حفظ"_s, u"purchaseOrderSave"_s, u"#2E7D32"_s, m_form);
        connect(m_save, &QPushButton::clicked, this, &AddEditPurchaseOrderScreen::_save);
        header->addWidget(m_save);
    }
    form->addLayout(header);
    if (saving) {
        m_supplierButton = new QPushButton(m_form);
        m_supplierButton->setObjectName(u"purchaseOrderSupplier"_s);
        m_supplierButton->setIcon(MaterialIcons::icon(u"store"_s, QColor(0x15, 0x65, 0xC0), 22));
        m_supplierButton->setStyleSheet(u"QPushButton { text-align:right; padding:12px; border:1px solid #BBDEFB;"
                                        " border-radius:10px; background:#F5F9FF; color:#212121; font-weight:bold; }"_s);
        m_supplierButton->setText(m_supplierName.isEmpty() ? kNoSupplier : m_supplierName);
        connect(m_supplierButton, &QPushButton::clicked, this, &AddEditPurchaseOrderScreen::openSupplierPicker);
        form->addWidget(m_supplierButton);

        auto *currencyRow = new QHBoxLayout;
        currencyRow->addWidget(new QLabel(u"عملة الطلب: "_s, m_form));
        m_currencySelector = new CompactCurrencySelector(
            m_currency, [this](const QString &code) { setOrderCurrency(code); }, m_form);
        currencyRow->addWidget(m_currencySelector);
        currencyRow->addStretch();
        form->addLayout(currencyRow);

        m_addProduct = new QPushButton(u"إضافة منتج"_s, m_form);
        m_addProduct->setObjectName(u"purchaseOrderAddProduct"_s);
        m_addProduct->setIcon(MaterialIcons::icon(u"add_shopping_cart"_s, QColor(Qt::white), 20));
        m_addProduct->setStyleSheet(u"QPushButton { background:#1565C0; color:white; border-radius:8px; padding:10px;"
                                    " font-weight:bold; }"_s);
        // The returned task is dropped on purpose. A QCoro task starts running at once and carries
        // on without being awaited.
        connect(m_addProduct, &QPushButton::clicked, this, [this] { addProduct(); });
        form->addWidget(m_addProduct);
    }
    auto *scroll = new QScrollArea(m_form);
    scroll->setObjectName(u"purchaseOrderLines"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cards = new QWidget(scroll);
    m_cardColumn = new QVBoxLayout(m_cards);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(8);
    // The stretch stays last and pushes the cards to the top; fillLines inserts new cards in front
    // of it.
    m_cardColumn->addStretch();
    scroll->setWidget(m_cards);
    form->addWidget(scroll, 1);
    m_total->setObjectName(u"purchaseOrderTotal"_s);
    m_total->setStyleSheet(u"font-weight:bold; font-size:16px; color:#1B5E20;"_s);
    form->addWidget(m_total);
    if (saving) {
        m_error = new QLabel(m_form);
        m_error->setObjectName(u"purchaseOrderError"_s);
        m_error->setWordWrap(true);
        m_error->setStyleSheet(u"color: #B71C1C;"_s);
        m_error->hide();
        form->addWidget(m_error);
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
    // Comes after the card column and the total label are built, since it writes to both.
    fillLines();
    if (m_access.shop)
        connect(m_access.shop, &CurrentShopSource::shopStateChanged, this, &AddEditPurchaseOrderScreen::refresh);
    if (m_access.employee)
        connect(m_access.employee, &CurrentEmployeeSource::employeeStateChanged, this,
                &AddEditPurchaseOrderScreen::refresh);
    if (m_access.account)
        connect(m_access.account, &SignedInAccountSource::accountChanged, this, &AddEditPurchaseOrderScreen::refresh);
    // The signals report later changes only, so the first choice between form and refusal is made
    // here.
    refresh();
}

// A running save holds its own share of m_alive, so the flag outlives the form. Setting it to
// false keeps the result from being delivered here, but doesn't stop the save itself.
AddEditPurchaseOrderScreen::~AddEditPurchaseOrderScreen()
{
    *m_alive = false;
}

QString AddEditPurchaseOrderScreen::errorText() const
{
    // isHidden asks about the label's own state, so a message counts even while the window or the
    // form page is not on screen.
    return m_error && !m_error->isHidden() ? m_error->text() : QString();
}

void AddEditPurchaseOrderScreen::setSupplier(const QString &id, const QString &name)
{
    m_supplierId = id;
    m_supplierName = name;
    if (m_supplierButton)
        m_supplierButton->setText(name.isEmpty() ? kNoSupplier : name);
    // Only the message about the missing supplier is settled by choosing one; another error stays
    // on view.
    if (m_error && m_error->text() == kNoSupplier && !id.isEmpty())
        m_error->hide();
}

void AddEditPurchaseOrderScreen::openSupplierPicker()
{
    if (m_saving || !m_services.supplierPicker)
        return;
    // The picker may outlive this form, so its callback holds a guarded pointer and does nothing
    // once the form is gone.
    QPointer<AddEditPurchaseOrderScreen> self(this);
    QWidget *picker = m_services.supplierPicker(
        [self](QString id, QString name) {
            if (self)
                self->setSupplier(id, name);
        },
        nullptr);
    if (!picker)
        return;
    // Inside a navigator the picker becomes a page; otherwise it opens below as a window of its
    // own.
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(picker);
        return;
    }
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // setParent hides the widget, so the show call has to come after it. Qt::Window keeps the
    // picker a separate window although it has a parent.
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

// Locks the controls that could change the order or start another save while one is running. The
// delete buttons on the cards are not in this list; their handler tests m_saving itself.
void AddEditPurchaseOrderScreen::setSaving(bool on)
{
    m_saving = on;
    if (m_save) {
        m_save->setEnabled(!on);
        m_save->setText(on ? u"جاري الحفظ..."_s : u"حفظ"_s);
    }
    // The casts give the list one element type, which the loop needs to deduce it. The pointers
    // are null in a form without a controller.
    for (QWidget *w : {static_cast<QWidget *>(m_supplierButton), static_cast<QWidget *>(m_addProduct),
                       static_cast<QWidget *>(m_extraButton), static_cast<QWidget *>(m_currencySelector)}) {
        if (w)
            w->setEnabled(!on);
    }
}

namespace {

// A free function whose parameters are taken by value: the coroutine keeps its own copies, so they
// stay valid after _save has returned and even after the form is destroyed.
QCoro::Task<void> upsert(std::shared_ptr<PurchaseOrderController> controller, PurchaseOrder order,
                         std::shared_ptr<bool> alive, std::function<void(bool ok, QString error)> done)
{
    bool ok = false;
    QString error;
    try {
        // A refusal comes back as false, with its reason in the controller's state. An exception
        // leaves `ok` false as well, but its text goes to the log alone.
        ok = co_await controller->upsertPurchaseOrder(order);
        if (!ok)
            error = controller->state().error.value_or(QString());
    } catch (const std::exception &e) {
        qCWarning(lcPurchaseOrderForm) << "the order could not be saved:" << e.what();
    }
    // The flag is read after the wait, since the form may have closed meanwhile. A failure without
    // a reason gets a general message, so the user is never shown an empty error.
    if (*alive)
        done(ok, error.isEmpty() && !ok ? u"صار خطأ — حاول مرة ثانية"_s : error);
}

} // namespace

void AddEditPurchaseOrderScreen::_save()
{
    // A second press while the first save runs would add a second order and charge the supplier twice.
    if (m_saving || m_done || !m_services.controller || !m_admitted)
        return;
    // The checks stop at the first gap, so one message shows at a time, the supplier's before the
    // one about lines.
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

    // Read once, so a new order's order date, creation and update times are the same instant.
    const Timestamp now = (m_services.clock ? *m_services.clock : Clock::system()).now();
    // An edit starts from the stored order, so what the form doesn't show, such as the id, the
    // order number and the amount paid, is carried over.
    PurchaseOrder order = m_order.value_or(PurchaseOrder{});
    if (!m_order) {
        order.status = PurchaseOrderStatus::pending;
        order.orderDate = now;
        order.createdAt = now;
    }
    order.transactionCurrency = m_currency;
    order.updatedAt = now;
    order.supplierId = m_supplierId;
    order.supplierName = m_supplierName;
    // Derived once more before the items are copied, so the saved costs match the working rate and
    // currency of this moment.
    for (int row = 0; row < m_items.size(); ++row)
        derive(row);
    order.items = m_items;
    double primary = 0;
    double amount = 0;
    for (const PurchaseOrderItem &line : std::as_const(order.items)) {
        primary += line.quantity * line.costPriceInPrimaryCurrency;
        amount += line.quantity * line.costPriceInTransactionCurrency;
    }
    order.totalInPrimaryCurrency = primary;
    // Two pieces at 10 dollars and a rate of 1300 give a primary total of 26000 and an amount of
    // 20. In a dinar order the two totals are the same figure.
    order.totalAmount = m_currency == u"USD"_s ? amount : primary;
    order.supplierInvoiceNumber = trimmedOrNone(m_extra->supplierInvoiceNumber);
    order.internalReferenceNumber = trimmedOrNone(m_extra->internalReferenceNumber);
    order.notes = trimmedOrNone(m_extra->notes);
    order.paymentTerms = trimmedOrNone(m_extra->paymentTerms);
    order.expectedDeliveryDate = m_extra->expectedDeliveryDate();
    // With no shop loaded, an edited order keeps the shop it had.
    if (m_access.shop && m_access.shop->shopState().shop)
        order.shopId = m_access.shop->shopState().shop->id;

    // Must come before the upsert starts: a save that finishes without waiting calls back inside
    // the call below, and locking afterwards would leave the form locked.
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
        // setSaving(false) has just enabled the button again, so it is disabled after that call.
        if (self->m_save)
            self->m_save->setEnabled(false);
        // Emitted last, because a receiver may close the form in response.
        Q_EMIT self->saved(true);
    });
}

// A missing source counts as still loading, or as no account. Switching pages leaves the form's
// widgets alone, so entries survive a spell on the refusal page.
void AddEditPurchaseOrderScreen::refresh()
{
    m_admitted = admits(m_access.employee ? m_access.employee->employeeState() : EmployeeState::loading(),
                        m_access.account ? m_access.account->accountId() : std::nullopt,
                        m_access.shop ? m_access.shop->shopState() : ShopState::loading());
    m_pages->setCurrentWidget(m_admitted ? m_form : m_refusal);
}

// Fetched on first use and then kept, with the signal connected at that one moment so that a rate
// change is handled once. The const_cast allows this caching from the const methods that need a
// rate. If the service returns null, the next call asks again.
std::shared_ptr<ExchangeRateController> AddEditPurchaseOrderScreen::rateController() const
{
    if (!m_rates && m_services.rates) {
        auto *self = const_cast<AddEditPurchaseOrderScreen *>(this);
        self->m_rates = m_services.rates();
        if (self->m_rates)
            connect(self->m_rates.get(), &ExchangeRateController::stateChanged, self, [self] {
                // A new rate of the shop moves every dinar figure derived from a dollar one.
                for (int row = 0; row < self->m_items.size(); ++row)
                    self->derive(row);
                self->fillLines();
            });
    }
    return m_rates;
}

// Tries the order's own rate, then the shop's current one, then a constant. A rate that is not
// finite or not above 0 is passed over, because derive divides by the result.
double AddEditPurchaseOrderScreen::workingRate() const
{
    // An edited dollar order keeps the rate it was priced at, as the save does.
    if (m_order && m_order->transactionCurrency == u"USD"_s && m_order->exchangeRateUsed) {
        bool ok = false;
        const double kept = m_order->exchangeRateUsed->value(u"usdToIqdRate"_s).toDouble(&ok);
        if (ok && std::isfinite(kept) && kept > 0)
            return kept;
    }
    if (const auto rates = rateController()) {
        if (const std::optional<ExchangeRate> rate = rates->currentRate();
            rate && std::isfinite(rate->usdToIqdRate) && rate->usdToIqdRate > 0)
            return rate->usdToIqdRate;
    }
    return kStandInRate;
}

// Looks at storedRate, whereas workingRate uses currentRate, so a working rate can exist while
// this is false.
bool AddEditPurchaseOrderScreen::hasOwnRate() const
{
    const auto rates = rateController();
    return rates && rates->storedRate().has_value();
}

void AddEditPurchaseOrderScreen::derive(int row)
{
    // Both costs follow from the typed figure at the working rate, unrounded.
    const Typed &typed = m_typed.at(row);
    // At a rate of 1300, a typed 10 USD gives 13000 dinars and 10 dollars, and a typed 26000 IQD
    // gives 26000 dinars and 20 dollars. The typed entry itself is never altered here, so
    // switching the order's currency back and forth returns to the same figures instead of
    // gathering rounding errors.
    const double rate = workingRate();
    const double dinarValue = typed.currency == u"USD"_s ? typed.value * rate : typed.value;
    const double dollarValue = typed.currency == u"USD"_s ? typed.value : typed.value / rate;
    PurchaseOrderItem &item = m_items[row];
    item.costPriceInPrimaryCurrency = dinarValue;
    item.costPriceInTransactionCurrency = m_currency == u"USD"_s ? dollarValue : dinarValue;
}

void AddEditPurchaseOrderScreen::setOrderCurrency(const QString &code)
{
    const QString chosen = code == u"USD"_s ? u"USD"_s : u"IQD"_s;
    if (m_currencySelector)
        m_currencySelector->setSelectedCode(chosen);
    // An unchanged choice ends here, which spares the cards a rebuild.
    if (chosen == m_currency || m_saving)
        return;
    // Set before the rows are derived, because derive reads it to choose the transaction cost.
    m_currency = chosen;
    for (int row = 0; row < m_items.size(); ++row)
        derive(row);
    fillLines();
}

bool AddEditPurchaseOrderScreen::addLine(const Product &product, const std::optional<ProductVariant> &variant,
                                         int quantity, double typed, const QString &typedCurrency)
{
    const QString productId = product.id.value_or(QString());
    // An empty variant id is treated as none, here and for the lines compared below. Otherwise the
    // same product could be added twice, once with an unset and once with an empty variant.
    const std::optional<QString> variantId =
        variant && variant->id && !variant->id->isEmpty() ? variant->id : std::nullopt;
    for (const PurchaseOrderItem &item : std::as_const(m_items)) {
        const std::optional<QString> other = item.variantId && !item.variantId->isEmpty() ? item.variantId : std::nullopt;
        if (item.productId == productId && other == variantId) {
            // The existing line is left as it is; the quantities are not added together.
            showSnackBar(this, kDuplicate, ToastKind::warning, std::chrono::seconds(4));
            return false;
        }
    }
    PurchaseOrderItem item;
    item.productId = productId;
    item.variantId = variantId;
    if (variant)
        item.variantDisplayName = variant->displayName();
    item.productName = product.name;
    item.quantity = quantity;
    item.receivedQuantity = 0;
    // The purchase unit is preferred, and the product's ordinary unit serves when that is unset or
    // empty.
    const std::optional<QString> unit =
        product.purchaseUnit && !product.purchaseUnit->isEmpty() ? product.purchaseUnit : product.unit;
    item.unit = unit;
    m_items.append(item);
    // Both lists must have grown before derive runs, since it reads the typed entry and writes the
    // item at the same index.
    m_typed.append({typed, typedCurrency == u"USD"_s ? u"USD"_s : u"IQD"_s});
    derive(int(m_items.size()) - 1);
    fillLines();
    return true;
}

// Runs the entry in steps: product sheet, variant choice if the product has variants, then the
// line dialog. The form can be destroyed during any of these waits, so `self` is tested after each
// one before a member is touched. Closing a step without a choice ends the entry and adds nothing.
QCoro::Task<void> AddEditPurchaseOrderScreen::addProduct()
{
    // m_entering keeps a second press from opening another sheet over the first.
    if (m_entering || m_saving || m_done || !m_services.productKeys)
        co_return;
    m_entering = true;
    QPointer<AddEditPurchaseOrderScreen> self(this);
    // Resets the flag on every way out, exceptions included; without it one cancelled entry would
    // block the button for good.
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_entering = false;
    });
    // Started from a click and not awaited: a failure is logged here, never lost.
    try {
        auto sheet = showPurchaseOrderProductSheet(this, m_services.productKeys());
        const std::optional<Product> product = co_await std::move(sheet);
        if (!self || !product)
            co_return;
        std::optional<ProductVariant> variant;
        if (product->hasVariants) {
            // A variant is required for such a product, so with no way to pick one nothing is
            // added.
            if (!m_services.pickVariant)
                co_return;
            auto picking = m_services.pickVariant(*product, this);
            variant = co_await std::move(picking);
            if (!self || !variant)
                co_return;
        }
        // The rate is handed over as it stands when the dialog opens. A currency chosen in the
        // dialog goes back through setOrderCurrency and changes the whole order.
        auto *dialog = new PurchaseOrderLineDialog(*product, m_currency, workingRate(), hasOwnRate(),
                                                   [self](const QString &code) {
                                                       if (self)
                                                           self->setOrderCurrency(code);
                                                   },
                                                   this);
        m_lineDialog = dialog;
        // open returns at once, so the result is awaited through the finished signal.
        dialog->open();
        // Kept until the wait has resumed: a dialog deleted on close takes the wait's wake-up with it.
        QPointer<PurchaseOrderLineDialog> shown(dialog);
        const int result = co_await qCoro(dialog, &QDialog::finished);
        std::optional<PurchaseOrderLineDialog::Entry> entry;
        if (shown) {
            // The entry is read before the dialog is scheduled for deletion, and only if it was
            // accepted.
            if (result == QDialog::Accepted)
                entry = shown->entry();
            shown->deleteLater();
        }
        if (!self || !entry)
            co_return;
        addLine(*product, variant, entry->quantity, entry->typed, entry->typedCurrency);
    } catch (const std::exception &e) {
        qCWarning(lcPurchaseOrderForm) << "the line entry failed:" << e.what();
    }
}

void AddEditPurchaseOrderScreen::openExtraData()
{
    if (m_saving)
        return;
    // The sheet shares m_extra with the form, and _save reads its values from there.
    showPurchaseOrderExtraDataSheet(this, m_extra, m_services.clock);
}

// Null before the first dialog and again once the last one has been deleted.
PurchaseOrderLineDialog *AddEditPurchaseOrderScreen::lineDialog() const
{
    return m_lineDialog.data();
}

// A row outside the list gives null, which the card lookups below pass on.
QWidget *AddEditPurchaseOrderScreen::lineCard(int row) const
{
    return row >= 0 && row < m_cardWidgets.size() ? m_cardWidgets.at(row) : nullptr;
}

// Found by the object name fillLines gives the field, so the names must match; the lookups for
// cost, total and delete button work the same way.
QLineEdit *AddEditPurchaseOrderScreen::cardQuantity(int row) const
{
    QWidget *card = lineCard(row);
    return card ? card->findChild<QLineEdit *>(u"purchaseOrderCardQuantity"_s) : nullptr;
}

QLineEdit *AddEditPurchaseOrderScreen::cardCost(int row) const
{
    QWidget *card = lineCard(row);
    return card ? card->findChild<QLineEdit *>(u"purchaseOrderCardCost"_s) : nullptr;
}

QLabel *AddEditPurchaseOrderScreen::cardTotal(int row) const
{
    QWidget *card = lineCard(row);
    return card ? card->findChild<QLabel *>(u"purchaseOrderCardTotal"_s) : nullptr;
}

QPushButton *AddEditPurchaseOrderScreen::cardDelete(int row) const
{
    QWidget *card = lineCard(row);
    return card ? card->findChild<QPushButton *>(u"purchaseOrderCardDelete"_s) : nullptr;
}

// Rebuilds the cards from m_items. The handlers on a card capture its row number, so a removed
// line calls for a full rebuild: the cards after it would otherwise act on the wrong line.
void AddEditPurchaseOrderScreen::fillLines()
{
    // Hidden at once: an old card leaves the layout now, not when its deferred deletion runs.
    for (QWidget *card : std::as_const(m_cardWidgets)) {
        card->hide();
        // Deferred because this can run from the click of a card's own delete button, which must
        // not be destroyed while its signal is still being handled.
        card->deleteLater();
    }
    m_cardWidgets.clear();
    for (int row = 0; row < m_items.size(); ++row) {
        const PurchaseOrderItem &item = m_items.at(row);
        auto *card = new QFrame(m_cards);
        card->setObjectName(u"purchaseOrderCard"_s);
        card->setStyleSheet(u"QFrame#purchaseOrderCard { background:white; border:1px solid #E0E0E0;"
                            " border-radius:10px; }"_s);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(12, 8, 12, 8);
        auto *top = new QHBoxLayout;
        // Product "Shirt" with variant "Red" is titled "Shirt (Red)".
        const QString name = item.variantDisplayName && !item.variantDisplayName->isEmpty()
                                 ? item.productName + u" ("_s + *item.variantDisplayName + u")"_s
                                 : item.productName;
        auto *title = new QLabel(name, card);
        title->setObjectName(u"purchaseOrderCardTitle"_s);
        title->setStyleSheet(u"font-weight:bold; color:#212121;"_s);
        top->addWidget(title, 1);
        auto *total = new QLabel(card);
        total->setObjectName(u"purchaseOrderCardTotal"_s);
        total->setStyleSheet(u"color:#1B5E20; font-weight:bold;"_s);
        top->addWidget(total);
        auto *remove = new QPushButton(card);
        remove->setObjectName(u"purchaseOrderCardDelete"_s);
        remove->setToolTip(u"حذف الصنف"_s);
        remove->setIcon(MaterialIcons::icon(u"delete"_s, QColor(0xC6, 0x28, 0x28), 20));
        remove->setFlat(true);
        top->addWidget(remove);
        column->addLayout(top);
        auto *fields = new QHBoxLayout;
        const QString unit = item.unit.value_or(QString());
        auto *quantityColumn = new QVBoxLayout;
        quantityColumn->addWidget(
            new QLabel(unit.isEmpty() ? u"الكمية"_s : u"الكمية ("_s + unit + u")"_s, card));
        auto *quantity = new QLineEdit(QString::number(item.quantity), card);
        quantity->setObjectName(u"purchaseOrderCardQuantity"_s);
        quantityColumn->addWidget(quantity);
        fields->addLayout(quantityColumn, 1);
        auto *costColumn = new QVBoxLayout;
        costColumn->addWidget(new QLabel(u"سعر الكلفة (د.ع)"_s, card));
        // The field shows two decimals, but the line keeps its unrounded cost until the field is
        // edited.
        auto *cost = new QLineEdit(number_text::fixed(item.costPriceInPrimaryCurrency, 2), card);
        cost->setObjectName(u"purchaseOrderCardCost"_s);
        costColumn->addWidget(cost);
        fields->addLayout(costColumn, 1);
        column->addLayout(fields);
        // Looks the line up by row on each call, because a reference to it would not survive
        // changes to the list.
        const auto showTotal = [this, row, total] {
            const PurchaseOrderItem &line = m_items.at(row);
            total->setText(u"الإجمالي: "_s + dinars(line.quantity * line.costPriceInPrimaryCurrency));
        };
        showTotal();
        // textEdited fires for the user's typing and not for text set by code. Handlers refresh
        // the totals without calling fillLines, which would replace the very field being typed in.
        connect(quantity, &QLineEdit::textEdited, this, [this, row, showTotal](const QString &text) {
            bool ok = false;
            const int value = text.trimmed().toInt(&ok);
            // Text that is no whole number counts as 1, so an emptied field or "2.5" gives 1.
            m_items[row].quantity = ok ? value : 1;
            showTotal();
            updateTotal();
        });
        // An emptied cost counts as 0. After an edit the line counts as typed in dinars even if it
        // was first entered in dollars, so a later rate change moves its dollar cost and leaves
        // the dinar one alone.
        connect(cost, &QLineEdit::textEdited, this, [this, row, showTotal](const QString &text) {
            // The card's figure is typed in dinars: the dollar cost follows from it.
            m_typed[row] = {numberIn(text, 0), u"IQD"_s};
            derive(row);
            showTotal();
            updateTotal();
        });
        connect(remove, &QPushButton::clicked, this, [this, row] {
            if (m_saving || row >= m_items.size())
                return;
            // The same row leaves both lists, or later lines would be priced from another line's
            // entry.
            m_items.removeAt(row);
            m_typed.removeAt(row);
            fillLines();
        });
        // The last position belongs to the stretch, so the card goes just before it and the cards
        // keep the order of the lines.
        m_cardColumn->insertWidget(m_cardColumn->count() - 1, card);
        m_cardWidgets.append(card);
    }
    updateTotal();
}

// Sums the same way as _save, from costs that derive has already set, so callers derive changed
// rows first.
void AddEditPurchaseOrderScreen::updateTotal()
{
    double primary = 0;
    double dollars = 0;
    for (const PurchaseOrderItem &item : std::as_const(m_items)) {
        primary += item.quantity * item.costPriceInPrimaryCurrency;
        dollars += item.quantity * item.costPriceInTransactionCurrency;
    }
    QString text = u"المجموع: "_s + dinars(primary);
    // In a dollar order the transaction costs are dollars, so two pieces at 10 add "($20.00)"
    // after the dinar total. In a dinar order the second sum would repeat the first and is left
    // out.
    if (m_currency == u"USD"_s)
        text += u"  ($"_s + number_text::fixed(dollars, 2) + u")"_s;
    m_total->setText(text);
}

} // namespace norvale
