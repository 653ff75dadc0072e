// The cards of the receive screen: one per order line, with its chips, its quantity field, the
// batch and expiry fields and the price box.

#include "features/purchase_orders/presentation/receive_purchase_order_screen.h"

#include "shared/theme/material_icons.h"
#include "shared/widgets/text_controller.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kBlue = u"#1565C0"_s;
const QString kGreen = u"#2E7D32"_s;
const QString kOrange = u"#BF360C"_s;

// The price text as typed, cut to its leading digits with at most one decimal point.
QString leadingPrice(const QString &text)
{
    // Compiled once and kept. "12.5abc" gives "12.5", "1.2.3" gives "1.2", and "abc" or ".5" gives
    // an empty string because the match must start with a digit.
    static const QRegularExpression leading(u"^\\d+\\.?\\d*"_s);
    const QRegularExpressionMatch match = leading.match(text);
    return match.hasMatch() ? match.captured(0) : QString();
}

} // namespace

QWidget *ReceivePurchaseOrderScreen::_buildInfoChip(const QString &caption, int value, const QString &color,
                                                    QWidget *parent)
{
    auto *chip = new QWidget(parent);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *circle = new QLabel(QString::number(value), chip);
    circle->setObjectName(u"chipValue"_s);
    circle->setAlignment(Qt::AlignCenter);
    // The 16px corner radius is half of this minimum, so a short number sits in a circle and a
    // longer one widens it into a pill.
    circle->setMinimumSize(32, 32);
    circle->setStyleSheet(u"QLabel { background: "_s + color + u"; color: white; border-radius: 16px; font-weight: bold;"
                                                               " padding: 0 6px; }"_s);
    auto *text = new QLabel(caption, chip);
    text->setProperty("kitRole", u"caption"_s);
    row->addWidget(circle);
    row->addWidget(text);
    return chip;
}

// Builds the card of one line from state that _initializeFields has already filled: the quantity
// holder, the remaining amount and the brand. The card holds no entered value of its own, so
// buildList can discard it and build another at any time. Two lines with the same key get two
// cards that share their holders.
QWidget *ReceivePurchaseOrderScreen::buildCard(const PurchaseOrderItem &line)
{
    const QString key = _lineKey(line);
    auto *card = new QFrame(m_list);
    card->setObjectName(u"receiveCard"_s);
    card->setProperty("lineKey", key);
    // The object name in the selector keeps the border to this frame; a bare QFrame rule would
    // also draw it around the labels inside, since QLabel is a QFrame.
    card->setStyleSheet(u"QFrame#receiveCard { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"_s);
    auto *box = new QVBoxLayout(card);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(8);

    QString title = line.productName;
    if (line.variantDisplayName && !line.variantDisplayName->isEmpty())
        title += u" ("_s + *line.variantDisplayName + u')';
    auto *name = new QLabel(title, card);
    name->setObjectName(u"receiveCardTitle"_s);
    name->setProperty("kitRole", u"body"_s);
    name->setStyleSheet(u"font-weight: bold;"_s);
    name->setWordWrap(true);
    box->addWidget(name);
    // A product with no entry and one recorded without a brand both come out empty here, so
    // neither gets a label.
    if (const std::optional<QString> brand = m_brand.value(line.productId); brand && !brand->isEmpty()) {
        auto *brandLabel = new QLabel(u"🏭 "_s + *brand, card);
        brandLabel->setObjectName(u"receiveCardBrand"_s);
        brandLabel->setStyleSheet(u"color: #1565C0; font-size: 12px;"_s);
        box->addWidget(brandLabel);
    }

    auto *chips = new QHBoxLayout;
    chips->addWidget(_buildInfoChip(u"المطلوب"_s, line.quantity, kBlue, card));
    chips->addWidget(_buildInfoChip(u"المستلم"_s, line.receivedQuantity, kGreen, card));
    // Unlike the other two chips, this one covers the whole key. If two lines of one key have 3
    // and 4 left, both cards show 7, which is the limit _receiveItems checks against.
    chips->addWidget(_buildInfoChip(u"المتبقي"_s, m_remaining.value(key), kOrange, card));
    chips->addStretch();
    box->addLayout(chips);

    auto *quantityLabel = new QLabel(u"الكمية المستلمة"_s, card);
    quantityLabel->setProperty("kitRole", u"fieldLabel"_s);
    box->addWidget(quantityLabel);
    auto *quantity = new QLineEdit(card);
    quantity->setObjectName(u"receiveQuantity"_s);
    quantity->setPlaceholderText(u"أدخل الكمية هنا"_s);
    quantity->setInputMethodHints(Qt::ImhDigitsOnly);
    // Lets through digits or nothing; the upper limit is checked in _receiveItems. The field is
    // the validator's parent, so both go away with the card.
    quantity->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d*"_s), quantity));
    // The holder belongs to the screen and outlives the card. _receiveItems reads the amount from
    // the holder, not from this field.
    bindTextField(quantity, m_quantity.value(key));
    box->addWidget(quantity);

    // Tracking is off when the service has no such callback, as well as when the callback says so.
    if (m_services.expiryTracking && m_services.expiryTracking())
        box->addWidget(_buildBatchExpiryFields(key, card));

    auto *switchRow = new QHBoxLayout;
    switchRow->addWidget(MaterialIcons::label(u"sell"_s, QColor(0xFF6A1B9Au), 20, card));
    auto *priceSwitch = new QCheckBox(u"تحديث الأسعار"_s, card);
    priceSwitch->setObjectName(u"receivePriceSwitch"_s);
    // Set before the signal is connected, so building a card does not itself ask for a switch
    // change and another rebuild.
    priceSwitch->setChecked(m_priceUpdate);
    connect(priceSwitch, &QCheckBox::toggled, this, [this](bool on) {
        // One switch for the whole screen, shown on every card; the rebuild runs after this signal.
        QMetaObject::invokeMethod(this, [this, on] { setPriceUpdate(on); }, Qt::QueuedConnection);
    });
    m_switches.append(priceSwitch);
    switchRow->addWidget(priceSwitch);
    switchRow->addStretch();
    box->addLayout(switchRow);
    if (m_priceUpdate)
        box->addWidget(_buildPriceUpdateFields(line.productId, card));
    return card;
}

// Builds the optional expiry and batch row of a key. The expiry widgets are recorded under the
// key, which lets showExpiry update them in place instead of rebuilding the cards.
QWidget *ReceivePurchaseOrderScreen::_buildBatchExpiryFields(const QString &key, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"receiveBatchExpiry"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *expiryColumn = new QVBoxLayout;
    auto *expiryLabel = new QLabel(u"صلاحية الدفعة (اختياري)"_s, row);
    expiryLabel->setProperty("kitRole", u"fieldLabel"_s);
    expiryColumn->addWidget(expiryLabel);
    auto *expiryRow = new QHBoxLayout;
    auto *value = new QLabel(row);
    value->setObjectName(u"receiveExpiryValue"_s);
    value->setCursor(Qt::PointingHandCursor);
    value->setMinimumHeight(34);
    auto *pick = new QToolButton(row);
    pick->setObjectName(u"receiveExpiryPick"_s);
    pick->setToolTip(u"اختيار التاريخ"_s);
    pick->setIcon(MaterialIcons::icon(u"event"_s, QColor(kBlue), 20));
    // The key is captured by value: the parameter refers to a local of buildCard that is gone by
    // the time of a click.
    connect(pick, &QToolButton::clicked, this, [this, key] { openExpiryPicker(key); });
    auto *clear = new QToolButton(row);
    clear->setObjectName(u"receiveExpiryClear"_s);
    clear->setToolTip(u"مسح التاريخ"_s);
    clear->setIcon(MaterialIcons::icon(u"close"_s, QColor(0xFF616161u), 18));
    connect(clear, &QToolButton::clicked, this, [this, key] {
        // An empty date reads the same as no entry, so _receiveItems sends no expiry for this key.
        m_expiry.insert(key, std::nullopt);
        showExpiry(key);
    });
    expiryRow->addWidget(value, 1);
    expiryRow->addWidget(pick);
    expiryRow->addWidget(clear);
    expiryColumn->addLayout(expiryRow);
    layout->addLayout(expiryColumn, 1);
    // Several cards can share a key, so these maps keep more than one widget for it. buildList
    // empties them before the widgets they point to are replaced.
    m_expiryLabels.insert(key, value);
    m_expiryClears.insert(key, clear);

    auto *batchColumn = new QVBoxLayout;
    auto *batchLabel = new QLabel(u"رقم الدفعة (اختياري)"_s, row);
    batchLabel->setProperty("kitRole", u"fieldLabel"_s);
    batchColumn->addWidget(batchLabel);
    auto *batch = new QLineEdit(row);
    batch->setObjectName(u"receiveBatchNumber"_s);
    // Created with the first card of the key and reused by later ones, so a typed batch number
    // survives a rebuild.
    if (!m_batch.contains(key))
        m_batch.insert(key, new TextController(this));
    bindTextField(batch, m_batch.value(key));
    batchColumn->addWidget(batch);
    layout->addLayout(batchColumn, 1);
    // Has to follow the two inserts above, because showExpiry finds the label and the clear button
    // through those maps.
    showExpiry(key);
    return row;
}

// Brings all widgets of a key in line with m_expiry, so cards that share the key change together.
// The clear button is visible only while there is a date to clear.
void ReceivePurchaseOrderScreen::showExpiry(const QString &key)
{
    const std::optional<QDate> date = m_expiry.value(key);
    for (QLabel *label : m_expiryLabels.values(key)) {
        label->setText(date ? date->toString(u"yyyy/MM/dd"_s) : kNoExpiry);
        label->setStyleSheet(date ? u"color: #212121;"_s : u"color: #616161;"_s);
    }
    for (QToolButton *clear : m_expiryClears.values(key))
        clear->setVisible(date.has_value());
}

// Lets the user pick an expiry date without blocking: the method returns as soon as the dialog is
// open, and the choice arrives later through the accepted signal. Cancelling leaves m_expiry
// untouched.
void ReceivePurchaseOrderScreen::openExpiryPicker(const QString &key)
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(u"receiveExpiryPicker"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"صلاحية الدفعة"_s);
    auto *layout = new QVBoxLayout(dialog);
    auto *help = new QLabel(u"تاريخ صلاحية هذه الدفعة"_s, dialog);
    help->setProperty("kitRole", u"dialogTitle"_s);
    layout->addWidget(help);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(u"receiveExpiryCalendar"_s);
    // The shop's current day in Iraq is the earliest choice, so a past date cannot be picked
    // whatever time zone the computer uses.
    const QDate first = today();
    calendar->setMinimumDate(first);
    calendar->setMaximumDate(first.addDays(kPickerDays));
    // Starts on the date already stored for the key, or kPickerOpensAt days from today when there
    // is none.
    calendar->setSelectedDate(m_expiry.value(key).value_or(first.addDays(kPickerOpensAt)));
    layout->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(u"اختيار"_s, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"إلغاء"_s, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The screen is the context object, so the handler is dropped if the screen is destroyed
    // first. The calendar is a child of the dialog and still exists when accepted is emitted.
    connect(dialog, &QDialog::accepted, this, [this, key, calendar] {
        m_expiry.insert(key, calendar->selectedDate());
        showExpiry(key);
    });
    m_picker = dialog;
    dialog->open();
}

// Builds the price box of a product. setPriceUpdate creates the holders before it rebuilds the
// cards, so they are there to bind to.
QWidget *ReceivePurchaseOrderScreen::_buildPriceUpdateFields(const QString &productId, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(u"receivePriceBox"_s);
    box->setStyleSheet(u"QFrame#receivePriceBox { background: #F3E5F5; border-radius: 8px; }"_s);
    auto *layout = new QVBoxLayout(box);
    auto *title = new QLabel(u"تحديث أسعار المنتج"_s, box);
    title->setProperty("kitRole", u"fieldLabel"_s);
    layout->addWidget(title);
    const auto holders = m_prices.value(productId);
    auto *row = new QHBoxLayout;
    // The index order is retail, wholesale, VIP. _loadExistingProductPrices and _receiveItems rely
    // on the same order.
    row->addWidget(_buildPriceField(u"سعر التجزئة"_s, holders[0], productId, box));
    row->addWidget(_buildPriceField(u"سعر الجملة"_s, holders[1], productId, box));
    layout->addLayout(row);
    layout->addWidget(_buildPriceField(u"سعر VIP"_s, holders[2], productId, box));
    auto *warning = new QLabel(kPriceWarning, box);
    warning->setObjectName(u"receivePriceWarning"_s);
    warning->setStyleSheet(u"color: #C62828;"_s);
    // The refusal is kept in m_priceError and not just in the label, so a rebuilt card still shows
    // it.
    warning->setVisible(m_priceError.value(productId));
    layout->addWidget(warning);
    m_priceBoxes.insert(productId, box);
    m_priceWarnings.insert(productId, warning);
    return box;
}

QWidget *ReceivePurchaseOrderScreen::_buildPriceField(const QString &label, TextController *holder,
                                                      const QString &productId, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(label, column);
    caption->setProperty("kitRole", u"caption"_s);
    caption->setStyleSheet(u"color: #37474F;"_s);  // readable on the box's tint
    layout->addWidget(caption);
    auto *field = new QLineEdit(column);
    field->setObjectName(u"receivePrice"_s);
    field->setProperty("priceLabel", label);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (holder)
        bindTextField(field, holder);
    // Digits with at most one decimal point: a key that would break that is not taken.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(u"(\\d+\\.?\\d*)?"_s), field));
    // textEdited reports the user's edits and not setText, so neither loaded prices nor the
    // correction below run this handler again.
    connect(field, &QLineEdit::textEdited, this, [this, field, productId](const QString &text) {
        const QString kept = leadingPrice(text);
        if (kept != text)
            field->setText(kept);  // a paste keeps its leading price
        // An edit in any of the three fields withdraws the warning on every card of the product.
        // Nothing is checked here; the next press of a confirm button does that.
        if (m_priceError.value(productId)) {
            m_priceError.insert(productId, false);
            for (QLabel *warning : m_priceWarnings.values(productId))
                warning->hide();
        }
    });
    layout->addWidget(field);
    return column;
}

} // namespace norvale
