#pragma once

#include "features/dashboard/wiring/app_drawer_screens.h"
#include "features/products/presentation/unified_products_screen.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace norvale::test {

// The product list as a person reaches it: the drawer built over the application's own screen
// table, its "المنتجات" entry clicked, and the screen the entry builds handed to `place`. Keeps
// the table and the drawer alive as long as the screen needs them.
class ProductsFromDrawer {
public:
    UnifiedProductsScreen *open(const AppDrawerEnvironment &environment, QWidget *parent,
                                const std::function<void(UnifiedProductsScreen *)> &place)
    {
        using namespace Qt::StringLiterals;
        m_table = appDrawerScreens(environment);
        UnifiedProductsScreen *screen = nullptr;
        const AppAccess &access = environment.access;
        m_drawer = std::make_unique<DashboardDrawerNavigation>(
            DashboardDrawerAccess{access.shop, access.employee, access.account}, *m_table,
            [&](ScreenEntry entry, const QString &) {
                EXPECT_EQ(entry.kind, u"UnifiedProductsScreen"_s);
                screen = static_cast<UnifiedProductsScreen *>(entry.build(parent));
                place(screen);
            });
        QPushButton *button = m_drawer->entry(u"products"_s);
        EXPECT_NE(button, nullptr);
        if (!button)
            return nullptr;
        EXPECT_TRUE(button->text().contains(u"المنتجات"_s)) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        return screen;
    }

    void reset()
    {
        m_drawer.reset();
        m_table.reset();
    }

private:
    std::shared_ptr<DashboardDrawerScreens> m_table;
    std::unique_ptr<DashboardDrawerNavigation> m_drawer;
};

} // namespace norvale::test
