#pragma once

namespace norvale {

class CloudAuth;
class CloudDatabase;
class CloudFileStore;
class CloudFunctions;
class CloudMessaging;

// What one machine holds of the cloud, whichever backend serves it: the composition root builds
// one and hands its interfaces to everything else.
class CloudClient {
public:
    virtual ~CloudClient() = default;

    virtual CloudDatabase &database() = 0;
    virtual CloudAuth &auth() = 0;
    virtual CloudFileStore &fileStore() = 0;
    virtual CloudFunctions &functions() = 0;
    virtual CloudMessaging &messaging() = 0;
};

} // namespace norvale
