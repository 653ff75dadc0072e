// The backend function that makes an employee's sign-in account, called as the application calls
// it: through a client's functions over loopback, with that client's ID token.

#include "services_fixture.h"

#include "core/base/app_error.h"
#include "core/base/timestamp.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_functions.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/embedded/embedded_employee_account_function.h"
#include "support/forwarding_database.h"

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The shop used by the tests of this fixture. SetUp stores it with the owner's uid, and
// employeeRecords counts what lies beneath it.
const QString kShop = u"shop-1"_s;

// Refuses every write, as a database that fails after the account was made.
class RefusingWrites final : public ForwardingDatabase {
public:
    using ForwardingDatabase::ForwardingDatabase;

protected:
    QCoro::Task<void> commitWrites(QList<CloudWrite>) override
    {
        // The last test looks for this code at the front of the refusal, which shows that the
        // failed write itself reaches the client.
        throw CloudError(cloud_codes::unavailable, u"the disk is gone"_s);
        // Never reached, but it makes the function a coroutine: the error is kept in the task and
        // comes out where the caller awaits it. Without it the throw would leave from the call
        // itself.
        co_return;
    }
};

// Sets up one shop and its owner's account but signs nobody in, so each test chooses its caller
// with signInAs before it uses call.
class EmbeddedEmployeeAccountFunctionTest : public ServicesTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the lines after it already use the cloud.
        ServicesTest::SetUp();
        ownerUid = norvale::waitFor(cloud->authServer().signUp(u"owner@shop.iq"_s, u"owner-secret"_s)).uid;
        const CloudPath shopPath = CloudPath::fromSegments(QStringList{u"shops"_s, kShop});
        // The owner's account is given no claim. What ties it to the shop is the ownerId field,
        // which has to hold the uid that signUp returned.
        norvale::waitFor(cloud->trustedDatabase().set(shopPath, {{u"id"_s, kShop}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"متجر"_s}}));
    }

    void signInAs(const QString &email, const QString &password)
    {
        norvale::waitFor(client->auth().signInWithEmailAndPassword(email, password));
    }

    // The defaults make a request that succeeds when the owner sends it, as the last test shows. A
    // test therefore changes just the part it is about.
    static QVariantMap request(const QString &email = u"ali@shop.iq"_s, const QString &password = u"secret-1"_s,
                               const QString &role = u"Cashier"_s, const QString &shopId = kShop)
    {
        return {{u"shopId"_s, shopId}, {u"name"_s, u"علي"_s}, {u"email"_s, email}, {u"password"_s, password}, {u"role"_s, role}};
    }

    // The function's answer, or its refusal as "code: message".
    QVariant call(const QVariant &data, QString *refusal)
    {
        // Writes to refusal only when the function refuses, and never clears it, so a string used
        // twice must be emptied in between. An error of another type passes through and fails the
        // test.
        try {
            return norvale::waitFor(client->functions().call(EmbeddedEmployeeAccountFunction::kName, data));
        } catch (const FunctionsError &error) {
            *refusal = error.code() + u": "_s + error.message();
        }
        return {};
    }

    int employeeRecords()
    {
        // Reads through the trusted database rather than the client, so the count also works while
        // the client is signed out.
        const CloudPath employees = CloudPath::fromSegments(QStringList{u"shops"_s, kShop, u"employees"_s});
        return int(norvale::waitFor(cloud->trustedDatabase().get(CloudQuery::collection(employees))).size());
    }

    QString ownerUid;
};

TEST_F(EmbeddedEmployeeAccountFunctionTest, RefusesOutsidersBadArgumentsAndOwnerAccountsMakingNothing)
{
    // The stranger owns a real shop, so the refusal is about this shop and not about owning none.
    // The same address serves later as the one already in use.
    const QString strangerUid = norvale::waitFor(cloud->authServer().signUp(u"stranger@shop.iq"_s, u"stranger-secret"_s)).uid;
    norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, strangerUid}),
                                       {{u"id"_s, strangerUid}, {u"ownerId"_s, strangerUid}}));
    // Four rows share this text: a caller gets the same answer for a shop that does not exist as
    // for one that belongs to somebody else.
    const QString denied = u"permission-denied: ليس لديك صلاحية لإضافة موظفين إلى هذا المتجر"_s;
    const QString badRole = u"invalid-argument: الدور يجب أن يكون مدير أو كاشير"_s;
    enum class Caller { signedOut, stranger, owner };
    // As text, 1234567 would have seven characters and pass the minimum of six, so only its type
    // can be the reason for the refusal.
    QVariantMap numericPassword = request();
    numericPassword.insert(u"password"_s, 1234567);
    // Three spaces are not an empty string, so this row passes only if the name is judged without
    // its surrounding blanks.
    QVariantMap blankName = request();
    blankName.insert(u"name"_s, u"   "_s);
    struct Row {
        const char *why;
        Caller caller;
        QVariant data;
        QString refusal;
    };
    const QList<Row> rows{
        {"signed out", Caller::signedOut, request(), denied},
        {"the owner of another shop", Caller::stranger, request(), denied},
        {"a shop that does not exist", Caller::owner, request(u"ali@shop.iq"_s, u"secret-1"_s, u"Cashier"_s, u"nowhere"_s), denied},
        {"a shop id that is a path", Caller::owner, request(u"ali@shop.iq"_s, u"secret-1"_s, u"Cashier"_s, kShop + u"/x"_s), denied},
        {"no name", Caller::owner, blankName, u"invalid-argument: اسم الموظف مطلوب"_s},
        {"an address that is none", Caller::owner, request(u"not-an-address"_s), u"invalid-argument: البريد الإلكتروني غير صحيح"_s},
        {"a password of five characters", Caller::owner, request(u"ali@shop.iq"_s, u"12345"_s),
         u"invalid-argument: كلمة المرور يجب أن تكون 6 أحرف على الأقل"_s},
        {"the role Owner", Caller::owner, request(u"ali@shop.iq"_s, u"secret-1"_s, u"Owner"_s), badRole},
        {"the role owner in lower case", Caller::owner, request(u"ali@shop.iq"_s, u"secret-1"_s, u"owner"_s), badRole},
        {"a role the shop does not know", Caller::owner, request(u"ali@shop.iq"_s, u"secret-1"_s, u"Admin"_s), badRole},
        {"a member that is not text", Caller::owner, numericPassword, u"invalid-argument: بيانات الطلب غير صالحة"_s},
        {"no arguments at all", Caller::owner, QVariant(), u"invalid-argument: بيانات الطلب غير صالحة"_s},
        {"an address already in use", Caller::owner, request(u"stranger@shop.iq"_s),
         u"already-exists: هذا البريد الإلكتروني مستخدم بالفعل"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        // Ends the session of the row before. That is also all a signedOut row needs, which is why
        // it has no branch below.
        norvale::waitFor(client->auth().signOut());
        if (row.caller == Caller::stranger)
            signInAs(u"stranger@shop.iq"_s, u"stranger-secret"_s);
        else if (row.caller == Caller::owner)
            signInAs(u"owner@shop.iq"_s, u"owner-secret"_s);
        // Fresh for each row: if a call wrongly succeeds, the string stays empty and the
        // comparison fails instead of matching an older refusal.
        QString refusal;
        call(row.data, &refusal);
        EXPECT_EQ(refusal, row.refusal);
        // Covers the rows that use the default address. The stranger's address has an account from
        // the start, so it is checked after the loop.
        EXPECT_TRUE(cloud->authServer().signInMethods(u"ali@shop.iq"_s).isEmpty());
        EXPECT_EQ(employeeRecords(), 0);
    }
    // The address in use keeps its own account and password.
    EXPECT_EQ(cloud->authServer().signInMethods(u"stranger@shop.iq"_s), QStringList{u"password"_s});
}

TEST_F(EmbeddedEmployeeAccountFunctionTest, MakesTheAccountItsClaimAndTheActiveRecordTogether)
{
    signInAs(u"owner@shop.iq"_s, u"owner-secret"_s);
    // The blanks around the address, and around the name below, must be gone from the account and
    // the record.
    QVariantMap data = request(u" ali@shop.iq "_s, u"secret-1"_s, u"Manager"_s);
    data.insert(u"name"_s, u" علي حسن "_s);
    QString refusal;
    const QVariantMap result = call(data, &refusal).toMap();
    // Stops here on a refusal, since the result would then be an empty map and the checks below
    // would only repeat the failure.
    ASSERT_EQ(refusal, QString());
    EXPECT_EQ(result.value(u"success"_s), QVariant(true));
    const QString uid = result.value(u"employeeId"_s).toString();
    ASSERT_FALSE(uid.isEmpty());
    // The owner's own session is untouched.
    EXPECT_EQ(client->auth().currentUser()->uid, ownerUid);

    const auto account = cloud->authServer().account(uid);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->email, u"ali@shop.iq"_s);
    // Compares the whole map, so any further claim, such as the role, would fail the test.
    EXPECT_EQ(account->customClaims, (QVariantMap{{u"shopId"_s, kShop}}));
    const DocumentSnapshot record =
        norvale::waitFor(cloud->trustedDatabase().get(CloudPath::fromSegments(QStringList{u"shops"_s, kShop, u"employees"_s, uid})));
    ASSERT_TRUE(record.exists());
    QVariantMap fields = *record.data();
    // The time of creation is not known beforehand, so only its type is checked. Taking it out
    // lets the next line compare the remaining fields exactly, where an extra one would fail.
    EXPECT_EQ(fields.take(u"createdAt"_s).typeId(), qMetaTypeId<Timestamp>());
    EXPECT_EQ(fields, (QVariantMap{{u"id"_s, uid}, {u"shopId"_s, kShop}, {u"name"_s, u"علي حسن"_s}, {u"email"_s, u"ali@shop.iq"_s},
                                   {u"role"_s, u"Manager"_s}, {u"isActive"_s, true}}));

    // The new account signs in on another machine with its password, its token naming the shop.
    auto other = cloud->createClient();
    norvale::waitFor(other->auth().signInWithEmailAndPassword(u"ali@shop.iq"_s, u"secret-1"_s));
    EXPECT_EQ(norvale::waitFor(other->auth().getIdTokenResult(true)).claims.value(u"shopId"_s), QVariant(kShop));
}

TEST_F(EmbeddedEmployeeAccountFunctionTest, ARecordThatCannotBeWrittenTakesTheAccountBack)
{
    RefusingWrites refusing(cloud->trustedDatabase());
    EmbeddedEmployeeAccountFunction failing(cloud->authServer(), refusing);
    // Registered on the server that the client calls, it answers in place of the function that was
    // there. The refusal below shows that the call reached it.
    failing.registerOn(cloud->functionsServer());
    signInAs(u"owner@shop.iq"_s, u"owner-secret"_s);
    QString refusal;
    call(request(), &refusal);
    EXPECT_TRUE(refusal.startsWith(u"unavailable: "_s)) << refusal.toStdString();
    // The account is made before the record is written, so a failed write has to delete it again.
    EXPECT_TRUE(cloud->authServer().signInMethods(u"ali@shop.iq"_s).isEmpty());
    EXPECT_EQ(employeeRecords(), 0);

    // Nothing half made stands in the way of the next try.
    EmbeddedEmployeeAccountFunction working(cloud->authServer(), cloud->trustedDatabase());
    working.registerOn(cloud->functionsServer());
    refusal.clear();
    EXPECT_EQ(call(request(), &refusal).toMap().value(u"success"_s), QVariant(true));
    EXPECT_EQ(refusal, QString());
    EXPECT_EQ(employeeRecords(), 1);
}

} // namespace
} // namespace norvale::test
