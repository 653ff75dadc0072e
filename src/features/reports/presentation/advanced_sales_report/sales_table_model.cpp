/*
 * Turns one page of sales into the texts, colours and fonts of the report's table. setPage
 * replaces the rows, clients and currency together, and data() then works out each answer from
 * them on request, with no cached cells. Brand names come from a separate function that stays in
 * place across pages; when its answers change, brandsChanged makes the view ask again. The static
 * builders hold the wording rules and use only their arguments, so they work without a model.
 */
#include "features/reports/presentation/advanced_sales_report/sales_table_model.h"

#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"

#include <QFont>
#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kOrange(0xEF, 0x6C, 0x00);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kBlue(0x15, 0x65, 0xC0);
const QColor kPurple(0x8E, 0x24, 0xAA);
const QColor kGrey(0x75, 0x75, 0x75);

// The comparison is case-sensitive, so the caller lower-cases the text first and the Latin words
// in the lists must be lower case. An empty text matches none of them.
bool equalsOrContains(const QString &text, std::initializer_list<QStringView> equal,
                      std::initializer_list<QStringView> contained)
{
    return std::any_of(equal.begin(), equal.end(), [&text](QStringView w) { return text == w; })
           || std::any_of(contained.begin(), contained.end(), [&text](QStringView w) { return text.contains(w); });
}

// A negative due amount counts as settled too. The paid column's colour and the status badge's
// text and colour all ask here, so they agree.
bool isSettled(const Sale &sale)
{
    return sale.dueInPrimaryCurrency <= 0;
}

} // namespace

SalesTableModel::SalesTableModel(QObject *parent) : QAbstractTableModel(parent) {}

// All three members change inside one reset, so a view can't read new rows with the old clients or
// currency. A reset also drops the view's selection and invalidates indexes held from the previous
// page.
void SalesTableModel::setPage(QList<Row> rows, QHash<QString, Client> clients, QString primaryCurrency)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_clients = std::move(clients);
    m_currency = std::move(primaryCurrency);
    endResetModel();
}

// An empty function is allowed and leaves the products without brands.
void SalesTableModel::setBrandOf(BrandOf brandOf)
{
    m_brandOf = std::move(brandOf);
    brandsChanged();
}

void SalesTableModel::brandsChanged()
{
    // With no rows the last index would be row -1, which is invalid. Only the products column is
    // announced, and without a role list, which means that every role may have changed.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, products), index(static_cast<int>(m_rows.size()) - 1, products));
}

int SalesTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells in a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int SalesTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Column::kColumns;
}

QString SalesTableModel::money(double amount) const
{
    return formatPrimaryCurrency(amount, m_currency);
}

QVariant SalesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers get nothing, so the rows show no numbers.
    if (orientation != Qt::Horizontal)
        return {};
    // The order must follow the Column enum, since the section number picks the text directly.
    static const QStringList headers{u"رقم الفاتورة"_s, u"التاريخ"_s,   u"العميل"_s,      u"المنتجات"_s,
                                     u"الإجمالي"_s,     u"المدفوع"_s,   u"المتبقي"_s,     u"حالة الدفع"_s,
                                     u"طريقة الدفع"_s,  u"الربح"_s,     u"هامش الربح %"_s, u"الإجراءات"_s};
    if (role == Qt::DisplayRole && section >= 0 && section < headers.size())
        return headers[section];
    if (role == Qt::FontRole) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

QVariant SalesTableModel::data(const QModelIndex &index, int role) const
{
    // An index kept from a longer page may point past the present rows.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    const Sale &sale = row.sale;
    switch (index.column()) {
    case invoice:
        if (role == Qt::DisplayRole)
            return QString(u"فاتورة #"_s + sale.invoiceNumber());
        if (role == SecondLineRole)
            return invoiceSecondLine(sale);
        break;
    case date:
        if (role == Qt::DisplayRole)
            return ShopDateUtils::toIraqTime(sale.createdAt.toDateTime()).toString(u"dd/MM/yyyy HH:mm"_s);
        break;
    case client:
        if (role == Qt::DisplayRole)
            return clientName(sale, m_clients);
        break;
    case products:
        // The full cell is for the delegate; the display role gives the heading alone, for
        // whatever reads the cell as plain text. Both build the cell anew and look its brands up
        // again.
        if (role == ProductsCellRole)
            return QVariant::fromValue(_buildProductsWithBrandsCell(sale, m_brandOf));
        if (role == Qt::DisplayRole)
            return _buildProductsWithBrandsCell(sale, m_brandOf).heading;
        break;
    case total:
        if (role == Qt::DisplayRole)
            return money(sale.totalInPrimaryCurrency);
        break;
    case paid:
        if (role == Qt::DisplayRole)
            return money(sale.paidInPrimaryCurrency);
        if (role == Qt::ForegroundRole)
            return isSettled(sale) ? kGreen : kOrange;
        break;
    case due:
        if (role == Qt::DisplayRole)
            return money(sale.dueInPrimaryCurrency);
        if (role == Qt::ForegroundRole)
            return sale.dueInPrimaryCurrency > 0 ? kRed : kGreen;
        break;
    case status:
        if (role == Qt::DisplayRole)
            return isSettled(sale) ? u"مدفوع"_s : u"متبقي"_s;
        if (role == BadgeColorRole)
            return isSettled(sale) ? kGreen : kOrange;
        break;
    case method: {
        if (role == Qt::DisplayRole)
            return _buildPaymentMethodChip(sale).text;
        if (role == BadgeColorRole)
            return _buildPaymentMethodChip(sale).color;
        break;
    }
    case profit:
        if (role == Qt::DisplayRole)
            return money(row.profit);
        if (role == Qt::ForegroundRole)
            return row.profit >= 0 ? kGreen : kRed;
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        break;
    case margin:
        if (role == Qt::DisplayRole)
            return QString(QString::number(row.margin, 'f', 1) + u"%"_s);
        if (role == Qt::ForegroundRole)
            return row.margin >= 0 ? kGreen : kRed;
        break;
    // The actions column has no case of its own and lands here, so it answers the alignment only.
    default:
        break;
    }
    // Reached by the break of every column, so all cells share this alignment; leading follows the
    // layout direction.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignVCenter | Qt::AlignLeading);
    return {};
}

// Only the first entry counts: a sale paid by cash and then card reads as cash. A sale with no
// entries is taken as cash in green.
SalesTableModel::Chip SalesTableModel::_buildPaymentMethodChip(const Sale &sale)
{
    if (sale.paymentMethods.isEmpty())
        return {u"نقد"_s, kGreen};
    const QVariantMap &entry = sale.paymentMethods.first();
    QString method;
    // The first key with a non-null value wins, even if its text is empty; the later keys are then
    // not tried.
    for (const QString &key : {u"method"_s, u"type"_s, u"paymentMethod"_s, u"payment_method"_s}) {
        const QVariant value = entry.value(key);
        if (value.isValid() && !value.isNull()) {
            method = value.toString().toLower();
            break;
        }
    }
    if (equalsOrContains(method, {u"cash", u"نقد", u"نقدي"}, {u"cash", u"نقد"}))
        return {u"نقد"_s, kGreen};
    if (equalsOrContains(method, {u"installment", u"أقساط", u"تقسيط"}, {u"installment", u"أقساط", u"تقسيط"}))
        return {u"أقساط"_s, kPurple};
    // The card words come before the credit words: "credit card" is a card paid in full.
    if (equalsOrContains(method, {u"card", u"كارد", u"بطاقة", u"بطاقة ائتمان", u"بطاقة مصرفية"},
                         {u"card", u"كارد", u"بطاقة"}))
        return {u"كارد"_s, kBlue};
    if (equalsOrContains(method, {u"debt", u"آجل", u"اجل", u"دين", u"credit"},
                         {u"آجل", u"اجل", u"دين", u"debt", u"credit"}))
        return {u"آجل"_s, kOrange};
    // An unknown method shows its own lower-cased text, so "Transfer" reads "transfer". An entry
    // without a method reads as cash, but in grey rather than green.
    return {method.isEmpty() ? u"نقد"_s : method, kGrey};
}

QString SalesTableModel::quantityText(double quantity)
{
    // Infinity equals its own trunc, so it has to be ruled out first. Whole numbers from 1e15 up
    // take the shortest form instead of a long row of digits.
    if (std::isfinite(quantity) && quantity == std::trunc(quantity) && std::abs(quantity) < 1e15)
        return QString::number(quantity, 'f', 1);
    return QString::number(quantity, 'g', QLocale::FloatingPointShortest);
}

SalesTableModel::ProductsCell SalesTableModel::_buildProductsWithBrandsCell(const Sale &sale, const BrandOf &brandOf)
{
    ProductsCell cell;
    const qsizetype count = sale.items.size();
    // This counts the sale's lines, not the pieces: one product sold ten times reads as 1.
    cell.heading = QString::number(count) + u" منتج"_s;
    for (qsizetype i = 0; i < count && i < kShownLines; ++i) {
        const CartItem &line = sale.items[i];
        QString text = line.name + u" ("_s + quantityText(line.quantity);
        if (line.unit && !line.unit->isEmpty())
            text += u' ' + *line.unit;
        text += u')';
        cell.lines.append({text, brandOf ? brandOf(line.productId) : QString()});
    }
    // With 5 items, three are listed and this line counts the other 2; with exactly 3 it stays
    // empty.
    if (count > kShownLines)
        cell.more = u"... و "_s + QString::number(count - kShownLines) + u" آخرين"_s;
    return cell;
}

QString SalesTableModel::invoiceSecondLine(const Sale &sale)
{
    // The delegate takes the empty text as a sign to draw the invoice number alone.
    if (!sale.id)
        return {};
    const QString &id = *sale.id;
    return id.size() > 8 ? QString(u"ID: "_s + id.left(8) + u"..."_s) : QString(u"ID: "_s + id);
}

QString SalesTableModel::clientName(const Sale &sale, const QHash<QString, Client> &clients)
{
    if (!sale.clientId)
        return kWalkIn;
    // constFind looks the client up without adding an entry for an unknown id.
    const auto it = clients.constFind(*sale.clientId);
    return it == clients.cend() ? kWalkIn : it->name;
}

} // namespace norvale
