/*
 * Shows a shop's stock movements for a period in three views: all of them, by product and by type.
 * Choosing a period updates the controller's filter, and the controller's stateChanged signal
 * leads to redraw(), which selects the page and has fillPages() rebuild the lists. Typing in the
 * search box skips the controller and only refills the lists from the report already held. Brand
 * names are read separately for each product and arrive later, so a generation number ties each
 * answer to the lists it was asked for.
 */
#include "features/reports/presentation/stock_movement_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/brands/data/brand_repository.h"
#include "features/products/data/product_repository.h"
#include "features/reports/application/stock_movement_controller.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/error_message_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcStockMovements, "norvale.reports.stock_movements")

namespace norvale {

namespace {

// The earliest day offered by the calendar; _selectDateRange() also raises an older start date to
// it.
const QDate kFirstSelectable(2020, 1, 1);
const QString kUnit = u"وحدة"_s;
const QString kExcelDone = u"✅ انتصدّر التقرير (Excel)"_s;
// Shown when the Excel export returns false. An exception is reported with kFailed instead.
const QString kExcelFailed = u"⚠️ ما انتصدّر تقرير Excel"_s;
const QString kCsvDone = u"✅ انتصدّر التقرير"_s;
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xC6, 0x28, 0x28);

// Only positive values need help, as negative ones bring their own sign: 5 gives "+5", 0 gives "0"
// and -3 gives "-3".
QString signedText(int value)
{
    return value > 0 ? u"+"_s + QString::number(value) : QString::number(value);
}

// Zero counts as green, so a group whose movements cancel out is not marked as a loss.
QString colourStyle(int sum)
{
    return u"color:%1;"_s.arg((sum < 0 ? kRed : kGreen).name());
}

// A movement row drawn from its item.
QWidget *rowWidget(const MovementListItem &item, QWidget *parent)
{
    const StockMovementEntry &e = item.entry();
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 8, 6);
    const QColor colour = MovementListItem::typeColour(e.type);
    auto *icon = MaterialIcons::label(MovementListItem::typeIcon(e.type), colour, 22, row);
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    // The type's own colour at 40 of 255, about 16 percent, lies behind the icon. A radius of 18
    // on a 36 pixel square makes a circle.
    icon->setStyleSheet(u"background:rgba(%1,%2,%3,40); border-radius:18px;"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(1);
    if (item.showProduct()) {
        auto *name = new QLabel(e.productName, row);
        name->setStyleSheet(u"font-weight:bold;"_s);
        texts->addWidget(name);
    }
    auto *type = new QLabel(e.typeDescription(), row);
    type->setStyleSheet(u"color:%1;"_s.arg(colour.name()));
    texts->addWidget(type);
    auto *when = new QLabel(MovementListItem::timeText(e.timestamp), row);
    // Left-to-right keeps the date and time in reading order inside the Arabic row, and the
    // absolute right alignment still lines the text up with the labels above it.
    when->setLayoutDirection(Qt::LeftToRight);
    when->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    when->setStyleSheet(u"color:#757575; font-size:12px;"_s);
    texts->addWidget(when);
    auto *category = new QLabel(e.category, row);
    category->setStyleSheet(u"color:#757575; font-size:12px;"_s);
    texts->addWidget(category);
    // Missing notes and empty notes both leave the label out, so no blank line appears.
    if (e.notes && !e.notes->isEmpty()) {
        auto *notes = new QLabel(*e.notes, row);
        notes->setStyleSheet(u"font-style:italic; color:#616161; font-size:12px;"_s);
        texts->addWidget(notes);
    }
    texts->addStretch(1);
    line->addLayout(texts, 1);
    auto *end = new QVBoxLayout();
    end->setSpacing(1);
    const QStringList endLines = item.endLines();
    for (qsizetype i = 0; i < endLines.size(); ++i) {
        auto *label = new QLabel(endLines.at(i), row);
        label->setLayoutDirection(Qt::LeftToRight);
        label->setAlignment(Qt::AlignCenter);
        // Relies on endLines() putting the quantity first: that entry gets the large coloured
        // style and the rest are small and grey. Only a positive change is green here.
        if (i == 0)
            label->setStyleSheet(u"font-weight:bold; font-size:15px; color:%1;"_s.arg(e.quantityChange > 0 ? u"#1B5E20"_s : u"#B71C1C"_s));
        else
            label->setStyleSheet(u"color:#757575; font-size:12px;"_s);
        end->addWidget(label);
    }
    end->addStretch(1);
    line->addLayout(end);
    return row;
}

// Adds a movement under a product or type heading. The parent item must already be in the tree,
// because setItemWidget() needs a valid position for the child.
QTreeWidgetItem *addRow(QTreeWidgetItem *parentItem, const MovementListItem &item, QTreeWidget *tree)
{
    auto *child = new QTreeWidgetItem(parentItem);
    // The row is drawn by a widget, so the item itself has no visible text. This role keeps the
    // same content in readable form on the item.
    child->setData(0, Qt::UserRole, item.lines().join(u" | "_s));
    QWidget *w = rowWidget(item, tree);
    // The tree does not take the row height from an item widget; without this hint the rows would
    // have the default height and cut off their labels.
    child->setSizeHint(0, w->sizeHint());
    tree->setItemWidget(child, 0, w);
    return child;
}

QTreeWidget *makeTree(QWidget *parent, const QString &name)
{
    auto *tree = new QTreeWidget(parent);
    tree->setObjectName(name);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setIndentation(12);
    tree->setFrameShape(QFrame::NoFrame);
    tree->setSelectionMode(QAbstractItemView::NoSelection);
    // Rows here are several lines tall, and scrolling item by item would jump by a whole row.
    tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return tree;
}

// Stacks a hidden message above the view and returns the page holding both. The label comes back
// through the reference so that fillPages() can show either the message or the view.
QWidget *withNoMatch(QWidget *view, QLabel *&noMatch, const QString &text, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *c = new QVBoxLayout(page);
    c->setContentsMargins(0, 0, 0, 0);
    noMatch = new QLabel(text, page);
    noMatch->setAlignment(Qt::AlignCenter);
    noMatch->setStyleSheet(u"color:#757575; padding:24px;"_s);
    noMatch->hide();
    c->addWidget(noMatch);
    c->addWidget(view, 1);
    return page;
}

} // namespace

// ---- MovementListItem ----

MovementListItem::MovementListItem(StockMovementEntry entry, bool showProduct)
    : m_entry(std::move(entry)), m_showProduct(showProduct)
{
}

// Converted to Iraq time before formatting, so the day as well as the hour follows Iraq's clock
// and not the computer's.
QString MovementListItem::timeText(const Timestamp &instant)
{
    return ShopDateUtils::toIraqTime(instant.toDateTime()).toString(u"dd/MM/yyyy  HH:mm"_s);
}

QString MovementListItem::changeText() const
{
    return signedText(m_entry.quantityChange);
}

// The text column of a row as strings, in the order and under the conditions used by rowWidget().
// The two have to change together, or the text kept on an item no longer matches what is drawn.
// The quantity, unit and stock levels are left to endLines().
QStringList MovementListItem::lines() const
{
    QStringList out;
    if (m_showProduct)
        out.append(m_entry.productName);
    out << m_entry.typeDescription() << timeText(m_entry.timestamp) << m_entry.category;
    if (m_entry.notes && !m_entry.notes->isEmpty())
        out.append(*m_entry.notes);
    return out;
}

// Going from 10 to 15 gives "+5", then the unit, then "10→15". A movement without a unit falls
// back to kUnit. The order matters to rowWidget(), which styles the first entry differently.
QStringList MovementListItem::endLines() const
{
    return {changeText(), m_entry.unit.value_or(kUnit),
            QString::number(m_entry.stockBefore) + u"→"_s + QString::number(m_entry.stockAfter)};
}

QColor MovementListItem::typeColour(InventoryMovementType type)
{
    // There is no default case, so a compiler that warns about enums can point out a newly added
    // type. The return after the switch covers values outside the list.
    switch (type) {
    case InventoryMovementType::purchase:
        return QColor(0x19, 0x76, 0xD2);
    case InventoryMovementType::sale:
        return QColor(0xEF, 0x6C, 0x00);
    case InventoryMovementType::adjustmentIn:
        return QColor(0x38, 0x8E, 0x3C);
    case InventoryMovementType::adjustmentOut:
        return QColor(0xD3, 0x2F, 0x2F);
    case InventoryMovementType::initialStock:
        return QColor(0x7B, 0x1F, 0xA2);
    case InventoryMovementType::recount:
        return QColor(0xFF, 0xA0, 0x00);
    case InventoryMovementType::returnIn:
        return QColor(0x00, 0x89, 0x7B);
    }
    return QColor(0x75, 0x75, 0x75);
}

QString MovementListItem::typeIcon(InventoryMovementType type)
{
    switch (type) {
    case InventoryMovementType::purchase:
        return u"shopping_cart_checkout"_s;
    case InventoryMovementType::sale:
        return u"point_of_sale"_s;
    case InventoryMovementType::adjustmentIn:
        return u"add_circle"_s;
    case InventoryMovementType::adjustmentOut:
        return u"remove_circle"_s;
    case InventoryMovementType::initialStock:
        return u"inventory"_s;
    case InventoryMovementType::recount:
        return u"checklist"_s;
    case InventoryMovementType::returnIn:
        return u"assignment_return"_s;
    }
    // The general icon for a value that no case names, matching the grey returned by typeColour().
    return u"swap_vert"_s;
}

QIcon MovementListItem::icon() const
{
    return MaterialIcons::icon(typeIcon(m_entry.type), typeColour(m_entry.type), 22);
}

// ---- StockMovementScreen ----

QString StockMovementScreen::typeLabel(InventoryMovementType type)
{
    // Borrows the wording from an entry that has only its type set, so labels here and in the rows
    // come from one place.
    StockMovementEntry e;
    e.type = type;
    return e.typeDescription();
}

// Collects the services from the container and passes them to the other constructor, which does
// all the building. Supplying Services directly allows a screen without a container.
StockMovementScreen::StockMovementScreen(ProviderContainer &container, QWidget *parent)
    : StockMovementScreen(
          [&container] {
              Services s;
              // Read once: the screen keeps this shop for its whole life and does not follow a
              // later change of shop.
              s.shopId = currentShopId(container.read(currentShopSourceProvider).get());
              // The controller factory keeps a plain pointer to the container, so the container
              // has to outlive any use of the factory. The repositories below are captured as
              // shared pointers and stay alive with the lambdas.
              ProviderContainer *c = &container;
              s.controller = [c](const QString &shopId) { return (*c->read(stockMovementControllerProvider))(shopId); };
              const std::shared_ptr<ProductRepository> products = container.read(productRepositoryProvider);
              s.product = [products](QString shopId, QString productId) {
                  return products->getProduct(std::move(shopId), std::move(productId));
              };
              const std::shared_ptr<BrandRepository> brands = container.read(brandRepositoryProvider);
              s.brand = [brands](QString shopId, QString brandId) {
                  return brands->getBrand(std::move(shopId), std::move(brandId));
              };
              s.clock = container.read(clockProvider);
              return s;
          }(),
          parent)
{
}

// The clock is required, since it is dereferenced for the starting period and the chips. The
// controller factory may be empty; the code that uses m_controller checks it for null.
StockMovementScreen::StockMovementScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"StockMovementScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    m_shopId = m_services.shopId.value_or(kNoShop);
    m_controller = m_services.controller ? m_services.controller(m_shopId) : nullptr;
    // The marked chip's own period: the 1st of this Iraq month to today.
    const ReportDateRange month = ReportDateRange::forPreset(ReportQuickRange::thisMonth, *m_services.clock);
    m_start = month.start;
    m_end = month.end;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QFrame(this);
    bar->setObjectName(u"stockMovementBar"_s);
    bar->setStyleSheet(u"#stockMovementBar { background:#1565C0; } #stockMovementBar QLabel { color:white; }"_s);
    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(8, 6, 8, 0);
    auto *row = new QHBoxLayout();
    // Gives the three bar buttons the same size and icon treatment. Each one is owned by the bar.
    auto barButton = [bar](const QString &icon, const QString &tip) {
        auto *b = new QToolButton(bar);
        b->setIcon(MaterialIcons::icon(icon, Qt::white, 22));
        b->setIconSize(QSize(22, 22));
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setMinimumSize(40, 40);
        return b;
    };
    m_back = barButton(u"arrow_forward"_s, u"رجوع"_s);
    m_back->setObjectName(u"backButton"_s);
    // The navigator's way back for this page, instead of its own button.
    m_back->setProperty("navigatorBack", true);
    // The signal goes out before navigation, so listeners hear of it while the screen is still in
    // place.
    connect(m_back, &QToolButton::clicked, this, [this] {
        Q_EMIT backRequested();
        // Closes the screen: the page of the application's navigator, else its own window.
        if (Navigator *navigator = Navigator::enclosing(this))
            navigator->goBack();
        else
            window()->close();
    });
    row->addWidget(m_back);
    auto *title = new QLabel(kTitle, bar);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"font-size:19px; font-weight:bold;"_s);
    row->addWidget(title, 1);
    m_dateButton = barButton(u"date_range"_s, u"تحديد الفترة"_s);
    m_dateButton->setObjectName(u"dateRangeButton"_s);
    connect(m_dateButton, &QToolButton::clicked, this, &StockMovementScreen::_selectDateRange);
    row->addWidget(m_dateButton);
    m_exportButton = barButton(u"file_download"_s, u"تصدير التقرير"_s);
    m_exportButton->setObjectName(u"exportButton"_s);
    m_exportButton->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow Qt draws on a tool button that has a menu; in this bar the icon alone
    // is meant to show.
    m_exportButton->setStyleSheet(u"QToolButton { border:none; background:transparent; } QToolButton::menu-indicator { image:none; width:0; }"_s);
    m_exportMenu = new QMenu(m_exportButton);
    QAction *excel = m_exportMenu->addAction(u"تصدير إلى Excel"_s);
    excel->setData(u"excel"_s);
    QAction *csv = m_exportMenu->addAction(u"تصدير CSV (متقدم)"_s);
    csv->setData(u"csv"_s);
    // The report is checked when the entry is chosen, not when the menu is built, because it can
    // come and go with each load. Without a report the click does nothing.
    connect(excel, &QAction::triggered, this, [this] {
        if (m_controller && m_controller->state().report)
            _exportReportExcel();
    });
    connect(csv, &QAction::triggered, this, [this] {
        if (m_controller && m_controller->state().report)
            _exportReport();
    });
    m_exportButton->setMenu(m_exportMenu);
    row->addWidget(m_exportButton);
    barColumn->addLayout(row);
    m_tabBar = new QTabBar(bar);
    m_tabBar->setObjectName(u"stockMovementTabs"_s);
    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setStyleSheet(u"QTabBar::tab { color:rgba(255,255,255,190); padding:8px 10px; background:transparent; }"
                            "QTabBar::tab:selected { color:white; border-bottom:3px solid white; font-weight:bold; }"_s);
    // The tab order must equal the order in which the pages are added to m_pages below, as the
    // tab's index is used directly as the page's index.
    m_tabBar->addTab(u"📊 جميع الحركات"_s);
    m_tabBar->addTab(u"📦 حسب المنتج"_s);
    m_tabBar->addTab(u"📋 حسب النوع"_s);
    barColumn->addWidget(m_tabBar);
    column->addWidget(bar);

    // Starts with the same preset that gave m_start and m_end above, so the marked chip and the
    // period agree from the beginning.
    m_chips = new ReportQuickRangeChips(
        ReportQuickRange::thisMonth, [this](const ReportDateRange &range) { setRange(range); }, true,
        *m_services.clock, this);
    column->addWidget(m_chips);

    auto *body = new QVBoxLayout();
    body->setContentsMargins(12, 8, 12, 0);
    body->setSpacing(8);
    auto *periodCard = new QFrame(this);
    periodCard->setObjectName(u"periodCard"_s);
    periodCard->setStyleSheet(u"#periodCard { background:#E3F2FD; border-radius:10px; }"_s);
    auto *periodRow = new QHBoxLayout(periodCard);
    periodRow->addWidget(MaterialIcons::label(u"calendar_today"_s, QColor(0x15, 0x65, 0xC0), 18, periodCard));
    m_period = new QLabel(periodCard);
    m_period->setStyleSheet(u"color:#0D47A1; font-weight:bold;"_s);
    periodRow->addWidget(m_period, 1);
    body->addWidget(periodCard);
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"stockMovementSearch"_s);
    m_search->setPlaceholderText(u"🔍 البحث في المنتجات، الباركود، الفئات، الملاحظات"_s);
    m_search->setClearButtonEnabled(true);
    m_search->setStyleSheet(u"padding:6px 10px; border:1px solid #BDBDBD; border-radius:8px;"_s);
    // Each change of the text rebuilds the lists from the report in memory. Nothing is fetched.
    connect(m_search, &QLineEdit::textChanged, this, [this] { fillPages(); });
    body->addWidget(m_search);
    m_stats = new QFrame(this);
    m_stats->setObjectName(u"statisticsCard"_s);
    m_stats->setStyleSheet(u"#statisticsCard { background:#FFFFFF; border:1px solid #E0E0E0; border-radius:10px; }"_s);
    auto *statsColumn = new QVBoxLayout(m_stats);
    auto *statsTitle = new QLabel(u"إحصائيات المخزون"_s, m_stats);
    statsTitle->setStyleSheet(u"font-weight:bold;"_s);
    statsColumn->addWidget(statsTitle);
    auto *statsScroll = new QScrollArea(m_stats);
    statsScroll->setFrameShape(QFrame::NoFrame);
    statsScroll->setWidgetResizable(true);
    statsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *statsRowHost = new QWidget(statsScroll);
    auto *statsRow = new QHBoxLayout(statsRowHost);
    statsRow->setContentsMargins(0, 0, 0, 0);
    // The position of each label is the index redraw() writes its figure to: total, increase,
    // decrease, net. Moving a label without its setStat() call would put a number under the wrong
    // name.
    const QStringList statLabels{u"إجمالي الحركات"_s, u"زيادات المخزون"_s, u"نقص المخزون"_s, u"صافي التغيير"_s};
    for (const QString &label : statLabels) {
        auto *tile = new QFrame(statsRowHost);
        tile->setObjectName(u"statTile"_s);
        tile->setStyleSheet(u"#statTile { background:#F5F5F5; border-radius:8px; }"_s);
        auto *c = new QVBoxLayout(tile);
        auto *value = new QLabel(tile);
        // Keeps a leading plus or minus in front of the digits; in a right-to-left label the sign
        // could move to the other end.
        value->setLayoutDirection(Qt::LeftToRight);
        value->setAlignment(Qt::AlignCenter);
        c->addWidget(value);
        auto *name = new QLabel(label, tile);
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(u"color:#616161; font-size:12px;"_s);
        c->addWidget(name);
        m_statValues.append(value);
        statsRow->addWidget(tile, 1);
    }
    statsScroll->setWidget(statsRowHost);
    // Room for the row and, on a narrow window, its scroll bar under it.
    statsScroll->setFixedHeight(statsRowHost->sizeHint().height() + statsScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    statsColumn->addWidget(statsScroll);
    body->addWidget(m_stats);
    column->addLayout(body);

    m_stack = new QStackedWidget(this);
    m_skeleton = new ReportSkeleton(6, m_stack);
    m_stack->addWidget(m_skeleton);
    // Retrying repeats the load with the filter the controller already holds.
    m_errorPage = new ErrorMessageWidget(kLoadError, [this] { _fetchData(); }, m_stack);
    m_stack->addWidget(m_errorPage);
    m_noReportPage = new QWidget(m_stack);
    {
        auto *c = new QVBoxLayout(m_noReportPage);
        c->addStretch(1);
        c->addWidget(MaterialIcons::label(u"inventory_2"_s, QColor(0x9E, 0x9E, 0x9E), 56, m_noReportPage), 0, Qt::AlignHCenter);
        auto *text = new QLabel(kNoReport, m_noReportPage);
        text->setAlignment(Qt::AlignCenter);
        c->addWidget(text);
        auto *refresh = new QPushButton(MaterialIcons::icon(u"refresh"_s, QColor(0x15, 0x65, 0xC0), 18), u"تحديث"_s, m_noReportPage);
        refresh->setObjectName(u"refreshButton"_s);
        refresh->setFlat(true);
        connect(refresh, &QPushButton::clicked, this, &StockMovementScreen::_fetchData);
        c->addWidget(refresh, 0, Qt::AlignHCenter);
        c->addStretch(1);
    }
    m_stack->addWidget(m_noReportPage);
    m_pages = new QStackedWidget(m_stack);
    m_byMovement = new QListWidget(m_pages);
    m_byMovement->setObjectName(u"byMovement"_s);
    m_byMovement->setFrameShape(QFrame::NoFrame);
    m_byMovement->setSelectionMode(QAbstractItemView::NoSelection);
    m_byMovement->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The page returned by withNoMatch() goes into the stack, not the list itself, because the
    // list and its message share one tab.
    m_pages->addWidget(withNoMatch(m_byMovement, m_movementNoMatch, kNoMovementMatch, m_pages));
    m_byProduct = makeTree(m_pages, u"byProduct"_s);
    m_pages->addWidget(withNoMatch(m_byProduct, m_productNoMatch, kNoProductMatch, m_pages));
    m_byType = makeTree(m_pages, u"byType"_s);
    // Added without a message page: when the search matches nothing, this tab shows an empty tree.
    m_pages->addWidget(m_byType);
    m_stack->addWidget(m_pages);
    column->addWidget(m_stack, 1);
    // Connected after all tabs and pages exist, with both sides at index 0, so they start out in
    // step.
    connect(m_tabBar, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    // The member function is connected with this screen as receiver, so Qt drops the connection
    // when the screen goes, even if the controller lives on.
    if (m_controller)
        connect(m_controller.get(), &StockMovementController::stateChanged, this, &StockMovementScreen::redraw);
    // Draws whatever state the controller already has, since no signal will announce it. The
    // queued call below is discarded if the screen is destroyed before the event loop reaches it.
    redraw();
    // After the first frame: the marked chip's period.
    QMetaObject::invokeMethod(this, &StockMovementScreen::updateFilter, Qt::QueuedConnection);
}

StockMovementScreen::~StockMovementScreen() = default;

QDate StockMovementScreen::firstDay() const
{
    return ShopDateUtils::iraqDate(m_start);
}

// Zero stands both for a period without increases and for a report that has not been loaded.
int StockMovementScreen::totalIn() const
{
    return m_controller && m_controller->state().report ? m_controller->state().report->totalIncrease : 0;
}

// Taken as an amount without a sign: redraw() puts the minus in front of the same figure.
int StockMovementScreen::totalOut() const
{
    return m_controller && m_controller->state().report ? m_controller->state().report->totalDecrease : 0;
}

// The shared path for a preset from the chips: mark it, take over its bounds, then apply them.
void StockMovementScreen::setRange(const ReportDateRange &range)
{
    m_chips->setSelected(range.preset);
    m_start = range.start;
    m_end = range.end;
    updateFilter();
}

// Covers whole Iraq days, from the start of the first to the end of the last. If the last day
// comes before the first, only the first is used: the 10th with the 5th gives the 10th alone.
void StockMovementScreen::pickDays(QDate first, QDate last)
{
    m_start = ShopDateUtils::startOfDayIraq(first);
    m_end = ShopDateUtils::endOfDayIraq(last < first ? first : last);
    updateFilter();
}

// Redraws first so that the period text changes at once, without waiting for the controller.
// copyWith() starts from the current filter and passes only the two dates.
void StockMovementScreen::updateFilter()
{
    redraw();
    if (m_controller)
        m_controller->updateFilter(m_controller->state().filter.copyWith(m_start, m_end));
}

void StockMovementScreen::_fetchData()
{
    if (!m_controller)
        return;
    // Runs as a detached task and returns immediately. The outcome is seen through the
    // controller's stateChanged signal, not here.
    startDetached(m_controller->fetchStockMovements(), u"stock movements"_s);
}

void StockMovementScreen::_selectDateRange()
{
    const QDate today = ShopDateUtils::todayInIraq(*m_services.clock).date();
    // The calendar goes one day past Iraq's today.
    const QDate lastSelectable = today.addDays(1);
    // Fits the current period into the selectable days. With today on 10 March and a period of 1
    // to 31 March, the picker opens on 1 to 11 March. Using the fitted first day as the lower
    // limit for the last keeps the pair in order, and std::clamp requires its lower limit not to
    // exceed the upper one.
    const QDate first = std::clamp(ShopDateUtils::iraqDate(m_start), kFirstSelectable, lastSelectable);
    const QDate last = std::clamp(ShopDateUtils::iraqDate(m_end), first, lastSelectable);
    auto *picker = new DateRangePickerDialog(kFirstSelectable, lastSelectable, first, last, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker = picker;
    // The dialog deletes itself only after closing, so its dates can still be read when accepted
    // fires.
    connect(picker, &QDialog::accepted, this, [this, picker] { pickDays(picker->startDate(), picker->endDate()); });
    picker->open();
}

void StockMovementScreen::_exportReportExcel()
{
    // A local shared pointer keeps the controller alive until the export returns, even if the
    // screen and its own pointer are gone by then.
    const std::shared_ptr<StockMovementController> controller = m_controller;
    if (!controller)
        return;
    // The screen may be destroyed while the export runs, so each message checks this pointer
    // before touching `this`.
    QPointer<StockMovementScreen> self(this);
    try {
        const bool saved = controller->exportReportToExcel();
        if (self)
            showSnackBar(this, saved ? kExcelDone : kExcelFailed, saved ? ToastKind::success : ToastKind::error);
    } catch (const std::exception &e) {
        qCWarning(lcStockMovements) << "spreadsheet export failed:" << e.what();
        if (self)
            showSnackBar(this, kFailed, ToastKind::error, std::chrono::seconds(4));
    }
}

// Both ways of failing end in the same message: an exception is logged and leaves `saved` false,
// which then takes the same path as a false result.
void StockMovementScreen::_exportReport()
{
    const std::shared_ptr<StockMovementController> controller = m_controller;
    if (!controller)
        return;
    QPointer<StockMovementScreen> self(this);
    bool saved = false;
    try {
        saved = controller->exportReportToCSV();
    } catch (const std::exception &e) {
        qCWarning(lcStockMovements) << "CSV export failed:" << e.what();
    }
    if (self)
        showSnackBar(this, saved ? kCsvDone : kFailed, saved ? ToastKind::success : ToastKind::error,
                     std::chrono::seconds(4));
}

// Finds a product's brand in two reads, first the product and then its brand. A missing product,
// an empty brand id, an unknown brand or a failed read all give nullopt, so callers have one case
// to handle. The id is taken by value because the coroutine needs it after the caller's own copy
// may be gone.
QCoro::Task<std::optional<QString>> StockMovementScreen::_getProductBrandName(QString productId)
{
    // Either service may be absent, in which case no read is started.
    if (!m_services.product || !m_services.brand)
        co_return std::nullopt;
    // Copies: the screen may close while the reads run.
    const auto readProduct = m_services.product;
    const auto readBrand = m_services.brand;
    const QString shop = m_shopId;
    try {
        // From this first wait on, `this` may no longer exist. Only the local copies may be used
        // below; reading a member here would touch a destroyed screen.
        const std::optional<Product> product = co_await readProduct(shop, productId);
        if (!product || !product->brandId || product->brandId->isEmpty())
            co_return std::nullopt;
        const std::optional<Brand> brand = co_await readBrand(shop, *product->brandId);
        if (!brand)
            co_return std::nullopt;
        co_return brand->name;
    } catch (const std::exception &e) {
        // Logged at debug level only, because the list is complete without the brand and the user
        // is not told.
        qCDebug(lcStockMovements) << "no brand for" << productId << e.what();
    }
    co_return std::nullopt;
}

// Reads the figures back from the tiles as shown. They are empty until a report has been drawn,
// and afterwards keep the last report's values even while the card is hidden.
QStringList StockMovementScreen::statisticsValues() const
{
    QStringList out;
    for (QLabel *l : m_statValues)
        out.append(l->text());
    return out;
}

QWidget *StockMovementScreen::currentContent() const
{
    return m_stack->currentWidget();
}

// Decides whether a single movement passes the search, ignoring case. The text is not trimmed, so
// a typed space counts as part of it. Missing barcodes and notes simply do not match.
bool StockMovementScreen::matches(const StockMovementEntry &e) const
{
    const QString q = m_search->text().toLower();
    if (q.isEmpty())
        return true;
    return e.productName.toLower().contains(q) || (e.barcode && e.barcode->toLower().contains(q))
        || e.category.toLower().contains(q) || (e.notes && e.notes->toLower().contains(q));
}

// Brings the whole screen in line with the controller's state. The period text comes from the
// screen's own bounds, so it is right even before the controller has taken them over.
void StockMovementScreen::redraw()
{
    const QDate s = ShopDateUtils::iraqDate(m_start);
    const QDate e = ShopDateUtils::iraqDate(m_end);
    m_period->setText(u"الفترة: "_s + s.toString(u"yyyy-MM-dd"_s)
                      + (s == e ? QString() : u" إلى "_s + e.toString(u"yyyy-MM-dd"_s)));
    // One copy is used throughout, so every decision below is based on the same state. Without a
    // controller a default state takes its place.
    const StockMovementControllerState state = m_controller ? m_controller->state() : StockMovementControllerState{};
    // Depends only on the report being there, so the figures stay visible during a reload that
    // still holds the previous report.
    m_stats->setVisible(state.report.has_value());
    if (state.report) {
        const StockMovementReport &r = *state.report;
        const auto setStat = [this](int i, const QString &text, const QColor &colour) {
            m_statValues.at(i)->setText(text);
            m_statValues.at(i)->setStyleSheet(u"font-weight:bold; font-size:16px; color:%1;"_s.arg(colour.name()));
        };
        setStat(0, QString::number(r.totalMovements), QColor(0x15, 0x65, 0xC0));
        setStat(1, u"+"_s + QString::number(r.totalIncrease), kGreen);
        setStat(2, u"-"_s + QString::number(r.totalDecrease), kRed);
        // The net figure brings its own minus but gets no plus: 7 is shown as "7" in green and -7
        // as "-7" in red.
        setStat(3, QString::number(r.netChange), r.netChange < 0 ? kRed : kGreen);
    }
    // Loading comes first, then an error, then the lack of a report. A report that is still held
    // is therefore not listed while a load runs or after one has failed.
    if (state.isLoading) {
        m_content = Content::loading;
        m_stack->setCurrentWidget(m_skeleton);
    } else if (state.errorMessage) {
        m_content = Content::failed;
        m_stack->setCurrentWidget(m_errorPage);
    } else if (!state.report) {
        m_content = Content::empty;
        m_stack->setCurrentWidget(m_noReportPage);
    } else {
        m_content = Content::lists;
        // The lists are filled before the page is brought forward, so old rows do not show for a
        // moment.
        fillPages();
        m_stack->setCurrentWidget(m_pages);
    }
    // Sent on every redraw of a finished state, whether it succeeded or failed, so a listener can
    // hear it more than once for the same report.
    if (!state.isLoading && (state.report || state.errorMessage))
        Q_EMIT loaded();
}

// Rebuilds all three tabs from the report and the search text. It runs for a new report and for
// each change in the search box, and starts from empty lists every time.
void StockMovementScreen::fillPages()
{
    // Marks everything requested for the earlier lists as out of date. It has to be raised before
    // the items are cleared and new requests start.
    const quint64 generation = ++m_pageGeneration;
    m_byMovement->clear();
    m_byProduct->clear();
    m_byType->clear();
    // These are plain pointers to items that clearing the tree has just deleted, so they must be
    // dropped together with it.
    m_productItems.clear();
    if (!m_controller || !m_controller->state().report) {
        m_movementNoMatch->hide();
        m_productNoMatch->hide();
        return;
    }
    // A copy, so the loops and the references taken from it do not depend on the controller
    // keeping its report unchanged.
    const StockMovementReport report = *m_controller->state().report;
    const QString q = m_search->text().toLower();

    int listed = 0;
    for (const StockMovementEntry &e : report.movements) {
        if (!matches(e))
            continue;
        const MovementListItem item(e, true);
        auto *li = new QListWidgetItem(m_byMovement);
        li->setData(Qt::UserRole, item.lines().join(u" | "_s));
        // The movement's widget decides the row height, as in addRow(), and the list takes it over
        // in setItemWidget().
        QWidget *w = rowWidget(item, m_byMovement);
        li->setSizeHint(w->sizeHint());
        m_byMovement->setItemWidget(li, w);
        ++listed;
    }
    // Exactly one of the message and the list is visible. A report without any movements also
    // shows the message, even when nothing was typed.
    m_movementNoMatch->setVisible(listed == 0);
    m_byMovement->setVisible(listed > 0);

    auto products = report.movementsByProduct;
    // Orders products by the name on their first movement, and products with equal names keep the
    // report's order. Each product must have at least one movement, since constFirst() needs a
    // non-empty list.
    std::stable_sort(products.begin(), products.end(), [](const auto &a, const auto &b) {
        return a.second.constFirst().productName < b.second.constFirst().productName;
    });
    QPointer<StockMovementScreen> self(this);
    for (const auto &[productId, entries] : products) {
        const StockMovementEntry &first = entries.constFirst();
        // A product is judged as a whole by its first movement's name, barcode and category. Notes
        // are not searched here, unlike in matches(), and a product that passes lists all its
        // movements.
        if (!q.isEmpty() && !first.productName.toLower().contains(q) && !first.barcode.value_or(QString()).toLower().contains(q)
            && !first.category.toLower().contains(q))
            continue;
        // Adds up all of the product's movements in the report: +10, -3 and -2 give a net of 5.
        int net = 0;
        for (const StockMovementEntry &e : entries)
            net += e.quantityChange;
        auto *top = new QTreeWidgetItem(m_byProduct);
        QStringList lines{first.productName};
        auto *card = new QFrame(m_byProduct);
        auto *c = new QVBoxLayout(card);
        c->setContentsMargins(6, 6, 6, 6);
        c->setSpacing(1);
        auto *name = new QLabel(first.productName, card);
        name->setStyleSheet(u"font-weight:bold;"_s);
        c->addWidget(name);
        auto *brandLine = new QLabel(card);
        brandLine->setObjectName(u"brandLine"_s);
        // Takes no space until a brand name arrives; products without a brand stay this way.
        brandLine->hide();
        c->addWidget(brandLine);
        QStringList subtitles;
        if (first.barcode)
            subtitles.append(u"الباركود: "_s + *first.barcode);
        subtitles.append(u"الفئة: "_s + first.category);
        for (const QString &s : subtitles) {
            auto *l = new QLabel(s, card);
            l->setStyleSheet(u"color:#616161; font-size:12px;"_s);
            c->addWidget(l);
        }
        const QString netLine = u"صافي التغيير: "_s + QString::number(net) + u" "_s + first.unit.value_or(kUnit);
        auto *netLabel = new QLabel(netLine, card);
        netLabel->setObjectName(u"netLine"_s);
        netLabel->setStyleSheet(colourStyle(net) + u" font-size:12px;"_s);
        c->addWidget(netLabel);
        lines << subtitles << netLine;
        // Three roles are used on a product's item: this one for the readable text, the next for
        // the product id, and the one after that for the brand once it is known.
        top->setData(0, Qt::UserRole, lines.join(u" | "_s));
        top->setData(0, Qt::UserRole + 1, productId);
        // Measured with the brand line still hidden, which is why the height is set again when the
        // name arrives.
        top->setSizeHint(0, card->sizeHint());
        m_byProduct->setItemWidget(top, 0, card);
        // The product's name is already in the heading, so its rows leave it out.
        for (const StockMovementEntry &e : entries)
            addRow(top, MovementListItem(e, false), m_byProduct);
        m_productItems.insert(productId, top);
        QPointer<QLabel> brandTarget(brandLine);
        QPointer<QTreeWidget> tree(m_byProduct);
        // The lambda captures nothing and takes everything as parameters. Parameters are copied
        // into the coroutine and survive its waits, while captures would be lost with the
        // temporary lambda at the end of this statement.
        startDetached(
            [](QPointer<StockMovementScreen> screen, QPointer<QLabel> target, QPointer<QTreeWidget> view,
               QTreeWidgetItem *item, QString id, quint64 asked) -> QCoro::Task<void> {
                if (!screen)
                    co_return;
                const std::optional<QString> brand = co_await screen->_getProductBrandName(id);
                // `item` is a plain pointer, and a matching generation is what shows that it still
                // exists, because every refill deletes the old items. If the request was made for
                // generation 4 and another letter raised it to 5, the answer is dropped. The
                // screen is tested first because its generation is read in the same condition.
                if (!screen || !target || !view || asked != screen->m_pageGeneration || !brand || brand->isEmpty())
                    co_return;
                target->setText(u"🏭 "_s + *brand);
                target->show();
                item->setData(0, Qt::UserRole + 2, *brand);
                // The card is now one line taller, and without a new hint the added brand line
                // would be squeezed into the old height.
                item->setSizeHint(0, target->parentWidget()->sizeHint());
            }(self, brandTarget, tree, top, productId, generation),
            u"brand line"_s);
    }
    // Counts the headings actually added, so it covers both an empty report and a search without a
    // match.
    m_productNoMatch->setVisible(m_byProduct->topLevelItemCount() == 0);
    m_byProduct->setVisible(m_byProduct->topLevelItemCount() > 0);

    // Unlike the product tab, this one filters movement by movement and drops a type only when
    // none of its movements match. The types keep the order the report gives them.
    for (const auto &[type, entries] : report.movementsByType) {
        Q_UNUSED(type)
        QList<StockMovementEntry> kept;
        for (const StockMovementEntry &e : entries) {
            if (matches(e))
                kept.append(e);
        }
        if (kept.isEmpty())
            continue;
        // Adds up only the movements that are listed. If a type holds +5 and +8 and the search
        // matches just the first, the heading reads one movement and a total of 5.
        int sum = 0;
        for (const StockMovementEntry &e : kept)
            sum += e.quantityChange;
        auto *top = new QTreeWidgetItem(m_byType);
        auto *card = new QFrame(m_byType);
        auto *c = new QVBoxLayout(card);
        c->setContentsMargins(6, 6, 6, 6);
        // The title and its colour come from the first movement kept, which exists because empty
        // groups were skipped above.
        auto *title = new QLabel(kept.constFirst().typeDescription(), card);
        title->setStyleSheet(u"font-weight:bold; color:%1;"_s.arg(MovementListItem::typeColour(kept.constFirst().type).name()));
        c->addWidget(title);
        const QString subtitle = u"عدد الحركات: "_s + QString::number(kept.size()) + u" | إجمالي التغيير: "_s + QString::number(sum);
        auto *sub = new QLabel(subtitle, card);
        sub->setStyleSheet(colourStyle(sum) + u" font-size:12px;"_s);
        c->addWidget(sub);
        top->setData(0, Qt::UserRole, QString(title->text() + u" | "_s + subtitle));
        top->setSizeHint(0, card->sizeHint());
        m_byType->setItemWidget(top, 0, card);
        // A type mixes different products, so each row here shows the product's name.
        for (const StockMovementEntry &e : kept)
            addRow(top, MovementListItem(e, true), m_byType);
    }
}

} // namespace norvale
