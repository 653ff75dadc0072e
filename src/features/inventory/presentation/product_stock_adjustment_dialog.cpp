/*
 * Shows a modal form for raising or lowering one product's stock by hand and submits it to the
 * stock change service. The constructor builds every section once; after that m_type decides which
 * sections show, which reasons are offered and which fields are judged. A press of the submit
 * button validates the texts, copies them into a request and starts a coroutine that waits for the
 * answer. The dialog closes itself only when the stock went in, and otherwise stays open with what
 * was typed. m_submitting and m_recorded together keep one form from being recorded twice.
 */
#include "features/inventory/presentation/product_stock_adjustment_dialog.h"

#include "features/inventory/presentation/serial_intake_button.h"

#include "core/base/async.h"
#include "features/inventory/application/manual_stock_reason.h"
#include "features/inventory/presentation/stock_form_parts.h"
#include "features/suppliers/presentation/supplier_typeahead_field.h"
#include "shared/features/access_sources.h"
#include "shared/utils/currency_formatter.h"
#include "shared/widgets/app_toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcStockDialog, "norvale.inventory.stock_dialog")

namespace norvale {

namespace {

constexpr std::chrono::seconds kNoticeFor{4};

std::optional<double> readNumber(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

// Judges the raw texts only and touches no widget. The fields are checked independently, so one
// press can show several messages at once. Cost and payment are looked at only for an increase, so
// text left in those hidden fields can't block a decrease.
ProductStockAdjustmentDialog::Errors ProductStockAdjustmentDialog::validate(bool increase, const QString &quantity,
                                                                             const QString &unitCost,
                                                                             const QString &paidNow,
                                                                             const QString &reason)
{
    Errors e;
    bool ok = false;
    // Whole numbers only: "2.5", or a number too large for int, fails to parse, and "0" parses but
    // falls below 1. They all end in the same message, while an empty field gets its own.
    const int q = quantity.trimmed().toInt(&ok);
    if (quantity.trimmed().isEmpty())
        e.quantity = u"اكتب الكمية"_s;
    else if (!ok || q < 1)
        e.quantity = u"اكتب كمية صحيحة"_s;
    if (increase) {
        const std::optional<double> cost = readNumber(unitCost);
        if (unitCost.trimmed().isEmpty())
            e.unitCost = u"اكتب سعر التكلفة للوحدة"_s;
        else if (!cost || *cost <= 0)
            e.unitCost = u"اكتب سعر صحيح"_s;
        // The payment is optional, so an empty field passes here and is sent as 0 later.
        if (!paidNow.trimmed().isEmpty()) {
            const std::optional<double> paid = readNumber(paidNow);
            if (!paid || *paid < 0) {
                e.paidNow = u"اكتب مبلغ صحيح"_s;
            } else {
                // For 3 pieces at 2.5 the total is 7.5: a payment of 7.5 passes and 8 is refused.
                // An unreadable quantity or cost counts as 0, so a positive payment is then
                // refused too, next to that field's own message.
                const double total = readNumber(quantity).value_or(0) * cost.value_or(0);
                if (*paid > total)
                    e.paidNow = u"المبلغ المدفوع لا يمكن أن يكون أكبر من التكلفة الإجمالية"_s;
            }
        }
    }
    // A reason of nothing but spaces or line breaks counts as empty.
    if (reason.trimmed().isEmpty())
        e.reason = u"اكتب سبب التعديل"_s;
    return e;
}

// The form sits in a scroll area and the action buttons below it, so they stay in reach when the
// form is taller than the window.
ProductStockAdjustmentDialog::ProductStockAdjustmentDialog(const InventoryScreensServices &services, Product product,
                                                           QWidget *parent)
    : KitDialog(parent), m_services(services), m_product(std::move(product))
{
    setObjectName(u"ProductStockAdjustmentDialog"_s);
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setSpacing(12);
    column->addWidget(_buildHeader());
    column->addWidget(_buildProductInfo());
    column->addWidget(_buildAdjustmentTypeSelector());
    column->addWidget(_buildQuantityInput());
    column->addWidget(_buildUnitCostInput());
    column->addWidget(_buildSupplierField());
    column->addWidget(_buildPaidNowInput());
    column->addWidget(_buildReasonInput());
    column->addWidget(_buildImageLinkingSection());
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    outer->addWidget(_buildActionButtons());
    resize(520, 680);
    // Has to come after all the builders: it uses the cost, supplier and payment sections, the
    // quantity field and the chip holder, and puts in the first row of reason chips.
    refreshSections();
}

QWidget *ProductStockAdjustmentDialog::_buildHeader()
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(u"تعديل مخزون المنتج"_s, box);
    title->setProperty("kitRole", u"dialogTitle"_s);
    title->setStyleSheet(u"font-size: 18px; font-weight: bold;"_s);
    auto *subtitle = new QLabel(u"تعديل كمية المخزون مع توثيق السبب"_s, box);
    subtitle->setStyleSheet(u"color: #555555;"_s);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    return box;
}

QWidget *ProductStockAdjustmentDialog::_buildProductInfo()
{
    auto *box = new QFrame(this);
    box->setStyleSheet(u"QFrame { background: #F5F7FA; border-radius: 8px; }"_s);
    auto *layout = new QVBoxLayout(box);
    auto *name = new QLabel(m_product.name, box);
    name->setWordWrap(true);
    name->setStyleSheet(u"font-weight: bold;"_s);
    // This is the figure the product carried when it was handed to the dialog. The label is not
    // kept in a member and nothing here updates it later.
    auto *stock = new QLabel(u"المخزون الحالي: "_s + QString::number(m_product.stock) + u" قطعة"_s, box);
    layout->addWidget(name);
    // Until the product's own page holds it, the serial intake stands here, under the name; it
    // shows itself only for a product that tracks serials in a shop that does.
    if (m_services.serials) {
        m_serialIntake = new SerialIntakeButton(m_services.shop, m_product, m_services.serials, box, m_services.clock);
        layout->addWidget(m_serialIntake);
    }
    layout->addWidget(stock);
    return box;
}

QWidget *ProductStockAdjustmentDialog::_buildAdjustmentTypeSelector()
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(u"نوع التعديل"_s, box);
    heading->setStyleSheet(u"font-weight: bold;"_s);
    layout->addWidget(heading);
    auto *row = new QHBoxLayout();
    m_increaseChoice = new QRadioButton(u"زيادة المخزون"_s, box);
    m_decreaseChoice = new QRadioButton(u"تقليل المخزون"_s, box);
    // Checked before the connections below are made, so that building the form doesn't call
    // setAdjustmentType while the later sections are still missing.
    m_increaseChoice->setChecked(true);
    row->addWidget(m_increaseChoice);
    row->addWidget(m_decreaseChoice);
    row->addStretch();
    layout->addLayout(row);
    // Switching the choice toggles both radio buttons, one off and one on. Acting only on the one
    // that turns on gives a single call for each switch.
    connect(m_increaseChoice, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setAdjustmentType(kIncrease);
    });
    connect(m_decreaseChoice, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setAdjustmentType(kDecrease);
    });
    return box;
}

QWidget *ProductStockAdjustmentDialog::_buildQuantityInput()
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(u"الكمية"_s, box));
    m_quantity = new QLineEdit(box);
    m_quantity->setObjectName(u"quantityInput"_s);
    // Only a hint for on-screen keyboards. Letters can still be typed or pasted, and validate is
    // what refuses them.
    m_quantity->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(m_quantity);
    m_quantityError = StockFormParts::errorLabel(box);
    layout->addWidget(m_quantityError);
    return box;
}

QString ProductStockAdjustmentDialog::currency() const
{
    return StockFormParts::primaryCurrency(m_services.shop);
}

QWidget *ProductStockAdjustmentDialog::_buildUnitCostInput()
{
    m_unitCostSection = new QWidget(this);
    auto *layout = new QVBoxLayout(m_unitCostSection);
    layout->setContentsMargins(0, 0, 0, 0);
    // The tag text decides the placeholder's wording: "($)" asks for dollars, and whatever else
    // asks for dinars.
    const bool dollars = StockFormParts::currencyTag(currency()) == u"($)"_s;
    m_unitCostLabel = new QLabel(u"سعر التكلفة للوحدة "_s + StockFormParts::currencyTag(currency()), m_unitCostSection);
    layout->addWidget(m_unitCostLabel);
    m_unitCost = new QLineEdit(m_unitCostSection);
    m_unitCost->setObjectName(u"unitCostInput"_s);
    m_unitCost->setPlaceholderText(dollars ? u"أدخل سعر التكلفة للوحدة بالدولار"_s
                                           : u"أدخل سعر التكلفة للوحدة في الدينار"_s);
    m_unitCost->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(m_unitCost);
    m_unitCostError = StockFormParts::errorLabel(m_unitCostSection);
    layout->addWidget(m_unitCostError);
    return m_unitCostSection;
}

QWidget *ProductStockAdjustmentDialog::_buildSupplierField()
{
    m_supplierSection = new QWidget(this);
    auto *layout = new QVBoxLayout(m_supplierSection);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(u"المورد"_s, m_supplierSection);
    heading->setStyleSheet(u"font-weight: bold;"_s);
    layout->addWidget(heading);
    if (m_services.suppliers) {
        SupplierTypeaheadField::Options options;
        options.labelText = u"اختر المورد"_s;
        options.hintText = u"ابحث عن المورد أو أنشئ مورد جديد"_s;
        options.selectedSupplierId = m_supplierId;
        // Runs whenever the field reports a choice. No result, or one with an empty id, clears
        // m_supplierId, so the request carries either a real id or none. A missing supplier is not
        // caught by validate; it comes back from the service as needsSupplier.
        options.onSupplierSelected = [this](const std::optional<SupplierResult> &result) {
            m_supplierId = result && !result->supplierId.isEmpty() ? std::optional<QString>(result->supplierId) : std::nullopt;
        };
        m_supplierField = new SupplierTypeaheadField(m_services.suppliers, m_services.shop, options, m_supplierSection);
        layout->addWidget(m_supplierField);
    }
    return m_supplierSection;
}

QWidget *ProductStockAdjustmentDialog::_buildPaidNowInput()
{
    m_paidSection = new QWidget(this);
    auto *layout = new QVBoxLayout(m_paidSection);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(u"المبلغ المدفوع الآن (اختياري)"_s, m_paidSection);
    heading->setStyleSheet(u"font-weight: bold;"_s);
    layout->addWidget(heading);
    m_paidNow = new QLineEdit(m_paidSection);
    m_paidNow->setObjectName(u"paidNowInput"_s);
    m_paidNow->setPlaceholderText(u"أدخل المبلغ المدفوع نقداً"_s);
    layout->addWidget(m_paidNow);
    m_paidError = StockFormParts::errorLabel(m_paidSection);
    layout->addWidget(m_paidError);
    auto *note = new QLabel(u"إذا تم دفع مبلغ، سيتم تسجيل حركة نقدية وحساب المورد"_s, m_paidSection);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: #555555; font-size: 12px;"_s);
    layout->addWidget(note);
    return m_paidSection;
}

QWidget *ProductStockAdjustmentDialog::_buildReasonInput()
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // Left empty here. rebuildChips fills it, again for each direction and each pick, while the
    // holder keeps its place above the text.
    m_chipHolder = new QWidget(box);
    layout->addWidget(m_chipHolder);
    layout->addWidget(new QLabel(u"سبب التعديل"_s, box));
    m_reason = new QPlainTextEdit(box);
    m_reason->setObjectName(u"reasonInput"_s);
    m_reason->setPlaceholderText(u"أدخل سبب تعديل المخزون"_s);
    // Room for three lines plus 16 pixels for frame and margins: with a line spacing of 18 that
    // makes 70.
    m_reason->setFixedHeight(m_reason->fontMetrics().lineSpacing() * 3 + 16);
    layout->addWidget(m_reason);
    m_reasonError = StockFormParts::errorLabel(box);
    layout->addWidget(m_reasonError);
    return box;
}

QWidget *ProductStockAdjustmentDialog::_buildImageLinkingSection()
{
    auto *section = new StockImageLinkSection(m_services.pictureFile, this);
    // The link and unlink handlers cast this member back to StockImageLinkSection, so it must not
    // be given a widget of another type.
    m_imageSection = section;
    m_linkButton = section->linkButton();
    m_unlinkButton = section->unlinkButton();
    m_imagePreview = section->preview();
    connect(section, &StockImageLinkSection::linkRequested, this, &ProductStockAdjustmentDialog::_linkToProductImage);
    connect(section, &StockImageLinkSection::unlinkRequested, this, &ProductStockAdjustmentDialog::_removeImageLink);
    return section;
}

QWidget *ProductStockAdjustmentDialog::_buildActionButtons()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 8, 0, 0);
    m_cancel = new QPushButton(u"إلغاء"_s, box);
    m_submit = new QPushButton(u"تطبيق التعديل"_s, box);
    m_submit->setObjectName(u"submitButton"_s);
    // Enter in a one-line field presses this button and so takes the same guarded path as a click.
    // In the reason box Enter starts a new line.
    m_submit->setDefault(true);
    m_submit->setStyleSheet(u"QPushButton { background: #1565C0; color: white; border-radius: 8px; padding: 8px 18px; }"
                            "QPushButton:disabled { background: #90A4AE; }"_s);
    row->addWidget(m_cancel);
    row->addStretch();
    row->addWidget(m_submit);
    // Cancel stays enabled during a submission. Closing then does not stop the request, which is
    // why run checks that the dialog still exists.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, &ProductStockAdjustmentDialog::_submitAdjustment);
    return box;
}

QStringList ProductStockAdjustmentDialog::_getCurrentReasons() const
{
    return m_type == kDecrease ? ManualStockReason::dialogDecreaseReasons() : ManualStockReason::dialogIncreaseReasons();
}

// Reached from the radio buttons and open to direct calls. A text other than kDecrease is taken as
// an increase, so m_type holds one of the two constants.
void ProductStockAdjustmentDialog::setAdjustmentType(const QString &type)
{
    if (type == m_type)
        return;
    m_type = type == kDecrease ? kDecrease : kIncrease;
    // A direct call has to move the radio buttons as well. With their signals blocked, moving them
    // doesn't come back in through the toggled handlers.
    const QSignalBlocker a(m_increaseChoice);
    const QSignalBlocker b(m_decreaseChoice);
    m_increaseChoice->setChecked(m_type == kIncrease);
    m_decreaseChoice->setChecked(m_type == kDecrease);
    refreshSections();
}

// Picking a chip replaces the whole reason text with the chip's, and unpicking it empties the box,
// so words typed by hand are lost either way. m_selectedReason is set before the row is built
// again, so that the new row shows the pick.
void ProductStockAdjustmentDialog::rebuildChips()
{
    m_chips = StockFormParts::reasonChips(m_chipHolder, _getCurrentReasons(), m_type == kDecrease, m_selectedReason,
                                          [this](const QString &reason, bool on) {
                                              m_selectedReason = on ? std::optional<QString>(reason) : std::nullopt;
                                              m_reason->setPlainText(on ? reason : QString());
                                              rebuildChips();
                                          });
}

// Sections are hidden, not cleared: a cost typed for an increase is back after a switch to
// decrease and back again. This is harmless to a decrease because validate and _submitAdjustment
// both skip those fields.
void ProductStockAdjustmentDialog::refreshSections()
{
    const bool increase = m_type == kIncrease;
    m_unitCostSection->setVisible(increase);
    m_supplierSection->setVisible(increase);
    m_paidSection->setVisible(increase);
    m_quantity->setPlaceholderText(u"أدخل الكمية المراد "_s + (increase ? u"إضافتها"_s : u"تقليلها"_s));
    rebuildChips();
}

void ProductStockAdjustmentDialog::_linkToProductImage()
{
    // Without pictures the user gets a notice and the current link is left as it was. Otherwise
    // the first picture is taken, with no choice offered.
    if (m_product.imageUrls.isEmpty()) {
        showSnackBar(this, StockImageLinkSection::kNoPictures, ToastKind::warning, kNoticeFor);
        return;
    }
    m_linkedImage = m_product.imageUrls.first();
    static_cast<StockImageLinkSection *>(m_imageSection)->show(m_linkedImage);
}

void ProductStockAdjustmentDialog::_removeImageLink()
{
    m_linkedImage.reset();
    static_cast<StockImageLinkSection *>(m_imageSection)->show(m_linkedImage);
}

// Writes all four labels each time, so a field that now passes loses its old message. The copy in
// m_errors lets run change one message later and keep the others.
void ProductStockAdjustmentDialog::showErrors(const Errors &errors)
{
    m_errors = errors;
    StockFormParts::setError(m_quantityError, errors.quantity);
    StockFormParts::setError(m_unitCostError, errors.unitCost);
    StockFormParts::setError(m_paidError, errors.paidNow);
    StockFormParts::setError(m_reasonError, errors.reason);
}

// The flag is what _submitAdjustment tests; the disabled button and its "…" show the same state to
// the user. Setting them together keeps them from drifting apart.
void ProductStockAdjustmentDialog::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_submit->setEnabled(!submitting);
    m_submit->setText(submitting ? u"…"_s : u"تطبيق التعديل"_s);
}

void ProductStockAdjustmentDialog::_submitAdjustment()
{
    // A run going, or one that already recorded and closed, takes no second press.
    if (m_submitting || m_recorded)
        return;
    const bool increase = m_type == kIncrease;
    const Errors errors =
        validate(increase, m_quantity->text(), m_unitCost->text(), m_paidNow->text(), m_reason->toPlainText());
    showErrors(errors);
    if (errors.any())
        return;
    // Tested after validation, so the field messages still appear when there is no service to send
    // the change to.
    if (!m_services.change) {
        showSnackBar(this, kFailed, ToastKind::error, kNoticeFor);
        return;
    }
    // The request holds its own copies of the values, so edits made while the service works don't
    // alter what is recorded.
    ManualStockChange::Request request;
    request.direction = increase ? ManualStockDirection::increase : ManualStockDirection::decrease;
    request.productId = m_product.id.value_or(QString());
    // The result needs no check of its own, since validate has just accepted the same trimmed text
    // as a whole number of at least 1.
    request.quantity = m_quantity->text().trimmed().toInt();
    request.reason = m_reason->toPlainText().trimmed();
    // For a decrease these three keep the request's own defaults, even if the hidden fields still
    // hold text.
    if (increase) {
        request.unitCost = readNumber(m_unitCost->text());
        request.supplierId = m_supplierId;
        request.paidNow = readNumber(m_paidNow->text()).value_or(0);
    }
    // Must come before the start: a QCoro task runs at once up to its first real wait, so a quick
    // answer could already have unlocked the button, and locking it afterwards would leave it
    // locked.
    setSubmitting(true);
    startDetached(run(QPointer<ProductStockAdjustmentDialog>(this), std::move(request)), u"stock dialog submit"_s);
}

// Works through a guarded pointer because the dialog can be deleted during the wait, and takes the
// request by value so that it lives in the coroutine's own frame.
QCoro::Task<void> ProductStockAdjustmentDialog::run(QPointer<ProductStockAdjustmentDialog> self,
                                                    ManualStockChange::Request request)
{
    using Kind = ManualStockChange::Outcome::Kind;
    // Fetched before the wait, while the dialog surely exists.
    ManualStockChange *change = self->m_services.change;
    std::optional<ManualStockChange::Outcome> outcome;
    try {
        outcome = co_await change->submit(request);
    } catch (const std::exception &e) {
        // The outcome stays empty after an exception. Below, that shows the general failure notice
        // and leaves the form open for another try.
        qCWarning(lcStockDialog) << "stock change failed:" << e.what();
    }
    // With the dialog deleted there is no form to update and no sender for the signals, so nothing
    // after this line may run.
    if (!self)
        co_return;
    // Unlocks the form whatever the outcome. When the stock went in, m_recorded takes over and
    // refuses further presses.
    self->setSubmitting(false);
    const bool increase = request.direction == ManualStockDirection::increase;
    // The notices of a closed dialog go to the window it opened over.
    QWidget *over = self->parentWidget() ? self->parentWidget() : self.data();
    bool changed = false;
    if (!outcome) {
        showSnackBar(self, kFailed, ToastKind::error, kNoticeFor);
    } else {
        switch (outcome->kind) {
        case Kind::needsSupplier:
            showSnackBar(self, kNeedsSupplier, ToastKind::warning, kNoticeFor);
            break;
        case Kind::overStock: {
            // Starts from the messages last shown and replaces only the quantity's, using the
            // stock figure the service returned. The form stays open so the number can be lowered.
            Errors errors = self->m_errors;
            errors.quantity = ManualStockChange::overStockMessage(outcome->stock);
            self->showErrors(errors);
            break;
        }
        case Kind::noSession:
            showSnackBar(self, kNoSession, ToastKind::warning, kNoticeFor);
            break;
        case Kind::notRecorded:
            showSnackBar(self, kNotRecorded, ToastKind::error, kNoticeFor);
            break;
        case Kind::supplierFailed:
            // The stock went in: closing keeps a second press from recording it again.
            changed = true;
            self->m_recorded = true;
            self->accept();
            showSnackBar(over, ManualStockChange::supplierFailureMessage(*outcome), ToastKind::warning, kNoticeFor);
            break;
        case Kind::recorded:
            changed = true;
            // Set before accept(), because the handlers of the dialog's closing signals can run
            // inside that call and should find the change already marked as recorded.
            self->m_recorded = true;
            self->accept();
            // The payment notice comes first, and only when money was paid; the stock notice
            // follows in both cases.
            if (outcome->paid > 0)
                showSnackBar(over,
                             u"✅ انتسجّلت دفعة "_s + formatPrimaryCurrency(outcome->paid, self->currency()) + u" للمورد"_s,
                             ToastKind::info, kNoticeFor);
            showSnackBar(over, increase ? u"✅ انزاد المخزون"_s : u"✅ انقلّ المخزون"_s, ToastKind::success, kNoticeFor);
            break;
        }
    }
    // stockChanged goes out only when the stock went in, and before submitFinished, which is sent
    // for each outcome that gets this far. Too large a decrease gives submitFinished(false) alone;
    // a supplierFailed outcome gives both signals, with true.
    if (changed)
        Q_EMIT self->stockChanged(request.productId);
    Q_EMIT self->submitFinished(changed);
}

} // namespace norvale
