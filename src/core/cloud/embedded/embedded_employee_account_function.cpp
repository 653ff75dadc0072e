/*
 * Creates a sign-in account for a shop's employee when the shop's owner asks for it. A registered
 * handler first checks the caller, the request's shape and the shop's ownerId, then the field
 * values, so someone who doesn't own the shop learns nothing about those values. Only then does it
 * sign the account up, give it a shopId claim and store its employee record under the shop. If the
 * claim or the record fails, the account is deleted and the error goes on to the caller.
 */
#include "core/cloud/embedded/embedded_employee_account_function.h"

#include "core/cloud/embedded/embedded_admin_records.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/field_value.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEmployeeAccountFunction, "norvale.embedded.functions.employeeaccount")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kNotAllowed = u"ليس لديك صلاحية لإضافة موظفين إلى هذا المتجر"_s;
const QString kBadRequest = u"بيانات الطلب غير صالحة"_s;
const QString kNameRequired = u"اسم الموظف مطلوب"_s;
const QString kBadEmail = u"البريد الإلكتروني غير صحيح"_s;
const QString kShortPassword = u"كلمة المرور يجب أن تكون 6 أحرف على الأقل"_s;
const QString kBadRole = u"الدور يجب أن يكون مدير أو كاشير"_s;
const QString kEmailInUse = u"هذا البريد الإلكتروني مستخدم بالفعل"_s;

// The member as text; a missing member or one of another kind refuses the whole request.
QString textOf(const QVariantMap &data, const QString &key)
{
    // A missing key gives an invalid QVariant, whose type is not QString either, so one test
    // covers both cases. Nothing is converted: the number 123 is refused, not read as "123".
    const QVariant value = data.value(key);
    if (value.typeId() != QMetaType::QString)
        throw CloudError(cloud_codes::invalidArgument, kBadRequest);
    return value.toString();
}

} // namespace

// The handler captures this, so this object must outlive every call made through the registration.
void EmbeddedEmployeeAccountFunction::registerOn(EmbeddedFunctionsServer &functions)
{
    // Signed-out callers reach the handler, so that they are refused like every other outsider.
    functions.registerFunction(
        kName, [this](std::optional<FunctionCaller> caller, QVariant data) { return create(std::move(caller), std::move(data)); },
        false);
}

// Both parameters are taken by value so that they live in the coroutine's frame and stay valid
// across each co_await.
QCoro::Task<QVariant> EmbeddedEmployeeAccountFunction::create(std::optional<FunctionCaller> caller, QVariant data)
{
    if (!caller || caller->isAnonymous)
        throw CloudError(cloud_codes::permissionDenied, kNotAllowed);
    if (data.typeId() != QMetaType::QVariantMap)
        throw CloudError(cloud_codes::invalidArgument, kBadRequest);
    const QVariantMap request = data.toMap();
    const QString shopId = textOf(request, u"shopId"_s);
    const QString name = textOf(request, u"name"_s).trimmed();
    const QString email = textOf(request, u"email"_s).trimmed();
    // Not trimmed, unlike name and email: spaces are part of a password.
    const QString password = textOf(request, u"password"_s);
    const QString role = textOf(request, u"role"_s);
    // Gets the same refusal as an unknown shop, and keeps an invalid id out of the path built
    // below.
    if (!CloudPath::isValidSegment(shopId))
        throw CloudError(cloud_codes::permissionDenied, kNotAllowed);

    const CloudPath shopPath = CloudPath::fromSegments(QStringList{u"shops"_s, shopId});
    const DocumentSnapshot shop = co_await m_database.get(shopPath);
    // exists() comes first because data() is dereferenced after it. The type test stops a missing
    // ownerId from being compared as an empty string.
    if (!shop.exists() || shop.data()->value(u"ownerId"_s).typeId() != QMetaType::QString
        || shop.data()->value(u"ownerId"_s).toString() != caller->uid)
        throw CloudError(cloud_codes::permissionDenied, kNotAllowed);

    if (name.isEmpty())
        throw CloudError(cloud_codes::invalidArgument, kNameRequired);
    if (email.isEmpty())
        throw CloudError(cloud_codes::invalidArgument, kBadEmail);
    if (password.size() < kMinPasswordLength)
        throw CloudError(cloud_codes::invalidArgument, kShortPassword);
    // The match is exact and case-sensitive: "manager" is refused.
    if (role != u"Manager"_s && role != u"Cashier"_s)
        throw CloudError(cloud_codes::invalidArgument, kBadRole);

    // Declared outside the try block because the later steps and the cleanup need it.
    QString uid;
    try {
        uid = (co_await m_auth.signUp(email, password)).uid;
    } catch (const AuthError &error) {
        if (error.code() == auth_codes::emailAlreadyInUse)
            throw CloudError(cloud_codes::alreadyExists, kEmailInUse);
        if (error.code() == auth_codes::invalidEmail)
            throw CloudError(cloud_codes::invalidArgument, kBadEmail);
        if (error.code() == auth_codes::weakPassword)
            throw CloudError(cloud_codes::invalidArgument, kShortPassword);
        throw;
    }

    try {
        m_auth.setCustomClaims(uid, {{u"shopId"_s, shopId}});
        QVariantMap record;
        record.insert(u"id"_s, uid);
        record.insert(u"shopId"_s, shopId);
        record.insert(u"name"_s, name);
        record.insert(u"email"_s, email);
        record.insert(u"role"_s, role);
        record.insert(u"isActive"_s, true);
        record.insert(u"createdAt"_s, FieldValue::serverTimestamp());
        const CloudPath recordPath = CloudPath::fromSegments(QStringList{u"shops"_s, shopId, u"employees"_s, uid});
        co_await m_database.set(recordPath, record);
    } catch (...) {
        // An account without its record and claim would sign in to nothing: it goes again.
        qCWarning(lcEmployeeAccountFunction) << "the employee record could not be made; removing account" << uid;
        // C++ allows no co_await in a catch handler, so the removal is a plain call.
        m_auth.deleteAccount(uid);
        throw;
    }
    qCInfo(lcEmployeeAccountFunction) << "employee account" << uid << "made for shop" << shopId;
    // The audit is optional, and is reached only once the record is stored.
    if (m_audit)
        m_audit->recordAudit(u"set_employee_claim"_s, shopId, uid);
    QVariantMap result;
    result.insert(u"success"_s, true);
    result.insert(u"employeeId"_s, uid);
    co_return result;
}

} // namespace norvale
