#pragma once

#include "core/cloud/cloud_client.h"
#include "core/cloud/embedded/embedded_auth.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_file_store.h"
#include "core/cloud/embedded/embedded_functions.h"
#include "core/cloud/embedded/embedded_messaging.h"

#include <QObject>

namespace norvale {

class EmbeddedCloud;

// One client of the embedded cloud: its context (offline switch, signed-in account) and the
// cloud interfaces bound to it. Made by EmbeddedCloud::createClient; must not outlive it.
class EmbeddedCloudClient : public QObject, public CloudClient {
    Q_OBJECT
public:
    explicit EmbeddedCloudClient(EmbeddedCloud &cloud, QObject *parent = nullptr);
    ~EmbeddedCloudClient() override;

    EmbeddedBackendContext &context() { return m_context; }
    EmbeddedCloudDatabase &database() override { return m_database; }
    EmbeddedAuth &auth() override { return m_auth; }
    EmbeddedFileStore &fileStore() override { return m_fileStore; }
    EmbeddedFunctions &functions() override { return m_functions; }
    EmbeddedMessaging &messaging() override { return m_messaging; }

    void setOffline(bool offline) { m_context.setOffline(offline); }

private:
    EmbeddedBackendContext m_context;
    EmbeddedCloudDatabase m_database;
    EmbeddedAuth m_auth;
    EmbeddedFileStore m_fileStore;
    EmbeddedFunctions m_functions;
    EmbeddedMessaging m_messaging;
};

} // namespace norvale
