/*
 * Builds the two loading placeholders as vertical columns of fixed-height blocks, each wrapped in
 * its own shimmer. A closing stretch takes the spare height, so the blocks stay packed at the top.
 * Adding the shimmers to the layout makes them direct children of the skeleton, and shimmers()
 * finds them that way instead of through a list of its own.
 */
#include "features/reports/presentation/_shared/report_skeleton.h"

#include "shared/widgets/unified_shimmer.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace norvale {

namespace {

// The table's header bar: faintly tinted with the reports' blue.
class HeaderBar : public QWidget {
public:
    HeaderBar()
    {
        setFixedHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        QColor blue(0xFF1976D2u);
        blue.setAlphaF(0.12f);
        p.fillPath(path, blue);
    }
};

// The fixed vertical policy leaves spare height to the column's closing stretch. The shimmer gets
// its parent from the layout it is added to.
UnifiedShimmer *shimmering(QWidget *child)
{
    auto *shimmer = new UnifiedShimmer(child);
    shimmer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return shimmer;
}

} // namespace

ReportSkeleton::ReportSkeleton(int cardCount, QWidget *parent) : QWidget(parent), m_cardCount(cardCount)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (int i = 0; i < cardCount; ++i)
        layout->addWidget(shimmering(new PlaceholderBox(96, 12)));
    layout->addStretch(1);
}

QList<UnifiedShimmer *> ReportSkeleton::shimmers() const
{
    // A count of zero runs no loop, so the answer is then empty.
    return findChildren<UnifiedShimmer *>(Qt::FindDirectChildrenOnly);
}

ReportTableSkeleton::ReportTableSkeleton(int rowCount, QWidget *parent) : QWidget(parent), m_rowCount(rowCount)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(shimmering(new HeaderBar));
    for (int i = 0; i < rowCount; ++i)
        layout->addWidget(shimmering(new PlaceholderBox(32, 6)));
    layout->addStretch(1);
}

QList<UnifiedShimmer *> ReportTableSkeleton::shimmers() const
{
    // The header bar shimmers too: the default 6 rows give 7 shimmers.
    return findChildren<UnifiedShimmer *>(Qt::FindDirectChildrenOnly);
}

} // namespace norvale
