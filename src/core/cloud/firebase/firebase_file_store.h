#pragma once

#include "core/cloud/cloud_file_store.h"

#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <chrono>

namespace norvale {

class CloudAuth;
class FirebaseHttp;
struct FirebaseHttpReply;

// The file store over the platform's Storage "/v0" protocol: objects of one bucket, each
// addressed by its whole path encoded as one segment, with "Authorization: Firebase <ID token>"
// so the storage rules decide. A download address carries the object's first download token.
class FirebaseFileStore final : public CloudFileStore {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCallTimeout{120000};

    FirebaseFileStore(QUrl objectsBase, FirebaseHttp &http, CloudAuth &auth, QObject *parent = nullptr);

    QCoro::Task<CloudFileMetadata> putData(QString objectPath, QByteArray bytes, QString contentType) override;
    QCoro::Task<QUrl> downloadUrl(QString objectPath) override;
    QCoro::Task<QByteArray> getData(QString objectPath, qint64 maxSize) override;
    QCoro::Task<CloudFileMetadata> getMetadata(QString objectPath) override;
    QCoro::Task<void> deleteObject(QString objectPath) override;

private:
    QByteArray objectAddress(const QString &objectPath) const;
    QCoro::Task<FirebaseHttpReply> send(QByteArray address, QByteArray method, QByteArray body, QByteArray contentType);
    QCoro::Task<QJsonObject> metadataOf(QString objectPath);

    QUrl m_base;  // ".../v0/b/BUCKET/o"
    FirebaseHttp &m_http;
    QPointer<CloudAuth> m_auth;
};

} // namespace norvale
