/*
 * Shows a parsed invoice for correction and hands its ticked rows, with the purchase details, to
 * the save service. m_review holds the rows, currency, rate and save key, while the header fields
 * hold the other values as text. The setters change a flag or the currency and then call
 * refresh(), which works out labels, visibility and buttons anew. refresh() uses widgets of both
 * the header and the bottom bar, so it must not run before both are built. Picking and saving are
 * coroutines that may outlast the page, so they check a QPointer after waiting and before touching
 * members.
 */
#include "features/ai_assistant/presentation/invoice_review_screen.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "features/ai_assistant/domain/amount_format.h"
#include "features/ai_assistant/application/agent_chat_controller.h"
#include "features/ai_assistant/presentation/ai_quota_bar.h"
#include "features/ai_assistant/presentation/invoice_review_fields.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/segmented_control.h"

#include <QBuffer>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInvoiceReview, "norvale.assistant.review")

namespace norvale {

using namespace review_fields;

// The parameters are moved into members first, so m_review is built from m_invoice and m_services
// and not from the emptied parameters. That needs those two members declared ahead of m_review,
// since members are initialised in declaration order. The save key is made here, once per page: by
// the service when it offers a maker, otherwise as a random UUID.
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
    // Starts with a blank quota and hidden; refreshQuota() shows it once the chat's state carries
    // a real one.
    m_quotaBar = new AiQuotaBar(QuotaInfo{}, this);
    m_quotaBar->setObjectName(u"invoiceQuotaBar"_s);
    m_quotaBar->hide();
    outer->addWidget(m_quotaBar);
    if (m_services.chat)
        connect(m_services.chat, &AgentChatController::stateChanged, this, &InvoiceReviewScreen::refreshQuota);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget(scroll);
    auto *centre = new QHBoxLayout(page);
    auto *column = new QWidget(page);
    // Between the two stretches the column takes the width up to 680 pixels, and on a wider window
    // the rest is shared at its sides.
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
    // This stretch stays the last item, holding the cards at the top; addCards() relies on it
    // being there.
    list->addStretch();
    // Both pointers must be set before the first addCards(), which inserts into the layout and
    // parents the cards to the column.
    m_list = list;
    m_column = column;
    // A screenful of cards before the first paint, the others in one go right after it: a long
    // invoice shows at once, and the page is laid out once more rather than once per few cards.
    addCards(kFirstCards);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);
    outer->addWidget(buildBottomBar());
    // Runs only now because a successful match ends in refresh(), which needs the header and the
    // bottom bar. Cards not made yet are built later from rows that are already matched.
    matchOnce();
    refreshQuota();
    refresh();
}

// Makes up to the given number of further cards, continuing from the last one made. Cards are made
// in row order, so a card's place in m_cards is also its row's place in m_review.rows.
void InvoiceReviewScreen::addCards(qsizetype count)
{
    const RowCardFeatures features{m_services.showAutoParts, m_services.showExpiry, m_services.showSerial,
                                   m_services.clock, m_services.picker};
    for (qsizetype made = 0; made < count && m_cards.size() < m_review.rows.size(); ++made) {
        const int index = int(m_cards.size());
        auto *card = new RowCard(
            m_review.rows[index], curLabel(), [this](double amount) { return m_review._toPrimary(amount); }, features,
            m_column);
        connect(card, &RowCard::changed, this, &InvoiceReviewScreen::refresh);
        // The index is captured by value and later used to find the row again, so the rows must
        // keep their order while the page is open.
        connect(card, &RowCard::linkRequested, this,
                [this, index] { startDetached(_pickProduct(index), u"invoice product picker"_s); });
        m_cards.append(card);
        // Inserts just before the closing stretch: with the header, the hint and the stretch in
        // the layout, the first card goes in at 2 and the stretch moves to 3.
        m_list->insertWidget(m_list->count() - 1, card);
    }
    // Asking for as many cards as there are rows is more than remain, but the loop stops at the
    // last row, so a single further pass completes them. The timer is tied to the page and does
    // not fire once the page is destroyed.
    if (!allCardsMade())
        QTimer::singleShot(0, this, [this] { addCards(m_review.rows.size()); });
}

// Without a chat controller, or while its state has no quota, the bar is hidden and keeps its
// earlier figures unseen.
void InvoiceReviewScreen::refreshQuota()
{
    const std::optional<QuotaInfo> quota = m_services.chat ? m_services.chat->state().quota : std::nullopt;
    if (quota)
        m_quotaBar->setQuota(*quota);
    m_quotaBar->setVisible(quota.has_value());
}

// An amount of the invoice's currency: whole dinars, or dollars with their cents.
static QString amountIn(double amount, const QString &currency)
{
    // Rounded to the cent and written with two decimals, so 12.5 dollars reads 12.50.
    if (currency == u"USD"_s)
        return QString::number(std::round(amount * 100) / 100, 'f', 2);
    return fmtPrice(amount);
}

QString InvoiceReviewScreen::curLabel() const
{
    // Any currency other than USD is labelled as dinars, the same split amountIn() makes.
    return m_review.invoiceCurrency == u"USD"_s ? u"$"_s : u"د.ع"_s;
}

// A missing field, or text that does not read as a finite number, counts as 0, so the totals can
// be worked out while an amount is still being typed.
double InvoiceReviewScreen::number(const QLineEdit *edit) const
{
    return edit ? numberOf(edit->text()) : 0;
}

// Matches the rows against the stored products once. When the product list is not available yet it
// leaves before _applyMatching(), so a later call can still do the work.
void InvoiceReviewScreen::matchOnce()
{
    if (m_review.matchingDone() || !m_services.products)
        return;
    const std::optional<QList<Product>> products = m_services.products();
    if (!products)
        return;
    m_review._applyMatching(*products);
    for (RowCard *card : std::as_const(m_cards))
        card->refresh();
    refresh();
}

QWidget *InvoiceReviewScreen::buildHeader()
{
    auto *card = new QWidget(this);
    card->setObjectName(u"invoiceHeader"_s);
    // This attribute makes the plain widget paint its style's background and border; the name in
    // the selector keeps the border off the widgets inside.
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
    auto *supplierLine = new QWidget(card);
    auto *supplierLayout = new QHBoxLayout(supplierLine);
    supplierLayout->setContentsMargins(0, 0, 0, 0);
    m_supplier->setParent(supplierLine);
    supplierLayout->addWidget(m_supplier, 1);
    auto *pickSupplier = new QPushButton(u"اختر موجود ▾"_s, supplierLine);
    pickSupplier->setObjectName(u"pickSupplier"_s);
    supplierLayout->addWidget(pickSupplier);
    layout->addWidget(labelled(u"المورّد"_s, supplierLine, card));
    // The picker is a coroutine, so the button starts it detached and returns to the event loop at
    // once.
    connect(pickSupplier, &QPushButton::clicked, this,
            [this] { startDetached(_pickSupplier(), u"invoice supplier picker"_s); });
    // A name typed by hand is a new supplier's, never the chosen one's under another name.
    connect(m_supplier, &QLineEdit::textEdited, this, [this] { m_chosenSupplier.reset(); });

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
    // The rate is kept as text in m_review; each edit is copied back there because _save() checks
    // the rate through m_review._rate(), not through this field.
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
    // Connected after the segments are added, so filling the control cannot call
    // setOpeningStock(), and through it refresh(), while the header is half built.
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
    // The starting choice is set before the connection below; otherwise it could reach refresh()
    // while the amount fields and the bottom bar do not exist yet.
    m_payment->setCurrentIndex(m_isCredit ? 0 : 1);
    connect(m_payment, &SegmentedControl::currentIndexChanged, this, [this](int i) { setCredit(i == 0); });
    purchase->addWidget(segRow(u"نوع الدفع"_s, m_payment, m_purchasePart));
    m_receipt = new SegmentedControl(m_purchasePart);
    m_receipt->addSegment(u"الكل مستلم"_s);
    m_receipt->addSegment(u"طلبية فقط"_s);
    connect(m_receipt, &SegmentedControl::currentIndexChanged, this, [this](int i) { setAllReceived(i == 0); });
    purchase->addWidget(segRow(u"حالة الاستلام"_s, m_receipt, m_purchasePart));

    auto *amounts = new QHBoxLayout;
    // An amount the invoice did not carry leaves the field blank rather than 0, and checkLine()
    // and _save() treat a blank total as unknown.
    m_total = field(m_invoice.total ? invoice_review::_numStr(*m_invoice.total) : QString(), m_purchasePart, true);
    m_total->setObjectName(u"totalField"_s);
    m_tax = field(m_invoice.tax ? invoice_review::_numStr(*m_invoice.tax) : QString(), m_purchasePart, true);
    m_tax->setObjectName(u"taxField"_s);
    m_paid = field(u"0"_s, m_purchasePart, true);
    m_paid->setObjectName(u"paidField"_s);
    auto *totalBox = labelled(QString(), m_total, m_purchasePart);
    // The caption is made empty and fetched here as the box's only label, because refresh()
    // rewrites it whenever the currency changes.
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
    // textEdited comes from typing alone, so amounts set by code do not trigger a refresh.
    for (QLineEdit *edit : {m_total, m_tax, m_paid})
        connect(edit, &QLineEdit::textEdited, this, &InvoiceReviewScreen::refresh);

    m_supplierCheck = new QCheckBox(u"احفظ المورّد (يضيف/يربط مورّد بمتجرك)"_s, m_purchasePart);
    m_supplierCheck->setChecked(true);
    // clicked is used because refresh() calls setChecked() on both boxes: that does not emit
    // clicked, so refreshing cannot lead back into the setters.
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
    // Cancelling only emits closed(), the signal a finished save also ends with; whoever owns the
    // page takes it away.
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

// The rate matters only when the invoice is not in the shop's primary currency; _save() uses the
// same test to decide whether a rate is required.
bool InvoiceReviewScreen::rateRowShown() const
{
    return m_review.invoiceCurrency != m_review.primaryCurrency;
}

QString InvoiceReviewScreen::summaryLine() const
{
    QStringList parts;
    // The order is mentioned only when the supplier is saved, since there is no order without one.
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

// Values the ticked rows in the invoice's currency and adds their share of the tax. With lines
// worth 100 in all, 60 of them ticked and a tax of 10, the result is 60 * (1 + 10 / 100) = 66.
double InvoiceReviewScreen::orderTotal() const
{
    const double all = m_review.linesValue();
    double ticked = 0;
    for (const invoice_review::Row &row : m_review.rows) {
        if (row.selected)
            ticked += numberOf(row.qtyCtrl) * numberOf(row.costCtrl);
    }
    const double tax = number(m_tax);
    // When the lines are worth nothing there is no share to work out, and the division by zero is
    // avoided.
    return all > 0 ? ticked * (1 + tax / all) : ticked;
}

QString InvoiceReviewScreen::dueLine() const
{
    // Half a cent of slack absorbs rounding: 66 owed and 66.004 paid gives -0.004 and shows as 0
    // left, while 67 paid gives the overpaid text. refresh() and _save() compare against that very
    // text, so it must be returned unchanged.
    const double due = orderTotal() - number(m_paid);
    if (due < -0.005)
        return kOverpaid;
    return u"المتبقّي ديْناً على متجرك للمورّد: "_s + amountIn(std::max(0.0, due), m_review.invoiceCurrency) + u' '
           + curLabel();
}

QString InvoiceReviewScreen::checkLine() const
{
    // Puts the lines plus tax beside the typed total, for example 10.00 + 1.00 = 11.00 dollars. A
    // blank total shows as a dash, to keep it apart from a typed 0.
    const double lines = m_review.linesValue();
    const double tax = number(m_tax);
    const QString &c = m_review.invoiceCurrency;
    return u"مجموع الأسطر "_s + amountIn(lines, c) + u" + الضريبة "_s + amountIn(tax, c) + u" = "_s
           + amountIn(lines + tax, c) + u" — إجمالي الفاتورة "_s
           + (m_total->text().trimmed().isEmpty() ? u"—"_s : amountIn(number(m_total), c));
}

bool InvoiceReviewScreen::checkLineAgrees() const
{
    // Compares whole cents for dollars and whole dinars otherwise, because sums of doubles are
    // seldom exactly equal: 0.1 + 0.2 and 0.3 both become 30 cents. A blank total never agrees.
    const double scale = m_review.invoiceCurrency == u"USD"_s ? 100.0 : 1.0;
    return !m_total->text().trimmed().isEmpty()
           && std::llround((m_review.linesValue() + number(m_tax)) * scale) == std::llround(number(m_total) * scale);
}

QString InvoiceReviewScreen::errorText() const
{
    return m_error->isVisible() ? m_error->text() : QString();
}

// Takes the owner's answer, which also removes the question from the header. The cards carry their
// own currency label, so they are told separately from refresh().
void InvoiceReviewScreen::answerCurrency(const QString &currency)
{
    m_review.invoiceCurrency = currency;
    m_needCurrencyConfirm = false;
    for (RowCard *card : std::as_const(m_cards))
        card->setCurrencyLabel(curLabel());
    refresh();
}

// Switches between the two currencies; one that is neither becomes USD. The typed figures are not
// converted, only read in the other currency.
void InvoiceReviewScreen::toggleCurrency()
{
    m_review.invoiceCurrency = m_review.invoiceCurrency == u"USD"_s ? u"IQD"_s : u"USD"_s;
    for (RowCard *card : std::as_const(m_cards))
        card->setCurrencyLabel(curLabel());
    refresh();
}

// Opening stock turns off both the supplier and the order, so _save() sends no purchase context.
// Going back to a purchase turns both on again, whatever was ticked before.
void InvoiceReviewScreen::setOpeningStock(bool opening)
{
    m_openingStock = opening;
    m_saveSupplier = !opening;
    m_recordPurchaseOrder = !opening;
    // The control is moved only when it differs. If moving it signals back into this method, the
    // indexes then agree and the call ends there.
    if (m_entryKind->currentIndex() != (opening ? 1 : 0))
        m_entryKind->setCurrentIndex(opening ? 1 : 0);
    refresh();
}

// Segment 0 is credit and 1 is cash, so the index is the reverse of the flag; the amount paid now
// and the debt line are shown for credit only.
void InvoiceReviewScreen::setCredit(bool credit)
{
    m_isCredit = credit;
    if (m_payment->currentIndex() != (credit ? 0 : 1))
        m_payment->setCurrentIndex(credit ? 0 : 1);
    refresh();
}

// As with the payment, segment 0 stands for true: everything received, against 1 for an order
// only.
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

// Refused while the supplier is off, which keeps the rule that an order is recorded only together
// with its supplier.
void InvoiceReviewScreen::setRecordPurchaseOrder(bool on)
{
    if (!m_saveSupplier)
        return;
    m_recordPurchaseOrder = on;
    refresh();
}

// Brings the page in line with the current state and can be called as often as needed. It leaves
// the text of the input fields alone, so the cursor of the field being typed in does not jump. The
// cards are not redrawn from here; code that changes a row calls the card's own refresh().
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
    // Blocked while a save runs and while no row is ticked, the same two conditions _save() checks
    // for itself.
    m_saveButton->setEnabled(!m_saving && selectedCount() > 0);
    m_cancelButton->setEnabled(!m_saving);
}

// An empty message hides the line, which is how _save() clears the previous error.
void InvoiceReviewScreen::showError(const QString &message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

QCoro::Task<void> InvoiceReviewScreen::_pickSupplier()
{
    if (!m_services.suppliers)
        co_return;
    QPointer<InvoiceReviewScreen> alive(this);
    // Loading the suppliers may take time, so the page is checked here as well as after the sheet;
    // no list means no picker is opened.
    const std::optional<QList<Supplier>> stored = co_await m_services.suppliers();
    if (!alive || !stored)
        co_return;
    // A local copy that lives as long as the coroutine, so the answered index is applied to the
    // very list the sheet showed.
    const QList<Supplier> suppliers = *stored;
    std::optional<QVariant> answer = co_await SupplierPickerSheet::pick(window(), suppliers);
    if (!alive || !answer)
        co_return;
    const int index = answer->toInt();
    if (index < 0 || index >= suppliers.size())
        co_return;
    // The whole supplier is kept, because _save() sends its id as well as the name in the field.
    // setText() does not emit textEdited, so the handler that forgets the chosen supplier does not
    // run here.
    m_chosenSupplier = suppliers[index];
    m_supplier->setText(m_chosenSupplier->name);
    refresh();
}

QCoro::Task<void> InvoiceReviewScreen::_pickProduct(int rowIndex)
{
    // The whole catalogue: a search typed in the selling screen never narrows the picker.
    const QList<Product> products = m_services.products ? m_services.products().value_or(QList<Product>{})
                                                        : QList<Product>{};
    QPointer<InvoiceReviewScreen> alive(this);
    // With no product service, or no list yet, the sheet still opens and shows its empty text. The
    // products stay in this coroutine, so the index fits them even if the stored list changes
    // meanwhile.
    std::optional<QVariant> answer = co_await ProductPickerSheet::pick(window(), products);
    if (!alive || !answer || rowIndex < 0 || rowIndex >= m_review.rows.size())
        co_return;
    const int index = answer->toInt();
    if (index < 0 || index >= products.size())
        co_return;
    invoice_review::Row &row = m_review.rows[rowIndex];
    // A link picked by hand replaces whatever the matching found, so the row is no longer marked
    // as a fuzzy match.
    row.product = products[index];
    row.fuzzy = false;
    row.linked = true;
    if (rowIndex < m_cards.size())
        m_cards[rowIndex]->refresh();
    refresh();
}

// Checks the input, gathers rows and purchase details, waits for the save service, then reports
// and closes. On a failure, or when the service was busy, the page stays open with its values so
// that the owner can try again.
QCoro::Task<void> InvoiceReviewScreen::_save()
{
    if (m_saving || selectedCount() == 0)
        co_return;
    showError({});
    // Written as not above zero rather than at most zero, so a rate that is not a number is
    // refused too.
    if (rateRowShown() && !(m_review._rate() > 0)) {
        showError(kNeedRate);
        co_return;
    }
    // Overpaying is checked only for a saved supplier on credit, since the paid field is hidden
    // for cash.
    if (m_saveSupplier && m_isCredit && dueLine() == kOverpaid) {
        showError(kOverpaid);
        co_return;
    }
    // Set before the wait begins: a second press meanwhile is turned away at the top, and
    // refresh() disables both buttons.
    m_saving = true;
    refresh();
    QPointer<InvoiceReviewScreen> alive(this);

    // Rows and details are read before the wait, so edits made while the save runs do not reach
    // it. The supplier's name is kept for the report below for the same reason.
    const QList<InvoiceSaveRow> rows = m_review.selectedSaveRows();
    std::optional<InvoicePurchaseContext> context;
    const QString supplierName = m_supplier->text().trimmed();
    // Without a supplier the context stays empty and the rows are saved alone; this is the case
    // for opening stock.
    if (m_saveSupplier) {
        InvoicePurchaseContext c;
        c.supplierName = supplierName;
        // The id is sent only for a supplier taken from the picker; a name typed by hand goes
        // without one.
        if (m_chosenSupplier)
            c.supplierId = m_chosenSupplier->id;
        const QString invoiceNo = m_invoiceNo->text().trimmed();
        c.invoiceNumber = invoiceNo.isEmpty() ? std::nullopt : std::optional<QString>(invoiceNo);
        c.isCredit = m_isCredit;
        // The payment is converted to the primary currency here, whereas the total, tax and lines
        // value below go in the invoice's own currency, with that currency named beside them.
        c.paidNow = m_review._toPrimary(number(m_paid));
        c.allReceived = m_allReceived;
        c.saveSupplier = true;
        c.recordPurchaseOrder = m_recordPurchaseOrder;
        c.attachmentImageUrl = m_imageUrl;
        c.invoiceCurrency = m_review.invoiceCurrency;
        // A blank total is left unset, so it does not arrive as an invoice of 0.
        if (!m_total->text().trimmed().isEmpty())
            c.invoiceTotal = number(m_total);
        c.invoiceTax = number(m_tax);
        c.linesValue = m_review.linesValue();
        // The key belongs to the page rather than to one press, so trying again after an error
        // sends the same key.
        c.saveKey = m_review.saveKey;
        context = c;
    }
    InvoiceSaveOutcome outcome;
    try {
        outcome = co_await m_services.save(rows, context);
    } catch (const std::exception &e) {
        // The cause is logged before the page is checked, so a failed save leaves a trace even
        // when the page is already gone.
        qCWarning(lcInvoiceReview) << "invoice not saved:" << e.what();
        if (!alive)
            co_return;
        // An AppError's message is shown to the owner as it is; the text of other exceptions goes
        // to the log only, and the page shows a general one.
        const auto *app = dynamic_cast<const AppError *>(&e);
        m_saving = false;
        showError(app ? app->message() : u"صار خطأ — حاول مرة ثانية"_s);
        refresh();
        co_return;
    }
    if (!alive)
        co_return;
    // The service did not take this save up, so nothing is reported and the page becomes usable
    // again.
    if (outcome.ignoredWhileBusy) {
        m_saving = false;
        refresh();
        co_return;
    }
    if (m_services.report) {
        // The remaining debt is passed on only if a purchase was really recorded; otherwise the
        // report gets no figure rather than a 0 that would read as fully paid.
        const std::optional<double> remaining =
            context && outcome.purchaseRecorded ? outcome.remainingDebt : std::optional<double>();
        m_services.report(outcome.created, outcome.updated, outcome.failed, outcome.purchaseRecorded, remaining,
                          m_saveSupplier, m_saveSupplier ? std::optional<QString>(supplierName) : std::nullopt);
    }
    // Reached only after a completed save. m_saving stays true, so the page does not accept
    // another save before its owner removes it.
    Q_EMIT closed();
}

} // namespace norvale
