/*
 * Builds the application's error together with its what() text.
 */
#include "core/base/app_error.h"

namespace norvale {

AppError::AppError(QString message, Kind kind, QString code, int httpStatus)
    : m_kind(kind), m_message(std::move(message)), m_code(std::move(code)), m_httpStatus(httpStatus)
{
    // Reads the members, since the parameters are already moved from.
    m_what = m_code.isEmpty() ? m_message.toUtf8() : (m_code + u": " + m_message).toUtf8();
}

} // namespace norvale
