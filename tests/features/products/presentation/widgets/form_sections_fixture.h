/*
 * Gives the widget tests a themed right-to-left window, helpers that find buttons and build shop
 * states, and a way to keep pictures of what was shown. The window member ties it together: host()
 * fills it with one view, or a derived fixture puts its own widget there, and save() grabs it when
 * no other widget is named. So the window has to be set before save() is called without a widget.
 */
#pragma once

#include "../../../../shared/widgets/kit_test_theme.h"
#include "shared/features/access_sources.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace norvale::test {

inline QString screenshotDir()
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

// A right-to-left window holding one view, shown as a person would see it.
class FormSectionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installKitTheme(); }

    template<typename View>
    View *host(View *view, int width = 900, int height = 700)
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, height);
        window->setObjectName(u"formHost"_s);
        // The selector uses the host's object name, so the background stays off the view inside; a
        // bare rule would cascade to its children.
        window->setStyleSheet(u"QWidget#formHost { background:#F5F7FA; }"_s);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(view);
        column->addStretch();
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        drainEvents();
        return view;
    }

    void save(const QString &name, QWidget *what = nullptr)
    {
        drainEvents();
        QWidget *target = what ? what : window.get();
        target->grab().save(screenshotDir() + u"/"_s + name + u".png"_s);
    }

    // The shop with these feature switches on.
    static ShopState shopWith(const QStringList &features)
    {
        ShopAccess shop;
        shop.id = u"shop-1"_s;
        shop.ownerId = u"owner-1"_s;
        for (const QString &feature : features)
            shop.shopFeatures.insert(feature, true);
        return ShopState::of(shop);
    }

    template<typename Button = QAbstractButton>
    Button *buttonWithText(QWidget *root, const QString &text)
    {
        for (Button *button : root->findChildren<Button *>()) {
            // The whole text has to match, counts included, and hidden buttons are passed over.
            if (button->text() == text && button->isVisible())
                return button;
        }
        return nullptr;
    }

    std::unique_ptr<QWidget> window;
};

} // namespace norvale::test
