/*
 * Keeps each object as a file of bytes plus a row in the objects table, and lets the row decide
 * whether the object exists. Storing writes the file before the row, and removing deletes the row
 * before the file. Backend callers use the public methods and get a CloudError on failure, while
 * serve answers loopback HTTP requests with JSON errors and checks the token held in the row.
 * Lookups join the row to a file name computed from the object path.
 */
#include "core/cloud/embedded/embedded_file_store_server.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/embedded/embedded_services_sqlite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <sodium.h>

Q_LOGGING_CATEGORY(lcFileStoreServer, "norvale.embedded.filestore.server")

using namespace Qt::StringLiterals;

namespace norvale {

using embedded_services::ServicesSqlite;

namespace {

CloudError notFound(const QString &objectPath)
{
    return CloudError(cloud_codes::notFound, u"No object exists at "_s + objectPath);
}

EmbeddedHttpResponse errorResponse(int status, const QString &message)
{
    return EmbeddedHttpResponse::json(status, {{u"error"_s, QJsonObject{{u"code"_s, status}, {u"message"_s, message}}}});
}

// The sizes are compared first because sodium_memcmp reads the same number of bytes from both
// buffers. It does not stop at the first difference, so the time taken does not show how much of a
// token matched. Two empty tokens count as different.
bool sameToken(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && !a.isEmpty() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

EmbeddedFileStoreServer::EmbeddedFileStoreServer(Options options, EmbeddedHttpServer &http, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_http(http)
{
    Q_ASSERT(m_options.clock);
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0)
        throw AppError(u"libsodium could not be initialised"_s);
    const QDir root(QDir(m_options.dataFolder).filePath(u"storage"_s));
    m_objectsFolder = root.filePath(u"objects"_s);
    // Creating the objects folder also creates its parent, where the SQLite file is opened next.
    if (!QDir().mkpath(m_objectsFolder))
        throw AppError(u"Could not create the file store folder "_s + m_objectsFolder);
    m_db = std::make_unique<ServicesSqlite>(root.filePath(u"storage.sqlite"_s));
    m_db->exec("CREATE TABLE IF NOT EXISTS objects ("
               " path TEXT PRIMARY KEY,"
               " content_type TEXT NOT NULL,"
               " size INTEGER NOT NULL,"
               " token TEXT NOT NULL,"
               " updated_at INTEGER NOT NULL)");
    // The route captures this object, so it has to stay alive for as long as the HTTP server can
    // dispatch requests to it.
    m_http.addRoute("/v0/b/", [this](EmbeddedHttpRequest request) { return serve(std::move(request)); });
}

EmbeddedFileStoreServer::~EmbeddedFileStoreServer() = default;

// Spreads files over subfolders named by the first two hash characters: a hash starting "ab12" is
// stored as ab/ab12... under the objects folder. The name depends on the path alone, so the table
// does not store it.
QString EmbeddedFileStoreServer::fileFor(const QString &objectPath) const
{
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(objectPath.toUtf8(), QCryptographicHash::Sha256).toHex());
    return QDir(m_objectsFolder).filePath(hash.left(2) + u'/' + hash);
}

std::optional<EmbeddedFileStoreServer::Stored> EmbeddedFileStoreServer::lookup(const QString &objectPath)
{
    // The column numbers read below follow the order of this select list, so the two have to
    // change together.
    auto row = m_db->query("SELECT content_type, size, token, updated_at FROM objects WHERE path = ?", {objectPath});
    if (!row.next())
        return std::nullopt;
    Stored stored;
    stored.metadata.objectPath = objectPath;
    stored.metadata.contentType = row.text(0);
    stored.metadata.size = row.integer(1);
    stored.token = row.text(2);
    stored.metadata.updated = Timestamp::fromMicros(row.integer(3));
    stored.file = fileFor(objectPath);
    return stored;
}

CloudFileMetadata EmbeddedFileStoreServer::put(const QString &objectPath, const QByteArray &bytes, const QString &contentType)
{
    CloudFileStore::checkObjectPath(objectPath);
    const QString file = fileFor(objectPath);
    // QSaveFile does not create folders, so the two-character subfolder must exist before the file
    // is opened.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Written whole or not at all: a reader never sees half a picture.
    QSaveFile out(file);
    // A short write skips commit, which discards the temporary file and leaves earlier content in
    // place. The throw comes before the table is touched, so an existing row still describes the
    // old bytes.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw CloudError(cloud_codes::internal, u"Could not store the object "_s + objectPath);

    const QString type = contentType.isEmpty() ? u"application/octet-stream"_s : contentType;
    // Sixteen random bytes become 32 hexadecimal characters, which need no escaping in an address.
    // The value is used only when the insert creates a new row.
    QByteArray tokenBytes(16, Qt::Uninitialized);
    randombytes_buf(tokenBytes.data(), size_t(tokenBytes.size()));
    const qint64 now = qint64(m_options.clock->now().toMicros());
    // Overwriting keeps the download token, so addresses already stored in documents stay valid.
    m_db->run("INSERT INTO objects (path, content_type, size, token, updated_at) VALUES (?, ?, ?, ?, ?)"
              " ON CONFLICT(path) DO UPDATE SET content_type = excluded.content_type, size = excluded.size,"
              " updated_at = excluded.updated_at",
              {objectPath, type, qint64(bytes.size()), QString::fromLatin1(tokenBytes.toHex()), now});
    qCDebug(lcFileStoreServer) << "stored" << objectPath << bytes.size() << "bytes";
    return CloudFileMetadata{objectPath, type, bytes.size(), Timestamp::fromMicros(now)};
}

std::optional<CloudFileMetadata> EmbeddedFileStoreServer::metadata(const QString &objectPath)
{
    CloudFileStore::checkObjectPath(objectPath);
    const auto stored = lookup(objectPath);
    if (!stored)
        return std::nullopt;
    return stored->metadata;
}

QUrl EmbeddedFileStoreServer::downloadUrl(const QString &objectPath)
{
    CloudFileStore::checkObjectPath(objectPath);
    const auto stored = lookup(objectPath);
    if (!stored)
        throw notFound(objectPath);
    // Percent-encoding turns "a/b.png" into "a%2Fb.png", which keeps the object path in one
    // segment as serve expects.
    const QByteArray text = m_http.baseUrl().toEncoded() + "/v0/b/" + QUrl::toPercentEncoding(m_options.bucket) + "/o/"
        + QUrl::toPercentEncoding(objectPath) + "?alt=media&token=" + stored->token.toLatin1();
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

QByteArray EmbeddedFileStoreServer::read(const QString &objectPath, qint64 maxSize)
{
    CloudFileStore::checkObjectPath(objectPath);
    const auto stored = lookup(objectPath);
    if (!stored)
        throw notFound(objectPath);
    // The size comes from the row, so an object that is too large is refused before its file is
    // opened. One of exactly maxSize bytes is still returned.
    if (stored->metadata.size > maxSize)
        throw CloudError(cloud_codes::resourceExhausted, u"The object is larger than the allowed size."_s);
    QFile in(stored->file);
    if (!in.open(QIODevice::ReadOnly))
        throw CloudError(cloud_codes::internal, u"The stored object could not be read: "_s + objectPath);
    return in.readAll();
}

void EmbeddedFileStoreServer::remove(const QString &objectPath)
{
    CloudFileStore::checkObjectPath(objectPath);
    // Once the row is gone lookup no longer finds the object, so the file is deleted only after
    // that. Zero means no row had this path.
    if (m_db->run("DELETE FROM objects WHERE path = ?", {objectPath}) == 0)
        throw notFound(objectPath);
    QFile::remove(fileFor(objectPath));
}

QStringList EmbeddedFileStoreServer::objectsUnder(const QString &prefix)
{
    QStringList paths;
    // Comparing with substr instead of LIKE keeps "%" and "_" in a prefix as ordinary characters.
    // The prefix "shops/s1/" finds "shops/s1/logo.png" but not "shops/s10/logo.png".
    auto rows = m_db->query("SELECT path FROM objects WHERE substr(path, 1, length(?1)) = ?1 ORDER BY path", {prefix});
    while (rows.next())
        paths.append(rows.text(0));
    return paths;
}

QCoro::Task<EmbeddedHttpResponse> EmbeddedFileStoreServer::serve(EmbeddedHttpRequest request)
{
    // /v0/b/<bucket>/o/<object path as one encoded segment>
    const QList<QByteArray> segments = request.encodedPath.split('/');
    // The leading slash yields an empty first segment, so "/v0/b/x/o/a%2Fb.png" splits into six,
    // with the bucket at index 3 and the object path at index 5. Decoding has to wait until after
    // the split, or the slashes inside the object path would add segments.
    if (request.method != "GET" || segments.size() != 6 || segments[4] != "o")
        co_return errorResponse(400, u"Invalid request."_s);
    if (QUrl::fromPercentEncoding(segments[3]) != m_options.bucket)
        co_return errorResponse(404, u"Not Found."_s);
    const QString objectPath = QUrl::fromPercentEncoding(segments[5]);
    try {
        CloudFileStore::checkObjectPath(objectPath);
    } catch (const CloudError &) {
        co_return errorResponse(400, u"Invalid object path."_s);
    }
    if (request.query.queryItemValue(u"alt"_s) != u"media")
        co_return errorResponse(400, u"Only alt=media is served."_s);
    const auto stored = lookup(objectPath);
    const QByteArray token = request.query.queryItemValue(u"token"_s, QUrl::FullyDecoded).toLatin1();
    // The token is the capability that lets a download address be read without signing in.
    if (!stored || !sameToken(token, stored->token.toLatin1()))
        co_return stored ? errorResponse(403, u"Permission denied."_s) : errorResponse(404, u"Not Found."_s);
    QFile in(stored->file);
    if (!in.open(QIODevice::ReadOnly))
        co_return errorResponse(500, u"The object could not be read."_s);
    EmbeddedHttpResponse response;
    response.contentType = stored->metadata.contentType.toUtf8();
    response.body = in.readAll();
    co_return response;
}

} // namespace norvale
