/*
 * Drives the sale edit dialog by mouse over a sale kept in the local store. The requests tried
 * here, edit and delete, pass the dialog's own checks for a reason and an approval and are then
 * refused by the service, which must leave both the typed inputs and the stored sale as they were.
 * The fixture writes the sale and takes a text image of its record to compare afterwards. The
 * second test checks that the dialog describes the stored sale, not the modified copy, and saves a
 * picture of it.
 */
#include "features/sales/presentation/widgets/sale_edit_dialog.h"

#include "features/dashboard/drawer_screens_machine.h"
#include "features/sales/application/sale_editing_service.h"
#include "features/sales/data/sale_local_records.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

class SaleEditDialogTest : public DrawerScreensMachine {
protected:
    // Saves the sale under the owner and returns the same value. The lines add up to 2 × 11500 =
    // 23000; the extra half dinar in the total is what makes rounding visible in the second test.
    Sale storedSale()
    {
        Sale sale;
        sale.id = u"s-77"_s;
        sale.shopId = ownerUid;
        sale.employeeId = ownerUid;
        CartItem tea;
        tea.productId = u"p1"_s;
        tea.name = u"شاي محمود"_s;
        tea.quantity = 2;
        tea.pricesIqd = {{u"retail"_s, 11500}};
        sale.items = {tea};
        sale.totalInPrimaryCurrency = 23000.5;
        sale.paidInPrimaryCurrency = 23000.5;
        sale.createdAt = clock.now();
        SaleLocalRecords(*machine.local).saveSale(ownerUid, sale);
        return sale;
    }
    // The whole record as JSON text, so a change to any field written by toMap shows. A missing
    // sale gives an empty text, which makes a deletion show as a difference as well.
    QString storedFootprint(const QString &id)
    {
        const std::optional<Sale> stored = SaleLocalRecords(*machine.local).getSale(ownerUid, id);
        return stored ? QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(stored->toMap())).toJson()) : QString();
    }
    // Pending events are handled before returning, so callers can read the outcome straight away.
    void press(SaleEditDialog &dialog)
    {
        QTest::mouseClick(dialog.actionButton(), Qt::LeftButton);
        drainEvents();
    }
};

TEST_F(SaleEditDialogTest, EveryRequestEndsInTheServicesRefusalWithTheInputsKept)
{
    const Sale sale = storedSale();
    const QString before = storedFootprint(*sale.id);
    Sale modified = sale;
    // The copy differs clearly from the stored sale, so an edit that did reach the store would
    // change the footprint.
    modified.items.clear();
    modified.totalInPrimaryCurrency = 0;
    const struct {
        const char *name;
        bool withModified;
        bool chooseDelete;
        QString refusal;
    } modes[] = {
        {"edit", true, false, SaleEditingService::kEditRefused},
        {"delete", true, true, SaleEditingService::kDeleteRefused},
        {"delete without an edited copy", false, false, SaleEditingService::kDeleteRefused},
    };
    for (const auto &m : modes) {
        SCOPED_TRACE(m.name);
        SaleEditDialog dialog(sale, m.withModified ? std::optional<Sale>(modified) : std::nullopt, container());
        // A child widget reports itself invisible until its window is shown, so the check on the
        // edit choice below means something only after this.
        dialog.show();
        // With no edited copy there is nothing to edit: the choice is hidden and delete is already
        // selected, so this mode needs no click on it.
        if (!m.withModified) {
            EXPECT_FALSE(dialog.editChoice()->isVisible());
            EXPECT_EQ(dialog.selectedAction(), u"delete"_s);
        }
        if (m.chooseDelete)
            QTest::mouseClick(dialog.deleteChoice(), Qt::LeftButton);
        const bool edit = dialog.selectedAction() == u"edit"_s;
        EXPECT_EQ(dialog.reasonLabel()->text(), edit ? u"سبب التعديل"_s : u"سبب الحذف"_s);
        EXPECT_EQ(dialog.reasonField()->placeholderText(),
                  edit ? u"اكتب سبب تعديل الفاتورة..."_s : u"اكتب سبب حذف الفاتورة..."_s);
        EXPECT_EQ(dialog.actionButton()->text(), edit ? u"تعديل"_s : u"حذف"_s);
        // The reason is asked for before the approval.
        press(dialog);
        EXPECT_EQ(dialog.lastMessage(), SaleEditDialog::kNoReason);
        // Spaces alone are no reason, and a filled approval does not get past that check.
        dialog.reasonField()->setPlainText(u"  "_s);
        dialog.approvalField()->setText(u"أبو علي"_s);
        press(dialog);
        EXPECT_EQ(dialog.lastMessage(), SaleEditDialog::kNoReason);
        dialog.reasonField()->setPlainText(u"الزبون رجّع قطعة"_s);
        // The approval is emptied while the reason is now valid, so the second check is the one
        // that answers.
        dialog.approvalField()->clear();
        press(dialog);
        EXPECT_EQ(dialog.lastMessage(), SaleEditDialog::kNoApproval);
        EXPECT_EQ(dialog.approvalField()->echoMode(), QLineEdit::Password);
        dialog.approvalField()->setText(u"أبو علي"_s);
        press(dialog);
        // Both checks pass here, and the message is the service's own.
        EXPECT_EQ(dialog.lastMessage(), m.refusal);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.reasonField()->toPlainText(), u"الزبون رجّع قطعة"_s);
        EXPECT_EQ(dialog.approvalField()->text(), u"أبو علي"_s);
        // After the refusal the buttons work again, so the user can retry or leave.
        EXPECT_TRUE(dialog.actionButton()->isEnabled());
        EXPECT_TRUE(dialog.backButton()->isEnabled());
        EXPECT_FALSE(dialog.isLoading());
        EXPECT_EQ(storedFootprint(*sale.id), before);
    }
}

TEST_F(SaleEditDialogTest, TheInfoIsTheStoredSalesAndTheDialogIsPictured)
{
    const Sale sale = storedSale();
    Sale modified = sale;
    // The copy has two lines and a total of 1. The texts expected below, one item and 23001, can
    // come only from the stored sale.
    modified.items.append(modified.items.first());
    modified.totalInPrimaryCurrency = 1;
    SaleEditDialog dialog(sale, modified, container());
    dialog.resize(480, 640);
    dialog.show();
    drainEvents();
    QStringList texts;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(u"فاتورة رقم: S-77"_s));
    // 23000.5 is shown in whole dinars, rounded up to 23001.
    EXPECT_TRUE(texts.contains(u"المبلغ الإجمالي: 23001 د.ع"_s));
    EXPECT_TRUE(texts.contains(u"عدد الأصناف: 1"_s));
    EXPECT_EQ(dialog.approvalField()->placeholderText(), u"رقم أو اسم المدير المعتمد"_s);
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(dialog.grab().save(QDir(dir).filePath(u"sale_edit_dialog.png"_s)));
    int closed = 0;
    // Connected before the click, so the count also catches a dialog that finishes twice.
    QObject::connect(&dialog, &QDialog::finished, [&] { ++closed; });
    QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
} // namespace norvale::test
