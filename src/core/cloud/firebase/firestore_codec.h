#pragma once

#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/document_snapshot.h"
#include "core/cloud/write_batch.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <optional>

// The Firestore REST v1 wire form of values, documents, writes and queries (proto3 JSON): int64
// travels as text so no integer passes through a double; timestamps as RFC 3339 text, which the
// platform keeps to the microsecond.
namespace norvale::firestore_codec {

QJsonObject encodeValue(const QVariant &value);
// Throws CloudError "internal" for a value of no known kind.
QVariant decodeValue(const QJsonObject &value);
QJsonObject encodeFields(const QVariantMap &fields);
QVariantMap decodeFields(const QJsonObject &fields);

// "projects/P/databases/(default)/documents/shops/s1" for "shops/s1"; the root for an empty path.
QString documentName(const QString &database, const CloudPath &path);
// The path a resource name names, or nullopt when it lies outside `database`'s documents.
std::optional<CloudPath> pathFromName(const QString &database, const QString &name);
// The name's segments each percent-encoded, for a request's address.
QByteArray encodedName(const QString &database, const CloudPath &path);

// A document resource, or nullopt for an absent one; its updateTime is the snapshot's version.
DocumentSnapshot decodeDocument(const QString &database, const QJsonObject &document, SnapshotMetadata metadata = {});

// One Write of a commit request. A Version precondition must hold a version this backend gave.
QJsonObject encodeWrite(const QString &database, const CloudWrite &write);
// Whether a version text is one the platform could have given (an RFC 3339 time).
bool isPlatformVersion(const QString &version);

// A query's structuredQuery.
QJsonObject encodeQuery(const QString &database, const CloudQuery &query);

} // namespace norvale::firestore_codec
