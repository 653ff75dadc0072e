#pragma once

#include "core/base/app_error.h"

#include <QMutex>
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
// in the application's config folder. Every write reaches the file before the call returns and
// throws PreferencesError when it doesn't. Safe to use from several threads.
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
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    void setInt(const QString &key, qint64 value);
    void setBool(const QString &key, bool value);
    void setString(const QString &key, const QString &value);
    void setStringList(const QString &key, const QStringList &value);
    void remove(const QString &key);
    // Several changes reach the file together, in one write: all of them or, on failure, none.
    void setStrings(const QList<QPair<QString, QString>> &values);
    void remove(const QStringList &keys);

    // Reads the integer under `key` (absent: 0), stores update(old) and returns it, with no other
    // read or write of this store in between.
    qint64 updateInt(const QString &key, const std::function<qint64(qint64)> &update);

private:
    QVariant readLocked(const QString &key) const;
    void writeLocked(const QString &key, const QVariant &value);
    void flushLocked(const QString &key, const QVariant &previous);
    void flushLocked(const QList<QPair<QString, QVariant>> &previous);

    QSettings &settingsLocked() const;

    mutable QMutex m_mutex;
    mutable std::unique_ptr<QSettings> m_settings;
    mutable bool m_reopen = false;
};

} // namespace norvale
