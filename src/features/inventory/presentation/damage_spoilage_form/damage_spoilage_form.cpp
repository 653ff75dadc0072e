/*
 * Shows a modal form that records a manual increase or decrease of one product's stock. The
 * constructor builds the sections once; refreshSections then rewrites whatever depends on the
 * direction held in m_increase. A press on submit runs _submitForm, which checks the inputs, packs
 * them into a request and hands it to the coroutine run. That coroutine awaits the stock change
 * service and turns the outcome into an inline error, a toast or a closed dialog. m_submitting and
 * m_recorded keep a second request from starting while one is pending or after one has succeeded.
 */
#include "features/inventory/presentation/damage_spoilage_form/damage_spoilage_form.h"

#include "core/base/async.h"
#include "features/inventory/application/manual_stock_reason.h"
#include "features/inventory/presentation/stock_form_parts.h"
#include "features/products/application/base_products.h"
#include "shared/widgets/app_toast.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDamageForm, "norvale.inventory.damage_form")

namespace norvale {

namespace {

constexpr std::chrono::seconds kNoticeFor{4};

// The catalogue as the drop-down's entries, read only as the popup shows them: a shop of many
// thousands of products opens the form without making a text for each.
class ProductChoiceModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // Swaps the whole catalogue inside a model reset, so attached views drop their old rows and
    // indexes. The rows keep the list's order, which lets the form use a combo index directly as
    // an index into its own m_list.
    void setProducts(QList<Product> products)
    {
        beginResetModel();
        m_products = std::move(products);
        endResetModel();
    }
    // The list is flat: a valid parent is itself a product row and has no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_products.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_products.size())
            return {};
        const Product &p = m_products.at(index.row());
        if (role == Qt::DisplayRole) {
            QString text = p.name;
            if (p.brand && !p.brand->isEmpty())
                text += u"  🏭 "_s + *p.brand;
            // A product named Tea with brand Sun and 12 in stock reads "Tea  🏭 Sun  (12)"; without
            // a brand, or with an empty one, it reads "Tea  (12)".
            return QString(text + u"  ("_s + QString::number(p.stock) + u')');
        }
        // A product without an id gives an empty string here, not an invalid QVariant.
        if (role == Qt::UserRole)
            return p.id.value_or(QString());
        return {};
    }

private:
    QList<Product> m_products;
};

} // namespace

// Passing a product preselects it: m_selected is set before fillProducts looks for its row. If the
// catalogue does not hold it, the drop-down shows no choice.
DamageSpoilageForm::DamageSpoilageForm(const InventoryScreensServices &services, std::optional<Product> product,
                                       QWidget *parent)
    : KitDialog(parent), m_services(services), m_selected(std::move(product))
{
    setObjectName(u"DamageSpoilageForm"_s);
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
    column->addWidget(_buildMovementTypeSelector());
    column->addWidget(_buildProductSelector());
    column->addWidget(_buildQuantityInput());
    column->addWidget(_buildUnitCostInput());
    column->addWidget(_buildReasonInput());
    column->addWidget(_buildImageCaptureSection());
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    outer->addWidget(_buildActionButtons());
    resize(520, 660);
    fillProducts();
    // Catalogue changes refill the drop-down while the form is open. With this form as the
    // receiver, Qt drops the connection when the form is destroyed. Without a product source the
    // list stays empty.
    if (m_services.products)
        connect(m_services.products, &BaseProducts::changed, this, &DamageSpoilageForm::fillProducts);
    // Must come after every build call, since it writes to the title, quantity label, cost
    // section, chip holder and both action buttons, all of them created there.
    refreshSections();
}

QWidget *DamageSpoilageForm::_buildHeader()
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(box);
    m_title->setProperty("kitRole", u"dialogTitle"_s);
    m_title->setStyleSheet(u"font-size: 18px; font-weight: bold;"_s);
    m_subtitle = new QLabel(box);
    m_subtitle->setStyleSheet(u"color: #555555;"_s);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    return box;
}

QWidget *DamageSpoilageForm::_buildMovementTypeSelector()
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(u"نوع الحركة"_s, box);
    heading->setStyleSheet(u"font-weight: bold;"_s);
    layout->addWidget(heading);
    auto *row = new QHBoxLayout();
    const auto choice = [box, row](const QString &title, const QString &line) {
        auto *holder = new QWidget(box);
        auto *v = new QVBoxLayout(holder);
        v->setContentsMargins(0, 0, 0, 0);
        auto *radio = new QRadioButton(title, holder);
        auto *sub = new QLabel(line, holder);
        sub->setStyleSheet(u"color: #555555; font-size: 12px;"_s);
        v->addWidget(radio);
        v->addWidget(sub);
        row->addWidget(holder);
        return radio;
    };
    m_outChoice = choice(u"🔴 تلف/زياده"_s, u"تقليل المخزون"_s);
    m_inChoice = choice(u"🟢 إضافة مخزون"_s, u"زيادة المخزون"_s);
    m_outChoice->setChecked(true);
    row->addStretch();
    layout->addLayout(row);
    connect(m_inChoice, &QRadioButton::toggled, this, [this](bool on) { setIncrease(on); });
    return box;
}

QWidget *DamageSpoilageForm::_buildProductSelector()
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(u"اختر المنتج"_s, box));
    m_products = new QComboBox(box);
    m_products->setObjectName(u"productList"_s);
    // The combo box is the model's parent and so owns it. fillProducts casts the model back to
    // ProductChoiceModel without a check, so no other model type may be set here.
    m_products->setModel(new ProductChoiceModel(m_products));
    m_products->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(m_products);
    m_productError = StockFormParts::errorLabel(box);
    layout->addWidget(m_productError);
    // activated is emitted for the user's choices only, so the setCurrentIndex call in
    // fillProducts cannot overwrite m_selected. The bounds check covers an index that has no
    // product in m_list.
    connect(m_products, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_list.size())
            m_selected = m_list.at(index);
    });
    return box;
}

// Reloads the catalogue and restores the selection by product id, because a product's row may have
// moved. If row 3 becomes row 5, index 5 is set; if the product has gone, the index becomes -1.
// m_selected is kept even then, so it can match again after a later change.
void DamageSpoilageForm::fillProducts()
{
    m_list = m_services.products ? m_services.products->state().listOrEmpty() : QList<Product>();
    // m_list and the model must hold the same list in the same order, as the activated handler
    // reads m_list by combo index. The reset loses the current row, so the index is set again
    // below.
    static_cast<ProductChoiceModel *>(m_products->model())->setProducts(m_list);
    int current = -1;
    if (m_selected) {
        for (qsizetype i = 0; i < m_list.size(); ++i) {
            if (m_list.at(i).id == m_selected->id) {
                current = int(i);
                break;
            }
        }
    }
    m_products->setCurrentIndex(current);
}

QWidget *DamageSpoilageForm::_buildQuantityInput()
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created without text; refreshSections supplies the wording for the current direction.
    m_quantityLabel = new QLabel(box);
    layout->addWidget(m_quantityLabel);
    m_quantity = new QLineEdit(box);
    m_quantity->setObjectName(u"quantityInput"_s);
    m_quantity->setPlaceholderText(u"أدخل الكمية"_s);
    layout->addWidget(m_quantity);
    m_quantityError = StockFormParts::errorLabel(box);
    layout->addWidget(m_quantityError);
    return box;
}

QWidget *DamageSpoilageForm::_buildUnitCostInput()
{
    m_unitCostSection = new QWidget(this);
    auto *layout = new QVBoxLayout(m_unitCostSection);
    layout->setContentsMargins(0, 0, 0, 0);
    // The currency tag is read once, while the form is being built, and the label is not updated
    // afterwards.
    layout->addWidget(new QLabel(u"سعر التكلفة للوحدة "_s
                                     + StockFormParts::currencyTag(StockFormParts::primaryCurrency(m_services.shop)),
                                 m_unitCostSection));
    m_unitCost = new QLineEdit(m_unitCostSection);
    m_unitCost->setObjectName(u"unitCostInput"_s);
    m_unitCost->setPlaceholderText(u"أدخل سعر التكلفة للوحدة"_s);
    layout->addWidget(m_unitCost);
    m_unitCostError = StockFormParts::errorLabel(m_unitCostSection);
    layout->addWidget(m_unitCostError);
    return m_unitCostSection;
}

QWidget *DamageSpoilageForm::_buildReasonInput()
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(u"السبب"_s, box);
    heading->setStyleSheet(u"font-weight: bold;"_s);
    layout->addWidget(heading);
    m_chipHolder = new QWidget(box);
    layout->addWidget(m_chipHolder);
    m_reason = new QPlainTextEdit(box);
    m_reason->setObjectName(u"reasonInput"_s);
    m_reason->setPlaceholderText(u"أو اكتب سبباً مخصصاً..."_s);
    // Fixes the height at two text lines plus 16 pixels for the frame and margins: a line spacing
    // of 18 gives 52. Longer text scrolls inside the box.
    m_reason->setFixedHeight(m_reason->fontMetrics().lineSpacing() * 2 + 16);
    layout->addWidget(m_reason);
    m_reasonError = StockFormParts::errorLabel(box);
    layout->addWidget(m_reasonError);
    return box;
}

QWidget *DamageSpoilageForm::_buildImageCaptureSection()
{
    m_image = new StockImageLinkSection(m_services.pictureFile, this);
    connect(m_image, &StockImageLinkSection::linkRequested, this, &DamageSpoilageForm::_linkToProductImage);
    connect(m_image, &StockImageLinkSection::unlinkRequested, this, &DamageSpoilageForm::_removeImageLink);
    return m_image;
}

QWidget *DamageSpoilageForm::_buildActionButtons()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 8, 0, 0);
    m_cancel = new QPushButton(u"إلغاء"_s, box);
    m_submit = new QPushButton(box);
    m_submit->setObjectName(u"submitButton"_s);
    m_submit->setDefault(true);
    row->addWidget(m_cancel);
    row->addStretch();
    row->addWidget(m_submit);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, &DamageSpoilageForm::_submitForm);
    return box;
}

void DamageSpoilageForm::setIncrease(bool increase)
{
    // An unchanged direction returns early, which keeps the selected chip from being cleared and
    // the sections from being rebuilt for nothing.
    if (increase == m_increase)
        return;
    m_increase = increase;
    // The reason typed stays; only the chip's choice goes with the list it belonged to.
    m_selectedReason.reset();
    const QSignalBlocker a(m_inChoice);
    const QSignalBlocker b(m_outChoice);
    m_inChoice->setChecked(increase);
    m_outChoice->setChecked(!increase);
    refreshSections();
}

void DamageSpoilageForm::refreshSections()
{
    m_title->setText(m_increase ? u"تسجيل إضافة مخزون"_s : u"تسجيل تلف/فقدان"_s);
    m_subtitle->setText(m_increase ? u"إضافة مخزون إضافي للمنتج"_s : u"تسجيل المنتجات التالفة أو المفقودة"_s);
    m_quantityLabel->setText(m_increase ? u"الكمية المضافة"_s : u"الكمية التالفة/المفقودة"_s);
    // The section is only hidden, so a cost typed earlier stays in the input when the direction
    // changes. _submitForm reads it for increases only.
    m_unitCostSection->setVisible(m_increase);
    const QString colour = m_increase ? u"#2E7D32"_s : u"#C62828"_s;
    m_submit->setStyleSheet(u"QPushButton { background: %1; color: white; border-radius: 8px; padding: 8px 18px; }"
                            "QPushButton:disabled { background: #90A4AE; }"_s.arg(colour));
    // Called with the current value only to pick the submit caption again, since that depends on
    // the direction as well as on the submitting state.
    setSubmitting(m_submitting);
    rebuildChips();
}

// Builds the chips for the current direction and marks the one in m_selectedReason. Turning a chip
// on replaces the text in the reason box with its reason; turning it off empties the box. The
// chips are then rebuilt to show the new choice. Typing in the box does not alter
// m_selectedReason, and the box's text, not the chip, is what gets submitted.
void DamageSpoilageForm::rebuildChips()
{
    const QStringList &reasons =
        m_increase ? ManualStockReason::formIncreaseReasons() : ManualStockReason::formDecreaseReasons();
    m_chips = StockFormParts::reasonChips(m_chipHolder, reasons, !m_increase, m_selectedReason,
                                          [this](const QString &reason, bool on) {
                                              m_selectedReason = on ? std::optional<QString>(reason) : std::nullopt;
                                              m_reason->setPlainText(on ? reason : QString());
                                              rebuildChips();
                                          });
}

void DamageSpoilageForm::_linkToProductImage()
{
    if (!m_selected || m_selected->imageUrls.isEmpty()) {
        showSnackBar(this, StockImageLinkSection::kNoPictures, ToastKind::warning, kNoticeFor);
        return;
    }
    // The first picture in the product's list is the one linked; the check above guarantees there
    // is one.
    m_linkedImage = m_selected->imageUrls.first();
    m_image->show(m_linkedImage);
}

void DamageSpoilageForm::_removeImageLink()
{
    m_linkedImage.reset();
    m_image->show(m_linkedImage);
}

// Replaces the whole error set, so a field that has become valid loses its old message. The set is
// also kept in m_errors, so that run can add a quantity error to it after the service answers.
void DamageSpoilageForm::showErrors(const Errors &errors)
{
    m_errors = errors;
    StockFormParts::setError(m_productError, errors.product);
    StockFormParts::setError(m_quantityError, errors.quantity);
    StockFormParts::setError(m_unitCostError, errors.unitCost);
    StockFormParts::setError(m_reasonError, errors.reason);
}

// Locks both buttons during a run, so the form can be neither sent again nor cancelled with them,
// and shows "…" as the submit caption. Passing false restores the buttons and the caption for the
// current direction.
void DamageSpoilageForm::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_submit->setEnabled(!submitting);
    m_cancel->setEnabled(!submitting);
    m_submit->setText(submitting ? u"…"_s : m_increase ? u"إضافة المخزون"_s : u"تسجيل التلف"_s);
}

void DamageSpoilageForm::keyPressEvent(QKeyEvent *event)
{
    // A recording under way finishes before the form can go.
    if (m_submitting && event->key() == Qt::Key_Escape)
        return;
    KitDialog::keyPressEvent(event);
}

// Checks every input before returning, so the user sees all the problems at once. A request is
// built only when no error is set.
void DamageSpoilageForm::_submitForm()
{
    // A run going, or one that already recorded and closed, takes no second press.
    if (m_submitting || m_recorded)
        return;
    Errors errors;
    // Both conditions are needed: m_selected can still hold a product that has left the catalogue,
    // in which case fillProducts has set the index to -1. It also guards the use of m_selected
    // further down.
    const bool chosen = m_selected && m_products->currentIndex() >= 0;
    if (!chosen)
        errors.product = kChooseProduct;
    bool ok = false;
    const QString quantityText = m_quantity->text().trimmed();
    // Whole numbers above zero pass: "12" gives 12, while "2.5", "0", "-3" and a number too large
    // for int are refused.
    const int quantity = quantityText.toInt(&ok);
    if (quantityText.isEmpty())
        errors.quantity = u"اكتب الكمية"_s;
    else if (!ok || quantity <= 0)
        errors.quantity = u"اكتب كمية صحيحة"_s;
    // Stays empty for a decrease, so the request carries no unit cost then. For an increase it is
    // filled only by a number above zero, such as 12.5.
    std::optional<double> cost;
    if (m_increase) {
        bool costOk = false;
        const double value = m_unitCost->text().trimmed().toDouble(&costOk);
        if (m_unitCost->text().trimmed().isEmpty())
            errors.unitCost = u"اكتب سعر التكلفة للوحدة"_s;
        else if (!costOk || value <= 0)
            errors.unitCost = u"اكتب سعر صحيح"_s;
        else
            cost = value;
    }
    const QString reason = m_reason->toPlainText().trimmed();
    if (reason.isEmpty())
        errors.reason = u"اكتب السبب"_s;
    // Shown before the early return, so a clean pass also clears the messages left by the previous
    // attempt.
    showErrors(errors);
    if (errors.any())
        return;
    // Without the service nothing can be recorded; the form stays open with its inputs intact.
    if (!m_services.change) {
        showSnackBar(this, kFailed, ToastKind::error, kNoticeFor);
        return;
    }
    ManualStockChange::Request request;
    request.direction = m_increase ? ManualStockDirection::increase : ManualStockDirection::decrease;
    request.productId = m_selected->id.value_or(QString());
    request.quantity = quantity;
    request.unitCost = cost;
    request.reason = reason;
    // Set before the coroutine starts, so another press is turned away by the check at the top.
    setSubmitting(true);
    startDetached(run(QPointer<DamageSpoilageForm>(this), std::move(request)), u"damage form submit"_s);
}

// Static and given a QPointer because the form may be destroyed while the request is pending. The
// request is taken by value, so it lives in the coroutine and is still readable after the await.
// The service pointer is read from the form before the first suspension.
QCoro::Task<void> DamageSpoilageForm::run(QPointer<DamageSpoilageForm> self, ManualStockChange::Request request)
{
    using Kind = ManualStockChange::Outcome::Kind;
    ManualStockChange *change = self->m_services.change;
    std::optional<ManualStockChange::Outcome> outcome;
    // A standard exception is logged and leaves outcome empty, which is reported below as a
    // general failure.
    try {
        outcome = co_await change->submit(request);
    } catch (const std::exception &e) {
        qCWarning(lcDamageForm) << "movement failed:" << e.what();
    }
    // If the form was destroyed during the wait, there is nothing left to update, and neither
    // toast nor signal follows.
    if (!self)
        co_return;
    self->setSubmitting(false);
    // The success toast needs a widget that stays visible after accept closes the form, so the
    // parent is used when there is one. Failure toasts appear on the form itself, which stays
    // open.
    QWidget *over = self->parentWidget() ? self->parentWidget() : self.data();
    const bool increase = request.direction == ManualStockDirection::increase;
    bool recorded = false;
    if (!outcome) {
        showSnackBar(self, kFailed, ToastKind::error, kNoticeFor);
    } else if (outcome->kind == Kind::overStock) {
        // Only the quantity message is added to the current errors. It is built from the stock the
        // service reported, and the form stays open so that the quantity can be corrected.
        Errors errors = self->m_errors;
        errors.quantity = ManualStockChange::overStockMessage(outcome->stock);
        self->showErrors(errors);
    } else if (outcome->kind == Kind::recorded) {
        recorded = true;
        // setSubmitting(false) has already enabled the buttons again, so this flag is what makes
        // _submitForm ignore a press from here on.
        self->m_recorded = true;
        self->accept();
        showSnackBar(over, increase ? u"✅ انضاف المخزون"_s : u"✅ انتسجّل التلف"_s, ToastKind::success, kNoticeFor);
    } else {
        showSnackBar(self, kNotRecorded, ToastKind::error, kNoticeFor);
    }
    // stockChanged goes out only for a recorded movement, ahead of submitFinished, which follows
    // success and failure alike and carries the result.
    if (recorded)
        Q_EMIT self->stockChanged(request.productId);
    Q_EMIT self->submitFinished(recorded);
}

} // namespace norvale
