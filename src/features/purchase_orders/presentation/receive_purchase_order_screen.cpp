/*
 * Receives the goods of one purchase order: collects quantities, batches, expiries and prices,
 * checks them and hands them to the controller. The constructor shows a spinner and starts reading
 * brands; the cards are built when that ends. Entered values live in holders and maps of the
 * screen, keyed by line or product, so cards can be rebuilt without losing them. Reads and the
 * submission run as detached coroutines that test a shared alive flag before calling back. Both
 * confirm buttons lead to _receiveItems, where a refused check returns before the controller is
 * called.
 */
#include "features/purchase_orders/presentation/receive_purchase_order_screen.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "features/products/data/product_repository.h"
#include "features/products/domain/product.h"
#include "features/purchase_orders/application/purchase_order_controller.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/text_controller.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcReceiveScreen, "norvale.purchaseorders.receivescreen")

namespace norvale {

namespace {

constexpr std::chrono::milliseconds kMessageDuration{4000};
const QString kGreen = u"#2E7D32"_s;

// A missing holder, blank text and text that is not a number all give 0, which _receiveItems
// treats as no price entered. " 1500 " gives 1500.
double priceOf(const TextController *holder)
{
    if (!holder)
        return 0;
    bool ok = false;
    const double value = holder->text().trimmed().toDouble(&ok);
    return ok ? value : 0;
}

// 1500 becomes "1500" and 12.5 becomes "12.50". There is no grouping and no exponent, so priceOf
// can parse the text back.
QString plainNumber(double value)
{
    return QString::number(value, 'f', value == std::floor(value) ? 0 : 2);
}

// Reads the products one after another, reports each through record and calls done once at the
// end. The arguments are taken by value because the coroutine can outlive the call that started
// it. A failed read is logged and recorded as no brand, so one bad product cannot hold the screen
// on its spinner.
QCoro::Task<void> loadBrands(ReceivePurchaseOrderScreen *screen, std::shared_ptr<bool> alive,
                             std::shared_ptr<ProductRepository> products, QString shopId, QStringList productIds,
                             std::function<void(const QString &, std::optional<QString>)> record,
                             std::function<void()> done)
{
    for (const QString &productId : productIds) {
        std::optional<QString> brand;
        // Without a shop or a repository nothing is read, yet each product is still recorded as
        // having no brand and done still runs.
        if (!shopId.isEmpty() && products) {
            try {
                const std::optional<Product> product = co_await products->getProduct(shopId, productId);
                if (product)
                    brand = product->brand;
            } catch (const std::exception &e) {
                qCInfo(lcReceiveScreen) << "brand of" << productId << "not read:" << e.what();
            }
        }
        // The screen may have been destroyed during the await, and record writes into it.
        if (!*alive)
            co_return;
        record(productId, brand);
    }
    (void)screen;
    // Also reached with an empty list, so an order without lines leaves the spinner too.
    if (*alive)
        done();
}

// The found flag tells a product that was read, even one whose prices are all 0, from one that is
// absent or could not be read. Only the latter falls back to the line's cost.
struct LoadedPrices {
    bool found = false;
    double retail = 0, wholesale = 0, vip = 0;
};

// Reads current prices product by product and passes each result to fill, including failed reads,
// which arrive with found unset.
QCoro::Task<void> loadPrices(std::shared_ptr<bool> alive, std::shared_ptr<ProductRepository> products, QString shopId,
                             QStringList productIds, std::function<void(const QString &, LoadedPrices)> fill)
{
    for (const QString &productId : productIds) {
        // Stops before fill is called, so without a shop the price fields stay blank instead of
        // taking the line's cost.
        if (shopId.isEmpty())
            co_return;
        LoadedPrices prices;
        try {
            const std::optional<Product> product = co_await products->getProduct(shopId, productId);
            if (product) {
                prices.found = true;
                // A price the product does not have reads as 0. The field then shows "0", which
                // counts as not entered on receipt.
                prices.retail = product->pricesIqd.value(u"retail"_s, 0);
                prices.wholesale = product->pricesIqd.value(u"wholesale"_s, 0);
                prices.vip = product->pricesIqd.value(u"vip"_s, 0);
            }
        } catch (const std::exception &e) {
            qCInfo(lcReceiveScreen) << "prices of" << productId << "not read:" << e.what();
        }
        if (!*alive)
            co_return;
        fill(productId, prices);
    }
}

} // namespace

// Identifies a line by product and variant: "p1" with variant "v2" gives "p1__v2", and "p1"
// without a variant gives "p1__". The same keys go to the controller in the quantity, batch and
// expiry maps.
QString ReceivePurchaseOrderScreen::_lineKey(const PurchaseOrderItem &line)
{
    return line.productId + u"__"_s + line.variantId.value_or(QString());
}

// Undoes _lineKey by cutting at the first "__", so "p1__v2" and "p1__" both give "p1". It relies
// on product ids that do not contain "__" themselves.
QString ReceivePurchaseOrderScreen::_productIdFromLineKey(const QString &key)
{
    const qsizetype at = key.indexOf(u"__"_s);
    return at < 0 ? key : key.left(at);
}

// Lays out the bar, the error line, the two-page body and the footer once. Later rebuilds replace
// only the cards inside m_list.
ReceivePurchaseOrderScreen::ReceivePurchaseOrderScreen(Services services, PurchaseOrder order, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_order(std::move(order)), m_alive(std::make_shared<bool>(true))
{
    setObjectName(u"ReceivePurchaseOrderScreen"_s);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(u"receiveAppBar"_s);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    auto *title = new QLabel(kTitle, bar);
    title->setProperty("kitRole", u"sectionTitle"_s);
    barRow->addWidget(title, 1);
    m_headerConfirm = new QToolButton(bar);
    m_headerConfirm->setObjectName(u"receiveHeaderConfirm"_s);
    m_headerConfirm->setToolTip(kConfirm);
    m_headerConfirm->setAccessibleName(kConfirm);
    m_headerConfirm->setIcon(MaterialIcons::icon(u"check_circle"_s, QColor(kGreen), 24));
    m_headerConfirm->setIconSize({24, 24});
    connect(m_headerConfirm, &QToolButton::clicked, this, &ReceivePurchaseOrderScreen::_receiveItems);
    barRow->addWidget(m_headerConfirm);
    root->addWidget(bar);
    // The last refusal stays in view above the lines until the next answer.
    m_error = new QLabel(this);
    m_error->setObjectName(u"receiveError"_s);
    m_error->setProperty("kitRole", u"errorMessage"_s);
    m_error->setStyleSheet(u"QLabel#receiveError { color: #B71C1C; background: #FFEBEE; border-radius: 6px; padding: 8px; }"_s);
    m_error->setWordWrap(true);
    m_error->hide();
    auto *errorRow = new QHBoxLayout;
    errorRow->setContentsMargins(16, 0, 16, 0);
    errorRow->addWidget(m_error);
    root->addLayout(errorRow);

    m_body = new QStackedWidget(this);
    auto *loading = new QWidget(m_body);
    auto *loadingBox = new QVBoxLayout(loading);
    auto *spinner = new LoadingSpinner(loading);
    // The same optional clock that today() uses, so a caller who supplies one controls both.
    if (m_services.clock)
        spinner->setClock(m_services.clock);
    loadingBox->addStretch();
    loadingBox->addWidget(spinner, 0, Qt::AlignCenter);
    loadingBox->addStretch();
    // Becomes page 0, which a stacked widget shows first. The list added after it is page 1, the
    // index _initializeFields switches to, so the order of these two additions matters.
    m_body->addWidget(loading);

    auto *scroll = new QScrollArea(m_body);
    scroll->setObjectName(u"receiveList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_cards = new QVBoxLayout(m_list);
    m_cards->setContentsMargins(16, 8, 16, 8);
    m_cards->setSpacing(12);
    scroll->setWidget(m_list);
    m_body->addWidget(scroll);
    root->addWidget(m_body, 1);

    auto *footer = new QWidget(this);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 8, 16, 12);
    m_confirm = new QPushButton(footer);
    m_confirm->setObjectName(u"receiveConfirm"_s);
    // The button has no text of its own, only child labels, so assistive tools get its name from
    // here.
    m_confirm->setAccessibleName(kConfirm);
    // The icon and the label side by side in the middle, whatever the direction.
    auto *face = new QHBoxLayout(m_confirm);
    face->setContentsMargins(12, 0, 12, 0);
    face->addStretch();
    QLabel *icon = MaterialIcons::label(u"check_circle"_s, Qt::white, 20, m_confirm);
    // The icon and the label lie on top of the button; this lets clicks on them go to the button
    // itself.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->addWidget(icon);
    auto *label = new QLabel(kConfirm, m_confirm);
    label->setObjectName(u"receiveConfirmLabel"_s);
    label->setStyleSheet(u"color: white; font-weight: bold; background: transparent;"_s);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->addWidget(label);
    face->addStretch();
    m_confirm->setMinimumHeight(44);
    m_confirm->setStyleSheet(u"QPushButton#receiveConfirm { background: #2E7D32; color: white; border: none;"
                             " border-radius: 8px; font-weight: bold; }"
                             " QPushButton#receiveConfirm:disabled { background: #9E9E9E; }"_s);
    connect(m_confirm, &QPushButton::clicked, this, &ReceivePurchaseOrderScreen::_receiveItems);
    footerRow->addWidget(m_confirm);
    root->addWidget(footer);

    // Has to come last: with no shop or repository the load has nothing to wait for and can finish
    // during this call, and its callback uses m_cards and m_body.
    _initializeFields();
}

// Tells coroutines that are still waiting not to touch the screen. Each holds its own share of the
// flag, so the flag outlives this object.
ReceivePurchaseOrderScreen::~ReceivePurchaseOrderScreen()
{
    *m_alive = false;
}

// The calendar day in Iraq, taken from the supplied clock or, without one, from the system clock.
QDate ReceivePurchaseOrderScreen::today() const
{
    return ShopDateUtils::todayInIraq(m_services.clock ? *m_services.clock : Clock::system()).date();
}

// Creates one quantity holder per key and adds up what remains, then starts the brand load that
// ends in building the cards.
void ReceivePurchaseOrderScreen::_initializeFields()
{
    QStringList productIds;
    for (const PurchaseOrderItem &line : std::as_const(m_order.items)) {
        const QString key = _lineKey(line);
        if (!m_quantity.contains(key))
            m_quantity.insert(key, new TextController(this));
        // Lines of one key share one field: its limit is what remains of all of them.
        m_remaining[key] += line.remainingQuantity();
        // Several variants of one product need just one read.
        if (!productIds.contains(line.productId))
            productIds.append(line.productId);
    }
    // A missing callback and a missing shop both become an empty id, which the loaders take as no
    // shop.
    const QString shopId = m_services.currentShopId ? m_services.currentShopId().value_or(QString()) : QString();
    startDetached(loadBrands(this, m_alive, m_services.products, shopId, productIds,
                             [this](const QString &productId, std::optional<QString> brand) {
                                 m_brand.insert(productId, brand);
                             },
                             [this] {
                                 // Until this point _receiveItems ignores the confirm buttons. The
                                 // cards come after the last brand because buildCard reads m_brand
                                 // once, while building.
                                 m_loading = false;
                                 buildList();
                                 m_body->setCurrentIndex(1);
                             }),
                  u"receive screen brands"_s);
}

// Reads the brand of a single product and then calls next, which must not be empty. Only m_brand
// changes, so cards already built keep their old brand label until they are rebuilt.
void ReceivePurchaseOrderScreen::_loadProductBrand(const QString &productId, std::function<void()> next)
{
    const QString shopId = m_services.currentShopId ? m_services.currentShopId().value_or(QString()) : QString();
    startDetached(loadBrands(this, m_alive, m_services.products, shopId, {productId},
                             [this](const QString &id, std::optional<QString> brand) { m_brand.insert(id, brand); },
                             std::move(next)),
                  u"receive screen brand"_s);
}

// Replaces all cards with new ones built from the screen's state. Old cards are deleted later, not
// at once, so an event still being handled by one of their widgets can finish.
void ReceivePurchaseOrderScreen::buildList()
{
    // takeAt hands the layout item to the caller, who must delete it. The widget stays a child of
    // m_list and needs its own deletion; the closing stretch is an item without a widget.
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // These collections hold plain pointers into the old cards. They are emptied before buildCard
    // fills them again, or showExpiry and the price warnings would reach deleted widgets.
    m_switches.clear();
    m_priceBoxes.clear();
    m_priceWarnings.clear();
    m_expiryLabels.clear();
    m_expiryClears.clear();
    for (const PurchaseOrderItem &line : std::as_const(m_order.items))
        m_cards->addWidget(buildCard(line));
    m_cards->addStretch();
}

void ReceivePurchaseOrderScreen::setPriceUpdate(bool on)
{
    if (on == m_priceUpdate)
        return;
    m_priceUpdate = on;
    // The holders must exist before buildList runs, since the new price boxes bind to them.
    if (on)
        _initializePriceControllers();
    // The boxes hide and show with the switch; their texts stay in their holders.
    buildList();
}

// Gives each product of the order three price holders and loads prices for those that had none
// yet.
void ReceivePurchaseOrderScreen::_initializePriceControllers()
{
    QStringList fresh;
    for (const PurchaseOrderItem &line : std::as_const(m_order.items)) {
        // Skips further lines of the same product, and also products from an earlier switch-on.
        // Turning the switch off and on therefore neither reloads prices nor overwrites typed
        // ones.
        if (m_prices.contains(line.productId))
            continue;
        m_prices.insert(line.productId, {new TextController(this), new TextController(this), new TextController(this)});
        fresh.append(line.productId);
    }
    if (!fresh.isEmpty())
        _loadExistingProductPrices(fresh);
}

// Starts the price reads and returns; each product's holders are filled when its own read ends.
void ReceivePurchaseOrderScreen::_loadExistingProductPrices(QStringList productIds)
{
    const QString shopId = m_services.currentShopId ? m_services.currentShopId().value_or(QString()) : QString();
    startDetached(loadPrices(m_alive, m_services.products, shopId, productIds,
                             [this](const QString &productId, LoadedPrices prices) {
                                 const auto holders = m_prices.value(productId);
                                 if (!holders[0])
                                     return;
                                 if (!prices.found) {
                                     // Unreadable: the line's own cost stands in for all three.
                                     for (const PurchaseOrderItem &line : std::as_const(m_order.items)) {
                                         // Lines of one product can carry different costs; the
                                         // first one in the order is used.
                                         if (line.productId == productId) {
                                             prices.retail = prices.wholesale = prices.vip =
                                                 line.costPriceInPrimaryCurrency;
                                             break;
                                         }
                                     }
                                 }
                                 // The text goes to the holders and not to the fields, so it is
                                 // kept even if the boxes have been hidden in the meantime.
                                 holders[0]->setText(plainNumber(prices.retail));
                                 holders[1]->setText(plainNumber(prices.wholesale));
                                 holders[2]->setText(plainNumber(prices.vip));
                             }),
                  u"receive screen prices"_s);
}

// Shows a message as a toast and, for an error, also in the line above the cards. A success hides
// that line, which removes an earlier refusal.
void ReceivePurchaseOrderScreen::showMessage(const QString &message, bool error)
{
    m_lastMessage = message;
    m_lastIsError = error;
    m_error->setText(message);
    m_error->setVisible(error);
    showSnackBar(this, message, error ? ToastKind::error : ToastKind::success, kMessageDuration);
}

// Marks a receipt as running. m_submitting makes _receiveItems ignore both buttons, while the
// footer button is disabled and the header button shows a spinner. Each way out of a receipt has
// to call this with false, or the screen would accept no further receipt.
void ReceivePurchaseOrderScreen::setSubmitting(bool on)
{
    m_submitting = on;
    m_confirm->setEnabled(!on);
    LoadingSpinner::showOnButton(*m_headerConfirm, on, MaterialIcons::icon(u"check_circle"_s, QColor(kGreen), 24));
}

namespace {

// Awaits the controller and reports one of three outcomes: success, a refusal with the
// controller's error, or an exception. The order and the maps are taken by value, so they stay
// valid during the wait whatever happens to the screen.
QCoro::Task<void> submit(ReceivePurchaseOrderScreen *screen, std::shared_ptr<bool> alive,
                         std::shared_ptr<PurchaseOrderController> controller, PurchaseOrder order,
                         QMap<QString, int> quantities, QMap<QString, QString> batches, QMap<QString, Timestamp> expiries,
                         std::optional<QMap<QString, QVariantMap>> prices,
                         std::function<void(bool ok, std::optional<QString> error, bool thrown)> finish)
{
    bool ok = false;
    bool thrown = false;
    try {
        ok = co_await controller->receiveItems(order, quantities, batches, expiries, prices);
    } catch (const std::exception &e) {
        qCWarning(lcReceiveScreen) << "receipt failed:" << e.what();
        thrown = true;
    }
    (void)screen;
    // If the screen was closed meanwhile, the controller's call has already ended; only the report
    // is dropped.
    if (!*alive)
        co_return;
    finish(ok, controller->state().error, thrown);
}

} // namespace

// Checks the quantities, then the prices, and only then starts the submission. The first excessive
// quantity stops the receipt, while missing retail prices are gathered so that all of them are
// marked in one press.
void ReceivePurchaseOrderScreen::_receiveItems()
{
    if (m_submitting || m_loading)
        return;
    // Ends editing in the focused field before the holders are read.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    setSubmitting(true);

    QMap<QString, int> quantities;
    QStringList keys;
    for (const PurchaseOrderItem &line : std::as_const(m_order.items)) {
        const QString key = _lineKey(line);
        // Lines of one key share a single holder, so its amount is read once and compared with the
        // sum that remains for the key.
        if (keys.contains(key))
            continue;
        keys.append(key);
        const TextController *holder = m_quantity.value(key);
        bool ok = false;
        // Text that toInt cannot read, such as a blank field, counts as 0. Such a line is left out
        // of this receipt and is not an error.
        const int entered = holder ? holder->text().trimmed().toInt(&ok) : 0;
        const int quantity = ok ? entered : 0;
        if (quantity < 1)
            continue;
        const int remaining = m_remaining.value(key);
        // With 7 remaining, 7 is accepted and 8 refuses the whole receipt, including lines that
        // were already accepted.
        if (remaining < quantity) {
            showMessage(u"الكمية المستلمة للمنتج "_s + line.productName + u" أكبر من المتبقية ("_s
                     + QString::number(remaining) + u')',
                 true);
            setSubmitting(false);
            return;
        }
        quantities.insert(key, quantity);
    }
    if (quantities.isEmpty()) {
        showMessage(kNoQuantity, true);
        setSubmitting(false);
        return;
    }

    // Stays unset while the price switch is off. With the switch on but no price entered, the
    // controller gets an empty map instead.
    std::optional<QMap<QString, QVariantMap>> prices;
    if (m_priceUpdate) {
        prices.emplace();
        bool refused = false;
        QStringList seen;
        for (const QString &key : std::as_const(keys)) {
            // Prices count only for products received now; one typed for a product without a
            // quantity is neither checked nor sent.
            if (!quantities.contains(key))
                continue;
            const QString productId = _productIdFromLineKey(key);
            // Prices belong to the product, so "p1__v1" and "p1__v2" lead to one check and one
            // entry.
            if (seen.contains(productId))
                continue;
            seen.append(productId);
            const auto holders = m_prices.value(productId);
            const double retail = priceOf(holders[0]);
            const double wholesale = priceOf(holders[1]);
            const double vip = priceOf(holders[2]);
            // Nothing entered in any of the three means the product gets no price entry, and that
            // is not an error.
            if (!(retail > 0) && !(wholesale > 0) && !(vip > 0))
                continue;
            // Wholesale or VIP without retail is refused, because retail is the value that fills
            // the other two. The loop goes on so that every product lacking it gets its warning.
            if (!(retail > 0)) {
                m_priceError.insert(productId, true);
                for (QLabel *warning : m_priceWarnings.values(productId))
                    warning->show();
                refused = true;
                continue;
            }
            // Blank or zero tiers take the retail price: retail 1000, wholesale blank and VIP 900
            // are sent as 1000, 1000 and 900.
            prices->insert(productId, {{u"retailPrice"_s, retail},
                                       {u"wholesalePrice"_s, wholesale > 0 ? wholesale : retail},
                                       {u"vipPrice"_s, vip > 0 ? vip : retail}});
        }
        if (refused) {
            showMessage(kNeedRetail, true);
            setSubmitting(false);
            return;
        }
    }

    QMap<QString, QString> batches;
    QMap<QString, Timestamp> expiries;
    // Asked again at this point, so if tracking has been turned off since the cards were built,
    // dates and batches already entered are not sent.
    if (m_services.expiryTracking && m_services.expiryTracking()) {
        // Goes through the accepted quantities, so a date or batch on a line that is not received
        // now stays behind.
        for (auto it = quantities.cbegin(); it != quantities.cend(); ++it) {
            // The picked day is sent as the moment it starts in Iraq, which keeps it independent
            // of the computer's time zone.
            if (const std::optional<QDate> date = m_expiry.value(it.key()))
                expiries.insert(it.key(), Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(*date)));
            // The holder is missing if the batch field was never built for this key; blank text is
            // treated the same way and sends no batch.
            if (const TextController *batch = m_batch.value(it.key()); batch && !batch->text().trimmed().isEmpty())
                batches.insert(it.key(), batch->text().trimmed());
        }
    }

    // The method can return while the receipt is still running. The submitting state lasts until
    // this callback, which is skipped if the screen is gone.
    startDetached(submit(this, m_alive, m_services.controller, m_order, quantities, batches, expiries, prices,
                         [this](bool ok, std::optional<QString> error, bool thrown) {
                             setSubmitting(false);
                             if (ok) {
                                 showMessage(kDone, false);
                                 // Emitted last, so nothing here uses the screen after a slot may
                                 // have closed it.
                                 Q_EMIT finished(true);
                             } else if (thrown) {
                                 // The exception's own text goes to the log, and the user sees the
                                 // general failure message. A refusal shows the controller's error
                                 // when it gives one.
                                 showMessage(kFailed, true);
                             } else {
                                 showMessage(error.value_or(kFailed), true);
                             }
                         }),
                  u"receive screen submit"_s);
}

} // namespace norvale
