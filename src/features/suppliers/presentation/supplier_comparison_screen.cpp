/*
 * Compares the suppliers a product was bought from, behind a guard for owners and managers.
 * Building the guarded page starts a read: the stored orders naming the product are grouped by
 * supplier, each group becomes a SupplierProductInfo, and the result is sorted into
 * m_supplierInfos. showList then picks the loading, empty or list page from m_isLoading and that
 * list. Sorting reuses the figures in memory. The read is a coroutine that may outlast the screen,
 * so it checks m_alive before touching members after a wait.
 */
#include "features/suppliers/presentation/supplier_comparison_screen.h"

#include "core/base/async.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/features/role_guard.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/unified_loading.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSupplierComparison, "norvale.suppliers.comparison")

namespace norvale {

namespace {

// Best price is green and mean price orange in both the summary and the cards. Quantity is not
// consistent in this way: pink in the summary, blue on a card.
const QColor kGreen(0x2E7D32);
const QColor kOrange(0xE65100);
const QColor kBlue(0x1565C0);
const QColor kPink(0xAD1457);

// Formats a colour for a style sheet with alpha from 0 to 255: kBlue with 26 gives
// "rgba(21,101,192,26)", a tint of about a tenth.
QString rgba(const QColor &c, int alpha)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// Rounds to the nearest whole number, halves away from zero: 1250.5 becomes "1251". Money and
// quantities both pass through here, so fractions are not shown.
QString whole(double value)
{
    return QString::number(std::llround(value));
}

} // namespace

SupplierComparisonScreen::SupplierComparisonScreen(SupplierScreensServices services, Product product, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_product(std::move(product))
{
    setObjectName(u"SupplierComparisonScreen"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The guard is given the members, since the constructor's parameters have been moved from by
    // now. It receives the page as a builder function, so the read belongs to building the page
    // rather than to this constructor.
    m_guard = new RoleGuard(m_services.employee, m_services.account, m_services.shop,
                            {EmployeeRole::owner, EmployeeRole::manager},
                            [this](QWidget *p) { return _buildSupplierComparisonScreen(p); }, this);
    connect(m_guard, &RoleGuard::backRequested, this, [this] { leaveSupplierPage(this); });
    layout->addWidget(m_guard);
}

// Coroutines still waiting hold their own copy of the shared flag; clearing it here tells them
// that the members are gone.
SupplierComparisonScreen::~SupplierComparisonScreen()
{
    *m_alive = false;
}

QString SupplierComparisonScreen::moneyText(double amount)
{
    return whole(amount) + u" د.ع"_s;
}

QString SupplierComparisonScreen::quantityText(double quantity) const
{
    return whole(quantity) + u" "_s + SupplierComparison::stockUnitLabel(m_product);
}

// Builds the title bar and the three-page stack, then starts the read. Each call builds a new page
// and reads again, and the member pointers then refer to the latest widgets.
QWidget *SupplierComparisonScreen::_buildSupplierComparisonScreen(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget *back = TavoControlPanel::actionButton(u"arrow_forward"_s, u"رجوع"_s, [this] { leaveSupplierPage(this); });
    back->setObjectName(u"supplierComparisonBack"_s);
    auto *sort = new QToolButton(page);
    sort->setObjectName(u"supplierComparisonSort"_s);
    sort->setIcon(MaterialIcons::icon(u"sort"_s, Qt::white, 22));
    sort->setToolTip(u"ترتيب"_s);
    sort->setAutoRaise(true);
    sort->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(sort);
    const std::pair<QString, QString> entries[] = {{u"ترتيب حسب السعر"_s, SupplierComparison::kByPrice},
                                                   {u"ترتيب حسب آخر شراء"_s, SupplierComparison::kByLastPurchase},
                                                   {u"ترتيب حسب الكمية"_s, SupplierComparison::kByQuantity}};
    // The key is captured by copy because the entries array ends with this function while the menu
    // actions live on.
    for (const auto &[label, key] : entries)
        menu->addAction(label, this, [this, key] { sortBy(key); });
    sort->setMenu(menu);
    m_sort = sort;
    TavoControlPanel::Settings header;
    header.title = kTitle;
    header.subtitle = m_product.name;
    header.icon = u"compare_arrows"_s;
    header.leading = back;
    header.actions = {sort};
    auto *bar = new TavoControlPanel(header, page);
    // The product's name under the title, white on the bar's blue to read at any size.
    if (QLabel *subtitle = bar->subtitleLabel())
        subtitle->setStyleSheet(u"QLabel { color: white; }"_s);
    layout->addWidget(bar);

    m_body = new QStackedWidget(page);
    m_loading = new UnifiedLoading(m_body);
    m_body->addWidget(m_loading);
    m_empty = _buildEmptyState(m_body);
    m_body->addWidget(m_empty);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(u"supplierComparisonScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_body->addWidget(m_scroll);
    layout->addWidget(m_body, 1);
    // If the page is deleted while the screen lives, a read may still finish. With these pointers
    // cleared, showList and shownTexts see a null m_body and return before using deleted widgets.
    connect(page, &QObject::destroyed, this, [this] {
        m_body = nullptr;
        m_scroll = nullptr;
        m_loading = m_empty = nullptr;
    });
    // Comes last because it calls showList at once, which needs the stack and its loading page in
    // place.
    _loadSupplierComparison();
    return page;
}

void SupplierComparisonScreen::_loadSupplierComparison()
{
    m_isLoading = true;
    showList();
    const std::optional<QString> shopId = m_services.shopId();
    // With no shop the load ends here and loaded is still emitted, so a listener hears an end in
    // this case too. That happens during the call itself, before the page has been returned.
    if (!shopId) {
        m_isLoading = false;
        showList();
        Q_EMIT loaded();
        return;
    }
    startDetached(load(*shopId), u"supplier comparison"_s);
}

// Reads, sorts and shows the comparison. A failure is logged and leaves m_supplierInfos as it was,
// so a failed first read ends on the empty page; loading is ended and loaded emitted either way,
// provided the screen still exists.
QCoro::Task<void> SupplierComparisonScreen::load(QString shopId)
{
    // A copy of the pointer, taken while the screen surely exists, keeps the flag readable after
    // the screen is destroyed.
    std::shared_ptr<bool> alive = m_alive;
    try {
        QCoro::Task<QList<SupplierProductInfo>> fetching = _fetchSupplierProductInfo(shopId);
        QList<SupplierProductInfo> infos = co_await std::move(fetching);
        if (!*alive)
            co_return;
        m_supplierInfos = std::move(infos);
        _sortSupplierInfo();
    } catch (const std::exception &e) {
        qCWarning(lcSupplierComparison) << "the comparison could not be read:" << e.what();
    }
    // Checked again because an exception skips the check inside the try block, and the screen may
    // have gone during that wait as well.
    if (!*alive)
        co_return;
    m_isLoading = false;
    showList();
    Q_EMIT loaded();
}

// Turns the product's stored orders into one entry per supplier that can be found. Without an
// order or supplier repository the result is empty. The order of the result is that of the groups;
// load sorts it afterwards.
QCoro::Task<QList<SupplierProductInfo>> SupplierComparisonScreen::_fetchSupplierProductInfo(QString shopId)
{
    QList<SupplierProductInfo> result;
    if (!m_services.orders || !m_services.suppliers)
        co_return result;
    // Only the orders naming the product are read: a year of orders holds a product's few.
    const QString productId = m_product.id.value_or(QString());
    const QList<PurchaseOrder> orders = m_services.orders->storedOrdersWithProduct(shopId, productId);
    const auto groups = SupplierComparison::ordersBySupplier(orders, productId);
    // The repository and the product are copied to locals so that the loop, which resumes after
    // each wait, reads no members of a screen that may be gone. The shop id is already a by-value
    // parameter.
    std::shared_ptr<SupplierRepository> suppliers = m_services.suppliers;
    const Product product = m_product;
    for (const auto &[supplierId, group] : groups) {
        std::optional<Supplier> supplier;
        // Caught per supplier, so one failed lookup costs only that supplier's card and the rest
        // are still compared. A group with an empty supplier id is not looked up and gives no
        // card.
        try {
            if (!supplierId.isEmpty())
                supplier = co_await suppliers->getSupplier(shopId, supplierId);
        } catch (const std::exception &e) {
            qCWarning(lcSupplierComparison) << "supplier" << supplierId << "could not be read:" << e.what();
        }
        // A supplier not stored here contributes no card.
        if (supplier)
            result.append(SupplierComparison::calculate(*supplier, group, product));
    }
    co_return result;
}

void SupplierComparisonScreen::_sortSupplierInfo()
{
    SupplierComparison::sort(m_supplierInfos, m_sortBy);
}

// Sorts what is already loaded, without a new read. A key chosen during loading is kept in
// m_sortBy and used by load when the entries arrive; until then showList stays on the loading
// page.
void SupplierComparisonScreen::sortBy(const QString &key)
{
    m_sortBy = key;
    _sortSupplierInfo();
    showList();
}

// Loading is tested before emptiness, because the list is also empty before the first read ends
// and would otherwise show the empty page too early.
void SupplierComparisonScreen::showList()
{
    if (!m_body)
        return;
    if (m_isLoading) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (m_supplierInfos.isEmpty()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    // The list is built anew on every call. The scroll area deletes its previous widget when given
    // another, so old cards do not pile up, and pointers to them must not be kept.
    m_scroll->setWidget(_buildSupplierComparisonList(m_scroll));
    m_body->setCurrentWidget(m_scroll);
}

// The summary comes first, then the cards in the current order of m_supplierInfos. The closing
// stretch takes up spare height, so a few cards keep their natural size at the top.
QWidget *SupplierComparisonScreen::_buildSupplierComparisonList(QWidget *parent)
{
    auto *content = new QWidget(parent);
    content->setObjectName(u"supplierComparisonList"_s);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(_buildSummaryStats(content));
    for (const SupplierProductInfo &info : std::as_const(m_supplierInfos))
        layout->addWidget(_buildSupplierComparisonCard(info, content));
    layout->addStretch();
    return content;
}

QWidget *SupplierComparisonScreen::_buildSummaryStats(QWidget *parent)
{
    const SupplierComparison::Summary summary = SupplierComparison::Summary::of(m_supplierInfos);
    auto *box = new QFrame(parent);
    box->setObjectName(u"supplierComparisonSummary"_s);
    // The rule names the object because QLabel is itself a QFrame: a plain QFrame rule would draw
    // the border around labels too. The name here must stay equal to the objectName above, or the
    // box loses its style.
    box->setStyleSheet(u"QFrame#supplierComparisonSummary { background: palette(base); border: 1px solid palette(mid); border-radius: 12px; }"_s);
    auto *layout = new QVBoxLayout(box);
    auto *title = new QLabel(u"إحصائيات المقارنة"_s, box);
    title->setProperty("kitRole", u"sectionTitle"_s);
    title->setStyleSheet(u"QLabel { border: none; }"_s);
    layout->addWidget(title);
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    grid->addWidget(_buildStatCard(u"عدد الموردين"_s, QString::number(summary.count), u"groups"_s, kBlue, box), 0, 0);
    grid->addWidget(_buildStatCard(u"متوسط السعر"_s, moneyText(summary.meanPrice), u"analytics"_s, kOrange, box), 0, 1);
    grid->addWidget(_buildStatCard(u"أفضل سعر"_s, moneyText(summary.bestPrice), u"trending_down"_s, kGreen, box), 1, 0);
    grid->addWidget(_buildStatCard(u"إجمالي الكمية"_s, quantityText(summary.totalQuantity), u"inventory"_s, kPink, box), 1, 1);
    layout->addLayout(grid);
    return box;
}

QWidget *SupplierComparisonScreen::_buildStatCard(const QString &label, const QString &value, const QString &icon,
                                                  const QColor &colour, QWidget *parent)
{
    auto *tile = new QFrame(parent);
    tile->setObjectName(u"supplierComparisonStat"_s);
    // The label and value are also stored as properties, so a tile's content can be read from the
    // tile itself without searching its child labels.
    tile->setProperty("caption", label);
    tile->setProperty("value", value);
    tile->setStyleSheet(u"QFrame#supplierComparisonStat { background: %1; border-radius: 10px; border: none; }"
                        u"QFrame#supplierComparisonStat QLabel { border: none; background: transparent; }"_s.arg(
                            rgba(colour, 26)));
    auto *layout = new QVBoxLayout(tile);
    auto *glyph = new QLabel(tile);
    glyph->setPixmap(MaterialIcons::icon(icon, colour, 22).pixmap(22, 22));
    layout->addWidget(glyph, 0, Qt::AlignHCenter);
    auto *text = new QLabel(value, tile);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    // Darkened by 1.25 so the text stands out from its own tint: kOrange's brightness of 230 drops
    // to 184.
    text->setStyleSheet(u"QLabel { color: %1; }"_s.arg(colour.darker(125).name()));
    layout->addWidget(text, 0, Qt::AlignHCenter);
    auto *caption = new QLabel(label, tile);
    caption->setStyleSheet(u"QLabel { color: #424242; }"_s);
    layout->addWidget(caption, 0, Qt::AlignHCenter);
    return tile;
}

// Builds one supplier's card: name and optional phone, four figures, then the last purchase and
// debt when there are any. A recommended supplier gets a thicker green border and a badge, both
// from isRecommended, which is only read here.
QWidget *SupplierComparisonScreen::_buildSupplierComparisonCard(const SupplierProductInfo &info, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(u"supplierComparisonCard"_s);
    // A supplier without an id gives an empty string, so the property is present on every card.
    box->setProperty("supplierId", info.supplier.id.value_or(QString()));
    box->setProperty("recommended", info.isRecommended);
    box->setStyleSheet(u"QFrame#supplierComparisonCard { background: palette(base); border: %1 solid %2; border-radius: 12px; }"
                       u"QFrame#supplierComparisonCard QLabel { border: none; }"_s.arg(
                           info.isRecommended ? u"2px"_s : u"1px"_s,
                           info.isRecommended ? kGreen.name() : u"palette(mid)"_s));
    auto *layout = new QVBoxLayout(box);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(box);
    icon->setPixmap(MaterialIcons::icon(u"business"_s, kOrange, 26).pixmap(26, 26));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    auto *name = new QLabel(info.supplier.name, box);
    name->setObjectName(u"supplierComparisonName"_s);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setWordWrap(true);
    names->addWidget(name);
    // Both a missing and an empty number are tested, so neither leaves a blank line under the
    // name.
    if (info.supplier.phoneNumber && !info.supplier.phoneNumber->isEmpty()) {
        auto *phone = new QLabel(*info.supplier.phoneNumber, box);
        phone->setStyleSheet(u"QLabel { color: #555555; }"_s);
        names->addWidget(phone);
    }
    head->addLayout(names, 1);
    if (info.isRecommended) {
        auto *badge = new QLabel(u"★ موصى به"_s, box);
        badge->setObjectName(u"supplierComparisonBadge"_s);
        badge->setStyleSheet(u"QLabel { background: #2E7D32; color: white; border-radius: 10px; padding: 2px 10px; font-weight: bold; }"_s);
        head->addWidget(badge, 0, Qt::AlignTop);
    }
    layout->addLayout(head);
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    grid->addWidget(_buildInfoItem(u"أفضل سعر"_s, moneyText(info.bestPrice), u"trending_down"_s, kGreen, box), 0, 0);
    grid->addWidget(_buildInfoItem(u"متوسط السعر"_s, moneyText(info.averagePrice), u"analytics"_s, kOrange, box), 0, 1);
    grid->addWidget(_buildInfoItem(u"إجمالي الكمية"_s, quantityText(info.totalQuantity), u"inventory"_s, kBlue, box), 1, 0);
    grid->addWidget(_buildInfoItem(u"عدد المشتريات"_s, QString::number(info.purchaseCount), u"receipt"_s, kPink, box), 1, 1);
    layout->addLayout(grid);
    if (info.lastPurchaseDate) {
        auto *last = new QLabel(u"آخر شراء: "_s + SupplierComparison::formatDate(*info.lastPurchaseDate), box);
        last->setObjectName(u"supplierComparisonLast"_s);
        last->setStyleSheet(u"QLabel { color: #424242; }"_s);
        layout->addWidget(last);
    }
    // Only a positive balance adds the line; zero or a negative amount leaves it out.
    if (info.supplier.debtInPrimaryCurrency > 0) {
        auto *debt = new QLabel(u"الدين الحالي: "_s + whole(info.supplier.debtInPrimaryCurrency) + u" د.ع"_s, box);
        debt->setObjectName(u"supplierComparisonDebt"_s);
        debt->setStyleSheet(u"QLabel { color: #AD1457; font-weight: bold; }"_s);
        layout->addWidget(debt);
    }
    return box;
}

// The card's counterpart of _buildStatCard, with the icon beside the text rather than above it.
// Labels are made transparent one by one so the tile's tint shows behind them.
QWidget *SupplierComparisonScreen::_buildInfoItem(const QString &label, const QString &value, const QString &icon,
                                                  const QColor &colour, QWidget *parent)
{
    auto *tile = new QFrame(parent);
    tile->setObjectName(u"supplierComparisonItem"_s);
    tile->setProperty("caption", label);
    tile->setProperty("value", value);
    tile->setStyleSheet(u"QFrame#supplierComparisonItem { background: %1; border-radius: 8px; border: none; }"_s.arg(rgba(colour, 22)));
    auto *layout = new QHBoxLayout(tile);
    auto *glyph = new QLabel(tile);
    glyph->setPixmap(MaterialIcons::icon(icon, colour, 18).pixmap(18, 18));
    layout->addWidget(glyph);
    auto *column = new QVBoxLayout;
    auto *caption = new QLabel(label, tile);
    caption->setStyleSheet(u"QLabel { color: #424242; background: transparent; }"_s);
    column->addWidget(caption);
    auto *text = new QLabel(value, tile);
    text->setStyleSheet(u"QLabel { color: %1; font-weight: bold; background: transparent; }"_s.arg(colour.darker(125).name()));
    column->addWidget(text);
    layout->addLayout(column, 1);
    return tile;
}

// Shown whenever loading ends with no entries: no shop, no matching purchases, no supplier found,
// or a failed first read. The stretches above and below centre the content vertically.
QWidget *SupplierComparisonScreen::_buildEmptyState(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(u"supplierComparisonEmpty"_s);
    auto *layout = new QVBoxLayout(box);
    layout->addStretch();
    auto *icon = new QLabel(box);
    icon->setPixmap(MaterialIcons::icon(u"search_off"_s, QColor(0x757575), 56).pixmap(56, 56));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new QLabel(kEmptyTitle, box);
    title->setProperty("kitRole", u"sectionTitle"_s);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto *line = new QLabel(u"لم يتم العثور على أي مشتريات لهذا المنتج من موردين مختلفين"_s, box);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    line->setStyleSheet(u"QLabel { color: #555555; }"_s);
    layout->addWidget(line);
    layout->addStretch();
    return box;
}

// Collects label texts at any depth from the stack's current page only, so the title bar and the
// hidden pages are left out. Icon labels hold a pixmap and no text, so they are skipped. Without a
// page the list is empty.
QStringList SupplierComparisonScreen::shownTexts() const
{
    QStringList texts;
    if (!m_body || !m_body->currentWidget())
        return texts;
    const auto labels = m_body->currentWidget()->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (!label->text().isEmpty())
            texts.append(label->text());
    }
    return texts;
}

} // namespace norvale
