/*
 * Draws the order part of the checkout: the item count, one block per cart line, and a totals box
 * with subtotal, client debt, amount due and payment analysis. Redrawing has two levels.
 * rebuildLines deletes and recreates the line widgets after a cart or rate change, while
 * refreshTotals only updates the standing total rows and the analysis, after a change of client,
 * paid amount, total or share. The cart, client and amount field are followed by signals; total,
 * rate and share are handed in through setInputs and setShare. Both redraws read the stored
 * members, so new values must be stored before either is called.
 */
#include "features/pos/presentation/widgets/checkout_order_summary.h"

#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/checkout_amounts.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/widgets/checkout_block_rows.h"
#include "features/pos/presentation/widgets/checkout_payment_analysis.h"
#include "shared/widgets/text_controller.h"
#include "features/pos/presentation/widgets/pos_cart_panel_amounts.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

// m_lines is built on m_linesHost, and members are initialised in the order the class declares
// them, so m_linesHost must be declared before m_lines.
CheckoutOrderSummary::CheckoutOrderSummary(std::shared_ptr<CartNotifier> cart, std::shared_ptr<SelectedClient> selected,
                                           TextController *amount, QWidget *parent)
    : QFrame(parent), m_cart(std::move(cart)), m_selected(std::move(selected)), m_amount(amount),
      m_count(new QLabel(this)), m_linesHost(new QWidget(this)), m_lines(new QVBoxLayout(m_linesHost)),
      m_subtotal(new CheckoutAmountRow(u"المجموع الفرعي:"_s, u"color:{text};"_s)),
      m_clientDebt(new CheckoutAmountRow(u"دين العميل:"_s, u"color:{orange};"_s)),
      m_due(new CheckoutAmountRow(u"المبلغ المطلوب:"_s, u"font-weight:bold; font-size:15px;"_s)),
      m_analysis(new CheckoutPaymentAnalysis(this))
{
    Q_ASSERT(m_amount);
    setObjectName(u"checkoutOrderSummary"_s);
    setStyleSheet(PosPalette{}.styled(u"QFrame#checkoutOrderSummary { background:{card}; border:1px solid {outline}; border-radius:12px; }"
                  " QLabel { background:transparent; border:none; }"_s));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(u"تفاصيل الطلب"_s, this);
    title->setStyleSheet(u"font-weight:bold; font-size:15px;"_s);
    header->addWidget(title);
    header->addStretch(1);
    m_count->setStyleSheet(PosPalette{}.styled(u"color:{muted};"_s));
    header->addWidget(m_count);
    layout->addLayout(header);
    // The rows sit in a widget of their own: a change of the totals or the analysis then lays out
    // only those, and never the hundred rows of a long cart.
    m_linesHost->setObjectName(u"checkoutOrderLines"_s);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(0);
    layout->addWidget(m_linesHost);
    auto *totalsBox = new QFrame(this);
    totalsBox->setObjectName(u"checkoutTotalsBox"_s);
    totalsBox->setStyleSheet(PosPalette{}.styled(u"QFrame#checkoutTotalsBox { background:{page}; border-radius:10px; }"_s));
    auto *totalsLayout = new QVBoxLayout(totalsBox);
    totalsLayout->setContentsMargins(12, 10, 12, 10);
    // The three amount rows were created without a parent, and adding them here makes them
    // children of the totals box. This must come before the first refreshTotals: showing a row
    // that has no parent would open it as a window of its own.
    totalsLayout->addWidget(m_subtotal);
    totalsLayout->addWidget(m_clientDebt);
    totalsLayout->addWidget(checkout_rows::divider(totalsBox));
    totalsLayout->addWidget(m_due);
    totalsLayout->addWidget(m_analysis);
    layout->addWidget(totalsBox);

    connect(m_cart.get(), &CartNotifier::stateChanged, this, [this] {
        rebuildLines();
        refreshTotals();
    });
    connect(m_selected.get(), &SelectedClient::changed, this, &CheckoutOrderSummary::refreshTotals);
    connect(m_amount, &TextController::textChanged, this, &CheckoutOrderSummary::refreshTotals);
    // The signals report only later changes, so the cart and totals present at construction are
    // drawn here.
    rebuildLines();
    refreshTotals();
}

CheckoutOrderSummary::~CheckoutOrderSummary() = default;

void CheckoutOrderSummary::setInputs(double totalAmount, double rate)
{
    // The block follows the cart, the client and the paid amount by itself; what the checkout
    // hands in changes only when it recomputes its total. The rows depend on the cart and the
    // rate alone: a new total redraws only the totals.
    if (totalAmount == m_total && rate == m_rate)
        return;
    // Compared before m_rate is overwritten, and the new rate is stored before rebuildLines, which
    // converts the lines with it. Going from 50000 to 60000 at an unchanged rate leaves the lines
    // alone.
    const bool rateChanged = rate != m_rate;
    m_total = totalAmount;
    m_rate = rate;
    if (rateChanged)
        rebuildLines();
    refreshTotals();
}

void CheckoutOrderSummary::setShare(CheckoutShare share)
{
    // The share is compared field by field. A field added to CheckoutShare must be added here too,
    // or a change in it alone would be ignored.
    if (share.payOldDebt == m_share.payOldDebt && share.givesChange == m_share.givesChange)
        return;
    m_share = share;
    refreshTotals();
}

double CheckoutOrderSummary::debt() const
{
    // The balance is passed on as stored and may be negative; without a client it is 0.
    return m_selected->value() ? m_selected->value()->debtInPrimaryCurrency : 0;
}

QString CheckoutOrderSummary::headerCountText() const { return m_count->text(); }

void CheckoutOrderSummary::rebuildLines()
{
    const QList<CartItem> &items = m_cart->state().items;
    m_count->setText(QString::number(items.size()) + u" منتج"_s);
    // The old labels are children of m_linesHost and would stay there if only their layouts went,
    // so clear deletes them along with the nested layouts. m_lineTexts is emptied with them and
    // refilled in cart order, so entry i describes cart item i.
    checkout_rows::clear(m_lines);
    m_lineTexts.clear();
    m_lineTexts.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const CartItem &item = items.at(i);
        // Dividers go between lines only: three items give two dividers.
        if (i > 0)
            m_lines->addWidget(checkout_rows::divider(m_linesHost));
        // A dollar line's figures at the checkout's rate: the block writes every amount in
        // dinars, so none may be a dollar figure under a dinar label.
        const PosCartLineAmounts amounts = PosCartLineAmounts::of(item, m_rate > 0 ? m_rate : 1);
        LineTexts texts;
        texts.name = item.fullDisplayName();
        texts.unit = u"سعر الوحدة: "_s + pos_cart_text::iqd(amounts.discountedUnitIqd());
        // The bracketed discount needs both a discount on the item and a price that is really
        // lowered. The crossed-out gross below needs only the lowered price, so it can appear
        // without the brackets. Texts left empty get no label.
        if (item.appliedDiscount && amounts.discounted())
            texts.discount = u"("_s + item.appliedDiscount->formattedValue(item.selectedCurrency) + u")"_s;
        texts.quantity = u"×"_s + item.displayQuantity();
        if (amounts.discounted())
            texts.gross = pos_cart_text::iqd(amounts.grossIqd());
        texts.total = pos_cart_text::iqd(amounts.totalIqd());

        auto *row = new QGridLayout;
        row->setContentsMargins(0, 6, 0, 6);
        auto *name = new QLabel(texts.name, m_linesHost);
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        // Long names wrap but are cut off after about two lines: a line spacing of 17 pixels
        // allows 36.
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
        name->setStyleSheet(u"font-weight:bold;"_s);
        auto *unitRow = new QHBoxLayout;
        auto *unit = new QLabel(texts.unit, m_linesHost);
        unit->setStyleSheet(PosPalette{}.styled(u"color:{muted}; font-size:11px;"_s));
        unitRow->addWidget(unit);
        if (!texts.discount.isEmpty()) {
            auto *discount = new QLabel(texts.discount, m_linesHost);
            discount->setStyleSheet(PosPalette{}.styled(u"color:{red}; font-weight:bold; font-size:11px;"_s));
            unitRow->addWidget(discount);
        }
        unitRow->addStretch(1);
        auto *nameColumn = new QVBoxLayout;
        nameColumn->addWidget(name);
        nameColumn->addLayout(unitRow);
        row->addLayout(nameColumn, 0, 0);
        auto *quantity = new QLabel(texts.quantity, m_linesHost);
        quantity->setAlignment(Qt::AlignCenter);
        row->addWidget(quantity, 0, 1);
        auto *amountColumn = new QVBoxLayout;
        if (!texts.gross.isEmpty()) {
            auto *gross = new QLabel(texts.gross, m_linesHost);
            gross->setStyleSheet(PosPalette{}.styled(u"color:{muted}; text-decoration:line-through; font-size:11px;"_s));
            // Leading follows the layout direction, so the text sits on the right in a
            // right-to-left layout.
            gross->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
            amountColumn->addWidget(gross);
        }
        auto *total = new QLabel(texts.total, m_linesHost);
        total->setStyleSheet(PosPalette{}.styled(amounts.discounted() ? u"font-weight:bold; color:{green};"_s : u"font-weight:bold;"_s));
        amountColumn->addWidget(total);
        row->addLayout(amountColumn, 0, 2);
        // Spare width is shared 3 to 1 to 2: about half for the name, a sixth for the quantity and
        // a third for the amounts.
        row->setColumnStretch(0, 3);
        row->setColumnStretch(1, 1);
        row->setColumnStretch(2, 2);
        // The labels already belong to m_linesHost; the row layout and those nested in it get
        // their owner here.
        m_lines->addLayout(row);
        m_lineTexts.append(std::move(texts));
    }
}

void CheckoutOrderSummary::refreshTotals()
{
    const double owed = debt();
    m_subtotal->setAmount(pos_cart_text::iqd(m_total));
    // The amount is set even while the row is hidden, so it is already right when the row appears.
    m_clientDebt->setVisible(owed > 0);
    m_clientDebt->setAmount(pos_cart_text::iqd(owed));
    // The old debt is due now only when the cashier chose to take it with the sale.
    m_due->setAmount(pos_cart_text::iqd(m_total + (m_share.payOldDebt ? std::max(owed, 0.0) : 0.0)));
    // The analysis gets the plain total and debt together with the share, not the sum shown above,
    // so the old debt is not already inside the total it receives.
    m_analysis->setAmounts(CheckoutAmounts::parseAmount(m_amount->text()), owed, m_total, m_share);
}

QList<QPair<QString, QString>> CheckoutOrderSummary::totalRows() const
{
    QList<QPair<QString, QString>> shown;
    // Rows are listed from top to bottom as on screen, and the debt row is left out while it is
    // hidden.
    for (const CheckoutAmountRow *row : {m_subtotal, m_clientDebt, m_due})
        if (row->shown())
            shown.append({row->label(), row->amount()});
    return shown;
}

} // namespace norvale
