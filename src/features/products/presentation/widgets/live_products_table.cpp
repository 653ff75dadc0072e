/*
 * Shows the controller's product rows in one of two forms: a table with an editor in its cells for
 * wide windows, or a column of cards for narrow ones. refreshLayout picks the form by width and
 * builds each view the first time it is needed. Edits go from a cell, card or dialog to the
 * controller through editRow, and the controller's signals come back to redraw what changed.
 * Handlers hold a row's key and look its position up at the moment of use, because positions shift
 * as rows come and go. m_built says whether the table lines follow the rows; m_lineKeys must stay
 * in step with those lines. Variants and expiry dates are edited in dialogs that write to the row
 * when a button confirms.
 */
#include "features/products/presentation/widgets/live_products_table.h"

#include "features/products/application/base_products.h"
#include "features/products/application/live_products_table_controller.h"
#include "features/products/presentation/widgets/mobile_product_entry_card.h"
#include "features/products/presentation/widgets/smart_cell_selector.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/unified_responsive.h"
#include "shared/utils/arabic_digit_validator.h"
#include "shared/utils/number_text.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/kit_dialog.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kBlue(0xFF2196F3u);
const QColor kOrange(0xFFFF9800u);
const QColor kPurple(0xFF9C27B0u);
const QColor kGrey(0xFF9E9E9Eu);
const QColor kRed(0xFFE53935u);
// Handed to each selector; rebuildTable adds 8 to it, so a selector column is 118 wide.
constexpr int kSelectorWidth = 110;

// Cuts the fraction off rather than rounding, so 1234.9 shows as 1234. It is used for the cost
// label of a row with variants, where the stored cost keeps its fraction.
QString wholeText(double value)
{
    return number_text::fixed(std::trunc(value), 0);
}

// An unset amount gives empty text, which lets the field's placeholder show instead of a zero. A
// text that would end in ".0" is written without decimals, so 1500.0 reads 1500 while 12.5 stays
// 12.5.
QString amountText(const std::optional<double> &value)
{
    if (!value)
        return QString();
    return number_text::shortest(*value).endsWith(u".0"_s) ? number_text::fixed(*value, 0) : number_text::shortest(*value);
}

} // namespace

// The first entry stands for "no unit": the unit cell stores nothing when it is chosen. A row
// stores the unit's text, not its index, so renaming an entry makes rows that hold the old text
// show the first entry.
const QStringList &LiveProductsTable::units()
{
    static const QStringList list{u"--"_s, u"قطعة"_s, u"علبة"_s, u"كرتون"_s, u"كغ"_s,
                                  u"لتر"_s, u"متر"_s, u"رول"_s, u"كيس"_s};
    return list;
}

// The order of the appends is the order on screen. Select, name, cost, retail, stock and remove
// are in each layout, so the shortest list has 6 columns; with each condition true it has 17.
// Other methods find a column through columnOf, so its number may differ between layouts.
QList<LiveProductsTable::Column> LiveProductsTable::_buildColumns(double width, bool advanced)
{
    QList<Column> c{Column::select, Column::name};
    if (_showCategory(width))
        c.append(Column::category);
    // One answer decides brand, barcode, unit, VIP, location and threshold together, so these
    // columns appear and vanish as a group even though they are appended in three places.
    const bool brand = _showBrand(width, advanced);
    if (brand)
        c.append({Column::brand, Column::barcode, Column::unit});
    if (advanced)
        c.append({Column::variants, Column::expiry, Column::conversion});
    c.append({Column::cost, Column::retail});
    if (_showWholesale(width, advanced))
        c.append(Column::wholesale);
    if (brand)
        c.append(Column::vip);
    c.append(Column::stock);
    if (brand)
        c.append({Column::location, Column::threshold});
    c.append(Column::remove);
    return c;
}

// The two columns without a heading hold a checkbox and a bin button. There is no default branch,
// so a compiler that warns about unhandled enum values can point out a new column with no heading
// here.
QString LiveProductsTable::columnHeader(Column column)
{
    switch (column) {
    case Column::select: return QString();
    case Column::name: return u"الاسم *"_s;
    case Column::category: return u"الفئة"_s;
    case Column::brand: return u"العلامة"_s;
    case Column::barcode: return u"الباركود"_s;
    case Column::unit: return u"الوحدة"_s;
    case Column::variants: return u"متغيرات"_s;
    case Column::expiry: return u"الصلاحية"_s;
    case Column::conversion: return u"التحويل"_s;
    case Column::cost: return u"الكلفة *"_s;
    case Column::retail: return u"سعر البيع *"_s;
    case Column::wholesale: return u"الجملة"_s;
    case Column::vip: return u"VIP"_s;
    case Column::stock: return u"المخزون *"_s;
    case Column::location: return u"الموقع"_s;
    case Column::threshold: return u"حد الطلب"_s;
    case Column::remove: return QString();
    }
    return QString();
}

// Selection wins over status: a selected row that is ready gets the blue tint, not the green one.
// The low alpha keeps the ground pale, and a row with no status stays transparent so the white
// card shows through.
QColor LiveProductsTable::_statusColor(const TableRowData &row, bool selected)
{
    if (selected) {
        QColor c(0xFF2196F3u);
        c.setAlphaF(0.08f);
        return c;
    }
    switch (row.status) {
    case RowStatus::ready: {
        QColor c(0xFF4CAF50u);
        c.setAlphaF(0.10f);
        return c;
    }
    case RowStatus::skipped: {
        QColor c(0xFFE91E63u);
        c.setAlphaF(0.10f);
        return c;
    }
    case RowStatus::none:
        break;
    }
    return Qt::transparent;
}

// Gives the picker's range and its opening day through the three reference parameters. The range
// runs from today to 3650 days ahead. With no expiry the picker opens 365 days from today; an
// expiry 20 days ago opens on today, and one 4000 days ahead opens on day 3650.
void LiveProductsTable::expiryPickerDays(const std::optional<QDate> &expiry, QDate today, QDate &first, QDate &initial,
                                         QDate &last)
{
    first = today;
    last = today.addDays(3650);
    // A row whose expiry already passed, or lies beyond the range, opens on the nearest day allowed.
    initial = std::clamp(expiry.value_or(today.addDays(365)), first, last);
}

// Suggestions are read before any view is built, because the selectors take the lists when they
// are made. refreshLayout comes last, so the first view is built from rows that already exist,
// including the empty one added here.
LiveProductsTable::LiveProductsTable(LiveProductsTableController *controller, Services services, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_services(std::move(services)), m_pages(new QStackedWidget(this))
{
    setObjectName(u"LiveProductsTable"_s);
    // openExpiryPicker calls the clock without a null check, so a missing one is replaced here.
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    refreshSuggestions();
    // The product list is optional. Without it both suggestion lists stay empty.
    if (m_services.products)
        connect(m_services.products, &BaseProducts::changed, this, [this] {
            // The lists are worked out first and then pushed into the selectors that already
            // exist, so no line is rebuilt and a field being typed in keeps its focus. cell
            // returns null for a hidden column and the cast passes that on, so narrower layouts
            // are simply skipped.
            refreshSuggestions();
            for (int r = 0; r < (m_table ? m_table->rowCount() : 0); ++r) {
                if (auto *c = qobject_cast<SmartCellSelector *>(cell(r, Column::category)))
                    c->setOptions(m_categories);
                if (auto *b = qobject_cast<SmartCellSelector *>(cell(r, Column::brand)))
                    b->setOptions(m_brands);
            }
            syncCards();
        });
    connect(m_controller, &LiveProductsTableController::rowInserted, this, &LiveProductsTable::onRowInserted);
    connect(m_controller, &LiveProductsTableController::rowRemoved, this, &LiveProductsTable::onRowRemoved);
    connect(m_controller, &LiveProductsTableController::rowUpdated, this, &LiveProductsTable::onRowUpdated);
    connect(m_controller, &LiveProductsTableController::rowsReset, this, [this] {
        // When neither branch applies, the table lines are not in use and nothing is lost:
        // refreshLayout builds them from the controller's current rows.
        if (m_narrow)
            syncCards();
        else if (m_built)
            rebuildTable();
    });
    connect(m_controller, &LiveProductsTableController::statusesChanged, this, &LiveProductsTable::refreshGrounds);
    connect(m_controller, &LiveProductsTableController::selectionChanged, this, &LiveProductsTable::refreshGrounds);
    connect(m_controller, &LiveProductsTableController::lockedChanged, this, &LiveProductsTable::refreshLocked);
    // Only the cards follow this general signal. The table is kept up to date by the row, status,
    // selection and lock signals above.
    connect(m_controller, &LiveProductsTableController::changed, this, [this] {
        if (m_narrow)
            syncCards();
    });
    // A new table starts with one empty, selected row.
    if (m_controller->rowCount() == 0)
        m_controller->addEmptyRow();
    // Resize and show events ask again later, since the width known during construction need not
    // be the final one.
    refreshLayout();
}

LiveProductsTable::~LiveProductsTable() = default;

// The comparison is strict, so a window exactly kNarrowWidth wide gets the table.
bool LiveProductsTable::isNarrow() const
{
    return UnifiedResponsive::windowWidth(this) < kNarrowWidth;
}

// Collects the distinct categories and brands in the order the products first show them. The sets
// answer "seen already?" quickly while the lists keep the order. Names are trimmed before
// comparing, so " Drinks " and "Drinks" give one entry, but "drinks" in lower case would be a
// second. Both lists are emptied first, so a state without data leaves them empty.
void LiveProductsTable::refreshSuggestions()
{
    m_categories.clear();
    m_brands.clear();
    if (!m_services.products)
        return;
    QSet<QString> seenCategories;
    QSet<QString> seenBrands;
    const ProductListState &state = m_services.products->state();
    if (!state.hasData())
        return;
    for (const Product &p : state.products) {
        if (p.category) {
            const QString c = p.category->trimmed();
            if (!c.isEmpty() && !seenCategories.contains(c)) {
                seenCategories.insert(c);
                m_categories.append(c);
            }
        }
        if (p.brand) {
            const QString b = p.brand->trimmed();
            if (!b.isEmpty() && !seenBrands.contains(b)) {
                seenBrands.insert(b);
                m_brands.append(b);
            }
        }
    }
}

// While the cards show, rebuildTable returns at once. The flag is still kept, and refreshLayout
// reads it when the table comes back.
void LiveProductsTable::setAdvancedFields(bool on)
{
    if (m_advanced == on)
        return;
    m_advanced = on;
    // The button exists only once the table page has been built, and this can be called before
    // that.
    if (m_advancedButton) {
        m_advancedButton->setText(on ? kHideAdvanced : kShowAdvanced);
        m_advancedButton->setIcon(MaterialIcons::icon(on ? u"unfold_less"_s : u"unfold_more"_s, kBlue, 18));
    }
    rebuildTable();
}

// This runs many times while a window is dragged. It stays cheap for the table because
// refreshLayout rebuilds only when the set of columns changes.
void LiveProductsTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshLayout();
}

void LiveProductsTable::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshLayout();
}

// Chooses between cards and table and makes the chosen page current. Each page is built once and
// then kept in m_pages, so changing form later only switches pages and refreshes their content.
void LiveProductsTable::refreshLayout()
{
    const bool narrow = isNarrow();
    if (narrow) {
        if (!m_mobile) {
            m_mobile = _buildMobileCardView();
            m_pages->addWidget(m_mobile);
        }
        // This must be set before syncCards runs, because syncCards returns at once unless the
        // narrow form is on.
        m_narrow = true;
        // The lines do not follow the rows while the cards show: they are made again on return.
        m_built = false;
        syncCards();
        m_pages->setCurrentWidget(m_mobile);
        return;
    }
    m_narrow = false;
    if (!m_desktop) {
        m_desktop = _buildDesktopTableView();
        m_pages->addWidget(m_desktop);
    }
    m_pages->setCurrentWidget(m_desktop);
    // A rebuild throws away the cell editors, with their focus and cursor, so it happens only when
    // the width or the advanced flag asks for other columns, or when the lines were given up while
    // the cards showed.
    if (_buildColumns(UnifiedResponsive::windowWidth(this), m_advanced) != m_columns || !m_built)
        rebuildTable();
}

// ---- the table view ----

QWidget *LiveProductsTable::_buildDesktopTableView()
{
    // Only the frame is made here: the toggle button, the card and an empty table. Columns and
    // lines come from rebuildTable, which refreshLayout calls afterwards because m_built is still
    // false.
    auto *page = new QWidget(m_pages);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->addStretch();
    m_advancedButton = new QPushButton(kShowAdvanced, page);
    m_advancedButton->setObjectName(u"bulkAdvancedToggle"_s);
    m_advancedButton->setFlat(true);
    m_advancedButton->setIcon(MaterialIcons::icon(u"unfold_more"_s, kBlue, 18));
    m_advancedButton->setStyleSheet(u"QPushButton{color:#1976D2;border:none;padding:4px 8px;}"_s);
    connect(m_advancedButton, &QPushButton::clicked, this, [this] { setAdvancedFields(!m_advanced); });
    top->addWidget(m_advancedButton);
    column->addLayout(top);
    auto *card = new QFrame(page);
    card->setObjectName(u"bulkTableCard"_s);
    // The rule names the object, so the border is drawn on the card alone and not on the widgets
    // inside it.
    card->setStyleSheet(u"#bulkTableCard{background:white;border:1px solid #E0E0E0;border-radius:10px;}"_s);
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(4, 4, 4, 4);
    m_table = new QTableWidget(card);
    m_table->setObjectName(u"bulkTable"_s);
    // The table's own selection and editing are both off. The selected row is the controller's
    // index, painted by refreshGrounds, and editing happens in the widgets placed on the cells.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(40);
    // An always visible bar keeps the room for the columns the same when rows are added or
    // removed.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setShowGrid(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The clicked line is turned into its key and the key into the controller's present position.
    // The bounds check covers a click on a line that has no key recorded.
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (row >= 0 && row < m_lineKeys.size())
            m_controller->setSelectedIndex(positionOf(m_lineKeys[row]));
    });
    inner->addWidget(m_table);
    column->addWidget(card, 1);
    return page;
}

// Gives -1 for a column the present layout does not show. Callers rely on that to skip hidden
// columns.
int LiveProductsTable::columnOf(Column column) const
{
    return int(m_columns.indexOf(column));
}

// Returns null when there is no table, the column is hidden or the line is out of range. Callers
// pass the result straight to a cast or test it, so they need no checks of their own.
QWidget *LiveProductsTable::cell(int row, Column column) const
{
    const int c = columnOf(column);
    if (!m_table || c < 0 || row < 0 || row >= m_table->rowCount())
        return nullptr;
    return m_table->cellWidget(row, c);
}

// Follows m_columns, so rebuildTable must set the new columns before it asks for these labels.
QStringList LiveProductsTable::headers() const
{
    QStringList list;
    for (Column c : m_columns)
        list.append(columnHeader(c));
    return list;
}

// The link between a long-lived handler and a moving row. If row 0 is removed, the row at position
// 3 moves to 2, and its buttons still reach it because they hold the key and ask here when
// clicked.
int LiveProductsTable::positionOf(std::uint64_t key) const
{
    return m_controller->indexOfKey(key);
}

// Makes the columns and lines anew from the controller's rows. It does nothing while the cards
// show, and refreshLayout makes up for that on return because it finds m_built false.
void LiveProductsTable::rebuildTable()
{
    if (!m_table || m_narrow)
        return;
    m_built = true;
    m_columns = _buildColumns(UnifiedResponsive::windowWidth(this), m_advanced);
    // Painting is stopped until the end of the method, so the half-filled table is not drawn. A
    // new early return below this line would leave the table frozen.
    m_table->setUpdatesEnabled(false);
    // All lines at once: far cheaper than removing hundreds one by one.
    m_table->setRowCount(0);
    m_table->clear();
    m_table->setColumnCount(int(m_columns.size()));
    m_table->setHorizontalHeaderLabels(headers());
    for (int i = 0; i < m_columns.size(); ++i) {
        // The header items exist because setHorizontalHeaderLabels has just made one for each
        // column.
        auto *header = m_table->horizontalHeaderItem(i);
        switch (m_columns[i]) {
        case Column::variants:
            header->setToolTip(u"منتج له مقاسات/ألوان - الأسعار والمخزون تُدار من المتغيرات"_s);
            break;
        case Column::expiry:
            header->setToolTip(u"تاريخ انتهاء الصلاحية للمنتج"_s);
            break;
        case Column::conversion:
            header->setToolTip(u"عدد وحدات البيع في وحدة الشراء (مثال: 1 كرتون = 24 قطعة)"_s);
            break;
        default:
            break;
        }
    }
    m_table->setRowCount(0);
    // One key is kept for each line, in line order. onRowInserted and onRowRemoved must change
    // this list together with the table, or clicks would select the wrong row.
    m_lineKeys.clear();
    const QList<TableRowData> &rows = m_controller->rows();
    // The lines have to exist before _buildDataRow, since items and cell widgets can only be
    // placed on existing lines.
    m_table->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        m_lineKeys.append(rows[i].key);
        _buildDataRow(i);
    }
    for (int i = 0; i < m_columns.size(); ++i) {
        int w = 90;
        switch (m_columns[i]) {
        case Column::select: w = 36; break;
        case Column::name: w = 180; break;
        case Column::category: case Column::brand: w = kSelectorWidth + 8; break;
        case Column::barcode: w = 130; break;
        case Column::remove: w = 44; break;
        default: break;
        }
        m_table->setColumnWidth(i, w);
    }
    // Grounds are painted once the items exist, because the colour sits on the item beneath each
    // widget.
    refreshGrounds();
    m_table->setUpdatesEnabled(true);
}

// Makes a text field whose changes go through the given write function into the row with this key.
// The caller decides how text becomes a value, so one method serves names, prices and counts. The
// field has no parent yet; setCellWidget gives it one.
QWidget *LiveProductsTable::textCell(std::uint64_t key, const QString &hint, const QString &text,
                                     std::function<void(TableRowData &, const QString &)> write, bool numeric,
                                     bool whole)
{
    auto *edit = new QLineEdit(text);
    edit->setPlaceholderText(hint);
    edit->setFrame(true);
    // A locked field is read-only rather than disabled, so its text can still be selected and
    // copied.
    edit->setReadOnly(m_controller->isLocked());
    if (numeric) {
        // These hints only steer on-screen keyboards. The validator below is what acts on the
        // typed characters.
        edit->setInputMethodHints(whole ? Qt::ImhDigitsOnly : Qt::ImhFormattedNumbersOnly);
        edit->setAlignment(Qt::AlignCenter);
        // Arabic-Indic and Persian digits become Western ones as they are typed.
        edit->setValidator(new ArabicDigitValidator(edit));
    }
    // Typing changes the row quietly: no redraw and no notice while the person types.
    connect(edit, &QLineEdit::textEdited, this, [this, key, write = std::move(write)](const QString &t) {
        // The inner function refers to t and write by reference, so it is valid only while this
        // handler runs and must not be stored for later.
        m_controller->editRow(key, [&](TableRowData &row) { write(row, t); }, false);
    });
    return edit;
}

// A label in place of a field, for a cost or stock that comes from the variants. onRowUpdated
// recognises this state by the widget being a QLabel, so another widget type here would break that
// test.
QWidget *LiveProductsTable::figureCell(const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"background:#F3E5F5;color:#6A1B9A;border-radius:4px;"_s);
    return label;
}

// The icon, count and tip are fixed when the button is made. A changed number of variants
// therefore needs a new button, which onRowUpdated provides.
QWidget *LiveProductsTable::variantsCell(std::uint64_t key, const TableRowData &row)
{
    auto *tag = new QToolButton;
    tag->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tag->setAutoRaise(true);
    const int n = int(row.variants.size());
    if (row.hasVariants) {
        tag->setIcon(MaterialIcons::icon(u"palette"_s, kPurple, 18));
        tag->setText(QString::number(n));
        tag->setToolTip(QString::number(n) + u" متغيرات - اضغط للتعديل"_s);
    } else {
        tag->setIcon(MaterialIcons::icon(u"add"_s, kGrey, 18));
        tag->setToolTip(u"اضغط لإضافة متغيرات (مقاسات/ألوان)"_s);
    }
    tag->setEnabled(!m_controller->isLocked());
    // The position is looked up on the click, and the dialog method checks its range and the lock
    // again before it opens.
    connect(tag, &QToolButton::clicked, this, [this, key] { _showVariantEntryDialog(positionOf(key)); });
    return tag;
}

QWidget *LiveProductsTable::expiryCell(std::uint64_t key, const TableRowData &row)
{
    auto *tag = new QToolButton;
    tag->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tag->setAutoRaise(true);
    if (row.expiryDate) {
        // The stored moment is turned into a calendar day in Iraq before it is shown, matching the
        // way the picker stores it. Day and month get no leading zero, so the text reads like
        // 5/3/2030.
        const QDate d = ShopDateUtils::iraqDate(*row.expiryDate);
        tag->setText(u"%1/%2/%3"_s.arg(d.day()).arg(d.month()).arg(d.year()));
        tag->setIcon(MaterialIcons::icon(u"calendar_today"_s, kOrange, 16));
        tag->setStyleSheet(u"color:#E65100;"_s);
    } else {
        tag->setText(u"-"_s);
        tag->setIcon(MaterialIcons::icon(u"calendar_today"_s, kGrey, 16));
        tag->setStyleSheet(u"color:#757575;"_s);
    }
    tag->setEnabled(!m_controller->isLocked());
    connect(tag, &QToolButton::clicked, this, [this, key] { openExpiryPicker(positionOf(key)); });
    return tag;
}

// Fills one line that already exists in the table, placing a widget on each shown column. The
// values are read once here; later changes arrive through onRowUpdated, refreshGrounds and
// refreshLocked.
void LiveProductsTable::_buildDataRow(int position)
{
    const TableRowData &row = m_controller->rows()[position];
    const std::uint64_t key = row.key;
    const bool locked = m_controller->isLocked();
    for (int c = 0; c < m_columns.size(); ++c) {
        // The widgets cover the cells, but refreshGrounds colours the items below them and skips a
        // cell that has none.
        if (!m_table->item(position, c))
            m_table->setItem(position, c, new QTableWidgetItem);
        QWidget *w = nullptr;
        switch (m_columns[c]) {
        case Column::select: {
            // The checkbox sits inside a holder that supplies its margins. refreshGrounds
            // therefore looks for it as a child of the cell widget.
            auto *holder = new QWidget;
            auto *box = new QCheckBox(holder);
            auto *l = new QHBoxLayout(holder);
            l->setContentsMargins(6, 0, 6, 0);
            l->addWidget(box);
            box->setChecked(position == m_controller->selectedIndex());
            box->setObjectName(u"bulkSelect"_s);
            // The clicked signal fires for the user's clicks and not for setChecked, so
            // refreshGrounds can tick and untick boxes without changing the selection again.
            connect(box, &QCheckBox::clicked, this, [this, key] { m_controller->setSelectedIndex(positionOf(key)); });
            w = holder;
            break;
        }
        case Column::name: {
            w = textCell(key, u"اسم المنتج"_s, row.name, [](TableRowData &r, const QString &t) { r.name = t; }, false,
                         false);
            w->setToolTip(row.message.value_or(QString()));
            break;
        }
        case Column::category:
        case Column::brand: {
            const bool isCategory = m_columns[c] == Column::category;
            // Category and brand share this branch; the flag picks the hint, list, field and
            // colour. Unlike typing in a text field, a choice is written with the notice on, so
            // other listeners hear of it.
            auto *selector = new SmartCellSelector(
                isCategory ? u"الفئة"_s : u"العلامة"_s, isCategory ? m_categories : m_brands,
                isCategory ? row.category : row.brand,
                [this, key, isCategory](std::optional<QString> v) {
                    m_controller->editRow(key, [&](TableRowData &r) { (isCategory ? r.category : r.brand) = v; }, true);
                },
                kSelectorWidth, isCategory ? kBlue : kOrange, m_services.clock);
            selector->setReadOnly(locked);
            w = selector;
            break;
        }
        case Column::barcode:
            w = textCell(key, u"الباركود"_s, row.barcode.value_or(QString()),
                         [](TableRowData &r, const QString &t) {
                             // A cleared field stores "no barcode" rather than an empty text.
                             r.barcode = t.isEmpty() ? std::nullopt : std::optional<QString>(t);
                         },
                         false, false);
            // The cell is built as plain text, so it gets no centring and no number hints, yet it
            // still takes the digit validator. The cast holds because textCell returns a
            // QLineEdit, which also owns the validator.
            static_cast<QLineEdit *>(w)->setValidator(new ArabicDigitValidator(w));
            break;
        case Column::unit: {
            auto *box = new QComboBox;
            box->addItems(units());
            box->setFocusPolicy(Qt::StrongFocus);
            // A unit that is not in the list gives index -1, which is raised to 0 and shows the
            // "no unit" entry. The row keeps its own text until the user picks something.
            box->setCurrentIndex(row.unit ? std::max(0, int(units().indexOf(*row.unit))) : 0);
            box->setEnabled(!locked);
            // The activated signal comes from a user's choice only, so setting the index above
            // writes nothing to the row.
            connect(box, &QComboBox::activated, this, [this, key, box](int i) {
                m_controller->editRow(
                    key, [&](TableRowData &r) { r.unit = i <= 0 ? std::nullopt : std::optional<QString>(box->itemText(i)); },
                    true);
            });
            w = box;
            break;
        }
        case Column::variants:
            w = variantsCell(key, row);
            break;
        case Column::expiry:
            w = expiryCell(key, row);
            break;
        case Column::conversion:
            w = textCell(key, u"1"_s, amountText(row.conversionFactor),
                         [](TableRowData &r, const QString &t) { r.conversionFactor = TableRowData::readReal(t); }, true,
                         false);
            break;
        case Column::cost:
            // With variants, cost and stock are results and appear as labels. Retail, wholesale
            // and VIP stay ordinary fields in both states.
            w = row.hasVariants ? figureCell(row.costPrice ? wholeText(*row.costPrice) : u"0"_s)
                                : textCell(key, u"الكلفة"_s, amountText(row.costPrice),
                                           [](TableRowData &r, const QString &t) { r.costPrice = TableRowData::readReal(t); },
                                           true, false);
            break;
        case Column::retail:
            w = textCell(key, u"البيع"_s, amountText(row.retailPrice),
                         [](TableRowData &r, const QString &t) { r.retailPrice = TableRowData::readReal(t); }, true, false);
            break;
        case Column::wholesale:
            w = textCell(key, u"الجملة"_s, amountText(row.wholesalePrice),
                         [](TableRowData &r, const QString &t) { r.wholesalePrice = TableRowData::readReal(t); }, true,
                         false);
            break;
        case Column::vip:
            w = textCell(key, u"VIP"_s, amountText(row.vipPrice),
                         [](TableRowData &r, const QString &t) { r.vipPrice = TableRowData::readReal(t); }, true, false);
            break;
        case Column::stock:
            w = row.hasVariants ? figureCell(QString::number(row.stock.value_or(0)))
                                : textCell(key, u"الكمية"_s, row.stock ? QString::number(*row.stock) : QString(),
                                           [](TableRowData &r, const QString &t) { r.stock = TableRowData::readWhole(t); },
                                           true, true);
            break;
        case Column::location:
            w = textCell(key, u"الموقع"_s, row.location.value_or(QString()),
                         [](TableRowData &r, const QString &t) { r.location = t; }, false, false);
            break;
        case Column::threshold:
            w = textCell(key, u"حد"_s, row.lowStockThreshold ? QString::number(*row.lowStockThreshold) : QString(),
                         [](TableRowData &r, const QString &t) { r.lowStockThreshold = TableRowData::readWhole(t); }, true,
                         true);
            break;
        case Column::remove: {
            auto *bin = new QToolButton;
            bin->setObjectName(u"bulkRemoveRow"_s);
            bin->setIcon(MaterialIcons::icon(u"delete_outline"_s, kRed, 20));
            bin->setToolTip(u"حذف الصف"_s);
            bin->setAutoRaise(true);
            bin->setEnabled(!locked);
            connect(bin, &QToolButton::clicked, this, [this, key] { m_controller->removeRow(positionOf(key)); });
            w = bin;
            break;
        }
        }
        // The table takes ownership of the widget and disposes of it when the line goes or another
        // widget takes the cell.
        m_table->setCellWidget(position, c, w);
    }
}

// Adds just the one line, leaving the other editors and their focus alone. The line and its key go
// in at the same position before the cells are built, and the grounds are painted again because
// the new line has none yet.
void LiveProductsTable::onRowInserted(int position)
{
    if (m_narrow || !m_table || !m_built)
        return;
    m_table->insertRow(position);
    m_lineKeys.insert(position, m_controller->rows()[position].key);
    _buildDataRow(position);
    refreshGrounds();
}

// The line and its key leave together, which keeps m_lineKeys matched to the table. The other
// lines need no new handlers, since theirs hold keys.
void LiveProductsTable::onRowRemoved(int position)
{
    if (m_narrow || !m_table || !m_built || position >= m_table->rowCount())
        return;
    m_table->removeRow(position);
    m_lineKeys.removeAt(position);
}

// Brings one line up to date after its row changed other than by typing in it. Name, barcode,
// unit, conversion, location and threshold fields are not rewritten here, so new code that changes
// those values must refresh the cells itself.
void LiveProductsTable::onRowUpdated(int position)
{
    if (m_narrow || !m_table || !m_built || position >= m_table->rowCount())
        return;
    const TableRowData &row = m_controller->rows()[position];
    // Only the cells whose look follows the values are made again, so the cell that has the
    // focus (the next one after a choice) keeps it.
    const auto replace = [&](Column column, QWidget *w) {
        // The widget passed in has no parent yet, so when its column is hidden it must be deleted
        // here or it would leak.
        if (const int c = columnOf(column); c >= 0)
            m_table->setCellWidget(position, c, w);
        else
            delete w;
    };
    if (columnOf(Column::variants) >= 0)
        replace(Column::variants, variantsCell(row.key, row));
    if (columnOf(Column::expiry) >= 0)
        replace(Column::expiry, expiryCell(row.key, row));
    // The cost column is in each layout, so the type of its widget tells which state the line
    // shows now: a label for variants, a field without them.
    const bool costIsFigure = qobject_cast<QLabel *>(cell(position, Column::cost)) != nullptr;
    // This is skipped only when the line shows fields and the row has no variants, as after an
    // ordinary category choice. Going from label to field, from field to label, or changing the
    // variants of a row that already has them all pass.
    if (costIsFigure != row.hasVariants || row.hasVariants) {
        // The figures a variants dialog derived, or the fields given back when it is cancelled.
        const int at = position;
        QList<Column> again{Column::cost, Column::stock};
        for (Column c : {Column::retail, Column::wholesale, Column::vip}) {
            auto *edit = qobject_cast<QLineEdit *>(cell(at, c));
            // The field and the row are compared as numbers, not as text. Text that reads as the
            // row's value is left as typed, which also spares the cursor.
            const std::optional<double> shown = edit ? TableRowData::readReal(edit->text()) : std::nullopt;
            const std::optional<double> value = c == Column::retail ? row.retailPrice
                                               : c == Column::wholesale ? row.wholesalePrice : row.vipPrice;
            if (edit && shown != value)
                edit->setText(amountText(value));
        }
        for (Column c : again) {
            if (columnOf(c) < 0)
                continue;
            QWidget *w = nullptr;
            if (c == Column::cost)
                w = row.hasVariants ? figureCell(row.costPrice ? wholeText(*row.costPrice) : u"0"_s)
                                    : textCell(row.key, u"الكلفة"_s, amountText(row.costPrice),
                                               [](TableRowData &r, const QString &t) { r.costPrice = TableRowData::readReal(t); },
                                               true, false);
            else
                w = row.hasVariants ? figureCell(QString::number(row.stock.value_or(0)))
                                    : textCell(row.key, u"الكمية"_s, row.stock ? QString::number(*row.stock) : QString(),
                                               [](TableRowData &r, const QString &t) { r.stock = TableRowData::readWhole(t); },
                                               true, true);
            replace(c, w);
        }
    }
    if (auto *c = qobject_cast<SmartCellSelector *>(cell(position, Column::category)))
        c->setValue(row.category);
    if (auto *b = qobject_cast<SmartCellSelector *>(cell(position, Column::brand)))
        b->setValue(row.brand);
    refreshGrounds();
}

// Paints the row tint, the tick and the name's tip from the controller's state. It answers both
// the status and the selection signals, and passes the work to syncCards while the cards show. The
// loop stops at the shorter of the table and the row list, in case a signal comes while they
// differ in length.
void LiveProductsTable::refreshGrounds()
{
    if (m_narrow) {
        syncCards();
        return;
    }
    if (!m_table || !m_built)
        return;
    const QList<TableRowData> &rows = m_controller->rows();
    const int selected = m_controller->selectedIndex();
    for (int r = 0; r < m_table->rowCount() && r < rows.size(); ++r) {
        const QColor ground = _statusColor(rows[r], r == selected);
        for (int c = 0; c < m_table->columnCount(); ++c)
            if (QTableWidgetItem *item = m_table->item(r, c))
                item->setBackground(ground);
        if (QWidget *holder = cell(r, Column::select))
            if (auto *box = holder->findChild<QCheckBox *>())
                box->setChecked(r == selected);
        if (QWidget *name = cell(r, Column::name))
            name->setToolTip(rows[r].message.value_or(QString()));
    }
}

// Applies the lock to widgets that already exist; those made later read it as they are built. Text
// fields and selectors turn read-only, while buttons and the unit box are disabled. The select box
// is left alone, so a row can still be selected under the lock.
void LiveProductsTable::refreshLocked()
{
    const bool locked = m_controller->isLocked();
    if (m_table && m_built) {
        for (int r = 0; r < m_table->rowCount(); ++r) {
            for (int c = 0; c < m_table->columnCount(); ++c) {
                QWidget *w = m_table->cellWidget(r, c);
                if (auto *edit = qobject_cast<QLineEdit *>(w))
                    edit->setReadOnly(locked);
                else if (auto *selector = qobject_cast<SmartCellSelector *>(w))
                    selector->setReadOnly(locked);
                else if (w && (m_columns[c] == Column::remove || m_columns[c] == Column::unit
                               || m_columns[c] == Column::variants || m_columns[c] == Column::expiry))
                    w->setEnabled(!locked);
            }
        }
    }
    // An open dialog could still write to its row, so a lock closes both kinds. Rejecting drops
    // whatever was not yet confirmed.
    if (locked && m_variantDialog)
        m_variantDialog->reject();
    if (locked && m_expiryDialog)
        m_expiryDialog->reject();
    syncCards();
}

// ---- the cards ----

QWidget *LiveProductsTable::_buildMobileCardView()
{
    // The empty notice and the scroll area share one column, and syncCards shows one of them at a
    // time.
    auto *page = new QWidget(m_pages);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    m_cardsEmpty = new QWidget(page);
    auto *empty = new QVBoxLayout(m_cardsEmpty);
    empty->addStretch();
    QLabel *icon = MaterialIcons::label(u"inventory_2"_s, kGrey, 56, m_cardsEmpty);
    icon->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(u"ما في منتجات"_s, m_cardsEmpty);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"color:#616161;font-weight:bold;"_s);
    auto *hint = new QLabel(u"اضغط \"إضافة منتج\" للبدء"_s, m_cardsEmpty);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(u"color:#757575;"_s);
    empty->addWidget(icon, 0, Qt::AlignHCenter);
    empty->addWidget(title);
    empty->addWidget(hint);
    empty->addStretch();
    m_cardsScroll = new QScrollArea(page);
    m_cardsScroll->setObjectName(u"bulkCards"_s);
    m_cardsScroll->setWidgetResizable(true);
    m_cardsScroll->setFrameShape(QFrame::NoFrame);
    m_cardsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardsHolder = new QWidget(m_cardsScroll);
    m_cardsColumn = new QVBoxLayout(m_cardsHolder);
    m_cardsColumn->setContentsMargins(4, 4, 4, 100);
    m_cardsColumn->setSpacing(8);
    // The stretch keeps the cards at the top. syncCards uses row numbers as layout positions, so
    // nothing else may be placed ahead of the cards in this layout.
    m_cardsColumn->addStretch();
    m_cardsScroll->setWidget(m_cardsHolder);
    column->addWidget(m_cardsEmpty);
    column->addWidget(m_cardsScroll);
    return page;
}

// Lists the cards in row order rather than in the order of the map, leaving out rows that have no
// card yet.
QList<MobileProductEntryCard *> LiveProductsTable::cards() const
{
    QList<MobileProductEntryCard *> list;
    for (const TableRowData &row : m_controller->rows())
        if (MobileProductEntryCard *card = m_cards.value(row.key))
            list.append(card);
    return list;
}

// Makes the cards match the rows in three steps: drop cards whose row is gone, create or refresh
// one for each row, and put them in row order. Cards are matched by key, so a row that moves keeps
// its card. It returns at once while the table shows, which lets callers use it freely.
void LiveProductsTable::syncCards()
{
    if (!m_mobile || !m_narrow)
        return;
    const QList<TableRowData> &rows = m_controller->rows();
    m_cardsEmpty->setVisible(rows.isEmpty());
    m_cardsScroll->setVisible(!rows.isEmpty());
    QSet<std::uint64_t> alive;
    for (const TableRowData &row : rows)
        alive.insert(row.key);
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!alive.contains(it.key())) {
            // The card is hidden now but deleted later, because its own remove button may be what
            // led here and its code would still be running.
            it.value()->hide();
            it.value()->deleteLater();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    const int selected = m_controller->selectedIndex();
    for (int i = 0; i < rows.size(); ++i) {
        const TableRowData &row = rows[i];
        MobileProductEntryCard::Inputs in;
        in.index = i;
        in.name = row.name;
        in.category = row.category;
        in.brand = row.brand;
        in.costPrice = row.costPrice;
        in.retailPrice = row.retailPrice;
        in.wholesalePrice = row.wholesalePrice;
        in.vipPrice = row.vipPrice;
        in.stock = row.stock;
        in.barcode = row.barcode;
        in.hasVariants = row.hasVariants;
        in.variantCount = int(row.variants.size());
        in.isSelected = i == selected;
        in.categories = m_categories;
        in.brands = m_brands;
        in.readOnly = m_controller->isLocked();
        MobileProductEntryCard *card = m_cards.value(row.key);
        if (!card) {
            const std::uint64_t key = row.key;
            // A card is given its reactions once, when it is made. They hold the key and not the
            // position, so an existing card needs only fresh inputs afterwards. Edits go out with
            // the notice on, unlike typing in the table.
            const auto write = [this, key](std::function<void(TableRowData &)> edit) {
                m_controller->editRow(key, edit, true);
            };
            MobileProductEntryCard::Reactions r;
            r.onNameChanged = [write](QString v) { write([&](TableRowData &x) { x.name = v; }); };
            r.onCategoryChanged = [write](std::optional<QString> v) { write([&](TableRowData &x) { x.category = v; }); };
            r.onBrandChanged = [write](std::optional<QString> v) { write([&](TableRowData &x) { x.brand = v; }); };
            r.onBarcodeChanged = [write](std::optional<QString> v) { write([&](TableRowData &x) { x.barcode = v; }); };
            r.onCostChanged = [write](std::optional<double> v) { write([&](TableRowData &x) { x.costPrice = v; }); };
            r.onRetailChanged = [write](std::optional<double> v) { write([&](TableRowData &x) { x.retailPrice = v; }); };
            r.onWholesaleChanged = [write](std::optional<double> v) {
                write([&](TableRowData &x) { x.wholesalePrice = v; });
            };
            r.onVipChanged = [write](std::optional<double> v) { write([&](TableRowData &x) { x.vipPrice = v; }); };
            r.onStockChanged = [write](std::optional<int> v) { write([&](TableRowData &x) { x.stock = v; }); };
            r.onRemove = [this, key] { m_controller->removeRow(positionOf(key)); };
            r.onTap = [this, key] { m_controller->setSelectedIndex(positionOf(key)); };
            r.onVariantsTap = [this, key] { _showVariantEntryDialog(positionOf(key)); };
            card = new MobileProductEntryCard(in, std::move(r), m_cardsHolder);
            m_cards.insert(key, card);
        } else {
            card->setInputs(in);
        }
        // Cards stand in row order, above the closing stretch.
        if (m_cardsColumn->indexOf(card) != i) {
            // Take cards A, B, C when A's row is removed. A stays in the layout until its
            // deletion, so B is found at 1 and moved to 0, then C at 2 is moved to 1. The live
            // cards come first and A waits behind them.
            m_cardsColumn->removeWidget(card);
            m_cardsColumn->insertWidget(i, card);
        }
        // A child added to a parent that is already visible stays hidden until it is shown.
        card->show();
    }
}

// ---- the variants dialog and the date picker ----

void LiveProductsTable::_showVariantEntryDialog(int position)
{
    // Refuses a position outside the rows, as can happen when the key's row is gone, and refuses a
    // locked table.
    if (position < 0 || position >= m_controller->rowCount() || m_controller->isLocked())
        return;
    const TableRowData &row = m_controller->rows()[position];
    // The key is copied because the dialog stays open after this method returns, and the reference
    // to the row may not hold once the rows change.
    const std::uint64_t key = row.key;
    // The dialog works on a shared copy of the variants. The row stays untouched until save, and
    // the copy lives as long as a handler or member still holds it.
    auto working = std::make_shared<QList<VariantEntryData>>(row.variants);
    auto *dialog = new KitDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(u"bulkVariantsDialog"_s);
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->setWindowTitle(u"متغيرات: "_s + (row.name.isEmpty() ? u"منتج جديد"_s : row.name));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(16, 48, 16, 16);
    // The warning matters because save sets the row's currency to IQD.
    if (row.currency == u"USD"_s) {
        auto *warning = new QLabel(kUsdWarning, dialog);
        warning->setObjectName(u"bulkUsdWarning"_s);
        warning->setWordWrap(true);
        warning->setStyleSheet(u"background:#FFF3E0;color:#E65100;border:1px solid #FFB74D;border-radius:6px;padding:8px;"_s);
        column->addWidget(warning);
    }
    auto *save = new QPushButton(dialog);
    // Keeps the button's count and its enabled state in line with the working list. It is stored
    // in a member so that _onDialogVariantsChanged can call it after each edit. It holds a plain
    // pointer to the button, so it may run only while the dialog exists.
    const auto refreshSave = [save, working] {
        save->setText(u"حفظ "_s + QString::number(working->size()) + u" متغير"_s);
        save->setEnabled(!working->isEmpty());
    };
    m_dialogVariants = working;
    m_refreshDialogSave = refreshSave;
    auto *held = new InlineVariantEntry(
        *working, row.retailPrice,
        [self = QPointer<LiveProductsTable>(this)](QList<VariantEntryData> list) {
            if (self)
                self->_onDialogVariantsChanged(std::move(list));
        },
        m_services.rate, dialog);
    m_variantEditor = held;
    column->addWidget(held, 1);
    auto *actions = new QHBoxLayout;
    auto *cancelVariants = new QPushButton(kCancelVariants, dialog);
    cancelVariants->setStyleSheet(
        u"QPushButton{background:white;color:#C62828;border:1px solid #EF9A9A;border-radius:6px;padding:6px 14px;}"_s);
    auto *back = new QPushButton(u"ارجع"_s, dialog);
    back->setStyleSheet(
        u"QPushButton{background:white;color:#616161;border:1px solid #BDBDBD;border-radius:6px;padding:6px 14px;}"_s);
    save->setStyleSheet(u"QPushButton{background:#8E24AA;color:white;border-radius:6px;padding:6px 14px;}"
                        u"QPushButton:disabled{background:#CE93D8;}"_s);
    refreshSave();
    actions->addWidget(cancelVariants);
    actions->addStretch();
    actions->addWidget(back);
    actions->addWidget(save);
    column->addLayout(actions);
    connect(cancelVariants, &QPushButton::clicked, dialog, [this, dialog, key] {
        // The derived cost and stock stay, editable again.
        m_controller->editRow(key, [](TableRowData &r) {
            r.hasVariants = false;
            r.variants.clear();
        }, true);
        dialog->accept();
    });
    connect(back, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, dialog, [this, dialog, key, working] {
        // The list must not be empty further on, because the row's prices come from its first
        // entry.
        if (working->isEmpty())
            return;
        m_controller->editRow(key, [&](TableRowData &r) {
            r.hasVariants = true;
            r.variants = *working;
            // Stock is the summary's total quantity and cost is its average. onRowUpdated then
            // shows both as labels.
            const VariantEntrySummary s = VariantEntrySummary::of(*working);
            r.stock = int(s.totalQuantity);
            r.costPrice = s.averageCost;
            // The row's selling prices come from the first variant and are not averaged. A missing
            // wholesale or VIP price falls back to that variant's retail price: with retail 10000,
            // no wholesale and VIP 9000, the row gets 10000, 10000 and 9000.
            const VariantEntryData &first = working->first();
            r.retailPrice = first.retailPrice;
            r.wholesalePrice = first.wholesalePrice.value_or(first.retailPrice);
            r.vipPrice = first.vipPrice.value_or(first.retailPrice);
            r.currency = u"IQD"_s;
        }, true);
        dialog->accept();
    });
    dialog->setMinimumSize(560, 620);
    dialog->resize(560, 620);
    // refreshLocked closes the dialog through this pointer, and _onDialogVariantsChanged does
    // nothing when it is null.
    m_variantDialog = dialog;
    // open returns at once, which is why the buttons work from captured values and members instead
    // of this method's result.
    dialog->open();
}

// Takes each new list from the editor, stores it in the working copy, hands it back to the editor
// for display and updates the save button. The row itself is not touched. The copy is made before
// the list is moved away, and the button comes last because it counts the working copy.
void LiveProductsTable::_onDialogVariantsChanged(QList<VariantEntryData> variants)
{
    if (!m_variantDialog || !m_dialogVariants)
        return;
    *m_dialogVariants = variants;
    if (m_variantEditor)
        m_variantEditor->setVariants(std::move(variants));
    if (m_refreshDialogSave)
        m_refreshDialogSave();
}

// Lets the user pick a day for one row. As in the variants dialog, the position and the lock are
// checked first, and the key is kept for the time the dialog is open.
void LiveProductsTable::openExpiryPicker(int position)
{
    if (position < 0 || position >= m_controller->rowCount() || m_controller->isLocked())
        return;
    const TableRowData &row = m_controller->rows()[position];
    const std::uint64_t key = row.key;
    // Today is the day in Iraq, not that of the computer's own time zone, so the range starts on
    // the same calendar that the stored dates use.
    const QDate today = ShopDateUtils::iraqDate(m_services.clock->now().toDateTime());
    QDate first, initial, last;
    expiryPickerDays(row.expiryDate ? std::optional<QDate>(ShopDateUtils::iraqDate(*row.expiryDate)) : std::nullopt,
                     today, first, initial, last);
    auto *dialog = new KitDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->setWindowTitle(u"تاريخ انتهاء الصلاحية"_s);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(16, 48, 16, 16);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setLocale(QLocale(QLocale::Arabic, QLocale::Iraq));
    // The range stops the user from choosing a day before today or more than 3650 days ahead.
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    column->addWidget(calendar);
    auto *actions = new QHBoxLayout;
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    auto *ok = new QPushButton(u"اختيار"_s, dialog);
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(ok);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, [this, dialog, calendar, key] {
        // The day is stored as its first moment in Iraq, and expiryCell turns it back with
        // iraqDate, so the cell shows the day that was picked whatever the computer's time zone.
        const QDate day = calendar->selectedDate();
        // A picked day redraws the table only: no notice goes out.
        if (m_controller->editRow(key, [&](TableRowData &r) { r.expiryDate = ShopDateUtils::startOfDayIraq(day); }, false))
            onRowUpdated(positionOf(key));
        dialog->accept();
    });
    // Kept so that refreshLocked can close the picker if the table is locked while it is open.
    m_expiryDialog = dialog;
    m_expiryCalendar = calendar;
    dialog->open();
}

} // namespace norvale
