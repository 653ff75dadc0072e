/*
 * Checks two things about a store: that it keeps one attachment object per type and drops it while
 * its box is still open, and that its rule-based save and list calls throw until initialize() has
 * finished. HoldingBox reports through a flag owned by the test, because it is gone by the time
 * the result is read.
 */
#include "local_store_fixture.h"

#include "core/services/local_store_attachment.h"

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// An attachment that holds a box, as a feature's typed store does, and notes what it saw when it
// was dropped.
struct HoldingBox final : LocalStoreAttachment {
    explicit HoldingBox(std::shared_ptr<Box> held, bool *openWhenDropped) : box(std::move(held)), seen(openWhenDropped) {}
    // Runs when the service drops the attachment. The shared pointer keeps the box object alive,
    // so isOpen() tells whether the store had closed it first.
    ~HoldingBox() override { *seen = box->isOpen(); }

    std::shared_ptr<Box> box;
    bool *seen;
};

struct Other final : LocalStoreAttachment {};

class LocalStoreAttachmentTest : public LocalStoreFixture {};

TEST_F(LocalStoreAttachmentTest, EachTypeIsMadeOnceAndDroppedWhileItsBoxIsStillOpen)
{
    LocalStorageService &store = openService();
    bool openWhenDropped = false;
    int made = 0;
    // Called just for the first request of a type; made counts the calls.
    const auto make = [&] {
        ++made;
        return std::make_unique<HoldingBox>(store.boxFor(u"products", records::Access::reopen), &openWhenDropped);
    };

    HoldingBox &first = store.attachment<HoldingBox>(make);
    HoldingBox &again = store.attachment<HoldingBox>(make);
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(made, 1);
    // Another type has a slot of its own.
    Other &other = store.attachment<Other>([] { return std::make_unique<Other>(); });
    EXPECT_NE(static_cast<void *>(&other), static_cast<void *>(&first));

    // Destroys the service and with it the attachments, so first, again and other dangle from here
    // on.
    closeService();
    EXPECT_TRUE(openWhenDropped);
}

TEST_F(LocalStoreAttachmentTest, TheGenericOperationsRefuseAStoreNotYetOpen)
{
    std::unique_ptr<LocalStorageService> store = makeService();
    const auto save = records::saveRule<PlainMapForm>(u"returns");
    const auto list = records::listRule<PlainMapForm>(u"returns", records::Failure::raise, records::IdSource::none);
    EXPECT_THROW(store->requireReady(), LocalStoreError);
    EXPECT_THROW(store->saveWith(save, u"s"_s, u"r1"_s, QVariantMap{{u"id"_s, u"r1"_s}}), LocalStoreError);
    EXPECT_THROW(store->listWith(list, u"s"_s), LocalStoreError);

    runAdvancing(store->initialize(), m_clock);
    store->saveWith(save, u"s"_s, u"r1"_s, QVariantMap{{u"id"_s, u"r1"_s}});
    const QList<QVariantMap> expected{QVariantMap{{u"id"_s, u"r1"_s}}};
    EXPECT_EQ(store->listWith(list, u"s"_s), expected);
    // The entry key is the shop id, an underscore and the record id: s and r1 give s_r1.
    EXPECT_EQ(store->box(u"returns"_s)->keys(), QStringList{u"s_r1"_s});
}

} // namespace
} // namespace norvale::test
