#include "features/ai_assistant/presentation/invoice_review_screen.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "features/ai_assistant/domain/amount_format.h"
#include "shared/widgets/segmented_control.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInvoiceReview, "norvale.assistant.review")

namespace norvale {

namespace {

QLineEdit *field(const QString &text, QWidget *parent, bool numeric = false)
{
    auto *edit = new QLineEdit(text, parent);
    // Fields share a narrow window's width instead of pushing the page sideways.
    edit->setMinimumWidth(36);
    if (numeric) {
        // Amounts take digits and the point only, written left to right.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9.]*"_s), edit));
        edit->setLayoutDirection(Qt::LeftToRight);
        edit->setAlignment(Qt::AlignCenter);
    }
    return edit;
}

QWidget *labelled(const QString &label, QWidget *control, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *caption = new QLabel(label, box);
    caption->setStyleSheet(u"color: #666; font-size: 11px;"_s);
    layout->addWidget(caption);
    layout->addWidget(control);
    return box;
}

QWidget *segRow(const QString &label, SegmentedControl *control, QWidget *parent)
{
    // The label above its options: a phone-wide page keeps every option whole.
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(new QLabel(label + u": "_s, row));
    layout->addWidget(control);
    return row;
}

double numberOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

bool wholeAboveZero(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value > 0;
}

} // namespace

// ---- the row card ----

RowCard::RowCard(invoice_review::Row &row, QString currencyLabel, QWidget *parent) : QWidget(parent), m_row(row)
{
    setObjectName(u"invoiceRowCard"_s);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#invoiceRowCard { background: white; border: 1px solid %1; border-radius: 10px; }"_s.arg(
        row.item.uncertain ? u"#e6a23c"_s : u"#dddddd"_s));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);

    auto *top = new QHBoxLayout;
    m_selected = new QCheckBox(this);
    m_selected->setChecked(row.selected);
    m_name = field(row.nameCtrl, this);
    m_name->setObjectName(u"rowName"_s);
    top->addWidget(m_selected);
    top->addWidget(m_name, 1);
    layout->addLayout(top);
    if (row.item.uncertain) {
        auto *warning = new QLabel(u"⚠️ السطر مو واضح بالصورة — تأكد منه"_s, this);
        warning->setStyleSheet(u"color: #b26a00;"_s);
        layout->addWidget(warning);
    }

    m_fields = new QWidget(this);
    auto *grid = new QGridLayout(m_fields);
    grid->setContentsMargins(0, 0, 0, 0);
    m_qty = field(row.qtyCtrl, m_fields, true);
    m_qty->setObjectName(u"rowQty"_s);
    m_unit = field(row.unitCtrl, m_fields);
    m_cost = field(row.costCtrl, m_fields, true);
    m_cost->setObjectName(u"rowCost"_s);
    m_retail = field(row.retailCtrl, m_fields, true);
    m_retail->setObjectName(u"rowRetail"_s);
    grid->addWidget(labelled(u"الكمية"_s, m_qty, m_fields), 0, 0);
    grid->addWidget(labelled(u"الوحدة"_s, m_unit, m_fields), 0, 1);
    grid->addWidget(labelled(u"الكلفة ("_s + currencyLabel + u')', m_cost, m_fields), 0, 2);
    grid->addWidget(labelled(u"سعر البيع (د.ع)"_s, m_retail, m_fields), 0, 3);
    m_qtyHint = new QLabel(kQuantityHint, m_fields);
    m_qtyHint->setObjectName(u"rowQtyHint"_s);
    m_qtyHint->setStyleSheet(u"color: #d32f2f; font-size: 11px;"_s);
    grid->addWidget(m_qtyHint, 1, 0, 1, 4);
    layout->addWidget(m_fields);

    auto *status = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(u"rowStatus"_s);
    m_status->setWordWrap(true);
    m_linkButton = new QPushButton(kLink, this);
    m_linkButton->setObjectName(u"rowLink"_s);
    status->addWidget(m_status, 1);
    status->addWidget(m_linkButton);
    layout->addLayout(status);

    const auto bind = [this](QLineEdit *edit, QString invoice_review::Row::*member) {
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString &text) {
            m_row.*member = text;
            refresh();
            Q_EMIT changed();
        });
    };
    bind(m_name, &invoice_review::Row::nameCtrl);
    bind(m_qty, &invoice_review::Row::qtyCtrl);
    bind(m_unit, &invoice_review::Row::unitCtrl);
    bind(m_cost, &invoice_review::Row::costCtrl);
    bind(m_retail, &invoice_review::Row::retailCtrl);
    // A price typed by the owner is never overwritten by a suggestion.
    connect(m_retail, &QLineEdit::textEdited, this, [this] { m_row.retailEdited = true; });
    connect(m_selected, &QCheckBox::toggled, this, [this](bool on) {
        m_row.selected = on;
        refresh();
        Q_EMIT changed();
    });
    connect(m_linkButton, &QPushButton::clicked, this, [this] {
        if (!m_row.product)
            return;
        m_row.linked = true;
        m_row.fuzzy = false;
        refresh();
        Q_EMIT changed();
    });
    refresh();
}

void RowCard::refresh()
{
    m_fields->setEnabled(m_row.selected);
    m_name->setEnabled(m_row.selected);
    setGraphicsEffect(nullptr);
    setStyleSheet(styleSheet());
    m_qtyHint->setVisible(m_row.selected && !wholeAboveZero(m_row.qtyCtrl));
    m_qty->setStyleSheet(m_qtyHint->isVisible() ? u"border: 1px solid #d32f2f;"_s : QString());
    if (m_row.product && m_row.linked) {
        m_status->setText(u"✓ يضيف مخزون للمنتج: "_s + m_row.product->name + u" (المخزون "_s
                          + QString::number(m_row.product->stock) + u')');
        m_status->setStyleSheet(u"color: #2e7d32;"_s);
        m_linkButton->hide();
    } else if (m_row.product) {
        m_status->setText(kProposed + u": "_s + m_row.product->name);
        m_status->setStyleSheet(u"background: #fff4e0; color: #8a5a00; padding: 4px; border-radius: 6px;"_s);
        m_linkButton->show();
    } else {
        m_status->setText(u"🆕 منتج جديد"_s);
        m_status->setStyleSheet(u"color: #1565c0;"_s);
        m_linkButton->hide();
    }
    m_linkButton->setEnabled(m_row.selected);
}

// ---- the page ----

InvoiceReviewScreen::InvoiceReviewScreen(Services services, ParsedInvoice invoice, std::optional<QString> imageUrl,
                                         QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_invoice(std::move(invoice)), m_imageUrl(std::move(imageUrl)),
      m_review(m_invoice, m_services.primaryCurrency.isEmpty() ? u"IQD"_s : m_services.primaryCurrency,
               m_services.exchangeRate,
               m_services.newSaveKey ? m_services.newSaveKey() : QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(kTitle);
    m_needCurrencyConfirm = m_invoice.needsCurrencyConfirm();
    m_isCredit = m_invoice.isCredit;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget(scroll);
    auto *centre = new QHBoxLayout(page);
    auto *column = new QWidget(page);
    column->setMaximumWidth(680);
    auto *list = new QVBoxLayout(column);
    centre->addStretch();
    centre->addWidget(column, 1);
    centre->addStretch();
    list->addWidget(buildHeader());
    auto *hint = new QLabel(kHint, column);
    hint->setWordWrap(true);
    hint->setStyleSheet(u"color: #555;"_s);
    list->addWidget(hint);
    for (invoice_review::Row &row : m_review.rows) {
        auto *card = new RowCard(row, curLabel(), column);
        connect(card, &RowCard::changed, this, &InvoiceReviewScreen::refresh);
        m_cards.append(card);
        list->addWidget(card);
    }
    list->addStretch();
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);
    outer->addWidget(buildBottomBar());
    matchOnce();
    refresh();
}

// An amount of the invoice's currency: whole dinars, or dollars with their cents.
static QString amountIn(double amount, const QString &currency)
{
    if (currency == u"USD"_s)
        return QString::number(std::round(amount * 100) / 100, 'f', 2);
    return fmtPrice(amount);
}

QString InvoiceReviewScreen::curLabel() const
{
    return m_review.invoiceCurrency == u"USD"_s ? u"$"_s : u"د.ع"_s;
}

double InvoiceReviewScreen::number(const QLineEdit *edit) const
{
    return edit ? numberOf(edit->text()) : 0;
}

void InvoiceReviewScreen::matchOnce()
{
    if (m_review.matchingDone() || !m_services.products)
        return;
    m_review._applyMatching(m_services.products());
    for (RowCard *card : std::as_const(m_cards))
        card->refresh();
}

QWidget *InvoiceReviewScreen::buildHeader()
{
    auto *card = new QWidget(this);
    card->setObjectName(u"invoiceHeader"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(u"#invoiceHeader { background: white; border: 1px solid #dddddd; border-radius: 12px; }"_s);
    auto *layout = new QVBoxLayout(card);

    m_currencyQuestion = new QWidget(card);
    auto *question = new QVBoxLayout(m_currencyQuestion);
    question->setContentsMargins(0, 0, 0, 0);
    for (const QString &text : {u"⚠️ ما عرفت العملة بالتأكيد — هاي الفاتورة بالدولار لو بالدينار؟"_s,
                                u"مهم تتأكد — الأرقام تنقرأ غير حسب العملة."_s}) {
        auto *label = new QLabel(text, m_currencyQuestion);
        label->setWordWrap(true);
        question->addWidget(label);
    }
    auto *answers = new QHBoxLayout;
    auto *usd = new QPushButton(u"دولار (USD)"_s, m_currencyQuestion);
    auto *iqd = new QPushButton(u"دينار (IQD)"_s, m_currencyQuestion);
    answers->addWidget(usd);
    answers->addWidget(iqd);
    question->addLayout(answers);
    connect(usd, &QPushButton::clicked, this, [this] { answerCurrency(u"USD"_s); });
    connect(iqd, &QPushButton::clicked, this, [this] { answerCurrency(u"IQD"_s); });
    layout->addWidget(m_currencyQuestion);

    m_supplier = field(m_invoice.supplierName.value_or(QString()), card);
    m_supplier->setPlaceholderText(u"اسم المورّد الجديد"_s);
    layout->addWidget(labelled(u"المورّد"_s, m_supplier, card));

    auto *line = new QHBoxLayout;
    m_invoiceNo = field(m_invoice.invoiceNumber.value_or(QString()), card);
    m_date = field(m_invoice.date.value_or(QString()), card);
    m_currencyBox = new QPushButton(card);
    m_currencyBox->setObjectName(u"currencyBox"_s);
    connect(m_currencyBox, &QPushButton::clicked, this, &InvoiceReviewScreen::toggleCurrency);
    line->addWidget(labelled(u"رقم الفاتورة"_s, m_invoiceNo, card));
    line->addWidget(labelled(u"التاريخ"_s, m_date, card));
    line->addWidget(labelled(u"عملة الفاتورة"_s, m_currencyBox, card));
    layout->addLayout(line);

    m_rateRow = new QWidget(card);
    auto *rate = new QHBoxLayout(m_rateRow);
    rate->setContentsMargins(0, 0, 0, 0);
    auto *rateLabel = new QLabel(u"سعر صرف الدولار للدينار — الكلفة تتحوّل وتُخزن بالدينار:"_s, m_rateRow);
    rateLabel->setWordWrap(true);
    m_rate = field(m_review.rateCtrl, m_rateRow, true);
    m_rate->setObjectName(u"rateField"_s);
    m_rate->setFixedWidth(86);
    QFont bold = m_rate->font();
    bold.setBold(true);
    m_rate->setFont(bold);
    rate->addWidget(rateLabel, 1);
    rate->addWidget(m_rate);
    connect(m_rate, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_review.rateCtrl = text;
        refresh();
    });
    layout->addWidget(m_rateRow);

    m_entryKind = new SegmentedControl(card);
    m_entryKind->addSegment(u"شراء جديد"_s);
    m_entryKind->addSegment(u"رصيد افتتاحي (بضاعة موجودة)"_s);
    connect(m_entryKind, &SegmentedControl::currentIndexChanged, this, [this](int i) { setOpeningStock(i == 1); });
    layout->addWidget(segRow(u"نوع الإدخال"_s, m_entryKind, card));
    m_openingNote = new QLabel(u"بضاعة موجودة لديك مسبقاً — تُضاف للمخزون فقط، بلا نقد أو دين أو مورّد."_s, card);
    m_openingNote->setWordWrap(true);
    layout->addWidget(m_openingNote);

    m_purchasePart = new QWidget(card);
    auto *purchase = new QVBoxLayout(m_purchasePart);
    purchase->setContentsMargins(0, 0, 0, 0);
    m_payment = new SegmentedControl(m_purchasePart);
    m_payment->addSegment(u"آجل (دين)"_s);
    m_payment->addSegment(u"نقد"_s);
    m_payment->setCurrentIndex(m_isCredit ? 0 : 1);
    connect(m_payment, &SegmentedControl::currentIndexChanged, this, [this](int i) { setCredit(i == 0); });
    purchase->addWidget(segRow(u"نوع الدفع"_s, m_payment, m_purchasePart));
    m_receipt = new SegmentedControl(m_purchasePart);
    m_receipt->addSegment(u"الكل مستلم"_s);
    m_receipt->addSegment(u"طلبية فقط"_s);
    connect(m_receipt, &SegmentedControl::currentIndexChanged, this, [this](int i) { setAllReceived(i == 0); });
    purchase->addWidget(segRow(u"حالة الاستلام"_s, m_receipt, m_purchasePart));

    auto *amounts = new QHBoxLayout;
    m_total = field(m_invoice.total ? invoice_review::_numStr(*m_invoice.total) : QString(), m_purchasePart, true);
    m_total->setObjectName(u"totalField"_s);
    m_tax = field(m_invoice.tax ? invoice_review::_numStr(*m_invoice.tax) : QString(), m_purchasePart, true);
    m_tax->setObjectName(u"taxField"_s);
    m_paid = field(u"0"_s, m_purchasePart, true);
    m_paid->setObjectName(u"paidField"_s);
    auto *totalBox = labelled(QString(), m_total, m_purchasePart);
    m_totalLabel = totalBox->findChild<QLabel *>();
    amounts->addWidget(totalBox);
    amounts->addWidget(labelled(u"الضريبة"_s, m_tax, m_purchasePart));
    m_paidBox = labelled(u"المدفوع الآن"_s, m_paid, m_purchasePart);
    amounts->addWidget(m_paidBox);
    purchase->addLayout(amounts);
    m_check = new QLabel(m_purchasePart);
    m_check->setObjectName(u"checkLine"_s);
    m_check->setWordWrap(true);
    purchase->addWidget(m_check);
    m_due = new QLabel(m_purchasePart);
    m_due->setObjectName(u"dueLine"_s);
    purchase->addWidget(m_due);
    for (QLineEdit *edit : {m_total, m_tax, m_paid})
        connect(edit, &QLineEdit::textEdited, this, &InvoiceReviewScreen::refresh);

    m_supplierCheck = new QCheckBox(u"احفظ المورّد (يضيف/يربط مورّد بمتجرك)"_s, m_purchasePart);
    m_supplierCheck->setChecked(true);
    connect(m_supplierCheck, &QCheckBox::clicked, this, [this](bool on) { setSaveSupplier(on); });
    m_orderCheck = new QCheckBox(m_purchasePart);
    m_orderCheck->setChecked(true);
    connect(m_orderCheck, &QCheckBox::clicked, this, [this](bool on) { setRecordPurchaseOrder(on); });
    purchase->addWidget(m_supplierCheck);
    purchase->addWidget(m_orderCheck);
    layout->addWidget(m_purchasePart);
    return card;
}

QWidget *InvoiceReviewScreen::buildBottomBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"invoiceBottomBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(u"#invoiceBottomBar { background: white; border-top: 1px solid #dddddd; }"_s);
    auto *layout = new QVBoxLayout(bar);
    layout->setContentsMargins(12, 8, 12, 10);
    m_summary = new QLabel(bar);
    m_summary->setObjectName(u"summaryLine"_s);
    m_error = new QLabel(bar);
    m_error->setObjectName(u"saveError"_s);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(u"color: #d32f2f;"_s);
    m_error->hide();
    auto *buttons = new QHBoxLayout;
    m_saveButton = new QPushButton(bar);
    m_saveButton->setObjectName(u"saveButton"_s);
    m_saveButton->setMinimumHeight(46);
    m_cancelButton = new QPushButton(u"إلغاء"_s, bar);
    m_cancelButton->setMinimumHeight(46);
    buttons->addWidget(m_saveButton, 2);
    buttons->addWidget(m_cancelButton, 1);
    layout->addWidget(m_summary);
    layout->addWidget(m_error);
    layout->addLayout(buttons);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { startDetached(_save(), u"invoice review save"_s); });
    connect(m_cancelButton, &QPushButton::clicked, this, &InvoiceReviewScreen::closed);
    return bar;
}

int InvoiceReviewScreen::selectedCount() const
{
    int n = 0;
    for (const invoice_review::Row &row : m_review.rows)
        n += row.selected ? 1 : 0;
    return n;
}

bool InvoiceReviewScreen::rateRowShown() const
{
    return m_review.invoiceCurrency != m_review.primaryCurrency;
}

QString InvoiceReviewScreen::summaryLine() const
{
    QStringList parts;
    parts.append(m_saveSupplier ? u"✓ مورّد"_s : u"✗ بدون مورّد"_s);
    parts.append(u"✓ "_s + QString::number(selectedCount()) + u" منتج"_s);
    if (m_saveSupplier)
        parts.append(m_recordPurchaseOrder ? u"✓ أمر شراء + دين"_s : u"✗ بدون أمر شراء"_s);
    return u"سيُحفظ: "_s + parts.join(u" · "_s);
}

QString InvoiceReviewScreen::saveButtonText() const
{
    const QString n = QString::number(selectedCount());
    if (m_saveSupplier && m_recordPurchaseOrder)
        return u"حفظ المورّد + أمر شراء + "_s + n + u" منتج"_s;
    if (m_saveSupplier)
        return u"حفظ المورّد + "_s + n + u" منتج"_s;
    return u"حفظ "_s + n + u" منتج (بدون مورّد)"_s;
}

double InvoiceReviewScreen::orderTotal() const
{
    const double all = m_review.linesValue();
    double ticked = 0;
    for (const invoice_review::Row &row : m_review.rows) {
        if (row.selected)
            ticked += numberOf(row.qtyCtrl) * numberOf(row.costCtrl);
    }
    const double tax = number(m_tax);
    return all > 0 ? ticked * (1 + tax / all) : ticked;
}

QString InvoiceReviewScreen::dueLine() const
{
    const double due = orderTotal() - number(m_paid);
    if (due < -0.005)
        return kOverpaid;
    return u"المتبقّي ديْناً على متجرك للمورّد: "_s + amountIn(std::max(0.0, due), m_review.invoiceCurrency) + u' '
           + curLabel();
}

QString InvoiceReviewScreen::checkLine() const
{
    const double lines = m_review.linesValue();
    const double tax = number(m_tax);
    const QString &c = m_review.invoiceCurrency;
    return u"مجموع الأسطر "_s + amountIn(lines, c) + u" + الضريبة "_s + amountIn(tax, c) + u" = "_s
           + amountIn(lines + tax, c) + u" — إجمالي الفاتورة "_s
           + (m_total->text().trimmed().isEmpty() ? u"—"_s : amountIn(number(m_total), c));
}

bool InvoiceReviewScreen::checkLineAgrees() const
{
    const double scale = m_review.invoiceCurrency == u"USD"_s ? 100.0 : 1.0;
    return !m_total->text().trimmed().isEmpty()
           && std::llround((m_review.linesValue() + number(m_tax)) * scale) == std::llround(number(m_total) * scale);
}

QString InvoiceReviewScreen::errorText() const
{
    return m_error->isVisible() ? m_error->text() : QString();
}

void InvoiceReviewScreen::answerCurrency(const QString &currency)
{
    m_review.invoiceCurrency = currency;
    m_needCurrencyConfirm = false;
    refresh();
}

void InvoiceReviewScreen::toggleCurrency()
{
    m_review.invoiceCurrency = m_review.invoiceCurrency == u"USD"_s ? u"IQD"_s : u"USD"_s;
    refresh();
}

void InvoiceReviewScreen::setOpeningStock(bool opening)
{
    m_openingStock = opening;
    m_saveSupplier = !opening;
    m_recordPurchaseOrder = !opening;
    if (m_entryKind->currentIndex() != (opening ? 1 : 0))
        m_entryKind->setCurrentIndex(opening ? 1 : 0);
    refresh();
}

void InvoiceReviewScreen::setCredit(bool credit)
{
    m_isCredit = credit;
    if (m_payment->currentIndex() != (credit ? 0 : 1))
        m_payment->setCurrentIndex(credit ? 0 : 1);
    refresh();
}

void InvoiceReviewScreen::setAllReceived(bool all)
{
    m_allReceived = all;
    if (m_receipt->currentIndex() != (all ? 0 : 1))
        m_receipt->setCurrentIndex(all ? 0 : 1);
    refresh();
}

void InvoiceReviewScreen::setSaveSupplier(bool on)
{
    m_saveSupplier = on;
    // No order without a supplier; switching the supplier on again leaves the order to be ticked.
    if (!on)
        m_recordPurchaseOrder = false;
    refresh();
}

void InvoiceReviewScreen::setRecordPurchaseOrder(bool on)
{
    if (!m_saveSupplier)
        return;
    m_recordPurchaseOrder = on;
    refresh();
}

void InvoiceReviewScreen::refresh()
{
    m_currencyQuestion->setVisible(m_needCurrencyConfirm);
    m_currencyBox->setText((m_review.invoiceCurrency == u"USD"_s ? u"دولار (USD)"_s : u"دينار (IQD)"_s) + u" ⇄"_s);
    m_rateRow->setVisible(rateRowShown());
    m_openingNote->setVisible(m_openingStock);
    m_purchasePart->setVisible(!m_openingStock);
    m_totalLabel->setText(u"الإجمالي ("_s + curLabel() + u')');
    m_paidBox->setVisible(m_isCredit);
    m_due->setVisible(m_isCredit);
    m_due->setText(dueLine());
    m_due->setStyleSheet(dueLine() == kOverpaid ? u"color: #d32f2f;"_s : QString());
    m_check->setText(checkLine());
    m_check->setStyleSheet(checkLineAgrees() ? u"color: #2e7d32;"_s : u"color: #d32f2f;"_s);
    m_supplierCheck->setChecked(m_saveSupplier);
    m_orderCheck->setChecked(m_recordPurchaseOrder);
    m_orderCheck->setEnabled(m_saveSupplier);
    m_orderCheck->setText(m_saveSupplier ? u"سجّل أمر شراء (PO) واربط الدين بالمورّد"_s
                                         : u"سجّل أمر شراء (PO) — يحتاج المورّد مفعّل"_s);
    m_summary->setText(summaryLine());
    m_saveButton->setText(m_saving ? u"جارٍ الحفظ…"_s : saveButtonText());
    m_saveButton->setEnabled(!m_saving && selectedCount() > 0);
    m_cancelButton->setEnabled(!m_saving);
}

void InvoiceReviewScreen::showError(const QString &message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

QCoro::Task<void> InvoiceReviewScreen::_save()
{
    if (m_saving || selectedCount() == 0)
        co_return;
    showError({});
    if (rateRowShown() && !(m_review._rate() > 0)) {
        showError(kNeedRate);
        co_return;
    }
    if (m_saveSupplier && m_isCredit && dueLine() == kOverpaid) {
        showError(kOverpaid);
        co_return;
    }
    m_saving = true;
    refresh();
    QPointer<InvoiceReviewScreen> alive(this);

    const QList<InvoiceSaveRow> rows = m_review.selectedSaveRows();
    std::optional<InvoicePurchaseContext> context;
    const QString supplierName = m_supplier->text().trimmed();
    if (m_saveSupplier) {
        InvoicePurchaseContext c;
        c.supplierName = supplierName;
        const QString invoiceNo = m_invoiceNo->text().trimmed();
        c.invoiceNumber = invoiceNo.isEmpty() ? std::nullopt : std::optional<QString>(invoiceNo);
        c.isCredit = m_isCredit;
        c.paidNow = m_review._toPrimary(number(m_paid));
        c.allReceived = m_allReceived;
        c.saveSupplier = true;
        c.recordPurchaseOrder = m_recordPurchaseOrder;
        c.attachmentImageUrl = m_imageUrl;
        c.invoiceCurrency = m_review.invoiceCurrency;
        if (!m_total->text().trimmed().isEmpty())
            c.invoiceTotal = number(m_total);
        c.invoiceTax = number(m_tax);
        c.linesValue = m_review.linesValue();
        c.saveKey = m_review.saveKey;
        context = c;
    }
    InvoiceSaveOutcome outcome;
    try {
        outcome = co_await m_services.save(rows, context);
    } catch (const std::exception &e) {
        qCWarning(lcInvoiceReview) << "invoice not saved:" << e.what();
        if (!alive)
            co_return;
        const auto *app = dynamic_cast<const AppError *>(&e);
        m_saving = false;
        showError(app ? app->message() : u"صار خطأ — حاول مرة ثانية"_s);
        refresh();
        co_return;
    }
    if (!alive)
        co_return;
    if (outcome.ignoredWhileBusy) {
        m_saving = false;
        refresh();
        co_return;
    }
    if (m_services.report) {
        const std::optional<double> remaining =
            context && outcome.purchaseRecorded ? outcome.remainingDebt : std::optional<double>();
        m_services.report(outcome.created, outcome.updated, outcome.failed, outcome.purchaseRecorded, remaining,
                          m_saveSupplier, m_saveSupplier ? std::optional<QString>(supplierName) : std::nullopt);
    }
    Q_EMIT closed();
}

} // namespace norvale
