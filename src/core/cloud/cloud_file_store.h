#pragma once

#include "core/base/timestamp.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

namespace norvale {

struct CloudFileMetadata {
    QString objectPath;
    QString contentType;
    qint64 size = 0;
    Timestamp updated;
};

// The cloud's file store: objects addressed by "/"-separated paths ("shops/s1/logo/a.jpg").
// Errors are CloudError with the platform codes: "invalid-argument" for a path that is refused,
// "not-found" for a missing object, "unauthenticated" without a signed-in account,
// "unavailable" when the store can't be reached.
class CloudFileStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CloudFileStore() override = default;

    // Stores `bytes` at `objectPath`, replacing an object already there.
    virtual QCoro::Task<CloudFileMetadata> putData(QString objectPath, QByteArray bytes, QString contentType) = 0;
    // The object's download address: an http(s) URL whose path holds a segment "o" followed by
    // the percent-encoded object path. Fails with "not-found" when the object is missing.
    virtual QCoro::Task<QUrl> downloadUrl(QString objectPath) = 0;
    // The object's bytes; fails with "resource-exhausted" when it is larger than `maxSize`.
    virtual QCoro::Task<QByteArray> getData(QString objectPath, qint64 maxSize) = 0;
    virtual QCoro::Task<CloudFileMetadata> getMetadata(QString objectPath) = 0;
    // Fails with "not-found" when the object is missing, like the platform.
    virtual QCoro::Task<void> deleteObject(QString objectPath) = 0;

    // Throws CloudError "invalid-argument" unless `objectPath` is a relative path of non-empty
    // segments without ".", "..", backslashes, colons or control characters, at most 1024 bytes
    // long. Every backend checks with this before an object path reaches storage or a URL.
    static void checkObjectPath(QStringView objectPath);
};

} // namespace norvale
