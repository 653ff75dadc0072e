/*
 * Lists a shop's purchase orders as painted cards, with a search by supplier, an Excel export and
 * ways to the detail and new-order pages. Once the role guard asks for the list, buildList()
 * creates the widgets and subscribe() starts the stream. Deliveries land in m_orders, the full
 * list, and applyFilter() narrows them into the model, which the card delegate reads while
 * painting. Changes to the search text go through the same applyFilter(), so it alone decides
 * between cards and empty message. The export works on m_orders, while a click on a card is
 * resolved against the narrowed rows.
 */
#include "features/purchase_orders/presentation/purchase_order_list_screen.h"

#include "core/routing/navigator.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/purchase_orders/presentation/purchase_order_status_view.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/record_list_model.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/unified_loading.h"

#include "core/base/clock.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcPurchaseOrderList, "norvale.purchase_orders.list")

namespace norvale {

// The cards' rows: the stream's orders narrowed by the search, repainted only where seen.
class PurchaseOrderListModel : public RecordListModel<PurchaseOrder> {
public:
    // Gives the base class a text for an order, its supplier and number joined by a dash. The
    // explicit QString() makes the lambda return a real string even where + on strings builds a
    // temporary expression object.
    explicit PurchaseOrderListModel(QObject *parent)
        : RecordListModel([](const PurchaseOrder &o) { return QString(o.supplierName + u" — "_s + o.orderNumber); }, parent)
    {
    }
};

namespace {

// Fixed height of a row, 136 px of it card after the 6 px margins. With the row at 0, the three
// text lines end at 83 and the total band runs from 101 to 128, so a further line or a larger
// offset in paint() needs a new value here.
constexpr int kCardHeight = 148;

// Paints a whole card by hand from the record behind the row, so there are no child widgets per
// order. It takes the order from the model's records and not through index data, which ties it to
// this one model.
class PurchaseOrderCardDelegate : public QStyledItemDelegate {
public:
    PurchaseOrderCardDelegate(PurchaseOrderListModel *model, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model)
    {
    }

    // The height does not depend on the order, which is what setUniformItemSizes(true) on the view
    // relies on.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), kCardHeight};
    }

    // Draws tile, supplier, number, date, status pill and total band, in positions worked out from
    // the card's edges. Each horizontal position has a right-to-left twin, because QPainter does
    // not mirror rectangles by itself.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Returns before painter->save(), so the save and restore calls stay paired. A row beyond
        // the records draws nothing instead of reading past their end.
        if (index.row() >= m_model->records().size())
            return;
        const PurchaseOrder &order = m_model->records().at(index.row());
        const PurchaseOrderStatusView status = PurchaseOrderStatusView::of(order.status);
        const bool rtl = option.direction == Qt::RightToLeft;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Margins of 6 px above and below leave 12 px between neighbouring cards.
        const QRect card = option.rect.adjusted(12, 6, -12, -6);
        QPainterPath path;
        path.addRoundedRect(card, 12, 12);
        painter->fillPath(path, option.palette.base());
        if (option.state & QStyle::State_MouseOver)
            painter->fillPath(path, QColor(0, 0, 0, 10));
        painter->setPen(QPen(option.palette.mid().color(), 1));
        painter->drawPath(path);

        // The status tile at the reading start.
        const QRect tile = rtl ? QRect(card.right() - 12 - 44, card.top() + 12, 44, 44)
                               : QRect(card.left() + 12, card.top() + 12, 44, 44);
        QPainterPath tilePath;
        tilePath.addRoundedRect(tile, 10, 10);
        // The tile uses the status colour at alpha 36 of 255, about 14%, behind an icon in the
        // full colour.
        QColor tint = status.color;
        tint.setAlpha(36);
        painter->fillPath(tilePath, tint);
        QFont iconFont = AppFonts::iconFont(26);
        painter->setFont(iconFont);
        painter->setPen(status.color);
        painter->drawText(tile, Qt::AlignCenter, MaterialIcons::glyph(status.icon));

        // The texts between the tile and the pill.
        const QFont base = option.font;
        QFont bold = base;
        bold.setBold(true);
        const QFontMetrics pillMetrics(base);
        // Measured in the base font, the one the label is drawn with below, plus 12 px on either
        // side: a 40 px label gives a pill of 64 px.
        const int pillWidth = pillMetrics.horizontalAdvance(status.label) + 24;
        const QRect pill = rtl ? QRect(card.left() + 12, card.top() + 14, pillWidth, 26)
                               : QRect(card.right() - 12 - pillWidth, card.top() + 14, pillWidth, 26);
        // The supplier's line fills what lies between tile and pill. In a left-to-right row 400 px
        // wide with a 64 px pill, the tile ends at 67 and the pill starts at 311, so the text runs
        // from 77 to 302, 226 px wide.
        QRect text = card.adjusted(0, 10, 0, 0);
        if (rtl)
            text = QRect(pill.right() + 8, card.top() + 10, tile.left() - 10 - pill.right() - 8, 22);
        else
            text = QRect(tile.right() + 10, card.top() + 10, pill.left() - 8 - tile.right() - 10, 22);
        // Absolute: the painter would mirror a plain right alignment back to the left.
        const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft);
        painter->setFont(bold);
        painter->setPen(option.palette.text().color());
        // A name too long for that space ends in an ellipsis, so it does not run under the pill.
        painter->drawText(text, start, QFontMetrics(bold).elidedText(order.supplierName, Qt::ElideRight, text.width()));
        QRect second = text.translated(0, 24);
        painter->setFont(base);
        painter->setPen(QColor(0x1565C0));
        QString number = order.orderNumber;
        if (order.attachmentImageUrl && !order.attachmentImageUrl->isEmpty()) {
            // The clip beside the number: the order carries a photo of the supplier's invoice.
            const int numberWidth = QFontMetrics(base).horizontalAdvance(number);
            // The clip is 18 px wide and stands 4 px past the end of the number. That is why the
            // right-to-left case steps back by 22: the clip's own 18 px and the gap.
            QRect clip = rtl ? QRect(second.right() - numberWidth - 22, second.top(), 18, second.height())
                             : QRect(second.left() + numberWidth + 4, second.top(), 18, second.height());
            QFont small = iconFont;
            small.setPixelSize(16);
            painter->drawText(second, start, number);
            painter->setFont(small);
            painter->drawText(clip, Qt::AlignCenter, MaterialIcons::glyph(u"attach_file"_s));
            // Puts the text font back after the icon font; the date, the pill label and the total
            // that follow rely on it.
            painter->setFont(base);
        } else {
            painter->drawText(second, start, number);
        }
        painter->setPen(option.palette.placeholderText().color().darker(140));
        painter->drawText(second.translated(0, 22), start, PurchaseOrderListScreen::cardDate(order));

        // The radius of 13 is half the pill's height of 26, which makes its ends full half
        // circles.
        QPainterPath pillPath;
        pillPath.addRoundedRect(pill, 13, 13);
        painter->fillPath(pillPath, status.color);
        painter->setPen(Qt::white);
        painter->drawText(pill, Qt::AlignCenter, status.label);

        // The total band along the bottom.
        const QRect band = QRect(card.left() + 12, card.bottom() - 12 - 28, card.width() - 24, 28);
        QPainterPath bandPath;
        bandPath.addRoundedRect(band, 8, 8);
        painter->fillPath(bandPath, QColor(0xE8F5E9));
        painter->setPen(QColor(0x1B5E20));
        // Reuses the start alignment of the texts above, so the total begins at the reading side
        // in both directions.
        painter->drawText(band.adjusted(10, 0, -10, 0), start,
                          u"الإجمالي: "_s + purchaseOrderMoney(order.totalInPrimaryCurrency));
        painter->restore();
    }

private:
    // Not owned here; the model and this delegate are both children of the view.
    PurchaseOrderListModel *m_model;
};

} // namespace

// Creates the access checks and the page for a shop without the feature, but no list. The guard
// calls buildList() when it wants the page, and the subscription starts there, so the constructor
// itself does not ask for any orders.
PurchaseOrderListScreen::PurchaseOrderListScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"PurchaseOrderListScreen"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Stands in for the list when the gate turns it away, and carries its own title because the
    // header panel is part of buildList().
    auto *off = new QWidget(this);
    auto *offLayout = new QVBoxLayout(off);
    auto *offTitle = new QLabel(kTitle, off);
    offTitle->setProperty("kitRole", u"sectionTitle"_s);
    offLayout->addWidget(offTitle);
    offLayout->addStretch();
    auto *offText = new QLabel(kFeatureOff, off);
    offText->setObjectName(u"purchaseOrdersOff"_s);
    offText->setAlignment(Qt::AlignCenter);
    offText->setWordWrap(true);
    offLayout->addWidget(offText);
    offLayout->addStretch();

    m_guard = new RoleGuard(m_services.employee, m_services.account, m_services.shop,
                            {EmployeeRole::owner, EmployeeRole::manager},
                            [this](QWidget *p) { return buildList(p); }, this);
    // Pops only while this screen is the navigator's top page, so going back cannot close another
    // page that lies over it.
    connect(m_guard, &RoleGuard::backRequested, this, [this] {
        if (Navigator *navigator = Navigator::enclosing(this); navigator && navigator->topPage() == this)
            navigator->pop();
    });
    m_gate = new FeatureGate(m_services.shop, AppFeature::purchaseOrders, FeatureGate::Rule::unlessOff, m_guard, off,
                             this);
    layout->addWidget(m_gate);
}

// Builds header, search field and a stack of three pages: loading, cards and messages. It may run
// again after an earlier page was destroyed, and it sets the pointers that the other methods test
// before use.
QWidget *PurchaseOrderListScreen::buildList(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *add = new QPushButton(MaterialIcons::icon(u"add"_s, Qt::white, 18), u"جديد"_s);
    add->setObjectName(u"purchaseOrderNew"_s);
    add->setStyleSheet(u"QPushButton { background: #2E7D32; color: white; border-radius: 8px; padding: 4px 12px; }"_s);
    connect(add, &QPushButton::clicked, this, &PurchaseOrderListScreen::openNewOrder);
    QWidget *exportButton = TavoControlPanel::actionButton(u"file_download"_s, u"تصدير Excel"_s,
                                                           [this] { _exportToExcel(); });
    exportButton->setObjectName(u"purchaseOrderExport"_s);
    TavoControlPanel::Settings header;
    header.title = kTitle;
    header.icon = u"shopping_cart"_s;
    header.actions = {exportButton, add};
    layout->addWidget(new TavoControlPanel(header, page));

    auto *searchRow = new QWidget(page);
    auto *searchLayout = new QVBoxLayout(searchRow);
    searchLayout->setContentsMargins(12, 8, 12, 4);
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(u"purchaseOrderSearch"_s);
    m_search->setPlaceholderText(u"🔍 بحث حسب اسم المورد..."_s);
    m_search->setClearButtonEnabled(true);
    searchLayout->addWidget(m_search);
    layout->addWidget(searchRow);
    // Filters on every change of the text, including the clear button, without asking the
    // repository again.
    connect(m_search, &QLineEdit::textChanged, this, &PurchaseOrderListScreen::applyFilter);

    m_body = new QStackedWidget(page);
    // The first widget added to a QStackedWidget becomes the current one, so the loading page
    // shows until applyFilter() or the error handler picks another.
    m_body->addWidget(new UnifiedLoading(m_body));
    m_view = new QListView(m_body);
    m_view->setObjectName(u"purchaseOrderCards"_s);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setUniformItemSizes(true);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Together with the hover attribute on the viewport, this lets the view notice the pointer
    // without a pressed button, and so paint() gets State_MouseOver for the card beneath it.
    m_view->setMouseTracking(true);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    // Model and delegate are children of the view, so they go when it goes. The model comes first
    // because the delegate keeps a pointer to it.
    m_model = new PurchaseOrderListModel(m_view);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new PurchaseOrderCardDelegate(m_model, m_view));
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) { openRow(index.row()); });
    m_body->addWidget(m_view);
    m_emptyHolder = new QWidget(m_body);
    // The holder gets its layout now and stays empty; the messages are added later through
    // m_emptyHolder->layout().
    new QVBoxLayout(m_emptyHolder);
    m_body->addWidget(m_emptyHolder);
    layout->addWidget(m_body, 1);

    // The guard tears the list down when the role is withdrawn: forget its parts with it.
    connect(page, &QObject::destroyed, this, [this] {
        m_subscription.cancel();
        // With m_body null applyFilter() and emptyState() stop at their first test, and with
        // m_model null openRow() does nothing and shownOrders() gives an empty list.
        m_search = nullptr;
        m_view = nullptr;
        m_body = nullptr;
        m_model = nullptr;
    });
    // Has to come last, since the subscription uses m_view and its handlers use the stack, the
    // model and the message holder.
    subscribe();
    return page;
}

// Connects the list to the current shop's orders. With no shop or no repository it counts as
// loaded with nothing in it, so the empty message appears instead of endless loading.
void PurchaseOrderListScreen::subscribe()
{
    const std::optional<QString> shopId = m_services.currentShopId ? m_services.currentShopId() : std::nullopt;
    if (!shopId || !m_services.orders) {
        // Set before applyFilter(), which returns without touching the stack as long as nothing
        // counts as loaded.
        m_loaded = true;
        m_orders.clear();
        applyFilter();
        return;
    }
    m_stream = m_services.orders->getPurchaseOrders(*shopId);
    m_subscription = m_stream->listen(
        m_view,
        [this](const QList<PurchaseOrder> &orders) {
            m_loaded = true;
            // Keeps the full delivery, so that shortening the search text can bring orders back
            // without a new read.
            m_orders = orders;
            applyFilter();
        },
        [this](std::exception_ptr) {
            // A failed read puts the error message on the stack. m_orders and m_loaded keep their
            // values, so orders that arrived earlier are not lost.
            qCWarning(lcPurchaseOrderList) << "the order list could not be read";
            if (!m_body)
                return;
            if (m_empty)
                m_empty->deleteLater();
            // Stored in m_empty like the ordinary empty message, so the next applyFilter() removes
            // it when orders arrive after all.
            m_empty = FriendlyEmptyState::error(QString(), m_emptyHolder);
            m_emptyHolder->layout()->addWidget(m_empty);
            m_body->setCurrentWidget(m_emptyHolder);
        });
}

// Turns m_orders and the search text into what is on screen: it fills the model, removes the
// previous message and selects the cards or a new message. Before the first delivery it returns,
// so typing early does not replace the loading page with a false "no orders".
void PurchaseOrderListScreen::applyFilter()
{
    if (!m_body || !m_loaded)
        return;
    // A plain containment test, as typed: a leading blank finds only names that hold one.
    const QString search = m_search ? m_search->text().toLower() : QString();
    QList<PurchaseOrder> shown;
    if (search.isEmpty()) {
        shown = m_orders;
    } else {
        // Both sides are in lower case and the match may lie anywhere in the supplier's name:
        // "MAR" finds "Supermarket". The order number is not searched.
        for (const PurchaseOrder &order : m_orders) {
            if (order.supplierName.toLower().contains(search))
                shown.append(order);
        }
    }
    m_model->setRecords(shown);
    if (m_empty) {
        // Deleted at once, so the holder's layout never has two messages in it.
        delete m_empty;
        m_empty = nullptr;
    }
    if (!shown.isEmpty()) {
        m_body->setCurrentWidget(m_view);
        return;
    }
    // An empty list without a search invites a first order; with a search it says that nothing
    // matched, since the shop may well have orders.
    FriendlyEmptyState::Settings empty;
    empty.emoji = u"📦"_s;
    empty.title = search.isEmpty() ? kEmptyTitle : kNoMatchTitle;
    empty.message = search.isEmpty() ? u"اضغط على \"+\" لإنشاء طلب شراء جديد"_s : u"جرب البحث بكلمات مختلفة"_s;
    m_empty = new FriendlyEmptyState(empty, m_emptyHolder);
    m_emptyHolder->layout()->addWidget(m_empty);
    m_body->setCurrentWidget(m_emptyHolder);
}

// Gives the message only while its page is the one selected in the stack. That includes the error
// message, which sits in the same holder.
FriendlyEmptyState *PurchaseOrderListScreen::emptyState() const
{
    return m_body && m_body->currentWidget() == m_emptyHolder ? m_empty.data() : nullptr;
}

// Formats the date line of a card; paint() calls it for each card it draws.
QString PurchaseOrderListScreen::cardDate(const PurchaseOrder &order)
{
    // An order placed at 01:00 in Baghdad belongs to that day, not to the UTC day before.
    return ShopDateUtils::iraqDate(order.orderDateTime()).toString(u"yyyy/MM/dd"_s);
}

// The eight titles must keep the order of the values in exportRow(), because the two are matched
// by position alone.
QStringList PurchaseOrderListScreen::exportHeaders()
{
    return {u"رقم الطلب"_s,      u"المورد"_s,        u"التاريخ"_s,       u"الحالة"_s,
            u"الإجمالي (IQD)"_s, u"المدفوع (IQD)"_s, u"المتبقي (IQD)"_s, u"ملاحظات"_s};
}

// Turns one order into the cells of an export row. The amounts go in as plain values and not
// through purchaseOrderMoney(), and missing texts become a dash. An order of 100 with 130 paid has
// -30 remaining.
QVariantList PurchaseOrderListScreen::exportRow(const PurchaseOrder &order)
{
    const auto textOrDash = [](const std::optional<QString> &text) {
        return text && !text->trimmed().isEmpty() ? *text : u"-"_s;
    };
    return {textOrDash(order.id),
            order.supplierName,
            ShopDateUtils::iraqDate(order.orderDateTime()).toString(u"yyyy-MM-dd"_s),
            purchaseOrderStatusName(order.status),
            order.totalInPrimaryCurrency,
            order.paidInPrimaryCurrency,
            // Negative when more was paid than ordered: the export shows it as it stands.
            order.totalInPrimaryCurrency - order.paidInPrimaryCurrency,
            textOrDash(order.notes)};
}

// Ends the name with the Iraq day as eight digits, so a file made on the fifth of March ends in
// 0305. The clock is passed in, which lets a caller fix the day.
QString PurchaseOrderListScreen::exportFileName(const Clock &clock)
{
    return u"طلبات_الشراء_"_s + ShopDateUtils::iraqDate(clock.now().toDateTime()).toString(u"yyyyMMdd"_s);
}

// Exports all loaded orders, whatever the search currently hides. It does nothing with an empty
// list, without a file service, or while an export is already running; the last matters because
// the button can be clicked again during the save dialog's event loop.
void PurchaseOrderListScreen::_exportToExcel()
{
    if (m_exporting || m_orders.isEmpty() || !m_services.files)
        return;
    m_exporting = true;
    QPointer<PurchaseOrderListScreen> self(this);
    try {
        const Clock &clock = m_services.clock ? *m_services.clock : Clock::system();
        // The rows are complete before the dialog opens, so orders that arrive while it is up do
        // not change the file.
        QList<QVariantList> rows;
        for (const PurchaseOrder &order : std::as_const(m_orders))
            rows.append(exportRow(order));
        UnifiedExcelExportService excel(*m_services.files, clock);
        // Checks the screen through the QPointer, because a message may be due after the screen
        // has closed.
        const ExportMessenger messenger = [self](const QString &text, bool isError) {
            if (self)
                showSnackBar(self, text, isError ? ToastKind::error : ToastKind::success);
        };
        // The save dialog runs its own event loop: the screen may be gone when it returns.
        excel.exportExcel(rows, kExportFailed, exportFileName(clock), exportHeaders(), kExportSheet, kExported,
                          messenger);
    } catch (const std::exception &e) {
        // The failure ends here as a log entry, and control goes on to the lines below, so the
        // running flag is cleared after a failed export too.
        qCWarning(lcPurchaseOrderList) << "the order export failed:" << e.what();
    }
    // The flag is a member, so it is written only if the screen still exists after the dialog.
    if (self)
        m_exporting = false;
}

// Gives the orders left by the search, in the order of the cards, or an empty list while no page
// is built.
QList<PurchaseOrder> PurchaseOrderListScreen::shownOrders() const
{
    return m_model ? m_model->records() : QList<PurchaseOrder>();
}

// The row counts in the narrowed list, so it is looked up in the model and not in m_orders. With a
// search that leaves two cards, row 1 is the second card, wherever that order stands in the full
// list.
void PurchaseOrderListScreen::openRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->records().size() || !m_services.detailPage)
        return;
    openPage(m_services.detailPage(m_model->records().at(row), nullptr));
}

void PurchaseOrderListScreen::openNewOrder()
{
    if (m_services.newOrderPage)
        openPage(m_services.newOrderPage(nullptr));
}

// Hands the page to the enclosing navigator if there is one. A null page from a service is
// ignored.
void PurchaseOrderListScreen::openPage(QWidget *page)
{
    if (!page)
        return;
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(page);
        return;
    }
    // Outside the application's navigator the page opens as a window of its own.
    page->setAttribute(Qt::WA_DeleteOnClose);
    // Becoming a child of this window ties the page's life to it, while Qt::Window keeps it a
    // separate window. show() follows because setParent() hides the widget.
    page->setParent(window(), Qt::Window);
    page->resize(window()->size());
    page->show();
}

} // namespace norvale
