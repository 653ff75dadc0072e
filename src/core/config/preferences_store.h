#pragma once

#include "core/base/app_error.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

// The preferences store could not be read or written.
class PreferencesError : public AppError {
public:
    explicit PreferencesError(QString message) : AppError(std::move(message), Kind::General, QStringLiteral("preferences")) {}
};

// Small named values that outlive a run (daily id counters, shown notices, switches): one INI file
// in the application's config folder. Every write but updateIntDeferred's reaches the file before
// the call returns and throws PreferencesError when it doesn't. Safe to use from several threads.
class PreferencesStore {
public:
    explicit PreferencesStore(const QString &iniFilePath);
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore &) = delete;
    PreferencesStore &operator=(const PreferencesStore &) = delete;

    // <config folder>/preferences.ini
    static QString defaultFilePath();
    QString filePath() const;

    bool contains(const QString &key) const;
    // Every key the store holds, in no particular order.
    QStringList keys() const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    // A finite real number; text that does not read as one, or infinity, reads as none.
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    void setInt(const QString &key, qint64 value);
    void setBool(const QString &key, bool value);
    // Kept as the shortest text that reads back as the same number.
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setStringList(const QString &key, const QStringList &value);
    void remove(const QString &key);
    // Several changes reach the file together, in one write: all of them or, on failure, none.
    void setStrings(const QList<QPair<QString, QString>> &values);
    void remove(const QStringList &keys);

    // Reads the integer under `key` (absent: 0), stores update(old) and returns it, with no other
    // read or write of this store in between.
    qint64 updateInt(const QString &key, const std::function<qint64(qint64)> &update);
    // Like updateInt, but only the key's first write in this run, and the first after a failed
    // one, reaches the file before the call returns. Later values go to the file at the next turn
    // of the event loop of the thread that opened the store, with the next other write, or when
    // the store closes, each write of the file carrying all of them at once; reads see them at
    // once. For a value changed many times a second, where a durable write per change would
    // cost more than the change (the daily id counters). A crash can lose the changes of the
    // moment before it; a write that failed meanwhile fails the next call, and none is lost
    // while the process lives.
    qint64 updateIntDeferred(const QString &key, const std::function<qint64(qint64)> &update);

private:
    QVariant readLocked(const QString &key) const;
    qint64 readIntLocked(const QString &key) const;
    void writeLocked(const QString &key, const QVariant &value);
    void flushLocked(const QString &key, const QVariant &previous);
    void flushLocked(const QList<QPair<QString, QVariant>> &previous);

    QSettings &settingsLocked() const;

    mutable QMutex m_mutex;
    mutable std::unique_ptr<QSettings> m_settings;
    mutable bool m_reopen = false;
    // The latest value of each key written by updateIntDeferred, put back into a reopened
    // QSettings: the one given up may never have written them.
    mutable QHash<QString, qint64> m_deferred;
    // Keys updateIntDeferred has written to the file since the store (or its QSettings) opened.
    QSet<QString> m_writtenDeferred;
};

} // namespace norvale
