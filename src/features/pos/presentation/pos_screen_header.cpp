#include "features/pos/presentation/pos_screen_header.h"

#include "features/employees/application/employee_by_user_id.h"
#include "features/pos/presentation/pos_price_tiers.h"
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

PosScreenHeader::PosScreenHeader(Parts parts, QWidget *parent)
    : QWidget(parent), m_parts(std::move(parts)), m_back(new QToolButton(this)), m_name(new ElidedLabel(m_parts.shopName, this)),
      m_palette(new QToolButton(this)),
      m_cash(new QPushButton(MaterialIcons::icon(u"point_of_sale"_s, QColor(0xF5, 0x9E, 0x0B), 18), u"الصندوق"_s, this))
{
    setObjectName(u"posScreenHeader"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    m_back->setObjectName(u"posBack"_s);
    m_back->setToolTip(u"رجوع"_s);
    m_back->setAutoRaise(true);
    m_back->setIcon(MaterialIcons::icon(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), Qt::white, 22));
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_parts.onBack)
            m_parts.onBack();
    });
    row->addWidget(m_back);
    m_name->setObjectName(u"posShopName"_s);
    m_name->setStyleSheet(u"font-weight:bold; font-size:17px;"_s);
    row->addWidget(m_name, 1);
    m_palette->setObjectName(u"posPalette"_s);
    m_palette->setAutoRaise(true);
    connect(m_palette, &QToolButton::clicked, this, [this] { m_parts.dark->set(!m_parts.dark->value()); });
    row->addWidget(m_palette);
    m_cash->setObjectName(u"posCashDrawer"_s);
    m_cash->setFlat(true);
    connect(m_cash, &QPushButton::clicked, this, [this] {
        if (m_parts.onCashDrawer)
            m_parts.onCashDrawer();
    });
    row->addWidget(m_cash);
    if (m_parts.onLastSale) {
        // A receipt that failed to print, or that a customer asks for again, is one press away.
        m_lastSale = new QPushButton(MaterialIcons::icon(u"receipt_long"_s, QColor(0x19, 0x76, 0xD2), 18),
                                     u"آخر فاتورة"_s, this);
        m_lastSale->setObjectName(u"posLastSale"_s);
        m_lastSale->setToolTip(u"آخر فاتورة"_s);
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
        auto *person = new QLabel(m_userChip);
        person->setPixmap(MaterialIcons::icon(u"person"_s, QColor(0x94, 0xA3, 0xB8), 18).pixmap(18, 18));
        chip->addWidget(person);
        auto *spinner = new LoadingSpinner(m_userChip);
        spinner->setDiameter(14);
        m_userSpinner = spinner;
        chip->addWidget(m_userSpinner);
        m_userName = new QLabel(m_userChip);
        chip->addWidget(m_userName);
        row->addWidget(m_userChip);

        auto *currency = new QLabel(u"IQD"_s, this);
        currency->setObjectName(u"posCurrencyChip"_s);
        currency->setStyleSheet(u"background:#334155; color:#F1F5F9; border-radius:10px; padding:3px 10px;"_s);
        row->addWidget(currency);

        m_tiers = new QComboBox(this);
        m_tiers->setObjectName(u"posTierDropDown"_s);
        for (const QString &tier : {PosPriceTiers::retail, PosPriceTiers::wholesale, PosPriceTiers::vip})
            m_tiers->addItem(PosPriceTiers::label(tier), tier);
        connect(m_tiers, &QComboBox::activated, this, [this](int index) { m_parts.tier->set(m_tiers->itemData(index).toString()); });
        row->addWidget(m_tiers);
        connect(m_parts.tier.get(), &PosSelectionBase::changed, this, &PosScreenHeader::followTier);
        followTier();
        if (m_parts.employee)
            connect(m_parts.employee.get(), &EmployeeByUserId::changed, this, &PosScreenHeader::followEmployee);
        followEmployee();
    }
    connect(m_parts.dark.get(), &PosSelectionBase::changed, this, &PosScreenHeader::followPalette);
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
    return m_userName && !m_userName->isHidden() ? m_userName->text() : QString();
}

void PosScreenHeader::followPalette()
{
    const bool dark = m_parts.dark->value();
    m_palette->setIcon(MaterialIcons::icon(dark ? u"light_mode"_s : u"dark_mode"_s, dark ? QColor(0xFD, 0xD8, 0x35) : QColor(0x33, 0x41, 0x55), 22));
    m_palette->setToolTip(dark ? u"الوضع المضيء"_s : u"الوضع الداكن"_s);
    const QString text = dark ? u"#F1F5F9"_s : u"#1E293B"_s;
    m_name->setStyleSheet(u"font-weight:bold; font-size:17px; color:%1;"_s.arg(text));
    m_cash->setStyleSheet(u"QPushButton { color:%1; border:none; padding:4px 8px; }"_s.arg(text));
    if (m_lastSale)
        m_lastSale->setStyleSheet(u"QPushButton { color:%1; border:none; padding:4px 8px; }"_s.arg(text));
    if (m_userName)
        m_userName->setStyleSheet(u"color:%1;"_s.arg(text));
    m_back->setIcon(MaterialIcons::icon(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft),
                                        dark ? QColor(Qt::white) : QColor(0x1E, 0x29, 0x3B), 22));
}

void PosScreenHeader::followTier()
{
    const QString tier = m_parts.tier->value();
    const int index = m_tiers->findData(tier);
    m_tiers->setCurrentIndex(index >= 0 ? index : 2);
    const QColor colour = PosPriceTiers::dropDownColour(tier);
    m_tiers->setStyleSheet(u"QComboBox { color:%1; background:%2; border:1.5px solid %1; border-radius:10px; padding:3px 10px; }"_s.arg(
        colour.name(), QColor(colour.red(), colour.green(), colour.blue(), 40).name(QColor::HexArgb)));
}

void PosScreenHeader::followEmployee()
{
    if (!m_userName)
        return;
    const EmployeeByUserId *employee = m_parts.employee.get();
    const bool loading = employee && employee->isLoading();
    m_userSpinner->setVisible(loading);
    m_userName->setVisible(!loading);
    if (loading)
        return;
    if (!employee) {
        m_userName->setText(u"مستخدم"_s);
        return;
    }
    m_userName->setText(employee->value() && !employee->value()->name.isEmpty() ? employee->value()->name : u"مستخدم"_s);
}

} // namespace norvale
