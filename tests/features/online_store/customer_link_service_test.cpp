// Online orders tied to the shop's clients by the buyer's phone, on the owner's device over the
// embedded backend.

#include "features/online_store/application/customer_link_service.h"

#include "features/clients/client_till.h"
#include "features/online_store/data/buyer_profile_repository.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

// Checks how CustomerLinkService finds the client of an order. A client id already on the order is
// the answer; otherwise the phone is looked up in the cloud, then among the device's clients, and
// when neither has it a client is made from the order's name, phone and address. The client's id
// is stamped on the cloud's order, and the buyer's profile is linked if it has no link yet. The
// service, the till and the seeded records share one cloud, so a test reads stamps where it put
// the orders.
const QString kShop = QStringLiteral("owner1");

// Buyer profiles whose client lookup can be made to fail.
class FailingLookups final : public BuyerProfileRepository {
public:
    using BuyerProfileRepository::BuyerProfileRepository;
    bool fail = false;
    // As this is a coroutine, the injected exception is kept in the task and rethrown where the
    // caller awaits it, just as a failed read would arrive. The parameters are taken by value, so
    // the strings live in the coroutine's own frame across its suspensions.
    QCoro::Task<std::optional<Client>> findClientByPhone(QString shopId, QString phone) override
    {
        if (fail)
            throw std::runtime_error("injected: the lookup could not be made");
        co_return co_await BuyerProfileRepository::findClientByPhone(std::move(shopId), std::move(phone));
    }
};

class CustomerLinkServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        // Built in order of need: the buyers take the till's database, and the service takes the
        // buyers and pointers into the till.
        till = std::make_unique<ClientTill>(cloud, kShop);
        buyers = std::make_shared<FailingLookups>(till->machine.database);
        // The client repository is a member of the till, so it is passed as a shared_ptr aliasing
        // an empty one: it points at till->clients but owns nothing, and no delete follows when
        // the service lets go. An ordinary shared_ptr would try to delete that member.
        service = std::make_unique<CustomerLinkService>(CustomerLinkService::Services{
            &till->machine.database, buyers,
            std::shared_ptr<ClientRepository>(std::shared_ptr<void>(), &till->clients), &clock});
    }
    CloudPath path(const QString &collection, const QString &id)
    {
        return CloudPath::fromSegments({u"shops"_s, kShop, collection, id});
    }
    // Writes straight to the cloud and not through the till's repository, so a test can tell a
    // client found there from one held on the device.
    void putCloudClient(const QString &id, const QString &phone1)
    {
        norvale::waitFor(cloud.trusted().set(
            path(u"clients"_s, id), {{u"shopId"_s, kShop}, {u"name"_s, u"سارة"_s}, {u"phone1"_s, phone1}}));
    }
    // Stores the order and returns the same object for link(). The address carries spaces at both
    // ends to show that a client made from it gets it trimmed, and createdBy names the buyer whose
    // profile may be linked.
    OnlineOrder putOrder(const QString &id, const QString &phone, const QString &name = u"زينب"_s)
    {
        OnlineOrder o;
        o.id = id;
        o.shopId = kShop;
        o.orderNumber = 3;
        o.customer.name = name;
        o.customer.phone = phone;
        o.customer.address = u" الكرادة "_s;
        o.createdBy = u"buyer1"_s;
        o.createdAt = o.updatedAt = clock.now();
        norvale::waitFor(cloud.trusted().set(path(u"online_orders"_s, id), o.toMap()));
        return o;
    }
    std::optional<QString> link(const OnlineOrder &order) { return drive(service->tryLinkOrder(kShop, order), clock); }
    // Gives an empty string when the order has no clientId, which the tests take as not stamped.
    // The order must exist, as its data is dereferenced unchecked.
    QString stampOf(const QString &orderId)
    {
        return norvale::waitFor(cloud.trusted().get(path(u"online_orders"_s, orderId))).data()->value(u"clientId"_s).toString();
    }
    QList<Client> localClients() { return till->clients.getClients(kShop); }

    FakeClock clock{Timestamp::fromMillis(1'773'000'000'000)};
    SharedCloud cloud{clock};
    // Declared before buyers and service, so that it is destroyed after them: both use parts of
    // the till.
    std::unique_ptr<ClientTill> till;
    std::shared_ptr<FailingLookups> buyers;
    std::unique_ptr<CustomerLinkService> service;
};

TEST_F(CustomerLinkServiceTest, EveryWritingOfAnIraqiNumberLinksToTheClientWhoseFirstPhoneIsIt)
{
    putCloudClient(u"c1"_s, u"7701234567"_s);
    const QStringList phones{u"0770 123 4567"_s, u"+9647701234567"_s, u"009647701234567"_s, u"٠٧٧٠١٢٣٤٥٦٧"_s};
    for (qsizetype i = 0; i < phones.size(); ++i) {
        SCOPED_TRACE(phones[i].toStdString());
        // A new order for each writing, so the stamp read belongs to this pass and not to an
        // earlier one.
        const QString orderId = u"o"_s + QString::number(i);
        EXPECT_EQ(link(putOrder(orderId, phones[i])), std::optional<QString>(u"c1"_s));
        EXPECT_EQ(stampOf(orderId), u"c1"_s);
    }
    EXPECT_TRUE(localClients().isEmpty()) << "nobody new";
}

TEST_F(CustomerLinkServiceTest, TheDevicesClientsAreScannedWhenTheCloudHasNobody)
{
    // With the queue held, the client added next stays on the device, and the cloud lookup has
    // nobody to find.
    till->holdQueue();
    const QString id = till->clients.addClient(clientOf(kShop, u"local-1"_s, u"علي"_s, 0, u"07701234567"_s));
    EXPECT_EQ(link(putOrder(u"o1"_s, u"+964 770 123 4567"_s)), std::optional<QString>(id));
    // Had the scan missed, the order's name and phone would have made a second client.
    EXPECT_EQ(localClients().size(), 1);
}

TEST_F(CustomerLinkServiceTest, ANonIraqiNumberIsComparedByItsDigits)
{
    putCloudClient(u"c-uk"_s, u"441234567890"_s);
    // Without the plus, the space and the hyphen this is 441234567890, the stored phone; no
    // country code is taken off.
    EXPECT_EQ(link(putOrder(u"o1"_s, u"+44 1234-567890"_s)), std::optional<QString>(u"c-uk"_s));
}

TEST_F(CustomerLinkServiceTest, ANewClientIsMadeFromTheOrderOnlyWithAName)
{
    // A name of two spaces counts as none. The same phone is used again below, so the name is what
    // makes the difference.
    EXPECT_EQ(link(putOrder(u"o-nameless"_s, u"07801112222"_s, u"  "_s)), std::nullopt);
    EXPECT_TRUE(localClients().isEmpty()) << "nobody made without a name";

    const std::optional<QString> made = link(putOrder(u"o1"_s, u"07801112222"_s));
    ASSERT_TRUE(made.has_value());
    const QList<Client> clients = localClients();
    ASSERT_EQ(clients.size(), 1);
    const Client &c = clients.first();
    EXPECT_EQ(c.id, made);
    EXPECT_EQ(c.name, u"زينب"_s);
    // The leading 0 is dropped, 07801112222 becoming 7801112222, the form in which the tests above
    // store the phones that lookups match.
    EXPECT_EQ(c.phoneNumber, std::optional<QString>(u"7801112222"_s));
    EXPECT_EQ(c.address, std::optional<QString>(u"الكرادة"_s));
    EXPECT_EQ(c.notes, std::optional<QString>(u"مصدر: المتجر الإلكتروني"_s));
    EXPECT_EQ(c.clientType, ClientType::normal);
    EXPECT_EQ(c.debtInPrimaryCurrency, 0);
    EXPECT_EQ(stampOf(u"o1"_s), *made);
}

TEST_F(CustomerLinkServiceTest, AnOrderWithAClientAnswersItAndAFailedLookupMakesNobody)
{
    OnlineOrder linked = putOrder(u"o1"_s, u"07701234567"_s);
    // Set after the order was stored, so the cloud's copy has no client and the answer comes from
    // the object passed in.
    linked.clientId = u"c-known"_s;
    buyers->fail = true;  // a read would fail: none is made
    EXPECT_EQ(link(linked), std::optional<QString>(u"c-known"_s));

    // This order names no client, so the lookup runs and throws. The service answers nullopt
    // instead of letting the exception out, and makes nobody although the order has a name and a
    // phone.
    EXPECT_EQ(link(putOrder(u"o2"_s, u"07701234567"_s)), std::nullopt);
    EXPECT_TRUE(localClients().isEmpty()) << "no client from a lookup that could not be made";
    EXPECT_EQ(stampOf(u"o2"_s), QString());
}

TEST_F(CustomerLinkServiceTest, ABuyerLinkedToAnotherClientKeepsItsLinkWhileTheOrderIsStamped)
{
    putCloudClient(u"c1"_s, u"7701234567"_s);
    norvale::waitFor(cloud.trusted().set(path(u"buyers"_s, u"buyer1"_s), {{u"linkedClientId"_s, u"c-other"_s}}));
    // The order follows its phone to c1 whatever client the buyer's profile names; the two links
    // are kept separately.
    EXPECT_EQ(link(putOrder(u"o1"_s, u"07701234567"_s)), std::optional<QString>(u"c1"_s));
    EXPECT_EQ(stampOf(u"o1"_s), u"c1"_s);
    const QVariantMap buyer = *norvale::waitFor(cloud.trusted().get(path(u"buyers"_s, u"buyer1"_s))).data();
    EXPECT_EQ(buyer.value(u"linkedClientId"_s).toString(), u"c-other"_s);

    // An unlinked buyer is linked.
    norvale::waitFor(cloud.trusted().set(path(u"buyers"_s, u"buyer1"_s), {{u"name"_s, u"زينب"_s}}));
    // The set() above replaced the buyer's whole record, c-other included, so the profile is free
    // to take c1.
    EXPECT_EQ(link(putOrder(u"o2"_s, u"07701234567"_s)), std::optional<QString>(u"c1"_s));
    const QVariantMap relinked = *norvale::waitFor(cloud.trusted().get(path(u"buyers"_s, u"buyer1"_s))).data();
    EXPECT_EQ(relinked.value(u"linkedClientId"_s).toString(), u"c1"_s);
}

TEST_F(CustomerLinkServiceTest, TheBackfillLinksTheOrdersWithoutAClientKeyAndCountsThem)
{
    putCloudClient(u"c1"_s, u"7701234567"_s);
    putOrder(u"o1"_s, u"07701234567"_s);  // no "clientId" key at all
    putOrder(u"o2"_s, u"0770 123 4567"_s);
    putOrder(u"o3"_s, u"07701234567"_s);
    // Same phone as o1, so the client it already has is what keeps it from being linked to c1.
    norvale::waitFor(cloud.trusted().update(path(u"online_orders"_s, u"o3"_s), {{u"clientId"_s, u"c-earlier"_s}}));
    putOrder(u"o4"_s, QString());  // no phone: not linked
    // o1 and o2 are counted; o3 has its client and o4 has no phone to look up.
    EXPECT_EQ(drive(service->backfillExistingOrders(kShop), clock), 2);
    EXPECT_EQ(stampOf(u"o1"_s), u"c1"_s);
    EXPECT_EQ(stampOf(u"o2"_s), u"c1"_s);
    EXPECT_EQ(stampOf(u"o3"_s), u"c-earlier"_s);
    EXPECT_EQ(stampOf(u"o4"_s), QString());
}

} // namespace
} // namespace norvale::test
