#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

class QKeyEvent;
class QWidget;

namespace norvale {

class PreferencesStore;

// Tells a keyboard-wedge scanner from a person at the keyboard. A scanner types a code a few
// milliseconds a key and ends it with Enter; a person leaves far longer between keys. Inside the
// widgets that take scans (those whose window holds an ancestor marked with kScopeProperty), every
// printable key is held back for one key gap: a next key within the gap keeps the burst going, and
// an Enter that ends a burst of kMinCodeLength keys or more is a scan. The scan's keys and its
// Enter reach no widget: the code goes to `scanned` alone, so it is never typed into a field the
// cashier is not typing in, nor taken by a dialog's button. Held keys that turn out to be typing
// (the gap passed, or another key came) are delivered to the widget they were meant for, in order.
//
// Installed on the application while its owner lives; other windows (a serial number dialog that
// expects the scanner's keys in its field) are never touched.
class ScanBurstFilter final : public QObject {
    Q_OBJECT
public:
    // The longest pause between two keys of one scan. Readers type a key every 2 to 15 ms; the
    // quickest typists leave 60 ms or more between keys.
    static constexpr std::chrono::milliseconds kDefaultKeyGap{35};
    static constexpr std::chrono::milliseconds kMinKeyGap{5};
    static constexpr std::chrono::milliseconds kMaxKeyGap{200};
    // Fewer keys before an Enter are typing, however fast.
    static constexpr int kMinCodeLength = 4;
    // The preference (whole milliseconds) that sets the key gap on this machine.
    static inline const QString kKeyGapPreference = QStringLiteral("scanner_key_gap_ms");
    // The dynamic property that marks a widget taking scans: "scan" sends the scan on with the
    // widget open; "close" sends it on and closes the widget (a dialog in the scanner's way).
    static constexpr const char *kScopeProperty = "norvaleScanScope";

    explicit ScanBurstFilter(std::chrono::milliseconds keyGap = kDefaultKeyGap, QObject *parent = nullptr);
    ~ScanBurstFilter() override;

    // The key gap the preferences give, within its bounds; the default without a store or a value.
    static std::chrono::milliseconds keyGapFrom(const PreferencesStore *preferences);

    std::chrono::milliseconds keyGap() const { return m_keyGap; }
    void setKeyGap(std::chrono::milliseconds keyGap);

    // The widget marked as taking scans that holds `widget` inside its window, or null.
    static QWidget *scopeOf(QWidget *widget);

Q_SIGNALS:
    // A whole scan: its code and the marked widget it was typed in.
    void scanned(const QString &code, QWidget *scope);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Held {
        QPointer<QWidget> target;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };

    static bool isCodeKey(const QKeyEvent &event);
    static bool isEnter(const QKeyEvent &event);
    // Milliseconds since the last held key, by the keys' own times when the system gave them.
    qint64 sinceLastKey(const QKeyEvent &event) const;
    void hold(QWidget *target, const QKeyEvent &event);
    // Delivers the held keys as typing.
    void release();

    std::chrono::milliseconds m_keyGap;
    QList<Held> m_held;
    // Keys whose press was held back or taken: their releases are taken too.
    QList<int> m_unreleased;
    QPointer<QWidget> m_scope;
    QElapsedTimer m_sinceLast;
    quint64 m_lastTimestamp = 0;
    QTimer m_release;
    bool m_replaying = false;
};

} // namespace norvale
