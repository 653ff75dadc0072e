/*
 * Builds the selling screen's top row and keeps it in step with the shared dark, tier and employee
 * state. Button presses write to those selections or run the callbacks in m_parts; they don't
 * restyle anything themselves. The follow methods do that, reading the current value when a
 * changed signal arrives and once during construction. The user chip, currency and tier drop-down
 * exist on a wide screen only, so their pointers are tested before the palette code touches them.
 */
#include "features/pos/presentation/pos_screen_header.h"

#include "features/employees/application/employee_by_user_id.h"
#include "features/pos/presentation/pos_price_tiers.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/loading_spinner.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale {

// Members are initialised in declaration order, so m_parts must be declared ahead of m_name, which
// reads the shop name from it. The parts must carry a dark selection, and a tier selection too
// when wide, as both are used without a null test; the employee source and the callbacks may be
// empty.
PosScreenHeader::PosScreenHeader(Parts parts, QWidget *parent)
    : QWidget(parent), m_parts(std::move(parts)), m_back(new QToolButton(this)), m_name(new ElidedLabel(m_parts.shopName, this)),
      m_palette(new QToolButton(this)),
      m_cash(new QPushButton(u"الصندوق"_s, this))
{
    setObjectName(u"posScreenHeader"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    m_back->setObjectName(u"posBack"_s);
    m_back->setToolTip(u"رجوع"_s);
    m_back->setAutoRaise(true);
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_parts.onBack)
            m_parts.onBack();
    });
    row->addWidget(m_back);
    m_name->setObjectName(u"posShopName"_s);
    // The stretch of 1 gives the name the row's spare width, which pushes the controls after it to
    // the far end.
    row->addWidget(m_name, 1);
    m_palette->setObjectName(u"posPalette"_s);
    m_palette->setAutoRaise(true);
    // The press just flips the shared value; the new look comes from followPalette through the
    // changed connection below.
    connect(m_palette, &QToolButton::clicked, this, [this] { m_parts.dark->set(!m_parts.dark->value()); });
    row->addWidget(m_palette);
    m_cash->setObjectName(u"posCashDrawer"_s);
    m_cash->setFlat(true);
    // Keeps the button from becoming a dialog's automatic default, which would let Enter press it.
    m_cash->setAutoDefault(false);
    connect(m_cash, &QPushButton::clicked, this, [this] {
        if (m_parts.onCashDrawer)
            m_parts.onCashDrawer();
    });
    row->addWidget(m_cash);
    // Without a callback the button is never made, which is why its click handler can call
    // onLastSale untested and followPalette checks m_lastSale.
    if (m_parts.onLastSale) {
        // A receipt that failed to print, or that a customer asks for again, is one press away.
        m_lastSale = new QPushButton(u"آخر فاتورة"_s, this);
        m_lastSale->setObjectName(u"posLastSale"_s);
        m_lastSale->setToolTip(u"آخر فاتورة"_s);
        // Keeps the button named for assistive tools when the narrow layout clears its text.
        m_lastSale->setAccessibleName(u"آخر فاتورة"_s);
        // A narrow screen's row has room for the icon alone.
        if (!m_parts.wide)
            m_lastSale->setText(QString());
        m_lastSale->setFlat(true);
        m_lastSale->setAutoDefault(false);
        connect(m_lastSale, &QPushButton::clicked, this, [this] { m_parts.onLastSale(); });
        row->addWidget(m_lastSale);
    }

    if (m_parts.wide) {
        m_userChip = new QWidget(this);
        m_userChip->setObjectName(u"posUserChip"_s);
        auto *chip = new QHBoxLayout(m_userChip);
        chip->setContentsMargins(8, 2, 8, 2);
        m_person = new QLabel(m_userChip);
        chip->addWidget(m_person);
        auto *spinner = new LoadingSpinner(m_userChip);
        spinner->setDiameter(14);
        m_userSpinner = spinner;
        chip->addWidget(m_userSpinner);
        m_userName = new QLabel(m_userChip);
        m_userName->setObjectName(u"posUserName"_s);
        chip->addWidget(m_userName);
        row->addWidget(m_userChip);

        // The shop's currency as its amounts write it.
        auto *currency = new QLabel(kCurrency, this);
        currency->setObjectName(u"posCurrencyChip"_s);
        row->addWidget(currency);

        m_tiers = new QComboBox(this);
        m_tiers->setObjectName(u"posTierDropDown"_s);
        // The tier's own value travels as item data behind the label: the handler below writes it
        // to the selection and followTier finds the row by it.
        for (const QString &tier : {PosPriceTiers::retail, PosPriceTiers::wholesale, PosPriceTiers::vip})
            m_tiers->addItem(PosPriceTiers::label(tier), tier);
        // The activated signal fires for the user's choice and not for setCurrentIndex, so
        // followTier can move the index without writing back to the selection.
        connect(m_tiers, &QComboBox::activated, this, [this](int index) { m_parts.tier->set(m_tiers->itemData(index).toString()); });
        row->addWidget(m_tiers);
        connect(m_parts.tier.get(), &PosSelectionBase::changed, this, &PosScreenHeader::followTier);
        followTier();
        if (m_parts.employee)
            connect(m_parts.employee.get(), &EmployeeByUserId::changed, this, &PosScreenHeader::followEmployee);
        // Needed even without an employee source, to hide the spinner and put in the fallback
        // name.
        followEmployee();
    }
    // The selection is shared and can outlive this header; having the header as receiver ends the
    // connection when it is destroyed.
    connect(m_parts.dark.get(), &PosSelectionBase::changed, this, &PosScreenHeader::followPalette);
    // Runs last, so that the optional widgets already exist when icons and colours are handed out.
    followPalette();
}

QString PosScreenHeader::shopName() const
{
    return m_name->text();
}

void PosScreenHeader::setShopName(const QString &name)
{
    m_name->setText(name);
}

QString PosScreenHeader::userText() const
{
    // isHidden reports an explicit hide, so the name is readable even before the header is on
    // screen. While the employee loads the label is hidden and the result is empty.
    return m_userName && !m_userName->isHidden() ? m_userName->text() : QString();
}

void PosScreenHeader::followPalette()
{
    const PosPalette palette{m_parts.dark->value()};
    const bool dark = palette.dark;
    m_palette->setIcon(MaterialIcons::icon(dark ? u"light_mode"_s : u"dark_mode"_s, palette.text(), 22));
    m_palette->setToolTip(dark ? u"الوضع المضيء"_s : u"الوضع الداكن"_s);
    // The header's buttons are text buttons on the page: the kit's primary as their text, never
    // the filled blue of a raised button under a text of another colour.
    const QString action = PosPalette::css(palette.accent());
    // The four values are filled in a single arg call: %1 text, %2 accent, %3 accent at 0.1
    // opacity for hover, %4 the currency chip's background.
    setStyleSheet(u"#posShopName { font-weight:bold; font-size:17px; color:%1; background:transparent; }"
                  " QPushButton#posCashDrawer, QPushButton#posLastSale { background:transparent; color:%2; border:none;"
                  " border-radius:8px; padding:4px 8px; min-width:0; min-height:0; font-weight:600; }"
                  " QPushButton#posCashDrawer:hover, QPushButton#posLastSale:hover { background:%3; }"
                  " QLabel#posUserName { color:%1; background:transparent; }"
                  " QLabel#posCurrencyChip { background:%4; color:%1; border-radius:10px; padding:3px 10px; }"_s.arg(
                      PosPalette::css(palette.text()), action, PosPalette::css(withOpacity(palette.accent(), 0.1)),
                      PosPalette::css(palette.well())));
    m_cash->setIcon(MaterialIcons::icon(u"point_of_sale"_s, palette.accent(), 18));
    if (m_lastSale)
        m_lastSale->setIcon(MaterialIcons::icon(u"receipt_long"_s, palette.accent(), 18));
    if (m_person)
        m_person->setPixmap(MaterialIcons::icon(u"person"_s, palette.muted(), 18).pixmap(18, 18));
    m_back->setIcon(MaterialIcons::icon(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), palette.text(), 22));
    // The drop-down has its own style sheet with palette colours in it, so a dark switch must
    // rebuild that as well.
    if (m_tiers)
        followTier();
}

void PosScreenHeader::followTier()
{
    const QString tier = m_parts.tier->value();
    const int index = m_tiers->findData(tier);
    // findData gives -1 for a tier not in the list, and index 2, the VIP row, is shown instead;
    // the selection keeps its value. Reordering the items in the constructor would change this
    // fallback.
    m_tiers->setCurrentIndex(index >= 0 ? index : 2);
    const QColor colour = PosPriceTiers::dropDownColour(tier);
    // The drop-down sits on the card colour; its text takes the tier's hue, deep enough to read.
    const PosPalette palette{m_parts.dark->value()};
    m_tiers->setStyleSheet(u"QComboBox { color:%1; background:%2; border:1.5px solid %3; border-radius:10px; padding:3px 10px; }"_s.arg(
        PosPalette::css(palette.ink(colour)), PosPalette::css(palette.card()), PosPalette::css(colour)));
}

void PosScreenHeader::followEmployee()
{
    if (!m_userName)
        return;
    const EmployeeByUserId *employee = m_parts.employee.get();
    const bool loading = employee && employee->isLoading();
    m_userSpinner->setVisible(loading);
    m_userName->setVisible(!loading);
    // The old name stays in the hidden label until a later call finds loading over.
    if (loading)
        return;
    if (!employee) {
        m_userName->setText(u"مستخدم"_s);
        return;
    }
    // A finished lookup with no employee, or one with an empty name, shows the same generic word
    // as having no source.
    m_userName->setText(employee->value() && !employee->value()->name.isEmpty() ? employee->value()->name : u"مستخدم"_s);
}

} // namespace norvale
