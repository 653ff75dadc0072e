/*
 * Builds the dialog that collects one discount request for a set of products and hands it to a
 * callback. The constructor lays out the widgets and connects the removal box and the percentage
 * field to refresh(), which redraws what depends on them. A quick chip only writes its text into
 * the percentage field, so chips and typing take the same path. submit() reads the widgets, builds
 * the request, closes the dialog and then calls the callback. The product count serves the title
 * alone; which products are meant stays with the caller.
 */
#include "features/discounts/presentation/product_discount_dialog.h"

#include "shared/utils/number_text.h"
#include "shared/widgets/app_toast.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The orange deep enough for white text on it and for text on its pale chips (4.5:1).
const QString kOrange = u"#B45309"_s;
const QString kRed = u"#F44336"_s;

QString chipStyle(bool highlighted)
{
    return highlighted ? u"QPushButton { background:#B45309; color:white; font-weight:bold; border-radius:14px;"
                         " padding:4px 12px; }"_s
                       : u"QPushButton { background:#FFF3E0; color:#B45309; border-radius:14px; padding:4px 12px; }"_s;
}

} // namespace

// The main button starts without text and the chips without a style, so the refresh() at the end
// must come after all the widgets exist. It draws the starting state: box unticked, field empty,
// no chip highlighted.
ProductDiscountDialog::ProductDiscountDialog(int selectedCount,
                                             std::function<void(const ProductDiscountRequest &)> onApply,
                                             QWidget *snackBarContext, QWidget *parent)
    : KitDialog(parent), m_onApply(std::move(onApply)), m_snackBarContext(snackBarContext)
{
    setObjectName(u"productDiscountDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(u"تطبيق خصم على "_s + QString::number(selectedCount) + u" منتج"_s);
    auto *column = new QVBoxLayout(this);

    auto *title = new QLabel(windowTitle(), this);
    title->setObjectName(u"productDiscountDialogTitle"_s);
    title->setStyleSheet(u"font-size:18px; font-weight:bold;"_s);
    column->addWidget(title);

    m_remove = new QCheckBox(u"إلغاء الخصم الحالي"_s, this);
    m_remove->setObjectName(u"removeDiscountBox"_s);
    column->addWidget(m_remove);
    m_removeLine = new QLabel(u"إزالة أي خصم موجود على المنتجات المحددة"_s, this);
    m_removeLine->setWordWrap(true);
    column->addWidget(m_removeLine);

    // One container holds the inputs that have no meaning for a removal, so refresh() can hide
    // them with a single call.
    m_inputs = new QWidget(this);
    auto *inputs = new QVBoxLayout(m_inputs);
    inputs->setContentsMargins(0, 0, 0, 0);
    inputs->addWidget(new QLabel(u"نسبة الخصم %"_s, m_inputs));
    auto *percentRow = new QHBoxLayout;
    m_percentage = new QLineEdit(m_inputs);
    m_percentage->setObjectName(u"discountPercentageField"_s);
    m_percentage->setPlaceholderText(u"25"_s);
    m_percentage->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Digits, an optional point and at most two decimals; anything else is never typed in.
    m_percentage->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d+\\.?\\d{0,2}"_s), m_percentage));
    percentRow->addWidget(m_percentage, 1);
    percentRow->addWidget(new QLabel(u"%"_s, m_inputs));
    inputs->addLayout(percentRow);

    inputs->addWidget(new QLabel(u"اختيار سريع:"_s, m_inputs));
    auto *chips = new QHBoxLayout;
    for (double value : kQuickPercentages) {
        auto *chip = new QPushButton(QString::number(static_cast<int>(value)) + u"%"_s, m_inputs);
        chip->setObjectName(u"quickChip"_s);
        // The property and the click handler use the same number_text::shortest() call, so the
        // stored text equals what a click puts in the field. highlightedChip() relies on that
        // equality.
        chip->setProperty("percentText", number_text::shortest(value));
        connect(chip, &QPushButton::clicked, this, [this, value] { m_percentage->setText(number_text::shortest(value)); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch();
    inputs->addLayout(chips);

    inputs->addWidget(new QLabel(u"سبب الخصم (اختياري)"_s, m_inputs));
    m_reason = new QLineEdit(m_inputs);
    m_reason->setObjectName(u"discountReasonField"_s);
    m_reason->setPlaceholderText(u"مثال: عيد، تخفيضات، تصفية، عرض خاص"_s);
    m_reason->setMaxLength(100);
    inputs->addWidget(m_reason);

    m_onlineOnly = new QCheckBox(u"خصم المتجر الإلكتروني فقط"_s, m_inputs);
    m_onlineOnly->setObjectName(u"onlineOnlyBox"_s);
    inputs->addWidget(m_onlineOnly);
    auto *onlineLine = new QLabel(u"الخصم يظهر في المتجر الإلكتروني فقط، لا يطبق في نقطة البيع"_s, m_inputs);
    onlineLine->setWordWrap(true);
    onlineLine->setStyleSheet(u"color:#757575; font-size:12px;"_s);
    inputs->addWidget(onlineLine);
    column->addWidget(m_inputs);

    auto *buttons = new QHBoxLayout;
    m_back = new QPushButton(u"ارجع"_s, this);
    m_back->setObjectName(u"discountBackButton"_s);
    m_main = new QPushButton(this);
    m_main->setObjectName(u"discountMainButton"_s);
    // As the default button, it also answers Enter typed in a field, which then goes through
    // submit() like a click.
    m_main->setDefault(true);
    buttons->addStretch();
    // Centred in the row: a row of fixed-height buttons is as tall as the lowest of them.
    buttons->addWidget(m_back, 0, Qt::AlignVCenter);
    buttons->addWidget(m_main, 0, Qt::AlignVCenter);
    column->addLayout(buttons);

    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_main, &QPushButton::clicked, this, &ProductDiscountDialog::submit);
    connect(m_remove, &QCheckBox::toggled, this, &ProductDiscountDialog::refresh);
    connect(m_percentage, &QLineEdit::textChanged, this, &ProductDiscountDialog::refresh);
    refresh();
}

// Compares text, not numbers: once "25" in the field grows to "25.5", no chip matches.
QPushButton *ProductDiscountDialog::highlightedChip() const
{
    for (QPushButton *chip : m_chips) {
        if (chip->property("percentText").toString() == m_percentage->text())
            return chip;
    }
    return nullptr;
}

// Derives the look from the removal box and the percentage text alone, so it can run after either
// changes. The inputs are hidden, not cleared: unticking the box brings back what was typed.
void ProductDiscountDialog::refresh()
{
    const bool removing = m_remove->isChecked();
    m_inputs->setVisible(!removing);
    m_removeLine->setStyleSheet(removing ? u"color:#F44336;"_s : u"color:#757575;"_s);
    m_main->setText(removing ? u"إلغاء الخصم"_s : u"تطبيق الخصم"_s);
    m_main->setStyleSheet(u"QPushButton { background:%1; color:white; padding:8px 18px; border-radius:8px; }"_s.arg(
        removing ? kRed : kOrange));
    const QPushButton *highlighted = highlightedChip();
    for (QPushButton *chip : std::as_const(m_chips))
        chip->setStyleSheet(chipStyle(chip == highlighted));
}

void ProductDiscountDialog::submit()
{
    ProductDiscountRequest request;
    // With the box ticked the request keeps its defaults, so a percentage still sitting in the
    // hidden field is not read and the empty optional means removal.
    if (!m_remove->isChecked()) {
        bool read = false;
        const double percentage = m_percentage->text().toDouble(&read);
        // The validator limits the form, not the range: "0" and "100.01" can both be typed and are
        // refused here, while "100" passes. An empty field fails the conversion and is refused
        // too.
        if (!read || !(percentage > 0 && percentage <= 100)) {
            showSnackBar(m_snackBarContext ? m_snackBarContext : this, kInvalidPercentage, ToastKind::error,
                         std::chrono::milliseconds(4000));
            return;
        }
        request.percentage = percentage;
        // A reason of blanks only counts as none and leaves the optional empty.
        const QString reason = m_reason->text().trimmed();
        if (!reason.isEmpty())
            request.reason = reason;
        request.onlineOnly = m_onlineOnly->isChecked();
    }
    // The dialog closes first; the write's outcome is the screen's to tell.
    accept();
    // Qt defers the deletion requested by WA_DeleteOnClose to the event loop, so the callback
    // member can still be read after accept().
    if (m_onApply)
        m_onApply(request);
}

} // namespace norvale
