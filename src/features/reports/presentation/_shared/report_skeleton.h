#pragma once

#include <QWidget>

namespace norvale {

class UnifiedShimmer;

// The placeholder of a report's cards while it loads: a full-width column of rounded light-grey
// blocks 96 high, 12 apart, shimmering.
class ReportSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit ReportSkeleton(int cardCount = 3, QWidget *parent = nullptr);

    int cardCount() const { return m_cardCount; }
    QList<UnifiedShimmer *> shimmers() const;

private:
    int m_cardCount;
};

// The placeholder of a report's table while it loads: a header bar 40 high tinted with the
// reports' blue, then rounded light-grey rows 32 high, 6 apart, all shimmering.
class ReportTableSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit ReportTableSkeleton(int rowCount = 6, QWidget *parent = nullptr);

    int rowCount() const { return m_rowCount; }
    QList<UnifiedShimmer *> shimmers() const;

private:
    int m_rowCount;
};

} // namespace norvale
