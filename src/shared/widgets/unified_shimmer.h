#pragma once

#include <QWidget>

#include <chrono>

namespace norvale {

class Clock;
class FrameTicker;

// A moving light band over placeholder content while a report loads: the child is drawn through
// a horizontal grey gradient (30 %, 10 %, 30 %) whose middle sweeps across it once per period.
class UnifiedShimmer : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultPeriod{1500};

    explicit UnifiedShimmer(QWidget *child, std::chrono::milliseconds period = kDefaultPeriod,
                            QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    void setClock(Clock *clock);
    // The animated value: -1 to 2 over each period, eased in and out.
    double value() const;
    bool isAnimating() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *m_child;
    std::chrono::milliseconds m_period;
    FrameTicker *m_ticker;
};

// A grey rounded box for skeletons (what UnifiedShimmer usually covers).
class PlaceholderBox : public QWidget {
    Q_OBJECT
public:
    PlaceholderBox(int height, int radius = 8, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
};

} // namespace norvale
