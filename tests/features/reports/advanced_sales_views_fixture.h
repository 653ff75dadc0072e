#pragma once

// The advanced sales report's controller over a seeded machine (the harness), with a right-to-left
// window to put one of its views in, and the screenshots of that window.

#include "advanced_sales_report_harness.h"

#include "shared/theme/app_fonts.h"
#include "support/test_support.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace norvale::test {

class AdvancedSalesViewsFixture : public AdvancedSalesHarness {
protected:
    void SetUp() override
    {
        AdvancedSalesHarness::SetUp();
        AppFonts::install();
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(1280, 900);
        layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(16, 16, 16, 16);
    }

    void TearDown() override
    {
        window.reset();
        AdvancedSalesHarness::TearDown();
    }

    void show(int width = 1280, int height = 900)
    {
        window->resize(width, height);
        window->show();
        drainEvents();
    }

    void shoot(const QString &name)
    {
        drainEvents();
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(window->grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    // Chooses the entry as a person does: the arrow keys over the closed list.
    static void choose(QComboBox *list, int index)
    {
        list->setFocus();
        while (list->currentIndex() < index)
            QTest::keyClick(list, Qt::Key_Down);
        while (list->currentIndex() > index)
            QTest::keyClick(list, Qt::Key_Up);
    }

    static QStringList entriesOf(const QComboBox *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out.append(list->itemText(i));
        return out;
    }

    // The texts of the visible labels inside `root`, in layout order.
    static QStringList textsIn(const QWidget *root)
    {
        QStringList out;
        for (const QLabel *l : root->findChildren<QLabel *>()) {
            if (l->isVisibleTo(root) && !l->text().isEmpty())
                out.append(l->text());
        }
        return out;
    }

    Sale saleOn(const QString &id, int day, double total, double cost, std::optional<QString> client = std::nullopt,
                const QList<std::pair<QString, double>> &lines = {{u"P1"_s, 0}})
    {
        Sale s = makeSale(id, iraqAt(QDate(2026, 5, day), 12), total, cost, lines);
        s.clientId = std::move(client);
        return s;
    }

    std::unique_ptr<QWidget> window;
    QVBoxLayout *layout = nullptr;
};

} // namespace norvale::test
