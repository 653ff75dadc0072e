/*
 * Reads, writes and deletes the objects of one storage bucket over HTTP. Each operation builds an
 * address and passes it to send(), which attaches the ID token when there is one to be had; an
 * answer outside 2xx is thrown as a CloudError made by errorOf(). Downloads and download addresses
 * begin with the object's JSON metadata, fetched by metadataOf().
 */
#include "core/cloud/firebase/firebase_file_store.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/callable_protocol.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/firebase/firebase_http.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFirebaseStorage, "norvale.firebase.storage")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
// Storage answers carry no status name: the HTTP status is the error.
CloudError errorOf(const FirebaseHttpReply &reply)
{
    // Qt reports a transfer timeout as a cancelled operation, which is what timedOut() tests;
    // other transport failures count as unavailable.
    if (!reply.answered())
        return reply.timedOut() ? CloudError(cloud_codes::deadlineExceeded, u"The file store did not answer in time"_s)
                                : CloudError(cloud_codes::unavailable, u"The file store can't be reached"_s);
    // The body adds at most a message, which for a failure without an error object is the first
    // 200 bytes of the answer.
    const auto error = reply.error();
    return CloudError(callable_protocol::codeFromHttpStatus(reply.status), error ? error->message : QString());
}

CloudFileMetadata metadataFrom(const QJsonObject &m)
{
    CloudFileMetadata out;
    out.objectPath = m.value(u"name"_s).toString();
    out.contentType = m.value(u"contentType"_s).toString();
    // The size arrives as a JSON string, the usual form of a 64-bit integer in this protocol. A
    // missing or unreadable one becomes 0.
    out.size = m.value(u"size"_s).toString().toLongLong();
    // An unreadable time falls back to a default Timestamp instead of failing the whole call.
    out.updated = Timestamp::fromIso(m.value(u"updated"_s).toString()).value_or(Timestamp());
    return out;
}
} // namespace

FirebaseFileStore::FirebaseFileStore(QUrl objectsBase, FirebaseHttp &http, CloudAuth &auth, QObject *parent)
    : CloudFileStore(parent), m_base(std::move(objectsBase)), m_http(http), m_auth(&auth)
{
}

QByteArray FirebaseFileStore::objectAddress(const QString &objectPath) const
{
    // The whole object path is one segment: its slashes travel as %2F.
    return m_base.toEncoded() + '/' + QUrl::toPercentEncoding(objectPath);
}

QCoro::Task<FirebaseHttpReply> FirebaseFileStore::send(QByteArray address, QByteArray method, QByteArray body,
                                                       QByteArray contentType)
{
    // Tested before the token is fetched, so an offline call ends without asking for a token or
    // starting a request.
    if (m_http.isOffline())
        throw CloudError(cloud_codes::unavailable, u"The file store can't be reached (no connection)."_s);
    QList<std::pair<QByteArray, QByteArray>> headers;
    // m_auth is a guarded pointer: it turns null when the auth object is destroyed, and the
    // request then goes out without a token.
    if (m_auth && m_auth->currentUser()) {
        try {
            const QString token = co_await m_auth->getIdToken();
            headers.append({"Authorization", "Firebase " + token.toUtf8()});
        } catch (const AppError &e) {
            // A failure to get the token doesn't end the call: the request goes out without an
            // Authorization header and the server's answer decides.
            qCInfo(lcFirebaseStorage) << "a file store call without a token:" << e.code();
        }
    }
    // The address is already percent-encoded. Strict parsing makes no repairs, so a malformed
    // address gives an invalid URL rather than a different one.
    co_return co_await m_http.send(QUrl::fromEncoded(address, QUrl::StrictMode), method, body, contentType, headers, kCallTimeout);
}

QCoro::Task<QJsonObject> FirebaseFileStore::metadataOf(QString objectPath)
{
    checkObjectPath(objectPath);
    const FirebaseHttpReply reply = co_await send(objectAddress(objectPath), "GET", {}, {});
    if (!reply.ok())
        throw errorOf(reply);
    // A body that isn't a JSON object gives an empty object, so the callers see missing fields
    // rather than a parse error.
    co_return QJsonDocument::fromJson(reply.body).object();
}

QCoro::Task<CloudFileMetadata> FirebaseFileStore::putData(QString objectPath, QByteArray bytes, QString contentType)
{
    checkObjectPath(objectPath);
    // An upload posts to the bucket's object collection and names the object in the query; the
    // encoding keeps a "&" or "#" in the path from cutting that query short.
    const QByteArray address = m_base.toEncoded() + "?uploadType=media&name=" + QUrl::toPercentEncoding(objectPath);
    const FirebaseHttpReply reply = co_await send(address, "POST", bytes, contentType.toUtf8());
    if (!reply.ok())
        throw errorOf(reply);
    co_return metadataFrom(QJsonDocument::fromJson(reply.body).object());
}

QCoro::Task<QUrl> FirebaseFileStore::downloadUrl(QString objectPath)
{
    const QJsonObject metadata = co_await metadataOf(objectPath);
    // The field may list several tokens separated by commas: "a,b" gives "a", and an empty or
    // missing field gives an empty token.
    const QString token = metadata.value(u"downloadTokens"_s).toString().section(u',', 0, 0);
    if (token.isEmpty())
        throw CloudError(cloud_codes::notFound, u"The object has no download token"_s);
    co_return QUrl::fromEncoded(objectAddress(objectPath) + "?alt=media&token=" + QUrl::toPercentEncoding(token), QUrl::StrictMode);
}

QCoro::Task<QByteArray> FirebaseFileStore::getData(QString objectPath, qint64 maxSize)
{
    const CloudFileMetadata metadata = metadataFrom(co_await metadataOf(objectPath));
    // The size from the metadata spares fetching a body that is already known to be too large.
    if (metadata.size > maxSize)
        throw CloudError(cloud_codes::resourceExhausted, u"The object is larger than the allowed size"_s);
    const FirebaseHttpReply reply = co_await send(objectAddress(objectPath) + "?alt=media", "GET", {}, {});
    if (!reply.ok())
        throw errorOf(reply);
    // Measured again on the received bytes, since the object may have been replaced after the
    // metadata was read, or its size may have been unreadable and counted as 0.
    if (reply.body.size() > maxSize)
        throw CloudError(cloud_codes::resourceExhausted, u"The object is larger than the allowed size"_s);
    co_return reply.body;
}

QCoro::Task<CloudFileMetadata> FirebaseFileStore::getMetadata(QString objectPath)
{
    co_return metadataFrom(co_await metadataOf(objectPath));
}

QCoro::Task<void> FirebaseFileStore::deleteObject(QString objectPath)
{
    checkObjectPath(objectPath);
    const FirebaseHttpReply reply = co_await send(objectAddress(objectPath), "DELETE", {}, {});
    // A missing object is an error here as well: a 404 is thrown, not taken as already deleted.
    if (!reply.ok())
        throw errorOf(reply);
}

} // namespace norvale
