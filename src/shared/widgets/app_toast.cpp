/*
 * Shows short messages in a bar at the bottom of a window, one bar per window, found by its object
 * name and created on first use. show() replaces the current message and starts the hide timer;
 * enqueue() lets a message wait while the bar is visible, and the timer's callback brings up the
 * next one. place() computes the bar's geometry and runs again when the window is resized or when
 * a widget registered with keepClear() changes.
 */
#include "shared/widgets/app_toast.h"

#include "shared/widgets/icon_label.h"

#include <QStyle>

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcToast, "norvale.widgets.toast")

namespace norvale {

namespace {
constexpr auto kObjectName = "norvaleAppToast";
constexpr int kBottomMargin = 24;
constexpr int kMaxWidth = 560;
constexpr int kClearance = 8;
// Name of the dynamic property that keepClear() sets and place() looks for.
constexpr auto kKeepClear = "toastKeepClear";

// Places the window's toast again when a widget it keeps clear of is shown, moved or resized.
class KeepClearWatch : public QObject {
public:
    using QObject::QObject;
    std::function<void()> onChange;

protected:
    // Only observes: the event is handed on to the base filter, so the widget still receives it.
    // The watch acts for its own parent alone.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            if (watched == parent() && onChange)
                onChange();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Gives null for a null context, which of() passes on to its callers.
QWidget *AppToast::hostWindow(QWidget *context)
{
    QWidget *window = context ? context->window() : nullptr;
    // Dialogs show their messages over the application window they belong to.
    while (window && window->parentWidget() && window->windowType() == Qt::Dialog)
        window = window->parentWidget()->window();
    return window;
}

void AppToast::keepClear(QWidget *widget)
{
    if (!widget)
        return;
    widget->setProperty(kKeepClear, true);
    auto *watch = new KeepClearWatch(widget);
    // The window is looked up at each change and not captured, so a widget may be registered
    // before it is put into its window.
    QPointer<QWidget> watched(widget);
    watch->onChange = [watched] {
        QWidget *window = watched ? hostWindow(watched) : nullptr;
        if (!window)
            return;
        // Searches directly and does not call of(), which would create a toast just because a
        // widget moved.
        auto *toast = window->findChild<AppToast *>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly);
        if (toast && toast->isVisible())
            toast->place();
    };
    widget->installEventFilter(watch);
}

AppToast *AppToast::of(QWidget *context)
{
    QWidget *window = hostWindow(context);
    if (!window)
        return nullptr;
    if (auto *existing = window->findChild<AppToast *>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly))
        return existing;
    // The window becomes the Qt parent and deletes the toast with itself.
    return new AppToast(window);
}

AppToast::AppToast(QWidget *window)
    : QFrame(window), m_clock(&Clock::system()), m_text(new QLabel(this)),
      m_icon(new IconLabel(u"info"_s, 20, Qt::white, this)), m_action(new QPushButton(this))
{
    setObjectName(QString::fromLatin1(kObjectName));
    setProperty("kitRole", u"toast"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(10);
    row->addWidget(m_icon);
    m_text->setProperty("kitRole", u"toastText"_s);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    m_action->setObjectName(u"toastAction"_s);
    m_action->setFlat(true);
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setStyleSheet(u"QPushButton { color:#FFD54F; font-weight:bold; border:none; background:transparent;"
                            " padding:4px 8px; }"_s);
    m_action->hide();
    connect(m_action, &QPushButton::clicked, this, [this] {
        // Taken first: the action may show another message, which replaces this one's action.
        const std::function<void()> action = std::move(m_onAction);
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly
        // and a second click cannot run the action again.
        m_onAction = nullptr;
        dismiss();
        if (action)
            action();
    });
    row->addWidget(m_action);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 70));
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(18);
    setGraphicsEffect(shadow);
    // Lets eventFilter() see the window's resizes, which do not reach a child widget by
    // themselves.
    window->installEventFilter(this);
    // A child that was never hidden explicitly would appear together with its window, empty.
    QFrame::hide();
}

void AppToast::setClock(Clock *clock)
{
    // Null goes back to the system clock, so show() can use m_clock without a check.
    m_clock = clock ? clock : &Clock::system();
}

void AppToast::showWithAction(const QString &message, const QString &actionLabel, std::function<void()> action,
                              ToastKind kind, std::chrono::milliseconds duration)
{
    // Has to run before the action is set, because show() clears the action and hides the button.
    // The extra place() at the end is needed since the button changes the space the text gets.
    show(message, kind, duration);
    m_onAction = std::move(action);
    m_action->setText(actionLabel);
    m_action->show();
    place();
}

QPushButton *AppToast::actionButton() const
{
    // Asks whether the button would be seen if the toast were shown, so the answer does not depend
    // on the toast being on screen.
    return m_action->isVisibleTo(this) ? m_action : nullptr;
}

void AppToast::show(const QString &message, ToastKind kind, std::chrono::milliseconds duration)
{
    // A message without an action must not inherit the button of the one it replaces.
    m_onAction = nullptr;
    m_action->hide();
    m_kind = kind;
    m_message = message;
    m_text->setText(withoutStatusEmoji(message));
    // Indexed by the enum's value, so the names must stay in the order of ToastKind.
    static const char *const kinds[] = {"info", "success", "error", "warning", "accent"};
    setProperty("toastKind", QString::fromLatin1(kinds[static_cast<int>(kind)]));
    m_icon->setIconName(kind == ToastKind::success || kind == ToastKind::accent ? u"check_circle"_s
                        : kind == ToastKind::error     ? u"error_outline"_s
                        : kind == ToastKind::warning   ? u"warning"_s
                                                       : u"info"_s);
    // Style sheet rules that select on a property are not applied again when it changes; this
    // forces it and must follow setProperty().
    style()->unpolish(this);
    style()->polish(this);
    place();
    QFrame::show();
    raise();
    // Otherwise the timer of the previous message would hide this one too early.
    m_hideTimer.cancel();
    m_hideTimer = m_clock->callAfter(duration, this, [this] {
        dismiss();
        // Each expiry brings up one waiting message, and its show() starts the timer for the next,
        // so the queue empties in order.
        if (!m_waiting.isEmpty()) {
            const Waiting next = m_waiting.takeFirst();
            show(next.message, next.kind, next.duration);
        }
    });
    qCDebug(lcToast) << "toast shown" << kinds[static_cast<int>(kind)];
}

void AppToast::enqueue(const QString &message, ToastKind kind, std::chrono::milliseconds duration)
{
    if (isVisible())
        m_waiting.append({message, kind, duration});
    else
        show(message, kind, duration);
}

QStringList AppToast::waitingMessages() const
{
    QStringList out;
    for (const Waiting &w : m_waiting)
        out.append(w.message);
    return out;
}

void AppToast::dismiss()
{
    m_hideTimer.cancel();
    QFrame::hide();
}

QString AppToast::message() const
{
    return m_message;
}

QString AppToast::shownText() const
{
    return m_text->text();
}

QString AppToast::withoutStatusEmoji(const QString &message)
{
    // The marks with a variation selector stand before the bare ones: the bare mark would match
    // them too and leave the invisible selector at the start of the text.
    static const QStringList marks{u"✅"_s, u"⚠️"_s, u"⚠"_s, u"❌"_s, u"ℹ️"_s, u"ℹ"_s};
    for (const QString &mark : marks) {
        if (message.startsWith(mark))
            return message.mid(mark.size()).trimmed();
    }
    return message;
}

bool AppToast::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QFrame::eventFilter(watched, event);
}

void AppToast::place()
{
    const QWidget *window = parentWidget();
    // Leaves 16 pixels on each side of a narrow window: a width of 400 gives 368.
    const int width = std::min(kMaxWidth, window->width() - 32);
    // The text wraps, so the height depends on the width. heightForWidth() gives -1 when the
    // layout has no such dependence, and the size hint is used then.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    const int x = (window->width() - width) / 2;
    int y = window->height() - height - kBottomMargin;
    // Above every shown widget it must keep clear of, highest last: moving above one may meet the
    // next.
    QList<QRect> clear;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        // The last test leaves out widgets in dialogs, which are found as descendants but lie in a
        // window of their own.
        if (w->property(kKeepClear).toBool() && w->isVisible() && w->window() == window)
            clear.append(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
    }
    // Lowest top edge first. With a window 800 high and a toast 50 high, y starts at 726; an area
    // at 740 moves it to 682, and one at 690 then moves it on to 632. In the other order the area
    // at 690 would be tested too early and end up covered.
    std::sort(clear.begin(), clear.end(), [](const QRect &a, const QRect &b) { return a.top() > b.top(); });
    for (const QRect &area : std::as_const(clear)) {
        if (QRect(x, y, width, height).intersects(area))
            y = area.top() - height - kClearance;
    }
    // When there is no room left above the areas, the toast stays at the window's top edge and may
    // overlap them.
    setGeometry(x, std::max(0, y), width, height);
}

void showSnackBar(QWidget *context, const QString &message, ToastKind kind, std::chrono::milliseconds duration)
{
    // Without a window the message is dropped, and only the log tells of it.
    if (AppToast *toast = AppToast::of(context))
        toast->show(message, kind, duration);
    else
        qCWarning(lcToast) << "no window to show a message in";
}

} // namespace norvale
