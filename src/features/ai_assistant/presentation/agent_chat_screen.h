#pragma once

#include "core/base/clock.h"
#include "features/ai_assistant/domain/agent_message.h"
#include "features/ai_assistant/domain/ai_conversation.h"
#include "features/ai_assistant/presentation/chat_message_views.h"

#include <QAbstractScrollArea>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class AiConversations;
class AiQuotaBar;
class CloudFileStore;
class CurrentShopSource;
class DropBanner;
class InputBar;
class VoiceRecorder;
class FrameTicker;
class PreferencesStore;

// The empty chat's introduction: the badge, "Norvale AI", the line, three ready questions and
// the strengths strip. A question chip sends at once.
class EmptyState final : public QWidget {
    Q_OBJECT
public:
    EmptyState(std::function<void(const QString &prompt)> send, std::function<void()> onScanInvoice,
               QWidget *strip, QWidget *parent = nullptr);
    QList<QPushButton *> chips() const { return m_chips; }

private:
    QList<QPushButton *> m_chips;
};

// "✨ شنو يميّزه" and four cards. The first time ever on this machine it dims for an instant and
// fades back in (380 ms), and then remembers it was seen.
class FeatureStrip final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSeenKey = QStringLiteral("ai_features_strip_seen_v1");
    static constexpr int kFadeMs = 380;
    static constexpr int kDimMs = 80;
    FeatureStrip(PreferencesStore *preferences, Clock *clock, QWidget *parent = nullptr);
    ~FeatureStrip() override;
    double opacity() const { return m_shownOpacity; }
    QStringList cardTitles() const;

private:
    void _maybeFadeInOnce();
    void step();
    void setShownOpacity(double opacity);

    PreferencesStore *m_preferences;
    Clock *m_clock;
    QGraphicsOpacityEffect *m_effect;
    FrameTicker *m_ticker;
    double m_opacity = 1.0;  // the target
    double m_from = 1.0;
    double m_shownOpacity = 1.0;
    TimerHandle m_dim;
    QStringList m_titles;
};

// The three follow-up questions under a finished reply.
class FollowUpChips final : public QWidget {
    Q_OBJECT
public:
    explicit FollowUpChips(std::function<void(const QString &prompt)> onPick, QWidget *parent = nullptr);
    QList<QPushButton *> chips() const { return m_chips; }

private:
    QList<QPushButton *> m_chips;
};

// One saved conversation in the history list. A tap opens it; dragged from its end side towards
// its start side past half its width (left to right in Arabic) it is deleted, with the red band
// behind it; the Delete key on a focused row does the same.
class HistoryRow final : public QWidget {
    Q_OBJECT
public:
    HistoryRow(AiConversation conversation, QString age, QWidget *parent = nullptr);
    const AiConversation &conversation() const { return m_conversation; }
    int dragOffset() const { return m_offset; }

Q_SIGNALS:
    void opened(const norvale::AiConversation &conversation);
    void deleted(const norvale::AiConversation &conversation);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    AiConversation m_conversation;
    QWidget *m_content;
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_dragged = false;
    int m_offset = 0;
};

// The side drawer of saved conversations: "محادثة جديدة", then the list (loading, error, empty
// or the rows).
class HistoryDrawer final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 304;
    static inline const QString kFailed = QStringLiteral("تعذّر تحميل السجل");
    static inline const QString kEmpty = QStringLiteral("ما في محادثات محفوظة بعد");
    HistoryDrawer(AgentChatController *controller, AiConversations *conversations, Clock *clock,
                  QWidget *parent = nullptr);

    enum class Shown { loading, failed, empty, rows };
    Shown shown() const { return m_shown; }
    QList<HistoryRow *> rows() const;
    QPushButton *newChatButton() const { return m_newChat; }
    void refresh();

Q_SIGNALS:
    void closeRequested();

private:
    AgentChatController *m_controller;
    QPointer<AiConversations> m_conversations;
    Clock *m_clock;
    QPushButton *m_newChat;
    QStackedLayout *m_stack;
    QLabel *m_message;
    QWidget *m_listHost;
    QVBoxLayout *m_list;
    QSet<QString> m_removed;
    Shown m_shown = Shown::loading;
};

// The messages of the open chat, one view per message built only when it comes near the visible
// part and keyed by the message's id, plus the typing row while a reply is pending. Views that end
// up far from the visible part are let go (a long chat keeps a bounded number of widgets); what
// they showed beyond their message stays in the views' memory, so one built again shows the same.
class MessageListView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kEstimate = 64;
    static constexpr int kOverscan = 400;
    // Views farther than this from the visible part are let go.
    static constexpr int kKeep = 1200;
    static constexpr int kScrollMs = 250;
    MessageListView(ChatViewServices services, QWidget *parent = nullptr);
    ~MessageListView() override;

    void setContent(const QList<AgentMessage> &messages, bool pending, const std::optional<QString> &animateId);
    void setReferenceWidth(int width);
    MessageBubble *viewOf(const QString &id) const { return m_views.value(id); }
    // The views alive now.
    int builtCount() const { return int(m_views.size()); }
    const std::shared_ptr<MessageViewMemory> &memory() const { return m_services.memory; }
    TypingDots *typingRow() const { return m_typing; }
    // The item shown last: "typing" while pending, else the last message's id.
    QString lastItemKey() const;
    // An animated scroll to the end, after the current frame.
    void _scrollToBottom();
    bool atBottom() const;
    int contentHeight() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void recomputeOffsets();
    int heightOf(QWidget *view) const;
    void stepScroll();
    void releaseFarViews(int scrollY);
    void bury(QWidget *view);

    ChatViewServices m_services;
    QList<AgentMessage> m_messages;
    QHash<QString, int> m_index;  // message id -> its place in m_messages
    QSet<QString> m_revealed;     // the ids whose reveal has been started once
    bool m_pending = false;
    std::optional<QString> m_animateId;
    QHash<QString, MessageBubble *> m_views;
    QHash<QString, int> m_heights;
    QSet<QString> m_placed;  // the views placed by the last layout
    QSet<QString> m_dirty;   // the views that asked for a new layout since the last one
    QList<int> m_offsets;  // top of each item; one more for the end
    TypingDots *m_typing = nullptr;
    int m_referenceWidth = 800;
    bool m_inLayout = false;
    bool m_relayoutQueued = false;
    bool m_stickToBottom = false;
    FrameTicker *m_scroll;
    int m_scrollFrom = 0;
    QList<QPointer<QWidget>> m_graveyard;  // views let go, deleted on the next turn of the loop
    bool m_burialQueued = false;
};

// The assistant's chat page: the app bar "Norvale AI" with the history, about and new-chat
// actions, the month's allowance, the introduction or the messages, the follow-up chips, and the
// history drawer. What it shows follows the chat's controller.
class AgentChatScreen final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        ChatViewServices views;
        AiConversations *conversations = nullptr;
        PreferencesStore *preferences = nullptr;
        // The attach sheet of an invoice in place of the page's own; none: the page's sheet.
        std::function<void(QWidget *context)> pickInvoice;
        // The about sheet in place of the page's own; none: the page's sheet.
        std::function<void(QWidget *context)> showAbout;

        // The sending side. Copies of invoices go to the file store under the current shop.
        CloudFileStore *files = nullptr;
        CurrentShopSource *shop = nullptr;
        // A recorder for each voice message; none: the microphone is refused.
        std::function<std::unique_ptr<VoiceRecorder>()> recorder;
        // Where voice files are written; empty: the temporary folder.
        QString voiceFolder;
        // A file the user chooses, or empty when cancelled; none: the file dialog.
        std::function<QString(QWidget *context, const QString &caption, const QString &filter)> openFile;
        // Whether the machine has a camera; none: QtMultimedia is asked.
        std::function<bool()> hasCamera;
        // A photo from the camera as JPEG bytes, empty when cancelled; none: the camera dialog.
        std::function<QCoro::Task<QByteArray>(QWidget *context)> capturePhoto;
    };

    static inline const QString kTitle = QStringLiteral("Norvale AI");
    static constexpr qint64 kPdfLimit = 5'242'880;
    static constexpr std::chrono::minutes kMaxRecording{2};
    static constexpr std::chrono::milliseconds kToast{4000};

    explicit AgentChatScreen(Services services, QWidget *parent = nullptr);
    ~AgentChatScreen() override;

    // The age of a conversation as the history list shows it, at `now`.
    static QString _relativeTime(const QDateTime &t, const QDateTime &now);

    // The width the page lays itself out for: the window's, or the side panel's when it says so.
    void setMediaWidth(std::optional<int> width);
    int mediaWidth() const;
    // The app bar's back arrow, there when the page stands on the navigator.
    void setBackVisible(bool visible);
    QToolButton *backButton() const { return m_back; }

    QToolButton *historyButton() const { return m_history; }
    QToolButton *aboutButton() const { return m_about; }
    QToolButton *newChatButton() const { return m_newChat; }
    EmptyState *emptyState() const { return m_empty; }
    bool emptyStateShown() const;
    FollowUpChips *followUps() const { return m_followUps; }
    bool followUpsShown() const;
    MessageListView *messageList() const { return m_list; }
    HistoryDrawer *historyDrawer() const { return m_drawer; }
    FeatureStrip *featureStrip() const { return m_strip; }
    AiQuotaBar *quotaBar() const { return m_quota; }
    const std::optional<QString> &animateMessageId() const { return _animateMessageId; }

    InputBar *inputBar() const { return m_input; }
    DropBanner *dropBanner() const { return m_dropBanner; }
    bool isRecording() const { return _isRecording; }
    // The voice file being recorded, or empty.
    QString recordingPath() const { return m_voicePath; }

    // The sending side: the typed line, the microphone, the attach sheet and its three ways, a
    // dropped file, the confirmation and the stored copy.
    QCoro::Task<void> _send();
    QCoro::Task<void> _toggleRecording();
    void _pickInvoice();
    QCoro::Task<void> _captureAndAnalyze(bool camera);
    QCoro::Task<void> _pickPdfAndAnalyze();
    QCoro::Task<void> _handleDrop(QList<QUrl> files);
    QCoro::Task<void> _confirmAndSend(QByteArray bytes, bool isPdf);
    QCoro::Task<std::optional<QString>> _uploadInvoice(QByteArray bytes, bool isPdf);

    // The drawer slides in from the left edge over kDrawerSlideMs, on the views' clock.
    static constexpr int kDrawerSlideMs = 250;
    void openHistory();
    void closeHistory();
    bool isHistoryOpen() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QWidget *buildAppBar();
    void updateInput();
    void toast(const QString &message);
    void setDragOver(bool over);
    void forgetVoiceFile();
    Clock &clock() const;
    void onState();
    void send(const QString &prompt);
    void placeDrawer();

    Services m_services;
    AgentChatController *m_controller;
    QToolButton *m_back = nullptr;
    QToolButton *m_history = nullptr;
    QToolButton *m_about = nullptr;
    QToolButton *m_newChat = nullptr;
    AiQuotaBar *m_quota = nullptr;
    QStackedLayout *m_main = nullptr;
    EmptyState *m_empty = nullptr;
    FeatureStrip *m_strip = nullptr;
    MessageListView *m_list = nullptr;
    FollowUpChips *m_followUps = nullptr;
    QWidget *m_scrim = nullptr;
    HistoryDrawer *m_drawer = nullptr;
    FrameTicker *m_drawerTicker = nullptr;
    double m_drawerProgress = 1.0;
    std::optional<int> m_mediaWidth;
    std::optional<QString> _animateMessageId;
    std::optional<QString> _lastMessageId;

    InputBar *m_input = nullptr;
    DropBanner *m_dropBanner = nullptr;
    std::unique_ptr<VoiceRecorder> _recorder;
    bool _isRecording = false;
    bool _dragOver = false;
    bool m_confirming = false;  // a confirmation dialog is open or its send is under way
    bool m_welcomed = false;    // the welcome was asked for once
    QString _voiceMime;
    QString m_voicePath;
    TimerHandle m_recordingLimit;
};

} // namespace norvale
