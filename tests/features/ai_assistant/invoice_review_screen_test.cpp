// The invoice review page under QTest: the header's currency, rate, entry kind, payment and
// supplier choices, the due and check lines, the summary and the save button, a save that is
// refused, and the row cards' status areas.

#include "features/ai_assistant/presentation/invoice_review_screen.h"

#include "core/base/app_error.h"
#include "shared/theme/app_fonts.h"
#include "support/drive.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

ParsedInvoiceItem line(const QString &name, double quantity, double cost)
{
    ParsedInvoiceItem item;
    item.name = name;
    item.quantity = quantity;
    item.unitCost = cost;
    return item;
}

ParsedInvoice invoiceOf(std::optional<QString> currency, QList<ParsedInvoiceItem> items = {})
{
    ParsedInvoice invoice;
    invoice.currency = std::move(currency);
    invoice.supplierName = u"شركة النور"_s;
    invoice.invoiceNumber = u"INV-7"_s;
    invoice.isCredit = true;
    invoice.items = items.isEmpty() ? QList<ParsedInvoiceItem>{line(u"شامبو"_s, 10, 3000), line(u"صابون"_s, 20, 1000),
                                                                line(u"معجون"_s, 5, 2000)}
                                    : std::move(items);
    invoice.total = 60000;
    return invoice;
}

struct Page {
    explicit Page(ParsedInvoice invoice, std::optional<double> rate = std::nullopt, QList<Product> catalogue = {})
    {
        InvoiceReviewScreen::Services s;
        s.exchangeRate = rate;
        s.products = [catalogue] { return catalogue; };
        s.save = [this](QList<InvoiceSaveRow> rows, std::optional<InvoicePurchaseContext> context)
            -> QCoro::Task<InvoiceSaveOutcome> {
            savedRows = rows;
            savedContext = context;
            ++saves;
            if (!refusal.isEmpty())
                throw AppError(refusal);
            InvoiceSaveOutcome outcome;
            outcome.created = int(rows.size());
            outcome.purchaseRecorded = context && context->recordPurchaseOrder;
            outcome.remainingDebt = 70000;
            co_return outcome;
        };
        s.report = [this](int created, int, int, bool, std::optional<double> debt, bool, std::optional<QString>) {
            reported = created;
            reportedDebt = debt;
        };
        s.newSaveKey = [] { return u"review-key"_s; };
        screen = std::make_unique<InvoiceReviewScreen>(std::move(s), std::move(invoice), std::nullopt);
        QObject::connect(screen.get(), &InvoiceReviewScreen::closed, [this] { closed = true; });
        screen->resize(1280, 900);
        screen->show();
        drainEvents();
    }
    QLineEdit *edit(const char *name) { return screen->findChild<QLineEdit *>(QString::fromUtf8(name)); }
    void type(const char *name, const QString &text)
    {
        QLineEdit *e = edit(name);
        e->selectAll();
        QTest::keyClicks(e, text);
        drainEvents();
    }
    void save()
    {
        QTest::mouseClick(screen->findChild<QPushButton *>(u"saveButton"_s), Qt::LeftButton);
        drainEvents();
    }

    std::unique_ptr<InvoiceReviewScreen> screen;
    QList<InvoiceSaveRow> savedRows;
    std::optional<InvoicePurchaseContext> savedContext;
    int saves = 0;
    QString refusal;
    std::optional<int> reported;
    std::optional<double> reportedDebt;
    bool closed = false;
};

TEST(InvoiceReviewScreenTest, CurrencyAndRateFollowTheInvoiceTheShopAndTheOwner)
{
    {
        Page page(invoiceOf(std::nullopt));
        EXPECT_EQ(page.screen->review().invoiceCurrency, u"IQD"_s);
        EXPECT_EQ(page.screen->review().primaryCurrency, u"IQD"_s);
        EXPECT_FALSE(page.screen->rateRowShown());
    }
    {
        Page page(invoiceOf(u"USD"_s));
        EXPECT_TRUE(page.screen->rateRowShown());
        EXPECT_EQ(page.edit("rateField")->text(), u"1500"_s) << "a shop without a stored rate sees 1500";
        QTest::mouseClick(page.screen->findChild<QPushButton *>(u"currencyBox"_s), Qt::LeftButton);
        EXPECT_FALSE(page.screen->rateRowShown());
        page.screen->setSaveSupplier(false);
        page.save();
        ASSERT_EQ(page.savedRows.size(), 3);
        EXPECT_FALSE(page.savedRows[0].purchaseCurrency);
        EXPECT_DOUBLE_EQ(page.savedRows[0].unitCost, 3000);
    }
    {
        ParsedInvoice unsure = invoiceOf(u"USD"_s);
        unsure.currencyConfidence = u"low"_s;
        Page page(unsure);
        page.screen->answerCurrency(u"IQD"_s);
        EXPECT_FALSE(page.screen->rateRowShown());
        EXPECT_EQ(page.screen->review().invoiceCurrency, u"IQD"_s);
    }
    {
        Page page(invoiceOf(u"USD"_s));
        page.type("rateField", u"0"_s);
        page.screen->setSaveSupplier(false);
        page.save();
        EXPECT_EQ(page.saves, 0);
        EXPECT_EQ(page.screen->errorText(), InvoiceReviewScreen::kNeedRate);
    }
}

TEST(InvoiceReviewScreenTest, OpeningStockSavesProductsAloneAndTheSupplierGovernsTheOrder)
{
    Page page(invoiceOf(std::nullopt));
    page.screen->setOpeningStock(true);
    EXPECT_EQ(page.screen->summaryLine(), u"سيُحفظ: ✗ بدون مورّد · ✓ 3 منتج"_s);
    EXPECT_EQ(page.screen->saveButtonText(), u"حفظ 3 منتج (بدون مورّد)"_s);
    page.save();
    EXPECT_EQ(page.saves, 1);
    EXPECT_FALSE(page.savedContext) << "opening stock passes no purchase context";
    EXPECT_TRUE(page.closed);

    Page other(invoiceOf(std::nullopt));
    other.screen->setSaveSupplier(false);
    EXPECT_FALSE(other.screen->recordPurchaseOrder());
    other.screen->setSaveSupplier(true);
    EXPECT_FALSE(other.screen->recordPurchaseOrder()) << "the order waits to be ticked again";
    EXPECT_EQ(other.screen->summaryLine(), u"سيُحفظ: ✓ مورّد · ✓ 3 منتج · ✗ بدون أمر شراء"_s);
}

TEST(InvoiceReviewScreenTest, TheDueLineIsTheOrdersTotalLessWhatIsPaidAndOverpaymentIsRefused)
{
    Page page(invoiceOf(std::nullopt, {line(u"شامبو"_s, 10, 9000), line(u"صابون"_s, 10, 1000)}));
    page.type("totalField", u"100000"_s);
    page.type("paidField", u"30000"_s);
    EXPECT_EQ(page.screen->dueLine(), u"المتبقّي ديْناً على متجرك للمورّد: 70,000 د.ع"_s);
    EXPECT_TRUE(page.screen->checkLineAgrees());
    page.type("paidField", u"150000"_s);
    EXPECT_EQ(page.screen->dueLine(), InvoiceReviewScreen::kOverpaid);
    page.save();
    EXPECT_EQ(page.saves, 0);
    EXPECT_EQ(page.screen->errorText(), InvoiceReviewScreen::kOverpaid);

    page.type("paidField", u"30000"_s);
    page.save();
    ASSERT_TRUE(page.savedContext);
    EXPECT_DOUBLE_EQ(page.savedContext->paidNow, 30000);
    EXPECT_EQ(page.savedContext->invoiceTotal, 100000);
    EXPECT_DOUBLE_EQ(page.savedContext->linesValue, 100000);
    EXPECT_EQ(page.savedContext->saveKey, u"review-key"_s);
    EXPECT_EQ(page.reportedDebt, 70000) << "the chat hears the debt of the saved order";
}

TEST(InvoiceReviewScreenTest, NoTickedRowDisablesTheSave)
{
    Page page(invoiceOf(std::nullopt));
    for (QCheckBox *box : page.screen->findChildren<QCheckBox *>()) {
        if (box->text().isEmpty() && box->parentWidget()->objectName() == u"invoiceRowCard"_s)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    }
    drainEvents();
    EXPECT_EQ(page.screen->summaryLine(), u"سيُحفظ: ✓ مورّد · ✓ 0 منتج · ✓ أمر شراء + دين"_s);
    EXPECT_FALSE(page.screen->findChild<QPushButton *>(u"saveButton"_s)->isEnabled());
}

TEST(InvoiceReviewScreenTest, ARefusedSaveShowsWhyAndLeavesThePageEditable)
{
    Page page(invoiceOf(std::nullopt));
    page.type("totalField", u"59000"_s);
    EXPECT_FALSE(page.screen->checkLineAgrees());
    EXPECT_TRUE(page.screen->findChild<QLabel *>(u"checkLine"_s)->styleSheet().contains(u"#d32f2f"_s));
    page.refusal = u"مجموع الأسطر (60,000) + الضريبة (0) ما يساوي إجمالي الفاتورة (59,000) — راجع الكميات والأسعار أو الإجمالي"_s;
    page.save();
    EXPECT_EQ(page.screen->errorText(), page.refusal);
    EXPECT_FALSE(page.screen->isSaving());
    EXPECT_FALSE(page.closed);
    EXPECT_TRUE(page.screen->findChild<QPushButton *>(u"saveButton"_s)->isEnabled());
    EXPECT_EQ(page.edit("totalField")->text(), u"59000"_s) << "every edit is kept";
}

TEST(InvoiceReviewScreenTest, AProposedMatchIsShownAndLinksOnlyWhenTheOwnerSaysSo)
{
    Product oil;
    oil.id = u"oil5"_s;
    oil.name = u"زيت محرك 5 لتر"_s;
    oil.stock = 7;
    Page page(invoiceOf(std::nullopt, {line(u"زيت محرك 4 لتر"_s, 5, 1000), line(u"قماش"_s, 2.6, 500)}), std::nullopt,
              {oil});
    const QList<RowCard *> cards = page.screen->findChildren<RowCard *>();
    ASSERT_EQ(cards.size(), 2);
    QLabel *status = cards[0]->findChild<QLabel *>(u"rowStatus"_s);
    EXPECT_TRUE(status->text().startsWith(RowCard::kProposed));
    EXPECT_TRUE(status->text().contains(oil.name));
    EXPECT_FALSE(page.screen->review().rows[0].linked);
    EXPECT_TRUE(cards[1]->findChild<QLabel *>(u"rowQtyHint"_s)->isVisible()) << "2.6 is outlined";
    QTest::mouseClick(cards[0]->findChild<QPushButton *>(u"rowLink"_s), Qt::LeftButton);
    EXPECT_TRUE(page.screen->review().rows[0].linked);
    EXPECT_TRUE(status->text().contains(u"(المخزون 7)"_s));
}

TEST(InvoiceReviewScreenTest, Screenshots)
{
    AppFonts::install();
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/assistant"_s;
    QDir().mkpath(dir);
    Product oil;
    oil.id = u"oil5"_s;
    oil.name = u"زيت محرك 5 لتر"_s;
    oil.stock = 7;
    Product tea;
    tea.id = u"tea"_s;
    tea.name = u"شاي أحمد"_s;
    tea.stock = 12;
    ParsedInvoice dollars = invoiceOf(u"USD"_s, {line(u"زيت محرك 4 لتر"_s, 5, 4), line(u"شاي احمد"_s, 10, 2),
                                                 line(u"قماش"_s, 2.6, 3), line(u"شاحن سريع"_s, 6, 5)});
    dollars.total = 76;
    ParsedInvoice unsure = invoiceOf(u"USD"_s);
    unsure.currencyConfidence = u"low"_s;
    struct Shot {
        const char *name;
        ParsedInvoice invoice;
        bool opening;
    };
    const Shot shots[] = {{"invoice_review_dollars", dollars, false},
                          {"invoice_review_opening", invoiceOf(std::nullopt), true},
                          {"invoice_review_question", unsure, false}};
    for (const Shot &shot : shots) {
        Page page(shot.invoice, std::nullopt, {oil, tea});
        page.screen->setLayoutDirection(Qt::RightToLeft);
        if (shot.opening)
            page.screen->setOpeningStock(true);
        for (const auto &[suffix, width] : {std::pair{"wide", 1280}, std::pair{"narrow", 390}}) {
            page.screen->resize(width, 1100);
            drainEvents();
            EXPECT_TRUE(page.screen->grab().save(
                QDir(dir).filePath(QString::fromUtf8(shot.name) + u'_' + QString::fromUtf8(suffix) + u".png"_s)));
        }
    }
}

} // namespace
} // namespace norvale::test
