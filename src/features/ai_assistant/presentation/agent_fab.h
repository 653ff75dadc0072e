#pragma once

#include "features/ai_assistant/presentation/agent_chat_screen.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace norvale {

class AiChatOpenBus;
class Clock;
class ConnectivityOnlineState;
class FrameTicker;
class PreferencesStore;
class SidePanel;

// The panel that hosts the chat at the right edge of a wide window: 420 pixels wide, as tall as
// the window, the chat laid out as on a narrow window.
class SidePanelChat final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    SidePanelChat(AgentChatScreen *chat, QWidget *parent = nullptr);
    AgentChatScreen *chat() const { return m_chat; }

private:
    AgentChatScreen *m_chat;
};

// The rounded assistant button that floats over the main screen's body. It can be dragged
// anywhere in that area and docks to the nearer side edge on release, its place kept across
// starts; a tap, or a request on the open bus, opens the chat: as a side panel on a window of
// 720 pixels or more, as a page of its own below that. Only the button takes the pointer: the
// widget is the button and its shadow, placed inside the area it is given as parent.
class AgentFab final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 56;
    static constexpr int kRadius = 16;
    static constexpr int kMargin = 12;
    static constexpr int kPad = 12;  // room around the face for the shadow, the badges and the pulse
    static constexpr int kSidePanelFrom = 720;
    static constexpr int kMoveMs = 280;
    static constexpr int kPulseMs = 1500;
    static constexpr int kHoverMs = 150;
    static constexpr double kDefaultX = 1.0;
    static constexpr double kDefaultY = 0.92;
    static inline const QString kXKey = QStringLiteral("agent_fab_pos_x_ratio");
    static inline const QString kYKey = QStringLiteral("agent_fab_pos_y_ratio");
    static inline const QString kLoadFailed = QStringLiteral("ما كدرت أحمّل المساعد الذكي. تحقق من الإنترنت.");

    struct Services {
        PreferencesStore *preferences = nullptr;
        ConnectivityOnlineState *online = nullptr;
        AiChatOpenBus *bus = nullptr;
        Clock *clock = nullptr;
        // The chat page's services; the button builds the page for each opening.
        AgentChatScreen::Services chat;
        // Loads the chat's code before the first opening. The chat is always linked into this
        // program, so the default succeeds at once; a test reaches the failure path through it.
        std::function<QCoro::Task<void>()> loadChatLibrary;
    };

    AgentFab(Services services, QWidget *area);
    ~AgentFab() override;

    // The placement for an area of W × H and the two ratios.
    static QPoint placement(QSize area, double xRatio, double yRatio);
    static QPointF exactPlacement(QSize area, double xRatio, double yRatio);

    double xRatio() const { return _xRatio; }
    double yRatio() const { return _yRatio; }
    bool isDragging() const { return _dragging; }
    bool isOpening() const { return _opening; }
    bool isOnline() const;
    // Where the face is in the area now, and where it is heading.
    QRect faceGeometry() const;
    QPoint targetPosition() const;
    // The face as drawn, 56 × 56: the icon, in greyscale while offline.
    QImage faceImage() const;
    bool wifiBadgeShown() const { return !isOnline(); }
    bool pulseRunning() const;
    double outerScale() const;
    QString accessibleLabel() const;
    int lastBusCounter() const { return _lastBusCounter; }

    // The gestures, as the pointer gives them.
    void panStart();
    void panUpdate(double dx, double dy);
    void panEnd();
    void tap();
    QCoro::Task<void> _openChat();
    void _handleChatOpenBus();

Q_SIGNALS:
    // A chat was opened: in the side panel, or as a page pushed on the navigator.
    void chatOpened(bool sidePanel, QWidget *page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _loadPosition();
    void _savePosition();
    QCoro::Task<void> _ensureChatLibLoaded();
    bool _useSidePanel() const;
    void _openSidePanel();
    void _openFullScreen();
    AgentChatScreen *buildChat(QWidget *parent);
    void place(bool animate);
    void frame();
    void refreshFace();
    void onOnlineChanged();

    Services m_services;
    Clock *m_clock;
    QPointer<QWidget> m_area;
    FrameTicker *m_ticker;
    double _xRatio = kDefaultX;
    double _yRatio = kDefaultY;
    bool _dragging = false;
    bool _hovered = false;
    bool _opening = false;
    bool _chatLibLoaded = false;
    int _lastBusCounter = 0;
    // The face's top-left in the area: where it is drawn now, where it came from and goes to.
    QPointF m_current;
    QPointF m_from;
    QPointF m_target;
    std::int64_t m_moveStartMs = -1;
    double m_hover = 1.0;
    double m_hoverFrom = 1.0;
    std::int64_t m_hoverStartMs = -1;
    QPoint m_pressAt;
    bool m_pressed = false;
    QImage m_face;
    QPointer<SidePanel> m_panel;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
