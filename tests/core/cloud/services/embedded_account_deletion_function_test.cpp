// The backend function that deletes a shop with its accounts, called as the application calls
// it: through a client's functions over loopback, with that client's ID token.

#include "services_fixture.h"

#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_functions.h"
#include "core/cloud/embedded/embedded_account_deletion_function.h"

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"shop-1"_s;

// Seeds one shop with nested documents, files, an owner and a manager, beside a second shop with
// an owner of its own. The tests call the function as one of these accounts and then look straight
// into the servers to see what is left.
class EmbeddedAccountDeletionFunctionTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        // The accounts are made on the server, which leaves the client signed out. Each test signs
        // in as the account it needs.
        ownerUid = norvale::waitFor(cloud->authServer().signUp(u"owner@shop.iq"_s, u"owner-secret"_s)).uid;
        managerUid = norvale::waitFor(cloud->authServer().signUp(u"manager@shop.iq"_s, u"manager-secret"_s)).uid;
        otherUid = norvale::waitFor(cloud->authServer().signUp(u"other@shop.iq"_s, u"other-secret"_s)).uid;
        seed(u"shops/"_s + kShop, {{u"id"_s, kShop}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"متجر"_s}});
        seed(u"shops/"_s + kShop + u"/products/p1"_s, {{u"name"_s, u"قلم"_s}});
        // This document lies in a collection below a product, so a deletion that stops at the
        // shop's direct collections would leave it behind.
        seed(u"shops/"_s + kShop + u"/products/p1/cost_layers/l1"_s, {{u"quantity"_s, 3}});
        seed(u"shops/"_s + kShop + u"/sales/s1"_s, {{u"total"_s, 1500}});
        // The employee document is stored under the manager's uid, which ties his account to the
        // shop. The owner's deletion is expected to remove that account too.
        seed(u"shops/"_s + kShop + u"/employees/"_s + managerUid,
             {{u"id"_s, managerUid}, {u"shopId"_s, kShop}, {u"role"_s, u"Manager"_s}, {u"isActive"_s, true}});
        seed(u"public_shops/"_s + kShop, {{u"shopId"_s, kShop}, {u"name"_s, u"متجر"_s}});
        // Another shop, whose ids begin like this one's, stays as it is.
        seed(u"shops/shop-10"_s, {{u"id"_s, u"shop-10"_s}, {u"ownerId"_s, otherUid}});
        seed(u"shops/shop-10/products/x"_s, {{u"name"_s, u"مفك"_s}});
        cloud->fileStoreServer().put(u"shops/"_s + kShop + u"/logo/a.png"_s, "png", u"image/png"_s);
        cloud->fileStoreServer().put(u"shops/"_s + kShop + u"/product_images/p1/b.jpg"_s, "jpg", u"image/jpeg"_s);
        cloud->fileStoreServer().put(u"shops/shop-10/logo/c.png"_s, "png", u"image/png"_s);
    }

    // Writes through the cloud's own database, not the client's, so the set-up works while nobody
    // is signed in.
    void seed(const QString &path, const QVariantMap &data)
    {
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::parse(path), data));
    }
    // Asks the server directly, so the answer does not depend on who is signed in. That matters
    // after a deletion, when the caller's own account is gone.
    bool exists(const QString &path) { return cloud->databaseServer().read(CloudPath::parse(path)).has_value(); }

    // Returns the function's answer, or an invalid QVariant when it refuses. The refusal is
    // written as "code: message", and on success the string is left as it was, so callers pass an
    // empty one. Exceptions other than FunctionsError go through to the test.
    QVariant call(const QVariant &data, QString *refusal)
    {
        try {
            return norvale::waitFor(client->functions().call(EmbeddedAccountDeletionFunction::kName, data));
        } catch (const FunctionsError &error) {
            *refusal = error.code() + u": "_s + error.message();
        }
        return {};
    }

    QString ownerUid;
    QString managerUid;
    QString otherUid;
};

TEST_F(EmbeddedAccountDeletionFunctionTest, OnlyTheOwnerDeletesAndEveryoneElseChangesNothing)
{
    // The four cases expect the same code and text, so the caller does not learn from the answer
    // which check stopped him.
    const QString denied = u"permission-denied: "_s + EmbeddedAccountDeletionFunction::kNotAllowed;
    struct Case {
        const char *name;
        QString email;
        QString password;
        QVariant data;
    };
    // The last case names a collection under the owner's own shop: put into a path, it would read
    // shops/shop-1/products. It has to be refused even though the caller owns shop-1.
    const QList<Case> cases{
        {"the shop's manager", u"manager@shop.iq"_s, u"manager-secret"_s, QVariantMap{{u"shopId"_s, kShop}}},
        {"another shop's owner", u"other@shop.iq"_s, u"other-secret"_s, QVariantMap{{u"shopId"_s, kShop}}},
        {"the owner naming a shop that is not his", u"owner@shop.iq"_s, u"owner-secret"_s,
         QVariantMap{{u"shopId"_s, u"shop-10"_s}}},
        {"a path in the shop id", u"owner@shop.iq"_s, u"owner-secret"_s, QVariantMap{{u"shopId"_s, u"shop-1/products"_s}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        norvale::waitFor(client->auth().signInWithEmailAndPassword(c.email, c.password));
        QString refusal;
        call(c.data, &refusal);
        EXPECT_EQ(refusal, denied);
        EXPECT_TRUE(exists(u"shops/"_s + kShop));
        EXPECT_TRUE(exists(u"shops/"_s + kShop + u"/products/p1/cost_layers/l1"_s));
        EXPECT_TRUE(exists(u"shops/shop-10/products/x"_s));
        EXPECT_TRUE(cloud->authServer().account(managerUid).has_value());
        EXPECT_TRUE(cloud->authServer().account(ownerUid).has_value());
        // The three objects are the two files of shop-1 and the logo of shop-10, so a refused call
        // may not have removed even one file.
        EXPECT_EQ(cloud->fileStoreServer().objectsUnder(u"shops/"_s).size(), 3);
        client->auth().signOut();
    }
}

TEST_F(EmbeddedAccountDeletionFunctionTest, TheOwnerDeletesTheShopItsFilesAndItsAccounts)
{
    norvale::waitFor(client->auth().signInWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s));
    QString refusal;
    const QVariant answer = call(QVariantMap{{u"shopId"_s, kShop}, {u"reason"_s, u"other"_s}, {u"reasonText"_s, u""_s}},
                                 &refusal);
    // Stops here on a refusal and prints it, since the checks below would then fail without
    // showing the reason.
    ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    // The shop, three documents under it and two more levels down, and its public copy.
    EXPECT_EQ(answer.toMap(), (QVariantMap{{u"ok"_s, true}, {u"deletedDocCount"_s, 6}}));
    const QString s = u"shops/"_s + kShop;
    for (const QString &path : QStringList{s, QString(s + u"/products/p1"_s), QString(s + u"/products/p1/cost_layers/l1"_s),
                                           QString(s + u"/sales/s1"_s), QString(s + u"/employees/"_s + managerUid),
                                           QString(u"public_shops/"_s + kShop)})
        EXPECT_FALSE(exists(path)) << path.toStdString();
    EXPECT_TRUE(exists(u"shops/shop-10"_s));
    EXPECT_TRUE(exists(u"shops/shop-10/products/x"_s));
    // Comparing the whole list shows two things at once: the logo and the product image of shop-1
    // are gone, and the file of shop-10 is not caught by the shared beginning of the ids.
    EXPECT_EQ(cloud->fileStoreServer().objectsUnder(u"shops/"_s), QStringList{u"shops/shop-10/logo/c.png"_s});
    // The manager loses his account together with the owner, while the owner of the other shop
    // keeps his.
    EXPECT_FALSE(cloud->authServer().account(managerUid).has_value());
    EXPECT_FALSE(cloud->authServer().account(ownerUid).has_value());
    EXPECT_TRUE(cloud->authServer().account(otherUid).has_value());
}

} // namespace
} // namespace norvale::test
