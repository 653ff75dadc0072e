// The backend functions' contract table against the embedded functions, each called as the
// application calls it: through a client's functions over loopback, with that client's ID token.
// The same table runs against the Cloud Functions on the Functions emulator.

#include "services_fixture.h"

#include "core/cloud/cloud_functions.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/embedded/open_ai_compatible_model_provider.h"
#include "support/contract_model_service.h"
#include "support/function_contract.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Shop A is where the work is done, with an owner, a cashier and products. Shop B belongs to a
// stranger, and shop C is there to be deleted.
const QString kShopA = u"shop-a"_s;
const QString kShopB = u"shop-b"_s;
const QString kShopC = u"shop-c"_s;

class EmbeddedFunctionsContractTest : public ServicesTest {
protected:
    // An account signed in on a client of its own.
    QString addCaller(const QString &name, const QVariantMap &claims = {})
    {
        const QString email = name + u"@example.com"_s;
        const QString uid = norvale::waitFor(cloud->authServer().signUp(email, u"secret-"_s + name)).uid;
        // Claims go on before the sign-in, so the client's first ID token already carries them.
        if (!claims.isEmpty())
            cloud->authServer().setCustomClaims(uid, claims);
        auto caller = cloud->createClient();
        norvale::waitFor(caller->auth().signInWithEmailAndPassword(email, u"secret-"_s + name));
        // Only a plain pointer is kept here. It stays valid when the unique_ptr moves into
        // clients, which owns the object for the rest of the test.
        callers.insert(name, caller.get());
        clients.push_back(std::move(caller));
        return uid;
    }

    void setTrusted(const QStringList &path, const QVariantMap &data)
    {
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments(path), data));
    }

    // Keyed by the caller name that each case of the table gives.
    QHash<QString, EmbeddedCloudClient *> callers;
    std::vector<std::unique_ptr<EmbeddedCloudClient>> clients;
};

TEST_F(EmbeddedFunctionsContractTest, EveryCaseOfTheTableIsAnsweredAsTheTableSays)
{
    const QString owner = addCaller(u"owner"_s);
    const QString cashier = addCaller(u"cashier"_s, {{u"shopId"_s, kShopA}});
    const QString stranger = addCaller(u"stranger"_s);
    const QString leaver = addCaller(u"leaver"_s);
    // Its uid is not kept: this caller has no shop and no record, only its claim.
    addCaller(u"admin"_s, {{u"admin"_s, true}});
    setTrusted({u"shops"_s, kShopA}, {{u"id"_s, kShopA}, {u"ownerId"_s, owner}, {u"name"_s, u"متجر النور"_s}});
    // The cashier has both the claim naming the shop and an active record in it.
    setTrusted({u"shops"_s, kShopA, u"employees"_s, cashier},
               {{u"id"_s, cashier}, {u"shopId"_s, kShopA}, {u"role"_s, u"Cashier"_s}, {u"isActive"_s, true}});
    // Tea is marked for the online store and sugar is not. The last check looks for tea's public
    // copy.
    setTrusted({u"shops"_s, kShopA, u"products"_s, u"tea"_s},
               {{u"name"_s, u"شاي"_s}, {u"stock"_s, 10}, {u"categoryId"_s, u"drinks"_s}, {u"showInOnlineStore"_s, true}});
    setTrusted({u"shops"_s, kShopA, u"products"_s, u"sugar"_s},
               {{u"name"_s, u"سكر"_s}, {u"stock"_s, 2}, {u"showInOnlineStore"_s, false}});
    setTrusted({u"shops"_s, kShopB}, {{u"id"_s, kShopB}, {u"ownerId"_s, stranger}});
    setTrusted({u"shops"_s, kShopC}, {{u"id"_s, kShopC}, {u"ownerId"_s, leaver}});
    // Gives the shop to be deleted a document beneath it.
    setTrusted({u"shops"_s, kShopC, u"products"_s, u"bread"_s}, {{u"name"_s, u"خبز"_s}, {u"stock"_s, 3}});
    // Never signed in, so its calls carry no account. It is held here rather than in clients, and
    // lives until the test ends.
    auto signedOut = cloud->createClient();
    callers.insert(u"signedOut"_s, signedOut.get());

    const QList<FunctionCase> cases = loadFunctionCases({{u"shopA"_s, kShopA}, {u"shopB"_s, kShopB}, {u"shopC"_s, kShopC},
                                                         {u"run"_s, u"1"_s}, {u"ownerEmail"_s, u"owner@example.com"_s}});
    // A table that loaded empty or cut short would otherwise pass, with the loop checking little
    // or nothing.
    ASSERT_GE(cases.size(), 30);
    ContractModelService model;
    AssistantModelSettings modelSettings;
    modelSettings.baseUrl = model.baseUrl();
    modelSettings.model = ContractModelService::kModel;
    modelSettings.apiKey = ContractModelService::kKey;
    const auto provider = assistantModelProviderFor(modelSettings, clock);
    // The cases share one cloud and run in the order of the table, so each sees what the earlier
    // ones changed.
    for (const FunctionCase &c : cases) {
        SCOPED_TRACE(QString(c.function + u": "_s + c.why).toStdString());
        // value() would give a null pointer for an unknown name, and the call below would go
        // through it.
        ASSERT_TRUE(callers.contains(c.caller)) << c.caller.toStdString();
        // Set anew for every case, so one that runs with the model off does not leave it off for
        // the next.
        cloud->setAssistantModel(c.modelOff ? nullptr : provider);
        // Has to be told of the case before the call, as the function may ask the model while it
        // runs. mismatch then judges what it saw.
        model.start(c);
        FunctionOutcome outcome;
        try {
            outcome.result = norvale::waitFor(callers.value(c.caller)->functions().call(c.function, c.data));
        } catch (const FunctionsError &error) {
            outcome = {true, error.code(), error.message(), {}};
        }
        const QString mismatch = contractMismatch(c, outcome);
        EXPECT_TRUE(mismatch.isEmpty()) << mismatch.toStdString();
        const QString modelMismatch = model.mismatch(c);
        EXPECT_TRUE(modelMismatch.isEmpty()) << modelMismatch.toStdString();
    }

    // The answers were the work done: the employee is on the shop, the deleted shop is gone.
    const auto employees = norvale::waitFor(cloud->trustedDatabase().get(
        CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, kShopA, u"employees"_s}))));
    // The cashier stored above and the one employee that the table's calls add.
    EXPECT_EQ(employees.size(), 2);
    EXPECT_FALSE(norvale::waitFor(cloud->trustedDatabase().get(CloudPath::fromSegments({u"shops"_s, kShopC}))).exists());
    // The test itself writes nothing under public_products, so this copy can only come from the
    // functions.
    EXPECT_TRUE(norvale::waitFor(cloud->trustedDatabase().get(CloudPath::fromSegments({u"shops"_s, kShopA, u"public_products"_s, u"tea"_s})))
                    .exists());
}

} // namespace
} // namespace norvale::test
