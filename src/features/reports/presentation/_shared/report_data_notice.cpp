/*
 * A fixed warning band: an icon beside kText, styled once in the constructor and never changed by
 * the code here.
 */
#include "features/reports/presentation/_shared/report_data_notice.h"

#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace norvale {

ReportDataNotice::ReportDataNotice(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"reportDataNotice"_s);
    // A QWidget subclass paints its style sheet's background and border only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(u"#reportDataNotice { background: #FFF8E1; border: 1px solid #FFB300; border-radius: 8px; }"
                  u"QLabel { color: #6D4C00; background: transparent; border: none; }"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    QLabel *icon = MaterialIcons::label(u"info"_s, QColor(0xFFB26A00u), 20, this);
    m_text = new QLabel(kText, this);
    m_text->setWordWrap(true);
    // Aligned to the top, the icon stays by the first line when the text wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
}

QString ReportDataNotice::text() const
{
    return m_text->text();
}

} // namespace norvale
