/*
 * Brings a signed-in shop to the point where a screen can be pushed onto a navigator. Set-up swaps
 * in the test doubles, signs the owner up, writes the shop document to the cloud, waits until the
 * shop controller has loaded it, and then goes offline unless told otherwise. The owner's uid
 * doubles as the shop id, and the seeding helpers write under it. Time is split in two: limits are
 * measured in real milliseconds, while the application runs on a fake clock that waiting and most
 * seeding move forward.
 */
#pragma once

// One owner's shop on an embedded cloud with the bundles and variants features, the application's
// container over it, a scripted picture picker and a bundle controller whose writes can be made to
// fail: what the tests of the bundle list, the bundle editor and the variant picker start from.

#include "../../../../shared/widgets/kit_test_theme.h"
#include "features/employees/shop_machine.h"

#include "core/cloud/embedded/embedded_cloud.h"
#include "core/presentation/app_routes.h"
#include "core/images/local_image_service.h"
#include "core/routing/navigator.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"
#include "features/authentication/application/auth_state_changes.h"
#include "features/employees/application/employee_providers.h"
#include "features/products/application/composite_product_controller.h"
#include "features/products/data/composite_product_repository.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/image_picker.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QThread>

namespace norvale::test {

using namespace Qt::StringLiterals;

// Hands back the files it is given and counts the asks.
class ScriptedImagePicker final : public ImagePicker {
public:
    // Stays as it is after an ask, so a second ask gets the same files until the test changes the
    // list.
    QStringList next;
    int asks = 0;
    QCoro::Task<QStringList> pickMultiImage(QWidget *, Request request) override
    {
        ++asks;
        // Cuts the list to what the caller allows: with three files scripted and a maxCount of 2,
        // the first two come back.
        co_return next.mid(0, request.maxCount);
    }
};

// The application's bundle controller; a write fails while its flag is set, as a store that
// refuses it would, and `hold` keeps an update or a delete waiting until it is released.
class FailingCompositeController final : public CompositeProductController {
public:
    using CompositeProductController::CompositeProductController;
    bool failAdd = false;
    bool failUpdate = false;
    bool failDelete = false;
    bool throwDelete = false;
    bool hold = false;
    int updates = 0;
    int deletes = 0;

    QCoro::Task<std::optional<CompositeProduct>> addComposite(CompositeProduct composite, QString shopId) override
    {
        // Answers before the real controller is called, so a failed add leaves nothing written.
        if (failAdd)
            co_return std::nullopt;
        auto add = CompositeProductController::addComposite(std::move(composite), std::move(shopId));
        co_return co_await std::move(add);
    }
    QCoro::Task<bool> updateComposite(CompositeProduct composite, QString shopId) override
    {
        // Counted before the hold, so a test can see that the call has arrived while it is still
        // waiting.
        ++updates;
        // Polls on the system clock, not the fixture's fake one, so releasing the hold takes
        // effect without the test advancing time. The event loop has to run for the wait to end.
        while (hold)
            co_await Clock::system().sleep(std::chrono::milliseconds(5));
        // Read after the hold, so a test may still decide the outcome while the update is waiting.
        if (failUpdate)
            co_return false;
        auto update = CompositeProductController::updateComposite(std::move(composite), std::move(shopId));
        co_return co_await std::move(update);
    }
    QCoro::Task<bool> deleteComposite(QString compositeId, QString shopId) override
    {
        // Counts attempts, including those that go on to throw or be refused.
        ++deletes;
        while (hold)
            co_await Clock::system().sleep(std::chrono::milliseconds(5));
        // Tested ahead of failDelete, so the exception wins when both flags are set. It covers the
        // path where the caller gets an exception instead of false.
        if (throwDelete)
            throw std::runtime_error("disk full");
        if (failDelete)
            co_return false;
        auto removal = CompositeProductController::deleteComposite(std::move(compositeId), std::move(shopId));
        co_return co_await std::move(removal);
    }
};

// Base fixture for the bundle screens. A derived fixture varies the shop by overriding
// shopFeatures() or by changing offlineTill before SetUp() runs, for example in its constructor.
class CompositeScreenMachine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installKitTheme(); }

    void SetUp() override
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        // The overrides are placed before the first read below, so the objects built from here on
        // already see the test doubles. This one hands out the shop controller itself as the shop
        // source, so the two cannot disagree about the current shop.
        container().overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
            return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
        });
        container().overrideWithValue<ImagePicker>(imagePickerProvider, picker);
        // The pictures go to this test's folder, not the user's documents.
        LocalImageService::Options pictures;
        pictures.imageRoot = folder.filePath(u"pictures"_s);
        container().overrideWithValue(localImageServiceProvider, std::make_shared<LocalImageService>(pictures));
        // The factory also keeps the controller in the fixture, which is how tests reach its flags
        // and counters. It wraps the container's own repository, so writes that are not made to
        // fail go through the real code.
        container().overrideWith<CompositeProductController>(compositeProductControllerProvider, [this](ProviderContainer &c) {
            controller = std::make_shared<FailingCompositeController>(c.read(compositeProductRepositoryProvider));
            return controller;
        });
        // The namespace is spelled out because the member waitFor(), which takes a condition,
        // hides the free function that waits for a task.
        ownerUid = norvale::waitFor(machine.client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s))
                       .user.uid;
        // The document's key, id and ownerId are all the new account's uid, so this has to follow
        // the sign-up. The seeding helpers pass the same uid as the shop id.
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, ownerUid}),
                                                     {{u"id"_s, ownerUid},
                                                      {u"ownerId"_s, ownerUid},
                                                      {u"name"_s, u"متجر النور"_s},
                                                      {u"businessType"_s, u"retail"_s},
                                                      {u"shopFeatures"_s, shopFeatures()}}));
        shop = container().read(shopControllerProvider);
        // Status alone is not enough, since the state can hold data without a shop. If the wait
        // runs out, the assertion ends SetUp() here, the test body is skipped and TearDown() still
        // runs with a null navigator.
        ASSERT_TRUE(waitFor([&] { return shop->state().status == ShopController::Status::data && shop->state().shop; }));
        // Read for its side effect: it runs the factory above, so `controller` is set before a
        // test touches its flags.
        container().read(compositeProductControllerProvider);
        // Comes after the shop has loaded, because that load needs the document just written to
        // the cloud.
        if (offlineTill)
            machine.setOnline(false);
        navigator = std::make_unique<Navigator>();
        navigator->setLayoutDirection(Qt::RightToLeft);
        navigator->resize(1000, 900);
        navigator->setRoot(new QWidget);
        navigator->show();
    }

    void TearDown() override
    {
        // Screens go first, while the container, the clock and the cloud still exist; draining
        // then lets their pending events run before the members are destroyed.
        navigator.reset();
        drainEvents();
        // The direction belongs to the whole application, so it would otherwise carry over into
        // the next fixture.
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Called from SetUp() and not from a constructor, so an override in a derived fixture takes
    // effect. It is read once, when the shop document is written.
    virtual QVariantMap shopFeatures() const
    {
        return {{u"compositeProducts"_s, true}, {u"advancedVariants"_s, true}};
    }

    ProviderContainer &container() { return *machine.container; }
    ProductRepository &products() { return *container().read(productRepositoryProvider); }
    SyncQueue &queue() { return *container().read(syncQueueProvider); }
    CompositeProductRepository &bundles() { return *container().read(compositeProductRepositoryProvider); }
    // Bundles the owner's three access sources as plain pointers. It owns none of them, so use it
    // while the fixture is alive.
    AppAccess ownerAccess()
    {
        return AppAccess{shop.get(), container().read(currentEmployeeProvider).get(),
                         container().read(authStateChangesProvider).get()};
    }

    // Runs the event loop until the condition holds, and returns false once limitMs of real time
    // has passed. Events are processed before the first check, so work already queued gets its
    // chance. With a limit of 0 the loop is skipped and the condition is checked once.
    bool waitFor(const std::function<bool()> &condition, int limitMs = 30'000)
    {
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (condition())
                return true;
            // Moves the application's time along so that its timers come due. Each round also
            // sleeps at least 1 ms, so fake time runs at no more than about twice real time.
            clock.advance(std::chrono::milliseconds(2));
            QThread::msleep(1);
        }
        // One last look, for a condition that came true during the final round's sleep.
        return condition();
    }
    // Lets loads finish without moving the fake clock past a debounce the test is timing.
    void drain(int ms = 200)
    {
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
    }
    // Waits until more than ms of real time has passed and no finite animation is running. It goes
    // through waitFor(), so unlike drain() it moves the fake clock and can fire debounces. The
    // result is dropped: an animation that never stops costs the 30 second limit but does not fail
    // the test here.
    void settle(int ms = 300)
    {
        QElapsedTimer spent;
        spent.start();
        waitFor([&] { return spent.elapsed() > ms && !anyAnimationRunning(); });
    }
    static bool anyAnimationRunning()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            const auto animations = top->findChildren<QAbstractAnimation *>();
            // A loop count of -1 means an endless animation, such as a spinner; counting those
            // would keep settle() from finishing before its limit.
            for (const QAbstractAnimation *animation : animations)
                if (animation->state() == QAbstractAnimation::Running && animation->loopCount() != -1)
                    return true;
        }
        return false;
    }

    Product seed(const QString &name, int stock, double retail, std::optional<double> cost = std::nullopt,
                 bool hasVariants = false)
    {
        // Puts products seeded one after another at least a second apart, so an order by creation
        // time is definite.
        clock.advance(std::chrono::seconds(1));
        Product p;
        p.name = name;
        p.shopId = ownerUid;
        p.stock = stock;
        p.hasVariants = hasVariants;
        p.pricesIqd = {{u"retail"_s, retail}};
        p.costPriceInPrimaryCurrency = cost;
        p.createdAt = p.updatedAt = clock.now();
        return machine.run(products().addProduct(ownerUid, p));
    }
    // Adds a size to a product that is already stored, since its id is needed. The product's own
    // hasVariants is not touched, so pass true to seed() for a product that is to have variants.
    // The retail price is fixed at 30000.
    ProductVariant seedVariant(const Product &product, const QString &size, int stock, std::optional<double> cost = std::nullopt,
                               bool active = true)
    {
        ProductVariant v;
        v.productId = *product.id;
        v.shopId = ownerUid;
        v.attributes = {{u"المقاس"_s, size}};
        v.pricesIqd = {{u"retail"_s, 30000}};
        v.costPriceInPrimaryCurrency = cost;
        v.stock = stock;
        v.isActive = active;
        return *machine.run(container().read(productVariantRepositoryProvider)->addVariant(*product.id, ownerUid, v));
    }
    // Builds a bundle component from a stored product, whose id must be set. The name is copied,
    // so renaming the product later does not change this component.
    static CompositeComponent line(const Product &p, int quantity, std::optional<QString> variantId = std::nullopt)
    {
        CompositeComponent c;
        c.componentProductId = *p.id;
        c.quantity = quantity;
        c.componentName = p.name;
        c.variantId = std::move(variantId);
        return c;
    }
    // Writes straight to the repository, past the failing controller, so the fail flags do not
    // affect seeding and the counters stay at zero for the test's own actions.
    CompositeProduct seedBundle(const QString &name, CompositePricingType type, QList<CompositeComponent> components,
                                std::optional<double> fixed = std::nullopt, std::optional<double> discount = std::nullopt,
                                bool active = true, std::optional<QString> description = std::nullopt)
    {
        clock.advance(std::chrono::seconds(1));
        CompositeProduct b;
        b.name = name;
        b.description = std::move(description);
        b.shopId = ownerUid;
        b.pricingType = type;
        b.components = std::move(components);
        b.fixedPrice = fixed;
        b.discountPercentage = discount;
        b.isActive = active;
        return *machine.run(bundles().add(b, ownerUid));
    }

    QString toast() { return AppToast::of(navigator.get())->message(); }
    // Writes a 40 by 30 image into the test's folder and returns its path, ready for the picker's
    // list. The name needs an image suffix such as .png, because QImage picks the format from it.
    // Using a name twice overwrites the first picture.
    QString picture(const QString &name, const QColor &colour = Qt::darkCyan)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder.filePath(name);
        image.save(path);
        return path;
    }
    void shoot(const QString &name, QWidget *top = nullptr)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/composites"_s;
        QDir().mkpath(dir);
        // Without an explicit widget an open modal dialog is taken before the navigator, so a shot
        // made during a dialog shows the dialog.
        if (!top)
            top = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : navigator.get();
        EXPECT_TRUE(top->grab().toImage().save(QDir(dir).filePath(name + u".png"_s)));
    }
    // Finds a visible top-level window of the given class, or null. Hidden ones are passed over,
    // because a closed dialog may still be waiting for deletion.
    template<typename T>
    T *openTop()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
                return t;
        return nullptr;
    }
    QWidget *topNamed(const QString &name)
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == name)
                return w;
        return nullptr;
    }

    bool offlineTill = true;
    // The order of these members matters: the cloud is built from the folder and the clock, and
    // the machine from the cloud and the clock. Destruction runs the other way, so what is used
    // outlives its user.
    TempDir folder;
    FakeClock clock{Timestamp::fromMillis(1'773'219'600'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine machine{cloud, clock};
    std::shared_ptr<ScriptedImagePicker> picker = std::make_shared<ScriptedImagePicker>();
    // Null until SetUp() reads the controller's provider.
    std::shared_ptr<FailingCompositeController> controller;
    QString ownerUid;
    std::shared_ptr<ShopController> shop;
    std::unique_ptr<Navigator> navigator;
};

} // namespace norvale::test
