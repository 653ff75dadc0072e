/*
 * Builds the home page as a scrolling column of lasting holders, one per section, with a
 * new-product button floating over it. A change signal from a source leads to a fill method, which
 * empties its holder and adds newly built widgets. rebuildAll goes through the whole page when the
 * narrow flag or the palette changes, since sizes and colours are written into style sheets at
 * build time. Products pass through onProductsChanged, which stores the alerts for later refills.
 * Clicks on tiles, cards and buttons end in _navigateTo, which uses the enclosing navigator or
 * opens a window.
 */
#include "features/dashboard/presentation/daily_snapshot_dashboard.h"

#include "core/base/clock.h"
#include "core/presentation/navigation_notifier.h"
#include "core/presentation/placeholder_screen.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/cash_drawer/application/cash_session_streams.h"
#include "features/clients/application/client_providers.h"
#include "features/dashboard/application/dashboard_controller.h"
#include "features/dashboard/application/expiry_alerts_provider.h"
#include "features/dashboard/presentation/business_tip.h"
#include "features/dashboard/presentation/expiry_alerts_widget.h"
#include "features/dashboard/presentation/home_ink.h"
#include "features/employees/application/employee_providers.h"
#include "features/products/application/catalogue_providers.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/authentication/application/auth_state_changes.h"
#include "shared/features/access_rules.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/unified_responsive.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/plain_text_label.h"
#include "shared/widgets/unified_loading.h"
#include "shared/widgets/unified_shimmer.h"

#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcHomePage, "norvale.dashboard.home")

namespace norvale {

namespace {

// Empties a section's holder and hands back its column.
QVBoxLayout *cleared(QWidget *holder)
{
    // The cast is unchecked, so the holder must be one made by holderWidget, which gives it a
    // QVBoxLayout. Old widgets are deleted at once and not on a later event, so a plain pointer
    // kept to one of them has to be reset by the caller, as fillSummary does with m_cash.
    auto *column = static_cast<QVBoxLayout *>(holder->layout());
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    return column;
}

// Makes the lasting frame of a section. The holder keeps its place in the page's column while its
// content is deleted and rebuilt, so a refill can't change the order of the sections. Hiding the
// holder also takes its space out of the column, which is how empty sections vanish.
QWidget *holderWidget(const QString &objectName, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(objectName);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    return holder;
}

QLabel *styledLabel(const QString &text, const QString &objectName, const QString &sheet, QWidget *parent)
{
    QLabel *label = plainTextLabel(text, parent);
    label->setObjectName(objectName);
    // The caller's sheet comes after the fixed part, so a border or background given there would
    // win over the two set here.
    label->setStyleSheet(u"border: none; background: transparent; "_s + sheet);
    return label;
}

// Scales the picture to cover a square, centres it and clips it to rounded corners. A file that
// can't be read as a picture gives a null pixmap, on which _buildHeader falls back to its icon.
QPixmap roundedLogo(const QString &path, int size)
{
    QPixmap source(path);
    if (source.isNull())
        return {};
    // Expanding keeps the proportions and lets the longer side overflow. A 200 by 100 picture at
    // size 52 becomes 104 by 52 and is drawn at x = (52 - 104) / 2 = -26, so its middle part
    // shows.
    const QPixmap filled = source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap out(size, size);
    // A new pixmap has undefined content. Without this fill the corners outside the clip would
    // show it.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), 10, 10);
    painter.setClipPath(clip);
    painter.drawPixmap((size - filled.width()) / 2, (size - filled.height()) / 2, filled);
    return out;
}

// One tile of the quick-action row. The key becomes part of the tile's object name and decides
// which page a click opens. The gradient runs from the first colour at the top right to the second
// at the bottom left, and the primary tile gets a white border.
struct QuickAction {
    QString key;
    QString emoji;
    QString label;
    QColor from;
    QColor to;
    bool isPrimary;
};

} // namespace

// Gathers from the container what the page listens to or asks. The page screens (pos, productList,
// sales and the like) are not set here; one left empty makes _navigateTo show a placeholder.
DailySnapshotServices DailySnapshotServices::from(ProviderContainer &c)
{
    DailySnapshotServices s;
    s.dashboard = c.read(dashboardControllerProvider);
    s.products = c.read(baseProductsProvider);
    s.session = c.read(currentSessionStreamProvider);
    s.clients = c.read(_baseClientsProvider);
    s.expiry = c.read(expiryAlertsProvider);
    auto shop = c.read(shopControllerProvider);
    s.shop = shop.get();
    // Gives the shop only while the controller is in its data state. Any other status gives
    // nullopt, which the header and the tip answer with their general texts. The controller is
    // captured by value, so the function does not hang on the local variable.
    s.shopRecord = [shop]() -> std::optional<Shop> {
        return shop->state().status == ShopController::Status::data ? shop->state().shop : std::nullopt;
    };
    s.employee = c.read(currentEmployeeProvider).get();
    s.account = c.read(authStateChangesProvider).get();
    s.clock = c.read(clockProvider).get();
    s.navigation = c.read(navigationProvider).get();
    return s;
}

// Each source may be missing: it is tested before it is connected, and the fill methods test it
// again. The connections have this page as their context, so they end with it.
DailySnapshotDashboard::DailySnapshotDashboard(DailySnapshotServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"dailySnapshotDashboard"_s);
    setLayoutDirection(Qt::RightToLeft);
    // Must be known before build, whose rebuildAll picks margins, font sizes and heights by it.
    m_narrow = UnifiedResponsive::isMobile(this);
    build();
    if (m_services.dashboard) {
        // Connected before the retry below, so a state change raised during that call already
        // refills the summary.
        connect(m_services.dashboard.get(), &DashboardController::stateChanged, this, &DailySnapshotDashboard::fillSummary);
        // A home page built anew over failed figures tries them again.
        m_services.dashboard->refreshIfFailed();
    }
    if (m_services.products)
        connect(m_services.products.get(), &BaseProducts::changed, this, &DailySnapshotDashboard::onProductsChanged);
    if (m_services.session)
        connect(m_services.session.get(), &CurrentSessionStream::changed, this, &DailySnapshotDashboard::fillCash);
    if (m_services.clients)
        connect(m_services.clients.get(), &ShopClientsList::changed, this, &DailySnapshotDashboard::fillDebts);
    if (m_services.shop) {
        // The header shows the shop's name and logo, the tip follows its business type, the expiry
        // card its features, and the new-product button the role worked out from its state.
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, [this] {
            fillHeader();
            fillTip();
            fillExpiry();
            fillCash();
            updateNewProductButton();
        });
    }
    if (m_services.employee)
        connect(m_services.employee, &CurrentEmployeeSource::employeeStateChanged, this,
                &DailySnapshotDashboard::updateNewProductButton);
    if (m_services.account)
        connect(m_services.account, &SignedInAccountSource::accountChanged, this,
                &DailySnapshotDashboard::updateNewProductButton);
    // Products that were loaded before this page existed send no new signal, so their present
    // state is taken in here.
    onProductsChanged();
}

DailySnapshotDashboard::~DailySnapshotDashboard() = default;

// Splits the day at 12 and 17: hour 11 still gets the morning greeting, 12 to 16 the second one,
// and 17 to 23 the last. The hours after midnight count as morning.
QString DailySnapshotDashboard::_getGreeting(int iraqHour)
{
    if (iraqHour < 12)
        return u"صباح الخير"_s;
    if (iraqHour < 17)
        return u"مساء الخير"_s;
    return u"مساء النور"_s;
}

QString DailySnapshotDashboard::greeting() const
{
    // The hour is taken in Iraq time whatever zone the machine is set to. The header asks for the
    // greeting when it is built and no timer renews it, so the text stays until the header is
    // filled again.
    const Clock &clock = m_services.clock ? *m_services.clock : Clock::system();
    return _getGreeting(ShopDateUtils::toIraqTime(clock.now().toDateTime()).time().hour());
}

// Makes the parts that live as long as the page: the scroll area, the holders, the summary heading
// and the floating button. It runs once, from the constructor, and leaves the content to
// rebuildAll.
void DailySnapshotDashboard::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"homeScroll"_s);
    // The content follows the viewport's width and there is no horizontal bar, so anything wider
    // would be cut off. This is why word wrap and the Ignored size policies matter in the
    // sections.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport's width the same when a refill makes the
    // content longer or shorter.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(m_scroll);
    content->setObjectName(u"homeContent"_s);
    m_column = new QVBoxLayout(content);
    m_column->setSpacing(16);
    m_header = holderWidget(u"homeHeaderHolder"_s, content);
    m_actions = holderWidget(u"quickActions"_s, content);
    m_expiryHolder = holderWidget(u"expiryHolder"_s, content);
    m_reports = holderWidget(u"reportsHolder"_s, content);
    m_tip = holderWidget(u"tipHolder"_s, content);
    m_summary = holderWidget(u"summaryHolder"_s, content);
    m_stock = holderWidget(u"stockAlerts"_s, content);
    m_debts = holderWidget(u"clientDebtSection"_s, content);
    // The order of this list, then the heading, then the second list is the order on the page.
    // Fill methods may run in any order without affecting it.
    for (QWidget *section : {m_header, m_actions, m_expiryHolder, m_reports, m_tip})
        m_column->addWidget(section);
    m_column->addWidget(styledLabel(u"📊 ملخص اليوم"_s, u"summaryHeading"_s, u"font-size: 17px; font-weight: 800;"_s,
                                    content));
    for (QWidget *section : {m_summary, m_stock, m_debts})
        m_column->addWidget(section);
    m_column->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll);

    // A child of the page and not of the scrolled content, so it stays put while the sections
    // scroll beneath it. No layout manages it; placeNewProductButton sets its position.
    m_newProduct = new QPushButton(this);
    m_newProduct->setObjectName(u"newProductButton"_s);
    m_newProduct->setText(kNewProduct);
    m_newProduct->setCursor(Qt::PointingHandCursor);
    m_newProduct->setAutoDefault(false);
    connect(m_newProduct, &QPushButton::clicked, this, [this] { _navigateTo(m_services.newProduct, kNewProduct); });
    // Comes last because it fills the holders and styles the button, all of which must exist by
    // then.
    rebuildAll();
}

// Fills the sections again with the present sizes and colours. It fetches nothing: the figures
// come from the services' current states and the stock alerts from m_alerts.
void DailySnapshotDashboard::rebuildAll()
{
    const int side = m_narrow ? 16 : 24;
    // The deep bottom margin leaves room for the floating button, so the last section can be
    // scrolled up from under it.
    m_column->setContentsMargins(side, 16, side, 90);
    fillHeader();
    cleared(m_actions)->addWidget(_buildQuickActions());
    fillExpiry();
    cleared(m_reports)->addWidget(_buildAnalyticsCard());
    fillTip();
    // The heading sits directly in the column and is made only once, so it is restyled instead of
    // rebuilt. setStyleSheet replaces the whole sheet, hence the border and background rules are
    // repeated here.
    if (QLabel *heading = findChild<QLabel *>(u"summaryHeading"_s)) {
        heading->setStyleSheet(u"border: none; background: transparent; font-weight: 800; font-size: %1px; color: %2;"_s.arg(
            QString::number(m_narrow ? 15 : 17), HomeInk::css(HomeInk::of(this).text())));
    }
    fillSummary();
    fillStockAlerts();
    fillDebts();
    // Taken from the light scheme whatever the page's palette is, as the button's text and icon
    // stay white in both.
    const QColor green = deepenedForWhiteText(ColorScheme::light().secondary);
    m_newProduct->setIcon(MaterialIcons::icon(u"add"_s, Qt::white, 20));
    m_newProduct->setStyleSheet(u"QPushButton#newProductButton { background: %1; color: white; border: none;"
                                " border-radius: 24px; padding: 12px 20px; font-weight: 800; font-size: 15px; }"
                                " QPushButton#newProductButton:hover { background: %2; }"_s.arg(
                                    HomeInk::css(green), HomeInk::css(green.darker(115))));
    updateNewProductButton();
}

// ---- header, quick actions, cards ----

void DailySnapshotDashboard::fillHeader()
{
    cleared(m_header)->addWidget(_buildHeader());
}

QWidget *DailySnapshotDashboard::_buildHeader()
{
    const std::optional<Shop> shop = m_services.shopRecord ? m_services.shopRecord() : std::nullopt;
    auto *card = new QFrame;
    card->setObjectName(u"homeHeader"_s);
    card->setStyleSheet(u"QFrame#homeHeader { border: none; border-radius: 16px; background: qlineargradient(x1:1, y1:0,"
                        " x2:0, y2:1, stop:0 #0D47A1, stop:1 #1565C0); }"_s);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(m_narrow ? 14 : 20, 16, m_narrow ? 14 : 20, 16);
    row->setSpacing(14);
    const int logoSize = 52;
    auto *logo = new QLabel(card);
    logo->setObjectName(u"shopLogo"_s);
    logo->setFixedSize(logoSize, logoSize);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(u"border: none; background: rgba(255, 255, 255, 40); border-radius: 10px;"_s);
    QPixmap picture;
    // Only an existing local file is loaded. An empty path, a web address or a file that has gone
    // leaves the picture null, and the storefront icon is shown instead.
    if (shop && shop->logoUrl && !shop->logoUrl->trimmed().isEmpty() && QFileInfo(*shop->logoUrl).isFile())
        picture = roundedLogo(*shop->logoUrl, logoSize);
    if (!picture.isNull()) {
        logo->setPixmap(picture);
        // Set only for the shop's own picture, so the label itself tells whether it holds a logo
        // or the fallback icon.
        logo->setProperty("logo", true);
    } else {
        logo->setPixmap(MaterialIcons::icon(u"storefront"_s, Qt::white, 30).pixmap(30, 30));
    }
    row->addWidget(logo);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(styledLabel(greeting() + u" 👋"_s, u"greetingLabel"_s,
                                 u"color: white; font-size: %1px;"_s.arg(m_narrow ? 13 : 15), card));
    // A shop that is not loaded and one without a name both get the general word for a shop.
    QLabel *name = styledLabel(shop && !shop->name.isEmpty() ? shop->name : u"المحل"_s, u"shopNameLabel"_s,
                               u"color: white; font-weight: 800; font-size: %1px;"_s.arg(m_narrow ? 20 : 24), card);
    name->setWordWrap(true);
    texts->addWidget(name);
    row->addLayout(texts, 1);
    return card;
}

// Builds one row of four tiles from a local table. The row has no parent yet; adding it to the
// holder's layout gives it one.
QWidget *DailySnapshotDashboard::_buildQuickActions()
{
    const QList<QuickAction> actions{
        {u"pos"_s, u"💰"_s, u"كاشير"_s, QColor(0x1B, 0x5E, 0x20), QColor(0x2E, 0x7D, 0x32), true},
        {u"products"_s, u"📦"_s, u"بضاعة"_s, QColor(0xBF, 0x36, 0x0C), QColor(0xD8, 0x43, 0x15), false},
        {u"sales"_s, u"🧾"_s, u"مبيعات"_s, QColor(0x4A, 0x14, 0x8C), QColor(0x6A, 0x1B, 0xA2), false},
        {u"clients"_s, u"👥"_s, u"زبائن"_s, QColor(0x00, 0x4D, 0x40), QColor(0x00, 0x69, 0x5C), false},
    };
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(m_narrow ? 8 : 12);
    for (const QuickAction &action : actions) {
        auto *tile = new QPushButton(row);
        tile->setObjectName(u"quickAction_"_s + action.key);
        tile->setText(action.emoji + u'\n' + action.label);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setAutoDefault(false);
        tile->setMinimumHeight(m_narrow ? 72 : 88);
        // With the width hint ignored and an equal stretch for each tile, all four are equally
        // wide however long their labels are.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The font size goes in as a string because the call of arg that fills several places at
        // once takes strings only. It also fills them in one pass, so a filled-in value is not
        // searched for further place marks.
        tile->setStyleSheet(u"QPushButton { color: white; font-weight: 800; font-size: %1px; border-radius: 14px;"
                            " border: %2; background: qlineargradient(x1:1, y1:0, x2:0, y2:1, stop:0 %3, stop:1 %4); }"
                            " QPushButton:hover { border: 2px solid rgba(255, 255, 255, 160); }"_s.arg(
                                QString::number(m_narrow ? 13 : 15),
                                action.isPrimary ? u"2px solid white"_s : u"none"_s, HomeInk::css(action.from),
                                HomeInk::css(action.to)));
        layout->addWidget(tile, 1);
        // The key is copied for the handler, since the table and its entries are gone when this
        // method returns. The handler's last branch has no test of its own: a tile added with a
        // new key opens the clients page until it gets a branch.
        const QString key = action.key;
        connect(tile, &QPushButton::clicked, this, [this, key] {
            if (key == u"pos"_s)
                _navigateTo(m_services.pos, u"الكاشير"_s);
            else if (key == u"products"_s)
                _navigateTo(m_services.productList, u"المنتجات"_s);
            else if (key == u"sales"_s)
                _navigateTo(m_services.sales, u"إدارة المبيعات"_s);
            else
                _navigateTo(m_services.clientManagement, u"الزبائن والديون"_s);
        });
    }
    return row;
}

void DailySnapshotDashboard::fillExpiry()
{
    // Both a shop and its enabled expiry feature are needed. This runs again on each shop change,
    // so switching the feature on or off takes effect without rebuilding the page.
    const bool tracked = m_services.shop && isFeatureEnabled(m_services.shop->shopState(), AppFeature::expiryTracking);
    if (!tracked || !m_services.expiry) {
        // The scan goes with the card: a shop that stops tracking keeps no scan alive.
        cleared(m_expiryHolder);
        m_expiryHolder->hide();
        return;
    }
    // An existing card is kept. Shop changes and rebuildAll come through here repeatedly, and a
    // new card for each would throw away the one at work.
    if (!m_expiry)
        cleared(m_expiryHolder)->addWidget(m_expiry = new ExpiryAlertsWidget(*m_services.expiry, m_expiryHolder));
    m_expiryHolder->show();
}

QWidget *DailySnapshotDashboard::_buildAnalyticsCard()
{
    const HomeInk ink = HomeInk::of(this);
    auto *card = new QPushButton;
    card->setObjectName(u"reportsCard"_s);
    card->setCursor(Qt::PointingHandCursor);
    card->setAutoDefault(false);
    // A button takes its size hint from its own text and icon and not from a layout set on it, so
    // this minimum is what gives the labels inside their height.
    card->setMinimumHeight(m_narrow ? 64 : 72);
    card->setStyleSheet(u"QPushButton#reportsCard { background: %1; border: 1px solid %2; border-radius: 14px; }"
                        " QPushButton#reportsCard:hover { border-color: %3; }"_s.arg(
                            HomeInk::css(ink.card()), HomeInk::css(ink.outline()), HomeInk::css(ink.blue())));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 16, 10);
    row->addWidget(styledLabel(u"📑"_s, u"reportsEmoji"_s, u"font-size: 26px;"_s, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(styledLabel(u"التقارير"_s, u"reportsTitle"_s,
                                 u"font-weight: 800; font-size: 16px; color: %1;"_s.arg(HomeInk::css(ink.text())), card));
    texts->addWidget(styledLabel(u"تقارير شاملة وتفصيلية"_s, u"reportsSubtitle"_s,
                                 u"font-size: 13px; color: %1;"_s.arg(HomeInk::css(ink.muted())), card));
    row->addLayout(texts, 1);
    auto *arrow = new QLabel(card);
    // A right-to-left page points onwards to the left.
    arrow->setPixmap(MaterialIcons::icon(u"arrow_back_ios"_s, ink.muted(), 18).pixmap(18, 18));
    arrow->setStyleSheet(u"border: none; background: transparent;"_s);
    row->addWidget(arrow);
    // Labels lie on top of the button. Letting the mouse pass through them makes a click anywhere
    // on the card count as a click on the button.
    for (QLabel *label : card->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(card, &QPushButton::clicked, this, [this] { _navigateTo(m_services.reports, u"التقارير"_s); });
    return card;
}

void DailySnapshotDashboard::fillTip()
{
    cleared(m_tip)->addWidget(_buildBusinessTipCard());
}

QWidget *DailySnapshotDashboard::_buildBusinessTipCard()
{
    const std::optional<Shop> shop = m_services.shopRecord ? m_services.shopRecord() : std::nullopt;
    // Without a shop record the type is other, which gives the general tip. The shop change that
    // brings the record fills the tip again.
    const BusinessTip tip = BusinessTip::forType(shop ? shop->businessType : BusinessType::other);
    const HomeInk ink = HomeInk::of(this);
    auto *card = new QFrame;
    card->setObjectName(u"tipCard"_s);
    // The object name is read back for the sheet, so it has to be set before this line.
    card->setStyleSheet(HomeInk::cardSheet(card->objectName(), ink.tint(tip.color), tip.color, 14));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(styledLabel(tip.emoji, u"tipEmoji"_s, u"font-size: %1px;"_s.arg(m_narrow ? 24 : 30), card), 0,
                   Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(styledLabel(tip.title, u"tipTitle"_s,
                                 u"font-weight: 800; font-size: 15px; color: %1;"_s.arg(HomeInk::css(ink.onTint(tip.color))),
                                 card));
    // The text colour is worked out against the same tint that fills the card. A change of the
    // background has to be made in both places.
    QLabel *text = styledLabel(tip.tipText, u"tipText"_s,
                               u"font-size: 13px; color: %1;"_s.arg(HomeInk::css(readableOn(ink.text(), ink.tint(tip.color)))),
                               card);
    text->setWordWrap(true);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    return card;
}

// ---- today's summary ----

void DailySnapshotDashboard::fillSummary()
{
    QVBoxLayout *column = cleared(m_summary);
    // The cash row was inside the cards just deleted. Clearing the pointer makes fillCash do
    // nothing while the skeleton or the error card is shown; _buildSummaryCards sets it again.
    m_cash = nullptr;
    const DashboardState state = m_services.dashboard ? m_services.dashboard->state() : DashboardState{};
    switch (state.status) {
    case LoadStatus::loading: {
        const HomeInk ink = HomeInk::of(this);
        auto *row = new QWidget;
        row->setObjectName(u"summarySkeleton"_s);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        for (const QString &text : {u"جاري حساب مبيعات اليوم..."_s, u"جاري حساب المعاملات..."_s}) {
            auto *box = new QFrame;
            box->setObjectName(u"skeletonBox"_s);
            // The same 90 as the minimum height of a stat card, and the row has the same spacing
            // of 12 and two boxes, so little moves when the first two cards take its place.
            box->setFixedHeight(90);
            box->setStyleSheet(HomeInk::cardSheet(box->objectName(), ink.scheme().outlineVariant, ink.scheme().outlineVariant));
            auto *inside = new QVBoxLayout(box);
            QLabel *label = styledLabel(text, u"skeletonText"_s,
                                        u"font-size: 13px; color: %1;"_s.arg(
                                            HomeInk::css(readableOn(ink.muted(), ink.scheme().outlineVariant))),
                                        box);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            inside->addWidget(label);
            auto *shimmer = new UnifiedShimmer(box, UnifiedShimmer::kDefaultPeriod, row);
            // The shimmer gets the page's clock when there is one, so both run on the same time
            // source.
            if (m_services.clock)
                shimmer->setClock(m_services.clock);
            layout->addWidget(shimmer, 1);
        }
        column->addWidget(row);
        break;
    }
    case LoadStatus::failed:
        column->addWidget(_buildErrorCard());
        break;
    case LoadStatus::loaded:
        column->addWidget(_buildSummaryCards());
        break;
    }
}

// The card has no retry button. Failed figures are tried again through refreshIfFailed, when a
// page is built or when this one is shown after being hidden; the state change that follows
// replaces the card.
QWidget *DailySnapshotDashboard::_buildErrorCard()
{
    const HomeInk ink = HomeInk::of(this);
    auto *card = new QFrame;
    card->setObjectName(u"summaryErrorCard"_s);
    card->setStyleSheet(HomeInk::cardSheet(card->objectName(), ink.tint(ink.orange()), ink.orange(), 14));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->addWidget(styledLabel(u"⚡"_s, u"errorEmoji"_s, u"font-size: 26px;"_s, card));
    QLabel *text = styledLabel(u"تأكد من الاتصال بالإنترنت وحاول مرة ثانية"_s, u"errorText"_s,
                               u"font-weight: 700; font-size: 14px; color: %1;"_s.arg(HomeInk::css(ink.onTint(ink.orange()))),
                               card);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return card;
}

// Builds one figure card: emoji, value and caption under each other. The value arrives as finished
// text, so formatting is up to the caller. The card has no parent until the caller adds it to a
// layout.
QWidget *DailySnapshotDashboard::_buildStatCard(const QString &objectName, const QString &emoji, const QString &value,
                                                const QString &label)
{
    const HomeInk ink = HomeInk::of(this);
    auto *card = new QFrame;
    card->setObjectName(objectName);
    card->setStyleSheet(HomeInk::cardSheet(objectName, ink.card(), ink.outline(), 14));
    card->setMinimumHeight(90);
    // Ignoring the width hint lets cards side by side share the row by their stretch alone, so a
    // long amount doesn't squeeze its neighbour.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(2);
    column->addWidget(styledLabel(emoji, u"statEmoji"_s, u"font-size: %1px;"_s.arg(m_narrow ? 20 : 24), card), 0,
                      Qt::AlignHCenter);
    QLabel *valueLabel = styledLabel(value, u"statValue"_s,
                                     u"font-weight: 800; font-size: %1px; color: %2;"_s.arg(
                                         QString::number(m_narrow ? 17 : 20), HomeInk::css(ink.text())),
                                     card);
    valueLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(valueLabel);
    QLabel *caption = styledLabel(label, u"statLabel"_s,
                                  u"font-size: %1px; color: %2;"_s.arg(QString::number(m_narrow ? 12 : 13),
                                                                       HomeInk::css(ink.muted())),
                                  card);
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    column->addWidget(caption);
    return card;
}

// Builds the cards for loaded figures. It uses m_services.dashboard without a test, so it may be
// called only when there is a controller, as from the loaded case of fillSummary.
QWidget *DailySnapshotDashboard::_buildSummaryCards()
{
    const DashboardMetrics &m = m_services.dashboard->state().metrics;
    auto *box = new QWidget;
    box->setObjectName(u"summaryCards"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *first = new QHBoxLayout;
    first->setSpacing(12);
    first->addWidget(_buildStatCard(u"statSales"_s, u"💵"_s, IraqiFormatter::formatIqdCompact(m.totalSales),
                                    u"مبيعات اليوم"_s),
                     1);
    first->addWidget(_buildStatCard(u"statTransactions"_s, u"🧾"_s, QString::number(m.transactionCount),
                                    u"عدد المعاملات"_s),
                     1);
    column->addLayout(first);
    // The cash figure has a holder of its own because it comes from the session stream and not
    // from the dashboard's metrics. It can then change without rebuilding the other cards. The
    // pointer must be set before fillCash, which returns at once without it.
    m_cash = holderWidget(u"cashOnHandRow"_s, box);
    column->addWidget(m_cash);
    fillCash();
    // A day without instalment payments gets no row at all, not two cards showing zero.
    if (m.installmentPaymentsCount > 0) {
        auto *second = new QWidget(box);
        second->setObjectName(u"installmentRow"_s);
        auto *layout = new QHBoxLayout(second);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(_buildStatCard(u"statInstallmentsTotal"_s, u"📅"_s,
                                         IraqiFormatter::formatIqdCompact(m.installmentPaymentsTotal),
                                         u"مدفوعات الأقساط اليوم"_s),
                          1);
        layout->addWidget(_buildStatCard(u"statInstallmentsCount"_s, u"✅"_s,
                                         QString::number(m.installmentPaymentsCount), u"عدد دفعات الأقساط"_s),
                          1);
        column->addWidget(second);
    }
    return box;
}

void DailySnapshotDashboard::fillCash()
{
    // There is a cash row only while the summary cards are up. A session or shop change that comes
    // earlier is not lost, as building the cards calls this method again.
    if (!m_cash)
        return;
    QString value;
    const CurrentSessionStream *session = m_services.session.get();
    // Neither a value nor an error means that the stream has not answered yet, shown as dots. A
    // dash covers the settled cases without an amount: no stream, an error, or an answer that
    // there is no session. The last branch can therefore read the session without a further test.
    if (session && !session->hasValue() && !session->hasError())
        value = u"..."_s;
    else if (!session || session->hasError() || !session->session())
        value = u"—"_s;
    else
        // The session's expected dinars; its dollars are a balance of their own and not shown here.
        value = formatAmount(session->session()->expectedIqd(), u"IQD");
    cleared(m_cash)->addWidget(_buildStatCard(u"cashOnHand"_s, u"💵"_s, value, u"نقد بالصندوق"_s));
}

// ---- stock alerts ----

void DailySnapshotDashboard::onProductsChanged()
{
    // One arm of the choice makes a new object, so the result is a temporary. Binding it to this
    // const reference keeps it alive to the end of the method.
    const ProductListState &state = m_services.products ? m_services.products->state() : ProductListState{};
    // The two flags are kept beside m_alerts because an empty m_alerts is ambiguous: it may mean
    // that nothing is running out, that the catalogue is still on its way, or that it failed.
    m_productsLoaded = state.status == ProductListState::Status::Data;
    m_productsFailed = state.status == ProductListState::Status::Error;
    // Worked out here, once per change of the catalogue, never while painting.
    m_alerts = m_productsLoaded ? StockAlerts::of(state.products) : StockAlerts{};
    fillStockAlerts();
}

void DailySnapshotDashboard::fillStockAlerts()
{
    QVBoxLayout *column = cleared(m_stock);
    // Without a product source, or after a failure, the section disappears and shows no message of
    // its own.
    if (!m_services.products || m_productsFailed) {
        m_stock->hide();
        return;
    }
    m_stock->show();
    // Has to be asked before isEmpty: m_alerts is empty during loading too, and the section would
    // be hidden where the loading sign belongs.
    if (!m_productsLoaded) {
        auto *loading = new UnifiedLoading;
        loading->setObjectName(u"stockAlertsLoading"_s);
        loading->setFixedHeight(64);
        column->addWidget(loading);
        return;
    }
    if (m_alerts.isEmpty()) {
        m_stock->hide();
        return;
    }
    const HomeInk ink = HomeInk::of(this);
    column->addWidget(styledLabel(u"⚠️ تنبيهات المخزون"_s, u"stockAlertsHeading"_s,
                                  u"font-weight: 800; font-size: %1px; color: %2;"_s.arg(QString::number(m_narrow ? 15 : 17),
                                                                                          HomeInk::css(ink.text())),
                                  m_stock));
    // Each group gets a card only when it holds something. The one for products already gone comes
    // first.
    if (m_alerts.outOfStock.count > 0)
        column->addWidget(_buildAlertCard(u"outOfStockCard"_s, u"🚫"_s, u"خلصت من المخزن"_s, m_alerts.outOfStock, ink.red()));
    if (m_alerts.lowStock.count > 0)
        column->addWidget(_buildAlertCard(u"lowStockCard"_s, u"📉"_s, u"على وشك تخلص"_s, m_alerts.lowStock, ink.orange()));
}

// Builds the card of one group in the given tone. The texts are taken from the group now, so a
// later change of m_alerts shows only after fillStockAlerts has run again, which onProductsChanged
// sees to.
QWidget *DailySnapshotDashboard::_buildAlertCard(const QString &objectName, const QString &emoji, const QString &title,
                                                 const StockAlerts::Group &group, const QColor &tone)
{
    const HomeInk ink = HomeInk::of(this);
    auto *card = new QFrame;
    card->setObjectName(objectName);
    card->setStyleSheet(HomeInk::cardSheet(objectName, ink.tint(tone), tone, 14));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(styledLabel(emoji, u"alertEmoji"_s, u"font-size: 24px;"_s, card), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    // The number is the whole group's count, not that of the names below. With five products the
    // title ends in (5), while the names line lists three and then dots.
    texts->addWidget(styledLabel(title + u" ("_s + QString::number(group.count) + u")"_s, u"alertTitle"_s,
                                 u"font-weight: 800; font-size: 15px; color: %1;"_s.arg(HomeInk::css(ink.onTint(tone))),
                                 card));
    QLabel *names = styledLabel(group.namesText(), u"alertNames"_s,
                                u"font-size: 13px; color: %1;"_s.arg(HomeInk::css(readableOn(ink.text(), ink.tint(tone)))),
                                card);
    names->setWordWrap(true);
    texts->addWidget(names);
    row->addLayout(texts, 1);
    auto *view = new QPushButton(u"عرض"_s, card);
    view->setObjectName(u"alertView"_s);
    view->setCursor(Qt::PointingHandCursor);
    view->setAutoDefault(false);
    view->setFlat(true);
    view->setStyleSheet(u"QPushButton { border: none; background: transparent; font-weight: 800; color: %1;"
                        " padding: 6px 10px; }"_s.arg(HomeInk::css(ink.onTint(tone))));
    connect(view, &QPushButton::clicked, this, [this] { _navigateTo(m_services.productList, u"المنتجات"_s); });
    row->addWidget(view, 0, Qt::AlignVCenter);
    return card;
}

// ---- client debts ----

void DailySnapshotDashboard::fillDebts()
{
    QVBoxLayout *column = cleared(m_debts);
    // The section stays hidden until there is a shop and its clients are loaded. Loading and
    // failure look the same here: there is neither a sign nor a message.
    const bool hasShop = m_services.shop && m_services.shop->shopState().shop.has_value();
    if (!hasShop || !m_services.clients || m_services.clients->state().status != LoadStatus::loaded) {
        m_debts->hide();
        return;
    }
    // Only balances above zero count, so a client in credit doesn't lower the sum. Balances of
    // 5000, 0, -2000 and 3000 give 2 debtors and a total of 8000.
    int debtors = 0;
    double total = 0;
    for (const Client &client : m_services.clients->state().clients) {
        if (client.debtInPrimaryCurrency > 0) {
            ++debtors;
            total += client.debtInPrimaryCurrency;
        }
    }
    // When nobody owes anything the whole section goes, its heading included.
    if (debtors == 0) {
        m_debts->hide();
        return;
    }
    m_debts->show();
    const HomeInk ink = HomeInk::of(this);
    const QColor tone = ink.orange();
    column->addWidget(styledLabel(u"💳 ديون الزبائن"_s, u"debtHeading"_s,
                                  u"font-weight: 800; font-size: %1px; color: %2;"_s.arg(QString::number(m_narrow ? 15 : 17),
                                                                                          HomeInk::css(ink.text())),
                                  m_debts));
    auto *card = new QFrame(m_debts);
    card->setObjectName(u"debtCard"_s);
    card->setStyleSheet(HomeInk::cardSheet(card->objectName(), ink.tint(tone), tone, 14));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(styledLabel(u"👤"_s, u"debtEmoji"_s, u"font-size: 24px;"_s, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(styledLabel(QString::number(debtors) + u" زبون عليهم دين"_s, u"debtorsCount"_s,
                                 u"font-weight: 800; font-size: 15px; color: %1;"_s.arg(HomeInk::css(ink.onTint(tone))),
                                 card));
    texts->addWidget(styledLabel(u"المجموع: "_s + IraqiFormatter::formatIqdCompact(total), u"debtTotal"_s,
                                 u"font-size: 13px; color: %1;"_s.arg(HomeInk::css(readableOn(ink.text(), ink.tint(tone)))),
                                 card));
    row->addLayout(texts, 1);
    auto *view = new QPushButton(u"عرض"_s, card);
    view->setObjectName(u"debtView"_s);
    view->setCursor(Qt::PointingHandCursor);
    view->setAutoDefault(false);
    view->setFlat(true);
    view->setStyleSheet(u"QPushButton { border: none; background: transparent; font-weight: 800; color: %1;"
                        " padding: 6px 10px; }"_s.arg(HomeInk::css(ink.onTint(tone))));
    connect(view, &QPushButton::clicked, this,
            [this] { _navigateTo(m_services.clientManagement, u"الزبائن والديون"_s); });
    row->addWidget(view);
    column->addWidget(card);
}

// ---- the new-product button ----

void DailySnapshotDashboard::updateNewProductButton()
{
    // Stays empty unless both the employee and the shop source are there; the account alone may be
    // missing. An empty optional equals neither role below, so an unresolved role hides the
    // button.
    std::optional<EmployeeRole> role;
    if (m_services.employee && m_services.shop) {
        role = resolveEmployeeRole(m_services.employee->employeeState(),
                                   m_services.account ? m_services.account->accountId() : std::nullopt,
                                   m_services.shop->shopState());
    }
    // Owners and managers add products; a cashier, and anyone whose record is not known yet, not.
    m_newProduct->setVisible(role == EmployeeRole::owner || role == EmployeeRole::manager);
    // Placed again even if only the visibility changed, since rebuildAll also comes through here
    // with a new icon and style that may alter the button's size.
    placeNewProductButton();
}

void DailySnapshotDashboard::placeNewProductButton()
{
    // First of all, because the position is worked out from the button's own width and height.
    m_newProduct->adjustSize();
    const int margin = 16;
    // The floating button sits at the end of the reading line: bottom left on a right-to-left page.
    const int scrollBar = m_scroll->verticalScrollBar()->isVisible() ? m_scroll->verticalScrollBar()->width() : 0;
    // The scroll bar is on the left on a right-to-left page, so its width is added there: a bar of
    // 14 gives x = 16 + 14 = 30. Left to right, a page 400 wide and a button 150 wide give x = 400
    // - 150 - 16 - 14 = 220.
    const int x = layoutDirection() == Qt::RightToLeft ? margin + scrollBar : width() - m_newProduct->width() - margin - scrollBar;
    m_newProduct->move(x, height() - m_newProduct->height() - margin);
    // The scroll area is a sibling covering the whole page, so the button has to be kept above it.
    m_newProduct->raise();
}

// ---- pages ----

void DailySnapshotDashboard::_navigateTo(const HomePageFactory &screen, const QString &title)
{
    // A missing factory and one that returns null are treated alike: the placeholder opens under
    // the given title. The title is used for nothing else.
    QWidget *page = screen ? screen(nullptr) : nullptr;
    if (!page)
        page = new PlaceholderScreen(title, nullptr);
    // The handler below may be called after the page is gone. The QPointer turns null by then,
    // where a plain pointer would dangle.
    QPointer<QWidget> shown(page);
    const auto leave = [shown] {
        if (!shown)
            return;
        // pop takes no page, so it is called only when this page is on top; otherwise it would
        // remove another one. In all other cases, such as a page in its own window, the page is
        // closed.
        if (Navigator *navigator = Navigator::enclosing(shown); navigator && navigator->topPage() == shown)
            navigator->pop();
        else
            shown->close();
    };
    // Only the placeholder is given a back action here, as the page type is otherwise unknown to
    // this method. The navigation connection below has the page as its context and so ends with
    // it.
    if (auto *placeholder = qobject_cast<PlaceholderScreen *>(page))
        placeholder->setBackAction(leave);
    // A screen that goes home (or to another drawer screen) through the navigation leaves its
    // page, so the main screen's body it went to is what shows.
    if (m_services.navigation)
        connect(m_services.navigation, &NavigationNotifier::stateChanged, page, leave);
    // The navigator is looked up at each click from where the home page then sits, so the same
    // page works inside the application and on its own.
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(page);
        return;
    }
    // Outside the application's navigator the page opens as a window of its own.
    qCDebug(lcHomePage) << "no navigator: the page opens as a window";
    // Nothing else deletes a page opened this way before its owner window goes, so closing it must
    // also free it.
    page->setAttribute(Qt::WA_DeleteOnClose);
    // Giving the page a parent with the Window flag keeps it a separate window that is owned by
    // this one. setParent hides the widget, which is why show comes last.
    page->setParent(window(), Qt::Window);
    page->resize(window()->size());
    page->show();
}

// ---- events ----

void DailySnapshotDashboard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Before the page is visible its scroll bar counts as hidden, and earlier placements left its
    // width out. Now it can be measured.
    placeNewProductButton();
    // Only a return to the page goes further. At the first showing the constructor has just tried
    // failed figures, so there is nothing to repeat.
    if (!m_wasHidden)
        return;
    m_wasHidden = false;
    if (m_services.dashboard)
        m_services.dashboard->refreshIfFailed();
    // The card was kept while the page was hidden, so its findings may be out of date; an expiry
    // can be reached merely by time passing.
    if (m_expiry)
        m_expiry->rescan();
}

void DailySnapshotDashboard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Noted for the next showEvent, which takes it as the sign of a return and clears it.
    m_wasHidden = true;
}

void DailySnapshotDashboard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The sections are rebuilt only when the width crosses the narrow limit, not on each step of a
    // resize. The layouts handle the steps in between.
    const bool narrow = UnifiedResponsive::isMobile(this);
    if (narrow != m_narrow) {
        m_narrow = narrow;
        rebuildAll();
    }
    // Needed at every size, since no layout moves the floating button when the page's edges move.
    placeNewProductButton();
}

void DailySnapshotDashboard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Colours are written into the style sheets as fixed values, so a change of palette reaches
    // them only through a rebuild. The test of m_column passes over a change that arrives before
    // build has made the column.
    if (event->type() == QEvent::PaletteChange && m_column)
        rebuildAll();
}

} // namespace norvale
