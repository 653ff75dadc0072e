/*
 * Gives the dialog tests an offline till, a shown right-to-left main window, and helpers to wait,
 * take pictures and check text. SetUp builds the window but no rate controller: a test that needs
 * services() calls useRepository() first, otherwise the controller pointer in it is null. Product
 * repositories are handed out through pointers that do not own them, so whatever is built from
 * them must not outlive the fixture. TearDown removes the window before it puts the
 * application-wide settings back.
 */
#pragma once

#include "features/settings/revaluation_till.h"

#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/data/exchange_rate_repository.h"
#include "features/settings/presentation/pricing_suggestions_dialog.h"
#include "features/settings/presentation/update_exchange_rate_dialog.h"
#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/app_toast.h"
#include "support/screen_walker.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

#include <memory>

namespace norvale::test {

// Types text as a keyboard does, Arabic-Indic digits included (QTest's key clicks know only ASCII).
inline void typeInto(QWidget *widget, const QString &text)
{
    // The key code is unknown on purpose: the field takes the event's text. Each event carries one
    // UTF-16 unit, so the text should hold only characters that fit in one.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The shop "owner1" on one till, offline, with its rate controller over a loaded shop, the
// re-valuation service and a main window for the dialogs to open over.
class RateDialogFixture : public ProductCloudFixture {
protected:
    void SetUp() override
    {
        ProductCloudFixture::SetUp();
        AppFonts::install();
        // This holds for the whole process, so TearDown has to undo it.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        // While the till is offline its writes stay in the queue, where a test can count them.
        till.machine.setOnline(false);
        window = std::make_unique<QWidget>();
        window->setObjectName(u"mainWindow"_s);
        window->resize(1100, 760);
        theme.follow(window.get());
        window->show();
        // A fatal failure here makes googletest skip the test body, so no clicks are sent to a
        // window that did not appear.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The window takes its child dialogs with it, and pending events are drained while the
        // till, the shop and the controller still exist. Only then are the style sheet and the
        // layout direction reset for the next test.
        window.reset();
        drainEvents();
        qApp->setStyleSheet(QString());
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Returns once the controller has left its loading state, whether the load succeeded or
    // failed. A second call replaces the controller, so a dialog that holds the earlier pointer
    // must be gone by then.
    void useRepository(std::shared_ptr<ExchangeRateRepository> repository)
    {
        controller = std::make_unique<ExchangeRateController>(std::move(repository), &shop);
        ASSERT_TRUE(settle([&] { return controller->state().status != ExchangeRateController::State::Status::loading; }));
    }
    std::shared_ptr<ExchangeRateRepository> makeRepository()
    {
        return std::make_shared<ExchangeRateRepository>(till.machine.database, *till.machine.local, *till.machine.sync,
                                                        &till.machine.auth,
                                                        RepositoryEnvironment{&till.machine.clock, &till.machine.connectivity});
    }
    UpdateExchangeRateDialog::Services services()
    {
        return {controller.get(), &shop, std::make_shared<ExchangeRevaluationService>(till.service()), productsPtr()};
    }
    // The deleter is empty because the repository is a member of the till; an ordinary shared_ptr
    // would delete it a second time.
    std::shared_ptr<ProductRepository> productsPtr()
    {
        return std::shared_ptr<ProductRepository>(&till.products, [](ProductRepository *) {});
    }
    bool settle(const std::function<bool()> &condition) { return till.machine.runUntil(condition, std::chrono::seconds(30)); }
    QString toast() { return AppToast::of(window.get())->message(); }
    // Returns the first visible window of the type, or null. Dialogs are listed among the
    // top-level widgets even though they have a parent. With two of the same type open, do not
    // rely on which one comes back.
    template<typename T>
    T *openTop()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
                return t;
        }
        return nullptr;
    }
    void shoot(QWidget *what, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/settings"_s;
        QDir().mkpath(dir);
        drainEvents();
        EXPECT_TRUE(what->grab().toImage().save(QDir(dir).filePath(name + u".png"_s)));
    }
    // The window with the dialogs over it, as the owner sees it.
    void shootScreen(const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/settings"_s;
        QDir().mkpath(dir);
        drainEvents();
        QImage image = window->grab().toImage();
        QPainter painter(&image);
        // Grabbing the main window leaves out dialogs, which are windows of their own, so each is
        // painted at its offset: a window at (100, 50) and a dialog at (400, 200) give (300, 150).
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w != window.get() && w->isVisible() && qobject_cast<KitDialog *>(w))
                painter.drawPixmap(w->geometry().topLeft() - window->geometry().topLeft(), w->grab());
        }
        painter.end();
        EXPECT_TRUE(image.save(QDir(dir).filePath(name + u".png"_s)));
    }

    // No Latin word (beyond the test products' own names), no cut text, no text under 4.5:1.
    void expectReadable(QWidget *dialog, const QString &name)
    {
        drainEvents();
        ScreenWalker::Options options;
        // Product names in these tests end in their id, so the three ids may appear as Latin text.
        options.allowedTokens += {u"p1"_s, u"p2"_s, u"p3"_s};
        for (const ScreenFault &fault : ScreenWalker(options).walk(dialog, name))
            ADD_FAILURE() << fault.describe().toStdString();
    }

    // Members are destroyed in reverse order, so the till and the shop outlive the controller and
    // the window that use them.
    RevaluationTill till{cloud, kShop};
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};
    std::unique_ptr<ExchangeRateController> controller;
    ThemeController theme;
    std::unique_ptr<QWidget> window;
};

} // namespace norvale::test
