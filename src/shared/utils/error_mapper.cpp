/*
 * Picks an Arabic sentence for an error through an ordered chain of tests, where the first match
 * wins. The error's kind and words found in its text are tested together for network, HTTP and
 * format failures, then sign-in and cloud errors are looked up by their canonical code. What
 * remains is recognised by its text or, if short and Arabic, passed through. `getMessageAsShown`
 * keeps the message of a general failure and hands the other kinds to the same chain. The
 * `exception_ptr` overloads only unpack the error first.
 */
#include "shared/utils/error_mapper.h"

#include "core/base/app_error.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kUnknown = u"حدث خطأ غير معروف، يرجى المحاولة مرة أخرى."_s;
const QString kOffline = u"عذراً، يبدو أنك غير متصل بالإنترنت. يرجى التحقق من الشبكة والمحاولة مجدداً."_s;
const QString kServer = u"تعذر الاتصال بالخادم، يرجى المحاولة لاحقاً."_s;
const QString kData = u"حدث خطأ أثناء معالجة البيانات، يرجى الاتصال بالدعم الفني."_s;
const QString kUnexpected = u"حدث خطأ غير متوقع، يرجى التواصل مع الدعم الفني."_s;

// One character in the Arabic Unicode blocks is enough, and those blocks also hold Arabic digits
// and punctuation. The last range ends at U+FEFC, so a byte order mark, U+FEFF, does not count as
// Arabic.
bool hasArabicLetter(const QString &text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF)
            || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC))
            return true;
    }
    return false;
}

} // namespace

QString ErrorMapper::getFriendlyMessage(const std::exception *error)
{
    if (error == nullptr)
        return kUnknown;

    // An error that is not an AppError counts as General, so any other kind proves `appError` is
    // not null. The sign-in and cloud branches below rely on that when they read its code.
    const auto *appError = dynamic_cast<const AppError *>(error);
    const AppError::Kind kind = appError ? appError->kind() : AppError::Kind::General;
    const QString text = QString::fromUtf8(error->what());

    if (kind == AppError::Kind::Network)
        return kOffline;
    // These case-sensitive text tests apply to every kind and run before the sign-in and cloud
    // branches. A sign-in error whose text contains "network" therefore gets the offline sentence,
    // and moving the test would change that.
    if (text.contains(u"SocketException") || text.contains(u"network") || text.contains(u"Failed host lookup"))
        return kOffline;
    if (kind == AppError::Kind::Http || text.contains(u"HttpException"))
        return kServer;
    if (kind == AppError::Kind::Format || text.contains(u"FormatException"))
        return kData;
    if (kind == AppError::Kind::Auth)
        return _authMessage(_canonicalCode(appError->code()));
    if (kind == AppError::Kind::Cloud)
        return _cloudMessage(_canonicalCode(appError->code()));

    // Cloud errors have already returned, so this handles the code only where it appears in the
    // text of another error. A "24" anywhere in that text selects the once-a-day sentence.
    if (text.contains(u"resource-exhausted")) {
        return text.contains(u"24") ? u"عذراً، هذه العملية مسموح بها مرة واحدة فقط كل 24 ساعة."_s
                                    : u"تم تجاوز الحد المسموح للعمليات. يرجى الانتظار والمحاولة لاحقاً."_s;
    }
    if (text.contains(u"صار خطأ — حاول مرة ثانية"))
        return u"عذراً، حدث خطأ مفاجئ. يرجى إعادة المحاولة."_s;
    if (text.contains(u"Quantity change cannot be zero"))
        return u"لا يمكن أن تكون الكمية المعدلة صفراً."_s;
    // The length is counted in UTF-16 units: 49 can still pass, 50 cannot.
    if (text.size() >= 50)
        return kUnexpected;
    // Only a short message written for the user passes through; programming errors are English.
    if (!hasArabicLetter(text))
        return kUnexpected;
    return text;
}

QString ErrorMapper::getFriendlyMessage(const std::exception_ptr &error)
{
    if (!error)
        return kUnknown;
    // An `exception_ptr` cannot be inspected directly; rethrowing it is how its type and text are
    // reached.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return getFriendlyMessage(&e);
    } catch (...) {
        return kUnknown;
    }
}

QString ErrorMapper::getMessageAsShown(const std::exception &error, const QString &fallback)
{
    const auto *appError = dynamic_cast<const AppError *>(&error);
    // Kinds other than General go to the mapped sentences, so their own text is not shown here,
    // even if it is Arabic.
    if (appError && appError->kind() != AppError::Kind::General)
        return getFriendlyMessage(&error);
    QString text = appError ? appError->message() : QString::fromUtf8(error.what());
    constexpr QStringView prefix = u"Exception:";
    // Trimming comes first so that blanks before "Exception:" do not hide the prefix, and the
    // second trim removes those after it: " Exception: نص " gives "نص".
    text = text.trimmed();
    if (text.startsWith(prefix))
        text = text.mid(prefix.size()).trimmed();
    if (text.isEmpty() || !hasArabicLetter(text))
        return fallback;
    return text;
}

QString ErrorMapper::getMessageAsShown(const std::exception_ptr &error, const QString &fallback)
{
    if (!error)
        return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return getMessageAsShown(e, fallback);
    } catch (...) {
        return fallback;
    }
}

// Expects a code already in canonical form, since the comparisons are exact. An unlisted code gets
// the general sign-in sentence.
QString ErrorMapper::_authMessage(const QString &code)
{
    // These codes share one sentence, so the person is not told whether the address or the
    // password was wrong.
    if (code == u"user-not-found" || code == u"wrong-password" || code == u"invalid-credential")
        return u"بيانات الدخول غير صحيحة، يرجى التأكد من البريد الإلكتروني وكلمة المرور."_s;
    if (code == u"email-already-in-use")
        return u"البريد الإلكتروني مسجل مسبقاً، جرب تسجيل الدخول."_s;
    if (code == u"user-disabled")
        return u"تم إيقاف هذا الحساب، يرجى مراجعة إدارة النظام."_s;
    if (code == u"too-many-requests")
        return u"محاولات دخول كثيرة متتالية. يرجى المحاولة بعد قليل."_s;
    if (code == u"network-request-failed")
        return u"تعذر الاتصال بخوادم التوثيق، تأكد من اتصالك بالإنترنت."_s;
    return u"حدث خطأ أثناء تسجيل الدخول، يرجى المحاولة مرة أخرى."_s;
}

// Like `_authMessage`, this needs the canonical code; an unlisted one gets the general database
// sentence.
QString ErrorMapper::_cloudMessage(const QString &code)
{
    if (code == u"permission-denied")
        return u"ليس لديك الصلاحية الكافية لإتمام هذه العملية."_s;
    if (code == u"unavailable")
        return u"الخدمة غير متوفرة حالياً، يرجى المحاولة لاحقاً."_s;
    if (code == u"not-found")
        return u"السجل المطلوب غير موجود، ربما تم حذفه مسبقاً."_s;
    if (code == u"resource-exhausted")
        return u"تم تجاوز الحد المسموح للعمليات (Rate Limit). يرجى الانتظار قليلاً."_s;
    if (code == u"cancelled")
        return u"تم إلغاء العملية. يرجى المحاولة مجددًا."_s;
    if (code == u"deadline-exceeded")
        return u"انتهت مهلة الطلب، يرجى المحاولة مجددًا."_s;
    return u"حدث خطأ في قاعدة البيانات، يرجى المحاولة مرة أخرى."_s;
}

// Trims, lowers the case and turns underscores into hyphens, so " Deadline_Exceeded" becomes
// "deadline-exceeded". Without it such spellings would fall through to the general sentences.
QString ErrorMapper::_canonicalCode(const QString &code)
{
    QString canonical = code.trimmed().toLower();
    canonical.replace(u'_', u'-');
    return canonical;
}

} // namespace norvale
