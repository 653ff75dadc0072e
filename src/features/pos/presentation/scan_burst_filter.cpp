/*
 * Holds back printable key presses inside marked widgets until their pace shows a scanner or a
 * person. eventFilter() sorts the key events: hold() queues a press and restarts the timer, and
 * release() replays the queue as typing when the timer fires, the gap is exceeded or a key that
 * fits no scan arrives. An Enter in time after enough held keys turns the queue into one scanned()
 * signal instead. The scope and the running timer belong to the keys now queued, so they are
 * cleared together with them.
 */
#include "features/pos/presentation/scan_burst_filter.h"

#include "core/config/preferences_store.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QWidget>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcScanBurst, "norvale.pos.scan_burst")

namespace norvale {

ScanBurstFilter::ScanBurstFilter(std::chrono::milliseconds keyGap, QObject *parent)
    : QObject(parent), m_keyGap(std::clamp(keyGap, kMinKeyGap, kMaxKeyGap))
{
    m_release.setSingleShot(true);
    connect(&m_release, &QTimer::timeout, this, &ScanBurstFilter::release);
}

ScanBurstFilter::~ScanBurstFilter() = default;

// A stored value outside the bounds is clamped, not refused: 0 gives 5 ms and 1000 gives 200 ms.
std::chrono::milliseconds ScanBurstFilter::keyGapFrom(const PreferencesStore *preferences)
{
    if (!preferences)
        return kDefaultKeyGap;
    try {
        if (const std::optional<qint64> stored = preferences->getInt(kKeyGapPreference))
            return std::clamp(std::chrono::milliseconds(*stored), kMinKeyGap, kMaxKeyGap);
    } catch (const std::exception &e) {
        qCWarning(lcScanBurst) << "the scanner's key gap could not be read:" << e.what();
    }
    return kDefaultKeyGap;
}

void ScanBurstFilter::setKeyGap(std::chrono::milliseconds keyGap)
{
    m_keyGap = std::clamp(keyGap, kMinKeyGap, kMaxKeyGap);
}

QWidget *ScanBurstFilter::scopeOf(QWidget *widget)
{
    // Up to the widget's own window and no further: a dialog of its own (a serial number entry)
    // keeps the scanner's keys even when its parent takes scans.
    for (QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->property(kScopeProperty).isValid())
            return w;
    }
    return nullptr;
}

bool ScanBurstFilter::isCodeKey(const QKeyEvent &event)
{
    // Shift is not in the mask, so capitals inside a code still count as code keys.
    if (event.isAutoRepeat() || event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event.text();
    return text.size() == 1 && text.front().isPrint() && !text.front().isSpace();
}

bool ScanBurstFilter::isEnter(const QKeyEvent &event)
{
    return !event.isAutoRepeat() && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
}

qint64 ScanBurstFilter::sinceLastKey(const QKeyEvent &event) const
{
    // The events' own times keep a busy event loop from stretching the gap. Without a usable time
    // the stopwatch answers; hold() has started it, since both callers ask while keys are held.
    if (m_lastTimestamp != 0 && event.timestamp() >= m_lastTimestamp)
        return qint64(event.timestamp() - m_lastTimestamp);
    return m_sinceLast.elapsed();
}

void ScanBurstFilter::hold(QWidget *target, const QKeyEvent &event)
{
    if (m_held.isEmpty())
        m_scope = scopeOf(target);
    m_held.append(Held{target, event.key(), event.modifiers(), event.text()});
    m_unreleased.append(event.key());
    m_lastTimestamp = event.timestamp();
    m_sinceLast.start();
    m_release.start(m_keyGap);
}

void ScanBurstFilter::release()
{
    m_release.stop();
    // The queue is emptied before the replay, because a delivered key can run code that comes back
    // here. m_replaying lets the sent events pass this filter.
    const QList<Held> held = std::exchange(m_held, {});
    m_scope.clear();
    m_replaying = true;
    for (const Held &key : held) {
        if (!key.target)
            continue;
        QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers, key.text);
        QCoreApplication::sendEvent(key.target, &press);
        // Handling the press may have deleted the widget, so the pointer is tested again.
        if (!key.target)
            continue;
        QKeyEvent up(QEvent::KeyRelease, key.key, key.modifiers, key.text);
        QCoreApplication::sendEvent(key.target, &up);
    }
    m_replaying = false;
}

bool ScanBurstFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (m_replaying || (type != QEvent::KeyPress && type != QEvent::KeyRelease))
        return false;
    // Key events reach the window first and the focus widget after: only the widget is judged.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    const auto &key = static_cast<const QKeyEvent &>(*event);
    if (type == QEvent::KeyRelease) {
        // The release of a key held back (or of a scan's Enter) belongs to its press.
        const qsizetype at = key.isAutoRepeat() ? -1 : m_unreleased.indexOf(key.key());
        if (at < 0)
            return false;
        m_unreleased.removeAt(at);
        return true;
    }
    QWidget *scope = scopeOf(widget);
    if (!scope) {
        if (!m_held.isEmpty())
            release();
        return false;
    }
    if (isCodeKey(key)) {
        // The gap is tested here too, since a late timer may not have fired before this key.
        if (!m_held.isEmpty() && (scope != m_scope || sinceLastKey(key) > m_keyGap.count()))
            release();
        hold(widget, key);
        return true;
    }
    if (isEnter(key) && !m_held.isEmpty()) {
        // With a gap of 35 ms, "1234" and an Enter 10 ms later is a scan; "123" and Enter is
        // replayed, and the Enter follows it.
        if (m_held.size() >= kMinCodeLength && scope == m_scope && sinceLastKey(key) <= m_keyGap.count()) {
            QString code;
            for (const Held &held : std::as_const(m_held))
                code += held.text;
            // All state is cleared before the signal, so a slot that opens a dialog meets an empty
            // queue.
            QPointer<QWidget> where = m_scope;
            m_held.clear();
            m_scope.clear();
            m_release.stop();
            m_unreleased.append(key.key());
            qCDebug(lcScanBurst) << "a scan of" << code.size() << "keys";
            Q_EMIT scanned(code, where.data());
            return true;
        }
        release();
        return false;
    }
    // Any other key (a correction, an arrow, a shortcut): what was held was typing.
    if (!m_held.isEmpty())
        release();
    return false;
}

} // namespace norvale
