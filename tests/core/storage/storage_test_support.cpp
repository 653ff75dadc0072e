/*
 * Gives the storage tests a strict comparison of values, repeatable keys, raw file contents and
 * direct SQLite access to a store's database. The comparison sorts both values into kinds,
 * compares contents only when the kinds agree, and descends into lists and maps while building a
 * path to the first difference. RawDatabase works beside the store's own code: tableOf turns a box
 * name into the table name that valueOf and setValue take. Its SQL failures are recorded as test
 * failures, and the test goes on.
 */
#include "storage_test_support.h"

#include "core/base/timestamp.h"

#include <QCryptographicHash>
#include <QFile>

#include <sqlite3.h>

#include <bit>

using namespace Qt::StringLiterals;

namespace norvale::test {

namespace {

// The groups within which values may be equal. Integer widths share one kind, so an int 5 matches
// a 64-bit 5, while 5 and 5.0 never match.
enum class Kind { Absent, Null, Bool, Integer, Double, Text, Bytes, List, Map, Timestamp, Other };

Kind kindOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        // An invalid QVariant has this type id, which keeps "no value" apart from a stored null.
        return Kind::Absent;
    case QMetaType::Nullptr:
        return Kind::Null;
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Double;
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::QByteArray:
        return Kind::Bytes;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return Kind::List;
    case QMetaType::QVariantMap:
        return Kind::Map;
    default:
        // Timestamp is not one of Qt's built-in types, so it has no constant to use as a case
        // label and is recognised by its meta type here.
        return value.metaType() == QMetaType::fromType<Timestamp>() ? Kind::Timestamp : Kind::Other;
    }
}

::testing::AssertionResult compare(const QVariant &expected, const QVariant &actual, const QString &path)
{
    // Builds the failure text from the path and both type names; an invalid actual value has no
    // useful type name and is shown as "absent".
    const auto fail = [&](const QString &what) {
        return ::testing::AssertionFailure() << "at " << (path.isEmpty() ? u"<root>"_s : path).toStdString() << ": "
                                             << what.toStdString() << " (expected type "
                                             << expected.metaType().name() << ", got "
                                             << (actual.isValid() ? actual.metaType().name() : "absent") << ")";
    };
    const Kind kind = kindOf(expected);
    // This has to come before the kinds are compared: two values of unknown types would both be
    // Other and pass that check.
    if (kind == Kind::Other)
        return fail(u"the expected value has a type the comparison does not know"_s);
    // The kinds must agree before converting, since QVariant would turn the text "1" into the
    // integer 1 and hide the difference.
    if (kindOf(actual) != kind)
        return fail(u"the kinds differ"_s);
    switch (kind) {
    case Kind::Absent:
    case Kind::Null:
        return ::testing::AssertionSuccess();
    case Kind::Bool:
        return expected.toBool() == actual.toBool() ? ::testing::AssertionSuccess() : fail(u"bools differ"_s);
    case Kind::Integer:
        return expected.toLongLong() == actual.toLongLong()
                   ? ::testing::AssertionSuccess()
                   : fail(QString::number(expected.toLongLong()) + u" != "_s + QString::number(actual.toLongLong()));
    // A float is widened to double first, so 0.1f and 0.1 differ although they share this kind.
    case Kind::Double:
        // Bit equality, so -0.0 and 0.0 differ and a NaN equals itself.
        return std::bit_cast<quint64>(expected.toDouble()) == std::bit_cast<quint64>(actual.toDouble())
                   ? ::testing::AssertionSuccess()
                   : fail(QString::number(expected.toDouble(), 'g', 17) + u" != "_s
                          + QString::number(actual.toDouble(), 'g', 17));
    case Kind::Text:
        return expected.toString() == actual.toString() ? ::testing::AssertionSuccess()
                                                        : fail(expected.toString() + u" != "_s + actual.toString());
    case Kind::Bytes:
        return expected.toByteArray() == actual.toByteArray() ? ::testing::AssertionSuccess() : fail(u"bytes differ"_s);
    case Kind::Timestamp:
        return expected.value<Timestamp>() == actual.value<Timestamp>()
                   ? ::testing::AssertionSuccess()
                   : fail(expected.value<Timestamp>().toIso() + u" != "_s + actual.value<Timestamp>().toIso());
    case Kind::List: {
        const QVariantList e = expected.toList(), a = actual.toList();
        if (e.size() != a.size())
            return fail(u"list sizes differ"_s);
        // The sizes are equal by now, so the index is valid in both lists. The path grows with
        // each level: a difference in the second element under key "a" is reported at ".a[1]".
        for (qsizetype i = 0; i < e.size(); ++i) {
            if (auto r = compare(e.at(i), a.at(i), path + u'[' + QString::number(i) + u']'); !r)
                return r;
        }
        return ::testing::AssertionSuccess();
    }
    case Kind::Map: {
        const QVariantMap e = expected.toMap(), a = actual.toMap();
        // QMap returns its keys sorted, so insertion order plays no part. Once the key lists
        // match, each lookup in the loop below finds an entry.
        if (e.keys() != a.keys())
            return fail(u"keys differ: "_s + e.keys().join(u',') + u" vs "_s + a.keys().join(u','));
        for (auto it = e.cbegin(); it != e.cend(); ++it) {
            if (auto r = compare(it.value(), a.value(it.key()), path + u'.' + it.key()); !r)
                return r;
        }
        return ::testing::AssertionSuccess();
    }
    case Kind::Other:
        break;
    }
    return fail(u"unreachable"_s);
}

} // namespace

::testing::AssertionResult sameValue(const QVariant &expected, const QVariant &actual)
{
    return compare(expected, actual, {});
}

QByteArray fixedKey(char fill)
{
    // Equal fills give equal keys, so a test can open the same box again with a key made by
    // another call.
    return QByteArray(BoxStore::kKeyLength, fill);
}

QByteArray databaseBytes(const QString &databasePath)
{
    QByteArray bytes;
    // Committed data may still sit in the log alone, so a search for some bytes has to cover both
    // files. A file that can't be opened adds nothing.
    for (const QString &path : QStringList{databasePath, databasePath + u"-wal"_s}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

QByteArray databaseBytes(const BoxStore &store)
{
    return databaseBytes(store.databasePath());
}

QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    // An empty result means the file couldn't be opened; an empty file still gives a digest of 64
    // hex digits.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

RawDatabase::RawDatabase(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // Without the create flag a wrong path is an error; SQLite would otherwise make a new, empty
    // database there.
    if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        ADD_FAILURE() << "raw open failed: " << sqlite3_errmsg(m_db);
}

RawDatabase::~RawDatabase()
{
    sqlite3_close(m_db);
}

void RawDatabase::exec(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << "raw SQL failed: " << (error ? error : "?");
        // SQLite allocates the message, so its own free function must release it; null is
        // accepted.
        sqlite3_free(error);
    }
}

QString RawDatabase::tableOf(const QString &boxName)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT tbl FROM _boxes WHERE name = ?1", -1, &stmt, nullptr);
    const QByteArray name = boxName.toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    QString table;
    // The column's text belongs to the statement and ends with finalize, so it is copied into the
    // QString first.
    if (sqlite3_step(stmt) == SQLITE_ROW)
        table = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    EXPECT_FALSE(table.isEmpty()) << "no table recorded for box " << boxName.toStdString();
    return table;
}

QByteArray RawDatabase::valueOf(const QString &table, const QString &key)
{
    sqlite3_stmt *stmt = nullptr;
    // SQLite can't bind a table name as a parameter, so it is quoted into the text; the key is
    // bound.
    const QByteArray sql = (u"SELECT v FROM \""_s + table + u"\" WHERE k = ?1"_s).toUtf8();
    sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr);
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(stmt, 1, k.constData(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
    QByteArray value;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        value = QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
    sqlite3_finalize(stmt);
    // A stored value of zero length fails here too, not just a missing row.
    EXPECT_FALSE(value.isEmpty()) << "no stored value for " << key.toStdString();
    return value;
}

void RawDatabase::setValue(const QString &table, const QString &key, const QByteArray &value)
{
    sqlite3_stmt *stmt = nullptr;
    // Replacing lets a test overwrite the value of an existing key as well as add a new one.
    const QByteArray sql = (u"INSERT OR REPLACE INTO \""_s + table + u"\" (k, v) VALUES (?1, ?2)"_s).toUtf8();
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "raw prepare failed: " << sqlite3_errmsg(m_db);
        return;
    }
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(stmt, 1, k.constData(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(stmt, 2, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    // An insert returns no rows, so success is DONE and not ROW.
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(m_db);
    sqlite3_finalize(stmt);
}

} // namespace norvale::test
