#pragma once

#include <QString>

#include <optional>

namespace norvale {

class CloudAuth;
class CloudDatabase;

// The cloud handles every repository holds: the document database, and the sign-in when the
// repository was given one.
class BaseRepository {
public:
    explicit BaseRepository(CloudDatabase &database, CloudAuth *auth = nullptr);
    virtual ~BaseRepository() = default;

    CloudDatabase &database() const { return m_database; }

    // The signed-in user's id through _auth(); none when nobody is signed in (or no sign-in
    // exists at all).
    std::optional<QString> currentUserId() const;

    // The application's sign-in, registered once at start-up: the one a repository built without
    // its own uses.
    static void setDefaultAuth(CloudAuth *auth);
    static CloudAuth *defaultAuth();

protected:
    // The handle given at construction, else the application's default; null before start-up
    // registered one.
    CloudAuth *_auth() const;

private:
    CloudDatabase &m_database;
    CloudAuth *m_auth;
};

} // namespace norvale
