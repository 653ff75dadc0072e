// The product form on a till wired as the application wires it (the embedded backend), with
// 300,000 products in the local store, in one run:
// - the form in edit mode, from its construction to its first paint (target 150 ms), and to its
//   category list filled with the catalogue's and the shop's categories (target 500 ms);
// - an add with five 12-megapixel pictures, as the picker hands them back, from the press of
//   "إضافة" to the closed form (target 2 s), printed beside the entry service's `addOrUpdate` of
//   the same draft alone in the same run. The till is offline while it adds, as a shop's till
//   mostly is: the pictures' uploads wait in the queue.

#include "../support/bench_figures.h"

#include "features/employees/shop_machine.h"

#include "core/cloud/cloud_path.h"
#include "features/brands/data/brand_repository.h"
#include "features/categories/domain/category.h"
#include "features/products/application/product_entry_service.h"
#include "features/products/data/product_local_records.h"
#include "features/products/data/product_repository.h"
#include "features/products/presentation/product_form_screen.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/image_picker.h"
#include "shared/utils/barcode_utils.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRandomGenerator>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;
using namespace norvale;
using norvale::test::ShopMachine;
using norvale::test::TempDir;

namespace {

// NORVALE_FORM_BENCH_PRODUCTS sets a smaller store for a quick look.
const int kCatalogue = qEnvironmentVariableIntValue("NORVALE_FORM_BENCH_PRODUCTS") > 0
                           ? qEnvironmentVariableIntValue("NORVALE_FORM_BENCH_PRODUCTS")
                           : 300'000;
constexpr int kProductCategories = 60;
constexpr int kShopCategories = 20;
constexpr int kPictures = 5;

// Five neighbouring products share a category: n = 7 gives 7 / 5 % 60 = 1, and n = 300 starts
// again at 0. The constructor leaves out the products whose n divides by 5, so the last name, 59,
// first appears at n = 296, and a store needs at least 297 products to show the full 60.
QString productCategory(int n)
{
    return u"قسم "_s + QString::number(n / 5 % kProductCategories);
}

// The picker as the system one behaves: each chosen file fitted within the asked size.
class FittingPicker final : public ImagePicker {
public:
    QStringList files;
    QCoro::Task<QStringList> pickMultiImage(QWidget *, Request request) override
    {
        QStringList fitted;
        // Files past the request's maxCount are left out; with fewer files than that, the caller
        // gets what there is.
        for (const QString &file : files.mid(0, request.maxCount))
            fitted.append(fitPicked(file, request));
        co_return fitted;
    }
};

// Runs the event loop on the calling thread until `done` holds or the limit is over, and returns
// whether it held. The forms and coroutines here progress through that loop, so a plain sleep
// would stall them. A condition that stays false turns the call into a fixed wait of `limitMs`.
bool settle(const std::function<bool()> &done, int limitMs = 120'000)
{
    QElapsedTimer spent;
    spent.start();
    while (spent.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done())
            return true;
        // A short sleep keeps the wait from spinning at full load; it can add a fraction of a
        // millisecond to a figure that ends on settle().
        QThread::usleep(200);
    }
    // Asked once more, for a condition that came true just as the time ran out.
    return done();
}

// A 12-megapixel camera picture: a gradient under fine noise, so that it encodes and decodes like
// a photograph rather than a flat colour.
QString cameraPicture(const QString &path, int seed)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    // A fixed seed for each picture gives the same pixels in every run, so runs can be compared.
    QRandomGenerator random(quint32(seed + 1));
    for (int y = 0; y < image.height(); ++y) {
        // Format_RGB32 stores a pixel in 32 bits, which is what allows a scan line to be written
        // as QRgb values.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(24));
            // The noise is 0 to 23 and the mask wraps a sum that passes 255. At x = 3999 with seed
            // 4 and the highest noise, red is 254 + 23 + 160 = 437, which is stored as 181. The
            // seed shifts red only, by 40 a picture.
            line[x] = qRgb((x * 255 / 4000 + noise + seed * 40) & 0xFF, (y * 255 / 3000 + noise) & 0xFF,
                           ((x + y) * 255 / 7000 + noise) & 0xFF);
        }
    }
    image.save(path, "JPG", 92);
    return path;
}

// The signed-in shop that both cases work on. Its fields are initialised in the order they stand:
// the cloud takes the folder and the clock, and the machine takes the cloud and the clock, so
// moving one of them would hand over an object that is not yet built. They are destroyed in
// reverse, the users before what they use.
struct Till {
    TempDir folder;
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine machine{cloud, clock};
    std::shared_ptr<FittingPicker> picker = std::make_shared<FittingPicker>();
    QString shopId;
    Product edited;
    // Counts the adds made on this till, so that each gets a product name of its own.
    int added = 0;

    Till()
    {
        ProviderContainer &c = container();
        // The current shop is read from the shop controller itself, so the form sees the same shop
        // state that the constructor waits for below. The override is set before that controller
        // is first read here.
        c.overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &in) {
            return std::static_pointer_cast<CurrentShopSource>(in.read(shopControllerProvider));
        });
        // The container gets the shared picker itself, so the files appended at the end of the
        // constructor still reach the form.
        c.overrideWithValue<ImagePicker>(imagePickerProvider, picker);
        // The new account's uid serves as the shop's id and its owner's id, so the account has to
        // exist before the shop's path can be made.
        shopId = norvale::waitFor(machine.client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s,
                                                                                          u"owner-secret"_s))
                     .user.uid;
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, shopId}),
                                                     {{u"id"_s, shopId}, {u"ownerId"_s, shopId}, {u"name"_s, u"متجر النور"_s},
                                                      {u"businessType"_s, u"retail"_s}}));
        // These names share nothing with productCategory()'s, so the two sets never merge and the
        // form's list is expected to reach 60 + 20 = 80.
        for (int n = 0; n < kShopCategories; ++n) {
            Category category;
            category.id = u"cat_"_s + QString::number(n);
            category.name = u"تصنيف المتجر "_s + QString::number(n);
            category.shopId = shopId;
            norvale::waitFor(cloud.trustedDatabase().set(
                CloudPath::fromSegments(QStringList{u"shops"_s, shopId, u"categories"_s, category.id}),
                category.toFirestore()));
        }
        auto shops = c.read(shopControllerProvider);
        // The till reaches its shop through the event loop, so the constructor waits here, up to
        // settle()'s two minutes, before it fills the store. A time-out is printed and the set-up
        // goes on.
        if (!settle([&] { return shops->state().shop.has_value(); }))
            std::fprintf(stderr, "the till did not load its shop\n");

        QList<Product> products;
        products.reserve(kCatalogue);
        for (int n = 0; n < kCatalogue; ++n) {
            Product p;
            p.id = u"p"_s + QString::number(n);
            p.name = u"صنف رقم "_s + QString::number(n);
            p.shopId = shopId;
            // The digit 2 and twelve padded digits make 13 characters: n = 7 gives 2000000000007.
            p.barcode = u"2"_s + QString::number(n).rightJustified(12, QChar(u'0'));
            if (n % 5 != 0)
                p.category = productCategory(n);
            p.brand = u"النور"_s;
            p.stock = n % 40;
            p.costPriceInPrimaryCurrency = 1800;
            p.pricesIqd = {{u"retail"_s, 2500.0 + n % 100}, {u"wholesale"_s, 2250.0}, {u"vip"_s, 2400.0}};
            p.unit = u"قطعة"_s;
            p.createdAt = p.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + n);
            products.append(p);
        }
        // Saved in slices of 20,000, 15 of them for 300,000 products; mid() shortens the last
        // slice when the count does not divide evenly.
        for (int first = 0; first < products.size(); first += 20'000)
            ProductLocalRecords(*machine.local).saveProductsBatch(shopId, products.mid(first, 20'000));
        // With 300,000 products this is number 150,001. Its remainder by 5 is 1, so the edited
        // product has a category, number 0. The index has to lie inside the list, which takes a
        // store of at least three products.
        edited = products.at(kCatalogue / 2 + 1);
        for (int n = 0; n < kPictures; ++n)
            picker->files.append(cameraPicture(folder.filePath(u"camera_%1.jpg"_s.arg(n)), n));
    }

    ProviderContainer &container() { return *machine.container; }
    static int expectedCategories() { return kProductCategories + kShopCategories; }
};

// Built on the first call and kept for the whole process, since filling the store is far too slow
// to repeat. Both cases call it before their loops, so the set-up is in no figure. State carries
// over from one case to the next, the offline switch of the second included.
Till &till()
{
    static Till t;
    return t;
}

// The form in edit mode as the list's "تعديل" opens it: built, shown and painted; then its
// category list filled.
struct OpenedForm {
    double paintedMs = 0;
    double categoriesMs = 0;
    qsizetype categories = 0;
};

// Opens one form in a window of its own and returns two times read from the same running timer, so
// the category time contains the paint time. The window owns its layout and the form, and destroys
// both on return, so each call starts with a newly built form.
OpenedForm openEditForm(Till &t)
{
    OpenedForm opened;
    QWidget window;
    window.resize(900, 1200);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    QElapsedTimer timer;
    timer.start();
    auto *form = new ProductFormScreen(t.container(), t.edited, true);
    layout->addWidget(form);
    window.show();
    // repaint() paints before it returns, where update() would leave the painting to a later pass
    // of the event loop and the time below would miss it.
    window.repaint();
    opened.paintedMs = timer.nsecsElapsed() / 1e6;
    // The list fills while events run. After 30 seconds the wait gives up, and the count stored
    // below tells the caller that the list came up short.
    settle([&] { return form->existingCategories().size() >= Till::expectedCategories(); }, 30'000);
    opened.categoriesMs = timer.nsecsElapsed() / 1e6;
    opened.categories = form->existingCategories().size();
    return opened;
}

void BM_EditFormPainted(benchmark::State &state)
{
    Till &t = till();
    // The first opening after a start also decodes the catalogue's listing; the list screen, which
    // the form is opened from, has done that already.
    const OpenedForm first = openEditForm(t);
    bench::Figure painted("product_form_bench", "the product form in edit mode, built to its first paint, 300,000 products", 150, "ms");
    bench::Figure categories("product_form_bench", "the same, to its category list filled", 500, "ms");
    bench::Figure firstPainted("product_form_bench", "the first opening after a start, to its first paint", bench::kNoTarget, "ms");
    bench::Figure firstCategories("product_form_bench", "the first opening after a start, to its category list", bench::kNoTarget, "ms");
    firstPainted.add(first.paintedMs);
    firstCategories.add(first.categoriesMs);
    qsizetype count = 0;
    for (auto _ : state) {
        const OpenedForm opened = openEditForm(t);
        painted.add(opened.paintedMs);
        categories.add(opened.categoriesMs);
        count = opened.categories;
        state.PauseTiming();
        // Delivers what the closed form left in the event queue while the clock is paused, so that
        // it does not weigh on the next opening.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // The count is that of the last opening, which is the one checked here.
    if (count < Till::expectedCategories())
        state.SkipWithError("the category list was not filled");
    state.counters["categories"] = double(count);
    painted.report();
    categories.report();
    firstPainted.report();
    firstCategories.report();
}
BENCHMARK(BM_EditFormPainted)->Unit(benchmark::kMillisecond)->Iterations(10);

// Times one addOrUpdate and writes the milliseconds to `ms`, or -1 when the result is anything but
// `created`. The draft is taken by value and lives in the coroutine's frame, but `ms` has to stay
// valid until the coroutine ends, so the caller waits for that.
QCoro::Task<void> addAlone(Till &t, ProductDraft draft, double *ms)
{
    auto entry = t.container().read(productEntryServiceProvider);
    auto brands = t.container().read(brandRepositoryProvider);
    auto products = t.container().read(productRepositoryProvider);
    // Started after the three providers are read, so that building a service on its first read is
    // not counted.
    QElapsedTimer timer;
    timer.start();
    const ProductEntryResult result = co_await entry->addOrUpdate(*brands, std::move(draft), *products, t.shopId);
    *ms = timer.nsecsElapsed() / 1e6;
    if (result.action != ProductEntryAction::created)
        *ms = -1;
}

// Each round fills a new form, lets the picker add its pictures, then times the press of the
// button until `finished` arrives. It then sends the form's own draft straight to the entry
// service, so the two figures differ by what the form and its pictures cost. A failed step marks
// the run as skipped and leaves the loop.
void BM_AddWithFivePicturesToClosedForm(benchmark::State &state)
{
    Till &t = till();
    t.machine.setOnline(false);
    bench::Figure pressToClosed("product_form_bench",
                                "an add with five 12-megapixel pictures, from the press to the closed form, offline", 2000, "ms");
    bench::Figure alone("product_form_bench", "the entry service's addOrUpdate of the same draft alone", bench::kNoTarget, "ms");
    bench::Figure picking("product_form_bench", "the picker's five pictures fitted", bench::kNoTarget, "ms");
    int rounds = 0;
    for (auto _ : state) {
        // Pausing touches only the benchmark library's own clock; the reported figures come from
        // the separate QElapsedTimers.
        state.PauseTiming();
        const int n = ++t.added;
        QWidget window;
        window.resize(900, 1200);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *form = new ProductFormScreen(t.container(), std::nullopt, false);
        layout->addWidget(form);
        window.show();
        bool closed = false;
        // Only a finish with `saved` true counts as closed. A form that ends unsaved leaves the
        // flag false, and the wait after the press runs to its limit.
        QObject::connect(form, &ProductFormScreen::finished, form, [&closed](bool saved) { closed = saved; });
        form->holders().name.setText(u"سماعة لاسلكية "_s + QString::number(n));
        form->holders().retailIqd.setText(u"25000"_s);
        form->holders().costIqd.setText(u"18000"_s);
        form->holders().stock.setText(u"6"_s);
        QElapsedTimer pickTimer;
        pickTimer.start();
        bool picked = false;
        // The lambda captures nothing and takes pointers as parameters on purpose: parameters are
        // copied into the coroutine's frame, while captures would die with the temporary lambda at
        // the end of this statement, with the coroutine possibly still suspended.
        startDetached([](ProductFormScreen *f, bool *done) -> QCoro::Task<void> {
            co_await f->_pickImage();
            *done = true;
        }(form, &picked), u"pick"_s);
        settle([&] { return picked; });
        picking.add(pickTimer.nsecsElapsed() / 1e6);
        // The condition never holds, so this simply runs events for 50 ms and lets work queued by
        // the picking finish before the press is timed.
        settle([] { return false; }, 50);
        QPushButton *press = nullptr;
        // The button is found by its visible label, so a new wording on the form has to be
        // followed here.
        for (QPushButton *b : form->findChildren<QPushButton *>())
            if (b->text() == u"إضافة"_s && b->isVisible())
                press = b;
        if (!press || form->newImages().size() != kPictures) {
            state.SkipWithError("the add button or the pictures are missing");
            break;
        }
        // Copied before the press, so the paths for the clean-up do not depend on what the form
        // keeps after saving.
        const QStringList pickedFiles = form->newImages();
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        // click() runs the connected handler at once, inside the timed span; what the handler
        // leaves to the event loop is carried on by the settle() below.
        press->click();
        settle([&] { return closed; });
        const double ms = timer.nsecsElapsed() / 1e6;

        state.PauseTiming();
        if (!closed || !form->lastDraft()) {
            state.SkipWithError("the form did not close on a saved product");
            break;
        }
        pressToClosed.add(ms);
        // The picker's fitted copies are the caller's to remove once the form has stored them.
        for (const QString &file : pickedFiles)
            if (!t.picker->files.contains(file))
                QFile::remove(file);
        // The same draft alone, under a name and a barcode of its own.
        ProductDraft draft = *form->lastDraft();
        // The form has just saved this product, and addAlone() accepts only a `created` result, so
        // the copy must look new to the shop.
        draft.name = u"سماعة سلكية "_s + QString::number(n);
        draft.barcode = BarcodeUtils::generateEAN13(u"77"_s);
        double aloneMs = 0;
        bool done = false;
        // Parameters instead of captures again, for the coroutine's lifetime. `aloneMs` and `done`
        // are locals of this round, and the settle() below keeps them alive while the coroutine
        // writes to them.
        startDetached([](Till *till, ProductDraft d, double *out, bool *ended) -> QCoro::Task<void> {
            co_await addAlone(*till, std::move(d), out);
            *ended = true;
        }(&t, draft, &aloneMs, &done), u"entry alone"_s);
        settle([&] { return done; });
        if (aloneMs < 0) {
            state.SkipWithError("the entry service did not create the draft");
            break;
        }
        alone.add(aloneMs);
        ++rounds;
        state.ResumeTiming();
    }
    // Zero when the very first round broke off; the figures would hold no complete round to
    // report.
    if (rounds == 0)
        return;
    pressToClosed.report();
    alone.report();
    picking.report();
}
BENCHMARK(BM_AddWithFivePicturesToClosedForm)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace
