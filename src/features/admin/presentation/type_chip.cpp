#include "features/admin/presentation/type_chip.h"

#include "features/admin/presentation/admin_palette.h"

using namespace Qt::StringLiterals;

namespace norvale {

TypeChip::TypeChip(const QString &label, QString value, QWidget *parent) : QPushButton(label, parent), m_value(std::move(value))
{
    setObjectName(u"TypeChip_"_s + m_value);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [this] { Q_EMIT picked(m_value); });
    setSelectedValue(QString());
}

void TypeChip::setSelectedValue(const QString &selected)
{
    m_selected = selected == m_value;
    const QColor colour = m_selected ? admin_palette::amber : admin_palette::grey;
    setStyleSheet(u"QPushButton { color: %1; background: %2; border: 1px solid %1; border-radius: 14px; padding: 4px 12px; font-weight: %3; }"_s
                      .arg(colour.name(), m_selected ? admin_palette::rgba(admin_palette::amber, 0.12) : u"transparent"_s,
                           m_selected ? u"bold"_s : u"normal"_s));
}

} // namespace norvale
