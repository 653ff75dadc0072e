/*
 * Shows one row of a bulk stock adjustment as a card and reports the user's edits, without
 * changing the row itself. The row's values sit in m_inputs; handlers pass each edit to a callback
 * in m_reactions, and the owner answers with setInputs, which stores the new values and runs
 * refresh. refresh rewrites everything except the contents of the typed fields, which fillTexts
 * handles, so that typing is not overwritten. Drop-downs carry ids as item data and look the
 * record up again when picked. Only the open state of the "more" part is decided by the card
 * alone.
 */
#include "features/inventory/presentation/widgets/mobile_inventory_adjust_card.h"

#include "features/inventory/application/bulk_adjust_plan.h"
#include "features/inventory/presentation/bulk_adjust/bulk_expiry_picker.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/amount_prefix_filter.h"
#include "shared/utils/arabic_digit_validator.h"
#include "shared/utils/character_filter.h"
#include "shared/widgets/text_controller.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// In refresh, green stands for an increase and orange for a decrease. Green and red also tell
// variants in stock from those without, and purple marks products that have variants.
const QColor kGreen(0xFF2E7D32u);
const QColor kOrange(0xFFBF360Cu);
const QColor kBlue(0xFF1565C0u);
const QColor kPurple(0xFF6A1B9Au);
const QColor kRed(0xFFC62828u);
const QColor kGrey(0xFF616161u);

// Whole amounts lose their decimals and others get two: 1500.0 gives "1500", 2.5 gives "2.50". No
// value gives an empty field rather than a zero.
QString amountText(std::optional<double> value)
{
    if (!value)
        return {};
    return QString::number(*value, 'f', *value == std::floor(*value) ? 0 : 2);
}

std::optional<double> amountOf(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

QString productEntry(const Product &p)
{
    return p.hasVariants ? p.name + u"  •  متغيرات"_s : p.name;
}

// Falls back to the SKU when the variant has no display name, so that the entry is not left with a
// stock figure alone.
QString variantEntry(const ProductVariant &v)
{
    const QString name = v.displayName().isEmpty() ? v.sku : v.displayName();
    return name + u"  —  المخزون: "_s + QString::number(v.stock);
}

} // namespace

// The id index is rebuilt inside the reset, so views never see new rows with old lookups. Products
// without an id still get a row but cannot be found by rowOfId; if an id occurs twice, the later
// row wins.
void AdjustProductListModel::setProducts(QList<Product> products)
{
    beginResetModel();
    m_products = std::move(products);
    m_rows.clear();
    m_rows.reserve(m_products.size());
    for (int i = 0; i < m_products.size(); ++i) {
        if (m_products[i].id && !m_products[i].id->isEmpty())
            m_rows.insert(*m_products[i].id, i);
    }
    endResetModel();
}

// Gives -1 for an unknown id, which is also the index QComboBox uses for no selection, so
// fillProducts can pass the result straight on.
int AdjustProductListModel::rowOfId(const QString &id) const
{
    return m_rows.value(id, -1);
}

// A flat list: only the invisible root has rows, so a valid parent reports none.
int AdjustProductListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_products.size());
}

QVariant AdjustProductListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_products.size())
        return {};
    const Product &p = m_products[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return productEntry(p);
    // A product without an id yields an empty string, which the product drop-down's handler treats
    // as not found.
    case Qt::UserRole:
        return p.id.value_or(QString());
    case Qt::ForegroundRole:
        return p.hasVariants ? QVariant(kPurple) : QVariant();
    default:
        return {};
    }
}

// These texts are the values themselves: the chosen one is reported as it stands and fillReasons
// finds it again by its text, so rewording an entry leaves rows holding the old wording without a
// match.
const QStringList &MobileInventoryAdjustCard::reasons()
{
    static const QStringList list{u"شراء"_s,        u"إرجاع مبيعات"_s, u"تعديل يدوي"_s, u"تلف"_s,  u"سرقة"_s,
                                  u"انتهاء صلاحية"_s, u"جرد"_s,         u"نقل من فرع"_s, u"أخرى"_s};
    return list;
}

MobileInventoryAdjustCard::MobileInventoryAdjustCard(Inputs inputs, Reactions reactions, QWidget *parent)
    : QFrame(parent), m_inputs(std::move(inputs)), m_reactions(std::move(reactions)),
      _quantityController(new TextController(this)), _costController(new TextController(this)),
      _paidController(new TextController(this)), _notesController(new TextController(this))
{
    setObjectName(u"adjust_card_"_s + QString::number(m_inputs.index));
    // refresh selects on this property to draw the card's border. QLabel is a QFrame as well, so a
    // plain QFrame rule would put the border round the labels too.
    setProperty("adjustCard", true);
    setLayoutDirection(Qt::RightToLeft);
    // The controllers already exist from the initialiser list, so they can take the row's texts
    // before any field is bound to them.
    fillTexts();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    // Header: number, product, stock, delete.
    auto *header = new QHBoxLayout;
    m_badge = new QLabel(this);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFixedSize(26, 26);
    m_title = new QLabel(this);
    m_title->setMinimumWidth(60);
    // Ignored keeps the text's own length out of the layout. The title takes the space that is
    // left, and refreshTitle cuts the text to that width.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_stockChip = new QLabel(this);
    m_stockChip->setObjectName(u"stockChip"_s);
    m_stockChip->setStyleSheet(u"background:#E3F2FD;color:#0D47A1;border-radius:8px;padding:2px 8px;"_s);
    m_remove = new QToolButton(this);
    m_remove->setIcon(MaterialIcons::icon(u"delete_outline"_s, kRed, 20));
    m_remove->setToolTip(u"حذف"_s);
    m_remove->setAutoRaise(true);
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_reactions.onRemove)
            m_reactions.onRemove();
    });
    header->addWidget(m_badge);
    header->addWidget(m_title, 1);
    header->addWidget(m_stockChip);
    header->addWidget(m_remove);
    column->addLayout(header);

    m_product = _buildProductDropdown(column);

    // Variant: the warning until one is chosen, then the drop-down.
    m_variantPart = new QWidget(this);
    auto *variantColumn = new QVBoxLayout(m_variantPart);
    variantColumn->setContentsMargins(0, 0, 0, 0);
    m_variantWarning = new QLabel(kNeedsVariant, m_variantPart);
    m_variantWarning->setObjectName(u"variantWarning"_s);
    m_variantWarning->setWordWrap(true);
    m_variantWarning->setStyleSheet(
        u"background:#FFF3E0;color:#8D4B00;border:1px solid #FFB74D;border-radius:6px;padding:6px;"_s);
    variantColumn->addWidget(m_variantWarning);
    m_variant = dropdown(variantColumn, u"المتغير *"_s, u"اختر المتغير (المقاس/اللون)"_s);
    // Matches by id, not by position. A variant without an id has an empty string as item data,
    // which does not equal a missing id, so picking it reports no variant.
    connect(m_variant, &QComboBox::activated, this, [this](int at) {
        const QString id = m_variant->itemData(at).toString();
        std::optional<ProductVariant> chosen;
        for (const ProductVariant &v : std::as_const(m_inputs.variants)) {
            if (v.id == id) {
                chosen = v;
                break;
            }
        }
        // A variant no longer offered leaves the row without one, never with another.
        if (m_reactions.onVariantChanged)
            m_reactions.onVariantChanged(chosen);
    });
    column->addWidget(m_variantPart);

    // Direction and quantity.
    auto *directionLine = new QHBoxLayout;
    auto *toggle = new QHBoxLayout;
    toggle->setSpacing(0);
    // The captions double as data: the click handler sends the button's text as the adjustment
    // type, and refresh compares the type with kIncrease. A caption that differed from these
    // constants would break both.
    m_increase = new QPushButton(MaterialIcons::icon(u"add"_s, Qt::white, 16), BulkRowData::kIncrease, this);
    m_decrease = new QPushButton(MaterialIcons::icon(u"remove"_s, Qt::white, 16), BulkRowData::kDecrease, this);
    // The buttons are not checkable. Which one looks chosen is decided by refresh from m_inputs,
    // so a click changes nothing on screen until the owner calls setInputs.
    for (QPushButton *part : {m_increase, m_decrease}) {
        part->setMinimumHeight(36);
        connect(part, &QPushButton::clicked, this, [this, part] {
            if (m_reactions.onTypeChanged)
                m_reactions.onTypeChanged(part->text());
        });
        toggle->addWidget(part);
    }
    directionLine->addLayout(toggle, 1);
    auto *quantityColumn = new QVBoxLayout;
    // Whatever does not fit an int is reported as 0: an emptied field does so, and so does
    // "99999999999". The field itself keeps what was typed.
    m_quantity = _buildTextField(quantityColumn, u"inventory_2"_s, u"الكمية"_s, _quantityController,
                                 [this](const QString &text) {
                                     bool ok = false;
                                     const int value = text.toInt(&ok);
                                     if (m_reactions.onQuantityChanged)
                                         m_reactions.onQuantityChanged(ok ? value : 0);
                                 },
                                 new CharacterFilter(u"0-9"_s, this), true);
    m_quantity->setObjectName(u"quantity"_s);
    directionLine->addLayout(quantityColumn, 1);
    column->addLayout(directionLine);

    // Cost and supplier, on an increase only.
    m_costSupplierPart = new QWidget(this);
    auto *costLine = new QHBoxLayout(m_costSupplierPart);
    costLine->setContentsMargins(0, 0, 0, 0);
    auto *costColumn = new QVBoxLayout;
    // The empty label is a signal: _buildTextField stores the caption of a field without a label
    // in m_costLabel, and refresh writes the currency into it. A second field with an empty label
    // would take that place.
    m_cost = _buildTextField(costColumn, u"payments"_s, QString(), _costController,
                             [this](const QString &text) {
                                 if (m_reactions.onCostChanged)
                                     m_reactions.onCostChanged(amountOf(text));
                             },
                             new AmountPrefixFilter(this), true);
    m_cost->setObjectName(u"cost"_s);
    auto *supplierColumn = new QVBoxLayout;
    m_supplier = _buildSupplierDropdown(supplierColumn);
    costLine->addLayout(costColumn, 1);
    costLine->addLayout(supplierColumn, 1);
    column->addWidget(m_costSupplierPart);

    // Batch expiry, on an increase where the shop tracks expiry.
    m_expiryPart = new QWidget(this);
    auto *expiryColumn = new QVBoxLayout(m_expiryPart);
    expiryColumn->setContentsMargins(0, 0, 0, 0);
    auto *expiryLabel = new QLabel(u"صلاحية الدفعة (اختياري)"_s, m_expiryPart);
    expiryLabel->setStyleSheet(u"color:#424242;"_s);
    expiryColumn->addWidget(expiryLabel);
    auto *expiryLine = new QHBoxLayout;
    m_expiry = new QPushButton(MaterialIcons::icon(u"event"_s, kBlue, 18), QString(), m_expiryPart);
    m_expiry->setObjectName(u"expiry"_s);
    connect(m_expiry, &QPushButton::clicked, this, &MobileInventoryAdjustCard::pickExpiry);
    m_expiryClear = new QToolButton(m_expiryPart);
    m_expiryClear->setToolTip(u"مسح"_s);
    m_expiryClear->setIcon(MaterialIcons::icon(u"close"_s, kGrey, 16));
    m_expiryClear->setAutoRaise(true);
    // The only way to remove a date: pickExpiry reports a date or nothing at all, never an empty
    // value.
    connect(m_expiryClear, &QToolButton::clicked, this, [this] {
        if (m_reactions.onExpiryDateChanged)
            m_reactions.onExpiryDateChanged(std::nullopt);
    });
    expiryLine->addWidget(m_expiry, 1);
    expiryLine->addWidget(m_expiryClear);
    expiryColumn->addLayout(expiryLine);
    column->addWidget(m_expiryPart);

    // Reason code (what the row does to costs and debts) beside the free reason (the row's note).
    auto *reasonLine = new QHBoxLayout;
    auto *codeColumn = new QVBoxLayout;
    m_reasonCode = dropdown(codeColumn, u"كود السبب"_s, QString());
    m_reasonCode->setObjectName(u"reasonCode"_s);
    // The enum value is stored as item data, and both the handler and fillReasons go by it, so the
    // order of the entries can change freely.
    for (const auto &[code, label] : BulkAdjustPlan::reasonCodeLabels())
        m_reasonCode->addItem(label, int(code));
    connect(m_reasonCode, &QComboBox::activated, this, [this](int at) {
        if (at >= 0 && m_reactions.onReasonCodeChanged)
            m_reactions.onReasonCodeChanged(BulkAdjustReasonCode(m_reasonCode->itemData(at).toInt()));
    });
    auto *freeColumn = new QVBoxLayout;
    m_reason = _buildReasonDropdown(freeColumn);
    reasonLine->addLayout(codeColumn, 1);
    reasonLine->addLayout(freeColumn, 1);
    column->addLayout(reasonLine);

    m_moreToggle = new QPushButton(this);
    m_moreToggle->setObjectName(u"moreToggle"_s);
    m_moreToggle->setFlat(true);
    m_moreToggle->setStyleSheet(u"QPushButton{color:#1565C0;border:none;text-align:right;}"_s);
    connect(m_moreToggle, &QPushButton::clicked, this, [this] { setShowMore(!m_showMore); });
    column->addWidget(m_moreToggle);

    m_morePart = new QWidget(this);
    auto *moreColumn = new QVBoxLayout(m_morePart);
    moreColumn->setContentsMargins(0, 0, 0, 0);
    // Nested in the "more" part, so the paid amount shows only when that part is open and the row
    // is an increase; each condition sets the visibility of its own widget.
    m_paidPart = new QWidget(m_morePart);
    auto *paidColumn = new QVBoxLayout(m_paidPart);
    paidColumn->setContentsMargins(0, 0, 0, 0);
    m_paid = _buildTextField(paidColumn, u"attach_money"_s, u"المبلغ المدفوع"_s, _paidController,
                             [this](const QString &text) {
                                 if (m_reactions.onPaidAmountChanged)
                                     m_reactions.onPaidAmountChanged(amountOf(text));
                             },
                             new AmountPrefixFilter(this), true);
    m_paid->setObjectName(u"paid"_s);
    moreColumn->addWidget(m_paidPart);
    auto *notesCaption = new QLabel(u"ملاحظات"_s, m_morePart);
    notesCaption->setStyleSheet(u"color:#424242;"_s);
    m_notes = new QPlainTextEdit(m_morePart);
    m_notes->setObjectName(u"notes"_s);
    m_notes->setStyleSheet(u"QPlainTextEdit{background:#F5F5F5;border:1px solid #E0E0E0;border-radius:6px;}"_s);
    // Tab would otherwise be typed into the notes instead of moving on to the next control.
    m_notes->setTabChangesFocus(true);
    // Room for two lines plus 16 pixels: a line spacing of 18 gives 52.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 2 + 16);
    bindTextField(m_notes, _notesController);
    // QPlainTextEdit has no signal for user edits alone, and textChanged also fires when the text
    // is set by code; m_fillingTexts tells the two apart. Connecting after bindTextField keeps any
    // text set by the binding from being reported.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_fillingTexts && m_reactions.onNotesChanged)
            m_reactions.onNotesChanged(m_notes->toPlainText());
    });
    moreColumn->addWidget(notesCaption);
    moreColumn->addWidget(m_notes);
    column->addWidget(m_morePart);

    // These two come last because they use the widgets made above without null checks; m_costLabel
    // alone is tested.
    setShowMore(false);
    refresh();
}

MobileInventoryAdjustCard::~MobileInventoryAdjustCard() = default;

// Caption and box start as children of the card, but Qt moves them to the widget that `into` is or
// will be installed on. That is why hiding a holder such as m_variantPart hides them too.
QComboBox *MobileInventoryAdjustCard::dropdown(QVBoxLayout *into, const QString &label, const QString &hint)
{
    auto *caption = new QLabel(label, this);
    caption->setStyleSheet(u"color:#424242;"_s);
    auto *box = new QComboBox(this);
    // With strong focus in place of QComboBox's default wheel focus, turning the wheel over the
    // box does not give it the keyboard focus.
    box->setFocusPolicy(Qt::StrongFocus);
    box->setMinimumWidth(80);
    // The width is taken from six characters, not from the longest entry, so a long product or
    // supplier name cannot stretch the card.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(6);
    if (!hint.isEmpty())
        box->setPlaceholderText(hint);
    into->addWidget(caption);
    into->addWidget(box);
    return box;
}

QComboBox *MobileInventoryAdjustCard::_buildProductDropdown(QVBoxLayout *into)
{
    QComboBox *box = dropdown(into, u"المنتج *"_s, u"اختر منتج"_s);
    box->setObjectName(u"product"_s);
    // Lets the list view take one row's size for all of them, which keeps opening a long product
    // list quick. The cast covers a style or view that is not a QListView.
    if (auto *list = qobject_cast<QListView *>(box->view()))
        list->setUniformItemSizes(true);
    connect(box, &QComboBox::activated, this, [this, box](int at) {
        // m_ownProducts is set whenever m_inputs.products is null, since the constructor and
        // setInputs both reach fillProducts through refresh.
        AdjustProductListModel *model = m_inputs.products ? m_inputs.products : m_ownProducts;
        const QString id = box->itemData(at).toString();
        // The id is looked up again in the model, so the product reported is the one the model
        // holds now. An entry without an id goes the same way as an unknown one.
        const int row = id.isEmpty() ? -1 : model->rowOfId(id);
        if (row >= 0) {
            if (m_reactions.onProductChanged)
                m_reactions.onProductChanged(model->products()[row]);
            return;
        }
        // A product no longer in the list: the row is left as it was, never given another.
        fillProducts();
    });
    return box;
}

// The first entry, kNoSupplier, carries an empty id and therefore reports no supplier; so does an
// id that is not in the current list.
QComboBox *MobileInventoryAdjustCard::_buildSupplierDropdown(QVBoxLayout *into)
{
    QComboBox *box = dropdown(into, u"المورد"_s, u"اختياري"_s);
    box->setObjectName(u"supplier"_s);
    connect(box, &QComboBox::activated, this, [this, box](int at) {
        const QString id = box->itemData(at).toString();
        std::optional<Supplier> chosen;
        if (!id.isEmpty()) {
            for (const Supplier &s : std::as_const(m_inputs.suppliers)) {
                if (s.id && *s.id == id) {
                    chosen = s;
                    break;
                }
            }
        }
        if (m_reactions.onSupplierChanged)
            m_reactions.onSupplierChanged(chosen);
    });
    return box;
}

QComboBox *MobileInventoryAdjustCard::_buildReasonDropdown(QVBoxLayout *into)
{
    QComboBox *box = dropdown(into, u"السبب"_s, u"اختر السبب"_s);
    box->setObjectName(u"reason"_s);
    box->addItems(reasons());
    // Reports the entry's text, not its position, and no reason for an index below 0.
    connect(box, &QComboBox::activated, this, [this, box](int at) {
        if (m_reactions.onReasonChanged)
            m_reactions.onReasonChanged(at < 0 ? std::nullopt : std::optional<QString>(box->itemText(at)));
    });
    return box;
}

// Makes a captioned field bound to `holder`. In numeric mode the filter is wrapped in a digit
// validator owned by the field; otherwise it is set directly, and null means no restriction.
QLineEdit *MobileInventoryAdjustCard::_buildTextField(QVBoxLayout *into, const QString &icon, const QString &label,
                                                      TextController *holder,
                                                      std::function<void(const QString &)> onChange, QValidator *filter,
                                                      bool numeric)
{
    auto *caption = new QLabel(label, this);
    caption->setStyleSheet(u"color:#424242;"_s);
    auto *field = new QLineEdit(this);
    field->setStyleSheet(u"QLineEdit{background:#F5F5F5;border:1px solid #E0E0E0;border-radius:6px;padding:6px;}"_s);
    field->addAction(MaterialIcons::icon(icon, kGrey, 18), QLineEdit::LeadingPosition);
    if (numeric) {
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // Arabic-Indic and Persian digits are read as Western ones before the filter judges them.
        field->setValidator(new ArabicDigitValidator(field, filter));
    } else if (filter) {
        field->setValidator(filter);
    }
    bindTextField(field, holder);
    // textEdited fires for the user's typing but not for setText, so values filled in by code are
    // not reported and m_fillingTexts need not be checked here.
    connect(field, &QLineEdit::textEdited, this, [field, onChange = std::move(onChange)] { onChange(field->text()); });
    into->addWidget(caption);
    into->addWidget(field);
    // Reached by the cost field, the one built without a label; see refresh for the text it gets.
    if (label.isEmpty())
        m_costLabel = caption;
    return field;
}

// A missing cost, paid amount or note leaves its field empty, while a quantity of 0 is written as
// "0".
void MobileInventoryAdjustCard::fillTexts()
{
    // The row's own values coming in are no edit to hand back.
    m_fillingTexts = true;
    _quantityController->setText(QString::number(m_inputs.quantity));
    _costController->setText(amountText(m_inputs.costPrice));
    _paidController->setText(amountText(m_inputs.paidAmount));
    _notesController->setText(m_inputs.notes.value_or(QString()));
    m_fillingTexts = false;
}

void MobileInventoryAdjustCard::fillProducts()
{
    // Setting the model or the index makes the box announce an index change; the blocker keeps
    // that from looking like a choice to anyone listening.
    const QSignalBlocker quiet(m_product);
    AdjustProductListModel *model = m_inputs.products;
    if (!model) {
        // Owned by the card and not by the drop-down: QComboBox deletes a replaced model that it
        // is the parent of, and this one may be needed again after a switch to a given list and
        // back.
        if (!m_ownProducts)
            m_ownProducts = new AdjustProductListModel(this);
        model = m_ownProducts;
    }
    if (m_product->model() != model)
        m_product->setModel(model);
    // No product, a product without an id and an id that is not in the list all end at -1, where
    // the box shows its hint.
    const std::optional<QString> chosen = m_inputs.selectedProduct ? m_inputs.selectedProduct->id : std::nullopt;
    m_product->setCurrentIndex(chosen ? model->rowOfId(*chosen) : -1);
}

void MobileInventoryAdjustCard::fillVariants()
{
    const QSignalBlocker quiet(m_variant);
    // The entries are rebuilt on each call, so the selection has to be found again by id. It
    // starts at -1, so with no match the box shows its hint.
    m_variant->clear();
    int selected = -1;
    for (const ProductVariant &v : std::as_const(m_inputs.variants)) {
        m_variant->addItem(variantEntry(v), v.id.value_or(QString()));
        // Stock of 0 or below is red, 1 or more green. The entry stays selectable either way.
        m_variant->setItemData(m_variant->count() - 1, v.stock < 1 ? kRed : kGreen, Qt::ForegroundRole);
        if (m_inputs.selectedVariant && m_inputs.selectedVariant->id == v.id)
            selected = m_variant->count() - 1;
    }
    m_variant->setCurrentIndex(selected);
}

void MobileInventoryAdjustCard::fillSuppliers()
{
    const QSignalBlocker quiet(m_supplier);
    m_supplier->clear();
    // Entry 0 must be the one for no supplier: `selected` starts at 0, so a row without a
    // supplier, or with one that is not listed, lands there.
    m_supplier->addItem(kNoSupplier, QString());
    int selected = 0;
    for (const Supplier &s : std::as_const(m_inputs.suppliers)) {
        // A supplier without an id is left out, because its empty item data would be read back as
        // no supplier.
        if (!s.id || s.id->isEmpty())
            continue;
        m_supplier->addItem(s.name, *s.id);
        if (m_inputs.supplierId && *m_inputs.supplierId == *s.id)
            selected = m_supplier->count() - 1;
    }
    m_supplier->setCurrentIndex(selected);
}

void MobileInventoryAdjustCard::fillReasons()
{
    {
        const QSignalBlocker quiet(m_reason);
        // findText gives -1 for a reason outside the list, so the box then shows its hint while
        // m_inputs keeps the text.
        m_reason->setCurrentIndex(m_inputs.reason ? m_reason->findText(*m_inputs.reason) : -1);
    }
    const QSignalBlocker quiet(m_reasonCode);
    m_reasonCode->setCurrentIndex(m_reasonCode->findData(int(m_inputs.reasonCode)));
}

// Pass `texts` as false when the new values come from the user's own typing. Otherwise the fields
// are rewritten in mid-entry: typing "2.5" reports 2.5, which amountText would put back as "2.50",
// and an emptied quantity would come back as "0".
void MobileInventoryAdjustCard::setInputs(Inputs inputs, bool texts)
{
    m_inputs = std::move(inputs);
    setObjectName(u"adjust_card_"_s + QString::number(m_inputs.index));
    if (texts)
        fillTexts();
    refresh();
}

// Kept apart from m_inputs, so setInputs leaves the part open or closed as the user had it.
void MobileInventoryAdjustCard::setShowMore(bool open)
{
    m_showMore = open;
    m_morePart->setVisible(open);
    m_moreToggle->setText(open ? kLess : kMore);
    m_moreToggle->setIcon(MaterialIcons::icon(open ? u"expand_less"_s : u"expand_more"_s, kBlue, 18));
}

// Brings the card in line with m_inputs and can be repeated freely: it calls no reaction and
// leaves the typed fields alone. The drop-downs are refilled with their signals blocked.
void MobileInventoryAdjustCard::refresh()
{
    // Any type other than kIncrease is drawn as a decrease.
    const bool increase = m_inputs.adjustmentType == BulkRowData::kIncrease;
    const QColor tone = increase ? kGreen : kOrange;
    setStyleSheet(u"QFrame[adjustCard=\"true\"]{background:white;border:2px solid %1;border-radius:10px;}"_s.arg(
        tone.name()));
    // The index counts from 0 and the badge from 1, so the row with index 0 shows "1".
    m_badge->setText(QString::number(m_inputs.index + 1));
    m_badge->setStyleSheet(u"background:%1;color:white;border-radius:5px;font-weight:bold;"_s.arg(tone.name()));
    refreshTitle();
    m_stockChip->setText(u"المخزون: "_s + QString::number(m_inputs.currentStock));

    fillProducts();
    const bool withVariants = m_inputs.selectedProduct && m_inputs.selectedProduct->hasVariants;
    m_variantPart->setVisible(withVariants);
    // The variant list is filled only while it is visible; for a product without variants the
    // hidden box keeps its old entries until the next fill.
    if (withVariants) {
        fillVariants();
        const bool chosen = m_inputs.selectedVariant.has_value();
        m_variantWarning->setVisible(!chosen);
        m_variant->setStyleSheet(chosen ? u"QComboBox{border:1px solid #6A1B9A;border-radius:4px;padding:4px;}"_s
                                        : u"QComboBox{border:1px solid #E65100;border-radius:4px;padding:4px;}"_s);
    }

    const QString chosenStyle = u"QPushButton{background:%1;color:white;border:none;padding:6px 10px;}"_s;
    const QString idleStyle = u"QPushButton{background:#EEEEEE;color:#424242;border:none;padding:6px 10px;}"_s;
    m_increase->setStyleSheet(increase ? chosenStyle.arg(kGreen.name()) : idleStyle);
    m_decrease->setStyleSheet(!increase ? chosenStyle.arg(kOrange.name()) : idleStyle);
    m_increase->setIcon(MaterialIcons::icon(u"add"_s, increase ? Qt::white : kGrey, 16));
    m_decrease->setIcon(MaterialIcons::icon(u"remove"_s, !increase ? Qt::white : kGrey, 16));

    // Parts that do not apply to a decrease are hidden, not cleared: cost, supplier, expiry and
    // paid amount stay in m_inputs, so whoever uses the row has to look at its type as well.
    m_costSupplierPart->setVisible(increase);
    if (m_costLabel)
        m_costLabel->setText(u"سعر التكلفة ("_s + m_inputs.currency + u")"_s);
    fillSuppliers();
    m_expiryPart->setVisible(increase && m_inputs.expiryTrackingEnabled);
    if (m_inputs.expiryDate) {
        m_expiry->setText(bulkExpiryText(*m_inputs.expiryDate));
        m_expiry->setStyleSheet(u"QPushButton{color:#212121;text-align:right;padding:6px;}"_s);
    } else {
        m_expiry->setText(kNoExpiry);
        m_expiry->setStyleSheet(u"QPushButton{color:#616161;text-align:right;padding:6px;}"_s);
    }
    // The clear button is offered only when there is a date to remove.
    m_expiryClear->setVisible(m_inputs.expiryDate.has_value());
    fillReasons();
    m_paidPart->setVisible(increase);
}

// Cuts the name to the label's present width, but never to less than 60 pixels, the minimum set in
// the constructor. The full name goes to the tooltip; without a name, a grey prompt is shown and
// there is no tooltip.
void MobileInventoryAdjustCard::refreshTitle()
{
    const bool named = m_inputs.productName && !m_inputs.productName->isEmpty();
    const QString title = named ? *m_inputs.productName : u"اختر منتج"_s;
    // One line, cut with an ellipsis: the title never pushes the stock chip out of the card.
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, std::max(60, m_title->width())));
    m_title->setToolTip(named ? title : QString());
    m_title->setStyleSheet(named ? u"font-weight:bold;color:#212121;"_s : u"color:#616161;"_s);
}

// The cut title is fixed text that fits one width only, so it is worked out again from the full
// name at each resize.
void MobileInventoryAdjustCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    refreshTitle();
}

// A picker closed without a date reports nothing, so the row keeps the date it has. A chosen date
// appears on the button only once the owner passes it back through setInputs.
void MobileInventoryAdjustCard::pickExpiry()
{
    const std::optional<Timestamp> chosen = pickBulkExpiryDate(this, m_inputs.expiryDate);
    if (chosen && m_reactions.onExpiryDateChanged)
        m_reactions.onExpiryDateChanged(chosen);
}

} // namespace norvale
