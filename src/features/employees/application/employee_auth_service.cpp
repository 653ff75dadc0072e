/*
 * Runs account creation, sign-in and password reset for employees, and turns each outcome into a
 * result object with a text for the user. Creation goes through a backend function call, while
 * sign-in and reset use the auth client directly. Sign-in has a second stage: the uid it yields is
 * looked up in the employee repository, and the session is ended again unless an active record
 * comes back. Error codes and HTTP answers are mapped to texts by the helpers at the top, and
 * details of caught errors go to the log.
 */
#include "features/employees/application/employee_auth_service.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_functions.h"
#include "core/config/cloud_providers.h"
#include "features/employees/data/employee_repository.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEmployeeAuth, "norvale.employees.auth")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kSignInFirst = u"يجب تسجيل الدخول أولاً"_s;
const QString kInvalidAnswer = u"استجابة غير صالحة من الخادم"_s;
const QString kCreationFailed = u"فشل إنشاء الحساب"_s;
const QString kServerError = u"صار خطأ في الخادم — حاول مرة ثانية"_s;
const QString kTryAgain = u"صار خطأ — حاول مرة ثانية"_s;
const QString kSignInFailed = u"فشل تسجيل الدخول"_s;
const QString kNoRecord = u"لم يتم العثور على بيانات الموظف"_s;
const QString kInactive = u"حسابك غير مفعّل. تواصل مع المدير"_s;
const QString kUnknownEmail = u"البريد الإلكتروني غير مسجل"_s;
const QString kWrongPassword = u"كلمة المرور غير صحيحة"_s;
const QString kInvalidEmail = u"البريد الإلكتروني غير صحيح"_s;
const QString kDisabled = u"هذا الحساب معطّل"_s;
const QString kTooManyRequests = u"محاولات كثيرة. حاول لاحقاً"_s;
const QString kUnexpected = u"صار خطأ غير متوقع"_s;

// Maps a sign-in error code to its text; a code not listed here ends in kUnexpected.
QString signInFailureText(const QString &code)
{
    if (code == auth_codes::userNotFound)
        return kUnknownEmail;
    if (code == auth_codes::wrongPassword)
        return kWrongPassword;
    if (code == auth_codes::invalidEmail)
        return kInvalidEmail;
    if (code == auth_codes::userDisabled)
        return kDisabled;
    if (code == auth_codes::tooManyRequests)
        return kTooManyRequests;
    return kUnexpected;
}

// Tells fewer codes apart than signInFailureText(): userDisabled, for example, gives kUnexpected
// here and not kDisabled.
QString resetFailureText(const QString &code)
{
    if (code == auth_codes::userNotFound)
        return kUnknownEmail;
    if (code == auth_codes::invalidEmail)
        return kInvalidEmail;
    return kUnexpected;
}

// The text for a call that reached the function and failed. No answer at all (offline, the
// time-out, no connection) is a plain failure; an answer with status 200 the client could not
// use is an invalid answer when it was a JSON object; any other status shows the server's own
// message when it gave one.
QString functionFailureText(const FunctionAnswer &answer)
{
    if (answer.httpStatus == 0)
        return kTryAgain;
    if (answer.httpStatus == 200)
        return answer.isJsonObject ? kInvalidAnswer : kTryAgain;
    // An empty message counts as none, so status 500 with an empty errorMessage falls through to
    // kServerError.
    if (answer.errorMessage && !answer.errorMessage->isEmpty())
        return *answer.errorMessage;
    return kServerError;
}

// Works for any result type with an error member. success is left at its default of false, so
// setting the text is enough to make a failed result.
template<typename Result>
Result failure(QString text)
{
    Result result;
    result.error = std::move(text);
    return result;
}

} // namespace

EmployeeAuthService::EmployeeAuthService(CloudAuth &auth, CloudFunctions &functions, std::shared_ptr<EmployeeRepository> repository)
    : m_auth(&auth), m_functions(&functions), m_repository(std::move(repository))
{
}

QCoro::Task<EmployeeAccountCreationResult> EmployeeAuthService::createEmployeeAccount(QString email, QString name, QString password,
                                                                                      QString role, QString shopId)
{
    using Result = EmployeeAccountCreationResult;
    // m_auth is a QPointer and turns null once the client is destroyed, so it is tested before
    // currentUser() is called on it.
    if (!m_auth || !m_auth->currentUser())
        co_return failure<Result>(kSignInFirst);
    if (!m_functions)
        co_return failure<Result>(kTryAgain);
    try {
        // The functions client goes on without a token it can't get; here a failed token is a
        // failure of the call, not a request the server refuses in its own words.
        (void)co_await m_auth->getIdToken(false);
        QVariantMap data;
        data.insert(u"shopId"_s, shopId);
        data.insert(u"name"_s, name);
        data.insert(u"email"_s, email);
        data.insert(u"password"_s, password);
        data.insert(u"role"_s, role);
        const QVariant answer = co_await m_functions->call(kCreateAccountFunction, QVariant(data), kCreateAccountTimeout);
        // The type is checked before toMap(), which would turn an answer of an unrelated type into
        // an empty map and so hide the difference between an invalid answer and a refused
        // creation.
        if (answer.typeId() != QMetaType::QVariantMap)
            co_return failure<Result>(kInvalidAnswer);
        const QVariantMap result = answer.toMap();
        const QVariant success = result.value(u"success"_s);
        // Only a real boolean true counts. QVariant would also convert the number 1 or the string
        // "true" to true, so the type is tested first; a missing key gives an invalid variant and
        // fails the same test.
        if (success.typeId() != QMetaType::Bool || !success.toBool())
            co_return failure<Result>(kCreationFailed);
        Result created;
        created.success = true;
        const QVariant employeeId = result.value(u"employeeId"_s);
        // The id is optional: when it is missing or not a string, the result is still a success,
        // with employeeId left absent.
        if (employeeId.typeId() == QMetaType::QString)
            created.employeeId = employeeId.toString();
        co_return created;
    } catch (const FunctionsError &error) {
        // Only the code and the HTTP status are logged; the answer itself goes to
        // functionFailureText(), which picks the text for the user.
        qCInfo(lcEmployeeAuth) << "the account function failed:" << error.code() << error.answer().httpStatus;
        co_return failure<Result>(functionFailureText(error.answer()));
    } catch (...) {
        qCWarning(lcEmployeeAuth) << "creating an employee account failed:" << describeException(std::current_exception());
        co_return failure<Result>(kTryAgain);
    }
}

QCoro::Task<EmployeeLoginResult> EmployeeAuthService::employeeLogin(QString email, QString password)
{
    using Result = EmployeeLoginResult;
    if (!m_auth)
        co_return failure<Result>(kTryAgain);
    QString uid;
    try {
        const CloudUserCredential credential = co_await m_auth->signInWithEmailAndPassword(email, password);
        // The uid is kept outside the try block because the record lookup below needs it after the
        // credential has gone out of scope.
        uid = credential.user.uid;
    } catch (const AuthError &error) {
        qCInfo(lcEmployeeAuth) << "employee sign-in refused:" << error.code();
        co_return failure<Result>(signInFailureText(error.code()));
    } catch (...) {
        qCWarning(lcEmployeeAuth) << "employee sign-in failed:" << describeException(std::current_exception());
        co_return failure<Result>(kTryAgain);
    }
    // Stops before the lookup, so the repository is not asked for an empty id.
    if (uid.isEmpty())
        co_return failure<Result>(kSignInFailed);

    // The account is already signed in at this point, which is why both refusals below wait for
    // signOutQuietly() before they return their text.
    const std::optional<Employee> employee = co_await m_repository->getEmployeeById(uid);
    // An account without an active record of its own stays signed out: it would reach no shop,
    // or one it no longer works for.
    if (!employee) {
        co_await signOutQuietly();
        co_return failure<Result>(kNoRecord);
    }
    if (!employee->isActive) {
        co_await signOutQuietly();
        co_return failure<Result>(kInactive);
    }
    Result result;
    result.success = true;
    result.employee = employee;
    co_return result;
}

QCoro::Task<PasswordResetResult> EmployeeAuthService::resetPassword(QString email)
{
    if (!m_auth)
        co_return failure<PasswordResetResult>(kTryAgain);
    try {
        co_await m_auth->sendPasswordResetEmail(email, QString());
    } catch (const AuthError &error) {
        qCInfo(lcEmployeeAuth) << "reset mail refused:" << error.code();
        co_return failure<PasswordResetResult>(resetFailureText(error.code()));
    } catch (...) {
        qCWarning(lcEmployeeAuth) << "reset mail failed:" << describeException(std::current_exception());
        co_return failure<PasswordResetResult>(kTryAgain);
    }
    PasswordResetResult sent;
    sent.success = true;
    co_return sent;
}

// Swallows and logs a failed sign-out, so employeeLogin() still returns the reason for the refusal
// and not an exception from the clean-up.
QCoro::Task<void> EmployeeAuthService::signOutQuietly()
{
    if (!m_auth)
        co_return;
    try {
        co_await m_auth->signOut();
    } catch (...) {
        qCWarning(lcEmployeeAuth) << "signing a refused employee out failed:" << describeException(std::current_exception());
    }
}

// The service holds the two clients through QPointer and so doesn't keep them alive, whereas it
// shares ownership of the repository.
const Provider<EmployeeAuthService> employeeAuthServiceProvider{"employeeAuthServiceProvider", [](ProviderContainer &c) {
    return std::make_shared<EmployeeAuthService>(*c.read(firebaseAuthProvider), *c.read(firebaseFunctionsProvider),
                                                 c.read(employeeRepositoryProvider));
}};

} // namespace norvale
