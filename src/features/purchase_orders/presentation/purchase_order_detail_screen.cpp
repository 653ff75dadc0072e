/*
 * Shows one purchase order and opens the pages that receive, edit, cancel, compare or view its
 * invoice photo. The constructor nests a role check inside a feature check, and the role check
 * calls buildPage() to make the page. follow() then listens to the stored order, and a differing
 * copy replaces m_order, which rebuild() turns into a fresh body and updateActions() into the set
 * of visible buttons. Opened pages report back through markChanged(), which sets the result flag
 * but leaves the order shown as it is; new content comes from the stream. The page's parts may be
 * absent at times, so code that uses them tests for null first.
 */
#include "features/purchase_orders/presentation/purchase_order_detail_screen.h"

#include "core/routing/navigator.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/purchase_orders/presentation/purchase_order_status_view.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/unified_responsive.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/chip_flow_layout.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcPurchaseOrderDetail, "norvale.purchase_orders.detail")

namespace norvale {

namespace {

// Tells whether goods can still be received and the order cancelled. updateActions() uses it to
// show the buttons and the slots ask it again, so both must keep to this one rule.
bool isOpen(PurchaseOrderStatus status)
{
    return status == PurchaseOrderStatus::pending || status == PurchaseOrderStatus::partial;
}

// Writes a count with its unit, so 5 and "kg" give "5 kg". A missing unit, or one made of blanks,
// leaves the bare number without a trailing space.
QString quantityText(int value, const std::optional<QString> &unit)
{
    if (unit && !unit->trimmed().isEmpty())
        return QString::number(value) + u' ' + *unit;
    return QString::number(value);
}

// Makes the rounded status badge of the info card. QColor::name() gives the colour as #rrggbb,
// which fits straight into the style sheet and leaves out alpha, so the badge is opaque.
QLabel *pill(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(u"purchaseOrderStatus"_s);
    label->setStyleSheet(u"QLabel { background: %1; color: white; border-radius: 10px; padding: 2px 10px; }"_s.arg(
        color.name()));
    return label;
}

} // namespace

// Sets up the shell alone: the page shown to people with no access to the feature, the role guard
// and the feature gate. The order's own widgets come from buildPage(), which the guard calls
// through the lambda, so the members that point to them can still be null after construction.
PurchaseOrderDetailScreen::PurchaseOrderDetailScreen(Services services, PurchaseOrder order, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_order(std::move(order))
{
    setObjectName(u"PurchaseOrderDetailScreen"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The page the gate gets as its alternative. It repeats the title, because the header panel
    // belongs to buildPage() and is not there when this page is shown.
    auto *off = new QWidget(this);
    auto *offLayout = new QVBoxLayout(off);
    auto *offTitle = new QLabel(kTitle, off);
    offTitle->setProperty("kitRole", u"sectionTitle"_s);
    offLayout->addWidget(offTitle);
    offLayout->addStretch();
    auto *offText = new QLabel(u"أوامر الشراء غير مفعّلة لمتجرك"_s, off);
    offText->setObjectName(u"purchaseOrdersOff"_s);
    offText->setAlignment(Qt::AlignCenter);
    offText->setWordWrap(true);
    offLayout->addWidget(offText);
    offLayout->addStretch();

    // The guard gets a builder rather than a finished page, so the order's widgets exist only once
    // it asks for them, and buildPage() has to cope with being called again after a page was torn
    // down.
    m_guard = new RoleGuard(m_services.employee, m_services.account, m_services.shop,
                            {EmployeeRole::owner, EmployeeRole::manager},
                            [this](QWidget *p) { return buildPage(p); }, this);
    // Going back pops the navigator only while this screen is its top page; otherwise pop() would
    // close a page lying over this one. Without an enclosing navigator nothing happens.
    connect(m_guard, &RoleGuard::backRequested, this, [this] {
        if (Navigator *navigator = Navigator::enclosing(this); navigator && navigator->topPage() == this)
            navigator->pop();
    });
    // The gate wraps the guard, which wraps the page, so the feature switch is the outer condition
    // and the role the inner one.
    m_gate = new FeatureGate(m_services.shop, AppFeature::purchaseOrders, FeatureGate::Rule::unlessOff, m_guard, off,
                             this);
    layout->addWidget(m_gate);
    follow();
}

// Keeps m_order in step with the stored order. Without a repository, or for an order that has no
// id yet, there is nothing to listen to and the screen stays with the order it was given.
void PurchaseOrderDetailScreen::follow()
{
    if (!m_services.orders || !m_order.id || m_order.id->isEmpty())
        return;
    // The stream and its subscription are kept in members so that both last as long as the screen;
    // as locals they would end with this function.
    m_stream = m_services.orders->watchPurchaseOrder(m_order.shopId, *m_order.id);
    m_subscription = m_stream->listen(
        this,
        [this](const std::optional<PurchaseOrder> &stored) {
            // Any difference counts, not only the update time: a copy from another till may
            // carry the same time to the millisecond, and the actions must follow its status.
            if (!stored || *stored == m_order)
                return;
            // The work waits for the next turn of the event loop, because rebuild() deletes
            // widgets at once and should not do so in the middle of the stream's delivery. The
            // order is copied first, since `stored` is a reference that need not outlive this
            // call.
            QPointer<PurchaseOrderDetailScreen> self(this);
            const PurchaseOrder next = *stored;
            QTimer::singleShot(0, this, [self, next] {
                // Compares again at the moment of running: if the same new copy was delivered
                // twice before the loop turned, the first timer takes it over and the second finds
                // no difference, so there is one rebuild and one signal.
                if (!self || next == self->m_order)
                    return;
                // The order is replaced before rebuild(), which reads it, and the signal comes
                // last so that listeners find both the order and the page up to date. With no page
                // built, the order still changes and the signal still goes out.
                self->m_order = next;
                self->rebuild();
                Q_EMIT self->orderChanged();
            });
        },
        [](std::exception_ptr) { qCWarning(lcPurchaseOrderDetail) << "the order could not be followed"; });
}

// Builds the fixed frame: header with edit and cancel, a scroll area, and the bar with the receive
// button. The frame stays through order changes, while everything that depends on the order's data
// sits in the body that rebuild() puts into m_bodyLayout.
QWidget *PurchaseOrderDetailScreen::buildPage(QWidget *parent)
{
    m_page = new QWidget(parent);
    auto *layout = new QVBoxLayout(m_page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_edit = new QToolButton;
    m_edit->setObjectName(u"purchaseOrderEdit"_s);
    m_edit->setIcon(MaterialIcons::icon(u"edit"_s, Qt::white, 22));
    m_edit->setToolTip(kEdit);
    m_edit->setAccessibleName(kEdit);
    m_edit->setAutoRaise(true);
    connect(m_edit, &QToolButton::clicked, this, &PurchaseOrderDetailScreen::_openEdit);
    m_cancel = new QToolButton;
    m_cancel->setObjectName(u"purchaseOrderCancel"_s);
    m_cancel->setIcon(MaterialIcons::icon(u"cancel"_s, QColor(0xFFCDD2), 22));
    m_cancel->setToolTip(kCancel);
    m_cancel->setAccessibleName(kCancel);
    m_cancel->setAutoRaise(true);
    connect(m_cancel, &QToolButton::clicked, this, &PurchaseOrderDetailScreen::_openCancel);
    TavoControlPanel::Settings header;
    header.title = kTitle;
    header.icon = u"receipt"_s;
    header.actions = {m_edit, m_cancel};
    layout->addWidget(new TavoControlPanel(header, m_page));

    // The holder takes the viewport's width, so the wrapping labels break their lines at the
    // window's edge instead of asking for a sideways scroll bar.
    auto *scroll = new QScrollArea(m_page);
    scroll->setObjectName(u"purchaseOrderDetailScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *holder = new QWidget(scroll);
    m_bodyLayout = new QVBoxLayout(holder);
    m_bodyLayout->setContentsMargins(16, 12, 16, 12);
    scroll->setWidget(holder);
    layout->addWidget(scroll, 1);

    auto *actions = new QWidget(m_page);
    actions->setObjectName(u"purchaseOrderActions"_s);
    // Messages shown while the page is up sit above its actions, never over "استلام بضاعة".
    AppToast::keepClear(actions);
    auto *bottom = new QHBoxLayout(actions);
    bottom->setContentsMargins(16, 8, 16, 12);
    m_receive = new QPushButton(MaterialIcons::icon(u"inventory_2"_s, Qt::white, 20), kReceive, actions);
    m_receive->setObjectName(u"purchaseOrderReceive"_s);
    m_receive->setStyleSheet(
        u"QPushButton { background: #1565C0; color: white; border-radius: 20px; padding: 8px 18px; }"_s);
    connect(m_receive, &QPushButton::clicked, this, &PurchaseOrderDetailScreen::_openReceive);
    bottom->addWidget(m_receive);
    bottom->addStretch();
    // The bar is added beside the scroll area, not inside it, so receiving stays in reach however
    // far the lines are scrolled.
    layout->addWidget(actions);

    // The guard tears the page down when the role is withdrawn: forget its parts with it.
    connect(m_page, &QObject::destroyed, this, [this] {
        // These are plain pointers and would dangle once the page is gone, whereas m_page and
        // m_body are QPointers and clear themselves. With them null, rebuild() returns at once,
        // updateActions() skips the buttons and the three getters give null.
        m_bodyLayout = nullptr;
        m_receive = nullptr;
        m_edit = nullptr;
        m_cancel = nullptr;
    });
    // Comes last, because it needs m_bodyLayout and sets the visibility of the three buttons
    // created above.
    rebuild();
    return m_page;
}

// Discards the whole body and builds it again from m_order, so no label has to be updated singly.
// It runs when the page is built, when a different stored copy arrives and when the window crosses
// the narrow breakpoint; before a page exists it does nothing.
void PurchaseOrderDetailScreen::rebuild()
{
    if (!m_bodyLayout)
        return;
    // Deleted directly rather than with deleteLater(), so the old body has left the layout before
    // the new one is added and the two are never laid out together.
    if (m_body)
        delete m_body;
    // Remembers the form this body is built in; resizeEvent() compares against it to see whether
    // the other form is due.
    m_narrow = UnifiedResponsive::isMobile(this);
    m_body = new QWidget(m_bodyLayout->parentWidget());
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    body->addWidget(_buildInfoCard(m_body));
    auto *itemsTitle = new QLabel(u"الأصناف المطلوبة"_s, m_body);
    itemsTitle->setProperty("kitRole", u"sectionTitle"_s);
    body->addWidget(itemsTitle);
    body->addWidget(m_narrow ? _buildItemCards(m_body) : _buildCompactItemsTable(m_body));
    auto *summaryTitle = new QLabel(u"ملخص الطلب"_s, m_body);
    summaryTitle->setProperty("kitRole", u"sectionTitle"_s);
    body->addWidget(summaryTitle);
    body->addWidget(_buildTotalSection(m_body));
    // Takes up the spare height, so on a tall window the cards stay together at the top instead of
    // spreading out.
    body->addStretch();
    m_bodyLayout->addWidget(m_body);
    updateActions();
}

// Matches the buttons to the status. A pending order offers edit, cancel and receive; a partial
// one offers cancel and receive; any other status offers none of them.
void PurchaseOrderDetailScreen::updateActions()
{
    const bool open = isOpen(m_order.status);
    if (m_edit)
        m_edit->setVisible(m_order.status == PurchaseOrderStatus::pending);
    if (m_cancel)
        m_cancel->setVisible(open);
    if (m_receive) {
        m_receive->setVisible(open);
        // The bar goes with its one button, and the window's messages take the bottom again.
        m_receive->parentWidget()->setVisible(open);
    }
}

// Uses isVisibleTo(this) rather than isVisible(), so the answer depends on the button and its
// parents up to this screen, not on whether the screen itself is on display. A hidden bar or a
// hidden page in between also gives null.
QPushButton *PurchaseOrderDetailScreen::receiveButton() const
{
    return m_receive && m_receive->isVisibleTo(this) ? m_receive : nullptr;
}

// Follows the same rule as receiveButton(); updateActions() shows this button for a pending order
// alone.
QToolButton *PurchaseOrderDetailScreen::editButton() const
{
    return m_edit && m_edit->isVisibleTo(this) ? m_edit : nullptr;
}

// Follows the same rule as receiveButton(), for the button in the header panel.
QToolButton *PurchaseOrderDetailScreen::cancelButton() const
{
    return m_cancel && m_cancel->isVisibleTo(this) ? m_cancel : nullptr;
}

// Builds the supplier line with its status badge, then one row per fact. Order number and date are
// always there, while the invoice number, notes and photo rows are left out when their value is
// missing or blank, so no caption stands without a value.
QWidget *PurchaseOrderDetailScreen::_buildInfoCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"purchaseOrderInfo"_s);
    card->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(card);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(u"store"_s, QColor(0x1565C0), 24, card));
    auto *supplier = new QLabel(m_order.supplierName, card);
    supplier->setObjectName(u"purchaseOrderSupplier"_s);
    QFont bold = supplier->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    supplier->setFont(bold);
    // A long name wraps: it never widens the page past a narrow window.
    supplier->setWordWrap(true);
    // With stretch 1 the name takes the free width and wraps inside it, while the icon and the
    // badge keep their natural size.
    head->addWidget(supplier, 1);
    const PurchaseOrderStatusView status = PurchaseOrderStatusView::of(m_order.status);
    head->addWidget(pill(status.label, status.color, card));
    layout->addLayout(head);
    auto *line = new QFrame(card);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    layout->addWidget(_buildDetailRow(u"receipt"_s, u"رقم الطلب"_s, m_order.orderNumber, card));
    // The Iraq day the order was placed, whatever the machine's zone.
    layout->addWidget(_buildDetailRow(u"event"_s, u"تاريخ الطلب"_s,
                                      ShopDateUtils::iraqDate(m_order.orderDateTime()).toString(u"yyyy-MM-dd"_s), card));
    if (m_order.supplierInvoiceNumber && !m_order.supplierInvoiceNumber->trimmed().isEmpty())
        layout->addWidget(_buildDetailRow(u"receipt"_s, u"فاتورة المورد"_s, *m_order.supplierInvoiceNumber, card));
    if (m_order.notes && !m_order.notes->trimmed().isEmpty())
        layout->addWidget(_buildDetailRow(u"notes"_s, u"ملاحظات"_s, m_order.notes->trimmed(), card));
    if (m_order.attachmentImageUrl && !m_order.attachmentImageUrl->trimmed().isEmpty())
        layout->addWidget(_buildAttachmentRow(card));
    return card;
}

// Lays out icon, caption and value in one line. The caption is also stored in the rowLabel
// property without its colon, so a row can be identified although all of them share one object
// name.
QWidget *PurchaseOrderDetailScreen::_buildDetailRow(const QString &icon, const QString &label, const QString &value,
                                                    QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"purchaseOrderDetailRow"_s);
    row->setProperty("rowLabel", label);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(MaterialIcons::label(icon, QColor(0x616161), 18, row));
    auto *caption = new QLabel(label + u':', row);
    // The caption keeps its natural width, which leaves the rest of the row to the value and makes
    // the value do the wrapping.
    caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(caption);
    auto *text = new QLabel(value, row);
    text->setObjectName(u"purchaseOrderDetailValue"_s);
    text->setWordWrap(true);
    // The trailing side follows the layout direction: the value sits at the left edge in a
    // right-to-left layout and at the right edge otherwise.
    text->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text, 1);
    return row;
}

// Makes the photo row as one flat button with labels laid out inside it. A QLabel with plain text
// passes mouse presses on to its parent, so a click on the words counts as a click on the button.
QWidget *PurchaseOrderDetailScreen::_buildAttachmentRow(QWidget *parent)
{
    auto *row = new QPushButton(parent);
    row->setObjectName(u"purchaseOrderAttachment"_s);
    row->setProperty("rowLabel", u"صورة الفاتورة"_s);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(MaterialIcons::label(u"attach_file"_s, QColor(0x616161), 18, row));
    layout->addWidget(new QLabel(u"صورة الفاتورة"_s, row), 1);
    auto *view = new QLabel(u"عرض"_s, row);
    view->setStyleSheet(u"color: #1565C0;"_s);
    layout->addWidget(view);
    layout->addWidget(MaterialIcons::label(u"chevron_left"_s,
                                           QColor(0x1565C0), 18, row));
    // A QPushButton computes its size hint from its own text and icon, both empty here, and not
    // from a layout placed inside it. Without this minimum the row could be lower than its labels.
    row->setMinimumHeight(layout->sizeHint().height());
    connect(row, &QPushButton::clicked, this, &PurchaseOrderDetailScreen::_openAttachment);
    return row;
}

// Makes one tinted chip such as "caption: 5 kg". The bare caption is kept as a property, so the
// ordered, received and remaining chips can be told apart without parsing their text.
QWidget *PurchaseOrderDetailScreen::_buildCompactQuantityChip(const QString &caption, int value,
                                                              const std::optional<QString> &unit, const QColor &color,
                                                              QWidget *parent)
{
    auto *chip = new QLabel(caption + u": "_s + quantityText(value, unit), parent);
    chip->setObjectName(u"purchaseOrderQuantityChip"_s);
    chip->setProperty("caption", caption);
    QColor tint = color;
    tint.setAlpha(30);
    // The text uses a darker shade of the colour and the background the same colour at alpha 30 of
    // 255, about 12%. For 0x1565C0 the background becomes rgba(21,101,192,30).
    chip->setStyleSheet(u"QLabel { color: %1; background: rgba(%2,%3,%4,30); border-radius: 6px; padding: 1px 6px; }"_s
                            .arg(color.darker(130).name())
                            .arg(color.red())
                            .arg(color.green())
                            .arg(color.blue()));
    return chip;
}

// Lays the lines out as a grid for wide windows: name, quantities, price and total, with the
// widths shared 3:2:2:2. The compare button goes into a fifth column that has neither header nor
// stretch, so it takes just the width it needs.
QWidget *PurchaseOrderDetailScreen::_buildCompactItemsTable(QWidget *parent)
{
    auto *table = new QFrame(parent);
    table->setObjectName(u"purchaseOrderItems"_s);
    table->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(table);
    grid->setHorizontalSpacing(10);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 2);
    grid->setColumnStretch(3, 2);
    const QStringList headers{u"الصنف"_s, u"الكميات"_s, u"السعر"_s, u"الإجمالي"_s};
    for (int c = 0; c < headers.size(); ++c) {
        auto *header = new QLabel(headers.at(c), table);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        grid->addWidget(header, 0, c);
    }
    // Row 0 holds the headers, so the first line of the order starts at 1.
    int row = 1;
    for (const PurchaseOrderItem &item : m_order.items) {
        auto *name = new QLabel(item.productName, table);
        name->setObjectName(u"purchaseOrderItemName"_s);
        name->setWordWrap(true);
        grid->addWidget(name, row, 0);
        auto *chips = new QWidget(table);
        chips->setObjectName(u"purchaseOrderQuantities"_s);
        auto *chipsLayout = new QVBoxLayout(chips);
        chipsLayout->setContentsMargins(0, 0, 0, 0);
        chipsLayout->setSpacing(2);
        chipsLayout->addWidget(_buildCompactQuantityChip(u"مطلوب"_s, item.quantity, item.unit, QColor(0x1565C0), chips));
        chipsLayout->addWidget(
            _buildCompactQuantityChip(u"مستلم"_s, item.receivedQuantity, item.unit, QColor(0x2E7D32), chips));
        // What remains is computed here and not stored on the line: 10 ordered and 4 received
        // leave 6. The result is not limited at zero, so 12 received of 10 reads -2.
        chipsLayout->addWidget(_buildCompactQuantityChip(u"متبقي"_s, item.quantity - item.receivedQuantity, item.unit,
                                                         QColor(0xBF360C), chips));
        grid->addWidget(chips, row, 1);
        grid->addWidget(new QLabel(purchaseOrderMoney(item.costPriceInPrimaryCurrency), table), row, 2);
        // The line total counts what was ordered, whatever has arrived: 10 pieces at 1500 give
        // 15000 even when 4 were received.
        grid->addWidget(new QLabel(purchaseOrderMoney(item.quantity * item.costPriceInPrimaryCurrency), table), row, 3);
        if (m_services.comparePage)
            grid->addWidget(compareButton(item, table), row, 4);
        ++row;
    }
    return table;
}

QWidget *PurchaseOrderDetailScreen::_buildItemCards(QWidget *parent)
{
    // Below the narrow breakpoint each line is a card of stacked parts: a five-column table does
    // not fit 390 px, and the page must never scroll sideways.
    auto *list = new QWidget(parent);
    // Takes the same object name as the table, and its product names and quantity holders do too,
    // so a lookup by name works in both forms. The narrow property tells which of the two is
    // shown.
    list->setObjectName(u"purchaseOrderItems"_s);
    list->setProperty("narrow", true);
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const PurchaseOrderItem &item : m_order.items) {
        auto *card = new QFrame(list);
        card->setObjectName(u"purchaseOrderItemCard"_s);
        card->setFrameShape(QFrame::StyledPanel);
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setSpacing(6);
        auto *name = new QLabel(item.productName, card);
        name->setObjectName(u"purchaseOrderItemName"_s);
        name->setWordWrap(true);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        cardLayout->addWidget(name);
        auto *chips = new QWidget(card);
        chips->setObjectName(u"purchaseOrderQuantities"_s);
        auto *chipsLayout = new ChipFlowLayout(chips, 6, 4);
        chipsLayout->setContentsMargins(0, 0, 0, 0);
        chipsLayout->addWidget(_buildCompactQuantityChip(u"مطلوب"_s, item.quantity, item.unit, QColor(0x1565C0), chips));
        chipsLayout->addWidget(
            _buildCompactQuantityChip(u"مستلم"_s, item.receivedQuantity, item.unit, QColor(0x2E7D32), chips));
        chipsLayout->addWidget(_buildCompactQuantityChip(u"متبقي"_s, item.quantity - item.receivedQuantity, item.unit,
                                                         QColor(0xBF360C), chips));
        cardLayout->addWidget(chips);
        auto *figures = new QHBoxLayout;
        // There is no header row in this form, so the price and the total carry their captions in
        // their own text.
        auto *price = new QLabel(u"السعر: "_s + purchaseOrderMoney(item.costPriceInPrimaryCurrency), card);
        price->setObjectName(u"purchaseOrderItemPrice"_s);
        price->setWordWrap(true);
        figures->addWidget(price, 1);
        auto *total = new QLabel(u"الإجمالي: "_s + purchaseOrderMoney(item.quantity * item.costPriceInPrimaryCurrency), card);
        total->setObjectName(u"purchaseOrderItemTotal"_s);
        // Both figures wrap and share the width equally, so long amounts make the card taller
        // rather than wider.
        total->setWordWrap(true);
        total->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
        figures->addWidget(total, 1);
        cardLayout->addLayout(figures);
        if (m_services.comparePage)
            cardLayout->addWidget(compareButton(item, card), 0, Qt::AlignLeading);
        layout->addWidget(card);
    }
    return list;
}

// Makes the compare button of one line for either form. Callers add it only when comparePage is
// set, so a screen without that service shows no button that would do nothing.
QToolButton *PurchaseOrderDetailScreen::compareButton(const PurchaseOrderItem &item, QWidget *parent)
{
    auto *compare = new QToolButton(parent);
    compare->setObjectName(u"purchaseOrderCompare"_s);
    compare->setText(u"مقارنة الموردين"_s);
    compare->setToolTip(u"مقارنة الموردين"_s);
    compare->setIcon(MaterialIcons::icon(u"compare_arrows"_s, QColor(0x1565C0), 16));
    compare->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    compare->setAutoRaise(true);
    // Captures the line by value: `item` refers into m_order.items, and that list is replaced
    // whenever a new copy of the order arrives.
    connect(compare, &QToolButton::clicked, this, [this, item] { _openComparison(item); });
    return compare;
}

// Rebuilds only when the form really changes, so dragging the window's edge on one side of the
// breakpoint costs no new widgets. Without a body there is nothing to convert; the next
// buildPage() measures the width itself.
void PurchaseOrderDetailScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The lines change form when the window crosses the narrow breakpoint.
    if (m_body && UnifiedResponsive::isMobile(this) != m_narrow)
        rebuild();
}

// Tests the service again because the method is public and can be called without the button. The
// page is created without a parent, and openPage() decides where it goes.
void PurchaseOrderDetailScreen::_openComparison(const PurchaseOrderItem &line)
{
    if (m_services.comparePage)
        openPage(m_services.comparePage(line, nullptr));
}

// Shows the total stored with the order and does not add up the lines, so it need not equal the
// sum of the line totals above it.
QWidget *PurchaseOrderDetailScreen::_buildTotalSection(QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(u"purchaseOrderTotalSection"_s);
    box->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QHBoxLayout(box);
    auto *label = new QLabel(u"المجموع:"_s, box);
    layout->addWidget(label);
    layout->addStretch();
    auto *total = new QLabel(purchaseOrderMoney(m_order.totalInPrimaryCurrency), box);
    total->setObjectName(u"purchaseOrderTotal"_s);
    QFont bold = total->font();
    bold.setBold(true);
    total->setFont(bold);
    layout->addWidget(total);
    return box;
}

// Raises the result flag once and never lowers it. A page that reports false leaves it alone, and
// a second true is ignored, so changesMade() is emitted at most once in the screen's life.
void PurchaseOrderDetailScreen::markChanged(bool changed)
{
    if (!changed || m_changed)
        return;
    m_changed = true;
    Q_EMIT changesMade();
}

void PurchaseOrderDetailScreen::_openReceive()
{
    // The stored status decides: a cancellation that reached the store closes the way in.
    if (!isOpen(m_order.status) || !m_services.receivePage)
        return;
    // The callback travels with the opened page and may be called after this screen is gone; the
    // QPointer is then null and the report is dropped.
    QPointer<PurchaseOrderDetailScreen> self(this);
    openPage(m_services.receivePage(m_order, [self](bool changed) {
        if (self)
            self->markChanged(changed);
    }, nullptr));
}

// Asks for more than receiving does: the order must still be pending, so once its status is
// partial it can be cancelled or received but not edited.
void PurchaseOrderDetailScreen::_openEdit()
{
    if (m_order.status != PurchaseOrderStatus::pending || !m_services.editPage)
        return;
    QPointer<PurchaseOrderDetailScreen> self(this);
    openPage(m_services.editPage(m_order, [self](bool changed) {
        if (self)
            self->markChanged(changed);
    }, nullptr));
}

// The dialog gets this screen as the widget to open over and is not passed to openPage(). The
// status is tested again here, as the order may have changed since the button was drawn.
void PurchaseOrderDetailScreen::_openCancel()
{
    if (!isOpen(m_order.status) || !m_services.cancelDialog)
        return;
    QPointer<PurchaseOrderDetailScreen> self(this);
    m_services.cancelDialog(m_order, this, [self](bool changed) {
        if (self)
            self->markChanged(changed);
    });
}

// Applies the same blank test as the info card before opening the photo, and hands the address
// over without surrounding blanks.
void PurchaseOrderDetailScreen::_openAttachment()
{
    if (!m_order.attachmentImageUrl || m_order.attachmentImageUrl->trimmed().isEmpty() || !m_services.attachmentPage)
        return;
    openPage(m_services.attachmentPage(m_order.attachmentImageUrl->trimmed(), nullptr));
}

// Puts a page on the enclosing navigator or, where there is none, opens it as a window as large as
// this one. A service may return null, in which case nothing opens.
void PurchaseOrderDetailScreen::openPage(QWidget *page)
{
    if (!page)
        return;
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(page);
        return;
    }
    // No navigator looks after the page in this case, so closing its window has to delete it.
    page->setAttribute(Qt::WA_DeleteOnClose);
    // The Qt::Window flag keeps the page a window of its own although it now has a parent, which
    // deletes it along with itself. setParent() hides a widget, so show() has to come afterwards.
    page->setParent(window(), Qt::Window);
    page->resize(window()->size());
    page->show();
}

} // namespace norvale
