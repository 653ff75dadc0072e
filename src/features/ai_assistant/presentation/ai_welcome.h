#pragma once

#include <QCoroTask>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace norvale {

class Clock;
class FrameTicker;
class PreferencesStore;

// The welcome's two slides in a card over a dark barrier that a tap does not close: the cross,
// or the last slide's button, does. A horizontal swipe on the slides changes the slide too.
class AiWelcomeModal final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kWelcomedKey = QStringLiteral("ai_agent_welcomed_v1");
    static inline const QString kNext = QStringLiteral("التالي →");
    static inline const QString kStart = QStringLiteral("يلاّ نبدأ ✨");
    static inline const QString kBack = QStringLiteral("← السابق");
    static constexpr int kSlides = 2;
    static constexpr int kSwipePx = 60;
    static constexpr int kEnterMs = 300;
    static constexpr int kSlideMs = 280;
    static constexpr int kDotsMs = 220;
    static constexpr double kWideDot = 18;
    static constexpr double kNarrowDot = 6;

    // Covers `window` until it closes; its animations run on `clock` (the system's when none).
    explicit AiWelcomeModal(QWidget *window, Clock *clock = nullptr);

    int currentPage() const;
    void setCurrentPage(int page);
    QToolButton *closeButton() const { return m_close; }
    QPushButton *forwardButton() const { return m_forward; }
    QPushButton *backButton() const { return m_back; }
    QWidget *card() const { return m_card; }
    QWidget *pager() const;
    // The slide whose dot is the wide one.
    int wideDotIndex() const;
    // The drawn width of slide `index`'s dot, which follows the current slide over kDotsMs.
    double dotWidth(int index) const;
    // How far the entrance has run, 0 to 1 (eased).
    double entrance() const;
    bool isAnimating() const;

    void _next();
    void _prev();

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void refresh();
    void finish();
    void startSlide(int from, int to);
    void step();

    QWidget *m_card;
    QStackedWidget *m_pages;
    QWidget *m_dots;
    QToolButton *m_close;
    QPushButton *m_back;
    QPushButton *m_forward;
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_done = false;
    FrameTicker *m_ticker;
    QGraphicsOpacityEffect *m_fade;
    std::int64_t m_enterStart = 0;
    std::int64_t m_slideStart = -1;
    int m_slideSign = 0;
    double m_enter = 0;
};

// The welcome, once per installation: shown over the context's window unless it was already
// closed once; the preference is written when it closes. Nothing is shown or written when the
// context is gone by the time the preference is read.
QCoro::Task<void> showAiWelcomeOnce(QWidget *context, PreferencesStore *preferences, Clock *clock = nullptr);

// What the assistant does now, in a bottom sheet; returns when it closes. It changes nothing.
QCoro::Task<void> showAiAboutSheet(QWidget *context);

// The sheet's content, for the sheet and its tests.
QWidget *AiAboutSheet(QWidget *parent);
QLabel *SectionHeader(const QString &text, QWidget *parent);

} // namespace norvale
