#pragma once

#include <QString>

#include <exception>

namespace norvale {

// Turns any caught error into the Arabic sentence a person sees. It reads the error's kind and
// platform code (AppError), never needs the message to be Arabic, and lets through unchanged only
// a short message written for people; English programming errors get the general message.
class ErrorMapper {
public:
    static QString getFriendlyMessage(const std::exception *error);
    static QString getFriendlyMessage(const std::exception &error) { return getFriendlyMessage(&error); }
    // For catch (...): a non-standard exception gets the unknown-error message.
    static QString getFriendlyMessage(const std::exception_ptr &error);

    // For a failure whose own message is meant to be read as it stands (a sale's refusal, say):
    // a message with Arabic in it is shown whole, whatever its length, with a leading
    // "Exception:" and the blanks after it taken off; a network, HTTP, format, cloud or sign-in
    // failure gets its mapped message; English text, an empty message and an unknown exception
    // get `fallback`.
    static QString getMessageAsShown(const std::exception &error, const QString &fallback);
    static QString getMessageAsShown(const std::exception_ptr &error, const QString &fallback);

private:
    static QString _authMessage(const QString &code);
    static QString _cloudMessage(const QString &code);
    // "PERMISSION_DENIED" (the functions protocol) and "permission-denied" are the same code.
    static QString _canonicalCode(const QString &code);
};

} // namespace norvale
