/*
 * Shows a form for adding or editing a product variant and saves it through an asynchronous
 * controller. Attribute rows are kept in m_rows, and their widgets are rebuilt from it when a row
 * is added or removed; the other inputs live in their widgets. Saving runs from validate() through
 * fields(), which copies the form, into the coroutine save(), which reads what is stored before it
 * updates or adds. The dialog can be destroyed while save() waits, so the coroutine watches a weak
 * pointer to m_alive. A failed save leaves the form open for another try.
 */
#include "features/products/presentation/widgets/variant_form_dialog.h"

#include "core/base/async.h"
#include "features/products/application/product_variant_controller.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/barcode_utils.h"
#include "shared/widgets/app_toast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Failure messages stay this long; success messages take the toast's default time.
constexpr auto kFailureFor = std::chrono::seconds(4);

// Prices and the cost as plain decimal text: a whole number keeps its ".0".
QString decimalText(std::optional<double> value)
{
    // An absent price becomes an empty field, not 0.
    if (!value)
        return {};
    // With fifteen significant digits 12000 becomes "12000.0" and 12.5 stays "12.5". A number
    // written with an exponent, such as 1e+15, is left alone, because ".0" after the exponent
    // would make it unreadable as a number.
    QString text = QString::number(*value, 'g', 15);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += u".0"_s;
    return text;
}

QLineEdit *field(QWidget *parent, const QString &name, const QString &placeholder = QString())
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Buttons and fields keep their own height: a long form scrolls instead of squeezing them until
// their text is cut.
void keepHeights(QWidget *root)
{
    // Reaches only the widgets that exist when it runs, which is why rebuildRows() calls it again
    // for its fresh rows.
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (qobject_cast<QPushButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QCheckBox *>(w))
            w->setMinimumHeight(w->sizeHint().height());
    }
}

} // namespace

// Editing needs a variant with a non-empty id; one without an id fills the fields but is saved as
// a new variant. m_editing is computed from m_variant, the parameter having been moved from, so
// m_variant has to be declared before m_editing in the class. The widgets come first, then the
// starting values, and the attribute rows are built near the end from m_rows.
VariantFormDialog::VariantFormDialog(VariantFormServices services, QString shopId, QString productId,
                                     double defaultPrice, std::optional<ProductVariant> variant, QWidget *parent)
    : KitDialog(parent), m_services(std::move(services)), m_shopId(std::move(shopId)),
      m_productId(std::move(productId)), m_variant(std::move(variant)),
      m_editing(m_variant && m_variant->id && !m_variant->id->isEmpty())
{
    setObjectName(u"VariantFormDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(m_editing ? u"تعديل موديل"_s : u"إضافة موديل جديد"_s);
    setMinimumWidth(480);
    // The fields scroll when the window is shorter than the dialog; the title and the actions stay.
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 8, 0);

    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(m_editing ? u"edit"_s : u"add"_s, QColor(0xFF1565C0u), 24, this));
    m_heading = new QLabel(windowTitle(), this);
    m_heading->setProperty("kitRole", u"dialogTitle"_s);
    m_heading->setStyleSheet(u"font-weight: bold; font-size: 14pt;"_s);
    head->addWidget(m_heading, 1);
    outer->addLayout(head);

    // Attribute rows.
    m_rowsBox = new QFrame(this);
    m_rowsBox->setObjectName(u"attributesBox"_s);
    m_rowsBox->setStyleSheet(u"QFrame#attributesBox { background: #F3E5F5; border-radius: 10px; }"_s);
    auto *box = new QVBoxLayout(m_rowsBox);
    box->addWidget(new QLabel(u"المواصفات (مثل المقاس أو اللون)"_s, m_rowsBox));
    m_rowsLayout = new QVBoxLayout;
    box->addLayout(m_rowsLayout);
    m_addRow = new QPushButton(u"إضافة لون/خصائص أخرى"_s, m_rowsBox);
    m_addRow->setObjectName(u"addAttributeRow"_s);
    // The button shows only while there are fewer than two rows, so a click adds the second one.
    connect(m_addRow, &QPushButton::clicked, this, [this] { addRow(u"لون"_s, QString()); });
    box->addWidget(m_addRow);
    column->addWidget(m_rowsBox);
    // Only m_rows is filled here; rebuildRows() makes the widgets later. Without stored attributes
    // the form starts with one size row whose value is empty, which validate() refuses until it is
    // filled in.
    if (m_variant && !m_variant->attributes.isEmpty()) {
        for (const auto &[name, value] : m_variant->attributes)
            m_rows.append({name, value});
    } else {
        m_rows.append({u"المقاس"_s, QString()});
    }

    auto *form = new QFormLayout;
    m_currency = new QComboBox(this);
    m_currency->setObjectName(u"costCurrency"_s);
    m_currency->addItems({u"IQD"_s, u"USD"_s});
    m_currency->setAccessibleName(u"عملة التكلفة"_s);
    form->addRow(u"عملة التكلفة"_s, m_currency);
    m_cost = field(this, u"costField"_s);
    form->addRow(u"التكلفة *"_s, m_cost);
    m_rateMark = new QLabel(this);
    m_rateMark->setObjectName(u"rateMark"_s);
    m_rateMark->setStyleSheet(u"color: #E65100;"_s);
    form->addRow(QString(), m_rateMark);
    m_price = field(this, u"priceField"_s);
    form->addRow(u"سعر البيع (د.ع)"_s, m_price);
    m_stock = field(this, u"stockField"_s);
    form->addRow(m_editing ? u"المخزون (قطعة)"_s : u"العدد المتوفر (قطعة)"_s, m_stock);
    column->addLayout(form);

    m_advancedToggle = new QPushButton(u"إظهار خيارات متقدمة (سعر الجملة، SKU، الباركود)"_s, this);
    m_advancedToggle->setObjectName(u"advancedToggle"_s);
    m_advancedToggle->setFlat(true);
    column->addWidget(m_advancedToggle);
    m_advanced = new QWidget(this);
    auto *advanced = new QFormLayout(m_advanced);
    m_wholesale = field(m_advanced, u"wholesaleField"_s);
    advanced->addRow(u"سعر الجملة"_s, m_wholesale);
    m_vip = field(m_advanced, u"vipField"_s);
    advanced->addRow(u"سعر VIP"_s, m_vip);
    m_sku = field(m_advanced, u"skuField"_s);
    advanced->addRow(u"رمز SKU (اختياري)"_s, m_sku);
    advanced->addRow(QString(), new QLabel(m_editing ? u"لا يمكن تغيير الـ SKU بعد الإنشاء"_s
                                                     : u"يترك فارغاً للتوليد التلقائي"_s, m_advanced));
    m_barcode = field(m_advanced, u"barcodeField"_s);
    advanced->addRow(u"الباركود (اختياري)"_s, m_barcode);
    if (m_editing) {
        advanced->addRow(QString(), new QLabel(u"لا يمكن تغيير الباركود بعد الإنشاء"_s, m_advanced));
    } else {
        auto *generate = new QPushButton(u"توليد باركود تلقائي"_s, m_advanced);
        generate->setObjectName(u"generateBarcode"_s);
        connect(generate, &QPushButton::clicked, this, &VariantFormDialog::generateBarcode);
        advanced->addRow(QString(), generate);
    }
    m_active = new QCheckBox(u"نشط"_s, m_advanced);
    m_active->setObjectName(u"activeSwitch"_s);
    advanced->addRow(QString(), m_active);
    m_advanced->hide();
    column->addWidget(m_advanced);
    connect(m_advancedToggle, &QPushButton::clicked, this, [this] {
        // isHidden() tells whether this widget itself was hidden, whatever the state of its
        // parents. The text is chosen after the switch, so it names what the next click will do,
        // and adjustSize() then fits the dialog to the new content.
        m_advanced->setVisible(m_advanced->isHidden());
        m_advancedToggle->setText(m_advanced->isHidden() ? u"إظهار خيارات متقدمة (سعر الجملة، SKU، الباركود)"_s
                                                         : u"إخفاء خيارات متقدمة"_s);
        adjustSize();
    });

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = new QPushButton(u"إلغاء"_s, this);
    m_save = new QPushButton(MaterialIcons::icon(u"check"_s, Qt::white, 18), u"حفظ الموديل"_s, this);
    m_save->setObjectName(u"saveVariant"_s);
    m_save->setProperty("kitRole", u"primary"_s);
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    outer->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &VariantFormDialog::_saveVariant);

    // Starting values, taken once.
    const ProductVariant *v = m_variant ? &*m_variant : nullptr;
    m_sku->setText(v ? v->sku : QString());
    m_stock->setText(v ? QString::number(v->stock) : u"0"_s);
    // Looks a price up by tier and answers absent when there is no variant or no such tier. Retail
    // then falls back to the default price, while wholesale and VIP stay empty.
    const auto price = [v](const QString &tier) {
        return v && v->pricesIqd.contains(tier) ? std::optional<double>(v->pricesIqd.value(tier)) : std::nullopt;
    };
    m_price->setText(decimalText(price(u"retail"_s).value_or(defaultPrice)));
    m_wholesale->setText(decimalText(price(u"wholesale"_s)));
    m_vip->setText(decimalText(price(u"vip"_s)));
    m_barcode->setText(v && v->barcode ? *v->barcode : QString());
    // A variant without a typed cost (one the matrix made) starts from its dinar cost, so an edit
    // neither asks for it again nor saves it as nothing.
    if (v && !v->lastUnitCostInPurchaseCurrency && v->costPriceInPrimaryCurrency) {
        // This figure is in dinars, so the currency has to be set to IQD along with it; next to
        // USD, 15000 dinars would read as 15000 dollars.
        m_cost->setText(decimalText(v->costPriceInPrimaryCurrency));
        m_currency->setCurrentText(u"IQD"_s);
    } else {
        m_cost->setText(decimalText(v ? v->lastUnitCostInPurchaseCurrency : std::nullopt));
        // A missing currency, or one other than USD, selects IQD.
        m_currency->setCurrentText(v && v->lastPurchaseCurrency == u"USD"_s ? u"USD"_s : u"IQD"_s);
    }
    m_active->setChecked(v ? v->isActive : true);
    if (m_editing) {
        // When editing, these three fields are for reading only. fields() still copies their text
        // along with the rest.
        m_stock->setEnabled(false);
        m_sku->setReadOnly(true);
        m_barcode->setReadOnly(true);
    }
    const auto updateMark = [this] {
        const bool usd = m_currency->currentText() == u"USD"_s;
        m_rateMark->setText(usd ? (m_services.isShopRate ? u"سعر الصرف: %1 د.ع للدولار"_s.arg(m_services.usdRate)
                                                         : u"سعر صرف تقديري 1500"_s)
                                : QString());
        m_rateMark->setVisible(usd);
    };
    connect(m_currency, &QComboBox::currentTextChanged, this, updateMark);
    // The currency was set before the signal was connected, so the mark's first state has to be
    // set by a direct call.
    updateMark();
    rebuildRows();
    keepHeights(this);
}

// save() tests whether its weak pointer to m_alive has expired, which happens as the dialog's
// members are destroyed. It does not read the value written here.
VariantFormDialog::~VariantFormDialog()
{
    *m_alive = false;
}

// Throws away the row widgets and builds them anew from m_rows. This is needed after each change
// in the number of rows, because the object names and the lambdas below carry a row's index.
void VariantFormDialog::rebuildRows()
{
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        // A row can be removed by its own button, so its widgets are deleted later, once the click
        // has been handled; deleting them here would destroy the sender in the middle of its
        // signal. The layout item has no such tie and is freed at once, since takeAt() passes it
        // to the caller.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The old edits are about to be deleted, and validate() must not reach them through this list.
    m_rowFields.clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        auto *line = new QWidget(m_rowsBox);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        QLineEdit *name = field(line, u"attributeName_%1"_s.arg(i), u"النوع"_s);
        name->setAccessibleName(u"النوع"_s);
        name->setText(m_rows[i].first);
        name->setMaximumWidth(120);
        QLineEdit *value = field(line, u"attributeValue_%1"_s.arg(i), u"القيمة (مثال: XL أو أحمر)"_s);
        value->setAccessibleName(u"القيمة (مثال: XL أو أحمر)"_s);
        value->setText(m_rows[i].second);
        h->addWidget(name);
        h->addWidget(value, 1);
        // Typing goes straight into m_rows at the captured index. textEdited fires for user input
        // only, so text set by code does not arrive in m_rows this way.
        connect(name, &QLineEdit::textEdited, this, [this, i](const QString &t) { m_rows[i].first = t; });
        connect(value, &QLineEdit::textEdited, this, [this, i](const QString &t) { m_rows[i].second = t; });
        // A single row gets no remove button, and the add button hides from two rows on. A variant
        // stored with three attributes shows all three, and adding becomes possible again once one
        // is left.
        if (m_rows.size() >= 2) {
            auto *remove = new QPushButton(u"حذف"_s, line);
            remove->setObjectName(u"removeAttribute_%1"_s.arg(i));
            remove->setStyleSheet(u"color: #C62828;"_s);
            connect(remove, &QPushButton::clicked, this, [this, i] { removeRow(i); });
            h->addWidget(remove);
        }
        m_rowsLayout->addWidget(line);
        m_rowFields.append(std::make_pair(name, value));
    }
    m_addRow->setVisible(m_rows.size() < 2);
    keepHeights(m_rowsBox);
}

// Has no limit of its own; hiding the add button is what stops the user at two rows.
void VariantFormDialog::addRow(const QString &name, const QString &value)
{
    m_rows.append({name, value});
    rebuildRows();
}

void VariantFormDialog::removeRow(int index)
{
    // Refuses an index out of range and the last remaining row, so removal cannot leave m_rows
    // empty.
    if (index < 0 || index >= m_rows.size() || m_rows.size() < 2)
        return;
    m_rows.removeAt(index);
    rebuildRows();
}

void VariantFormDialog::generateBarcode()
{
    // Replaces whatever was typed. The button connected to this is made only for a new variant.
    m_barcode->setText(BarcodeUtils::generateEAN13(VariantFormRules::barcodePrefix(m_shopId)));
}

// Gives the message the latest validate() left on the field: empty for a valid field, one not
// checked yet, or a null pointer. Typing does not clear it; the next validate() does.
QString VariantFormDialog::fieldError(QLineEdit *edit) const
{
    return edit ? edit->property("fieldError").toString() : QString();
}

// Checks the attribute values, the cost and the price without stopping at the first problem, so
// each bad field gets its border and tooltip in the same pass. Marking with an empty error removes
// what an earlier pass left, and ok never turns back to true.
bool VariantFormDialog::validate()
{
    bool ok = true;
    const auto mark = [&ok](QLineEdit *edit, const QString &error) {
        edit->setProperty("fieldError", error);
        edit->setToolTip(error);
        edit->setStyleSheet(error.isEmpty() ? QString() : u"border: 1px solid #C62828;"_s);
        if (!error.isEmpty())
            ok = false;
    };
    for (const auto &[name, value] : std::as_const(m_rowFields)) {
        Q_UNUSED(name);
        mark(value, value->text().isEmpty() ? u"مطلوب"_s : QString());
    }
    // A cost or a price that is not a number is refused here rather than saved as 0.
    const auto money = [](QLineEdit *edit) {
        // An empty field and an unreadable one get different messages, so the user knows whether
        // to fill it in or correct it.
        if (edit->text().trimmed().isEmpty())
            return u"مطلوب"_s;
        return VariantFormRules::readNumber(edit->text()) ? QString() : u"اكتب رقماً"_s;
    };
    mark(m_cost, money(m_cost));
    mark(m_price, money(m_price));
    return ok;
}

// Returns a copy, so later typing does not reach a save that is under way: setSaving() disables
// the buttons but not the fields.
VariantFormRules::Fields VariantFormDialog::fields() const
{
    VariantFormRules::Fields f;
    f.rows = m_rows;
    f.cost = m_cost->text();
    f.costCurrency = m_currency->currentText();
    f.price = m_price->text();
    f.wholesale = m_wholesale->text();
    f.vip = m_vip->text();
    f.stock = m_stock->text();
    f.sku = m_sku->text();
    f.barcode = m_barcode->text();
    f.active = m_active->isChecked();
    return f;
}

void VariantFormDialog::showMessage(const QString &text, bool failure)
{
    m_lastMessage = text;
    // The message goes to the parent when there is one, because after a success accept() closes
    // the dialog that would otherwise carry it.
    showSnackBar(parentWidget() ? parentWidget() : this, text, failure ? ToastKind::error : ToastKind::success,
                 failure ? std::chrono::milliseconds(kFailureFor) : AppToast::kDefaultDuration);
}

// m_saving and the disabled button both keep a second save from starting. save() has to switch
// this off again before the form can be used for another try.
void VariantFormDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_save->setText(saving ? u"…"_s : u"حفظ الموديل"_s);
}

void VariantFormDialog::_saveVariant()
{
    if (m_saving || !validate())
        return;
    // validate() looks at the attribute values and ignores the names, so the rows are also tested
    // as the attributes they would produce.
    if (VariantFormRules::attributesFromRows(m_rows).isEmpty()) {
        showMessage(u"يجب إضافة خاصية واحدة على الأقل"_s, true);
        return;
    }
    // Set before the coroutine is called, because it runs at once up to its first real wait and
    // could even finish there; its own setSaving(false) has to come after this.
    setSaving(true);
    startDetached(save(fields()), u"variant save"_s);
}

// The fields are taken by value because the coroutine outlives the call that started it, and a
// reference to the caller's temporary would dangle after the first wait. The ids and the
// controller are copied into locals below because the dialog may be gone by the time they are
// used.
QCoro::Task<void> VariantFormDialog::save(VariantFormRules::Fields f)
{
    // Once this has expired the dialog is gone and its members must not be touched. A shared copy
    // here would keep it from ever expiring.
    std::weak_ptr<bool> alive = m_alive;
    auto controller = m_services.controller;
    const QString shopId = m_shopId;
    const QString productId = m_productId;
    // Nothing counts as saved until the controller answers so, and the general failure text stands
    // unless a more exact reason replaces it.
    bool saved = false;
    QString failure = kFailed;
    try {
        if (m_editing) {
            // The variant as stored now: a sale made while the dialog was open stays made.
            const std::optional<ProductVariant> stored = co_await controller->storedVariant(productId, shopId, *m_variant->id);
            if (alive.expired())
                co_return;
            // The form is applied to the variant just read, not to the one the dialog opened with.
            // If it is no longer found, saved stays false and the general failure message is
            // shown.
            if (stored) {
                const ProductVariant edited = VariantFormRules::editedVariant(f, *stored, m_services.usdRate);
                // Set before the update is awaited, so after a failure it holds the variant that
                // was tried, not one that was stored.
                m_savedVariant = edited;
                saved = co_await controller->updateVariant(productId, shopId, edited);
            }
        } else {
            const QList<ProductVariant> siblings = co_await controller->storedVariants(productId, shopId);
            if (alive.expired())
                co_return;
            // newVariant() receives the SKUs of the product's existing variants, along with a time
            // from the supplied clock or, without one, the system clock.
            QSet<QString> skus;
            for (const ProductVariant &v : siblings)
                skus.insert(v.sku);
            const qint64 now = m_services.nowMillis ? m_services.nowMillis() : QDateTime::currentMSecsSinceEpoch();
            const ProductVariant fresh = VariantFormRules::newVariant(f, productId, shopId, m_services.usdRate, now, skus);
            m_savedVariant = fresh;
            std::optional<QString> holder;
            if (fresh.barcode) {
                // A typed barcode another variant or product of the shop holds is refused.
                if (const std::optional<ProductVariant> other = co_await controller->getVariantByBarcode(*fresh.barcode, shopId))
                    holder = other->displayName();
                else if (m_services.productWithBarcode)
                    holder = co_await m_services.productWithBarcode(shopId, *fresh.barcode);
                // Goes through the siblings already read, ignoring spaces around their stored
                // barcodes, so "123 " still matches a typed "123". It names a holder only if the
                // lookups above found none, and the first match is kept.
                for (const ProductVariant &v : siblings)
                    if (!holder && v.barcode && v.barcode->trimmed() == *fresh.barcode)
                        holder = v.displayName();
            }
            if (alive.expired())
                co_return;
            // With a holder found the add is not attempted, and the message names both the barcode
            // and who has it.
            if (holder)
                failure = u"الباركود %1 مستخدم عند \"%2\""_s.arg(*fresh.barcode, *holder);
            else
                saved = co_await controller->addVariant(productId, shopId, fresh);
        }
    } catch (const std::exception &e) {
        // A thrown error ends as an ordinary failure: control goes on to the check and the
        // setSaving(false) below instead of leaving the form locked.
        qWarning("variant save failed: %s", e.what());
        saved = false;
    }
    if (alive.expired())
        co_return;
    // Runs on both outcomes; after a failure the form keeps its text and can be saved again.
    setSaving(false);
    if (saved) {
        // The message and saveFinished go out before accept(), so a directly connected listener
        // runs before the dialog is accepted.
        showMessage(m_editing ? u"✅ انحدّث النوع"_s : u"✅ انضاف النوع"_s, false);
        Q_EMIT saveFinished(true);
        accept();
    } else {
        showMessage(failure, true);
        Q_EMIT saveFinished(false);
    }
}

} // namespace norvale
