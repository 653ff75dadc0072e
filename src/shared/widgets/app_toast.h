#pragma once

#include "core/base/clock.h"

#include <QFrame>
#include <QList>
#include <QStringList>

#include <chrono>
#include <functional>

class QLabel;
class QPushButton;

namespace norvale {

class IconLabel;

// `warning` is orange (an entry refused), `accent` the kit's purple (a bundle added).
enum class ToastKind { info, success, error, warning, accent };

// The application's one snack bar: a rounded message near the bottom of the window that goes away
// by itself. There is one per window; a new message replaces the one on screen.
class AppToast : public QFrame {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{3000};

    // The toast of the context's window, created on first use.
    static AppToast *of(QWidget *context);
    // Keeps the window's messages clear of `widget` (a page's bottom actions): while it is shown,
    // a message that would cover it sits just above it, and moves when it appears or moves.
    static void keepClear(QWidget *widget);

    void show(const QString &message, ToastKind kind = ToastKind::info,
              std::chrono::milliseconds duration = kDefaultDuration);
    // The message with a text button at its end; pressing it dismisses the toast and runs the
    // action. A later message without an action takes the button away.
    void showWithAction(const QString &message, const QString &actionLabel, std::function<void()> action,
                        ToastKind kind = ToastKind::info, std::chrono::milliseconds duration = kDefaultDuration);
    void dismiss();
    // Shows the message once those queued before it have had their time, each for its own
    // duration: at once when nothing is on screen. A message shown with `show` meanwhile takes the
    // screen at once, and the queue goes on after it.
    void enqueue(const QString &message, ToastKind kind = ToastKind::info,
                 std::chrono::milliseconds duration = kDefaultDuration);
    // The queued messages still waiting, in their order.
    QStringList waitingMessages() const;

    // The message as the caller gave it.
    QString message() const;
    // The words on screen: the message without a leading status emoji ("✅", "⚠️", "❌", "ℹ️"),
    // as the toast's own icon already says it.
    QString shownText() const;
    static QString withoutStatusEmoji(const QString &message);
    // The action's button while one is shown, else null.
    QPushButton *actionButton() const;
    ToastKind kind() const { return m_kind; }
    bool isShowing() const { return isVisible(); }

    void setClock(Clock *clock);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit AppToast(QWidget *window);
    static QWidget *hostWindow(QWidget *context);
    void place();

    Clock *m_clock;
    QLabel *m_text;
    QString m_message;
    IconLabel *m_icon;
    QPushButton *m_action;
    std::function<void()> m_onAction;
    ToastKind m_kind = ToastKind::info;
    TimerHandle m_hideTimer;
    struct Waiting {
        QString message;
        ToastKind kind;
        std::chrono::milliseconds duration;
    };
    QList<Waiting> m_waiting;
};

// What screens call to tell the user something: the message in the window's toast.
void showSnackBar(QWidget *context, const QString &message, ToastKind kind = ToastKind::info,
                  std::chrono::milliseconds duration = AppToast::kDefaultDuration);

} // namespace norvale
