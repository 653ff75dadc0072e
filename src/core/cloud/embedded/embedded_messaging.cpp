/*
 * Registration checks connectivity first and a preset failure code second, and stores the handler
 * last, so a refused call leaves any earlier handler in place.
 */
#include "core/cloud/embedded/embedded_messaging.h"

#include "core/base/app_error.h"
#include "core/cloud/embedded/embedded_backend_context.h"

using namespace Qt::StringLiterals;

namespace norvale {

EmbeddedMessaging::EmbeddedMessaging(EmbeddedBackendContext &context, QObject *parent)
    : CloudMessaging(parent), m_context(context)
{
}

QCoro::Task<void> EmbeddedMessaging::registerBackgroundHandler(MessageHandler handler)
{
    m_context.ensureOnline();
    if (m_failure)
        throw CloudError(*m_failure, u"The messaging handler could not be registered."_s);
    m_handler = std::move(handler);
    co_return;
}

} // namespace norvale
