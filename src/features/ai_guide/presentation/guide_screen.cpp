/*
 * Shows the guide as a page with a title bar and a GuideTab, and carries out the jump from a card
 * to an app screen. The tab gets two callbacks: one tells whether a target may be opened, the
 * other opens it. Both translate the card's target id through the table in targetOf before they
 * ask the services about the page key. A jump resolves its screen first, then closes the guide and
 * last tells the navigation notifier, an order that matters because closing can destroy this page.
 */
#include "features/ai_guide/presentation/guide_screen.h"

#include "core/routing/navigator.h"
#include "features/ai_guide/presentation/guide_tab.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcGuide, "norvale.guide")

namespace norvale {

// Looks the id up by exact match in a table built on the first call and kept for the run. The
// result is a copy, so callers may keep or change it.
std::optional<GuideScreen::Target> GuideScreen::targetOf(const QString &targetId)
{
    // Ids and page keys are separate names, and several ids may share a page: "pos" and "cashier"
    // both give "pos", "shop_setup" and "online_store_setup" both give "shop_settings". A card
    // whose id is absent here can neither be allowed nor resolved.
    static const QMap<QString, Target> targets = {
        {u"dashboard"_s, {u"home"_s, u"📋 صفحة اليوم"_s}},
        {u"products"_s, {u"products"_s, u"المخزن"_s}},
        {u"pos"_s, {u"pos"_s, u"الكاشير"_s}},
        {u"cashier"_s, {u"pos"_s, u"الكاشير"_s}},
        {u"cash"_s, {u"cash_management"_s, u"إدارة الصندوق"_s}},
        {u"cash_drawer"_s, {u"cash_management"_s, u"إدارة الصندوق"_s}},
        {u"clients"_s, {u"clients"_s, u"الزبائن والديون"_s}},
        {u"suppliers"_s, {u"suppliers"_s, u"التجار والموردين"_s}},
        {u"employees"_s, {u"employees"_s, u"إدارة الموظفين"_s}},
        {u"inventory"_s, {u"inventory"_s, u"جرد المخزون"_s}},
        {u"reports"_s, {u"reports"_s, u"التقارير"_s}},
        {u"settings"_s, {u"settings"_s, u"الإعدادات"_s}},
        {u"shop_setup"_s, {u"shop_settings"_s, u"إعداد المتجر الإلكتروني"_s}},
        {u"online_store_setup"_s, {u"shop_settings"_s, u"إعداد المتجر الإلكتروني"_s}},
        {u"online_orders"_s, {u"online_orders"_s, u"الطلبات الإلكترونية"_s}},
        {u"sales_management"_s, {u"sales_management"_s, u"سجل المبيعات"_s}},
        {u"expenses"_s, {u"expenses"_s, u"المصاريف"_s}},
        {u"purchase_orders"_s, {u"purchase_orders"_s, u"دخول بضاعة"_s}},
        {u"returns"_s, {u"returns"_s, u"المرتجعات"_s}},
        {u"composite_products"_s, {u"composite_products"_s, u"الباقات والمنتجات المركبة"_s}},
        {u"discounts"_s, {u"discounts"_s, u"الخصومات"_s}},
    };
    const auto it = targets.constFind(targetId);
    if (it == targets.constEnd())
        return std::nullopt;
    return *it;
}

GuideScreen::GuideScreen(Services services, QWidget *parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"GuideScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // A plain QWidget subclass paints a style sheet background only with this attribute set; the
    // bar below needs it for the same reason.
    setAttribute(Qt::WA_StyledBackground);
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const ColorScheme &c = ColorScheme::forMode(dark ? ThemeMode::dark : ThemeMode::light);
    // Only the dark mode takes its page colour from the scheme; the light one uses a fixed tint.
    setStyleSheet(u"#GuideScreen { background:%1; }"_s.arg(dark ? c.pageBackground.name() : u"#F1F5FA"_s));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(u"guideAppBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    // White on the app's blue reads at 3.1:1 only; the bar takes the blue deep enough for its text.
    bar->setStyleSheet(u"#guideAppBar { background:%1; }"_s.arg(deepenedForWhiteText(QColor(0x2196F3)).name()));
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    m_back = new QToolButton(bar);
    m_back->setObjectName(u"guideBack"_s);
    m_back->setIcon(MaterialIcons::icon(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), Qt::white, 24));
    m_back->setIconSize({24, 24});
    m_back->setToolTip(u"رجوع"_s);
    m_back->setAutoRaise(true);
    m_back->setStyleSheet(u"QToolButton { border:none; padding:6px; background:transparent; }"_s);
    m_back->setProperty("navigatorBack", true);
    // The navigator is looked up at the click, not at construction, when the page may not yet sit
    // inside one. Without a navigator the button does nothing.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::enclosing(this))
            navigator->goBack();
    });
    row->addWidget(m_back);
    auto *title = new QLabel(kTitle, bar);
    title->setObjectName(u"guideTitle"_s);
    title->setStyleSheet(u"color:white; font-size:18px; font-weight:bold; background:transparent;"_s);
    row->addWidget(title);
    row->addStretch();
    column->addWidget(bar);

    GuideTab::Services tab;
    tab.shop = m_services.shop;
    tab.clock = m_services.clock;
    // Both callbacks hold this page, and the tab that keeps them is its child.
    tab.onNavigate = [this](const QString &targetId) { _navigate(targetId); };
    tab.mayOpen = [this](const QString &targetId) { return mayOpenTarget(targetId); };
    m_tab = new GuideTab(std::move(tab), this);
    column->addWidget(m_tab, 1);
}

// Denies by default: an unknown id or an unset mayOpen service gives false. The service is asked
// on each call, so the answer follows the user's current rights.
bool GuideScreen::mayOpenTarget(const QString &targetId) const
{
    const std::optional<Target> target = targetOf(targetId);
    return target && m_services.mayOpen && m_services.mayOpen(target->pageKey);
}

// Gives nothing when the id is unknown, when no screenOf service is set, or when that service has
// no screen for the key. For "cashier" it asks for the screen of "pos" and pairs it with the title
// from the table.
std::optional<std::pair<ScreenEntry, QString>> GuideScreen::_resolveTarget(const QString &targetId) const
{
    const std::optional<Target> target = targetOf(targetId);
    if (!target || !m_services.screenOf)
        return std::nullopt;
    std::optional<ScreenEntry> screen = m_services.screenOf(target->pageKey);
    if (!screen)
        return std::nullopt;
    return std::make_pair(std::move(*screen), target->title);
}

// The id is still read after the guide has closed, so the caller must pass a string that does not
// belong to this page or its widgets.
void GuideScreen::_navigate(const QString &targetId)
{
    // Resolving uses the services held by this page, so it has to come before closing.
    const auto resolved = _resolveTarget(targetId);
    // What the switch needs is taken before the guide closes: closing lets this page go.
    QPointer<NavigationNotifier> navigation = m_services.navigation;
    // Called through a copy, because the original would be destroyed together with the page during
    // its own call. From the call on, only local variables may be used here.
    const auto close = m_services.close;
    if (close) {
        close();
    } else if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->pop();
    }
    // The guide has closed by now even for an id that leads nowhere; the main screen then stays as
    // it was and the id is logged.
    if (!resolved) {
        qCInfo(lcGuide) << "no screen for the guide's target" << targetId;
        return;
    }
    // The guarded pointer turns null if the notifier was destroyed while the guide closed, and the
    // switch is then skipped.
    if (navigation)
        navigation->navigate(resolved->first, resolved->second);
}

} // namespace norvale
