#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace norvale {

class CloudAuth;
class CloudDatabase;
class CloudFunctions;
class ProviderContainer;

// The clients of the backend the application runs on.
struct ApplicationCloud {
    std::shared_ptr<CloudDatabase> database;
    std::shared_ptr<CloudAuth> auth;
    QString host;  // the host those clients reach
    std::shared_ptr<CloudFunctions> functions;
};

// What the composition root sets before anything is built from the container: the cloud clients,
// the sync engine's options from the settings (its reachability host defaulting to the cloud's),
// the sign-in that repositories built without their own use, and the container's connectivity
// monitor as the one behind every repository's quick online test.
void wireApplication(ProviderContainer &container, const ApplicationCloud &cloud, const QSettings &settings);

} // namespace norvale
