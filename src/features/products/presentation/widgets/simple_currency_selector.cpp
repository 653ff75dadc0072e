/*
 * Shows the currency drop-down and passes the user's choice to the owner without adopting it. A
 * pick is first undone on screen and then reported; the display moves when the owner calls
 * setSelectedCode(). Rows are added once from a fixed list, and refreshItems() later recolours
 * them and selects the current one.
 */
#include "features/products/presentation/widgets/simple_currency_selector.h"

#include "shared/theme/material_icons.h"

#include <QComboBox>
#include <QLabel>
#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kChosen(0x21, 0x96, 0xF3);
const QColor kOther(0x75, 0x75, 0x75);

struct CurrencyItem {
    QString code;
    QString symbol;
    QString icon;
};

// The order here is the row order of the drop-down, and refreshItems() relies on that match.
const QList<CurrencyItem> &currencyItems()
{
    static const QList<CurrencyItem> items{{u"IQD"_s, u"د.ع"_s, u"attach_money"_s}, {u"USD"_s, u"$"_s, u"payments"_s}};
    return items;
}

} // namespace

SimpleCurrencySelector::SimpleCurrencySelector(const QString &selectedCode,
                                               std::function<void(const QString &)> onChanged, bool showIcon,
                                               QWidget *parent)
    : QFrame(parent), m_selected(selectedCode), m_onChanged(std::move(onChanged))
{
    setObjectName(u"simpleCurrencySelector"_s);
    setStyleSheet(u"QFrame#simpleCurrencySelector { background:rgba(255,255,255,230); border:1px solid"
                  " rgba(255,255,255,77); border-radius:8px; }"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 4, 2);
    row->setSpacing(4);
    if (showIcon)
        row->addWidget(MaterialIcons::label(u"currency_exchange"_s, kChosen, 18, this));
    m_box = new QComboBox(this);
    m_box->setAccessibleName(u"عملة التكلفة"_s);
    m_box->setStyleSheet(u"QComboBox { background:transparent; border:none; font-weight:bold; font-size:13px;"
                         " padding:2px 4px; } QComboBox QAbstractItemView { background:white; }"_s);
    row->addWidget(m_box);
    for (const CurrencyItem &item : currencyItems())
        _buildCurrencyItem(item.code, item.symbol, item.icon);
    refreshItems();
    // activated comes from user picks and not from setCurrentIndex, so putting the row back does
    // not report again. With IQD shown, picking USD returns to row 0 and calls the owner with
    // "USD"; its setSelectedCode("USD") then moves to row 1. Picking the code already shown is
    // reported too.
    connect(m_box, &QComboBox::activated, this, [this](int index) {
        const QString code = m_box->itemData(index).toString();
        // The display follows the owner: back to the shown code until it passes the new one.
        m_box->setCurrentIndex(m_box->findData(m_selected));
        if (!code.isEmpty() && m_onChanged)
            m_onChanged(code);
    });
}

void SimpleCurrencySelector::_buildCurrencyItem(const QString &code, const QString &symbol, const QString &icon)
{
    const bool chosen = code == m_selected;
    // The code is stored as the item's data, which is what findData() searches; the visible text
    // is never parsed.
    m_box->addItem(MaterialIcons::icon(icon, chosen ? kChosen : kOther, 18), u"%1  %2"_s.arg(code, symbol), code);
    m_box->setItemData(m_box->count() - 1, chosen ? kChosen : kOther, Qt::ForegroundRole);
}

void SimpleCurrencySelector::setSelectedCode(const QString &code)
{
    m_selected = code;
    refreshItems();
}

void SimpleCurrencySelector::refreshItems()
{
    for (int i = 0; i < m_box->count(); ++i) {
        // Row i is taken to be list entry i, so adding, removing or sorting rows elsewhere would
        // mix up icons and colours.
        const CurrencyItem &item = currencyItems().at(i);
        const bool chosen = item.code == m_selected;
        m_box->setItemIcon(i, MaterialIcons::icon(item.icon, chosen ? kChosen : kOther, 18));
        m_box->setItemData(i, chosen ? kChosen : kOther, Qt::ForegroundRole);
    }
    // An unknown code gives -1 from findData(), which leaves the box with no current item.
    m_box->setCurrentIndex(m_box->findData(m_selected));
}

} // namespace norvale
