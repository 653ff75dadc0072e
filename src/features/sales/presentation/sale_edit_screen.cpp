/*
 * Shows a sale's lines with plus and minus buttons and the total the edited sale would have, or a
 * denial page when the account may not edit. A click changes the working list, then the totals are
 * worked out again from the untouched original sale, then the rows and the total label are rebuilt
 * from the result. That order matters, because the rows capture line positions and the label reads
 * the recomputed sale. The access sources pick the page at construction and again on each change
 * signal, without touching the edits.
 */
#include "features/sales/presentation/sale_edit_screen.h"

#include "shared/features/access_rules.h"
#include "shared/features/access_sources.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSaleEdit, "norvale.sales.edit")

namespace norvale {

SaleEditScreen::SaleEditScreen(AppAccess access, Sale sale, QWidget *parent)
    : QWidget(parent), m_access(access), m_sale(std::move(sale))
{
    setObjectName(u"saleEditScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // Until the first change the working sale keeps the stored totals; they are not recomputed on
    // opening, so the page first shows the total the sale was made with.
    _editableItems = m_sale.items;
    _modifiedSale = m_sale;
    _modifiedSale.items = _editableItems;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    // The denial.
    auto *denial = new QWidget(m_pages);
    denial->setObjectName(u"saleEditDenial"_s);
    auto *denialColumn = new QVBoxLayout(denial);
    denialColumn->setContentsMargins(0, 0, 0, 0);
    TavoControlPanel::Settings denialBar;
    denialBar.title = kTitle;
    denialBar.icon = u"edit"_s;
    denialColumn->addWidget(new TavoControlPanel(denialBar, denial));
    denialColumn->addStretch();
    auto *deniedText = new QLabel(kDenied, denial);
    deniedText->setObjectName(u"saleEditDeniedText"_s);
    deniedText->setAlignment(Qt::AlignCenter);
    deniedText->setWordWrap(true);
    deniedText->setStyleSheet(u"font-size: 16px; color: #212121; padding: 16px;"_s);
    denialColumn->addWidget(deniedText);
    m_denialBack = new QPushButton(MaterialIcons::icon(MaterialIcons::directional(u"arrow_back"_s, layoutDirection()),
                                                       Qt::white, 18),
                                   u"رجوع"_s, denial);
    m_denialBack->setObjectName(u"saleEditDenialBack"_s);
    m_denialBack->setStyleSheet(u"background: #1565C0; color: white; border-radius: 8px; padding: 8px 18px;"_s);
    connect(m_denialBack, &QPushButton::clicked, this, &SaleEditScreen::backRequested);
    auto *backRow = new QHBoxLayout;
    backRow->addStretch();
    backRow->addWidget(m_denialBack);
    backRow->addStretch();
    denialColumn->addLayout(backRow);
    denialColumn->addStretch();
    // The denial must be added before the editor: applyGate and isDenied rely on it being page 0
    // and the editor page 1.
    m_pages->addWidget(denial);

    // The editor.
    auto *editor = new QWidget(m_pages);
    auto *editorColumn = new QVBoxLayout(editor);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    m_save = new QToolButton(editor);
    m_save->setObjectName(u"saleEditSave"_s);
    m_save->setToolTip(u"حفظ"_s);
    m_save->setAutoRaise(true);
    m_save->setIcon(MaterialIcons::icon(u"save"_s, Qt::white, 22));
    // The working sale is read at the moment of the click, so the signal carries the latest
    // quantities and totals.
    connect(m_save, &QToolButton::clicked, this, [this] { Q_EMIT saved(_modifiedSale); });
    TavoControlPanel::Settings bar;
    bar.title = kTitle;
    bar.icon = u"edit"_s;
    bar.actions = {m_save};
    editorColumn->addWidget(new TavoControlPanel(bar, editor));
    auto *scroll = new QScrollArea(editor);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *linesHost = new QWidget(scroll);
    m_lines = new QVBoxLayout(linesHost);
    m_lines->setContentsMargins(12, 12, 12, 12);
    m_lines->setSpacing(8);
    scroll->setWidget(linesHost);
    editorColumn->addWidget(scroll, 1);
    auto *totalCard = new QFrame(editor);
    totalCard->setObjectName(u"saleEditTotalCard"_s);
    // The #name selector keeps the background and margin on the card itself; a bare rule would
    // also reach the label inside it.
    totalCard->setStyleSheet(u"#saleEditTotalCard { background: #E8F5E9; border-radius: 10px; margin: 12px; }"_s);
    auto *totalRow = new QHBoxLayout(totalCard);
    m_total = new QLabel(totalCard);
    m_total->setObjectName(u"saleEditTotal"_s);
    m_total->setStyleSheet(u"font-weight: bold; font-size: 17px; color: #1B5E20; padding: 10px;"_s);
    totalRow->addWidget(m_total);
    editorColumn->addWidget(totalCard);
    m_pages->addWidget(editor);

    // Needs m_lines and m_total, which it uses without a null check, so it comes after both are
    // created.
    rebuildLines();
    if (m_access.shop)
        connect(m_access.shop, &CurrentShopSource::shopStateChanged, this, &SaleEditScreen::applyGate);
    if (m_access.employee)
        connect(m_access.employee, &CurrentEmployeeSource::employeeStateChanged, this, &SaleEditScreen::applyGate);
    if (m_access.account)
        connect(m_access.account, &SignedInAccountSource::accountChanged, this, &SaleEditScreen::applyGate);
    // The signals report only later changes, so the present state has to be evaluated once here.
    applyGate();
}

bool SaleEditScreen::isDenied() const
{
    return m_pages->currentIndex() == 0;
}

QString SaleEditScreen::totalText() const
{
    return m_total->text();
}

QToolButton *SaleEditScreen::minusButton(int line) const
{
    // A line that does not exist gives null. The pointers hold only until the next rebuild, which
    // replaces all the buttons.
    return line >= 0 && line < m_minus.size() ? m_minus[line] : nullptr;
}

QToolButton *SaleEditScreen::plusButton(int line) const
{
    return line >= 0 && line < m_plus.size() ? m_plus[line] : nullptr;
}

void SaleEditScreen::applyGate()
{
    // Access starts closed: one missing source is enough to keep the denial.
    bool allowed = false;
    if (m_access.shop && m_access.employee && m_access.account) {
        const ShopState shop = m_access.shop->shopState();
        const EmployeeState employee = m_access.employee->employeeState();
        const std::optional<QString> account = m_access.account->accountId();
        // While the record loads or after it failed, nothing is known for sure: the denial.
        if (employee.status == LoadStatus::loaded) {
            // The account owns the shop when it equals either the shop's ownerId or the shop's own
            // id. The empty check stops a blank account from matching a blank ownerId.
            const bool ownsShop = account && !account->isEmpty() && shop.status == LoadStatus::loaded && shop.shop
                                  && (shop.shop->ownerId == *account || shop.shop->id == *account);
            const std::optional<EmployeeRole> role = resolveEmployeeRole(employee, account, shop);
            // The owner first, whatever his own record says.
            allowed = ownsShop || (role && (*role == EmployeeRole::owner || *role == EmployeeRole::manager));
        }
    }
    // This can switch the page while the screen is open; the working copy survives, so edits are
    // still there if access comes back.
    m_pages->setCurrentIndex(allowed ? 1 : 0);
}

QString SaleEditScreen::lineTitle(const CartItem &line)
{
    QString title = line.fullDisplayName();
    if (line.isComposite && line.compositeComponents && !line.compositeComponents->isEmpty()) {
        const QList<CompositeComponent> &parts = *line.compositeComponents;
        QStringList shown;
        // The explicit qsizetype is needed because the literal 3 is an int and std::min wants both
        // arguments of one type. With five components three are listed and the rest counted, as in
        // "[A ×2، B ×1، C ×1 +2]".
        for (int i = 0; i < std::min<qsizetype>(3, parts.size()); ++i)
            shown.append(parts[i].componentName.value_or(u"منتج"_s) + u" ×"_s + QString::number(parts[i].quantity));
        title += u"\n["_s + shown.join(u"، "_s);
        if (parts.size() > 3)
            title += u" +"_s + QString::number(parts.size() - 3);
        title += u"]"_s;
    }
    return title;
}

void SaleEditScreen::rebuildLines()
{
    // A taken layout item belongs to the caller, hence the delete. The row widget goes through
    // deleteLater because a rebuild usually starts inside the click of a button in that very row,
    // which must outlive its own signal. The closing stretch has no widget, so just its item is
    // deleted.
    while (QLayoutItem *item = m_lines->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_minus.clear();
    m_plus.clear();
    for (int i = 0; i < _editableItems.size(); ++i) {
        const CartItem &line = _editableItems[i];
        // Created without a parent; adding it to m_lines below hands it to the widget that holds
        // the layout.
        auto *row = new QFrame;
        row->setObjectName(u"saleEditLine"_s);
        row->setStyleSheet(u"#saleEditLine { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"_s);
        auto *layout = new QHBoxLayout(row);
        auto *texts = new QVBoxLayout;
        auto *title = new QLabel(lineTitle(line), row);
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 3 + 4);
        title->setStyleSheet(u"font-weight: bold; color: #212121;"_s);
        texts->addWidget(title);
        auto *price = new QLabel(u"السعر: "_s + number_text::fixed(line.unitPrice(), 2), row);
        price->setStyleSheet(u"color: #424242;"_s);
        texts->addWidget(price);
        layout->addLayout(texts, 1);
        const auto stepButton = [&](const QString &icon, const QString &tip) {
            auto *button = new QToolButton(row);
            button->setToolTip(tip);
            button->setIcon(MaterialIcons::icon(icon, QColor(0x15, 0x65, 0xC0), 22));
            button->setMinimumSize(40, 40);
            return button;
        };
        QToolButton *minus = stepButton(u"remove"_s, u"حذف"_s);
        auto *quantity = new QLabel(line.displayQuantity(), row);
        quantity->setObjectName(u"saleEditQuantity"_s);
        quantity->setAlignment(Qt::AlignCenter);
        quantity->setMinimumWidth(44);
        quantity->setStyleSheet(u"font-weight: bold; color: #212121;"_s);
        QToolButton *plus = stepButton(u"add"_s, u"إضافة"_s);
        connect(minus, &QToolButton::clicked, this, [this, i] { _updateItemQuantity(i, _editableItems[i].quantity - 1); });
        connect(plus, &QToolButton::clicked, this, [this, i] { _updateItemQuantity(i, _editableItems[i].quantity + 1); });
        layout->addWidget(minus);
        layout->addWidget(quantity);
        layout->addWidget(plus);
        m_lines->addWidget(row);
        m_minus.append(minus);
        m_plus.append(plus);
    }
    // Keeps a short list at the top; the next rebuild takes this stretch away with the rows.
    m_lines->addStretch();
    m_total->setText(u"الإجمالي الجديد: "_s + number_text::fixed(_modifiedSale.totalInPrimaryCurrency, 2));
}

void SaleEditScreen::_updateItemQuantity(int index, double quantity)
{
    if (index < 0 || index >= _editableItems.size())
        return;
    // Zero or less drops the line, so a quantity of 0.5 stepped down to -0.5 removes it too.
    if (quantity > 0)
        _editableItems[index] = _editableItems[index].copyWith({.quantity = quantity});
    else
        _editableItems.removeAt(index);
    _recalculateTotals();
    rebuildLines();
}

std::optional<double> SaleEditScreen::lineInDinars(const CartItem &line, const Sale &sale)
{
    // The discount comes off in the line's own currency, before any conversion: 2 × 5 dollars less
    // 1 is 9, which at a rate of 1300 gives 11700 dinars.
    const double own = line.unitPrice() * line.quantity - line.discountAmount();
    if (line.selectedCurrency.compare(u"USD"_s, Qt::CaseInsensitive) != 0)
        return own;
    // A missing rate, or one stored as text, reads as 0 and so ends in the empty result below. The
    // negated comparison also turns away a NaN.
    const double rate = sale.exchangeRateUsed ? Sale::getDouble(sale.exchangeRateUsed->value(u"usdToIqdRate"_s)) : 0;
    if (!(rate > 0))
        return std::nullopt;
    return own * rate;
}

void SaleEditScreen::_recalculateTotals()
{
    // Sums start from zero and use the original sale's rate, discount and payment, so repeated
    // edits do not build on earlier results.
    double subtotal = 0;
    double cost = 0;
    for (const CartItem &line : std::as_const(_editableItems)) {
        // A dollar line counts at the rate the sale was made at, never as dinars.
        if (const std::optional<double> dinars = lineInDinars(line, m_sale))
            subtotal += *dinars;
        else
            qCWarning(lcSaleEdit) << "a dollar line of a sale without a stored rate is left out of the new total";
        cost += line.totalCostPriceInPrimaryCurrency();
    }
    // The cart discount keeps its stored amount however the lines change, and neither figure drops
    // below 0. With 30000 in lines, 5000 discount and 20000 paid, the total is 25000 and 5000 is
    // due; with 20000 in lines the total is 15000 and the due is 0, not -5000.
    const double total = std::max(0.0, subtotal - m_sale.cartLevelDiscountInPrimaryCurrency.value_or(0));
    const double due = std::max(0.0, total - m_sale.paidInPrimaryCurrency);
    SaleChanges changes;
    // An emptied list still counts as given, since the optional holds a value, so removing the
    // last line does not bring the old lines back.
    changes.items = _editableItems;
    changes.totalInPrimaryCurrency = total;
    changes.costInPrimaryCurrency = cost;
    changes.dueInPrimaryCurrency = due;
    _modifiedSale = m_sale.copyWith(changes);
}

} // namespace norvale
