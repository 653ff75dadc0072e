#pragma once

#include <QWidget>

#include <optional>

namespace norvale {

// Lays a report's content out no wider than 1200 (or the area it is given, when narrower),
// centred at the top. In an area with no width limit of its own (a horizontal scroll area) the
// window's width takes the area's place.
class ConstrainedReportLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1200;

    explicit ConstrainedReportLayout(QWidget *child, QWidget *parent = nullptr, int maxWidth = kMaxWidth);

    QWidget *child() const { return m_child; }
    int maxWidth() const { return m_maxWidth; }
    // The width the child gets for an available width (nothing: unbounded).
    int childWidthFor(std::optional<int> availableWidth) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeChild();

    QWidget *m_child;
    int m_maxWidth;
};

} // namespace norvale
