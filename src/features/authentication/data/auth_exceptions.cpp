/*
 * Two independent helpers turn a failure into text: one takes the message out of a caught
 * exception, the other picks Arabic lines by the sign-in service's code. They share no state, and
 * the only data kept between calls is a constant table.
 */
#include "features/authentication/data/auth_exceptions.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace norvale {

QString failureMessage(const std::exception_ptr &error)
{
    try {
        // `error` must hold an exception, since rethrowing a null pointer is undefined. The
        // AppError handler stands first so that its own message is used rather than what().
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    // Reached only by an exception of some other type.
    return {};
}

QString translateFirebaseAuthException(const AuthError &exception)
{
    // Built on the first call and then reused. Each code maps to the problem and the advice,
    // joined below as first and second line.
    static const QHash<QString, QPair<QString, QString>> kLines{
        {u"invalid-email"_s,
         {u"❌ البريد الإلكتروني غير صالح."_s, u"تأكد من كتابة البريد بشكل صحيح (مثال: name@example.com)"_s}},
        {u"email-already-in-use"_s,
         {u"❌ هذا البريد الإلكتروني مستخدم بالفعل."_s, u"استخدم بريداً آخر أو قم بتسجيل الدخول."_s}},
        {u"wrong-password"_s,
         {u"❌ كلمة المرور غير صحيحة."_s, u"تأكد من إدخال كلمة المرور الصحيحة أو استخدم \"نسيت كلمة المرور\"."_s}},
        {u"weak-password"_s, {u"❌ كلمة المرور ضعيفة جداً."_s, u"يجب أن تحتوي على 6 أحرف على الأقل."_s}},
        {u"user-not-found"_s, {u"❌ البريد الإلكتروني غير مسجل."_s, u"تأكد من البريد أو أنشئ حساباً جديداً."_s}},
        {u"user-disabled"_s, {u"❌ هذا الحساب معطل."_s, u"تواصل مع الدعم الفني."_s}},
        {u"invalid-credential"_s, {u"❌ البريد أو كلمة المرور غير صحيحة."_s, u"تحقق من البيانات المدخلة."_s}},
        {u"account-exists-with-different-credential"_s,
         {u"❌ يوجد حساب بنفس البريد مسجل بطريقة مختلفة."_s, u"جرب تسجيل الدخول بـ Google أو البريد الإلكتروني."_s}},
        {u"operation-not-allowed"_s, {u"❌ هذه الطريقة لتسجيل الدخول غير مفعلة."_s, u"تواصل مع الدعم الفني."_s}},
        {u"too-many-requests"_s, {u"❌ محاولات كثيرة فاشلة."_s, u"انتظر قليلاً ثم حاول مرة أخرى."_s}},
        {u"network-request-failed"_s, {u"❌ خطأ في الاتصال بالإنترنت."_s, u"تحقق من الاتصال وحاول مرة أخرى."_s}},
        {u"internal-error"_s, {u"❌ خطأ داخلي في النظام."_s, u"حاول مرة أخرى أو تواصل مع الدعم."_s}},
        {u"requires-recent-login"_s,
         {u"❌ العملية تحتاج إعادة تسجيل دخول حديثة."_s, u"سجل خروج ثم ادخل مرة أخرى."_s}},
    };
    const auto found = kLines.constFind(exception.code());
    if (found != kLines.constEnd())
        return found->first + u'\n' + found->second;
    // An unlisted code is shown in the text itself: "abc" ends the first line, and the advice
    // follows on the second.
    return u"❌ صار خطأ غير متوقع: "_s + exception.code() + u"\nجرب مرة ثانية أو تواصل مع الدعم."_s;
}

} // namespace norvale
