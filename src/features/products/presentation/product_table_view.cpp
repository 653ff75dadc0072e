/*
 * Shows products as a table whose columns can be switched on and off, and swaps the table for a
 * note when the widget is too narrow. The model turns each product and column key into text,
 * colours, fonts and tooltips, and the delegate paints the cells that need more than text. Columns
 * are identified by key throughout, because a column's position depends on which others are
 * visible. Figures for products with variants come from the shared aggregates, whose change signal
 * makes the model refresh the row concerned. Clicks leave the view as signals for the menu, the
 * expiry report or the product details.
 */
#include "features/products/presentation/product_table_view.h"

#include "core/images/local_image_service.h"
#include "features/products/application/product_cell_texts.h"
#include "features/products/application/product_list_rules.h"
#include "features/products/presentation/widgets/price_with_fallback.h"
#include "features/products/presentation/widgets/product_aggregates.h"
#include "features/products/presentation/widgets/variant_price_cell.h"
#include "features/products/presentation/widgets/variant_stock_cell.h"
#include "shared/theme/material_icons.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The leading FF is the alpha byte and the digit separator falls in the middle of the colour, so
// 0xFF15'65C0u is the opaque colour #1565C0.
const QColor kBlue(0xFF15'65C0u);
const QColor kPink(0xFFAD'1457u);
const QColor kGreen(0xFF2E'7D32u);
const QColor kOrange(0xFFBF'360Cu);
const QString kLockTip = u"تعديل المخزون يصير من شاشة الجرد أو أوامر الشراء"_s;
const QString kVariantsTip = u"يحتوي على متغيرات"_s;
const QString kExpiryTip = u"افتح تقرير الصلاحية"_s;

// Only an absent value becomes the dash; a text that is present but empty is returned as it is.
QString textOrDash(const std::optional<QString> &text)
{
    return text ? *text : ProductCellTexts::kNone;
}

// Draws the cells that are more than text: the picture, the status pill, the feature badges and
// the row menu's button.
class ProductCellDelegate : public QStyledItemDelegate {
public:
    // The image service is borrowed, not owned, and must outlive the delegate. It may be null, in
    // which case each picture cell shows the placeholder icon.
    ProductCellDelegate(LocalImageService *images, QObject *parent) : QStyledItemDelegate(parent), m_images(images) {}

    // Chooses the painter by column key rather than by column number, so hiding or moving columns
    // needs no change here. Keys not named below get the standard text cell.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString key = index.data(ProductTableModel::kColumnKeyRole).toString();
        if (key == u"image"_s)
            return paintImage(painter, option, index);
        if (key == u"status"_s)
            return paintStatus(painter, option, index);
        if (key == ProductTableModel::kFeaturesKey)
            return paintFeatures(painter, option, index);
        if (key == u"actions"_s) {
            QStyledItemDelegate::paint(painter, option, QModelIndex());
            const QRect r = QRect(0, 0, 28, 28);
            QRect at = r;
            at.moveCenter(option.rect.center());
            MaterialIcons::icon(u"more_vert"_s, QColor(0xFF61'6161u), 24).paint(painter, at);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    void paintImage(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        QRect box(0, 0, 50, 50);
        box.moveCenter(option.rect.center());
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        // The save and restore pair keeps the rounded clip and the render hint from leaking into
        // the cells painted next with the same painter.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipPath(path);
        const QPixmap picture = pictureFor(index.data(Qt::DecorationRole).toString());
        if (!picture.isNull()) {
            painter->drawPixmap(box, picture);
        } else {
            painter->fillRect(box, QColor(0xFFEE'EEEEu));
            QRect icon(0, 0, 28, 28);
            icon.moveCenter(box.center());
            MaterialIcons::icon(u"inventory_2"_s, QColor(0xFF9E'9E9Eu), 28).paint(painter, icon);
        }
        painter->restore();
    }

    // Looks first for a local file under the reference itself, then for a local copy of it as a
    // remote storage address. Nothing is downloaded here, since this runs during painting.
    QPixmap pictureFor(const QString &reference) const
    {
        if (reference.isEmpty() || !m_images)
            return {};
        const auto cached = m_cache.constFind(reference);
        if (cached != m_cache.cend())
            return *cached;
        std::optional<QString> file = m_images->getLocalImageFile(reference);
        if (!file)
            file = m_images->getLocalFileForRemoteStorageUrl(reference);
        QPixmap picture;
        if (file) {
            // The picture is scaled until it covers the 50 by 50 square, then cropped from the top
            // left. A 200 by 100 image becomes 100 by 50 and keeps its left half.
            const QImage image(*file);
            if (!image.isNull())
                picture = QPixmap::fromImage(
                    image.scaled(50, 50, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation).copy(0, 0, 50, 50));
        }
        // A null pixmap is stored too, so a reference without a readable file costs one search
        // instead of one per repaint. Entries stay for the life of the delegate.
        m_cache.insert(reference, picture);
        return picture;
    }

    // The colour comes from the low stock role and the wording from the display text. The model
    // derives both from the same stock rule, so they agree.
    void paintStatus(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        QStyledItemDelegate::paint(painter, option, QModelIndex());
        const bool low = index.data(ProductTableModel::kLowStockRole).toBool();
        const QString text = index.data().toString();
        QFont f = option.font;
        f.setPixelSize(12);
        f.setBold(true);
        // The pill is measured with the same 12 pixel bold font that draws the text. A text 60
        // wide and 14 high gives a pill of 80 by 22, and a radius of half the height, 11, makes
        // the ends round.
        const QFontMetrics fm(f);
        QRect pill(0, 0, fm.horizontalAdvance(text) + 20, fm.height() + 8);
        pill.moveCenter(option.rect.center());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(low ? QColor(0xFFFC'E4ECu) : QColor(0xFFE8'F5E9u));
        painter->drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
        painter->setPen(low ? kPink : kGreen);
        painter->setFont(f);
        painter->drawText(pill, Qt::AlignCenter, text);
        painter->restore();
    }

    void paintFeatures(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        QStyledItemDelegate::paint(painter, option, QModelIndex());
        // The model sends badge names, not icons, under the decoration role.
        const QStringList badges = index.data(Qt::DecorationRole).toStringList();
        if (badges.isEmpty()) {
            painter->save();
            painter->setPen(QColor(0xFF75'7575u));
            painter->drawText(option.rect, Qt::AlignCenter, ProductCellTexts::kNone);
            painter->restore();
            return;
        }
        const int size = 26;
        // Each badge is 26 wide with gaps of 4 between them. Two badges take 2 * 26 + 4 = 56, so
        // the first starts 28 left of the centre and the second 30 further on.
        const int total = int(badges.size()) * size + (int(badges.size()) - 1) * 4;
        int x = option.rect.center().x() - total / 2;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        for (const QString &badge : badges) {
            // Any name other than "palette" is drawn as the orange clock, so a new kind of badge
            // needs its own case here.
            const bool palette = badge == u"palette"_s;
            const QRect r(x, option.rect.center().y() - size / 2, size, size);
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette ? QColor(0xFFF3'E5F5u) : QColor(0xFFFF'F3E0u));
            painter->drawEllipse(r);
            MaterialIcons::icon(palette ? u"palette"_s : u"schedule"_s, palette ? QColor(0xFF6A'1B9Au) : kOrange, 18)
                .paint(painter, r.adjusted(4, 4, -4, -4));
            x += size + 4;
        }
        painter->restore();
    }

    LocalImageService *m_images;
    // Mutable because Qt's paint is const while the cache fills during painting.
    mutable QHash<QString, QPixmap> m_cache;
};

} // namespace

// ---- ProductTableModel ----

ProductTableModel::ProductTableModel(ProductAggregates *aggregates, QObject *parent)
    : QAbstractTableModel(parent), m_aggregates(aggregates)
{
    // Without aggregates the table still works, but variant products have no entry to read their
    // figures from.
    if (m_aggregates) {
        connect(m_aggregates, &ProductAggregates::changed, this, [this](const QString &id) {
            const auto row = m_rowOf.constFind(id);
            // A change may concern a product that is not in the list, and with no columns the last
            // column index would be -1. In both cases there is no cell to refresh. Otherwise the
            // whole row is announced, since several columns read the same entry.
            if (row != m_rowOf.cend() && !m_columns.isEmpty())
                Q_EMIT dataChanged(index(*row, 0), index(*row, int(m_columns.size()) - 1));
        });
    }
}

// The row lookup is rebuilt inside the reset, so it matches the list by the time views read the
// model again. Products without an id share the empty key, and for a repeated key the last row
// wins.
void ProductTableModel::setProducts(QList<Product> products, QString shopId)
{
    beginResetModel();
    m_products = std::move(products);
    m_shopId = std::move(shopId);
    m_rowOf.clear();
    for (int i = 0; i < m_products.size(); ++i)
        m_rowOf.insert(m_products.at(i).id.value_or(QString()), i);
    endResetModel();
}

void ProductTableModel::setColumns(const ColumnVisibility &visibility)
{
    QStringList keys;
    // The features column is listed under its header text. It is swapped for kFeaturesKey here so
    // the model, delegate and view can compare against one key; headerData turns it back.
    for (const QString &key : ProductListColumns::visibleColumns(visibility))
        keys.append(key == ProductListColumns::kFeaturesHeader ? kFeaturesKey : key);
    // An unchanged set of columns returns early and spares the view a full reset.
    if (keys == m_columns)
        return;
    beginResetModel();
    m_columns = keys;
    endResetModel();
}

// A table has no child rows, so any valid parent answers zero, as Qt expects of flat models.
int ProductTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_products.size());
}

int ProductTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// The row must be in range; data() checks that before calling. For a product with variants this
// asks the aggregates for its entry, and for others the entry stays null and the product's own
// fields are used.
QString ProductTableModel::cellText(int row, const QString &key) const
{
    const Product &p = m_products.at(row);
    const ProductAggregates::Entry *entry =
        p.hasVariants && m_aggregates ? &m_aggregates->watch(p, m_shopId) : nullptr;
    const CellStyle style;
    if (key == u"name"_s)
        return p.name;
    if (key == u"category"_s)
        return textOrDash(p.category);
    if (key == u"brand"_s)
        return textOrDash(p.brand);
    if (key == u"barcode"_s)
        return textOrDash(p.barcode);
    if (key == u"costPrice"_s)
        return p.hasVariants ? VariantPriceCell::display(p, entry, u"cost"_s, style, ProductCellTexts::kDinar).text
                             : ProductCellTexts::dinars(p.costPriceInPrimaryCurrency.value_or(0));
    if (key == u"lastPurchaseUnitCost"_s) {
        if (!p.hasVariants)
            return ProductCellTexts::formatLastPurchaseUnitCost(p);
        // No entry at all reads as loading, while a failed one falls back to the cost stored on
        // the product itself.
        if (!entry || entry->status == ProductAggregates::Entry::Status::loading)
            return ProductCellTexts::kLoading;
        if (entry->status == ProductAggregates::Entry::Status::failed)
            return ProductCellTexts::formatLastPurchaseUnitCost(p);
        return ProductCellTexts::variantCurrencyDisplay(entry->data);
    }
    if (key == u"retailPrice"_s)
        return p.hasVariants ? VariantPriceCell::display(p, entry, u"retail"_s, style, ProductCellTexts::kDinar).text
                             : ProductCellTexts::dinars(p.retailPriceIqd());
    if (key == u"vipPrice"_s || key == u"wholesalePrice"_s) {
        // A tier price missing from the product counts as 0, and the retail price is passed along
        // as the one to fall back on.
        const QString tier = key == u"vipPrice"_s ? u"vip"_s : u"wholesale"_s;
        return p.hasVariants
                   ? VariantPriceCell::display(p, entry, tier, style, ProductCellTexts::kDinar).text
                   : PriceWithFallback::display(p.pricesIqd.value(tier, 0.0), p.retailPriceIqd(), ProductCellTexts::kDinar,
                                                style)
                         .text;
    }
    if (key == u"stock"_s) {
        if (!p.hasVariants)
            return QString::number(p.stock);
        const VariantStockCell::Display d = VariantStockCell::display(p, entry, style, kPink);
        return d.chip.isEmpty() ? d.stock.text : d.stock.text + u"  "_s + d.chip;
    }
    if (key == u"lowStockThreshold"_s)
        return QString::number(ProductListRules::lowStockThreshold(p));
    if (key == u"unit"_s)
        return textOrDash(p.unit);
    if (key == u"location"_s)
        return textOrDash(p.location);
    if (key == u"status"_s)
        return ProductListRules::isLowStock(p) ? u"مخزون منخفض"_s : u"متوفر"_s;
    return QString();
}

// An invalid QVariant leaves the cell in the theme's own text colour. The order of the checks
// matters: variant products turn purple before the tier rule is reached, since that rule looks
// only at the product's own prices.
QVariant ProductTableModel::cellForeground(const Product &p, const QString &key) const
{
    if (key == u"name"_s || key == u"brand"_s)
        return key == u"brand"_s && !p.brand ? QVariant() : QVariant(kBlue);
    if (key == u"costPrice"_s)
        return kPink;
    if (key == u"stock"_s) {
        if (p.hasVariants)
            return cell_colors::kPurple;
        // Normal stock in the theme's own text colour, light or dark.
        return ProductListRules::isLowStock(p) ? QVariant(kPink) : QVariant();
    }
    if (p.hasVariants && (key == u"retailPrice"_s || key == u"vipPrice"_s || key == u"wholesalePrice"_s))
        return cell_colors::kPurple;
    if (key == u"vipPrice"_s || key == u"wholesalePrice"_s) {
        const QString tier = key == u"vipPrice"_s ? u"vip"_s : u"wholesale"_s;
        // A tier has its own colour only when its price is above zero and differs from retail.
        // With retail at 1000, a vip price of 900 is blue, while 1000 or 0 is grey.
        const double price = p.pricesIqd.value(tier, 0.0);
        if (!(price > 0 && price != p.retailPriceIqd()))
            return cell_colors::kGrey;
        return key == u"vipPrice"_s ? kBlue : kGreen;
    }
    return QVariant();
}

QVariant ProductTableModel::data(const QModelIndex &index, int role) const
{
    // Indexes beyond the current rows or columns get an empty answer, which keeps the at() calls
    // below within bounds.
    if (!index.isValid() || index.row() >= m_products.size() || index.column() >= m_columns.size())
        return {};
    const Product &p = m_products.at(index.row());
    const QString &key = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // These columns are painted by the delegate, so they carry no text.
        if (key == u"image"_s || key == u"actions"_s || key == kFeaturesKey)
            return QString();
        return cellText(index.row(), key);
    // Carries plain strings for the delegate: the first picture's reference, or the list of badge
    // names.
    case Qt::DecorationRole:
        if (key == u"image"_s)
            return p.imageUrls.isEmpty() ? QString() : p.imageUrls.first();
        if (key == kFeaturesKey) {
            QStringList badges;
            if (p.hasVariants)
                badges.append(u"palette"_s);
            if (p.enableExpiryAlerts)
                badges.append(u"clock"_s);
            return badges;
        }
        return {};
    case Qt::ToolTipRole:
        if (key == u"stock"_s && !p.hasVariants)
            return kLockTip;
        // Expiry takes precedence over variants, matching onClicked, where a click on this cell
        // opens the expiry report when alerts are on.
        if (key == kFeaturesKey)
            return p.enableExpiryAlerts ? kExpiryTip : (p.hasVariants ? kVariantsTip : QVariant());
        if (key == u"actions"_s)
            return u"خيارات إضافية"_s;
        return {};
    case Qt::ForegroundRole:
        return cellForeground(p, key);
    case Qt::FontRole: {
        QFont f;
        const bool bold = key == u"name"_s || key == u"costPrice"_s || key == u"retailPrice"_s
                          || key == u"lowStockThreshold"_s
                          || (key == u"stock"_s && (p.hasVariants || ProductListRules::isLowStock(p)));
        f.setBold(bold);
        if (key == u"barcode"_s)
            f.setStyleHint(QFont::Monospace);
        // Italic marks a tier price that is only the fallback wording. It is recognised by
        // comparing the finished cell text, so it follows whatever cellText decides.
        const bool fallback = (key == u"vipPrice"_s || key == u"wholesalePrice"_s) && !p.hasVariants
                              && cellText(index.row(), key) == PriceWithFallback::kFallback;
        f.setItalic(fallback);
        return f;
    }
    // Leading and trailing are mirrored in right-to-left layouts, so numbers sit at the far end of
    // the cell in either direction. A key without a column definition is aligned as text.
    case Qt::TextAlignmentRole: {
        const ProductColumn *column = ProductListColumns::find(key);
        return column && column->numeric ? int(Qt::AlignVCenter | Qt::AlignTrailing) : int(Qt::AlignVCenter | Qt::AlignLeading);
    }
    case kProductIdRole:
        return p.id.value_or(QString());
    case kColumnKeyRole:
        return key;
    case kLowStockRole:
        return ProductListRules::isLowStock(p);
    default:
        return {};
    }
}

QVariant ProductTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    const QString &key = m_columns.at(section);
    if (role == Qt::DisplayRole) {
        if (key == kFeaturesKey)
            return ProductListColumns::kFeaturesHeader;
        const ProductColumn *column = ProductListColumns::find(key);
        return column ? column->header : QString();
    }
    if (role == Qt::DecorationRole && key == u"image"_s)
        return MaterialIcons::icon(u"image"_s, QColor(0xFF61'6161u), 20);
    if (role == Qt::FontRole) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

// ---- ProductTableView ----

ProductTableView::ProductTableView(ProductAggregates *aggregates, LocalImageService *images, QWidget *parent)
    : QWidget(parent), m_model(new ProductTableModel(aggregates, this)), m_stack(new QStackedLayout(this)),
      m_note(new QWidget(this)), m_switch(new QPushButton(kSwitchToCards, m_note)), m_table(new QTableView(this))
{
    setObjectName(u"productTableView"_s);
    auto *note = new QVBoxLayout(m_note);
    note->addStretch();
    auto *phone = new QLabel(m_note);
    phone->setPixmap(MaterialIcons::icon(u"phone_android"_s, QColor(0xFF75'7575u), 48).pixmap(48, 48));
    phone->setAlignment(Qt::AlignCenter);
    note->addWidget(phone);
    auto *text = new QLabel(kNarrowNote, m_note);
    text->setObjectName(u"productTableNarrowNote"_s);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    note->addWidget(text);
    m_switch->setObjectName(u"productTableSwitchToCards"_s);
    note->addWidget(m_switch, 0, Qt::AlignCenter);
    note->addStretch();
    connect(m_switch, &QPushButton::clicked, this, &ProductTableView::switchToCards);

    m_table->setObjectName(u"productTable"_s);
    m_table->setModel(m_model);
    // A view does not take ownership of its delegate, so the table is made its parent to have it
    // deleted along with the table.
    m_table->setItemDelegate(new ProductCellDelegate(images, m_table));
    // Selection, editing and focus are all off: the table is read by looking and clicking, and the
    // clicked signal still arrives without a selection.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->verticalHeader()->hide();
    // Fixed rows keep one height whatever their content, and the user cannot drag them.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->horizontalHeader()->setFixedHeight(kHeaderHeight);
    m_table->horizontalHeader()->setMinimumSectionSize(50);
    m_table->horizontalHeader()->setDefaultSectionSize(120);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setStyleSheet(u"QHeaderView::section { background: palette(alternate-base);"
                                               " color: palette(text); padding: 4px 8px; border: none;"
                                               " border-bottom: 1px solid palette(mid); }"_s);
    // Scroll bars that are always visible keep the viewport the same size when rows or columns
    // begin to overflow.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setStyleSheet(u"QTableView { border: none; border-radius: 12px; }"
                           " QTableView::item { border-bottom: 1px solid #EEEEEE; padding: 0 8px; }"_s);
    connect(m_table, &QTableView::clicked, this, &ProductTableView::onClicked);
    // Widths are set again after each reset because both the column set and the positions can
    // change; a negative position means the column is hidden. The connection is made after
    // setModel, so the table and its header handle the reset first. The 66 for pictures leaves 8
    // pixels on either side of the 50 pixel image, and the 90 for features holds two badges, 56
    // wide.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        const int image = m_model->columnOf(u"image"_s);
        if (image >= 0)
            m_table->setColumnWidth(image, 66);
        const int name = m_model->columnOf(u"name"_s);
        if (name >= 0)
            m_table->setColumnWidth(name, 180);
        const int features = m_model->columnOf(ProductTableModel::kFeaturesKey);
        if (features >= 0)
            m_table->setColumnWidth(features, 90);
        const int actions = m_model->columnOf(u"actions"_s);
        if (actions >= 0)
            m_table->setColumnWidth(actions, 80);
    });
    m_stack->addWidget(m_note);
    m_stack->addWidget(m_table);
    // The table is the starting page; the first resize event then picks the page that fits the
    // real width.
    m_stack->setCurrentWidget(m_table);
}

bool ProductTableView::showsNote() const
{
    return m_stack->currentWidget() == m_note;
}

void ProductTableView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The note appears strictly below kMinWidth, so a width equal to it still shows the table.
    // Both pages stay in the stack, so switching loses neither the model nor its columns.
    m_stack->setCurrentWidget(width() < kMinWidth ? m_note : m_table);
}

void ProductTableView::onClicked(const QModelIndex &index)
{
    // The row is checked against the current product list before it is used to look up the
    // product.
    if (!index.isValid() || index.row() >= m_model->products().size())
        return;
    const Product &product = m_model->products().at(index.row());
    const QString key = index.data(ProductTableModel::kColumnKeyRole).toString();
    if (key == u"actions"_s) {
        const QRect cell = m_table->visualRect(index);
        // visualRect answers in viewport coordinates, so the point is mapped from the viewport;
        // mapping it from the table would be off by the header's height.
        Q_EMIT menuRequested(product, m_table->viewport()->mapToGlobal(cell.center()));
        return;
    }
    // A features cell without expiry alerts is not caught here and opens the details, like the
    // remaining columns.
    if (key == ProductTableModel::kFeaturesKey && product.enableExpiryAlerts) {
        Q_EMIT expiryReportRequested();
        return;
    }
    Q_EMIT detailsRequested(product);
}

} // namespace norvale
