/*
 * Binds one client's interfaces to the shared cloud's servers and to a context of its own, so
 * clients see the same data but keep separate sign-in and offline states.
 */
#include "core/cloud/embedded/embedded_cloud_client.h"

#include "core/cloud/embedded/embedded_cloud.h"

namespace norvale {

// The context is declared first because the other members take a reference to it.
EmbeddedCloudClient::EmbeddedCloudClient(EmbeddedCloud &cloud, QObject *parent)
    : QObject(parent),
      m_context(cloud.dataFolder()),
      m_database(cloud.databaseServer(), m_context, cloud.clock()),
      m_auth(m_context, cloud.authServer(), cloud.clock()),
      m_fileStore(m_context, cloud.fileStoreServer(), cloud.databaseServer()),
      m_functions(m_context, m_auth, cloud.clock(), cloud.functionsBaseUrl()),
      m_messaging(m_context)
{
}

EmbeddedCloudClient::~EmbeddedCloudClient() = default;

} // namespace norvale
