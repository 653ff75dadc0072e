/*
 * Checks which Arabic text a user sees for a given error. A known exception type, a service code
 * or a marker in the message picks a fixed text; failing that, a short Arabic message passes
 * through and anything else gets a general one. The tables send their errors through mapped() to
 * getFriendlyMessage, while null and non-standard errors go to its other overloads directly. The
 * last test covers getMessageAsShown, which also lets long Arabic through and takes its fallback
 * from the caller.
 */
#include "shared/utils/error_mapper.h"

#include "core/base/app_error.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {
// For when there is no error to read: a null pointer, an empty exception_ptr or a thrown value
// that is not a std::exception.
const QString kUnknown = u"حدث خطأ غير معروف، يرجى المحاولة مرة أخرى."_s;
const QString kOffline = u"عذراً، يبدو أنك غير متصل بالإنترنت. يرجى التحقق من الشبكة والمحاولة مجدداً."_s;
const QString kServer = u"تعذر الاتصال بالخادم، يرجى المحاولة لاحقاً."_s;
const QString kData = u"حدث خطأ أثناء معالجة البيانات، يرجى الاتصال بالدعم الفني."_s;
// For a real exception that matches no rule and whose message is not fit to show.
const QString kUnexpected = u"حدث خطأ غير متوقع، يرجى التواصل مع الدعم الفني."_s;
const QString kCredentials = u"بيانات الدخول غير صحيحة، يرجى التأكد من البريد الإلكتروني وكلمة المرور."_s;
const QString kDatabase = u"حدث خطأ في قاعدة البيانات، يرجى المحاولة مرة أخرى."_s;
const QString kRateLimit = u"تم تجاوز الحد المسموح للعمليات (Rate Limit). يرجى الانتظار قليلاً."_s;
const QString kOncePerDay = u"عذراً، هذه العملية مسموح بها مرة واحدة فقط كل 24 ساعة."_s;

// Takes the base class by reference, so the object is not sliced and the mapper can still tell a
// NetworkError from an AuthError at run time.
QString mapped(const std::exception &error)
{
    return ErrorMapper::getFriendlyMessage(error);
}
} // namespace

TEST(ErrorMapperTest, ByErrorKind)
{
    // The cast selects the overload that takes a pointer; the next line passes an empty
    // exception_ptr.
    EXPECT_EQ(ErrorMapper::getFriendlyMessage(static_cast<const std::exception *>(nullptr)), kUnknown);
    EXPECT_EQ(ErrorMapper::getFriendlyMessage(std::exception_ptr()), kUnknown);
    EXPECT_EQ(mapped(NetworkError(u"Connection refused"_s)), kOffline);
    EXPECT_EQ(mapped(HttpError(502, u"Bad gateway"_s)), kServer);
    EXPECT_EQ(mapped(FormatError(u"Unexpected character"_s)), kData);
    EXPECT_EQ(mapped(AuthError(u"wrong-password"_s, u"The password is invalid"_s)), kCredentials);
    EXPECT_EQ(mapped(CloudError(u"aborted"_s, u"Transaction aborted"_s)), kDatabase);
}

TEST(ErrorMapperTest, ByTextForm)
{
    struct Case {
        QString text;
        QString expected;
    };
    // A plain AppError has no code, so these rows depend on the text alone. With
    // resource-exhausted, a "24" in the text gives the once-per-day message; without it the wait
    // message applies, worded differently from kRateLimit. The last two rows are replaced by fixed
    // texts: the Arabic one although it is short, the English one although other English gets
    // kUnexpected.
    const Case cases[] = {
        {u"Connection failed: network is unreachable"_s, kOffline},
        {u"SocketException: OS Error"_s, kOffline},
        {u"Failed host lookup: 'example.com'"_s, kOffline},
        {u"Network down"_s, kUnexpected},  // "network" is case-sensitive; short English is not shown
        {u"HttpException: 500"_s, kServer},
        {u"FormatException: bad"_s, kData},
        {u"resource-exhausted: try again in 24 hours"_s, kOncePerDay},
        {u"resource-exhausted"_s, u"تم تجاوز الحد المسموح للعمليات. يرجى الانتظار والمحاولة لاحقاً."_s},
        {u"صار خطأ — حاول مرة ثانية"_s, u"عذراً، حدث خطأ مفاجئ. يرجى إعادة المحاولة."_s},
        {u"Quantity change cannot be zero"_s, u"لا يمكن أن تكون الكمية المعدلة صفراً."_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mapped(AppError(c.text)), c.expected) << c.text.toStdString();
}

TEST(ErrorMapperTest, OnlyShortMessagesForPeoplePassThrough)
{
    // The limit lies between these two: 49 letters are shown as they are, 50 are replaced.
    const QString arabic49 = QString(49, u'ب');
    const QString arabic50 = QString(50, u'ب');
    EXPECT_EQ(mapped(AppError(arabic49)), arabic49);
    EXPECT_EQ(mapped(AppError(arabic50)), kUnexpected);
    EXPECT_EQ(mapped(AppError(u"المنتج غير متوفر في المخزن"_s)), u"المنتج غير متوفر في المخزن"_s);
    // what() holds bytes, which must be read as UTF-8 for the Arabic to come out right.
    EXPECT_EQ(mapped(std::runtime_error("تعذر حفظ الملف")), u"تعذر حفظ الملف"_s);

    // Programming errors are English; none of them reaches the user, long or short.
    EXPECT_EQ(mapped(AppError(QString(49, u'x'))), kUnexpected);
    EXPECT_EQ(mapped(std::out_of_range("Timestamp out of range")), kUnexpected);
    // An empty message must not leave the user with a blank notice.
    EXPECT_EQ(mapped(std::logic_error("")), kUnexpected);
    // bad_alloc derives from std::exception, so it counts as unexpected; the int on the next line
    // does not, so it is unknown.
    EXPECT_EQ(ErrorMapper::getFriendlyMessage(std::make_exception_ptr(std::bad_alloc())), kUnexpected);
    EXPECT_EQ(ErrorMapper::getFriendlyMessage(std::make_exception_ptr(42)), kUnknown);
}

TEST(ErrorMapperTest, SignInCodes)
{
    struct Case {
        QString code;
        QString expected;
    };
    // An unknown user and a wrong password share one text, so the answer does not tell whether the
    // account exists. A code without a text of its own, such as weak-password, gets the general
    // sign-in failure.
    const Case cases[] = {
        {u"user-not-found"_s, kCredentials},
        {u"wrong-password"_s, kCredentials},
        {u"invalid-credential"_s, kCredentials},
        {u"INVALID_CREDENTIAL"_s, kCredentials},
        {u"email-already-in-use"_s, u"البريد الإلكتروني مسجل مسبقاً، جرب تسجيل الدخول."_s},
        {u"user-disabled"_s, u"تم إيقاف هذا الحساب، يرجى مراجعة إدارة النظام."_s},
        {u"too-many-requests"_s, u"محاولات دخول كثيرة متتالية. يرجى المحاولة بعد قليل."_s},
        {u"weak-password"_s, u"حدث خطأ أثناء تسجيل الدخول، يرجى المحاولة مرة أخرى."_s},
    };
    // The message is the same for each row, so only the code can make the results differ.
    for (const Case &c : cases)
        EXPECT_EQ(mapped(AuthError(c.code, u"sign-in failed"_s)), c.expected) << c.code.toStdString();
    // Its text form carries the code, so "network" in it wins first, as for any error.
    EXPECT_EQ(mapped(AuthError(u"network-request-failed"_s, u"A timeout occurred"_s)), kOffline);
}

TEST(ErrorMapperTest, CloudCodesInBothSpellings)
{
    struct Case {
        QString code;
        QString expected;
    };
    // Codes come in lower case with hyphens or in capitals with underscores, and both forms must
    // give the same text. Codes without a text of their own, here aborted and INTERNAL, fall back
    // to kDatabase.
    const Case cases[] = {
        {u"permission-denied"_s, u"ليس لديك الصلاحية الكافية لإتمام هذه العملية."_s},
        {u"PERMISSION_DENIED"_s, u"ليس لديك الصلاحية الكافية لإتمام هذه العملية."_s},
        {u"unavailable"_s, u"الخدمة غير متوفرة حالياً، يرجى المحاولة لاحقاً."_s},
        {u"UNAVAILABLE"_s, u"الخدمة غير متوفرة حالياً، يرجى المحاولة لاحقاً."_s},
        {u"not-found"_s, u"السجل المطلوب غير موجود، ربما تم حذفه مسبقاً."_s},
        {u"NOT_FOUND"_s, u"السجل المطلوب غير موجود، ربما تم حذفه مسبقاً."_s},
        {u"resource-exhausted"_s, kRateLimit},
        {u"RESOURCE_EXHAUSTED"_s, kRateLimit},
        {u"cancelled"_s, u"تم إلغاء العملية. يرجى المحاولة مجددًا."_s},
        {u"deadline-exceeded"_s, u"انتهت مهلة الطلب، يرجى المحاولة مجددًا."_s},
        {u"DEADLINE_EXCEEDED"_s, u"انتهت مهلة الطلب، يرجى المحاولة مجددًا."_s},
        {u"aborted"_s, kDatabase},
        {u"INTERNAL"_s, kDatabase},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mapped(CloudError(c.code, u"Request failed"_s)), c.expected) << c.code.toStdString();

    // The platform's code wins over the words of its message: "24" in the text of a cloud error
    // with code resource-exhausted still gives the rate-limit text.
    EXPECT_EQ(mapped(CloudError(u"resource-exhausted"_s, u"Quota of 24 exceeded"_s)), kRateLimit);
    // The same words without a code: now the text decides, and its "24" selects the once-per-day
    // message.
    EXPECT_EQ(mapped(AppError(u"resource-exhausted: quota of 24 exceeded"_s)), kOncePerDay);
}

TEST(ErrorMapperTest, AMessageMeantToBeReadIsShownWholeAndEnglishGetsTheFallback)
{
    // Matches none of the mapper's own texts, so seeing it proves that the caller's fallback was
    // used.
    const QString fallback = u"ما اشتغلت — جرب مرة ثانية"_s;
    const QString refusal =
        u"لا يمكن البيع: الكمية المطلوبة من \"شاي\" (5) أكبر من المخزون المتاح (2). فعّل السماح بالبيع بالسالب."_s;
    // exception_ptr lets one table hold errors of different types, and make_exception_ptr keeps
    // the type it is given. In the second row the outer blanks, the "Exception:" prefix and the
    // blanks after it all go, leaving the Arabic sentence. In the third nothing is left after the
    // prefix, so the fallback is shown.
    const struct {
        const char *name;
        std::exception_ptr error;
        QString shown;
    } rows[] = {
        {"a long Arabic refusal", std::make_exception_ptr(AppError(refusal)), refusal},
        {"Arabic after Exception:", std::make_exception_ptr(AppError(u"  Exception:  الصندوق مغلق "_s)), u"الصندوق مغلق"_s},
        {"Exception: and blanks", std::make_exception_ptr(AppError(u"Exception: \t "_s)), fallback},
        {"Arabic in a standard error", std::make_exception_ptr(std::runtime_error("الصندوق مغلق")), u"الصندوق مغلق"_s},
        {"English", std::make_exception_ptr(AppError(u"Exception: index out of range"_s)), fallback},
        {"a format failure keeps its mapped text", std::make_exception_ptr(FormatError(u"bad map"_s)), kData},
        {"a network failure keeps its mapped text", std::make_exception_ptr(NetworkError(u"refused"_s)), kOffline},
        {"not an exception", std::make_exception_ptr(7), fallback},
        {"nothing", std::exception_ptr(), fallback},
    };
    for (const auto &row : rows)
        EXPECT_EQ(ErrorMapper::getMessageAsShown(row.error, fallback), row.shown) << row.name;
    // The general mapper keeps its own limit for messages it was not told are meant to be read.
    EXPECT_EQ(mapped(AppError(refusal)), kUnexpected);
}
