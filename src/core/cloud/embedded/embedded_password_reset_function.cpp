/*
 * Sends password reset mails while counting recent sends per address in a sliding window. The
 * counts are held in this object's memory, so a new instance starts with none. The registered
 * lambda keeps a bare `this`, so the object must stay alive for as long as the function can be
 * called.
 */
#include "core/cloud/embedded/embedded_password_reset_function.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"

using namespace Qt::StringLiterals;

namespace norvale {

void EmbeddedPasswordResetFunction::registerOn(EmbeddedFunctionsServer &functions)
{
    functions.registerFunction(
        kName,
        [this](std::optional<FunctionCaller>, QVariant data) -> QCoro::Task<QVariant> { co_return send(data); },
        false);
}

QVariant EmbeddedPasswordResetFunction::send(const QVariant &data)
{
    const QVariant emailValue = data.toMap().value(u"email"_s);
    if (emailValue.typeId() != QMetaType::QString || emailValue.toString().trimmed().isEmpty())
        throw CloudError(cloud_codes::invalidArgument, u"The argument \"email\" must be a non-empty text."_s);
    const QString email = emailValue.toString().trimmed();
    // Upper and lower case spellings share one count, while the mail goes to the address as typed.
    const QString key = email.toLower();

    QList<Timestamp> &sent = m_sent[key];
    const Timestamp cutoff = m_clock.now().addMillis(-std::chrono::milliseconds(kWindow).count());
    // A mail sent at 10:00 stops counting at exactly 11:00.
    sent.removeIf([&](const Timestamp &at) { return at <= cutoff; });
    if (sent.size() >= kMaxPerWindow)
        throw CloudError(cloud_codes::resourceExhausted, u"Too many password reset mails for this address; try again later."_s);
    try {
        m_auth.sendPasswordResetEmail(email, {}, kName, true);
    } catch (const AuthError &error) {
        throw CloudError(cloud_codes::invalidArgument, error.message());
    }
    // Reached once sending has succeeded, so a refused mail uses up none of the allowance.
    sent.append(m_clock.now());
    QVariantMap result;
    result.insert(u"success"_s, true);
    return result;
}

} // namespace norvale
