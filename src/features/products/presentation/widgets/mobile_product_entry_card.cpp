/*
 * Builds and drives the card for a single product row: text fields, drop-downs, a foldable
 * advanced part and a button for variants. The constructor seeds the text holders from the inputs,
 * creates the widgets and wires each to a reaction, then folds the card and refreshes its frame. A
 * user's edit runs from the widget's signal through a lambda to the owner's callback, and the
 * stored inputs change only when the owner calls setInputs. That call refills the drop-downs if
 * their data differs and redraws the frame, but leaves the typed texts alone. The read-only flag
 * is checked both in the widgets' state and in the handlers that report changes.
 */
#include "features/products/presentation/widgets/mobile_product_entry_card.h"

#include "features/products/application/table_row_data.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/amount_prefix_filter.h"
#include "shared/utils/arabic_digit_validator.h"
#include "shared/utils/character_filter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/text_controller.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Tints for the icons of the toggle, the variants button and the remove button. QColor ignores the
// top byte of a QRgb, so these are opaque whatever that byte says.
const QColor kBlue(0xFF2196F3u);
const QColor kPurple(0xFF9C27B0u);
const QColor kRed(0xFFE53935u);

// Turns the text of the four money fields into the optional that their reactions take. Stock does
// not come through here, as it is read as a whole number by readWhole.
std::optional<double> amountOf(const QString &text)
{
    return TableRowData::readReal(text);
}

} // namespace

// Tests whether a value is present, not whether it is non-zero: a stored 0 still yields a text,
// and only a missing value gives an empty field.
QString MobileProductEntryCard::realText(const std::optional<double> &value)
{
    return value ? number_text::shortest(*value) : QString();
}

// The text holders are children of the card and exist before the body runs, because the body fills
// them first and then passes them to _buildTextField. The reactions are kept as a member and
// looked up at each call, so any of them may be left empty.
MobileProductEntryCard::MobileProductEntryCard(Inputs inputs, Reactions reactions, QWidget *parent)
    : QFrame(parent), m_inputs(std::move(inputs)), m_reactions(std::move(reactions)),
      m_nameController(new TextController(this)), m_costController(new TextController(this)),
      m_retailController(new TextController(this)), m_stockController(new TextController(this)),
      m_barcodeController(new TextController(this)), m_wholesaleController(new TextController(this)),
      m_vipController(new TextController(this))
{
    setObjectName(u"mobile_card_"_s + QString::number(m_inputs.index));
    // Marks the card for the style sheet set in refreshFrame. QLabel is a QFrame too, so a plain
    // QFrame rule would also put a border around each label inside the card.
    setProperty("bulkCard", true);
    m_nameController->setText(m_inputs.name);
    m_costController->setText(realText(m_inputs.costPrice));
    m_retailController->setText(realText(m_inputs.retailPrice));
    m_stockController->setText(m_inputs.stock ? QString::number(*m_inputs.stock) : QString());
    m_barcodeController->setText(m_inputs.barcode.value_or(QString()));
    m_wholesaleController->setText(realText(m_inputs.wholesalePrice));
    m_vipController->setText(realText(m_inputs.vipPrice));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    // Header.
    auto *header = new QHBoxLayout;
    m_badge = new QLabel(this);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFixedSize(26, 26);
    m_badge->setStyleSheet(u"background:#2196F3;color:white;border-radius:5px;font-weight:bold;"_s);
    m_title = new QLabel(this);
    m_title->setStyleSheet(u"font-weight:bold;color:#212121;"_s);
    m_variantTag = new QLabel(this);
    m_variantTag->setStyleSheet(u"background:#F3E5F5;color:#6A1B9A;border-radius:8px;padding:2px 8px;"_s);
    m_remove = new QToolButton(this);
    m_remove->setIcon(MaterialIcons::icon(u"delete_outline"_s, kRed, 20));
    m_remove->setToolTip(u"حذف"_s);
    m_remove->setAutoRaise(true);
    connect(m_remove, &QToolButton::clicked, this, [this] {
        // The button is disabled while the card is read-only; the flag is checked here as well, so
        // that a click() made from code is judged by the same rule.
        if (m_reactions.onRemove && !m_inputs.readOnly)
            m_reactions.onRemove();
    });
    header->addWidget(m_badge);
    header->addWidget(m_title);
    header->addStretch();
    header->addWidget(m_variantTag);
    header->addWidget(m_remove);
    column->addLayout(header);

    // Name.
    {
        auto *box = new QVBoxLayout;
        // The name is reported exactly as typed, and clearing the field sends an empty string. The
        // barcode differs: there, empty becomes nullopt.
        m_name = _buildTextField(box, u"اسم المنتج *"_s, u"أدخل اسم المنتج"_s, m_nameController,
                                 [this](const QString &t) {
                                     if (m_reactions.onNameChanged)
                                         m_reactions.onNameChanged(t);
                                 },
                                 true, nullptr, false, true);
        column->addLayout(box);
    }
    // Cost and price.
    {
        auto *line = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        auto *right = new QVBoxLayout;
        // Cost and retail each get a filter of their own, which _buildTextField wraps in the digit
        // validator. Both are marked as required, which changes only the caption's style and
        // enforces nothing.
        m_cost = _buildTextField(left, u"التكلفة *"_s, u"0"_s, m_costController,
                                 [this](const QString &t) {
                                     if (m_reactions.onCostChanged)
                                         m_reactions.onCostChanged(amountOf(t));
                                 },
                                 true, new AmountPrefixFilter(this), true, true);
        m_retail = _buildTextField(right, u"سعر البيع *"_s, u"0"_s, m_retailController,
                                   [this](const QString &t) {
                                       if (m_reactions.onRetailChanged)
                                           m_reactions.onRetailChanged(amountOf(t));
                                   },
                                   true, new AmountPrefixFilter(this), true, true);
        line->addLayout(left);
        line->addLayout(right);
        column->addLayout(line);
    }
    // Category and stock.
    {
        auto *line = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        auto *right = new QVBoxLayout;
        m_category = _buildDropdown(left, u"الفئة"_s, m_inputs.categories, m_inputs.category, [this](std::optional<QString> v) {
            if (m_reactions.onCategoryChanged)
                m_reactions.onCategoryChanged(std::move(v));
        });
        // Created enabled, but refreshFrame at the end of the constructor sets the real state,
        // since a row with variants has its stock field disabled.
        m_stock = _buildTextField(right, u"المخزون"_s, u"0"_s, m_stockController,
                                  [this](const QString &t) {
                                      if (m_reactions.onStockChanged)
                                          m_reactions.onStockChanged(TableRowData::readWhole(t));
                                  },
                                  true, new CharacterFilter(u"0-9"_s, this), true);
        line->addLayout(left);
        line->addLayout(right);
        column->addLayout(line);
    }
    m_toggle = new QPushButton(this);
    m_toggle->setFlat(true);
    m_toggle->setStyleSheet(u"QPushButton{color:#1976D2;border:none;text-align:right;}"_s);
    connect(m_toggle, &QPushButton::clicked, this, [this] { setAdvanced(!m_advanced); });
    column->addWidget(m_toggle);

    // Holds brand, barcode, the two further prices and the variants button in one widget, so that
    // setAdvanced can fold them all with a single setVisible.
    m_advancedPart = new QWidget(this);
    auto *adv = new QVBoxLayout(m_advancedPart);
    // The outer column already has margins; without this the advanced fields would sit further in
    // than the ones above them.
    adv->setContentsMargins(0, 0, 0, 0);
    {
        auto *line = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        auto *right = new QVBoxLayout;
        m_brand = _buildDropdown(left, u"العلامة"_s, m_inputs.brands, m_inputs.brand, [this](std::optional<QString> v) {
            if (m_reactions.onBrandChanged)
                m_reactions.onBrandChanged(std::move(v));
        });
        m_barcode = _buildTextField(right, u"الباركود"_s, u"اختياري"_s, m_barcodeController, [this](const QString &t) {
            // An empty field means no barcode, so the owner gets nullopt and not an empty string.
            if (m_reactions.onBarcodeChanged)
                m_reactions.onBarcodeChanged(t.isEmpty() ? std::nullopt : std::optional<QString>(t));
        });
        line->addLayout(left);
        line->addLayout(right);
        adv->addLayout(line);
    }
    {
        auto *line = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        auto *right = new QVBoxLayout;
        // Wholesale and VIP pass no filter, so the digit validator works alone on these two
        // fields, without an inner rule.
        m_wholesale = _buildTextField(left, u"سعر الجملة"_s, u"0"_s, m_wholesaleController,
                                      [this](const QString &t) {
                                          if (m_reactions.onWholesaleChanged)
                                              m_reactions.onWholesaleChanged(amountOf(t));
                                      },
                                      true, nullptr, true);
        m_vip = _buildTextField(right, u"سعر VIP"_s, u"0"_s, m_vipController,
                                [this](const QString &t) {
                                    if (m_reactions.onVipChanged)
                                        m_reactions.onVipChanged(amountOf(t));
                                },
                                true, nullptr, true);
        line->addLayout(left);
        line->addLayout(right);
        adv->addLayout(line);
    }
    m_variants = new QPushButton(m_advancedPart);
    m_variants->setStyleSheet(u"QPushButton{color:#7B1FA2;border:1px solid #9C27B0;border-radius:6px;padding:6px;}"_s);
    connect(m_variants, &QPushButton::clicked, this, [this] {
        if (m_reactions.onVariantsTap && !m_inputs.readOnly)
            m_reactions.onVariantsTap();
    });
    adv->addWidget(m_variants);
    column->addWidget(m_advancedPart);
    // Must come after the toggle and the advanced part are created, since setAdvanced uses both.
    // It also gives the toggle its first text and icon.
    setAdvanced(false);
    // Comes last because refreshFrame dereferences nearly every widget built above; calling it
    // earlier would hit null pointers.
    refreshFrame();
}

MobileProductEntryCard::~MobileProductEntryCard() = default;

// Creates a caption and a field, adds both to the given layout, ties the field to its text holder
// and reports the user's edits through onChange. A numeric field gets the digit validator with the
// filter, if there is one, inside it; any other field gets the filter directly, or no validator at
// all.
QLineEdit *MobileProductEntryCard::_buildTextField(QVBoxLayout *into, const QString &label, const QString &hint,
                                                   TextController *holder, std::function<void(const QString &)> onChange,
                                                   bool enabled, QValidator *filter, bool numericKeyboard, bool required)
{
    auto *caption = new QLabel(label, this);
    caption->setStyleSheet(required ? u"color:#1976D2;font-weight:bold;"_s : u"color:#616161;"_s);
    auto *field = new QLineEdit(this);
    field->setPlaceholderText(hint);
    field->setEnabled(enabled);
    if (numericKeyboard) {
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // Arabic-Indic and Persian digits are read as Western ones before any rule judges them.
        field->setValidator(new ArabicDigitValidator(field, filter));
    } else if (filter) {
        field->setValidator(filter);
    }
    bindTextField(field, holder);
    // textEdited fires for the user's edits but not for setText, so text set by code is not
    // reported back to the owner as a change. The callback is moved into the lambda and lives as
    // long as the connection.
    connect(field, &QLineEdit::textEdited, this, [this, field, onChange = std::move(onChange)] {
        if (m_inputs.readOnly)
            return;
        onChange(field->text());
    });
    into->addWidget(caption);
    into->addWidget(field);
    return field;
}

QComboBox *MobileProductEntryCard::_buildDropdown(QVBoxLayout *into, const QString &label, const QStringList &names,
                                                  const std::optional<QString> &current,
                                                  std::function<void(std::optional<QString>)> onChanged)
{
    auto *caption = new QLabel(label, this);
    caption->setStyleSheet(u"color:#616161;"_s);
    auto *box = new QComboBox(this);
    // Leaves out the wheel focus that a combo box has by default, so scrolling over the card does
    // not move the focus into the box.
    box->setFocusPolicy(Qt::StrongFocus);
    box->setPlaceholderText(u"اختر"_s);
    fillDropdown(box, names, current);
    // activated is emitted for the user's choices only, also when the same entry is picked again,
    // so filling the box from code reports nothing.
    connect(box, &QComboBox::activated, this, [this, box, onChanged = std::move(onChanged)](int index) {
        if (m_inputs.readOnly)
            return;
        // Entry 0 is kNoChoice and is reported as nullopt. With the names A and B the entries are
        // kNoChoice, A, B, so picking index 2 reports "B".
        onChanged(index <= 0 ? std::nullopt : std::optional<QString>(box->itemText(index)));
    });
    into->addWidget(caption);
    into->addWidget(box);
    return box;
}

void MobileProductEntryCard::fillDropdown(QComboBox *box, const QStringList &names, const std::optional<QString> &current)
{
    // Clearing and refilling moves the current index several times; the blocker hides these steps
    // from anyone listening to the box.
    const QSignalBlocker quiet(box);
    box->clear();
    // Has to be the first entry, because the handler in _buildDropdown takes index 0 for no
    // choice.
    box->addItem(kNoChoice);
    box->addItems(names);
    // A name that is not in the list gives -1, the same as no name at all. The box then shows its
    // placeholder, not kNoChoice.
    const int at = current ? box->findText(*current) : -1;
    box->setCurrentIndex(current ? at : -1);
}

void MobileProductEntryCard::setInputs(Inputs inputs)
{
    // Compared before the move below replaces the old inputs. Refilling clears a box, so a redraw
    // that changes only, say, the selection leaves both boxes untouched.
    const bool listsChanged = inputs.categories != m_inputs.categories || inputs.category != m_inputs.category
                              || inputs.brands != m_inputs.brands || inputs.brand != m_inputs.brand;
    m_inputs = std::move(inputs);
    // The object name follows the index, so a card whose row moves from 3 to 2 becomes
    // mobile_card_2.
    setObjectName(u"mobile_card_"_s + QString::number(m_inputs.index));
    if (listsChanged) {
        fillDropdown(m_category, m_inputs.categories, m_inputs.category);
        fillDropdown(m_brand, m_inputs.brands, m_inputs.brand);
    }
    refreshFrame();
}

// Folding only hides the fields: their texts stay, and later inputs do not change the fold. The
// toggle's text and icon name what the next click will do.
void MobileProductEntryCard::setAdvanced(bool advanced)
{
    m_advanced = advanced;
    m_advancedPart->setVisible(advanced);
    m_toggle->setText(advanced ? kHideAdvanced : kShowAdvanced);
    m_toggle->setIcon(MaterialIcons::icon(advanced ? u"expand_less"_s : u"expand_more"_s, kBlue, 18));
}

void MobileProductEntryCard::refreshFrame()
{
    // The index counts from 0 and the display from 1: index 0 shows 1 on the badge and in the
    // title.
    const QString n = QString::number(m_inputs.index + 1);
    m_badge->setText(n);
    m_title->setText(u"منتج "_s + n);
    m_variantTag->setVisible(m_inputs.hasVariants);
    m_variantTag->setText(QString::number(m_inputs.variantCount) + u" متغير"_s);
    // Stock depends on two conditions, so it is disabled here and left out of the read-only loop
    // below. It is editable only when the row has no variants and the card is not read-only.
    m_stock->setEnabled(!m_inputs.hasVariants && !m_inputs.readOnly);
    // Read-only rather than disabled, so the texts can still be selected and copied. The
    // drop-downs have no such state and are disabled instead.
    for (QLineEdit *f : {m_name, m_cost, m_retail, m_barcode, m_wholesale, m_vip})
        f->setReadOnly(m_inputs.readOnly);
    m_category->setEnabled(!m_inputs.readOnly);
    m_brand->setEnabled(!m_inputs.readOnly);
    m_remove->setEnabled(!m_inputs.readOnly);
    m_variants->setEnabled(!m_inputs.readOnly);
    m_variants->setText(m_inputs.hasVariants ? u"تعديل "_s + QString::number(m_inputs.variantCount) + u" متغيرات"_s
                                             : u"إضافة متغيرات (مقاسات/ألوان)"_s);
    m_variants->setIcon(MaterialIcons::icon(m_inputs.hasVariants ? u"palette"_s : u"add"_s, kPurple, 18));
    // Both variants repeat the full rule, since setStyleSheet replaces the whole sheet. Selection
    // changes the border from 1px grey to 2px blue.
    setStyleSheet(m_inputs.isSelected
                      ? u"QFrame[bulkCard=\"true\"]{background:white;border:2px solid #2196F3;border-radius:10px;}"_s
                      : u"QFrame[bulkCard=\"true\"]{background:white;border:1px solid #E0E0E0;border-radius:10px;}"_s);
}

void MobileProductEntryCard::mousePressEvent(QMouseEvent *event)
{
    QFrame::mousePressEvent(event);
    // Has no read-only check, so a locked card still reports taps. Presses that a child such as a
    // button accepts do not arrive here.
    if (event->button() == Qt::LeftButton && m_reactions.onTap)
        m_reactions.onTap();
}

} // namespace norvale
