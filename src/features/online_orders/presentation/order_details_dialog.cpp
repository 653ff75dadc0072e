/*
 * Shows one online order in a modal, right-to-left dialog and carries out what the shop can do
 * with it: move it to a next status, cancel it while it is pending, call or message the buyer, and
 * open the receipt options. The constructor builds the sections from m_order and then starts the
 * background lookups. A move or a cancellation first takes the _isUpdating lock through setBusy,
 * then waits in a coroutine that releases the lock and, on success, closes the dialog. Those
 * coroutines share the m_alive flag with the destructor, since the dialog can be gone when a wait
 * ends.
 */
#include "features/online_orders/presentation/order_details_dialog.h"

#include "core/base/async.h"
#include "core/shell/url_opener.h"
#include "features/online_orders/presentation/online_order_texts.h"
#include "features/online_store/application/online_order_invoice_service.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/phone_utils.h"
#include "shared/utils/report_date_text.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/loading_spinner.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Messages under this name can be switched on or off with Qt's logging rules, apart from the rest
// of the application.
Q_LOGGING_CATEGORY(lcOrderDialog, "norvale.online_orders.dialog")

namespace norvale {

namespace {

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(u"font-weight:bold; font-size:15px; color:#212121;"_s);
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(u"color:#E0E0E0;"_s);
    return line;
}

// Filled buttons carry the colour as background, the others as text and border. The outlined sheet
// names %1 twice, and a single arg() call replaces both. Each variant has its own disabled look,
// which is what shows while setBusy holds the buttons.
QString buttonStyle(const QColor &colour, bool filled)
{
    if (filled)
        return u"QPushButton { background:%1; color:white; border:none; border-radius:8px; padding:8px 10px;"
               " font-weight:bold; } QPushButton:disabled { background:#BDBDBD; }"_s
            .arg(colour.name());
    return u"QPushButton { background:white; color:%1; border:1px solid %1; border-radius:8px; padding:8px 10px;"
           " font-weight:bold; } QPushButton:disabled { color:#BDBDBD; border-color:#BDBDBD; }"_s
        .arg(colour.name());
}

} // namespace

// Builds from top to bottom: a fixed header, a scrolling body and a fixed action bar. The parent
// is also remembered as the place for toasts, because a successful move closes this dialog just
// after its message is shown.
OrderDetailsDialog::OrderDetailsDialog(Services services, OnlineOrder order, QWidget *parent)
    : QDialog(parent), m_services(std::move(services)), m_order(std::move(order)), m_toastHost(parent)
{
    setObjectName(u"orderDetailsDialog"_s);
    setWindowTitle(u"طلب رقم #"_s + QString::number(m_order.orderNumber));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setMaximumWidth(600);
    resize(560, 720);
    // The selector names the object, so the background applies to the dialog alone and does not
    // spread to its child widgets. It has to match the object name set above.
    setStyleSheet(u"QDialog#orderDetailsDialog { background:#FAFAFA; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildHeader());

    auto *scroll = new QScrollArea(this);
    // The body follows the width of the viewport, so with the horizontal bar switched off long
    // texts wrap instead of running out of reach.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *sections = new QVBoxLayout(body);
    sections->setContentsMargins(16, 12, 16, 12);
    sections->setSpacing(12);
    // A braced list is evaluated from left to right, so the sections are built in the order in
    // which they are shown.
    const QList<QWidget *> parts{_buildStatusSection(), _buildCustomerSection(), _buildItemsSection(),
                                 _buildTotalsSection(), _buildTimestampsSection()};
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            sections->addWidget(divider(body));
        // The builders create their sections under the dialog; here they move under the scrolled
        // body. A divider goes before each section except the first, so five sections get four
        // dividers.
        parts[i]->setParent(body);
        sections->addWidget(parts[i]);
    }
    sections->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    column->addWidget(_buildActions());
    // Started only after the sections exist, because a lookup that finds its answer without
    // waiting writes to the known-client pill straight away.
    if (m_services.clientNameByPhone)
        startDetached(_lookupClientByPhone(), u"the order's client lookup"_s);
    // Runs on its own with the order's ids; the dialog neither waits for it nor shows its result.
    if (m_services.finishNotedBookings)
        startDetached(m_services.finishNotedBookings(m_order.shopId, m_order.id), u"the order's noted bookings"_s);
}

// Tells coroutines that are still waiting that the dialog is gone. They hold their own share of
// the flag, so it stays readable after the members are destroyed.
OrderDetailsDialog::~OrderDetailsDialog() { *m_alive = false; }

// Takes its colour from the order's status and shades it towards a darker tone; darker(125)
// divides the brightness by 1.25. The colour is fixed when the header is built, which suffices
// because a successful move closes the dialog.
QWidget *OrderDetailsDialog::_buildHeader()
{
    const QColor colour = OnlineOrderTexts::statusColor(m_order.status);
    auto *header = new QFrame(this);
    header->setObjectName(u"orderHeader"_s);
    header->setStyleSheet(u"QFrame#orderHeader { border-top-left-radius:12px; border-top-right-radius:12px;"
                          " background:qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); }"
                          " QLabel { color:white; background:transparent; }"_s
                              .arg(colour.name(), colour.darker(125).name()));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 12, 12);
    row->addWidget(MaterialIcons::label(u"receipt_long"_s, Qt::white, 28, header));
    auto *texts = new QVBoxLayout;
    auto *title = new QLabel(u"طلب رقم #"_s + QString::number(m_order.orderNumber), header);
    title->setObjectName(u"orderTitle"_s);
    title->setStyleSheet(u"font-size:18px; font-weight:bold;"_s);
    auto *when = new QLabel(ReportDateText::dateTimeWithMarker(m_order.createdAt.toDateTime()), header);
    // In a right-to-left layout Qt mirrors AlignRight to the left; AlignAbsolute prevents that and
    // keeps the date on the right-hand side.
    when->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    texts->addWidget(title);
    texts->addWidget(when);
    row->addLayout(texts, 1);
    auto *close = new QPushButton(header);
    close->setObjectName(u"orderClose"_s);
    close->setToolTip(u"إغلاق"_s);
    close->setIcon(MaterialIcons::icon(u"close"_s, Qt::white, 22));
    close->setFlat(true);
    close->setFixedSize(36, 36);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

// Shows the current status, then one button for each status that nextStatuses allows from it.
// Those buttons are also collected in m_statusButtons, through which setBusy locks and relabels
// them.
QWidget *OrderDetailsDialog::_buildStatusSection()
{
    const QColor colour = OnlineOrderTexts::statusColor(m_order.status);
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(sectionTitle(u"حالة الطلب"_s, section));
    auto *box = new QFrame(section);
    box->setObjectName(u"statusBox"_s);
    QColor tint = colour;
    tint.setAlphaF(0.1);
    // The tint is written with HexArgb because the plain colour name leaves out the alpha, and the
    // box would then be painted in the full status colour.
    box->setStyleSheet(u"QFrame#statusBox { background:%1; border:1px solid %2; border-radius:10px; }"
                       " QLabel { background:transparent; border:none; }"_s
                           .arg(tint.name(QColor::HexArgb), colour.name()));
    auto *row = new QHBoxLayout(box);
    auto *circle = new QLabel(orderStatusEmoji(m_order.status), box);
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(40, 40);
    circle->setStyleSheet(u"QLabel { background:%1; border-radius:20px; font-size:18px; }"_s.arg(colour.name()));
    row->addWidget(circle);
    auto *texts = new QVBoxLayout;
    auto *label = new QLabel(orderStatusLabel(m_order.status), box);
    label->setStyleSheet(u"QLabel { font-weight:bold; font-size:15px; color:%1; }"_s.arg(colour.darker(115).name()));
    auto *description = new QLabel(OnlineOrderTexts::statusDescription(m_order.status), box);
    description->setObjectName(u"statusDescription"_s);
    description->setWordWrap(true);
    texts->addWidget(label);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    column->addWidget(box);
    const QList<OrderStatus> next = nextStatuses(m_order.status);
    // A status with nothing after it gets neither the caption nor an empty row of buttons.
    if (!next.isEmpty()) {
        auto *caption = new QLabel(u"تحديث الحالة"_s, section);
        caption->setObjectName(u"statusCaption"_s);
        caption->setStyleSheet(u"color:#616161; font-size:13px;"_s);
        column->addWidget(caption);
        auto *buttons = new QHBoxLayout;
        for (OrderStatus status : next) {
            QPushButton *button = _buildStatusButton(status, section);
            m_statusButtons.append(button);
            buttons->addWidget(button, 1);
        }
        column->addLayout(buttons);
    }
    return section;
}

QPushButton *OrderDetailsDialog::_buildStatusButton(OrderStatus status, QWidget *parent)
{
    auto *button = new QPushButton(orderStatusEmoji(status) + u' ' + orderStatusLabel(status), parent);
    button->setObjectName(u"statusButton_"_s + orderStatusValue(status));
    // setBusy reads the status back from this property to rebuild the button's text, so the value
    // must be one that orderStatusFromValue understands.
    button->setProperty("status", orderStatusValue(status));
    button->setMinimumHeight(40);
    button->setStyleSheet(buttonStyle(OnlineOrderTexts::statusColor(status), true));
    // The status is captured by value, since the loop variable it came from is gone by the time of
    // the click.
    connect(button, &QPushButton::clicked, this, [this, status] { _updateStatus(status); });
    return button;
}

// Builds the buyer's details together with a hidden pill for a client the shop already knows.
// _lookupClientByPhone fills and shows that pill later, so both pill members must be set here
// before the lookup starts.
QWidget *OrderDetailsDialog::_buildCustomerSection()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(sectionTitle(u"معلومات الزبون"_s, section));
    m_knownClientPill = new QFrame(section);
    m_knownClientPill->setObjectName(u"knownClientPill"_s);
    m_knownClientPill->setStyleSheet(u"QFrame#knownClientPill { background:#E8F5E9; border-radius:14px; }"
                                     " QLabel { background:transparent; color:#2E7D32; font-weight:bold; }"_s);
    auto *pillRow = new QHBoxLayout(m_knownClientPill);
    pillRow->setContentsMargins(10, 4, 10, 4);
    pillRow->addWidget(MaterialIcons::label(u"verified"_s, QColor(0xFF2E7D32u), 18, m_knownClientPill));
    m_knownClientText = new QLabel(m_knownClientPill);
    pillRow->addWidget(m_knownClientText, 1);
    // Hidden explicitly, so showing the dialog does not reveal it; only a successful lookup does.
    m_knownClientPill->hide();
    column->addWidget(m_knownClientPill);

    auto *box = new QFrame(section);
    box->setObjectName(u"customerBox"_s);
    box->setStyleSheet(u"QFrame#customerBox { background:white; border:1px solid #E0E0E0; border-radius:10px; }"_s);
    auto *rows = new QVBoxLayout(box);
    rows->addWidget(_buildInfoRow(u"person"_s, u"الاسم"_s, m_order.customer.name, box));
    rows->addWidget(divider(box));
    auto *contact = new QWidget(box);
    auto *contactRow = new QHBoxLayout(contact);
    contactRow->setContentsMargins(0, 0, 0, 0);
    const QString phone = m_order.customer.phone;
    auto *call = new QPushButton(contact);
    call->setObjectName(u"rowCall"_s);
    call->setToolTip(u"اتصال"_s);
    call->setIcon(MaterialIcons::icon(u"phone"_s, QColor(0xFF2E7D32u), 20));
    call->setFlat(true);
    connect(call, &QPushButton::clicked, this, [this, phone] { _callCustomer(phone); });
    auto *chat = new QPushButton(contact);
    chat->setObjectName(u"rowChat"_s);
    chat->setToolTip(u"دردشة"_s);
    chat->setIcon(MaterialIcons::icon(u"chat"_s, QColor(0xFF2E7D32u), 20));
    chat->setFlat(true);
    connect(chat, &QPushButton::clicked, this, [this, phone] { _whatsappCustomer(phone); });
    contactRow->addWidget(call);
    contactRow->addWidget(chat);
    // The two contact buttons travel as the row's trailing widget, and _buildInfoRow takes them
    // over as children of the row.
    rows->addWidget(_buildInfoRow(u"phone"_s, u"الهاتف"_s, phone, box, contact));
    rows->addWidget(divider(box));
    rows->addWidget(_buildInfoRow(u"location_on"_s, u"العنوان"_s, m_order.customer.address, box));
    // Notes may be absent or present but empty; in both cases the row and its divider are left
    // out.
    if (m_order.customer.notes && !m_order.customer.notes->isEmpty()) {
        rows->addWidget(divider(box));
        rows->addWidget(_buildInfoRow(u"notes"_s, u"ملاحظات"_s, *m_order.customer.notes, box));
    }
    column->addWidget(box);
    return section;
}

// Lays out an icon, a small caption above a bold value and, if given, a trailing widget at the
// end. The trailing widget is reparented to the row, so it is destroyed with it.
QWidget *OrderDetailsDialog::_buildInfoRow(const QString &icon, const QString &caption, const QString &value,
                                           QWidget *parent, QWidget *trailing)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(MaterialIcons::label(icon, QColor(0xFF757575u), 20, row), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *small = new QLabel(caption, row);
    small->setStyleSheet(u"color:#757575; font-size:12px; border:none;"_s);
    auto *big = new QLabel(value, row);
    big->setStyleSheet(u"font-weight:bold; font-size:14px; border:none;"_s);
    big->setWordWrap(true);
    // Lets the value be selected and copied, which helps with a phone number or an address.
    big->setTextInteractionFlags(Qt::TextSelectableByMouse);
    big->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    texts->addWidget(small);
    texts->addWidget(big);
    layout->addLayout(texts, 1);
    if (trailing) {
        trailing->setParent(row);
        layout->addWidget(trailing);
    }
    return row;
}

// Gives each order item a row with its quantity, name, unit price and line amount. An order
// without items leaves just the section title.
QWidget *OrderDetailsDialog::_buildItemsSection()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(sectionTitle(u"المنتجات"_s, section));
    for (const OrderItem &item : m_order.items) {
        auto *row = new QFrame(section);
        row->setObjectName(u"itemRow"_s);
        row->setStyleSheet(u"QFrame#itemRow { background:white; border:1px solid #EEEEEE; border-radius:8px; }"
                           " QLabel { border:none; }"_s);
        auto *layout = new QHBoxLayout(row);
        auto *quantity = new QLabel(QString::number(item.quantity) + u"×"_s, row);
        quantity->setAlignment(Qt::AlignCenter);
        quantity->setFixedSize(40, 40);
        quantity->setStyleSheet(u"QLabel { background:#E3F2FD; color:#1565C0; border-radius:8px; font-weight:bold; }"_s);
        layout->addWidget(quantity);
        auto *texts = new QVBoxLayout;
        auto *name = new QLabel(item.productName, row);
        name->setWordWrap(true);
        name->setStyleSheet(u"font-weight:bold;"_s);
        auto *price = new QLabel(OnlineOrderTexts::amount(m_order, item.price), row);
        price->setStyleSheet(u"color:#757575; font-size:12px;"_s);
        price->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        texts->addWidget(name);
        texts->addWidget(price);
        layout->addLayout(texts, 1);
        // The line amount is worked out here from the unit price: 3 pieces at 2500 show 7500.
        // Discounts are not taken off here; they have their own rows in the totals.
        auto *line = new QLabel(OnlineOrderTexts::amount(m_order, item.price * item.quantity), row);
        line->setObjectName(u"itemLineAmount"_s);
        line->setStyleSheet(u"font-weight:bold;"_s);
        layout->addWidget(line);
        column->addWidget(row);
    }
    return section;
}

// Shows the amounts as the order carries them; nothing is added up again here. The delivery fee
// and the two discounts appear only when above zero, while the subtotal and the grand total are
// always shown.
QWidget *OrderDetailsDialog::_buildTotalsSection()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_buildTotalRow(u"المجموع الفرعي"_s, m_order.subtotal, section));
    if (m_order.deliveryFee > 0)
        column->addWidget(_buildTotalRow(u"رسوم التوصيل"_s, m_order.deliveryFee, section));
    if (m_order.itemDiscountTotal > 0)
        column->addWidget(_buildTotalRow(u"خصم المنتجات"_s, m_order.itemDiscountTotal, section, true));
    if (m_order.discount > 0)
        column->addWidget(_buildTotalRow(u"كود الخصم"_s, m_order.discount, section, true));
    column->addWidget(divider(section));
    column->addWidget(_buildTotalRow(u"الإجمالي"_s, m_order.total, section, false, true));
    auto *payment = new QFrame(section);
    payment->setObjectName(u"paymentBox"_s);
    payment->setStyleSheet(u"QFrame#paymentBox { background:#E8F5E9; border-radius:10px; }"
                           " QLabel { background:transparent; color:#2E7D32; font-weight:bold; }"_s);
    auto *row = new QHBoxLayout(payment);
    row->addWidget(MaterialIcons::label(u"payments"_s, QColor(0xFF2E7D32u), 20, payment));
    auto *text = new QLabel(OnlineOrderTexts::paymentText(m_order.paymentMethod), payment);
    text->setObjectName(u"paymentText"_s);
    row->addWidget(text, 1);
    column->addWidget(payment);
    return section;
}

// The two flags change only the look: discount turns the value green, and grand makes the row
// larger and bold. The amount is formatted exactly as passed, with no sign added for a discount.
QWidget *OrderDetailsDialog::_buildTotalRow(const QString &label, double amount, QWidget *parent, bool discount,
                                            bool grand)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"totalRow"_s);
    row->setProperty("label", label);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLabel(label, row);
    auto *value = new QLabel(OnlineOrderTexts::amount(m_order, amount), row);
    value->setObjectName(u"totalValue"_s);
    const QString size = grand ? u"font-size:17px; font-weight:bold;"_s : u"font-size:14px;"_s;
    name->setStyleSheet(size);
    // The size text ends in a semicolon, so the colour rule can simply be appended to it.
    value->setStyleSheet(size + (discount ? u" color:#2E7D32;"_s : QString()));
    layout->addWidget(name, 1);
    layout->addWidget(value);
    return row;
}

// The order date is always shown, the delivery date only once the order has one.
QWidget *OrderDetailsDialog::_buildTimestampsSection()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(sectionTitle(u"التواريخ"_s, section));
    column->addWidget(_buildTimestampRow(u"تاريخ الطلب"_s, m_order.createdAt, section));
    if (m_order.deliveredAt)
        column->addWidget(_buildTimestampRow(u"تاريخ التسليم"_s, *m_order.deliveredAt, section));
    return section;
}

QWidget *OrderDetailsDialog::_buildTimestampRow(const QString &label, const Timestamp &at, QWidget *parent)
{
    auto *row = new QLabel(label + u": "_s + ReportDateText::dateTimeWithMarker(at.toDateTime()), parent);
    row->setObjectName(u"timestampRow"_s);
    row->setStyleSheet(u"color:#424242;"_s);
    return row;
}

// Builds the bottom bar. Every order gets the chat, call and invoice buttons; cancelling is
// offered only while the order is pending.
QWidget *OrderDetailsDialog::_buildActions()
{
    auto *bar = new QFrame(this);
    bar->setObjectName(u"orderActions"_s);
    bar->setStyleSheet(u"QFrame#orderActions { background:white; border-top:1px solid #E0E0E0; }"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    // Captures the two pointers by value and is used only inside this method. A filled button gets
    // a white icon to stand out from its background, an outlined one an icon in its own colour.
    const auto make = [bar, row](const QString &text, const QString &icon, const QColor &colour, bool filled,
                                 const QString &name) {
        auto *button = new QPushButton(text, bar);
        button->setObjectName(name);
        button->setIcon(MaterialIcons::icon(icon, filled ? QColor(Qt::white) : colour, 18));
        button->setStyleSheet(buttonStyle(colour, filled));
        button->setMinimumHeight(40);
        row->addWidget(button, 1);
        return button;
    };
    if (m_order.status == OrderStatus::pending) {
        m_cancelButton = make(u"إلغاء الطلب"_s, u"cancel"_s, QColor(0xFFE53935u), false, u"cancelOrder"_s);
        connect(m_cancelButton, &QPushButton::clicked, this, &OrderDetailsDialog::_showCancelDialog);
    }
    m_whatsAppButton = make(u"واتساب"_s, u"chat"_s, QColor(0xFF2E7D32u), false, u"whatsAppOrder"_s);
    // Reads the phone from m_order at the click, so nothing needs to be copied into the
    // connection.
    connect(m_whatsAppButton, &QPushButton::clicked, this, [this] { _whatsappCustomer(m_order.customer.phone); });
    m_callButton = make(u"اتصال"_s, u"phone"_s, QColor(0xFF2E7D32u), true, u"callOrder"_s);
    connect(m_callButton, &QPushButton::clicked, this, [this] { _callCustomer(m_order.customer.phone); });
    m_invoiceButton = make(u"فاتورة"_s, u"receipt"_s, QColor(0xFF1976D2u), true, u"invoiceOrder"_s);
    connect(m_invoiceButton, &QPushButton::clicked, this, &OrderDetailsDialog::_printInvoice);
    return bar;
}

// Locks or releases the dialog for one running move or cancellation. _isUpdating is what the
// handlers test, and the disabled buttons are its visible side. Calling, chatting and the invoice
// stay available, as they do not change the order.
void OrderDetailsDialog::setBusy(bool busy)
{
    _isUpdating = busy;
    // as_const keeps the loop from detaching the list, which would copy it if its data were
    // shared.
    for (QPushButton *button : std::as_const(m_statusButtons)) {
        button->setEnabled(!busy);
        const OrderStatus status = orderStatusFromValue(button->property("status").toString());
        // While busy an hourglass takes the place of the status emoji; on release the same text is
        // rebuilt as in _buildStatusButton, so the two must stay alike.
        button->setText(busy ? QString(u"⏳ "_s + orderStatusLabel(status))
                             : QString(orderStatusEmoji(status) + u' ' + orderStatusLabel(status)));
    }
    // The button exists only for a pending order, hence the test.
    if (m_cancelButton)
        m_cancelButton->setEnabled(!busy);
}

// The kind is a ToastKind passed as an int and cast back here, so callers must pass one of its
// values. Without a parent window the message is shown on the dialog itself.
void OrderDetailsDialog::toast(const QString &message, int kind)
{
    // The dialog may be closing: the message goes to the window under it.
    QWidget *host = m_toastHost ? m_toastHost.data() : static_cast<QWidget *>(this);
    showSnackBar(host, message, static_cast<ToastKind>(kind));
}

// Entry point of the status buttons. The lock is taken before the coroutine starts, so a second
// click during the wait ends at the guard, and runUpdate releases it.
void OrderDetailsDialog::_updateStatus(OrderStatus status)
{
    if (_isUpdating || !m_services.updateOrderStatus)
        return;
    setBusy(true);
    startDetached(runUpdate(status), u"an online order's move"_s);
}

// Sends the move and turns its outcome into a toast. Success closes the dialog with accept(); a
// refusal leaves it open with the buttons released, so the user can try again.
QCoro::Task<void> OrderDetailsDialog::runUpdate(OrderStatus status)
{
    // A copy of the shared pointer, not of the value: the destructor's change is seen here, and
    // the flag outlives the dialog.
    const auto alive = m_alive;
    // The user and the cash session are taken before the wait, so the move carries those that were
    // current at the click. A service that is not set counts as no value.
    const std::optional<QString> userId = m_services.userId ? m_services.userId() : std::nullopt;
    const std::optional<QString> sessionId = m_services.openSessionId ? m_services.openSessionId() : std::nullopt;
    OrderMoveOutcome outcome;
    try {
        outcome = co_await m_services.updateOrderStatus(m_order.shopId, m_order.id, status, sessionId, userId);
    } catch (const std::exception &e) {
        qCWarning(lcOrderDialog) << "move of" << m_order.id << "failed:" << e.what();
        // An exception becomes an ordinary refusal, so both kinds of failure share the path below.
        outcome = OrderMoveOutcome::refused(kFailed);
    }
    if (!*alive)
        co_return;
    if (outcome.done) {
        // Acceptance has its own wording; for the other statuses the message is kMovedTo followed
        // by the status label.
        toast(status == OrderStatus::accepted ? kAccepted : QString(kMovedTo + orderStatusLabel(status)),
              int(ToastKind::success));
        setBusy(false);
        // Emitted after the lock is released and before the dialog closes, so a listener finds the
        // dialog still open but no longer busy.
        Q_EMIT runFinished();
        accept();
        co_return;
    }
    // The reason given by the service is preferred, with the general message standing in when it
    // is empty.
    toast(outcome.reason.isEmpty() ? kFailed : outcome.reason, int(ToastKind::error));
    setBusy(false);
    Q_EMIT runFinished();
}

// Asks for the reason in a second window before anything is sent. It does not open while a move is
// running or while such a window is already there.
void OrderDetailsDialog::_showCancelDialog()
{
    if (_isUpdating || m_cancelDialog)
        return;
    auto *dialog = new QDialog(this);
    dialog->setObjectName(u"cancelOrderDialog"_s);
    dialog->setWindowTitle(u"سبب إلغاء الطلب"_s);
    dialog->setLayoutDirection(Qt::RightToLeft);
    // The window is deleted whichever way it is closed, so each cancellation starts with an empty
    // reason.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(360);
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(u"سبب إلغاء الطلب"_s, dialog);
    title->setStyleSheet(u"font-weight:bold; font-size:16px;"_s);
    column->addWidget(title);
    auto *hint = new QLabel(u"اكتب سبباً قصيراً لاعتذارك للزبون، سيتم إظهاره في صفحة تتبع الطلب."_s, dialog);
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto *reason = new QPlainTextEdit(dialog);
    reason->setObjectName(u"cancelReason"_s);
    reason->setPlaceholderText(u"مثال: نعتذر، المنتج غير متوفر حالياً في المخزن"_s);
    // Room for three lines of text plus 16 pixels: with a line spacing of 18 the field is 70
    // pixels high.
    reason->setFixedHeight(reason->fontMetrics().lineSpacing() * 3 + 16);
    column->addWidget(reason);
    auto *buttons = new QHBoxLayout;
    auto *back = new QPushButton(u"رجوع"_s, dialog);
    back->setObjectName(u"cancelBack"_s);
    auto *confirm = new QPushButton(u"تأكيد الإلغاء"_s, dialog);
    confirm->setObjectName(u"cancelConfirm"_s);
    confirm->setStyleSheet(buttonStyle(QColor(0xFFE53935u), true));
    buttons->addStretch(1);
    buttons->addWidget(back);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    connect(back, &QPushButton::clicked, dialog, &QDialog::reject);
    // The reason is required because the buyer gets to read it. Text of spaces alone is trimmed to
    // nothing, and the click then does nothing while the window stays open. The lock is tested
    // again because the confirm button is not among those that setBusy disables.
    connect(confirm, &QPushButton::clicked, this, [this, reason] {
        const QString text = reason->toPlainText().trimmed();
        if (text.isEmpty() || _isUpdating || !m_services.cancelOrder)
            return;
        setBusy(true);
        startDetached(runCancel(text), u"an online order's cancellation"_s);
    });
    m_cancelDialog = dialog;
    // open() returns at once and blocks only the parent window, so the event loop keeps running
    // and the result arrives through the connections above.
    dialog->open();
}

// The reason is taken by value, so the coroutine keeps its own text after the input window is
// gone. A refusal and an exception both leave done at false and end in the same error message.
QCoro::Task<void> OrderDetailsDialog::runCancel(QString reason)
{
    const auto alive = m_alive;
    bool done = false;
    try {
        const OrderMoveOutcome outcome = co_await m_services.cancelOrder(m_order.shopId, m_order.id, reason);
        done = outcome.done;
    } catch (const std::exception &e) {
        // A throw is a failed cancellation, never an escape out of the event loop.
        qCWarning(lcOrderDialog) << "cancellation of" << m_order.id << "failed:" << e.what();
    }
    if (!*alive)
        co_return;
    // The reason window closes on success and on failure alike; it may also have been closed by
    // the user during the wait, hence the test.
    if (m_cancelDialog)
        m_cancelDialog->close();
    setBusy(false);
    Q_EMIT runFinished();
    if (done) {
        toast(kCancelled, int(ToastKind::warning));
        // Only a completed cancellation closes the order dialog; after a failure it stays open
        // with its buttons released.
        accept();
    } else {
        toast(kCancelFailed, int(ToastKind::error));
    }
}

// Turns a phone text into a "tel:" address. A number that PhoneUtils recognises gets a leading 0
// before its canonical form; otherwise the digits alone are used, so "12-34" would give
// "tel:1234". A text without digits gives nullopt.
std::optional<QString> OrderDetailsDialog::callAddress(const QString &phone)
{
    if (const std::optional<QString> canonical = PhoneUtils::canonical(phone))
        return u"tel:0"_s + *canonical;
    QString digits;
    for (const QChar c : phone) {
        // isDigit also accepts the digits of other scripts, and digitValue brings them to ASCII:
        // the Arabic-Indic ٣ becomes 3.
        if (c.isDigit())
            digits.append(QChar(u'0' + c.digitValue()));
    }
    if (digits.isEmpty())
        return std::nullopt;
    return u"tel:"_s + digits;
}

void OrderDetailsDialog::_callCustomer(const QString &phone) { openCall(m_services.urlOpener, this, phone); }

// Tries to hand the call to the system and otherwise shows the number. A missing opener, a false
// answer and an exception all count as not taken. The number shown is the address without its four
// characters "tel:", so "tel:0123" appears as "0123". With no digits in the phone, nothing happens
// at all.
void OrderDetailsDialog::openCall(UrlOpener *opener, QWidget *context, const QString &phone)
{
    const std::optional<QString> address = callAddress(phone);
    if (!address)
        return;
    bool taken = false;
    try {
        taken = opener && opener->openExternally(QUrl(*address));
    } catch (const std::exception &e) {
        qCWarning(lcOrderDialog) << "call link not opened:" << e.what();
    }
    // Desktops seldom take "tel:": the number at least is on screen to dial by hand.
    if (!taken && context)
        showSnackBar(context, address->mid(4), ToastKind::info);
}

// Yields bare digits, as the number becomes part of the chat link. A recognised number takes the
// form PhoneUtils gives for WhatsApp, with the plus sign removed; others keep just their digits,
// converted to ASCII as in callAddress. An empty result means there is no one to write to.
QString OrderDetailsDialog::_normalizeIraqiPhoneForWhatsApp(const QString &phone)
{
    if (const std::optional<QString> canonical = PhoneUtils::canonical(phone))
        return PhoneUtils::forWhatsApp(*canonical).remove(u'+');
    QString digits;
    for (const QChar c : phone) {
        if (c.isDigit())
            digits.append(QChar(u'0' + c.digitValue()));
    }
    return digits;
}

// Leaves the same punctuation unescaped as JavaScript's encodeURIComponent. The rest is written as
// percent-encoded UTF-8, so a space becomes %20 and an & or # inside the message cannot cut the
// query short.
QByteArray OrderDetailsDialog::encodeUriComponent(const QString &text)
{
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("-_.!~*'()"));
}

// Opens a chat with the message already filled in. Without digits in the phone or without an
// opener it returns quietly.
void OrderDetailsDialog::_whatsappCustomer(const QString &phone)
{
    const QString number = _normalizeIraqiPhoneForWhatsApp(phone);
    if (number.isEmpty() || !m_services.urlOpener)
        return;
    const QByteArray address = kWhatsAppBase.toLatin1() + number.toLatin1() + QByteArrayLiteral("?text=") +
                               encodeUriComponent(_buildOrderWhatsAppMessage());
    try {
        // The address is already percent-encoded, so it is parsed as encoded bytes; strict mode
        // does not try to repair a malformed one.
        m_services.urlOpener->openExternally(QUrl::fromEncoded(address, QUrl::StrictMode));
    } catch (const std::exception &e) {
        qCWarning(lcOrderDialog) << "chat link not opened:" << e.what();
    }
}

// Puts together the greeting, order number, status, items and total that the buyer receives. It
// reads m_order alone and changes nothing.
QString OrderDetailsDialog::_buildOrderWhatsAppMessage() const
{
    // A name that is empty or only spaces is replaced by a general form of address, so the
    // greeting never ends in a gap.
    const QString name = m_order.customer.name.trimmed().isEmpty() ? u"عزيزي العميل"_s : m_order.customer.name;
    // The buyer knows the order by its number; the id only stands in before the number exists.
    const QString number = m_order.orderNumber > 0 ? QString::number(m_order.orderNumber) : m_order.id;
    QString text = u"مرحباً "_s + name + u" 👋\nشكراً لطلبك من متجرنا!\n\nرقم الطلب: #"_s + number;
    text += u"\nالحالة: "_s + OnlineOrderInvoiceService().getStatusArabic(m_order);
    QStringList lines;
    // At most eight items are listed, to keep the message and its link short. An order of 11 lists
    // 8 and then mentions 3 more; one of exactly 8 gets no extra line.
    for (int i = 0; i < m_order.items.size() && i < 8; ++i)
        lines.append(u"• "_s + m_order.items[i].productName + u" × "_s + QString::number(m_order.items[i].quantity));
    text += u"\nالمنتجات:\n"_s + lines.join(u"\n"_s);
    if (m_order.items.size() > 8)
        text += u"\n... و"_s + QString::number(m_order.items.size() - 8) + u" منتج إضافي"_s;
    text += u"\n\nالإجمالي: "_s + QString::number(std::llround(m_order.total)) + u' ' + m_order.currency.toUpper();
    return text;
}

// Converts the order to a Sale, since the receipt options work on sales. The rate may be missing,
// and the conversion is then given nullopt. Nothing is locked, because the order itself does not
// change.
void OrderDetailsDialog::_printInvoice()
{
    if (!m_services.showReceiptOptions)
        return;
    const std::optional<double> rate = m_services.usdToIqdRate ? m_services.usdToIqdRate() : std::nullopt;
    Sale sale = OnlineOrderInvoiceService().convertToSale(m_order, rate);
    startDetached(m_services.showReceiptOptions(this, std::move(sale)), u"an online order's receipt options"_s);
}

// Looks for the buyer among the shop's clients and shows the pill when a name is found. The
// constructor starts it only when clientNameByPhone is set, so it is called here without a test.
QCoro::Task<void> OrderDetailsDialog::_lookupClientByPhone()
{
    const auto alive = m_alive;
    QString phone = PhoneUtils::canonical(m_order.customer.phone).value_or(QString());
    // Falls back to the plain digits when the number has no canonical form, so other numbers can
    // still be looked up.
    if (phone.isEmpty()) {
        for (const QChar c : m_order.customer.phone) {
            if (c.isDigit())
                phone.append(QChar(u'0' + c.digitValue()));
        }
    }
    // Without a number or a shop there is nothing to search by, and the pill stays hidden.
    if (phone.isEmpty() || m_order.shopId.isEmpty())
        co_return;
    std::optional<QString> name;
    try {
        name = co_await m_services.clientNameByPhone(m_order.shopId, phone);
    } catch (const std::exception &e) {
        // Logged as information and not shown to the user: the pill is an extra, and the order can
        // be handled without it.
        qCInfo(lcOrderDialog) << "client lookup failed:" << e.what();
        co_return;
    }
    // The flag is tested first, because the label and the pill may be touched only while the
    // dialog exists. A blank name counts as not found.
    if (!*alive || !name || name->trimmed().isEmpty())
        co_return;
    _knownClientName = name->trimmed();
    m_knownClientText->setText(u"زبون معروف في المتجر: "_s + *_knownClientName);
    m_knownClientPill->show();
}

} // namespace norvale
