/*
 * Builds the payment controls once and from then on only shows, hides and refills them. State
 * comes in by two ways: setInputs replaces m_inputs and runs refresh, while text controllers and
 * the cart trigger the refresh of the parts that depend on them. User edits go the other way: the
 * handler writes the text to its controller and then emits a signal. Method and old-debt clicks
 * change nothing in m_inputs, so the display follows them only after the next setInputs. The
 * read-back methods report labels and amounts from the widgets as the last refresh left them.
 */
#include "features/pos/presentation/widgets/checkout_payment_form.h"

#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/checkout_amounts.h"
#include "features/pos/presentation/widgets/checkout_block_rows.h"
#include "features/pos/presentation/widgets/pos_cart_panel_amounts.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/arabic_digit_validator.h"
#include "shared/widgets/text_controller.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kAccent = u"{accent}"_s;

// The name serves as both object name and id selector, which confines the background and border to
// this frame. Without the selector the rule would also reach nested frames and labels, since
// QLabel derives from QFrame.
QFrame *card(QWidget *owner, const QString &name)
{
    auto *frame = new QFrame(owner);
    frame->setObjectName(name);
    frame->setStyleSheet(PosPalette{}.styled(u"QFrame#%1 { background:{card}; border:1px solid {outline}; border-radius:12px; }"_s.arg(name)));
    return frame;
}

// The owner may be null, as for the debt box, which is handed to a feature gate instead. The three
// markers are filled by one arg call, and the QLabel rule keeps the texts inside free of a
// background or border of their own.
QFrame *tintedBox(QWidget *owner, const QString &name, const QString &background, const QString &border)
{
    auto *box = new QFrame(owner);
    box->setObjectName(name);
    box->setStyleSheet(PosPalette{}.styled(u"QFrame#%1 { background:%2; border:1px solid %3; border-radius:10px; }"
                                           " QLabel { background:transparent; border:none; }"_s
                                               .arg(name, background, border)));
    return box;
}

} // namespace

CheckoutPaymentForm::CheckoutPaymentForm(std::shared_ptr<CartNotifier> cart, CurrentShopSource *shop,
                                         Controllers controllers, QWidget *parent)
    : QFrame(parent), m_cart(std::move(cart)), m_controllers(controllers)
{
    // Q_ASSERT compiles to nothing in release builds, so five non-null controllers are a
    // precondition the caller has to meet. They are used without a further check below.
    Q_ASSERT(m_controllers.amount && m_controllers.cardNumber && m_controllers.reference && m_controllers.cashAmount
             && m_controllers.cardAmount);
    setObjectName(u"checkoutPaymentForm"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // First card: the choice of method.
    QFrame *methods = card(this, u"checkoutMethodCard"_s);
    auto *methodsLayout = new QVBoxLayout(methods);
    methodsLayout->setContentsMargins(12, 12, 12, 12);
    auto *methodTitle = new QLabel(u"طريقة الدفع"_s, methods);
    methodTitle->setStyleSheet(u"font-weight:bold; border:none;"_s);
    methodsLayout->addWidget(methodTitle);
    auto *threeRow = new QHBoxLayout;
    // Equal stretch factors give the three buttons equal shares of the row. They are created as
    // children of the form and move to the card when their row joins its layout.
    threeRow->addWidget(_buildPaymentMethodButton(u"cash"_s, u"💰 نقدي"_s), 1);
    threeRow->addWidget(_buildPaymentMethodButton(u"card"_s, u"💳 بطاقة"_s), 1);
    threeRow->addWidget(_buildPaymentMethodButton(u"qr"_s, u"📱 تحويل"_s), 1);
    methodsLayout->addLayout(threeRow);
    methodsLayout->addWidget(_buildPaymentMethodButton(u"split"_s, u"➗ نقد + بطاقة"_s));
    m_installment = new QPushButton(u"💳 بيع بالتقسيط"_s);
    m_installment->setObjectName(u"checkoutInstallmentButton"_s);
    // Its "💳" marks it already; an icon beside it would show the card twice.
    m_installment->setCursor(Qt::PointingHandCursor);
    m_installment->setStyleSheet(PosPalette{}.styled(u"QPushButton { color:{purpleFill}; background:{card}; border:1px solid {purpleFill};"
                                 " border-radius:8px; padding:8px; font-weight:bold; }"_s));
    // One signal is connected straight to another: the checked flag of clicked is dropped, and no
    // state of the form changes.
    connect(m_installment, &QPushButton::clicked, this, &CheckoutPaymentForm::installmentSaleRequested);
    // refresh shows or hides this gate, not the button inside it, depending on whether a client is
    // selected.
    m_installmentGate = new FeatureGate(shop, AppFeature::installments, m_installment, nullptr, true, methods);
    methodsLayout->addWidget(m_installmentGate);
    layout->addWidget(methods);

    // Second card: the amounts.
    QFrame *amounts = card(this, u"checkoutAmountsCard"_s);
    auto *amountsLayout = new QVBoxLayout(amounts);
    amountsLayout->setContentsMargins(12, 12, 12, 12);
    amountsLayout->setSpacing(10);

    m_splitBox = new QWidget(amounts);
    auto *splitLayout = new QVBoxLayout(m_splitBox);
    splitLayout->setContentsMargins(0, 0, 0, 0);
    m_cashField = _buildSplitField(m_controllers.cashAmount, u"💰 المبلغ نقداً"_s);
    m_cardField = _buildSplitField(m_controllers.cardAmount, u"💳 المبلغ بالبطاقة"_s);
    // The parent of a built field is the box that also holds its caption, so adding the box keeps
    // the two together.
    for (QLineEdit *field : {m_cashField, m_cardField})
        splitLayout->addWidget(field->parentWidget());
    m_remaining = new QLabel(m_splitBox);
    m_remaining->setObjectName(u"checkoutSplitRemaining"_s);
    splitLayout->addWidget(m_remaining);
    amountsLayout->addWidget(m_splitBox);

    m_amountField = buildField(m_controllers.amount, u"المبلغ المدفوع"_s, u"checkoutPaidAmount"_s, Field::largeAmount);
    m_amountBox = m_amountField->parentWidget();
    // textEdited fires for the user's typing but not for setText, so an amount written by the
    // program, such as the sum of a split, does not emit amountChanged from here.
    connect(m_amountField, &QLineEdit::textEdited, this, [this](const QString &text) {
        // The controller first: the checkout reads it when it hears the change.
        m_controllers.amount->setText(text);
        Q_EMIT amountChanged();
    });
    // With a validator set, Qt emits returnPressed only when the validator accepts the text.
    connect(m_amountField, &QLineEdit::returnPressed, this, &CheckoutPaymentForm::submitted);
    amountsLayout->addWidget(m_amountBox);

    m_discountBox = tintedBox(amounts, u"checkoutDiscountBox"_s, u"{greenTint}"_s, u"{greenLine}"_s);
    auto *discountLayout = new QVBoxLayout(m_discountBox);
    discountLayout->setContentsMargins(12, 10, 12, 10);
    const QString red = u"color:{red};"_s;
    m_subtotal = new CheckoutAmountRow(u"المجموع الفرعي:"_s, u"color:{green};"_s, m_discountBox);
    m_lineDiscounts = new CheckoutAmountRow(u"خصم المنتجات:"_s, red, m_discountBox);
    m_cartDiscount = new CheckoutAmountRow(u"خصم على المجموع:"_s, red, m_discountBox);
    m_due = new CheckoutAmountRow(u"المبلغ المطلوب:"_s, u"color:{green}; font-weight:bold;"_s, m_discountBox);
    // The casts give the braced list a single element type, which the loop needs. The list order
    // is the order on screen, with the divider just above the amount due.
    for (QWidget *row : {static_cast<QWidget *>(m_subtotal), static_cast<QWidget *>(m_lineDiscounts),
                         static_cast<QWidget *>(m_cartDiscount), checkout_rows::divider(m_discountBox),
                         static_cast<QWidget *>(m_due)})
        discountLayout->addWidget(row);
    amountsLayout->addWidget(m_discountBox);

    m_debtBox = tintedBox(nullptr, u"checkoutDebtBox"_s, u"{orangeTint}"_s, u"{orangeLine}"_s);
    auto *debtLayout = new QVBoxLayout(m_debtBox);
    debtLayout->setContentsMargins(12, 10, 12, 10);
    m_purchases = new CheckoutAmountRow(u"المشتريات:"_s, u"color:{text};"_s, m_debtBox);
    m_previousDebt = new CheckoutAmountRow(u"الدين السابق:"_s, red, m_debtBox);
    m_withDebt = new CheckoutAmountRow(u"الإجمالي:"_s, u"color:{orange}; font-weight:bold;"_s, m_debtBox);
    for (QWidget *row : {static_cast<QWidget *>(m_purchases), static_cast<QWidget *>(m_previousDebt),
                         checkout_rows::divider(m_debtBox), static_cast<QWidget *>(m_withDebt)})
        debtLayout->addWidget(row);
    // Paying the old debt with the sale is the cashier's own choice, never taken from a larger
    // note: off, money above the total is the customer's change.
    m_payOldDebt = new QCheckBox(kPayOldDebtLabel, m_debtBox);
    m_payOldDebt->setObjectName(u"checkoutPayOldDebt"_s);
    m_payOldDebt->setCursor(Qt::PointingHandCursor);
    m_payOldDebt->setStyleSheet(PosPalette{}.styled(u"QCheckBox { color:{orange}; font-weight:bold; }"_s));
    // clicked is used because setChecked does not emit it, so neither the reset below nor
    // refreshDebtBox can raise payOldDebtToggled. With payOldDebt false, a click flips the box and
    // passes on as true; the box is unchecked again, true is emitted, and the tick returns once
    // setInputs brings payOldDebt as true.
    connect(m_payOldDebt, &QCheckBox::clicked, this, [this](bool on) {
        // Shown as the checkout holds it until the checkout hands the choice back.
        m_payOldDebt->setChecked(m_inputs.payOldDebt);
        Q_EMIT payOldDebtToggled(on);
    });
    debtLayout->addWidget(m_payOldDebt);
    m_oldDebtPart = new CheckoutAmountRow(kOldDebtPartLabel, u"color:{green}; font-weight:bold;"_s, m_debtBox);
    debtLayout->addWidget(m_oldDebtPart);
    m_debtGate = new FeatureGate(shop, AppFeature::debtsAndCredit, m_debtBox, nullptr, false, amounts);
    amountsLayout->addWidget(m_debtGate);

    m_cardNumberField = buildField(m_controllers.cardNumber, u"رقم البطاقة"_s, u"checkoutCardNumber"_s, Field::text);
    m_cardNumberBox = m_cardNumberField->parentWidget();
    amountsLayout->addWidget(m_cardNumberBox);
    m_referenceField = buildField(m_controllers.reference, u"رقم المرجع"_s, u"checkoutReference"_s, Field::text);
    m_referenceBox = m_referenceField->parentWidget();
    amountsLayout->addWidget(m_referenceBox);
    layout->addWidget(amounts);

    // A cart change refreshes the discount figures alone. The total shown beside them comes from
    // m_inputs and waits for the next setInputs.
    connect(m_cart.get(), &CartNotifier::stateChanged, this, &CheckoutPaymentForm::refreshDiscountBox);
    // The old-debt part shown follows the paid amount as it is typed.
    connect(m_controllers.amount, &TextController::textChanged, this, &CheckoutPaymentForm::refreshDebtBox);
    // The remaining row reads the split texts, which the checkout may also write.
    for (TextController *part : {m_controllers.cashAmount, m_controllers.cardAmount})
        connect(part, &TextController::textChanged, this, &CheckoutPaymentForm::refresh);
    // Runs with the default inputs (cash, no client, total 0), so the visibility of each optional
    // box is settled before the checkout first calls setInputs.
    refresh();
}

CheckoutPaymentForm::~CheckoutPaymentForm() = default;

// Each button is also recorded in m_methodButtons, through which refresh restyles it and
// methodButton finds it. The method is captured by value because the reference parameter ends with
// this call, long before a click. A new method needs a button made here with the same text that
// refresh compares against.
QPushButton *CheckoutPaymentForm::_buildPaymentMethodButton(const QString &method, const QString &label)
{
    auto *button = new QPushButton(label, this);
    button->setObjectName(u"checkoutMethod_"_s + method);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    connect(button, &QPushButton::clicked, this, [this, method] { Q_EMIT paymentMethodChanged(method); });
    m_methodButtons.append({method, button});
    return button;
}

// Cash is told from card by comparing controller pointers, so m_controllers must already be filled
// and the two controllers must be different objects.
QLineEdit *CheckoutPaymentForm::_buildSplitField(TextController *controller, const QString &label)
{
    const bool cash = controller == m_controllers.cashAmount;
    QLineEdit *field = buildField(controller, label, cash ? u"checkoutSplitCash"_s : u"checkoutSplitCard"_s, Field::amount);
    connect(field, &QLineEdit::textEdited, this, [this, controller](const QString &text) {
        // The controller has to hold the new text before onSplitEdited runs, because that parses
        // both controllers, not the fields.
        controller->setText(text);
        onSplitEdited();
    });
    return field;
}

// Returns the field, not its box; callers reach the box through parentWidget, so the field has to
// stay a direct child of it. The two amount kinds differ only in style, while a text field returns
// early, without currency prefix, validator or number hint.
QLineEdit *CheckoutPaymentForm::buildField(TextController *controller, const QString &label,
                                           const QString &objectName, Field kind)
{
    // The caption and the field in a box of their own, which the form shows or hides whole.
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(label, box);
    caption->setStyleSheet(PosPalette{}.styled(u"color:{muted}; border:none;"_s));
    layout->addWidget(caption);
    auto *field = new QLineEdit(box);
    field->setObjectName(objectName);
    bindTextField(field, controller);
    if (kind == Field::text) {
        layout->addWidget(field);
        return field;
    }
    // This is a hint for on-screen keyboards and restricts nothing typed on a physical one.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Arabic-Indic and Persian digits become Western ones as they are typed; nothing else is
    // filtered, and what does not read as a number counts 0.
    field->setValidator(new ArabicDigitValidator(field));
    field->setStyleSheet(kind == Field::largeAmount ? u"font-size:22px; font-weight:bold; padding:6px;"_s
                                                    : u"font-size:15px; padding:4px;"_s);
    auto *row = new QHBoxLayout;
    auto *prefix = new QLabel(u"د.ع "_s, box);
    prefix->setStyleSheet(PosPalette{}.styled(u"color:{muted}; border:none;"_s));
    row->addWidget(prefix);
    row->addWidget(field, 1);
    layout->addLayout(row);
    return field;
}

void CheckoutPaymentForm::onSplitEdited()
{
    // The paid amount of a split is the whole sum of its parts, so the checkout and the summary
    // read one figure.
    const CheckoutSplit split = CheckoutSplit::parse(m_controllers.cashAmount->text(), m_controllers.cardAmount->text());
    // The 'f' format with no decimals writes plain digits. The default format of QString::number
    // keeps six significant digits and would turn 1250000 into "1.25e+06".
    m_controllers.amount->setText(QString::number(split.paid(), 'f', 0));
    Q_EMIT amountChanged();
}

// Replaces the inputs as a whole, so a field the caller leaves at its default resets that choice,
// for example payOldDebt to false. Nothing on this path emits a signal of the form, so it can be
// called from a handler of one.
void CheckoutPaymentForm::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    refresh();
}

// Brings the widgets in line with m_inputs and the split texts, and can be repeated without side
// effects on either. A method that matches no button leaves all of them unchosen and shows the
// single amount field.
void CheckoutPaymentForm::refresh()
{
    const QString &method = m_inputs.paymentMethod;
    // as_const keeps the loop from detaching the list, which a non-const QList does if its data is
    // shared.
    for (const auto &[value, button] : std::as_const(m_methodButtons)) {
        const bool chosen = value == method;
        checkout_rows::setStyleSheet(button, PosPalette{}.styled(chosen ? u"QPushButton { background:%1; color:white; font-weight:bold; border:none;"
                                       " border-radius:8px; padding:8px; }"_s.arg(kAccent)
                                     : u"QPushButton { background:{page}; color:{muted}; border:1px solid {outline};"
                                       " border-radius:8px; padding:8px; }"_s));
        // methodShownChosen reads this property back, so it has to be set together with the style.
        button->setProperty("chosen", chosen);
    }
    m_installmentGate->setVisible(m_inputs.client.has_value());

    const bool split = method == u"split";
    m_splitBox->setVisible(split);
    // Under a split the single field is only hidden; its controller still receives the sum from
    // onSplitEdited.
    m_amountBox->setVisible(!split);
    if (split) {
        const CheckoutSplit parts =
            CheckoutSplit::parse(m_controllers.cashAmount->text(), m_controllers.cardAmount->text());
        if (parts.settles(m_inputs.totalAmount)) {
            m_remaining->setText(u"مدفوع بالكامل"_s);
            checkout_rows::setStyleSheet(m_remaining, PosPalette{}.styled(u"color:{green}; font-weight:bold;"_s));
        } else {
            m_remaining->setText(u"المتبقي (آجل/دين): "_s + pos_cart_text::iqd(parts.remaining(m_inputs.totalAmount)));
            checkout_rows::setStyleSheet(m_remaining, PosPalette{}.styled(u"color:{orange}; font-weight:bold;"_s));
        }
    }
    m_cardNumberBox->setVisible(method == u"card");
    m_referenceBox->setVisible(method == u"qr");
    refreshDiscountBox();
    refreshDebtBox();
}

void CheckoutPaymentForm::refreshDiscountBox()
{
    const CartState &cart = m_cart->state();
    const double lineDiscounts = cart.totalDiscountIqd();
    const double cartDiscount = cart.cartLevelDiscountIqd();
    // The box appears when either discount is above zero, and each discount row then follows its
    // own figure. With no line discount and a cart discount of 2000, the subtotal, the cart
    // discount and the amount due show, and the line discount row stays hidden.
    m_discountBox->setVisible(lineDiscounts > 0 || cartDiscount > 0);
    m_subtotal->setAmount(pos_cart_text::iqd(cart.rawSubtotalIqd()));
    m_lineDiscounts->setVisible(lineDiscounts > 0);
    m_lineDiscounts->setAmount(u"-"_s + pos_cart_text::iqd(lineDiscounts));
    m_cartDiscount->setVisible(cartDiscount > 0);
    m_cartDiscount->setAmount(u"-"_s + pos_cart_text::iqd(cartDiscount));
    m_due->setAmount(pos_cart_text::iqd(m_inputs.totalAmount));
}

void CheckoutPaymentForm::refreshDebtBox()
{
    // No client counts as no debt, which hides the gate and the whole box with it.
    const double debt = m_inputs.client ? m_inputs.client->debtInPrimaryCurrency : 0;
    m_debtGate->setVisible(debt > 0);
    m_purchases->setAmount(pos_cart_text::iqd(m_inputs.totalAmount));
    m_previousDebt->setAmount(pos_cart_text::iqd(debt));
    m_withDebt->setAmount(pos_cart_text::iqd(m_inputs.totalAmount + debt));
    m_payOldDebt->setChecked(m_inputs.payOldDebt);
    // What the paid amount puts on the old debt, as the road will record it: the part above the
    // total, at most the debt.
    const CheckoutAmounts share = CheckoutAmounts::compute(
        m_inputs.totalAmount, CheckoutAmounts::parseAmount(m_controllers.amount->text()), debt, {true, true});
    m_oldDebtPart->setVisible(m_inputs.payOldDebt);
    m_oldDebtPart->setAmount(pos_cart_text::iqd(share.debtPart));
}

// Returns null for a method without a button, so callers have to check the result, as
// methodShownChosen does.
QPushButton *CheckoutPaymentForm::methodButton(const QString &method) const
{
    for (const auto &[value, button] : m_methodButtons)
        if (value == method)
            return button;
    return nullptr;
}

bool CheckoutPaymentForm::methodShownChosen(const QString &method) const
{
    QPushButton *button = methodButton(method);
    return button && button->property("chosen").toBool();
}

QString CheckoutPaymentForm::remainingText() const
{
    // The label keeps its last text after the method changes, because refresh rewrites it only
    // under a split. The check keeps that old text from being reported.
    return m_inputs.paymentMethod == u"split" ? m_remaining->text() : QString();
}

namespace {

// Keeps the order in which the rows are passed and leaves out the hidden ones.
QList<QPair<QString, QString>> shownRows(std::initializer_list<const CheckoutAmountRow *> rows)
{
    QList<QPair<QString, QString>> shown;
    for (const CheckoutAmountRow *row : rows)
        if (row->shown())
            shown.append({row->label(), row->amount()});
    return shown;
}

} // namespace

// isHidden gives the box's own flag from refreshDiscountBox, so the answer holds even before the
// form is on screen.
bool CheckoutPaymentForm::showsDiscountBox() const { return !m_discountBox->isHidden(); }

QList<QPair<QString, QString>> CheckoutPaymentForm::discountRows() const
{
    // The box has to be asked first: hiding it does not touch the rows' own flags, and the
    // subtotal and amount due are never hidden one by one.
    return showsDiscountBox() ? shownRows({m_subtotal, m_lineDiscounts, m_cartDiscount, m_due})
                              : QList<QPair<QString, QString>>();
}

bool CheckoutPaymentForm::showsDebtBox() const
{
    // Two separate conditions: refreshDebtBox unhides the gate when there is a debt, and the gate
    // itself must be showing its child, not something else in its place.
    return !m_debtGate->isHidden() && m_debtGate->showing() == FeatureGate::Showing::child;
}

QList<QPair<QString, QString>> CheckoutPaymentForm::debtRows() const
{
    // The old-debt part comes last and appears only while payOldDebt is set, so the list has three
    // rows without the choice and four with it.
    return showsDebtBox() ? shownRows({m_purchases, m_previousDebt, m_withDebt, m_oldDebtPart})
                          : QList<QPair<QString, QString>>();
}

} // namespace norvale
