// The spreadsheet import's preview: the rows' model and the table that shows only the rows in view.
#include "features/products/presentation/bulk_import_products_screen.h"

#include "shared/theme/material_icons.h"
#include "shared/widgets/kit_message_dialog.h"

#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QStackedLayout>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Always two decimals and no thousands separators, whatever the system's locale: 1250 gives
// "1250.00".
QString money(double value)
{
    return QString::number(value, 'f', 2);
}

// A missing amount stays blank, so it cannot be mistaken for a real "0.00".
QString moneyOrEmpty(const std::optional<double> &value)
{
    return value ? money(*value) : QString();
}

} // namespace

// ---- the preview's model ----

void ImportPreviewModel::setRows(QList<ParsedRow> rows)
{
    // The reset must enclose the swap: it tells the view to drop its indexes and read the row
    // count again. Without it the table would go on with the old count.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ImportPreviewModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a question about a cell's children. A flat table has none, so the
    // answer must be 0 there.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ImportPreviewModel::columnCount(const QModelIndex &parent) const
{
    // The number of columns follows the header texts, while _cell() handles columns 0 to 11 by
    // number. Adding or moving a header means changing that switch too, or cells appear blank or
    // under the wrong title.
    return parent.isValid() ? 0 : int(ProductImport::headerTexts().size());
}

QString ImportPreviewModel::_cell(const ParsedRow &row, int column)
{
    switch (column) {
    case 0: return row.name;
    case 1: return row.category.value_or(QString());
    case 2: return row.brand.value_or(QString());
    case 3: return moneyOrEmpty(row.cost);
    case 4: return money(row.retail);
    // Wholesale and VIP show the retail price when the row has none of its own: with retail 5000
    // and no wholesale, column 5 reads "5000.00". The cost has no such fallback and stays blank.
    case 5: return money(row.wholesale.value_or(row.retail));
    case 6: return money(row.vip.value_or(row.retail));
    case 7: return QString::number(row.initialStock);
    case 8: return row.location.value_or(QString());
    case 9: return row.reorderLevel ? QString::number(*row.reorderLevel) : QString();
    case 10: return row.barcode.value_or(QString());
    case 11: return row.errors.join(u" | "_s);
    default: return {};
    }
}

QVariant ImportPreviewModel::data(const QModelIndex &index, int role) const
{
    // Only the row needs a range check, since _cell() answers an unknown column with an empty
    // text.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ParsedRow &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The tooltip repeats the cell's text because the table cuts long texts off at the right
        // and does not wrap them.
        return _cell(row, index.column());
    case Qt::BackgroundRole:
        // Errors come before the striping, so a faulty row is tinted on even and odd positions
        // alike. Other rows alternate, with row 0 white.
        if (!row.errors.isEmpty())
            return QColor(0xFFFFEBEEu);
        return index.row() % 2 == 0 ? QColor(Qt::white) : QColor(0xFFF5F5F5u);
    case Qt::ForegroundRole:
        // Column 11 is the errors' column in _cell(); the two numbers have to change together.
        return index.column() == 11 ? QColor(0xFFC62828u) : QColor(0xFF212121u);
    default:
        return {};
    }
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return ProductImport::headerTexts().value(section);
    return {};
}


// ---- the preview table ----

QWidget *BulkImportProductsScreen::_buildPreviewTable()
{
    auto *holder = new QWidget(this);
    // Holds the hint and the table as two pages. refreshControls() shows the table as soon as
    // there are rows.
    m_previewPages = new QStackedLayout(holder);

    m_emptyPreview = new QWidget(holder);
    auto *empty = new QVBoxLayout(m_emptyPreview);
    empty->addStretch();
    QLabel *icon = MaterialIcons::label(u"description"_s, QColor(0xFFBDBDBDu), 72, m_emptyPreview);
    icon->setAlignment(Qt::AlignCenter);
    empty->addWidget(icon);
    auto *hint = new QLabel(kEmptyPreview, m_emptyPreview);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(u"color:#616161;"_s);
    empty->addWidget(hint);
    empty->addStretch();
    m_previewPages->addWidget(m_emptyPreview);

    m_model = new ImportPreviewModel(this);
    m_table = new QTableView(holder);
    m_table->setObjectName(u"importPreview"_s);
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Fixed heights spare the view from measuring the contents of each row, which matters with a
    // long sheet.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(34);
    m_table->setStyleSheet(u"QTableView{background:white;color:#212121;gridline-color:#E0E0E0;}"_s);
    _buildHeaderRow();
    m_previewPages->addWidget(m_table);
    return holder;
}

void BulkImportProductsScreen::_buildHeaderRow()
{
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    // A first width taken from the screen itself. resizeEvent() replaces it with one based on the
    // whole window.
    header->setDefaultSectionSize(_colWidth(width()));
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setStyleSheet(u"QHeaderView::section{background:#EEEEEE;color:#212121;font-weight:bold;padding:6px;"
                          u"border:none;border-bottom:1px solid #BDBDBD;}"_s);
}

// Steps, not a smooth scale: 1200 and up gives 160, 800 to 1199 gives 140, and 799 or less gives
// 120.
int BulkImportProductsScreen::_colWidth(int windowWidth)
{
    if (windowWidth >= 1200)
        return 160;
    if (windowWidth >= 800)
        return 140;
    return 120;
}

void BulkImportProductsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The table is null until the content page is built, and resize events can arrive before that,
    // while the loading page is up.
    if (m_table)
        m_table->horizontalHeader()->setDefaultSectionSize(_colWidth(window()->width()));
}

} // namespace norvale
