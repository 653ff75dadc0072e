#pragma once

#include "core/base/async.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"

namespace norvale::test {

// Signs the client up as a new account that is an active employee of `shopId`, so the shop's
// documents and files are open to it as the access rules ask.
inline QString signUpMemberOf(EmbeddedCloud &cloud, EmbeddedCloudClient &client, const QString &shopId)
{
    const QString uid = norvale::waitFor(client.auth().createUserWithEmailAndPassword(QStringLiteral("owner@shop.iq"),
                                                                                      QStringLiteral("secret-123")))
                            .user.uid;
    norvale::waitFor(cloud.trustedDatabase().set(
        CloudPath::fromSegments({QStringLiteral("shops"), shopId, QStringLiteral("employees"), uid}),
        {{QStringLiteral("id"), uid}, {QStringLiteral("shopId"), shopId}, {QStringLiteral("isActive"), true}}));
    return uid;
}

} // namespace norvale::test
