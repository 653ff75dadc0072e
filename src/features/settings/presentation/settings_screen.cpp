/*
 * Shows the settings page: a shop card, a search box and a column of group cards, built through a
 * role guard given the owner and manager roles. A change of shop state runs rebuild(), which
 * refreshes the card and then calls rebuildGroups(); typing reaches rebuildGroups() too, after a
 * delay. That method discards the current cards, takes the group list from groups(), filters it by
 * the stored query and makes the rows through addRow(). Rows and switches therefore live until the
 * next rebuild, so code that holds on to one must expect it to go.
 */
#include "features/settings/presentation/settings_screen.h"

#include "core/routing/navigator.h"
#include "core/shell/audio_service.h"
#include "features/settings/domain/optional_features.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/domain/business_type.h"
#include "shared/features/access_rules.h"
#include "shared/features/role_guard.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A row or card that answers a click anywhere on it.
class TapFrame : public QFrame {
public:
    explicit TapFrame(QWidget *parent) : QFrame(parent) {}
    std::function<void()> onTap;

protected:
    // Qt sends the release to the widget that took the press, and plain labels pass it up, so a
    // click on a row's text arrives here. A check box accepts its own click, so the row's action
    // does not run a second time.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The position test lets the user cancel by dragging off the row before letting go.
        if (event->button() == Qt::LeftButton && isEnabled() && onTap && rect().contains(event->position().toPoint()))
            onTap();
        // The tap may have rebuilt the groups, as toggleTones() does. This frame still exists here
        // because rebuildGroups() drops old cards with deleteLater().
        QFrame::mouseReleaseEvent(event);
    }
};

QLabel *label(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(style);
    return l;
}

} // namespace

// The clock is read from m_services, since the parameter has already been moved from. This needs
// m_services to be declared before m_clock, because members are initialised in declaration order.
// Without a supplied clock the system one is used.
SettingsScreen::SettingsScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_clock(m_services.clock ? *m_services.clock : Clock::system())
{
    setObjectName(u"settingsScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The guard receives a function that builds the page, not a finished page. Until it is called
    // the page's widgets do not exist, which is why rebuild() tests m_page and rebuildGroups()
    // tests m_groupsHost before touching them.
    m_guard = new RoleGuard(m_services.employee, m_services.account, m_services.shop.data(),
                            {EmployeeRole::owner, EmployeeRole::manager},
                            [this](QWidget *p) { return buildPage(p); }, this);
    // Does nothing when the screen is not inside a navigator or there is no page to go back to.
    connect(m_guard, &RoleGuard::backRequested, this, [this] {
        if (Navigator *navigator = Navigator::enclosing(this); navigator && navigator->canPop())
            navigator->pop();
    });
    column->addWidget(m_guard);
}

SettingsScreen::~SettingsScreen()
{
    // A search may still be waiting for its delay, and its callback uses this screen.
    m_debounce.cancel();
}

// Gives an empty string when there is no controller or it holds no shop.
QString SettingsScreen::currentShopId() const
{
    const ShopController *controller = m_services.shop;
    if (controller && controller->state().shop)
        return controller->state().shop->id;
    return {};
}

// Cuts after the first whole grapheme, not the first UTF-16 unit. For "😀A" the boundary is 2, so
// left(2) keeps the emoji, where left(1) would leave half a surrogate pair. An empty name gives
// "?", and one unit is taken if no boundary is found.
QString SettingsScreen::shopInitial(const QString &name)
{
    if (name.isEmpty())
        return u"?"_s;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1);
}

// The order of the appends is the order of the cards. Each key must have a matching branch in
// rebuildGroups(), or its card would show a heading with no rows.
QList<SettingsScreen::Group> SettingsScreen::groups() const
{
    const ShopController *controller = m_services.shop;
    const std::optional<Shop> shop = controller ? controller->state().shop : std::nullopt;
    // Only a stored false hides the online store group: a missing entry, or no shop at all, counts
    // as on.
    const bool onlineStore = !shop || shop->shopFeatures.value(u"onlineStore"_s, true);
    QString count;
    if (shop) {
        // The visible features depend on the business type, so the total does too. Here a missing
        // entry counts as off, unlike the store flag above. With 8 visible ids and 3 of them true,
        // the text reads "3 من 8 مفعّلة".
        const QStringList ids = visibleOptionalFeatureIds(shop->businessType == BusinessType::jewelry,
                                                          shop->businessType == BusinessType::autoSpare);
        int on = 0;
        for (const QString &id : ids)
            on += shop->shopFeatures.value(id, false) ? 1 : 0;
        count = u"%1 من %2 مفعّلة"_s.arg(on).arg(ids.size());
    }
    QList<Group> list;
    list.append({u"shop"_s, u"معلومات المحل"_s, {},
                 {u"معلومات المحل"_s, u"تعديل معلومات المحل"_s, u"الاسم"_s, u"الشعار"_s, u"العنوان"_s, u"التواصل"_s}});
    QStringList featureWords{u"الميزات"_s, u"بوابة الميزات"_s, u"الميزات الاختيارية"_s};
    // The count is a keyword as well as the subtitle, so searching for the text seen on the card
    // finds it. Without a shop there is no count, and neither is added.
    if (!count.isEmpty())
        featureWords.append(count);
    list.append({u"features"_s, u"الميزات"_s, count, featureWords});
    if (onlineStore)
        list.append({u"store"_s, u"المتجر الإلكتروني"_s, {},
                     {u"المتجر الإلكتروني"_s, u"تخصيص المتجر"_s, u"قوالب"_s, u"ألوان"_s, u"بانر"_s, u"معاينة"_s}});
    list.append({u"payment"_s, u"الدفع والعملة"_s, {},
                 {u"الدفع"_s, u"العملة"_s, u"سعر الدولار"_s, u"الأرباح"_s, u"التقارير"_s, u"البيع بالسالب"_s,
                  u"المخزون السالب"_s, u"oversell"_s, u"allow negative stock"_s}});
    list.append({u"backup"_s, u"النسخ الاحتياطي"_s, {},
                 {u"النسخ الاحتياطي"_s, u"الاستعادة"_s, u"ZIP"_s, u"مزامنة الصور"_s, u"تصدير بيانات"_s, u"GDPR"_s,
                  u"حالة المزامنة"_s, u"قائمة الانتظار"_s, u"الاتصال"_s}});
    list.append({u"help"_s, u"المساعدة"_s, {},
                 {u"المساعدة"_s, u"النغمات"_s, u"الخصوصية"_s, u"شروط الاستخدام"_s, u"حذف الحساب"_s, u"اطلع"_s,
                  u"تسجيل الخروج"_s, u"سياسة"_s}});
    return list;
}

// Keeps the groups with a keyword that contains the trimmed query, ignoring case: " zip " becomes
// "zip", matches "ZIP" and yields "backup". An empty query keeps every group. Titles and row texts
// are not searched, so a new row is found only if its words are added to the group's keywords.
QStringList SettingsScreen::matchingGroups(const QList<Group> &groups, const QString &query)
{
    const QString q = query.trimmed().toLower();
    QStringList keys;
    for (const Group &group : groups) {
        bool passes = q.isEmpty();
        for (const QString &word : group.keywords)
            passes = passes || word.toLower().contains(q);
        if (passes)
            keys.append(group.key);
    }
    return keys;
}

// These are the keys from the last rebuildGroups(), so they lag behind the typed text until the
// search delay has passed.
QStringList SettingsScreen::shownGroupKeys() const
{
    return m_shownGroups;
}

// An empty key list alone is not enough, since it is also empty before the page is built; the
// message widget must exist too.
bool SettingsScreen::showsEmptySearch() const
{
    return m_emptySearch && m_shownGroups.isEmpty();
}

// Gives null when no row with this title is currently shown, for example when the search has
// filtered out its group.
QWidget *SettingsScreen::row(const QString &title) const
{
    return m_rows.value(title).data();
}

// Called by the guard with the parent to build under. It creates the fixed parts once and leaves
// the texts and the groups to rebuild(), which it calls at the end.
QWidget *SettingsScreen::buildPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(u"settingsPage"_s);
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(u"#settingsPage { background:#F5F6FA; }"_s);
    m_page = page;
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new TavoControlPanel({kTitle, {}, u"settings"_s, {}, nullptr, QColor(0xFF1565C0u), nullptr}, page));
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto *content = new QWidget;
    content->setObjectName(u"settingsContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // The content was made without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(content);

    // The shop card.
    auto *hero = new QFrame(content);
    hero->setObjectName(u"settingsShopCard"_s);
    // The QLabel rule reaches the labels inside the card. The name, kind and address set only
    // their fonts and take their white colour from here.
    hero->setStyleSheet(u"#settingsShopCard { background:#1565C0; border-radius:14px; } QLabel { color:#FFFFFF; }"_s);
    auto *heroRow = new QHBoxLayout(hero);
    heroRow->setContentsMargins(16, 14, 16, 14);
    m_letter = new QLabel(hero);
    m_letter->setObjectName(u"settingsShopLetter"_s);
    m_letter->setFixedSize(64, 64);
    m_letter->setAlignment(Qt::AlignCenter);
    m_letter->setStyleSheet(u"background:#0D47A1; border-radius:12px; font-size:28px; font-weight:bold; color:#FFFFFF;"_s);
    heroRow->addWidget(m_letter);
    auto *texts = new QVBoxLayout;
    m_name = label({}, u"font-size:18px; font-weight:bold;"_s, hero);
    m_name->setObjectName(u"settingsShopName"_s);
    m_kind = label({}, u"font-size:13px;"_s, hero);
    // Made directly, not with label(), because that turns on word wrap and the address is cut to a
    // single line in rebuild().
    m_address = new QLabel(hero);
    m_address->setStyleSheet(u"font-size:13px;"_s);
    texts->addWidget(m_name);
    texts->addWidget(m_kind);
    texts->addWidget(m_address);
    heroRow->addLayout(texts, 1);
    auto *edit = new QPushButton(u"تعديل"_s, hero);
    edit->setObjectName(u"settingsEditShop"_s);
    edit->setStyleSheet(u"QPushButton { background:#FFFFFF; color:#0D47A1; border-radius:8px; padding:6px 14px; font-weight:bold; }"_s);
    connect(edit, &QPushButton::clicked, this, [this] { openPage(m_services.shopEditor); });
    heroRow->addWidget(edit, 0, Qt::AlignTop);
    column->addWidget(hero);

    // The search.
    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit(content);
    m_search->setObjectName(u"settingsSearch"_s);
    m_search->setPlaceholderText(u"ابحث في الإعدادات…"_s);
    m_search->setStyleSheet(u"QLineEdit { background:#FFFFFF; color:#1F2937; border:1px solid #CFD8DC; border-radius:10px; padding:8px; }"_s);
    auto *clear = new QToolButton(content);
    clear->setObjectName(u"settingsSearchClear"_s);
    clear->setToolTip(u"مسح البحث"_s);
    clear->setText(u"✕"_s);
    clear->hide();
    // Each change cancels the wait started by the one before, so typing "zip" quickly causes one
    // rebuild, not three.
    connect(m_search.data(), &QLineEdit::textChanged, this, [this, clear](const QString &text) {
        clear->setVisible(!text.isEmpty());
        m_debounce.cancel();
        m_debounce = m_clock.callAfter(kSearchDebounce, this, [this] {
            // The page may have gone during the wait, taking the search box with it.
            if (!m_search)
                return;
            m_query = m_search->text();
            rebuildGroups();
        });
    });
    // Clearing emits textChanged, so the full list comes back through the same delay and the
    // button hides itself.
    connect(clear, &QToolButton::clicked, this, [this] { m_search->clear(); });
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(clear);
    column->addLayout(searchRow);

    // The groups get their own host so that rebuildGroups() can empty it without touching the
    // search box, which keeps its text and focus.
    m_groupsHost = new QWidget(content);
    m_groupsColumn = new QVBoxLayout(m_groupsHost);
    m_groupsColumn->setContentsMargins(0, 0, 0, 0);
    m_groupsColumn->setSpacing(12);
    column->addWidget(m_groupsHost);
    auto *footer = new QLabel(kFooter, content);
    footer->setObjectName(u"settingsFooter"_s);
    footer->setAlignment(Qt::AlignCenter);
    footer->setStyleSheet(u"color:#546E7A; font-size:12px;"_s);
    column->addWidget(footer);
    column->addStretch(1);

    // The page is the context object, so the connection ends with it. With the screen as context,
    // building another page would leave the earlier connection behind and every change would
    // rebuild twice.
    if (m_services.shop)
        connect(m_services.shop.data(), &ShopController::stateChanged, page, [this] { rebuild(); });
    rebuild();
    return page;
}

// Refreshes the shop card and then the groups from the controller's present state. Without a shop
// it shows a general name and hides the kind and the address.
void SettingsScreen::rebuild()
{
    if (!m_page)
        return;
    const ShopController *controller = m_services.shop;
    const std::optional<Shop> shop = controller ? controller->state().shop : std::nullopt;
    const QString name = shop ? shop->name : u"المحل"_s;
    m_letter->setText(shopInitial(name));
    m_name->setText(name);
    m_kind->setVisible(bool(shop));
    if (shop)
        m_kind->setText(businessTypeEmoji(shop->businessType) + u" "_s + businessTypeArabicName(shop->businessType));
    const QString address = shop ? shop->address.value_or(QString()) : QString();
    m_address->setVisible(!address.isEmpty());
    // Cuts the address to 420 pixels in the label's own font, ending it with an ellipsis when it
    // is longer.
    m_address->setText(m_address->fontMetrics().elidedText(address, Qt::ElideRight, 420));
    rebuildGroups();
}

// Adds one row to a card and records it under its title, so titles must be unique across the
// groups: a repeat would replace the earlier entry in m_rows. The list must already be installed
// on its card, which becomes the row's parent. An empty titleColor means the normal dark text.
QWidget *SettingsScreen::addRow(QVBoxLayout *list, const QString &icon, const QString &title, const QString &subtitle,
                                std::function<void()> onTap, bool enabled, QWidget *trailing, const QString &titleColor)
{
    auto *row = new TapFrame(list->parentWidget());
    row->setObjectName(u"settingsRow"_s);
    row->setAccessibleName(title);
    row->setCursor(Qt::PointingHandCursor);
    row->onTap = std::move(onTap);
    // Disabling the row also disables everything inside it, including a trailing switch.
    row->setEnabled(enabled);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 8, 8, 8);
    line->addWidget(new IconLabel(icon, 22, QColor(0xFF1565C0u), row));
    auto *texts = new QVBoxLayout;
    texts->addWidget(label(title, u"color:%1; font-size:15px; font-weight:bold;"_s.arg(titleColor.isEmpty() ? u"#1F2937"_s : titleColor), row));
    texts->addWidget(label(subtitle, u"color:#455A64; font-size:12px;"_s, row));
    line->addLayout(texts, 1);
    // The row takes ownership of the trailing widget, so callers create it without a parent. With
    // none given, the row ends in a chevron.
    if (trailing) {
        trailing->setParent(row);
        line->addWidget(trailing);
    } else {
        line->addWidget(new IconLabel(u"chevron_left"_s, 22, QColor(0xFF546E7Au), row));
    }
    list->addWidget(row);
    m_rows.insert(title, row);
    return row;
}

// Replaces all the cards from the current shop state, query, tone setting and export flag. Code
// that changes one of these has to call it for the change to appear.
void SettingsScreen::rebuildGroups()
{
    if (!m_groupsHost)
        return;
    // Deleting a layout item does not delete its widget, so both need handling. The widgets go
    // through deleteLater() because this can run from a click on a row or switch inside them;
    // spacing items have no widget.
    while (QLayoutItem *item = m_groupsColumn->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Cleared before the early return below, so that a search with no match does not leave these
    // pointing at discarded widgets.
    m_rows.clear();
    m_negativeSwitch = nullptr;
    m_tonesSwitch = nullptr;
    m_emptySearch = nullptr;

    const ShopController *controller = m_services.shop;
    const std::optional<Shop> shop = controller ? controller->state().shop : std::nullopt;
    const QString shopId = shop ? shop->id : QString();
    const QList<Group> all = groups();
    m_shownGroups = matchingGroups(all, m_query);
    if (m_shownGroups.isEmpty()) {
        m_groupsColumn->addSpacing(32);
        auto *empty = new FriendlyEmptyState({u"🔍"_s, u"ما لقينا إعداد بهذا الاسم"_s,
                                              u"جرّب كلمة ثانية أو امسح البحث لتظهر كل الإعدادات."_s, {}, {}, true},
                                             m_groupsHost);
        empty->setObjectName(u"settingsEmptySearch"_s);
        m_emptySearch = empty;
        m_groupsColumn->addWidget(empty);
        return;
    }
    // The shop's owner alone deletes it, by the same role rule the guards use.
    bool owner = false;
    // Without both an employee and a shop source the role is not resolved and owner stays false,
    // which leaves out the row for deleting the account.
    if (m_services.employee && m_services.shop)
        owner = resolveEmployeeRole(m_services.employee->employeeState(),
                                    m_services.account ? m_services.account->accountId() : std::nullopt,
                                    m_services.shop->shopState())
                == EmployeeRole::owner;

    // Walks the full list, not the matched keys, because the titles and subtitles are needed; both
    // are in the same order.
    for (const Group &group : all) {
        if (!m_shownGroups.contains(group.key))
            continue;
        auto *card = new QFrame(m_groupsHost);
        card->setObjectName(u"settingsGroup_"_s + group.key);
        // The selector names this one card, such as #settingsGroup_shop, so the border and
        // background are not repeated on the labels and frames inside it.
        card->setStyleSheet(u"#settingsGroup_%1 { background:#FFFFFF; border:1px solid #E0E0E0; border-radius:12px; }"_s.arg(group.key));
        auto *list = new QVBoxLayout(card);
        list->setContentsMargins(12, 10, 12, 10);
        auto *head = new QHBoxLayout;
        head->addWidget(label(group.title, u"color:#1F2937; font-size:16px; font-weight:bold;"_s, card), 1);
        if (!group.subtitle.isEmpty())
            head->addWidget(label(group.subtitle, u"color:#455A64;"_s, card));
        list->addLayout(head);
        if (group.key == u"shop") {
            addRow(list, u"store"_s, u"تعديل معلومات المحل"_s, u"الاسم، الشعار، العنوان، وأرقام التواصل"_s,
                   [this] { openPage(m_services.shopEditor); });
        } else if (group.key == u"features") {
            addRow(list, u"toggle_on"_s, u"بوابة الميزات"_s, u"فعّل وأطفئ الميزات الاختيارية لمتجرك"_s,
                   [this] { pushRoute(u"/settings/feature-gate"_s); });
        } else if (group.key == u"store") {
            addRow(list, u"palette"_s, u"تخصيص المتجر الإلكتروني"_s, u"قوالب جاهزة، ألوان، صور البانر، ومعاينة حية"_s,
                   [this] { openPage(m_services.storeCustomizer); });
        } else if (group.key == u"payment") {
            addRow(list, u"attach_money"_s, u"سعر الدولار"_s, u"حدّث سعر الدولار — يؤثر على حساب الأرباح والتقارير"_s,
                   [this] { editExchangeRate(); });
            auto *negative = new QCheckBox;
            negative->setObjectName(u"settingsNegativeStock"_s);
            negative->setAccessibleName(u"السماح بالبيع بالسالب"_s);
            negative->setChecked(shop && shop->allowNegativeStock);
            negative->setEnabled(bool(shop));
            // clicked is emitted for the user's action and not for setChecked(), so setting the
            // initial state can never start a change.
            connect(negative, &QCheckBox::clicked, this, [this](bool checked) { _toggleAllowNegativeStock(checked); });
            m_negativeSwitch = negative;
            // A tap on the row must ask for the opposite of what is displayed. With the setting
            // off, shown is false and the row asks for true, the same value the check box sends
            // when clicked. The captured value stays right as long as a change is followed by a
            // rebuild.
            const bool shown = shop && shop->allowNegativeStock;
            addRow(list, u"remove_shopping_cart"_s, u"السماح بالبيع بالسالب"_s,
                   u"عند التفعيل يمكن البيع حتى لو المخزون غير كافٍ (يصبح سالباً). الافتراضي: مُغلق"_s,
                   [this, shown] { _toggleAllowNegativeStock(!shown); }, bool(shop), negative);
        } else if (group.key == u"backup") {
            addRow(list, u"backup"_s, u"النسخ الاحتياطي والاستعادة"_s, u"احفظ نسخة ZIP من بياناتك واستعدها على أي جهاز"_s,
                   [this] { openPage(m_services.backupPage); });
            // The shop id is captured by value when the row is built, and with no shop the row is
            // disabled.
            addRow(list, u"cloud_upload"_s, u"إعادة مزامنة الصور"_s, u"ارفع أي صورة عالقة محلياً (منتجات، باقات، شعار)"_s,
                   [this, shopId] { _runImageResyncMigration(shopId); }, !shopId.isEmpty());
            // While an export runs the row is disabled, so a second one cannot be started from it,
            // and "…" takes the chevron's place. Otherwise busy stays null and addRow() puts the
            // chevron back.
            QWidget *busy = nullptr;
            if (m_exporting) {
                auto *spinner = new QLabel(u"…"_s);
                spinner->setObjectName(u"settingsExportBusy"_s);
                spinner->setFixedSize(20, 20);
                busy = spinner;
            }
            addRow(list, u"download"_s, u"تصدير بيانات المتجر"_s, u"تحميل نسخة كاملة من بياناتك (GDPR)"_s,
                   [this, shopId] { _exportShopData(shopId); }, !shopId.isEmpty() && !m_exporting, busy);
            addRow(list, u"sync"_s, u"حالة المزامنة"_s, u"عرض قائمة الانتظار للمزامنة وحالة الاتصال"_s,
                   [this] { openPage(m_services.syncPage); });
        } else if (group.key == u"help") {
            auto *tones = new QCheckBox;
            tones->setObjectName(u"settingsTones"_s);
            tones->setAccessibleName(u"نغمات النظام"_s);
            // Without an audio service the switch reads as off.
            const bool tonesOn = m_services.audio ? m_services.audio->systemTonesEnabled() : false;
            tones->setChecked(tonesOn);
            connect(tones, &QCheckBox::clicked, this, [this](bool checked) { toggleTones(checked); });
            m_tonesSwitch = tones;
            addRow(list, u"volume_up"_s, u"نغمات النظام"_s, u"تشغيل أصوات التنبيهات والنجاح"_s,
                   [this, tonesOn] { toggleTones(!tonesOn); }, true, tones);
            addRow(list, u"privacy_tip"_s, u"سياسة الخصوصية"_s, u"كيف نتعامل مع بياناتك"_s,
                   [this] { pushRoute(u"/legal/privacy"_s); });
            addRow(list, u"description"_s, u"شروط الاستخدام"_s, u"قواعد استخدام التطبيق"_s,
                   [this] { pushRoute(u"/legal/terms"_s); });
            if (owner)
                addRow(list, u"delete_forever"_s, u"حذف الحساب"_s, u"حذف جميع بياناتك نهائياً — لا يمكن التراجع"_s,
                       [this] { pushRoute(u"/settings/delete-account"_s); }, true, nullptr, u"#C62828"_s);
            addRow(list, u"logout"_s, u"اطلع من الحساب"_s, u"بياناتك محفوظة في السحابة — ما تخاف"_s,
                   [this] { _confirmSignOut(); }, true, nullptr, u"#C62828"_s);
        }
        m_groupsColumn->addWidget(card);
    }
}

// Opens a page from its builder and ignores an empty one. Inside a navigator the page is pushed;
// otherwise it opens in a window of its own.
void SettingsScreen::openPage(const Page &page)
{
    if (!page)
        return;
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(page(navigator));
        return;
    }
    QWidget *shown = page(window());
    // No navigator owns the page in this case, so it has to delete itself when closed.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    // A widget with a parent would be drawn inside it; the flag makes it a separate window.
    // Changing window flags hides a widget, so show() must come afterwards.
    shown->setWindowFlag(Qt::Window);
    shown->show();
}

// Does nothing when no route callback was supplied.
void SettingsScreen::pushRoute(const QString &path)
{
    if (m_services.pushRoute)
        m_services.pushRoute(path);
}

void SettingsScreen::toggleTones(bool enabled)
{
    if (m_services.audio)
        m_services.audio->toggleSystemTones(enabled);
    // The rebuild reads the setting back from the service, so the switch shows the stored state
    // and the row's tap captures the new value. With no audio service, a clicked switch returns to
    // off.
    rebuildGroups();
}

} // namespace norvale
