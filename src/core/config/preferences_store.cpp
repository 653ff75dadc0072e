/*
 * Keeps small values in an INI file through one QSettings guarded by one mutex; the methods ending
 * in Locked expect the caller to hold it. Writers take the QSettings from settingsLocked(),
 * remember the old value, make the change in memory and call flushLocked(), which syncs and rolls
 * back on failure. A failed flush only sets m_reopen, and the next writer swaps in a new
 * QSettings. updateIntDeferred() leaves out the sync once a key has reached the file.
 */
#include "core/config/preferences_store.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <QLocale>
#include <QLoggingCategory>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcPreferences, "norvale.preferences")

namespace norvale {

PreferencesStore::PreferencesStore(const QString &iniFilePath)
    : m_settings(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat))
{
    QDir().mkpath(QFileInfo(iniFilePath).absolutePath());
}

PreferencesStore::~PreferencesStore() = default;

QString PreferencesStore::defaultFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath(u"preferences.ini"_s);
}

QString PreferencesStore::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->fileName();
}

// Reads go straight to m_settings, not through settingsLocked(), so after a failed write they see
// the restored values and leave the reopening to the next writer. A damaged file throws here, as
// it would otherwise look like one with missing keys.
QVariant PreferencesStore::readLocked(const QString &key) const
{
    if (m_settings->status() == QSettings::FormatError)
        throw PreferencesError(u"the preferences file is damaged: "_s + m_settings->fileName());
    return m_settings->value(key);
}

QSettings &PreferencesStore::settingsLocked() const
{
    if (m_reopen) {
        const QString path = m_settings->fileName();
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        for (auto it = m_deferred.cbegin(); it != m_deferred.cend(); ++it)
            m_settings->setValue(it.key(), it.value());
        m_reopen = false;
    }
    return *m_settings;
}

void PreferencesStore::flushLocked(const QString &key, const QVariant &previous)
{
    flushLocked({{key, previous}});
}

void PreferencesStore::flushLocked(const QList<QPair<QString, QVariant>> &previous)
{
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return;
    // The file refused the change. Put the old values back, so no later read sees a value the disk
    // does not hold, and start a fresh QSettings: its error status never clears by itself, and
    // one made while the file can't be written stays unable to write, so a new one is made for the
    // next write.
    for (const auto &[key, value] : previous) {
        // An invalid value marks a key that was absent, so undoing the change means removing it; a
        // key that went from 5 to 6 gets 5 back.
        if (value.isValid())
            m_settings->setValue(key, value);
        else
            m_settings->remove(key);
    }
    const QString path = m_settings->fileName();
    m_reopen = true;
    qCWarning(lcPreferences) << "can't write the preferences file" << path;
    throw PreferencesError(u"can't write the preferences file "_s + path);
}

void PreferencesStore::writeLocked(const QString &key, const QVariant &value)
{
    const QVariant previous = settingsLocked().value(key);
    settingsLocked().setValue(key, value);
    flushLocked(key, previous);
}

bool PreferencesStore::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->contains(key);
}

QStringList PreferencesStore::keys() const
{
    QMutexLocker lock(&m_mutex);
    if (m_settings->status() == QSettings::FormatError)
        throw PreferencesError(u"the preferences file is damaged: "_s + m_settings->fileName());
    return m_settings->allKeys();
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QVariant value = readLocked(key);
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    // Text such as "12" converts to 12, while "abc" clears ok and reads as none, the same as an
    // absent key.
    return value.isValid() && ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QVariant value = readLocked(key);
    if (!value.isValid())
        return std::nullopt;
    // INI keeps every value as text.
    const QString text = value.toString().toLower();
    if (text == u"true"_s || text == u"1"_s)
        return true;
    if (text == u"false"_s || text == u"0"_s)
        return false;
    return std::nullopt;
}

std::optional<double> PreferencesStore::getDouble(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QVariant value = readLocked(key);
    if (!value.isValid())
        return std::nullopt;
    // Read as C-locale text whatever the machine's locale: INI keeps every value as text.
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QVariant value = readLocked(key);
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<QStringList> PreferencesStore::getStringList(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QVariant value = readLocked(key);
    if (!value.isValid())
        return std::nullopt;
    // A list of one entry is kept in the file as plain text; toStringList() turns that back into a
    // list of one.
    return value.toStringList();
}

void PreferencesStore::setInt(const QString &key, qint64 value)
{
    QMutexLocker lock(&m_mutex);
    writeLocked(key, value);
}

void PreferencesStore::setBool(const QString &key, bool value)
{
    QMutexLocker lock(&m_mutex);
    writeLocked(key, value);
}

void PreferencesStore::setDouble(const QString &key, double value)
{
    QMutexLocker lock(&m_mutex);
    // 0.1 is stored as "0.1", not with seventeen digits; QString::number() writes a point in any
    // locale, which getDouble() relies on.
    writeLocked(key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void PreferencesStore::setString(const QString &key, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    writeLocked(key, value);
}

void PreferencesStore::setStringList(const QString &key, const QStringList &value)
{
    QMutexLocker lock(&m_mutex);
    writeLocked(key, value);
}

void PreferencesStore::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    const QVariant previous = settingsLocked().value(key);
    settingsLocked().remove(key);
    flushLocked(key, previous);
}

void PreferencesStore::setStrings(const QList<QPair<QString, QString>> &values)
{
    QMutexLocker lock(&m_mutex);
    QList<QPair<QString, QVariant>> previous;
    for (const auto &[key, value] : values) {
        previous.append({key, settingsLocked().value(key)});
        settingsLocked().setValue(key, value);
    }
    flushLocked(previous);
}

void PreferencesStore::remove(const QStringList &keys)
{
    QMutexLocker lock(&m_mutex);
    QList<QPair<QString, QVariant>> previous;
    for (const QString &key : keys) {
        const QVariant value = settingsLocked().value(key);
        // An absent key needs no rollback entry. A key listed twice is absent the second time
        // round, so its original value stays the one to restore.
        if (!value.isValid())
            continue;
        previous.append({key, value});
        settingsLocked().remove(key);
    }
    // Nothing removed, nothing to write.
    if (!previous.isEmpty())
        flushLocked(previous);
}

qint64 PreferencesStore::readIntLocked(const QString &key) const
{
    const QVariant stored = readLocked(key);
    // ok starts true so that an absent key passes as 0. Text that is no number throws instead of
    // counting as 0, which would restart a counter.
    bool ok = true;
    const qint64 current = stored.isValid() ? stored.toLongLong(&ok) : 0;
    if (!ok)
        throw PreferencesError(u"the preference "_s + key + u" does not hold a number"_s);
    return current;
}

qint64 PreferencesStore::updateInt(const QString &key, const std::function<qint64(qint64)> &update)
{
    QMutexLocker lock(&m_mutex);
    // update runs with the mutex held, and the mutex is not recursive, so calling this store from
    // inside it would deadlock. If it throws, nothing has been written.
    const qint64 next = update(readIntLocked(key));
    writeLocked(key, next);
    return next;
}

// With 7 stored and an update that adds one, the first call syncs 8 to the file before returning;
// the second only sets 9 in memory.
qint64 PreferencesStore::updateIntDeferred(const QString &key, const std::function<qint64(qint64)> &update)
{
    QMutexLocker lock(&m_mutex);
    // Taken before the read below, so that current comes from the reopened QSettings with the
    // deferred values back in it.
    QSettings &settings = settingsLocked();
    // A write QSettings made on its own since the last call and that failed: this one then goes
    // to the file now, fails the same way, and the store reopens for the next.
    if (settings.status() != QSettings::NoError)
        m_writtenDeferred.clear();
    const qint64 current = readIntLocked(key);
    const qint64 next = update(current);
    if (m_writtenDeferred.contains(key)) {
        // QSettings writes the file itself, at the next turn of its thread's event loop.
        settings.setValue(key, next);
        m_deferred.insert(key, next);
        return next;
    }
    const QVariant previous = settings.value(key);
    settings.setValue(key, next);
    try {
        flushLocked(key, previous);
    } catch (const PreferencesError &) {
        // Each key needs a synced write again on the next QSettings. flushLocked() put the old
        // value back, so an existing deferred entry is set to current as well, to match what
        // reopening should restore. A key without an entry gets none, since an absent one would
        // then be created as 0.
        m_writtenDeferred.clear();
        if (m_deferred.contains(key))
            m_deferred.insert(key, current);
        throw;
    }
    m_deferred.insert(key, next);
    m_writtenDeferred.insert(key);
    return next;
}

} // namespace norvale
