#include "features/products/presentation/widgets/compact_currency_selector.h"

#include <QComboBox>
#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

CompactCurrencySelector::CompactCurrencySelector(const QString &selectedCode,
                                                 std::function<void(const QString &)> onChanged, QWidget *parent)
    : QFrame(parent), m_selected(selectedCode), m_onChanged(std::move(onChanged))
{
    setObjectName(u"compactCurrencySelector"_s);
    setStyleSheet(u"QFrame#compactCurrencySelector { background:#E3F2FD; border:1px solid #1976D2;"
                  " border-radius:6px; }"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 2, 0);
    m_box = new QComboBox(this);
    m_box->setAccessibleName(u"العملة"_s);
    m_box->setStyleSheet(u"QComboBox { background:transparent; border:none; color:#1565C0; font-weight:bold;"
                         " font-size:12px; padding:1px 4px; }"_s);
    m_box->addItem(u"IQD"_s, u"IQD"_s);
    m_box->addItem(u"USD"_s, u"USD"_s);
    m_box->setCurrentIndex(m_box->findData(m_selected));
    row->addWidget(m_box);
    connect(m_box, &QComboBox::activated, this, [this](int index) {
        const QString code = m_box->itemData(index).toString();
        m_box->setCurrentIndex(m_box->findData(m_selected));
        if (!code.isEmpty() && m_onChanged)
            m_onChanged(code);
    });
}

void CompactCurrencySelector::setSelectedCode(const QString &code)
{
    m_selected = code;
    m_box->setCurrentIndex(m_box->findData(m_selected));
}

} // namespace norvale
