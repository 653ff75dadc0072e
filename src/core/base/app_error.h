#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace norvale {

// The one error type the application throws and the error mapper reads. The message is Arabic
// where a person sees it and English for programming errors; callers branch on kind() and code(),
// never on message text.
class AppError : public std::exception {
public:
    enum class Kind {
        General,  // a failure with a message meant for the user or the log
        Network,  // no connection, a socket error, a time-out before any answer
        Http,     // an HTTP answer with an error status
        Format,   // data that could not be parsed
        Cloud,    // the cloud database, file store or functions, with a platform code
        Auth,     // sign-in, with a platform code
    };

    explicit AppError(QString message, Kind kind = Kind::General, QString code = {}, int httpStatus = 0);

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    // Lower-case platform code: "permission-denied", "not-found", "wrong-password", ...
    const QString &code() const { return m_code; }
    int httpStatus() const { return m_httpStatus; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_message;
    QString m_code;
    int m_httpStatus;
    QByteArray m_what;
};

class NetworkError : public AppError {
public:
    explicit NetworkError(QString message, QString code = {}) : AppError(std::move(message), Kind::Network, std::move(code)) {}
};

class HttpError : public AppError {
public:
    HttpError(int status, QString message) : AppError(std::move(message), Kind::Http, {}, status) {}
};

class FormatError : public AppError {
public:
    explicit FormatError(QString message) : AppError(std::move(message), Kind::Format) {}
};

class CloudError : public AppError {
public:
    CloudError(QString code, QString message) : AppError(std::move(message), Kind::Cloud, std::move(code)) {}
};

class AuthError : public AppError {
public:
    AuthError(QString code, QString message) : AppError(std::move(message), Kind::Auth, std::move(code)) {}
};

} // namespace norvale
