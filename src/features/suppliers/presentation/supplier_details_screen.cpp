/*
 * Shows one supplier's contact details, debt and purchase orders, and lets the user pay an order.
 * The role guard calls buildPage(), which reads the orders, draws the content, then starts the
 * supplier stream and a second read of the stored supplier. New data from either goes through
 * setCurrentSupplier(), which reads the orders again and replaces the whole scroll content, so the
 * cards hold no state of their own. A payment runs from an order card through a dialog into a
 * detached coroutine, with m_paying blocking a second one meanwhile. Coroutines that outlive the
 * screen look at the shared m_alive flag before they touch it.
 */
#include "features/suppliers/presentation/supplier_details_screen.h"

#include "core/base/async.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/suppliers/application/supplier_account_rules.h"
#include "features/suppliers/application/supplier_order_payment.h"
#include "features/suppliers/data/supplier_repository.h"
#include "features/suppliers/presentation/add_edit_supplier_screen.h"
#include "features/suppliers/presentation/supplier_payment_dialogs.h"
#include "features/suppliers/presentation/supplier_transaction_records_screen.h"
#include "shared/features/role_guard.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSupplierDetails, "norvale.suppliers.details")

namespace norvale {

namespace {

// QColor reads a bare integer as 0xRRGGBB and makes the colour opaque. Translucent shades of these
// come from rgba() below.
const QColor kRed(0xC62828);
const QColor kGreen(0x2E7D32);
const QColor kOrange(0xE65100);
const QColor kGrey(0x616161);
const QColor kBlue(0x1565C0);

// Gives the one colour an order card uses for its border, state chip, percentage and bar. The
// switch has no default label, so a compiler can warn when a new state is added; the return after
// it covers a value outside the enumerators.
QColor stateColour(OrderPaymentState state)
{
    switch (state) {
    case OrderPaymentState::cancelled:
        return kGrey;
    case OrderPaymentState::paidInFull:
        return kGreen;
    case OrderPaymentState::partlyPaid:
        return kOrange;
    case OrderPaymentState::unpaid:
        return kRed;
    }
    return kRed;
}

// Writes a colour for a style sheet with its alpha on the 0 to 255 scale, since QColor::name()
// drops the alpha. For example kBlue with alpha 36 becomes rgba(21,101,192,36), a tint of about 14
// percent.
QString rgba(const QColor &c, int alpha)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// Scales a font whether it is sized in points or in pixels.
void scaleFont(QFont &font, double factor)
{
    // A QFont reports -1 for the unit it was not sized in, so the positive one is the one to
    // scale. A 13 pixel font scaled by 1.2 gives 15.6 and is rounded to 16.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(int(std::lround(font.pixelSize() * factor)));
}

QLabel *chipLabel(const QString &text, const QColor &colour, QWidget *parent)
{
    auto *chip = new QLabel(text, parent);
    // The text is the chip's colour with its brightness divided by 1.5, and the background is the
    // same hue at low alpha, so one colour argument is enough to keep the two matched.
    chip->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 10px; padding: 2px 10px; font-weight: bold; }"_s
                            .arg(colour.darker(150).name(), rgba(colour, 36)));
    return chip;
}

// The tooltip carries the full wording while the chip shows just an icon and a short text.
// summaryTooltips() finds these chips by the object name set here, so a rename must be made in
// both places.
QWidget *iconChip(const QString &icon, const QString &text, const QColor &colour, const QString &tooltip,
                  QWidget *parent)
{
    auto *chip = new QFrame(parent);
    chip->setObjectName(u"supplierSummaryChip"_s);
    chip->setToolTip(tooltip);
    chip->setStyleSheet(u"QFrame#supplierSummaryChip { background: %1; border-radius: 12px; }"_s.arg(rgba(colour, 30)));
    auto *layout = new QHBoxLayout(chip);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(4);
    auto *glyph = new QLabel(chip);
    glyph->setPixmap(MaterialIcons::icon(icon, colour.darker(115), 16).pixmap(16, 16));
    layout->addWidget(glyph);
    // Without a text the chip is the icon alone, as for the chip that says every order is paid.
    if (!text.isEmpty()) {
        auto *label = new QLabel(text, chip);
        label->setStyleSheet(u"QLabel { color: %1; font-weight: bold; }"_s.arg(colour.darker(125).name()));
        layout->addWidget(label);
    }
    return chip;
}

// The style sheet selects the frame by its object name, so the border and background stay on the
// frame and do not spread to the labels inside, which are QFrames too. The name therefore has to
// be set on the frame and be usable as a style sheet id, without spaces.
QFrame *card(const QString &name, QWidget *parent, const QString &background = u"palette(base)"_s,
             const QString &border = u"palette(mid)"_s)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(u"QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }"_s.arg(
        name, background, border));
    return frame;
}

} // namespace

SupplierDetailsScreen::SupplierDetailsScreen(SupplierScreensServices services, Supplier supplier, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_current(std::move(supplier))
{
    setObjectName(u"SupplierDetailsScreen"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The page is handed over as a callback and not built here, so until the guard calls
    // buildPage() the page pointers are unset and the methods that use them have to allow for
    // that.
    m_guard = new RoleGuard(m_services.employee, m_services.account, m_services.shop,
                            {EmployeeRole::owner, EmployeeRole::manager},
                            [this](QWidget *p) { return buildPage(p); }, this);
    connect(m_guard, &RoleGuard::backRequested, this, [this] { leaveSupplierPage(this); });
    layout->addWidget(m_guard);
}

SupplierDetailsScreen::~SupplierDetailsScreen()
{
    *m_alive = false;
    // The stream's callback captures this, so the subscription ends with the screen. The flag
    // cleared above does the same duty for coroutines that are still suspended and hold their own
    // reference to it.
    m_subscription.cancel();
}

// Builds the fixed bar and the empty scroll area, then fills the area through rebuild(). The bar
// stays in place across rebuilds, which is why setCurrentSupplier() updates its title separately.
QWidget *SupplierDetailsScreen::buildPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    m_page = page;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget *back = TavoControlPanel::actionButton(u"arrow_forward"_s, u"رجوع"_s, [this] { leaveSupplierPage(this); });
    back->setObjectName(u"supplierDetailsBack"_s);
    TavoControlPanel::Settings header;
    header.title = m_current.name;
    header.icon = u"business"_s;
    header.leading = back;
    auto *bar = new TavoControlPanel(header, page);
    m_title = bar->titleLabel();
    layout->addWidget(bar);
    m_scroll = new QScrollArea(page);
    m_scroll->setObjectName(u"supplierDetailsScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_scroll, 1);
    connect(page, &QObject::destroyed, this, [this] {
        m_subscription.cancel();
        m_scroll = nullptr;
        m_title = nullptr;
    });
    // A width of zero counts as wide. resizeEvent() corrects the choice once the widget has its
    // real size.
    m_compact = width() > 0 && width() < kCompactWidth;
    // The orders must be read before the first rebuild(), which draws from m_orders and never
    // reads the repository itself.
    readOrders();
    rebuild();
    // After the first frame: the stream first, then the stored copy.
    QTimer::singleShot(0, page, [this] {
        _startSupplierStream();
        _refreshSupplierData();
    });
    return page;
}

void SupplierDetailsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Redraws when the width crosses the limit and not on each resize step, because rebuild()
    // recreates every card. The orders are not read again here, as only the arrangement changes.
    const bool compact = event->size().width() < kCompactWidth;
    if (compact != m_compact) {
        m_compact = compact;
        rebuild();
    }
}

void SupplierDetailsScreen::setCurrentSupplier(const Supplier &supplier)
{
    // The supplier is replaced before the orders are read, because the read filters by
    // m_current.id. The signal comes last, so a listener finds the new content already in place.
    m_current = supplier;
    if (m_title)
        m_title->setText(m_current.name);
    // One read of the orders per change of the supplier shown: the chips and the orders share it.
    readOrders();
    rebuild();
    Q_EMIT supplierChanged();
}

// Reads the shop's stored orders and keeps this supplier's. A missing shop or repository is thrown
// and not returned as an empty list, because an empty list means that the supplier has no orders
// and leads to a different notice.
QList<PurchaseOrder> SupplierDetailsScreen::_getSupplierPurchaseOrders() const
{
    const std::optional<QString> shopId = m_services.shopId();
    if (!shopId)
        throw AppError(kNoShop);
    if (!m_services.orders)
        throw AppError(kNoShop);
    return ordersOfSupplier(m_services.orders->storedOrders(*shopId), m_current.id.value_or(QString()));
}

void SupplierDetailsScreen::readOrders()
{
    // Counts attempts, so a read that fails is included.
    ++m_orderReads;
    try {
        m_orders = _getSupplierPurchaseOrders();
    } catch (const std::exception &e) {
        qCWarning(lcSupplierDetails) << "the supplier's orders could not be read:" << e.what();
        // Drops the earlier orders after a failure, so old figures are not shown as current. The
        // empty optional makes the breakdown show its error notice and the summary show no chips,
        // whereas a present but empty list means there are no orders.
        m_orders.reset();
    }
}

// Follows the shop's supplier list and passes on changes to the supplier shown. Without a shop, a
// repository or a page it does nothing and the screen keeps the supplier it has.
void SupplierDetailsScreen::_startSupplierStream()
{
    const std::optional<QString> shopId = m_services.shopId();
    if (!shopId || !m_services.suppliers || !m_page)
        return;
    // Ends an earlier subscription first, so that starting again does not leave two listeners
    // redrawing the same page.
    m_subscription.cancel();
    try {
        m_stream = m_services.suppliers->streamSuppliers(*shopId);
        m_subscription = m_stream->listen(
            m_page,
            [this](const QList<Supplier> &suppliers) {
                // A supplier gone from the list stays shown as last known.
                for (const Supplier &s : suppliers) {
                    if (s.id != m_current.id)
                        continue;
                    // The stream delivers the whole list, so an event may be about another
                    // supplier. Comparing the debt, the total paid and the update time avoids a
                    // new read of the orders and a full redraw for each of those. A debt going
                    // from 100 to 60 redraws; an event where all three are equal does not.
                    if (s.debtInPrimaryCurrency != m_current.debtInPrimaryCurrency ||
                        s.totalPaidInPrimaryCurrency != m_current.totalPaidInPrimaryCurrency ||
                        s.updatedAt != m_current.updatedAt)
                        setCurrentSupplier(s);
                    return;
                }
            },
            [](std::exception_ptr) { qCWarning(lcSupplierDetails) << "the supplier stream failed"; });
    } catch (const std::exception &e) {
        qCWarning(lcSupplierDetails) << "the supplier stream could not start:" << e.what();
    }
}

// Reads the supplier once from the repository, after the page opens, after an edit is saved and
// after a payment. It returns at once and the result arrives later through setCurrentSupplier().
void SupplierDetailsScreen::_refreshSupplierData()
{
    const std::optional<QString> shopId = m_services.shopId();
    if (!shopId || !m_current.id || !m_services.suppliers)
        return;
    // The lambda captures nothing and takes what it needs as parameters. A coroutine copies its
    // parameters into its own frame, while captures would stay in this local lambda object, which
    // is gone once the function returns and the read is still waiting.
    auto run = [](SupplierDetailsScreen *self, std::shared_ptr<bool> alive, std::shared_ptr<SupplierRepository> suppliers,
                  QString shop, QString id) -> QCoro::Task<void> {
        std::optional<Supplier> stored;
        try {
            stored = co_await suppliers->getSupplier(shop, id);
        } catch (const std::exception &e) {
            qCWarning(lcSupplierDetails) << "the supplier could not be read again:" << e.what();
        }
        // The flag is tested first because self may have been destroyed during the wait. A failed
        // read leaves stored empty and the screen as it was, and an equal supplier causes no
        // redraw. Unlike the stream's check, this one compares the whole supplier.
        if (*alive && stored && !(*stored == self->m_current))
            self->setCurrentSupplier(*stored);
    };
    startDetached(run(this, m_alive, m_services.suppliers, *shopId, *m_current.id), u"supplier refresh"_s);
}

// Recreates everything below the bar from m_current, m_orders, m_compact and m_paying, so these
// must be up to date before the call. Without a scroll area it does nothing, which lets callers
// use it before the page exists.
void SupplierDetailsScreen::rebuild()
{
    if (!m_scroll)
        return;
    // The scroll position is taken now because replacing the content can change it. It is put back
    // at the end, where the scroll bar limits it to its range if the new content is shorter.
    const int position = m_scroll->verticalScrollBar()->value();
    // The cards about to be built register their buttons here again. Clearing first also removes
    // the entries of orders that are no longer listed.
    m_payButtons.clear();
    m_detailButtons.clear();
    auto *content = new QWidget;
    content->setObjectName(u"supplierDetailsContent"_s);
    auto *layout = new QVBoxLayout(content);
    const int margin = m_compact ? 10 : 16;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(12);
    layout->addWidget(_buildSupplierInfoCard(content));
    layout->addWidget(_buildCurrentBalanceCard(content));
    layout->addWidget(_buildPurchaseOrderBreakdown(content));
    layout->addStretch();
    // The scroll area takes ownership of the new content and deletes the previous one with all its
    // cards and buttons. A widget pointer into the content taken before this call must not be used
    // after it.
    m_scroll->setWidget(content);
    m_scroll->verticalScrollBar()->setValue(position);
}

QWidget *SupplierDetailsScreen::_buildSupplierInfoCard(QWidget *parent)
{
    QFrame *box = card(u"supplierInfoCard"_s, parent);
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(8);

    auto *tile = new QLabel(box);
    tile->setObjectName(u"supplierTile"_s);
    tile->setFixedSize(52, 52);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(MaterialIcons::icon(u"business"_s, kOrange, 30).pixmap(30, 30));
    tile->setStyleSheet(u"QLabel#supplierTile { background: %1; border-radius: 12px; border: none; }"_s.arg(rgba(kOrange, 36)));

    auto *name = new QLabel(m_current.name, box);
    name->setObjectName(u"supplierName"_s);
    name->setWordWrap(true);
    QFont bold = name->font();
    bold.setBold(true);
    scaleFont(bold, 1.2);
    name->setFont(bold);
    name->setStyleSheet(u"QLabel { border: none; }"_s);

    // The contact chips are built before the layout is chosen, as both arrangements place the same
    // widget. A missing or empty contact field gets no chip here and no row further down.
    auto *contacts = new QWidget(box);
    auto *contactsLayout = new QHBoxLayout(contacts);
    contactsLayout->setContentsMargins(0, 0, 0, 0);
    contactsLayout->setSpacing(6);
    if (m_current.contactPerson && !m_current.contactPerson->isEmpty())
        contactsLayout->addWidget(chipLabel(*m_current.contactPerson, kBlue, contacts));
    for (const auto &[icon, value] : {std::pair{u"phone"_s, m_current.phoneNumber}, std::pair{u"email"_s, m_current.email},
                                       std::pair{u"location_on"_s, m_current.address}}) {
        if (!value || value->isEmpty())
            continue;
        contactsLayout->addWidget(iconChip(icon, *value, kGrey, QString(), contacts));
    }
    contactsLayout->addStretch();

    if (m_compact) {
        // Below 600 pixels the name, the actions and the chips stack under the tile, so a narrow
        // window can still edit the supplier and open its records.
        layout->addWidget(tile, 0, Qt::AlignLeading);
        layout->addWidget(name);
        layout->addWidget(_buildCompactActionIcons(box));
        layout->addWidget(_buildPurchaseOrderSummaryIcons(box));
        layout->addWidget(contacts);
    } else {
        auto *head = new QHBoxLayout;
        head->setSpacing(12);
        head->addWidget(tile, 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        auto *line = new QHBoxLayout;
        line->addWidget(name, 1);
        line->addWidget(_buildCompactActionIcons(box));
        line->addWidget(_buildPurchaseOrderSummaryIcons(box));
        column->addLayout(line);
        column->addWidget(contacts);
        head->addLayout(column, 1);
        layout->addLayout(head);
    }

    // The name row is added unconditionally, while the optional fields below appear just when they
    // hold text.
    layout->addWidget(_buildInfoRow(u"badge"_s, u"الاسم"_s, m_current.name, box));
    const std::pair<QString, std::pair<QString, std::optional<QString>>> rows[] = {
        {u"person"_s, {u"شخص الاتصال"_s, m_current.contactPerson}},
        {u"phone"_s, {u"رقم الهاتف"_s, m_current.phoneNumber}},
        {u"email"_s, {u"البريد الإلكتروني"_s, m_current.email}},
        {u"location_on"_s, {u"العنوان"_s, m_current.address}},
    };
    for (const auto &[icon, row] : rows) {
        if (row.second && !row.second->isEmpty())
            layout->addWidget(_buildInfoRow(icon, row.first, *row.second, box));
    }
    return box;
}

QWidget *SupplierDetailsScreen::_buildInfoRow(const QString &icon, const QString &label, const QString &value,
                                              QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"supplierInfoRow"_s);
    auto *glyph = new QLabel(row);
    glyph->setPixmap(MaterialIcons::icon(icon, kOrange, 18).pixmap(18, 18));
    glyph->setStyleSheet(u"QLabel { border: none; }"_s);
    auto *caption = new QLabel(label, row);
    caption->setStyleSheet(u"QLabel { color: #555555; border: none; }"_s);
    auto *text = new QLabel(value, row);
    text->setObjectName(u"supplierInfoValue"_s);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setStyleSheet(u"QLabel { font-weight: bold; border: none; }"_s);
    // A narrow window puts the caption above the value, with the icon spanning both lines. A wide
    // one uses a single line, where the fixed caption width makes the values of successive rows
    // start at the same place.
    if (m_compact) {
        auto *grid = new QGridLayout(row);
        grid->setContentsMargins(0, 2, 0, 2);
        grid->addWidget(glyph, 0, 0, 2, 1, Qt::AlignTop);
        grid->addWidget(caption, 0, 1);
        grid->addWidget(text, 1, 1);
        grid->setColumnStretch(1, 1);
    } else {
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->addWidget(glyph);
        caption->setFixedWidth(130);
        line->addWidget(caption);
        line->addWidget(text, 1);
    }
    return row;
}

// Makes the edit and records buttons for both the narrow and the wide layout. Each rebuild creates
// new ones and points m_edit and m_records at them.
QWidget *SupplierDetailsScreen::_buildCompactActionIcons(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const auto make = [box](const QString &icon, const QString &tip, const QString &name, const QColor &colour) {
        auto *b = new QToolButton(box);
        b->setObjectName(name);
        b->setIcon(MaterialIcons::icon(icon, colour, 20));
        b->setIconSize({20, 20});
        // The buttons show an icon without text, so the same wording serves as the tooltip and as
        // the name a screen reader announces.
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setStyleSheet(u"QToolButton { background: %1; border-radius: 8px; padding: 6px; border: none; }"_s.arg(
            rgba(colour, 30)));
        return b;
    };
    m_edit = make(u"edit"_s, u"تعديل المورد"_s, u"supplierEdit"_s, kBlue);
    m_records = make(u"list_alt"_s, u"سجل المعاملات"_s, u"supplierRecords"_s, kOrange);
    connect(m_edit, &QToolButton::clicked, this, &SupplierDetailsScreen::_navigateToEditSupplier);
    connect(m_records, &QToolButton::clicked, this, &SupplierDetailsScreen::_navigateToTransactionRecords);
    layout->addWidget(m_edit);
    layout->addWidget(m_records);
    if (m_compact)
        layout->addStretch();
    return box;
}

QWidget *SupplierDetailsScreen::_buildPurchaseOrderSummaryIcons(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(u"supplierSummary"_s);
    // Stored before the early return below, so m_summary refers to the current box even when it
    // holds no chips, and summaryTooltips() then gives an empty list.
    m_summary = box;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!m_orders || m_orders->isEmpty())
        return box;
    const SupplierOrderSummary summary = SupplierOrderSummary::of(*m_orders);
    layout->addWidget(iconChip(u"shopping_cart"_s, QString::number(summary.orderCount), kBlue,
                               u"إجمالي الطلبات: "_s + QString::number(summary.orderCount), box));
    // With five orders of which two are unpaid, the first chip shows 5 and this branch is skipped
    // for a red chip showing 2, whose tooltip adds the unpaid amount on a second line. With none
    // unpaid, a green check without a number takes its place.
    if (summary.unpaidCount < 1) {
        layout->addWidget(iconChip(u"check_circle"_s, QString(), kGreen, u"جميع الطلبات مدفوعة"_s, box));
    } else {
        layout->addWidget(iconChip(u"error"_s, QString::number(summary.unpaidCount), kRed,
                                   u"طلبات غير مدفوعة: "_s + QString::number(summary.unpaidCount) + u"\nالمبلغ: "_s +
                                       supplierMoney(summary.unpaidAmount),
                                   box));
    }
    if (m_compact)
        layout->addStretch();
    return box;
}

QStringList SupplierDetailsScreen::summaryTooltips() const
{
    QStringList tips;
    if (!m_summary)
        return tips;
    // Searches inside the summary box and not the whole page, because the contact chips come from
    // the same helper and share the object name.
    const auto chips = m_summary->findChildren<QFrame *>(u"supplierSummaryChip"_s);
    for (const QFrame *chip : chips)
        tips.append(chip->toolTip());
    return tips;
}

QWidget *SupplierDetailsScreen::_buildCurrentBalanceCard(QWidget *parent)
{
    // Only a debt above zero counts as owing and turns the card red. Zero and negative values both
    // take the green, settled look, while the amount label still prints the value as stored.
    const bool owes = m_current.debtInPrimaryCurrency > 0;
    const QColor colour = owes ? kRed : kGreen;
    QFrame *box = card(u"supplierBalanceCard"_s, parent, rgba(colour, 18), rgba(colour, 90));
    auto *layout = new QVBoxLayout(box);
    auto *top = new QHBoxLayout;
    auto *title = new QLabel(u"الحالة المالية"_s, box);
    title->setProperty("kitRole", u"sectionTitle"_s);
    title->setStyleSheet(u"QLabel { border: none; background: transparent; }"_s);
    top->addWidget(title);
    top->addStretch();
    auto *chip = new QLabel(owes ? u"مدين"_s : u"مسدد"_s, box);
    chip->setObjectName(u"supplierBalanceChip"_s);
    chip->setStyleSheet(u"QLabel { background: %1; color: white; border-radius: 10px; padding: 2px 12px; font-weight: bold; border: none; }"_s
                            .arg(colour.name()));
    m_balanceChip = chip;
    top->addWidget(chip);
    layout->addLayout(top);
    auto *line = new QHBoxLayout;
    auto *icon = new QLabel(box);
    icon->setPixmap(MaterialIcons::icon(owes ? u"trending_up"_s : u"check_circle"_s, colour, 28).pixmap(28, 28));
    icon->setStyleSheet(u"QLabel { border: none; background: transparent; }"_s);
    line->addWidget(icon);
    auto *caption = new QLabel(u"رصيد الدين"_s, box);
    caption->setStyleSheet(u"QLabel { border: none; background: transparent; color: #424242; }"_s);
    line->addWidget(caption);
    line->addStretch();
    auto *amount = new QLabel(supplierMoney(m_current.debtInPrimaryCurrency), box);
    amount->setObjectName(u"supplierBalanceAmount"_s);
    QFont big = amount->font();
    big.setBold(true);
    scaleFont(big, m_compact ? 1.2 : 1.5);
    amount->setFont(big);
    amount->setStyleSheet(u"QLabel { color: %1; border: none; background: transparent; }"_s.arg(colour.darker(110).name()));
    m_balance = amount;
    line->addWidget(amount);
    layout->addLayout(line);
    return box;
}

// Returns the label's text and not a newly formatted debt, so the caller gets what is on screen.
// It is empty while there is no label; balanceChip() works the same way.
QString SupplierDetailsScreen::balanceText() const
{
    return m_balance ? m_balance->text() : QString();
}

QString SupplierDetailsScreen::balanceChip() const
{
    return m_balanceChip ? m_balanceChip->text() : QString();
}

// Shows one card per order in the order of m_orders, or a single notice in place of the list. An
// empty optional gives the error notice and an empty list the notice that there are no orders, so
// the optional has to be tested before its contents.
QWidget *SupplierDetailsScreen::_buildPurchaseOrderBreakdown(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(u"supplierOrders"_s);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *heading = new QLabel(u"تفاصيل طلبات الشراء"_s, box);
    heading->setProperty("kitRole", u"sectionTitle"_s);
    layout->addWidget(heading);
    const auto notice = [box, layout](const QString &icon, const QString &text, const QColor &colour) {
        QFrame *frame = card(u"supplierOrdersNotice"_s, box);
        auto *line = new QHBoxLayout(frame);
        auto *glyph = new QLabel(frame);
        glyph->setPixmap(MaterialIcons::icon(icon, colour, 24).pixmap(24, 24));
        glyph->setStyleSheet(u"QLabel { border: none; }"_s);
        line->addWidget(glyph);
        auto *label = new QLabel(text, frame);
        label->setObjectName(u"supplierOrdersNoticeText"_s);
        label->setStyleSheet(u"QLabel { border: none; }"_s);
        line->addWidget(label, 1);
        layout->addWidget(frame);
    };
    if (!m_orders) {
        notice(u"error_outline"_s, kOrdersError, kRed);
        return box;
    }
    if (m_orders->isEmpty()) {
        notice(u"shopping_cart"_s, kNoOrders, kGrey);
        return box;
    }
    for (const PurchaseOrder &order : std::as_const(*m_orders))
        layout->addWidget(_buildPurchaseOrderCard(order, box));
    return box;
}

QWidget *SupplierDetailsScreen::_buildPurchaseOrderCard(const PurchaseOrder &order, QWidget *parent)
{
    // The amounts, the payable flag and the cancelled flag come from one calculation on the order.
    // The dialog's due amount uses the same class, so the card and the dialog follow the same
    // rules.
    const SupplierOrderFigures f = SupplierOrderFigures::of(order);
    const OrderPaymentState state = orderPaymentState(order);
    const QColor colour = stateColour(state);
    QFrame *box = card(u"supplierOrderCard"_s, parent, u"palette(base)"_s, rgba(colour, 140));
    box->setProperty("orderId", order.id.value_or(QString()));
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(8);

    auto *number = new QLabel(order.orderNumber, box);
    number->setObjectName(u"supplierOrderNumber"_s);
    QFont bold = number->font();
    bold.setBold(true);
    number->setFont(bold);
    number->setStyleSheet(u"QLabel { border: none; }"_s);
    auto *numberLine = new QHBoxLayout;
    numberLine->setSpacing(4);
    numberLine->addWidget(number);
    if (order.attachmentImageUrl && !order.attachmentImageUrl->isEmpty()) {
        auto *clip = new QLabel(box);
        clip->setObjectName(u"supplierOrderAttachment"_s);
        clip->setPixmap(MaterialIcons::icon(u"attach_file"_s, kGrey, 16).pixmap(16, 16));
        clip->setStyleSheet(u"QLabel { border: none; }"_s);
        numberLine->addWidget(clip);
    }
    numberLine->addStretch();
    // The Iraq day and time: an order placed at 01:30 in Baghdad belongs to that day.
    auto *date = new QLabel(ShopDateUtils::toIraqTime(order.orderDate.toDateTime()).toString(u"yyyy-MM-dd HH:mm"_s), box);
    date->setObjectName(u"supplierOrderDate"_s);
    date->setStyleSheet(u"QLabel { color: #555555; border: none; }"_s);
    auto *stateChip = chipLabel(orderPaymentStateLabel(state), colour, box);
    stateChip->setObjectName(u"supplierOrderState"_s);
    if (m_compact) {
        layout->addLayout(numberLine);
        layout->addWidget(date);
        layout->addWidget(stateChip, 0, Qt::AlignLeading);
    } else {
        auto *top = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        left->addLayout(numberLine);
        left->addWidget(date);
        top->addLayout(left, 1);
        top->addWidget(stateChip, 0, Qt::AlignTop);
        layout->addLayout(top);
    }

    // An order with a total of zero or less gets no percentage and no bar, as a share of nothing
    // has no meaning. Its amounts and buttons are still shown.
    if (f.total > 0) {
        auto *share = new QHBoxLayout;
        auto *caption = new QLabel(u"حالة الدفع"_s, box);
        caption->setStyleSheet(u"QLabel { border: none; }"_s);
        share->addWidget(caption);
        share->addStretch();
        auto *percent = new QLabel(QString::number(std::llround(f.paidShare)) + u"%"_s, box);
        percent->setObjectName(u"supplierOrderShare"_s);
        percent->setStyleSheet(u"QLabel { color: %1; font-weight: bold; border: none; }"_s.arg(colour.darker(120).name()));
        share->addWidget(percent);
        layout->addLayout(share);
        auto *bar = new QProgressBar(box);
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        bar->setRange(0, 1000);
        // paidShare is a percentage, and the bar counts in tenths of a percent for a finer step. A
        // share of 62.5 reads 63% in the label and sets the bar to 625. A share of 120 would fill
        // the bar at 1000 while the label still says 120%, since the clamp applies to the bar
        // alone.
        bar->setValue(int(std::clamp(f.paidShare * 10, 0.0, 1000.0)));
        bar->setStyleSheet(u"QProgressBar { background: #EEEEEE; border: none; border-radius: 3px; }"
                           u"QProgressBar::chunk { background: %1; border-radius: 3px; }"_s.arg(colour.name()));
        layout->addWidget(bar);
    }

    // The cast gives both branches of the conditional a common type. In the wide layout the equal
    // stretch factors below share the row evenly among the three amounts.
    QBoxLayout *amounts = m_compact ? static_cast<QBoxLayout *>(new QVBoxLayout) : new QHBoxLayout;
    amounts->addWidget(_buildAmountInfo(u"إجمالي الطلب"_s, f.total, QColor(0x212121), box), 1);
    amounts->addWidget(_buildAmountInfo(u"المدفوع"_s, f.paid, kGreen, box), 1);
    amounts->addWidget(_buildAmountInfo(u"المتبقي"_s, f.remaining, f.remaining > 0 ? kRed : kGreen, box), 1);
    layout->addLayout(amounts);

    auto *details = new QPushButton(MaterialIcons::icon(u"visibility"_s, kBlue, 18), u"عرض التفاصيل"_s, box);
    details->setObjectName(u"supplierOrderDetails"_s);
    details->setStyleSheet(u"QPushButton { color: #0D47A1; border: 1px solid #1565C0; border-radius: 8px; padding: 6px 12px; background: transparent; }"_s);
    // The order is captured by value. readOrders() replaces m_orders before rebuild() deletes the
    // old buttons, so a reference into the list could dangle.
    connect(details, &QPushButton::clicked, this, [this, order] { _navigateToPurchaseOrderDetail(order); });
    // Cancelled is tested first, so a cancelled order with an amount outstanding is labelled as
    // cancelled and not offered for payment.
    const QString payLabel = f.cancelled ? u"ملغى"_s : (f.difference > 0 ? u"دفع الطلب"_s : u"مدفوع"_s);
    const QString payIcon = f.payable ? u"payment"_s : (f.cancelled ? u"cancel"_s : u"check_circle"_s);
    auto *pay = new QPushButton(MaterialIcons::icon(payIcon, Qt::white, 18), payLabel, box);
    pay->setObjectName(u"supplierOrderPay"_s);
    // Testing m_paying here keeps the buttons disabled when a stream event rebuilds the cards in
    // the middle of a payment.
    pay->setEnabled(f.payable && !m_paying);
    pay->setStyleSheet(u"QPushButton { background: #2E7D32; color: white; border-radius: 8px; padding: 6px 12px; }"
                       u"QPushButton:disabled { background: rgba(46,125,50,153); color: white; }"_s);
    connect(pay, &QPushButton::clicked, this, [this, order] { _showPayOrderDialog(order); });
    if (m_compact) {
        layout->addWidget(details);
        layout->addWidget(pay);
    } else {
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(details);
        buttons->addWidget(pay, 1);
        layout->addLayout(buttons);
    }
    const QString id = order.id.value_or(QString());
    m_payButtons.insert(id, pay);
    m_detailButtons.insert(id, details);
    return box;
}

QWidget *SupplierDetailsScreen::_buildAmountInfo(const QString &label, double amount, const QColor &colour,
                                                 QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(u"supplierAmountInfo"_s);
    box->setProperty("caption", label);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *caption = new QLabel(label, box);
    caption->setStyleSheet(u"QLabel { color: #555555; border: none; }"_s);
    layout->addWidget(caption);
    auto *value = new QLabel(supplierMoney(amount), box);
    value->setObjectName(u"supplierAmountValue"_s);
    value->setStyleSheet(u"QLabel { color: %1; font-weight: bold; border: none; }"_s.arg(colour.darker(110).name()));
    layout->addWidget(value);
    return box;
}

QPushButton *SupplierDetailsScreen::payButton(const QString &orderId) const
{
    // An unknown id yields a null pointer, and so does a button already deleted, because the map
    // holds QPointers. The same applies to detailButton().
    return m_payButtons.value(orderId).data();
}

QPushButton *SupplierDetailsScreen::detailButton(const QString &orderId) const
{
    return m_detailButtons.value(orderId).data();
}

void SupplierDetailsScreen::_navigateToEditSupplier()
{
    AddEditSupplierScreen::Services form{m_services.suppliers, m_services.currentShopId};
    auto *page = new AddEditSupplierScreen(std::move(form), m_current);
    // A save triggers a new read of the stored supplier instead of using the one the signal
    // carries, so this screen shows what the repository holds.
    connect(page, &AddEditSupplierScreen::supplierSaved, this, [this](const Supplier &, bool) { _refreshSupplierData(); });
    connect(page, &AddEditSupplierScreen::closeRequested, page, [page] { leaveSupplierPage(page); });
    openSupplierPage(this, page);
}

void SupplierDetailsScreen::_navigateToTransactionRecords()
{
    openSupplierPage(this, new SupplierTransactionRecordsScreen(m_services, m_current));
}

void SupplierDetailsScreen::_navigateToPurchaseOrderDetail(const PurchaseOrder &order)
{
    // The detail page comes from a factory supplied with the services. When none is set, the click
    // has no effect.
    if (m_services.orderDetailPage)
        openSupplierPage(this, m_services.orderDetailPage(order, nullptr));
}

// Opens the dialog without blocking and returns it while it is still open. It deletes itself on
// closing, so a caller must not keep the plain pointer beyond that. It returns null while another
// payment is running.
SupplierOrderPaymentDialog *SupplierDetailsScreen::_showPayOrderDialog(const PurchaseOrder &order)
{
    if (m_paying)
        return nullptr;
    const double due = SupplierOrderFigures::of(order).amountDue();
    auto *dialog = new SupplierOrderPaymentDialog(order, due, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &SupplierOrderPaymentDialog::confirmed, this,
            [this, order](const QString &method, const QString &notes, double amount) {
                _processOrderPayment(order, method, notes, amount);
            });
    dialog->open();
    return dialog;
}

void SupplierDetailsScreen::_processOrderPayment(PurchaseOrder order, QString method, QString notes, double amount)
{
    // Checked again because the dialog was opened earlier and a payment may have started since.
    if (m_paying)
        return;
    // Set before the coroutine is created, because a QCoro task runs at once up to its first
    // suspension. A payment that fails immediately would clear the flag inside that call, and
    // setting it afterwards would leave the buttons disabled for good.
    m_paying = true;
    for (const QPointer<QPushButton> &pay : std::as_const(m_payButtons)) {
        if (pay)
            pay->setEnabled(false);
    }
    startDetached(payOrder(std::move(order), std::move(method), std::move(notes), amount), u"supplier order payment"_s);
}

// Runs the payment through the prompt, reports the outcome and redraws the cards. The arguments
// are taken by value so that the coroutine's frame owns them across the waits.
QCoro::Task<void> SupplierDetailsScreen::payOrder(PurchaseOrder order, QString method, QString notes, double amount)
{
    // A local copy of the shared flag, since m_alive itself goes away with the screen and could
    // not be read after the wait.
    std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> shopId = m_services.shopId();
    bool paid = false;
    QString failure;
    try {
        if (!shopId)
            throw AppError(kNoShop);
        const QString supplierId = m_current.id.value_or(QString());
        const QString orderId = order.id.value_or(QString());
        const QString description = orderPaymentDescription(order.orderNumber, notes, m_current.name);
        // Shared ownership lets the action hold on to the payment object for as long as the action
        // itself exists, independent of this function's locals.
        auto payment = std::make_shared<SupplierOrderPayment>(m_services.suppliers, m_services.orders);
        SupplierOrderPayment::Step step = m_services.paymentStep;
        std::function<QCoro::Task<void>()> action = [payment, shop = *shopId, supplierId, orderId, amount, description,
                                                     step]() -> QCoro::Task<void> {
            co_await payment->pay(shop, supplierId, orderId, amount, description, step);
        };
        // The payment goes through the supplied runner and is not made directly when there is
        // none: the throw leaves paid false and nothing is recorded from here.
        if (!m_services.payWithPrompt)
            throw AppError(u"no drawer payment runner"_s);
        QCoro::Task<bool> prompted = m_services.payWithPrompt(this, std::move(action));
        paid = co_await std::move(prompted);
    } catch (const SupplierRefusal &refusal) {
        // A refusal carries a message meant for the user and is shown as it stands. Other
        // exceptions are logged with their detail and shown as the general failure text.
        failure = refusal.message();
    } catch (const std::exception &e) {
        qCWarning(lcSupplierDetails) << "the order payment failed:" << e.what();
        failure = kFailed;
    }
    // Nothing of the screen may be touched past this point if it was closed during the payment,
    // not even m_paying or the signal.
    if (!*alive)
        co_return;
    // Cleared before rebuild(), which reads it to decide whether the new pay buttons are enabled.
    m_paying = false;
    if (paid) {
        // The debt shown belongs to the supplier and not to its orders, so reading the orders
        // again below would not update it. When the prompt returns false without an exception,
        // failure stays empty and no message appears.
        _refreshSupplierData();
        showSnackBar(this,
                     u"✅ انتسجّلت الدفعة\nطلب: "_s + order.orderNumber + u"\nالمبلغ: "_s + supplierMoney(amount) +
                         u"\nالطريقة: "_s + method,
                     ToastKind::success, std::chrono::seconds(4));
    } else if (!failure.isEmpty()) {
        showSnackBar(this, failure, ToastKind::error, std::chrono::seconds(4));
    }
    // The cards show the order as stored now, and their buttons again.
    readOrders();
    // Done after a failure or a cancelled prompt as well, because the buttons disabled at the
    // start are enabled again only by building new cards. The signal follows, so its listeners see
    // the finished state.
    rebuild();
    Q_EMIT paymentFinished(paid);
}

} // namespace norvale
