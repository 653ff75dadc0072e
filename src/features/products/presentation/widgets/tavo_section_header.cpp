/*
 * Builds the tinted strip in one pass: a style sheet draws the background and the bar, then a row
 * takes the icon, the title and, if one is given, the trailing widget.
 */
#include "features/products/presentation/widgets/tavo_section_header.h"

#include "features/products/presentation/widgets/product_form_card.h"
#include "shared/widgets/icon_label.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace norvale {

TavoSectionHeader::TavoSectionHeader(const QString &title, const QString &icon, const QColor &color,
                                     QWidget *trailing, QWidget *parent)
    : QFrame(parent), m_color(color)
{
    // The selector in the style sheet below matches this name; without it neither the tint nor the
    // bar is drawn.
    setObjectName(u"tavoSectionHeader"_s);
    // The bar stands on the start edge: the right one in a right-to-left layout.
    setStyleSheet(u"QFrame#tavoSectionHeader { background:%1; border:none; border-right:4px solid %2;"
                  " border-radius:8px; } QLabel { background:transparent; border:none; }"_s
                      .arg(cssColor(color, 20), cssColor(color)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(new IconLabel(icon, 20, color, this));
    m_title = new QLabel(title, this);
    m_title->setStyleSheet(u"font-weight:bold; font-size:15px; color:%1;"_s.arg(cssColor(color.darker(120))));
    // Stretch 1 gives the title the spare width, which pushes the trailing widget to the end.
    row->addWidget(m_title, 1);
    if (trailing) {
        // From here the strip is its parent and deletes it with itself.
        trailing->setParent(this);
        row->addWidget(trailing);
    }
}

} // namespace norvale
