/*
 * Centres a spinner and sizes it from UnifiedIconSizes::xl, first on construction and again on
 * each resize.
 */
#include "shared/widgets/unified_loading.h"

#include "shared/theme/named_sizes.h"
#include "shared/widgets/loading_spinner.h"

#include <QGridLayout>

#include <cmath>

namespace norvale {

UnifiedLoading::UnifiedLoading(QWidget *parent) : QWidget(parent), m_spinner(new LoadingSpinner(this))
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_spinner, 0, 0, Qt::AlignCenter);
    m_spinner->setStrokeWidth(3);
    m_spinner->setColor(QColor(0xFF2196F3u));
    m_spinner->setDiameter(static_cast<int>(std::lround(UnifiedIconSizes::xl(this))));
}

void UnifiedLoading::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The size is looked up for this widget, so it is read again here; lround takes the nearest
    // integer, so 47.6 gives 48 where a plain cast gives 47.
    m_spinner->setDiameter(static_cast<int>(std::lround(UnifiedIconSizes::xl(this))));
}

} // namespace norvale
