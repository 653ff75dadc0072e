#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace norvale {

class Clock;
class ConnectivityMonitor;
class FrameTicker;

// The banner's one to three full stops, one more every 400 ms, the cycle repeating every 1200 ms
// while they are shown.
class AnimatedDots : public QLabel {
    Q_OBJECT
public:
    explicit AnimatedDots(QWidget *parent = nullptr);
    void setClock(Clock *clock);
    static QString dotsFor(std::int64_t elapsedMs);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    FrameTicker *_ctrl;
};

// Wraps a page and slides an amber "no internet" bar down over its top edge while the machine has
// no network (an empty list or only "none"), and back up when the network returns. The wrapped
// page fills the space below the bar.
class ConnectivityBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 400;

    ConnectivityBanner(ConnectivityMonitor *monitor, QWidget *child, QWidget *parent = nullptr);

    void setClock(Clock *clock);

    bool isOffline() const { return m_offline; }
    // The slide's position: 0 hidden above, 1 fully in place.
    double slideValue() const { return m_value; }
    // The bar's content (icon, two lines, dots) is there only while offline.
    bool barHasContent() const;
    QWidget *child() const { return m_child; }
    QWidget *bar() const { return m_bar; }

private:
    void _checkInitial();
    void _updateStatus(bool offline);
    void onFrame();
    void applySlide();

    QPointer<ConnectivityMonitor> m_monitor;
    QWidget *m_child;
    QWidget *m_clip;
    QWidget *m_bar;
    AnimatedDots *m_dots;
    FrameTicker *_animController;
    bool m_offline = false;
    double m_value = 0;
    double m_fromValue = 0;
};

} // namespace norvale
