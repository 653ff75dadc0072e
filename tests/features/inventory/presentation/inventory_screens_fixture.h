/*
 * Builds an InventoryManagementScreen in a window of its own and hands it services that the
 * fixture owns, so a test can steer what the screen reads and inspect what it sends out. A test
 * calls open() with its products; open() makes the window, and services() ties the screen to the
 * fixture's members by pointer and by callbacks that capture the fixture. Two kinds of time are in
 * play: the fake clock moves only when a test advances it, while waitFor() and settle() spend real
 * time running Qt events. The counters and the kept export bytes are then compared by the test.
 */
#pragma once

// The stock screens over a fixed catalogue: Arabic names, brands, barcodes, a product with
// variants and one with a picture, a fake clock for the search's pause, and a file saver that
// keeps what the export hands it.

#include "features/inventory/presentation/inventory_management_screen.h"

#include "core/base/clock.h"
#include "features/barcode_printing/application/barcode_printing_controller.h"
#include "features/products/application/base_products.h"
#include "shared/features/access_sources.h"
#include "shared/services/file_export_service.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QThread>

namespace norvale::test {

using namespace Qt::StringLiterals;

class KeptFileExport final : public FileExportService {
public:
    int dialogs = 0;
    QByteArray bytes;
    QString fileName;
    // Answers true at once, as if the user had picked a place. Each call overwrites the bytes and
    // name of the one before, so only the last export can be read back.
    bool exportBytesWithSaveDialog(const QByteArray &data, const QString &, const QString &name) override
    {
        ++dialogs;
        bytes = data;
        fileName = name;
        return true;
    }
    // Refuses, so an export that went past the save dialog would fail and leave the dialog count
    // unchanged.
    bool exportBytes(const QByteArray &, const QString &) override { return false; }
};

class InventoryScreensFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        // The direction belongs to the whole application. TearDown() sets it back, or later tests
        // in the same process would also be laid out from right to left.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        QImage picture(120, 120, QImage::Format_RGB32);
        picture.fill(QColor(0x8D, 0x6E, 0x63));
        picturePath = folder.filePath(u"tea.png"_s);
        picture.save(picturePath);
    }
    void TearDown() override
    {
        // The screen holds plain pointers to the fixture's members, so it is destroyed while they
        // are still alive.
        window.reset();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    static Product product(const QString &id, const QString &name, int stock, std::optional<int> threshold = {},
                           double cost = 1000)
    {
        Product p;
        p.id = id;
        p.name = name;
        p.stock = stock;
        p.lowStockThreshold = threshold;
        p.costPriceInPrimaryCurrency = cost;
        // The retail price is half as much again as the cost: 1,500 for the default cost of 1,000.
        p.pricesIqd = {{u"retail"_s, cost * 1.5}};
        p.unit = u"قطعة"_s;
        return p;
    }
    // Stock 10 with threshold 5, 15 with 20, 3 with none, -2 at 1,000; brands, barcodes, a picture
    // and a product with variants.
    QList<Product> catalogue()
    {
        Product a = product(u"a"_s, u"شاي الكبوس ٥٠٠ غرام"_s, 10, 5);
        a.brand = u"الكبوس"_s;
        a.barcode = u"2000000000011"_s;
        a.imageUrls = {u"local://tea"_s};
        a.category = u"مشروبات"_s;
        Product b = product(u"b"_s, u"رز عنبر عراقي"_s, 15, 20, 2500);
        b.barcode = u"2000000000028"_s;
        Product c = product(u"c"_s, u"معجون طماطم"_s, 3, std::nullopt, 750);
        c.brand = u"السنابل"_s;
        c.barcode = u"2000000000035"_s;
        Product d = product(u"d"_s, u"زيت زيتون"_s, -2, std::nullopt, 1000);
        Product v = product(u"v"_s, u"تيشيرت قطن"_s, 40, std::nullopt, 6000);
        v.hasVariants = true;
        return {a, b, c, d, v};
    }

    InventoryScreensServices services(const QList<Product> &products)
    {
        // The services receive only a plain pointer, so base has to keep the products alive as
        // long as the screen is. Another call releases the previous ones.
        base = BaseProducts::fixed(products);
        InventoryScreensServices s;
        s.shop = &shop;
        s.employee = &employee;
        s.account = &account;
        s.products = base.get();
        s.clock = &clock;
        s.files = &files;
        s.barcodes = &barcodes;
        s.pictureFile = [this](const QString &reference) -> std::optional<QString> {
            return reference == u"local://tea"_s ? std::optional<QString>(picturePath) : std::nullopt;
        };
        // The body never suspends, so the read is counted and variantStock is taken at the moment
        // of the call. A test that changes variantStock sees the new value only after another
        // read.
        s.aggregate = [this](Product p, QString) -> QCoro::Task<ProductAggregatedData> {
            ++aggregateReads;
            ProductAggregatedData data;
            data.totalStock = variantStock;
            data.averageCost = 5500;
            data.activeVariantCount = 3;
            data.variantCount = 3;
            (void)p;
            co_return data;
        };
        s.barcodePage = [this](QWidget *parent) -> QWidget * {
            ++barcodePages;
            return new QWidget(parent);
        };
        return s;
    }
    InventoryManagementScreen *open(const QList<Product> &products)
    {
        // The new window comes first: assigning it destroys an earlier screen before services()
        // replaces the products which that screen points to.
        window = std::make_unique<QWidget>();
        window->resize(900, 760);
        auto *screen = new InventoryManagementScreen(services(products), window.get());
        // The window has no layout, so the screen is given its size by hand.
        screen->resize(window->size());
        window->show();
        settle();
        return screen;
    }

    // Runs events until the condition holds, for at most limitMs of real time, and looks once more
    // at the end. The fake clock stays where it is, so anything waiting for that clock must be
    // advanced by the test first.
    bool waitFor(const std::function<bool()> &condition, int limitMs = 10'000)
    {
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (condition())
                return true;
            QThread::msleep(1);
        }
        return condition();
    }
    // Runs events for the whole time given, even when nothing is left to do. It suits checks that
    // something did not happen, where there is no condition to wait for.
    void settle(int ms = 60)
    {
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Sends the key events straight to the field, so it needs no keyboard focus. The character
    // travels as the event's text, which allows Arabic letters that have no key code here.
    static void type(QWidget *field, const QString &text)
    {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field, &release);
        }
    }
    // Saves a picture to look at; the test fails only if it cannot be written, as nothing is
    // compared with it.
    void shoot(QWidget *widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + u".png"_s)));
    }
    // The window is null until open() has run, so this is for use after it.
    QString toast() { return AppToast::of(window.get())->message(); }

    TempDir folder;
    QString picturePath;
    FakeClock clock{Timestamp::fromMillis(1'773'219'600'000)};
    ManualShopSource shop{ShopState::of(ShopAccess{u"shop1"_s, u"shop1"_s, {}})};
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{u"shop1"_s};
    KeptFileExport files;
    BarcodePrintingController barcodes{nullptr};
    std::shared_ptr<BaseProducts> base;
    int aggregateReads = 0;
    int variantStock = 9;
    int barcodePages = 0;
    // Declared last and therefore destroyed first, ahead of the members its screen points to.
    std::unique_ptr<QWidget> window;
};

} // namespace norvale::test
