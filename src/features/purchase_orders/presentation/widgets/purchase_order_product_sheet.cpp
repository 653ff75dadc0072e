/*
 * Shows the catalogue in a bottom sheet and hands back the product the user taps. The coroutine at
 * the end builds a search field over a list. The field feeds setFilter, the model turns the text
 * into positions in the shared search keys, and the delegate paints the visible rows through the
 * model's roles. The positions in m_rows hold only for the product list they were computed from,
 * so the model refilters whenever the keys report an update. A tapped product travels in a shared
 * optional, because the sheet's own answer carries only a row number.
 */
#include "features/purchase_orders/presentation/widgets/purchase_order_product_sheet.h"

#include "features/products/application/product_search_keys.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/form_bottom_sheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <numeric>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// One row: the name in bold, the grey detail line under it, and "مخزون: " with the stock at the
// row's end; a thin divider under each row.
class ProductRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kHeight = 58;

    // The height is the same whatever the row holds, which is what lets the list below switch on
    // uniform item sizes. A height that varied with the text would break the list's scrolling and
    // hit testing.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), kHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view uses one painter for its rows, so the pens and fonts set here must not leak
        // into the next one.
        painter->save();
        const QRect r = option.rect;
        const bool hot = (option.state & QStyle::State_MouseOver) || (option.state & QStyle::State_Selected);
        painter->fillRect(r, hot ? QColor(0xE3, 0xF2, 0xFD) : QColor(Qt::white));
        painter->setPen(QColor(0xE0, 0xE0, 0xE0));
        // Drawn after the background, which would otherwise cover it.
        painter->drawLine(r.left() + 8, r.bottom(), r.right() - 8, r.bottom());
        const bool rtl = option.direction == Qt::RightToLeft;
        const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        const Qt::Alignment end = Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight);
        QFont small = option.font;
        small.setPixelSize(12);
        const QString stock = u"مخزون: "_s + index.data(PurchaseOrderProductSheetModel::StockRole).toString();
        // The stock is measured first, since the name and detail get what is left. With a stock
        // text 60 px wide, stockWidth is 76, and in a right-to-left row the text box starts 88 px
        // from the left edge and ends 12 px short of the right one.
        const int stockWidth = QFontMetrics(small).horizontalAdvance(stock) + 16;
        const QRect text = rtl ? r.adjusted(stockWidth + 12, 6, -12, -6) : r.adjusted(12, 6, -stockWidth - 12, -6);
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(QColor(0x21, 0x21, 0x21));
        const QFontMetrics fm(bold);
        const QRect nameBox(text.left(), text.top(), text.width(), fm.height());
        // Cut with an ellipsis at the box width, so that a long name can't run into the stock
        // figure.
        painter->drawText(nameBox, start, fm.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->setFont(small);
        painter->setPen(QColor(0x61, 0x61, 0x61));
        const QFontMetrics sm(small);
        const QRect detailBox(text.left(), nameBox.bottom() + 2, text.width(), sm.height());
        painter->drawText(detailBox, start,
                          sm.elidedText(index.data(PurchaseOrderProductSheetModel::DetailRole).toString(),
                                        Qt::ElideRight, text.width()));
        painter->setPen(QColor(0x2E, 0x7D, 0x32));
        const QRect stockBox = rtl ? QRect(r.left() + 12, r.top(), stockWidth, r.height())
                                   : QRect(r.right() - 12 - stockWidth, r.top(), stockWidth, r.height());
        painter->drawText(stockBox, end, stock);
        painter->restore();
    }
};

} // namespace

// The model shares ownership of the keys, so they outlive every row position it holds. With null
// keys it connects to nothing and stays an empty list.
PurchaseOrderProductSheetModel::PurchaseOrderProductSheetModel(std::shared_ptr<const ProductSearchKeys> keys,
                                                               QObject *parent)
    : QAbstractListModel(parent), m_keys(std::move(keys))
{
    if (m_keys)
        connect(m_keys.get(), &ProductSearchKeys::updated, this, [this] {
            // The rows are recomputed between the two reset calls: after an update an old position
            // may name another product or lie past the end, and views must drop their indexes
            // along with them.
            beginResetModel();
            refilter();
            endResetModel();
        });
    refilter();
}

int PurchaseOrderProductSheetModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows, and a row itself has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PurchaseOrderProductSheetModel::data(const QModelIndex &index, int role) const
{
    // An index kept from before a narrower filter may point past the end. It gets an empty value
    // here instead of reaching the list's at().
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Product &p = productAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    // The tooltip gives the full name, which the painted row may have shortened.
    case Qt::ToolTipRole:
        return p.name;
    case DetailRole:
        return detailOf(p);
    case StockRole:
        return QString::number(p.stock);
    default:
        return {};
    }
}

QString PurchaseOrderProductSheetModel::detailOf(const Product &product)
{
    // The separator appears only between two parts, so a product with a brand alone shows just the
    // brand, and one with neither gives an empty line.
    QStringList parts;
    if (product.brand && !product.brand->isEmpty())
        parts.append(*product.brand);
    if (product.barcode && !product.barcode->isEmpty())
        parts.append(u"باركود: "_s + *product.barcode);
    return parts.join(u"  •  "_s);
}

void PurchaseOrderProductSheetModel::setFilter(const QString &text)
{
    m_filter = text;
    beginResetModel();
    refilter();
    endResetModel();
}

void PurchaseOrderProductSheetModel::refilter()
{
    m_rows.clear();
    // Having no rows is also what keeps data() from ever reaching productAt() with null keys.
    if (!m_keys)
        return;
    // Blanks around the text don't count: "  ABC " searches for "abc", and a text of blanks alone
    // lists everything.
    const QString needle = m_filter.trimmed().toLower();
    if (needle.isEmpty()) {
        m_rows.resize(m_keys->products().size());
        // Without a needle each row is its own position, so three products give 0, 1, 2 and no
        // text is scanned.
        std::iota(m_rows.begin(), m_rows.end(), qsizetype(0));
        return;
    }
    m_rows = m_keys->positionsContainingAsTypedOrBrand(needle, -1);
}

// The row must be within rowCount() and the keys must be set, as neither is checked. The reference
// points into the keys' own list, so copy the product if it has to outlast a catalogue update.
const Product &PurchaseOrderProductSheetModel::productAt(int row) const
{
    return m_keys->products().at(m_rows.at(row));
}

QCoro::Task<std::optional<Product>> showPurchaseOrderProductSheet(QWidget *context,
                                                                  std::shared_ptr<const ProductSearchKeys> keys)
{
    // Both the tap handler and this coroutine hold it, so the choice survives after the page that
    // made it is gone.
    auto chosen = std::make_shared<std::optional<Product>>();
    const SheetHeights heights{0.8, 0.5, 0.95};
    std::function<QWidget *(FormBottomSheet *)> build = [keys, chosen](FormBottomSheet *sheet) {
        sheet->setObjectName(u"purchaseOrderProductSheet"_s);
        auto *page = new QWidget;
        page->setLayoutDirection(Qt::RightToLeft);
        auto *model = new PurchaseOrderProductSheetModel(keys, page);
        model->setObjectName(u"purchaseOrderProductModel"_s);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(12, 0, 12, 12);
        auto *search = new QLineEdit(page);
        search->setObjectName(u"purchaseOrderProductSearch"_s);
        search->setPlaceholderText(u"بحث بالاسم أو الباركود أو العلامة..."_s);
        search->setClearButtonEnabled(true);
        search->addAction(MaterialIcons::icon(u"search"_s, QColor(0x61, 0x61, 0x61), 18), QLineEdit::LeadingPosition);
        search->setStyleSheet(
            u"QLineEdit { background:#EEEEEE; color:#212121; border:none; border-radius:10px; padding:8px; }"_s);
        column->addWidget(search);
        auto *body = new QWidget(page);
        auto *stack = new QStackedLayout(body);
        auto *list = new QListView(body);
        list->setObjectName(u"purchaseOrderProductList"_s);
        list->setModel(model);
        list->setItemDelegate(new ProductRowDelegate(list));
        list->setUniformItemSizes(true);
        list->setMouseTracking(true);
        list->setFrameShape(QFrame::NoFrame);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        stack->addWidget(list);
        auto *empty = new QWidget(body);
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->addStretch();
        auto *icon = new QLabel(empty);
        icon->setPixmap(MaterialIcons::icon(u"search_off"_s, QColor(0x9E, 0x9E, 0x9E), 56).pixmap(56, 56));
        icon->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(icon);
        auto *none = new QLabel(u"ما في منتجات مطابقة للبحث"_s, empty);
        none->setObjectName(u"purchaseOrderProductNone"_s);
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(u"color:#616161; font-size:15px;"_s);
        emptyColumn->addWidget(none);
        emptyColumn->addStretch();
        stack->addWidget(empty);
        column->addWidget(body, 1);
        const auto showRows = [model, stack, list, empty] {
            stack->setCurrentWidget(model->rowCount() == 0 ? empty : static_cast<QWidget *>(list));
        };
        QObject::connect(search, &QLineEdit::textChanged, model, [model, showRows](const QString &text) {
            model->setFilter(text);
            showRows();
        });
        // A catalogue update resets the model without a keystroke, and the "nothing found" page
        // has to follow that as well.
        QObject::connect(model, &QAbstractItemModel::modelReset, page, showRows);
        // The model filled itself in its constructor, before anything was connected, so the first
        // page is picked by hand.
        showRows();
        const auto take = [sheet, model, chosen](const QModelIndex &index) {
            // One tap can raise both clicked and activated, depending on the platform's style. The
            // first to arrive wins and the second does nothing, so the sheet is finished once.
            if (!index.isValid() || chosen->has_value())
                return;
            *chosen = model->productAt(index.row());
            // The product is stored before this call, so it is in place whenever the waiting
            // coroutine resumes. The row number itself is not read there.
            sheet->finish(index.row());
        };
        QObject::connect(list, &QListView::activated, sheet, take);
        QObject::connect(list, &QListView::clicked, sheet, take);
        // Queued because the page is not inside the sheet yet while it is being built; the focus
        // is set once the event loop runs again.
        QMetaObject::invokeMethod(search, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
        return page;
    };
    // Named before the wait: the compiler would free a temporary of the awaited call twice.
    auto sheetTask = showFormBottomSheet(context, heights, std::move(build));
    const std::optional<QVariant> answer = co_await std::move(sheetTask);
    // Leaving the sheet without a tap ends here with no product.
    if (!answer || !chosen->has_value())
        co_return std::nullopt;
    std::optional<Product> product = *chosen;
    co_return product;
}

} // namespace norvale
