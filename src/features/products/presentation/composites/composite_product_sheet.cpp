/*
 * Lets the user pick one product for a bundle from a bottom sheet and hands it back to the
 * awaiting caller. The model never copies products into rows: it works with indices into the
 * catalogue, first dropping the taken ids and then, on each change of the search text, narrowing
 * the rest by name. The delegate paints each row straight from the model's roles, so no widget is
 * made per product. A tap stores the product in a slot shared with the coroutine and finishes the
 * sheet, after which the coroutine resumes and returns the stored product.
 */
#include "features/products/presentation/composites/composite_product_sheet.h"

#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/form_bottom_sheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// One row: a box icon, the name on at most two lines, the costs under it and a green add icon.
class ProductRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Every row has this height. The card loses 4 pixels to its outer gap and the text area
    // another 8, so 56 pixels are left for up to two bold name lines and the subtitle; larger
    // fonts need a larger value here.
    static constexpr int kHeight = 68;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), kHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QRect r = option.rect.adjusted(4, 2, -4, -2);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QColor(0xEE, 0xEE, 0xEE));
        painter->setBrush((option.state & QStyle::State_MouseOver) || (option.state & QStyle::State_Selected)
                              ? QColor(0xE3, 0xF2, 0xFD)
                              : QColor(Qt::white));
        painter->drawRoundedRect(r, 8, 8);
        const bool rtl = option.direction == Qt::RightToLeft;
        const int icon = 24;
        // The two icons swap sides with the layout direction, while the text area keeps 48 pixels
        // free on both sides and so needs no mirroring.
        const QRect lead = rtl ? QRect(r.right() - 12 - icon, r.center().y() - icon / 2, icon, icon)
                               : QRect(r.left() + 12, r.center().y() - icon / 2, icon, icon);
        const QRect tail = rtl ? QRect(r.left() + 12, r.center().y() - icon / 2, icon, icon)
                               : QRect(r.right() - 12 - icon, r.center().y() - icon / 2, icon, icon);
        MaterialIcons::icon(u"inventory_2"_s, QColor(0x19, 0x76, 0xD2), icon).paint(painter, lead);
        MaterialIcons::icon(u"add_circle"_s, QColor(0x2E, 0x7D, 0x32), icon).paint(painter, tail);
        const QRect text(r.left() + 48, r.top() + 4, r.width() - 96, r.height() - 8);
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(QColor(0x21, 0x21, 0x21));
        const QFontMetrics fm(bold);
        const QString name = index.data(Qt::DisplayRole).toString();
        // At most two lines: the second one ends in an ellipsis when the name goes on.
        QString first = name;
        QString second;
        // The cut shrinks one character at a time until the first line fits, then moves back to a
        // space. The search for the space starts at the cut itself, so a word that just fits stays
        // whole: "Green tea box" with a cut of 9 gives "Green tea" and "box". Without a space the
        // word is split where it stops fitting.
        if (fm.horizontalAdvance(name) > text.width()) {
            int cut = name.size();
            while (cut > 0 && fm.horizontalAdvance(name.left(cut)) > text.width())
                --cut;
            const int space = name.lastIndexOf(u' ', cut);
            if (space > 0)
                cut = space;
            first = name.left(cut);
            second = fm.elidedText(name.mid(cut).trimmed(), Qt::ElideRight, text.width());
        }
        const Qt::Alignment side = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        int y = text.top();
        painter->drawText(QRect(text.left(), y, text.width(), fm.height()), side, first);
        y += fm.height();
        if (!second.isEmpty()) {
            painter->drawText(QRect(text.left(), y, text.width(), fm.height()), side, second);
            y += fm.height();
        }
        QFont small = option.font;
        small.setPixelSize(12);
        painter->setFont(small);
        painter->setPen(QColor(0x61, 0x61, 0x61));
        // The subtitle starts below whichever name line came last, so it moves up when the name
        // needs just one line.
        painter->drawText(QRect(text.left(), y, text.width(), text.bottom() - y), side,
                          index.data(CompositeProductSheetModel::SubtitleRole).toString());
        painter->restore();
    }
};

} // namespace

CompositeProductSheetModel::CompositeProductSheetModel(QList<Product> catalogue, QSet<QString> taken, QObject *parent)
    : QAbstractListModel(parent), m_catalogue(std::move(catalogue))
{
    // Rows of the shared list, not copies of its products: the sheet opens at once over a large
    // catalogue.
    const QList<Product> &all = m_catalogue;
    // Candidates and visible rows both hold catalogue positions. With products A, B, C and B
    // taken, the candidates are 0 and 2; a filter that matches only C leaves the single row 2.
    m_candidates.reserve(all.size());
    for (int i = 0; i < all.size(); ++i)
        if (!taken.contains(all[i].id.value_or(QString())))
            m_candidates.append(i);
    m_rows = m_candidates;
}

int CompositeProductSheetModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CompositeProductSheetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Product &p = m_catalogue.at(m_rows[index.row()]);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return p.name;
    if (role == SubtitleRole)
        return subtitleOf(p);
    return {};
}

QString CompositeProductSheetModel::subtitleOf(const Product &product)
{
    // A missing cost or retail price is shown as 0 rather than left out.
    return u"الكلفة: "_s + number_text::fixed(product.costPriceInPrimaryCurrency.value_or(0), 0) + u" • البيع: "_s
           + number_text::fixed(product.pricesIqd.value(u"retail"_s, 0), 0) + u" د.ع"_s;
}

void CompositeProductSheetModel::setFilter(const QString &text)
{
    // Key i belongs to candidate i, not to catalogue row i. The candidates do not change after
    // construction, so the keys are made once and stay aligned; code that changes the candidates
    // must rebuild the keys too.
    if (m_keys.isEmpty() && !m_candidates.isEmpty()) {
        m_keys.reserve(m_candidates.size());
        for (const int row : std::as_const(m_candidates))
            m_keys.append(m_catalogue.at(row).name.toLower());
    }
    const QString needle = text.toLower();
    // The rows are replaced between the begin and end calls, so the view drops its old indexes and
    // asks again for the new count. An empty needle brings all candidates back.
    beginResetModel();
    m_rows.clear();
    for (int i = 0; i < m_candidates.size(); ++i)
        if (needle.isEmpty() || m_keys[i].contains(needle))
            m_rows.append(m_candidates[i]);
    endResetModel();
}

// The row counts within the current filter and must be in range. The reference points into the
// model's own catalogue, so a caller that outlives the model has to copy the product.
const Product &CompositeProductSheetModel::productAt(int row) const
{
    return m_catalogue.at(m_rows.at(row));
}

QCoro::Task<std::optional<Product>> showCompositeProductSheet(QWidget *context, QList<Product> catalogue,
                                                              QSet<QString> taken)
{
    auto *model = new CompositeProductSheetModel(std::move(catalogue), std::move(taken));
    // Shared between the coroutine and the tap handler, so the choice is still there after the
    // sheet's widgets are gone.
    auto chosen = std::make_shared<std::optional<Product>>();
    const SheetHeights heights{0.7, 0.5, 0.9};
    std::function<QWidget *(FormBottomSheet *)> build = [model, chosen](FormBottomSheet *sheet) {
        sheet->setObjectName(u"compositeProductSheet"_s);
        auto *page = new QWidget;
        page->setLayoutDirection(Qt::RightToLeft);
        // The model is created without a parent; from here the page owns it and deletes it.
        model->setParent(page);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(12, 0, 12, 12);
        auto *title = new QLabel(u"اختر منتجاً"_s, page);
        title->setStyleSheet(u"color:#212121; font-size:18px; font-weight:bold;"_s);
        column->addWidget(title);
        auto *search = new QLineEdit(page);
        search->setObjectName(u"compositeProductSheetSearch"_s);
        search->setPlaceholderText(u"بحث..."_s);
        search->addAction(MaterialIcons::icon(u"search"_s, QColor(0x61, 0x61, 0x61), 18), QLineEdit::LeadingPosition);
        search->setStyleSheet(u"QLineEdit { background:#EEEEEE; color:#212121; border:none; border-radius:10px; padding:8px; }"_s);
        column->addWidget(search);
        auto *list = new QListView(page);
        list->setObjectName(u"compositeProductSheetList"_s);
        list->setModel(model);
        list->setItemDelegate(new ProductRowDelegate(list));
        // The view may measure one row and use that size for the rest, which holds because the
        // delegate gives a fixed height. Rows of varying height would have to give this up.
        list->setUniformItemSizes(true);
        // Lets the view follow the pointer with no button pressed, which the delegate's hover
        // colour depends on.
        list->setMouseTracking(true);
        list->setFrameShape(QFrame::NoFrame);
        list->setLayoutDirection(Qt::RightToLeft);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        column->addWidget(list, 1);
        QObject::connect(search, &QLineEdit::textChanged, model, &CompositeProductSheetModel::setFilter);
        // A single click can raise both clicked and activated, depending on the platform's style.
        // The first one fills the slot and the second finds it filled, so the sheet is finished
        // once. The product is stored before finish, because the coroutine reads the slot and not
        // the row number in the answer.
        const auto take = [sheet, model, chosen](const QModelIndex &index) {
            if (!index.isValid() || chosen->has_value())
                return;
            *chosen = model->productAt(index.row());
            sheet->finish(index.row());
        };
        QObject::connect(list, &QListView::activated, sheet, take);
        QObject::connect(list, &QListView::clicked, sheet, take);
        return page;
    };
    // Named before the wait: the compiler would free a temporary of the awaited call twice.
    auto sheetTask = showFormBottomSheet(context, heights, std::move(build));
    const std::optional<QVariant> answer = co_await std::move(sheetTask);
    // The model goes with the sheet's page: the product was taken from it when it was tapped.
    if (!answer || !chosen->has_value())
        co_return std::nullopt;
    std::optional<Product> product = *chosen;
    co_return product;
}

} // namespace norvale
