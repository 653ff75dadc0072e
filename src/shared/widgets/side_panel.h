#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>

namespace norvale {

class Clock;
class FrameTicker;

// A panel over a dimmed window: the window darkened (black at 20 %), and at its right edge a
// panel of the window's full height that slides in. A tap on the darkened part, Escape, or
// close() takes both away.
class SidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;
    static constexpr std::chrono::milliseconds kSlideIn{280};
    static constexpr int kBackdropAlpha = 51;  // 20 % of 255

    // How wide the panel is, how dark the window behind it, and what a screen reader calls that
    // darkened part.
    struct Options {
        int width = kWidth;
        int backdropAlpha = kBackdropAlpha;
        QString barrierLabel;
    };

    // Opens over the context's window with the content inside (the panel takes it over).
    static SidePanel *open(QWidget *context, QWidget *content, Clock *clock = nullptr);
    static SidePanel *open(QWidget *context, QWidget *content, Clock *clock, const Options &options);

    QWidget *content() const { return m_content; }
    QWidget *panel() const { return m_panel; }
    // 0 when the slide starts, 1 once the panel is in place.
    double slideProgress() const { return m_progress; }

    void closePanel();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SidePanel(QWidget *window, QWidget *content, Clock *clock, Options options);
    void place();
    void step();

    QPointer<QWidget> m_window;
    QWidget *m_panel;
    QWidget *m_content;
    FrameTicker *m_ticker;
    Options m_options;
    double m_progress = 0;
    bool m_closing = false;
};

} // namespace norvale
