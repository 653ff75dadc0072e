#pragma once

#include "core/base/app_error.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/document_snapshot.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// What one message of the Listen stream means for its listener.
struct ListenEvent {
    enum class Kind {
        Nothing,   // buffered; no consistent state yet, or nothing changed
        Snapshot,  // `docs` is the new state and `changes` what changed since the last one
        Relisten,  // the server asks for the target anew (the state is dropped): open it again
        Refused,   // the server removed the target with `error`
    };
    Kind kind = Kind::Nothing;
    QList<DocumentSnapshot> docs;
    QList<DocumentChange> changes;
    std::optional<CloudError> error;
};

// The client half of one Listen target (a document or a query): it buffers the stream's
// document changes, delivers a snapshot each time the server marks a consistent point after the
// target is current, and keeps the last resume token so a new stream picks up where the dropped
// one stopped. Messages are the stream's ListenResponse in its JSON form, which is the REST
// form of documents and values.
class ListenTargetState {
public:
    static constexpr int kTargetId = 1;

    ListenTargetState(QString database, CloudPath document);
    ListenTargetState(QString database, CloudQuery query);

    bool isQuery() const { return m_query.has_value(); }
    // The ListenRequest that adds the target, with the resume token once there is one.
    QJsonObject addTargetRequest() const;
    ListenEvent apply(const QJsonObject &response);
    const QString &resumeToken() const { return m_resumeToken; }

private:
    ListenEvent snapshotIfChanged();
    QList<DocumentSnapshot> currentDocs() const;
    bool inOrder(const DocumentSnapshot &a, const DocumentSnapshot &b) const;
    QList<DocumentChange> changesSince(const QList<DocumentSnapshot> &before, const QList<DocumentSnapshot> &after) const;
    void forget();

    QString m_database;
    CloudPath m_document;
    std::optional<CloudQuery> m_query;
    QString m_resumeToken;
    bool m_current = false;
    bool m_delivered = false;
    QHash<QString, DocumentSnapshot> m_docs;  // by resource name
    QList<DocumentSnapshot> m_lastDelivered;
};

// The canonical status a gRPC status number stands for, as the platform's lower-case code.
QString codeFromGrpcStatus(int status);

} // namespace norvale
