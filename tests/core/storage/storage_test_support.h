#pragma once

#include "core/storage/box_store.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>

struct sqlite3;

namespace norvale::test {

// Compares two box values strictly: an integer and a double of the same amount differ, and so do
// a null and an absent value (QVariant's own == treats 1 and 1.0 as equal, which would hide the
// very faults a store can have).
::testing::AssertionResult sameValue(const QVariant &expected, const QVariant &actual);

QByteArray fixedKey(char fill);

// The raw bytes of the store's database and of its write-ahead log (empty when absent).
QByteArray databaseBytes(const BoxStore &store);
QByteArray databaseBytes(const QString &databasePath);
QByteArray fileSha256(const QString &path);

// Opens the database file with plain SQLite while no BoxStore holds it, for tampering.
class RawDatabase {
public:
    explicit RawDatabase(const QString &path);
    ~RawDatabase();
    RawDatabase(const RawDatabase &) = delete;
    RawDatabase &operator=(const RawDatabase &) = delete;

    void exec(const QString &sql);
    // The table that holds a box, as the store records it.
    QString tableOf(const QString &boxName);
    QByteArray valueOf(const QString &table, const QString &key);
    void setValue(const QString &table, const QString &key, const QByteArray &value);

private:
    sqlite3 *m_db = nullptr;
};

} // namespace norvale::test
