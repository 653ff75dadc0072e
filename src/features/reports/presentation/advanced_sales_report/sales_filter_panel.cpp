/*
 * Builds the report's filter controls once and afterwards only refreshes them from the
 * controller's state. A choice by the user goes out through a controller setter; the controller's
 * stateChanged signal leads to redraw(), which writes the state back into the controls. Refreshing
 * never calls a setter: the handlers listen to signals Qt emits on user action, and the lists are
 * updated with their signals blocked. The product, client, category and brand entries are derived
 * from the records in the state. Entry 0 of these lists means "no filter", a rule that redraw(),
 * fill() and valueOf() share.
 */
#include "features/reports/presentation/advanced_sales_report/sales_filter_panel.h"

#include "features/reports/application/advanced_sales_report_controller.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/chip_flow_layout.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kBlue(0x19, 0x76, 0xD2);
const QColor kGrey(0x61, 0x61, 0x61);

// One button of the grouping switch. The icon is a name for MaterialIcons to look up.
struct GroupLook {
    GroupByOption option;
    QString label;
    QString icon;
};

// The one table behind both the switch and groupByLabel(); its order is the order of the buttons.
// An option without a row here gets no button and an empty label. The list is built on the first
// call and kept, so the returned reference stays valid.
const QList<GroupLook> &groupLooks()
{
    static const QList<GroupLook> looks{
        {GroupByOption::day, u"يوم"_s, u"calendar_today"_s},
        {GroupByOption::week, u"أسبوع"_s, u"date_range"_s},
        {GroupByOption::month, u"شهر"_s, u"calendar_month"_s},
        {GroupByOption::quarter, u"ربع سنة"_s, u"calendar_view_day"_s},
        {GroupByOption::product, u"المنتج"_s, u"inventory_2"_s},
        {GroupByOption::category, u"الفئة"_s, u"category"_s},
        {GroupByOption::client, u"العميل"_s, u"person"_s},
    };
    return looks;
}

// Turns a list entry back into the setter's argument. The index is tested as well as the text,
// because an empty category is a real choice: entry 0 with "" gives nullopt and clears the filter,
// while entry 3 with "" gives an optional that holds "".
std::optional<QString> valueOf(const QComboBox *list, int index)
{
    const QString value = list->itemData(index).toString();
    if (value.isEmpty() && index == 0)
        return std::nullopt;
    return value;
}

} // namespace

QString SalesFilterPanel::periodText(const QDateTime &start, const QDateTime &end)
{
    // The report's date pattern names no locale: English month names, Western digits, Iraq's days.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(ShopDateUtils::iraqDate(start), u"MMM d, yyyy"_s) + u" - "_s
           + english.toString(ShopDateUtils::iraqDate(end), u"MMM d, yyyy"_s);
}

// Searches the table of looks and gives an empty text for an option that has no row. The summary
// section uses it too, for the heading of its groups card.
QString SalesFilterPanel::groupByLabel(GroupByOption option)
{
    for (const GroupLook &look : groupLooks()) {
        if (look.option == option)
            return look.label;
    }
    return {};
}

// Creates every control before the first redraw(), which uses them without testing for null. The
// controller is kept in a QPointer, so a click that comes after its destruction does nothing.
SalesFilterPanel::SalesFilterPanel(AdvancedSalesReportController &controller, QWidget *parent)
    : QFrame(parent), m_controller(&controller)
{
    setObjectName(u"salesFilterPanel"_s);
    setStyleSheet(u"#salesFilterPanel { background: #EEF5FC; border-radius: 12px; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    auto *periodRow = new QHBoxLayout;
    periodRow->setSpacing(8);
    periodRow->addWidget(MaterialIcons::label(u"calendar_today"_s, kBlue, 18, this));
    m_period = new QLabel(this);
    m_period->setObjectName(u"salesFilterPeriod"_s);
    m_period->setStyleSheet(u"font-weight: bold; color: #263238;"_s);
    periodRow->addWidget(m_period);
    periodRow->addStretch(1);
    m_comparison = new QToolButton(this);
    m_comparison->setObjectName(u"salesComparisonChip"_s);
    m_comparison->setText(kComparisonOn);
    m_comparison->setIcon(MaterialIcons::icon(u"close"_s, kBlue, 14));
    m_comparison->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_comparison->setStyleSheet(
        u"QToolButton { background: #D6E6F8; color: #0D47A1; border-radius: 12px; padding: 3px 10px; }"_s);
    // The chip can only switch the comparison off; redraw() hides it once the state says so.
    connect(m_comparison, &QToolButton::clicked, this, [this] {
        if (m_controller)
            m_controller->toggleComparison(false);
    });
    periodRow->addWidget(m_comparison);
    m_clear = new QToolButton(this);
    m_clear->setObjectName(u"salesClearFilters"_s);
    m_clear->setText(kClearFilters);
    m_clear->setIcon(MaterialIcons::icon(u"clear"_s, kBlue, 16));
    m_clear->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_clear->setAutoRaise(true);
    m_clear->setStyleSheet(u"QToolButton { color: #1976D2; }"_s);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (m_controller)
            m_controller->resetFilters();
    });
    periodRow->addWidget(m_clear);
    column->addLayout(periodRow);

    auto *controls = new QWidget(this);
    // The layout installs itself on controls here, ahead of the addList() calls, which reach it
    // through row->layout().
    auto *flow = new ChipFlowLayout(controls, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    m_product = addList(u"المنتج"_s, u"inventory_2"_s, controls);
    m_client = addList(u"العميل"_s, u"person"_s, controls);
    m_category = addList(u"الفئة"_s, u"category"_s, controls);
    m_brand = addList(u"العلامة التجارية"_s, u"branding_watermark"_s, controls);
    m_payment = addList(u"الدفع"_s, u"credit_card"_s, controls);
    // These three entries are fixed and fill() never touches them. Their data is the filter's
    // name, which redraw() looks up with findData() and the handler below turns back into the
    // enum.
    m_payment->addItem(u"كل الطرق"_s, paymentMethodFilterName(PaymentMethodFilter::all));
    m_payment->addItem(u"نقداً"_s, paymentMethodFilterName(PaymentMethodFilter::cash));
    m_payment->addItem(u"آجل"_s, paymentMethodFilterName(PaymentMethodFilter::credit));

    // activated comes from the user's choice and not from setCurrentIndex(), so showing the state
    // in a list does not set the filter again.
    connect(m_product, &QComboBox::activated, this, [this](int i) {
        if (m_controller)
            m_controller->setProductFilter(valueOf(m_product, i));
    });
    connect(m_client, &QComboBox::activated, this, [this](int i) {
        if (m_controller)
            m_controller->setClientFilter(valueOf(m_client, i));
    });
    connect(m_category, &QComboBox::activated, this, [this](int i) {
        if (m_controller)
            m_controller->setCategoryFilter(valueOf(m_category, i));
    });
    connect(m_brand, &QComboBox::activated, this, [this](int i) {
        if (m_controller)
            m_controller->setBrandFilter(valueOf(m_brand, i));
    });
    connect(m_payment, &QComboBox::activated, this, [this](int i) {
        if (!m_controller)
            return;
        const QString name = m_payment->itemData(i).toString();
        // Finds the enum value whose name the entry carries: for entry 1 the loop stops matching
        // after cash and chosen stays cash. A name that matches none leaves all, which filters
        // nothing.
        PaymentMethodFilter chosen = PaymentMethodFilter::all;
        for (PaymentMethodFilter f : paymentMethodFilters()) {
            if (paymentMethodFilterName(f) == name)
                chosen = f;
        }
        m_controller->setPaymentMethodFilter(chosen);
    });

    auto *groups = new QFrame(controls);
    groups->setObjectName(u"salesGroupBySwitch"_s);
    groups->setStyleSheet(u"#salesGroupBySwitch { background: white; border: 1px solid #B0BEC5; border-radius: 8px; }"
                          u"#salesGroupBySwitch QToolButton { border: none; padding: 4px 8px; color: #37474F; }"
                          u"#salesGroupBySwitch QToolButton:checked { background: #1976D2; color: white;"
                          u" border-radius: 6px; }"_s);
    auto *groupRow = new QHBoxLayout(groups);
    groupRow->setContentsMargins(2, 2, 2, 2);
    groupRow->setSpacing(2);
    // The group makes the buttons exclusive and reports clicks by id. The id is the enum's own
    // value, so idClicked can cast it straight back to a GroupByOption; the buttons' hash uses the
    // same number as its key.
    m_groups = new QButtonGroup(this);
    m_groups->setExclusive(true);
    for (const GroupLook &look : groupLooks()) {
        auto *button = new QToolButton(groups);
        button->setObjectName(u"salesGroupBy_"_s + groupByOptionName(look.option));
        button->setText(look.label);
        QIcon icon = MaterialIcons::icon(look.icon, kGrey, 16);
        // White on the chosen button's blue.
        icon.addPixmap(MaterialIcons::icon(look.icon, Qt::white, 16).pixmap(16, 16), QIcon::Normal, QIcon::On);
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        m_groups->addButton(button, static_cast<int>(look.option));
        m_groupButtons.insert(static_cast<int>(look.option), button);
        groupRow->addWidget(button);
    }
    connect(m_groups, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_controller)
            m_controller->setGroupBy(static_cast<GroupByOption>(id));
    });
    flow->addWidget(groups);
    column->addWidget(controls);

    // The signal brings later changes only, so the state as it stands now is drawn by the direct
    // call.
    connect(&controller, &AdvancedSalesReportController::stateChanged, this, &SalesFilterPanel::redraw);
    redraw();
}

// Null when the option has no button; redraw() tests for that.
QAbstractButton *SalesFilterPanel::groupButton(GroupByOption option) const
{
    return m_groupButtons.value(static_cast<int>(option));
}

// Frames an icon, a caption and an empty list as one field, appends it to the row and returns the
// list. The row must already have a layout.
QComboBox *SalesFilterPanel::addList(const QString &label, const QString &icon, QWidget *row)
{
    auto *field = new QFrame(row);
    field->setObjectName(u"salesFilterField"_s);
    field->setStyleSheet(u"#salesFilterField { background: white; border: 1px solid #B0BEC5; border-radius: 8px; }"
                         u"#salesFilterField QComboBox { border: none; background: transparent; }"_s);
    auto *line = new QHBoxLayout(field);
    line->setContentsMargins(8, 2, 4, 2);
    line->setSpacing(6);
    line->addWidget(MaterialIcons::label(icon, kGrey, 16, field));
    auto *caption = new QLabel(label, field);
    caption->setStyleSheet(u"color: #607D8B; font-size: 11px;"_s);
    line->addWidget(caption);
    auto *list = new QComboBox(field);
    // The caption is a separate label, so its text is also given to the list for screen readers.
    list->setAccessibleName(label);
    // A long name stays on one line and ends with an ellipsis, in the field and in the open list.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Under this policy the width follows these 12 characters and not the longest entry, so
    // loading long product names does not widen the field.
    list->setMinimumContentsLength(12);
    list->view()->setTextElideMode(Qt::ElideRight);
    list->setMaximumWidth(220);
    line->addWidget(list);
    row->layout()->addWidget(field);
    return list;
}

// Brings a list in line with the state: first its entries, then the current one. With the entries
// {all, A, B} and B's value selected the index becomes 2; with no selection, or a value that is
// not among the entries, it is 0. Signals are blocked throughout, as clear() and addItem() change
// the current index on their way.
void SalesFilterPanel::fill(QComboBox *list, const QList<Entry> &entries, const std::optional<QString> &selected)
{
    const QSignalBlocker block(list);
    // The counts are compared first, so the loop can index both sides; it ends at the first
    // difference in text or value.
    bool same = list->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = list->itemText(i) == entries[i].text && list->itemData(i).toString() == entries[i].value;
    if (!same) {
        list->clear();
        for (const Entry &entry : entries)
            list->addItem(entry.text, entry.value);
    }
    int index = 0;
    if (selected) {
        // Starts at 1 because entry 0 also holds an empty value: a selected empty category would
        // otherwise match "all" instead of its own entry.
        for (int i = 1; i < entries.size(); ++i) {
            if (entries[i].value == *selected) {
                index = i;
                break;
            }
        }
    }
    list->setCurrentIndex(index);
}

// Copies the whole state into the controls on every change, whichever field it was. The entries
// are computed anew each time, and fill() decides whether a list really needs them.
void SalesFilterPanel::redraw()
{
    if (!m_controller)
        return;
    const AdvancedSalesReportState &s = m_controller->state();
    m_period->setText(periodText(s.startDate, s.endDate));
    m_comparison->setVisible(s.showComparison);
    m_clear->setVisible(m_controller->hasActiveFilters());

    // The state keeps its records by id, in no order of their own: the lists show the products as
    // the catalogue reads them (newest first) and the clients by name, the same on every rebuild.
    QList<const Product *> products;
    // Pointers spare copying the records. They point into the state's own containers, so they must
    // not outlive this call or a change of the state.
    products.reserve(s.products.size());
    for (auto it = s.products.cbegin(); it != s.products.cend(); ++it)
        products.append(&it.value());
    // Newest first; products created at the same moment are ordered by id. Without that tie-break
    // their order could differ between two redraws, and fill() would take the list for changed and
    // rebuild it.
    std::sort(products.begin(), products.end(), [](const Product *a, const Product *b) {
        if (a->createdAt != b->createdAt)
            return b->createdAt < a->createdAt;
        return a->id.value_or(QString()) < b->id.value_or(QString());
    });
    QList<Entry> productEntries{{u"كل المنتجات"_s, QString()}};
    QList<Entry> categoryEntries{{u"كل الفئات"_s, QString()}};
    QList<Entry> brandEntries{{u"كل العلامات"_s, QString()}};
    QStringList categories;
    QStringList brands;
    // One pass feeds three lists. Categories and brands are listed once, where they first occur,
    // so they follow the newest product that has them: products in the categories B, A, B give B,
    // A.
    for (const Product *p : std::as_const(products)) {
        productEntries.append({p->name, p->id.value_or(QString())});
        // A category set to an empty text is a category of its own; an empty brand is none.
        if (p->category && !categories.contains(*p->category))
            categories.append(*p->category);
        if (p->brand && !p->brand->isEmpty() && !brands.contains(*p->brand))
            brands.append(*p->brand);
    }
    // A category's or brand's text is both label and value, so the setter receives the text itself
    // and the selected one is compared with it.
    for (const QString &c : std::as_const(categories))
        categoryEntries.append({c, c});
    for (const QString &b : std::as_const(brands))
        brandEntries.append({b, b});

    QList<const Client *> clients;
    clients.reserve(s.clients.size());
    for (auto it = s.clients.cbegin(); it != s.clients.cend(); ++it)
        clients.append(&it.value());
    // Names compare by character code, not by a locale's alphabet. Clients of the same name are
    // ordered by id, again for a stable list.
    std::sort(clients.begin(), clients.end(), [](const Client *a, const Client *b) {
        if (a->name != b->name)
            return a->name < b->name;
        return a->id.value_or(QString()) < b->id.value_or(QString());
    });
    QList<Entry> clientEntries{{u"كل العملاء"_s, QString()}};
    for (const Client *c : std::as_const(clients))
        clientEntries.append({c->name, c->id.value_or(QString())});

    fill(m_product, productEntries, s.selectedProductId);
    fill(m_client, clientEntries, s.selectedClientId);
    fill(m_category, categoryEntries, s.selectedCategoryId);
    fill(m_brand, brandEntries, s.selectedBrandId);
    {
        const QSignalBlocker block(m_payment);
        // findData() gives -1 for a name it does not find; max turns that into entry 0, since -1
        // would leave the list blank.
        m_payment->setCurrentIndex(std::max(0, m_payment->findData(paymentMethodFilterName(s.paymentMethodFilter))));
    }
    // Checking one button of the exclusive group unchecks the previous one. The blocker silences
    // the group's signals meanwhile.
    if (QAbstractButton *b = groupButton(s.groupBy)) {
        const QSignalBlocker block(m_groups);
        b->setChecked(true);
    }
}

} // namespace norvale
