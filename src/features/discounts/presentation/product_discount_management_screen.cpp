/*
 * Shows a shop's products as a tickable list and applies or removes a discount on the ticked ones.
 * A change of shop runs followShop(), which opens that shop's product stream; each list it
 * delivers goes through showProducts() to redrawList(). The ticked ids in m_selectedProductIds are
 * the truth about the selection, and rows, badge and apply button are drawn from them, so a
 * selection outlives a search or a new list. The apply button opens the dialog, whose request runs
 * through the coroutine _applyDiscount(). On success the selection is cleared; on failure it stays
 * for another try.
 */
#include "features/discounts/presentation/product_discount_management_screen.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "features/discounts/application/product_discount_service.h"
#include "features/discounts/presentation/discount_feature_gate.h"
#include "features/pos/application/current_shop_id.h"
#include "features/products/data/product_repository.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/error_mapper.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcProductDiscounts, "norvale.discounts.products")

namespace norvale {

namespace {

const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kSelectedTint(0xFF, 0xF3, 0xE0);
// Each row carries its product id under this role, empty when the product has none. The tick
// handler and setSelected() find the product through it, not through the row number, which changes
// with the search.
constexpr int kIdRole = Qt::UserRole + 1;

// Returns the page and hands its label back through the reference parameter, so the caller can
// change the text later without searching the page for it.
QWidget *centredText(const QString &text, QLabel *&label, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    label = new QLabel(text, page);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(u"font-size:16px; color:#616161;"_s);
    column->addStretch();
    column->addWidget(label);
    column->addStretch();
    return page;
}

// Rounds to the nearest whole number, halves away from zero: 12.5 reads as 13. This is for display
// only; the request sent to the service keeps its decimals.
QString wholePercent(double percentage)
{
    return QString::number(std::llround(percentage));
}

// The current discount is added only when the product is on sale and has a percentage; the second
// test also guards the dereference of the optional.
QString rowText(const Product &product)
{
    QString second = number_text::fixed(product.retailPriceIqd(), 0) + u" د.ع"_s;
    if (product.isOnSale && product.discountPercentage)
        second += u"    خصم حالي: "_s + wholePercent(*product.discountPercentage) + u"%"_s;
    return product.name + u'\n' + second;
}

} // namespace

// Wires the other constructor from the container. The shop id is passed as a function, not a
// value, so each call reads the id current at that moment.
ProductDiscountManagementScreen::ProductDiscountManagementScreen(ProviderContainer &container, QWidget *parent)
    : ProductDiscountManagementScreen(
          container.read(productDiscountServiceProvider),
          [repository = container.read(productRepositoryProvider)](const QString &shopId) {
              return repository->getProductsStream(shopId);
          },
          container.read(currentShopSourceProvider),
          [shopId = container.read(currentShopIdProvider)] { return shopId->value(); }, parent)
{
}

ProductDiscountManagementScreen::ProductDiscountManagementScreen(std::shared_ptr<ProductDiscountService> service,
                                                                 StreamOpener openStream,
                                                                 std::shared_ptr<CurrentShopSource> shop,
                                                                 ShopIdSource shopId, QWidget *parent)
    : QWidget(parent), m_service(std::move(service)), m_openStream(std::move(openStream)), m_shop(std::move(shop)),
      m_shopId(std::move(shopId))
{
    setObjectName(u"productDiscountManagementScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    build();
    if (m_shop)
        connect(m_shop.get(), &CurrentShopSource::shopStateChanged, this, &ProductDiscountManagementScreen::followShop);
    // The connection above reports only later changes, so the first shop is picked up by this
    // direct call. It must follow build(), because followShop() uses the page stack, the message
    // label and the spinner.
    followShop();
}

ProductDiscountManagementScreen::~ProductDiscountManagementScreen() = default;

void ProductDiscountManagementScreen::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto *content = new QWidget(this);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    m_badge = new QLabel(content);
    m_badge->setObjectName(u"selectionBadge"_s);
    m_badge->setStyleSheet(u"background:white; color:#E65100; border-radius:10px; padding:2px 8px; font-weight:bold;"_s);
    m_badge->hide();
    TavoControlPanel::Settings header;
    header.title = kTitle;
    header.icon = u"local_offer"_s;
    header.background = kOrange;
    header.actions = {m_badge};
    contentColumn->addWidget(new TavoControlPanel(header, content));

    // Holds four pages, one visible at a time: spinner, message, empty state and list. The message
    // page serves both a missing shop and a stream error, with its text set just before it is
    // shown.
    m_body = new QStackedWidget(content);
    m_spinner = new LoadingSpinner(m_body);
    m_body->addWidget(m_spinner);
    m_messagePage = centredText(QString(), m_message, m_body);
    m_body->addWidget(m_messagePage);
    m_emptyPage = new FriendlyEmptyState({u"📦"_s, u"ما في منتجات"_s, u"أضف منتجات أولاً عشان تقدر تطبق خصومات"_s, {}, {}, false},
                                         m_body);
    m_body->addWidget(m_emptyPage);

    m_listPage = new QWidget(m_body);
    auto *listColumn = new QVBoxLayout(m_listPage);
    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit(m_listPage);
    m_search->setObjectName(u"productSearchField"_s);
    m_search->setPlaceholderText(u"بحث عن منتج..."_s);
    m_search->addAction(MaterialIcons::icon(u"search"_s, QColor(0x75, 0x75, 0x75), 20), QLineEdit::LeadingPosition);
    m_clearSearch = new QToolButton(m_listPage);
    m_clearSearch->setObjectName(u"clearSearchButton"_s);
    m_clearSearch->setIcon(MaterialIcons::icon(u"clear"_s, QColor(0x75, 0x75, 0x75), 20));
    m_clearSearch->setToolTip(u"مسح"_s);
    m_clearSearch->hide();
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_clearSearch);
    listColumn->addLayout(searchRow);
    auto *selectionRow = new QHBoxLayout;
    m_selectAll = new QPushButton(u"تحديد الكل"_s, m_listPage);
    m_selectAll->setObjectName(u"selectAllButton"_s);
    m_clearSelection = new QPushButton(u"إلغاء التحديد"_s, m_listPage);
    m_clearSelection->setObjectName(u"clearSelectionButton"_s);
    selectionRow->addWidget(m_selectAll);
    selectionRow->addWidget(m_clearSelection);
    selectionRow->addStretch();
    listColumn->addLayout(selectionRow);
    m_list = new QListWidget(m_listPage);
    m_list->setObjectName(u"discountProductList"_s);
    m_list->setIconSize(QSize(50, 50));
    m_list->setSpacing(2);
    // The list and the no-results label have the same stretch and redrawList() shows one of the
    // two, so the label takes over the list's space.
    listColumn->addWidget(m_list, 1);
    m_noResults = new QLabel(kNoResults, m_listPage);
    m_noResults->setAlignment(Qt::AlignCenter);
    m_noResults->hide();
    listColumn->addWidget(m_noResults, 1);
    m_apply = new QPushButton(MaterialIcons::icon(u"local_offer"_s, Qt::white, 20), QString(), m_listPage);
    m_apply->setObjectName(u"applyDiscountButton"_s);
    m_apply->setStyleSheet(u"QPushButton { background:#FF9800; color:white; padding:10px 20px; border-radius:20px;"
                           " font-weight:bold; }"_s);
    m_apply->hide();
    listColumn->addWidget(m_apply, 0, Qt::AlignLeft);
    m_body->addWidget(m_listPage);
    contentColumn->addWidget(m_body, 1);

    // The header and the pages all sit inside the content handed to the gate, and the gate is the
    // only widget in the screen's own layout.
    m_gate = discountManagementGate(m_shop.get(), content, kTitle, u"local_offer"_s, this);
    column->addWidget(m_gate);

    // The query is kept as typed, blanks included. The clear button only empties the field and so
    // comes through here too. Redrawing leaves the selection alone: ticked products that the
    // search hides stay ticked.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_searchQuery = text;
        m_clearSearch->setVisible(!text.isEmpty());
        redrawList();
    });
    connect(m_clearSearch, &QToolButton::clicked, this, [this] { m_search->clear(); });
    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        // Exactly the products the search shows: earlier selections it hides are dropped.
        m_selectedProductIds.clear();
        if (m_products) {
            for (const Product &product : std::as_const(*m_products)) {
                // For example, with A and B ticked and a search showing B and C, the result is B
                // and C. Products without an id are passed over, and a repeated id is added once
                // so that the count stays right.
                if (product.id && !product.id->isEmpty() && matches(product) && !m_selectedProductIds.contains(*product.id))
                    m_selectedProductIds.append(*product.id);
            }
        }
        redrawList();
    });
    connect(m_clearSelection, &QPushButton::clicked, this, [this] {
        m_selectedProductIds.clear();
        redrawList();
    });
    // itemChanged fires for a change to a row's font, background or data as well as for a tick.
    // Code that edits rows therefore blocks the list's signals first, leaving this handler to the
    // user's ticks.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        const QString id = item->data(kIdRole).toString();
        if (!id.isEmpty())
            setSelected(id, item->checkState() == Qt::Checked);
    });
    connect(m_apply, &QPushButton::clicked, this, &ProductDiscountManagementScreen::openDiscountDialog);
}

QWidget *ProductDiscountManagementScreen::currentBody() const
{
    return m_body->currentWidget();
}

// Opens a stream only when none is held for this shop, and records the shop id beside it so that
// followShop() can tell whether the shop really changed.
std::shared_ptr<ListDeltaStream<Product>> ProductDiscountManagementScreen::_getStream(const QString &shopId)
{
    if (m_productsStream && m_streamShopId == shopId)
        return m_productsStream;
    m_productsStream = m_openStream(shopId);
    m_streamShopId = shopId;
    return m_productsStream;
}

// Brings the screen in line with the current shop. A missing or empty id cancels the subscription
// and drops the stream and its products.
void ProductDiscountManagementScreen::followShop()
{
    const std::optional<QString> shopId = m_shopId ? m_shopId() : std::nullopt;
    if (!shopId || shopId->isEmpty()) {
        m_subscription.cancel();
        m_productsStream.reset();
        m_streamShopId.reset();
        m_products.reset();
        m_message->setText(kNoShop);
        m_body->setCurrentWidget(m_messagePage);
        return;
    }
    // A shop signal that leaves the id unchanged ends here, which keeps the ticks, the list and
    // the running subscription.
    if (m_productsStream && m_streamShopId == *shopId)
        return;
    // Product ids belong to the shop left behind, so the ticks go before the new shop's products
    // arrive.
    m_selectedProductIds.clear();
    m_products.reset();
    m_body->setCurrentWidget(m_spinner);
    std::shared_ptr<ListDeltaStream<Product>> stream = _getStream(*shopId);
    m_subscription = stream->listen(
        this, [this](const QList<Product> &products) { showProducts(products); },
        [this](std::exception_ptr error) { showError(error); });
    // A stream that already holds a list is drawn at once, so the spinner does not wait for its
    // next delivery.
    if (stream->latest())
        showProducts(*stream->latest());
}

// Keeps a copy of the list, since searching and selecting all work on it later without asking the
// stream. An empty list gets its own page, apart from a search that finds nothing.
void ProductDiscountManagementScreen::showProducts(const QList<Product> &products)
{
    m_products = products;
    if (products.isEmpty()) {
        m_body->setCurrentWidget(m_emptyPage);
        refreshSelectionViews();
        return;
    }
    m_body->setCurrentWidget(m_listPage);
    redrawList();
}

// Leaves the last products and the ticks in place; a later list from the stream replaces the
// message through showProducts().
void ProductDiscountManagementScreen::showError(std::exception_ptr error)
{
    m_message->setText(ErrorMapper::getFriendlyMessage(error));
    m_body->setCurrentWidget(m_messagePage);
}

// Search rule shared by the list and by select all, so that both cover the same products. With the
// query "ABC", the name "abc tea" matches but the barcode "abc1" does not.
bool ProductDiscountManagementScreen::matches(const Product &product) const
{
    if (m_searchQuery.isEmpty())
        return true;
    // A name matches in any letter case; a barcode only as typed.
    if (product.name.toLower().contains(m_searchQuery.toLower()))
        return true;
    return product.barcode && product.barcode->contains(m_searchQuery);
}

void ProductDiscountManagementScreen::redrawList()
{
    // Without the block, storing the id on a new row would fire itemChanged before its tick is
    // set. The handler would read it as unticked, and setSelected() would drop the id from the
    // selection being drawn.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    int shown = 0;
    if (m_products) {
        for (const Product &product : std::as_const(*m_products)) {
            if (!matches(product))
                continue;
            // Passing the list as parent already appends the row, so there is no separate add
            // call.
            auto *item = new QListWidgetItem(rowText(product), m_list);
            item->setIcon(MaterialIcons::icon(u"shopping_bag"_s, QColor(0xBD, 0xBD, 0xBD), 50));
            const QString id = product.id.value_or(QString());
            item->setData(kIdRole, id);
            // A product without an id can't be ticked.
            Qt::ItemFlags flags = Qt::ItemIsEnabled;
            if (!id.isEmpty())
                flags |= Qt::ItemIsUserCheckable;
            item->setFlags(flags);
            const bool selected = !id.isEmpty() && m_selectedProductIds.contains(id);
            item->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
            QFont font = item->font();
            font.setBold(selected);
            item->setFont(font);
            if (selected)
                item->setBackground(kSelectedTint);
            ++shown;
        }
    }
    // A product list without entries has its own page, so on this page zero rows mean that the
    // search matched nothing.
    m_list->setVisible(shown > 0);
    m_noResults->setVisible(shown == 0);
    refreshSelectionViews();
}

// Records one tick and updates the matching rows in place. Rebuilding the list here would delete
// the very item whose itemChanged signal is still being handled. A call that changes nothing
// returns early, and an id hidden by the search is still recorded although no row is found for it.
void ProductDiscountManagementScreen::setSelected(const QString &productId, bool selected)
{
    if (productId.isEmpty())
        return;
    const bool held = m_selectedProductIds.contains(productId);
    if (selected && !held)
        m_selectedProductIds.append(productId);
    else if (!selected && held)
        m_selectedProductIds.removeAll(productId);
    else
        return;
    const QSignalBlocker quiet(m_list);
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (item->data(kIdRole).toString() != productId)
            continue;
        item->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
        QFont font = item->font();
        font.setBold(selected);
        item->setFont(font);
        // An empty brush removes the tint and gives the row back its normal background.
        item->setBackground(selected ? QBrush(kSelectedTint) : QBrush());
    }
    refreshSelectionViews();
}

// Must run after each change to the selection. The count includes ticked products that the search
// hides: with three ticked and one visible, both texts still say 3, and the discount goes to all
// three.
void ProductDiscountManagementScreen::refreshSelectionViews()
{
    const int count = static_cast<int>(m_selectedProductIds.size());
    m_badge->setText(QString::number(count) + u" محدد"_s);
    m_badge->setVisible(count > 0);
    m_apply->setText(u"تطبيق خصم ("_s + QString::number(count) + u")"_s);
    m_apply->setVisible(count > 0);
}

void ProductDiscountManagementScreen::openDiscountDialog()
{
    // Nothing opens without a selection, while an earlier discount is still being written, or
    // while a dialog is already up.
    if (m_selectedProductIds.isEmpty() || m_applying || m_dialog)
        return;
    QPointer<ProductDiscountManagementScreen> self(this);
    // The screen is both the dialog's parent and the place for its error messages.
    m_dialog = new ProductDiscountDialog(
        static_cast<int>(m_selectedProductIds.size()),
        [self](const ProductDiscountRequest &request) {
            if (!self)
                return;
            // The shop id is read when the request arrives, not when the dialog opened, so a shop
            // that has gone away meanwhile is reported instead of written to.
            const std::optional<QString> shopId = self->m_shopId ? self->m_shopId() : std::nullopt;
            if (!shopId) {
                showSnackBar(self, kNoShop, ToastKind::error, std::chrono::milliseconds(4000));
                return;
            }
            startDetached(self->_applyDiscount(*shopId, request), u"apply a product discount"_s);
        },
        this, this);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->open();
}

// Takes its parameters by value because it outlives its caller: the callback's local id and the
// dialog's request may be gone by the time the write finishes.
QCoro::Task<void> ProductDiscountManagementScreen::_applyDiscount(QString shopId, ProductDiscountRequest request)
{
    // A second press while the first application is written does nothing.
    if (m_applying)
        co_return;
    if (m_dialog)
        m_dialog->close();
    QPointer<ProductDiscountManagementScreen> self(this);
    m_applying = true;
    // A copy of the selection, since the user can go on ticking rows during the write. The ids
    // sent and the count in the messages both come from it.
    const QStringList ids = m_selectedProductIds;
    const int count = static_cast<int>(ids.size());
    ProductDiscountChange change{request.percentage, request.reason, request.onlineOnly};
    std::optional<QString> failure;
    try {
        co_await m_service->applyDiscount(shopId, ids, change);
    } catch (const AppError &e) {
        qCWarning(lcProductDiscounts) << "discount on" << count << "products not applied:" << e.what();
        // Only the service's not-allowed message is shown as it is; other errors appear as the
        // generic text, with the detail kept in the log. The handlers just note the failure,
        // because the screen may be gone by now.
        failure = e.message() == ProductDiscountService::kNotAllowed ? e.message() : kGenericFailure;
    } catch (const std::exception &e) {
        qCWarning(lcProductDiscounts) << "discount on" << count << "products not applied:" << e.what();
        failure = kGenericFailure;
    }
    // The screen can be destroyed while the write is awaited, so no member may be touched between
    // the await and this check.
    if (!self)
        co_return;
    // Reset before the outcome is examined, so a failed write also lets the dialog open again.
    m_applying = false;
    if (failure) {
        showSnackBar(this, *failure, ToastKind::error, std::chrono::milliseconds(4000));
        co_return;
    }
    // Only a successful write empties the selection; the redraw then unticks the rows and hides
    // the badge and the apply button.
    m_selectedProductIds.clear();
    redrawList();
    QString message;
    // The presence of a percentage decides the wording: 20 on 4 products reports 20% on 4, and an
    // absent one reports a removal from 4.
    if (request.percentage)
        message = u"✅ انطبّق خصم "_s + wholePercent(*request.percentage) + u"% على "_s + QString::number(count) + u" منتج"_s;
    else
        message = u"✅ انلغى الخصم من "_s + QString::number(count) + u" منتج"_s;
    showSnackBar(this, message, ToastKind::success, std::chrono::milliseconds(3000));
}

} // namespace norvale
