/*
 * Runs the repository of composite products, and the controller above it, on simulated tills that
 * share one cloud. Each test makes a Machine, builds a repository on its local box, queue and
 * connectivity, and drives the coroutines with the fixture's clock. Reads are answered from the
 * box once it holds something, with the cloud merged in afterwards; changes go to the box and wait
 * in the queue. The tests switch the till offline to show which of these a result came from.
 */
#include "core/data/repo_test_fixture.h"

#include "features/products/application/composite_product_controller.h"
#include "features/products/data/composite_product_repository.h"
#include "support/drive.h"

#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

class CompositeProductRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The same value serves as the shop's document id and as its ownerId.
        const QVariantMap shop{{u"ownerId"_s, kShop}, {u"name"_s, u"متجر النور"_s}};
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), shop));
    }

    std::shared_ptr<CompositeProductRepository> repositoryOf(Machine &m)
    {
        // The repository receives pointers to the machine's parts and to the fixture's clock, so
        // the Machine must outlive it. The tests declare the till first for that reason.
        return std::make_shared<CompositeProductRepository>(m.database, *m.local, *m.sync, &m.auth,
                                                            RepositoryEnvironment{&clock, &m.connectivity});
    }

    void seedCloud(const QString &id, const QString &name)
    {
        CompositeProduct c;
        c.name = name;
        c.shopId = kShop;
        c.pricingType = CompositePricingType::SUM;
        // Written straight to the cloud, past any till, so it leaves nothing in a box or a queue.
        // A test sees it only if the repository fetches it.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"composite_products"_s, id}),
                                             c.toFirestore()));
    }

    static QStringList namesOf(const QList<CompositeProduct> &list)
    {
        QStringList names;
        for (const CompositeProduct &c : list)
            names.append(c.name);
        // Sorted so that the comparisons don't depend on the order in which the box or the cloud
        // lists the bundles.
        names.sort();
        return names;
    }

    template<typename T>
    T run(QCoro::Task<T> task) { return drive(std::move(task), clock); }

    // Must stay above cloud, which is built from it; members are initialised in the order they are
    // declared.
    FakeClock clock;
    SharedCloud cloud{clock};
};

TEST_F(CompositeProductRepositoryTest, AnEmptyBoxListsTheCloudsBundlesAndKeepsThem)
{
    seedCloud(u"c1"_s, u"باقة أ"_s);
    seedCloud(u"c2"_s, u"باقة ب"_s);
    Machine till(cloud, kShop);
    auto repo = repositoryOf(till);
    EXPECT_EQ(namesOf(run(repo->getAll(kShop))), (QStringList{u"باقة أ"_s, u"باقة ب"_s}));
    // The first read also fills the box. That is why the same two bundles are still listed once
    // the till is offline.
    EXPECT_EQ(till.local->getAllCompositeProducts(kShop).size(), 2);
    till.setOnline(false);
    EXPECT_EQ(run(repo->getAll(kShop)).size(), 2);
}

TEST_F(CompositeProductRepositoryTest, AddUpdateAndDeleteAreLocalAndQueued)
{
    Machine till(cloud, kShop);
    till.setOnline(false);
    auto repo = repositoryOf(till);
    CompositeProduct draft;
    draft.name = u"باقة"_s;
    // A deliberately old time: add must replace it with the clock's present time, not keep what
    // the draft carried.
    draft.createdAt = Timestamp::fromMillis(1);
    const std::optional<CompositeProduct> added = run(repo->add(draft, kShop));
    ASSERT_TRUE(added);
    // The draft had no id, so the repository gives it a random UUID on the till, without asking
    // the cloud.
    EXPECT_FALSE(QUuid::fromString(added->id).isNull());
    EXPECT_EQ(QUuid::fromString(added->id).version(), QUuid::Random);
    EXPECT_EQ(added->createdAt, clock.now());
    EXPECT_EQ(added->updatedAt, clock.now());
    QList<SyncTransaction> queued = till.queue->list().records;
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].operation, SyncOperation::add);
    EXPECT_EQ(queued[0].collection, u"composite_products"_s);
    // The queued data of an add leaves the id out, whereas a delete, checked further down, carries
    // the id and nothing else.
    EXPECT_FALSE(queued[0].data.contains(u"id"_s));

    CompositeProduct unnamed;
    // A bundle with neither id nor name is turned down, and the queue must still hold just the
    // earlier add.
    EXPECT_FALSE(run(repo->update(unnamed, kShop)));
    EXPECT_EQ(till.queue->size(), 1);

    CompositeProduct renamed = *added;
    renamed.name = u"باقة جديدة"_s;
    EXPECT_TRUE(run(repo->update(renamed, kShop)));
    EXPECT_EQ(namesOf(run(repo->getAll(kShop))), QStringList{u"باقة جديدة"_s});

    EXPECT_TRUE(run(repo->remove(added->id, kShop)));
    queued = till.queue->list().records;
    // Only the last entry is examined, so the test doesn't fix how many entries the update and the
    // delete leave in the queue.
    EXPECT_EQ(queued.last().operation, SyncOperation::delete_);
    EXPECT_EQ(queued.last().data, (QVariantMap{{u"id"_s, added->id}}));
    EXPECT_TRUE(run(repo->getAll(kShop)).isEmpty());
}

TEST_F(CompositeProductRepositoryTest, ABundleMadeOnAnotherTillAppearsButNeverOverAQueuedChange)
{
    Machine till(cloud, kShop);
    auto repo = repositoryOf(till);
    CompositeProduct mine;
    mine.id = u"c-mine"_s;
    mine.name = u"مسودة محلية"_s;
    // The cloud holds the same id under another name, which sets up the clash: a merge that simply
    // copied the cloud would overwrite the local draft.
    seedCloud(u"c-mine"_s, u"نسخة السحابة القديمة"_s);
    till.setOnline(false);
    till.sync->setSignedInShop(u"nobody"_s);  // the change stays queued
    ASSERT_TRUE(run(repo->add(mine, kShop)));

    seedCloud(u"c-other"_s, u"من الكاشير الثاني"_s);
    // The box answers at once; online, the cloud's bundles are merged in behind the answer.
    till.context.setOffline(false);
    till.connectivity.setOnline(true);
    EXPECT_EQ(namesOf(run(repo->getAll(kShop))), QStringList{u"مسودة محلية"_s});
    // The merge runs behind the answer, so reading again before it ends could still give the one
    // local name.
    ASSERT_TRUE(till.runUntil([&] { return !repo->isMerging(); }));
    // Proves the local change is still waiting. Had it been sent, the draft's name would survive
    // in the list for another reason than the queued change.
    ASSERT_EQ(till.queue->size(), 1);
    EXPECT_EQ(namesOf(run(repo->getAll(kShop))), (QStringList{u"مسودة محلية"_s, u"من الكاشير الثاني"_s}));
}

TEST_F(CompositeProductRepositoryTest, TheControllerReloadsAfterEachChange)
{
    Machine till(cloud, kShop);
    till.setOnline(false);
    CompositeProductController controller(repositoryOf(till));
    EXPECT_EQ(controller.state().status, CompositeProductController::State::Status::Loading);
    // Connected after construction, so the initial Loading state is not counted; the changes seen
    // come from the add and its reload.
    QSignalSpy changes(&controller, &CompositeProductController::stateChanged);

    CompositeProduct draft;
    draft.name = u"باقة العيد"_s;
    const auto added = run(controller.addComposite(draft, kShop));
    ASSERT_TRUE(added);
    EXPECT_EQ(controller.state().status, CompositeProductController::State::Status::Data);
    EXPECT_EQ(namesOf(controller.state().composites), QStringList{u"باقة العيد"_s});
    EXPECT_GE(changes.count(), 2);  // loading, then data

    EXPECT_FALSE(run(controller.updateComposite(CompositeProduct(), kShop)));
    EXPECT_TRUE(run(controller.deleteComposite(added->id, kShop)));
    // The test never asks for a load: the controller has to read the list again itself after the
    // delete.
    EXPECT_TRUE(controller.state().composites.isEmpty());
}

} // namespace
} // namespace norvale::test
