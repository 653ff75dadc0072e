/*
 * Pins down the helpers behind the receipt actions: the text of a total, the settings an action
 * runs with, and the names and paths given to its output. The first two tests walk tables of
 * cases. The other two work on sales that have little more than an id, since document and file
 * names are derived from it. No service or window takes part, and paths are judged as text, with
 * nothing written to disk.
 */
#include "features/pos/application/receipt_actions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// A missing id and an empty one stay two different inputs, so the fallback name can be checked for
// both.
Sale saleWithId(std::optional<QString> id)
{
    Sale sale;
    sale.id = std::move(id);
    sale.shopId = u"shop-1"_s;
    return sale;
}

TEST(ReceiptActionsTest, TotalTextRoundsToMillionsThousandsOrDinars)
{
    // The unit is picked from the total before rounding: 999,999 is still under a million, so it
    // becomes 999.999 thousands and rounds to 1000 of them rather than to 1.0 million. Millions
    // keep one decimal, so 12.34 million reads 12.3.
    const struct {
        double total;
        const char *expected;
    } cases[] = {
        {0, "0"},
        {999.4, "999"},
        {999.6, "1000"},  // below the thousand: the whole dinars, rounded up
        {1'000, "1 ألف"},
        {1'499, "1 ألف"},
        {1'500, "2 ألف"},  // halves away from zero
        {25'000, "25 ألف"},
        {999'999, "1000 ألف"},
        {1'000'000, "1.0 مليون"},
        {1'500'000, "1.5 مليون"},
        {12'340'000, "12.3 مليون"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(receiptTotalText(c.total), QString::fromUtf8(c.expected)) << c.total;
}

TEST(ReceiptActionsTest, EachActionGathersAndReportsAsItsOwn)
{
    // A4 printing is the one row without a loading text, a client refetch or a cashier look-up.
    // The two print rows share one failure text, preview and share the other.
    const struct {
        ReceiptAction action;
        const char *loading;  // null: no loading dialog
        bool refetch;
        bool cashier;
        bool thermal;
        const char *failure;
    } cases[] = {
        {ReceiptAction::preview, "جاري تحضير معاينة الإيصال...", true, true, false, "صار خطأ — حاول مرة ثانية"},
        {ReceiptAction::thermalPrint, "جاري تحضير الإيصال للطباعة...", true, true, true,
         "صار خطأ في توليد الإيصال. جرب مرة ثانية."},
        {ReceiptAction::a4Print, nullptr, false, false, false, "صار خطأ في توليد الإيصال. جرب مرة ثانية."},
        {ReceiptAction::share, "جاري تحضير الإيصال للمشاركة...", true, true, false, "صار خطأ — حاول مرة ثانية"},
    };
    for (const auto &c : cases) {
        const ReceiptActionSettings s = receiptActionSettings(c.action);
        // A scoped enum has no stream output of its own, so the trace shows its number.
        SCOPED_TRACE(int(c.action));
        EXPECT_EQ(s.loadingText, c.loading ? std::optional<QString>(QString::fromUtf8(c.loading)) : std::nullopt);
        EXPECT_EQ(s.refetchClient, c.refetch);
        EXPECT_EQ(s.fetchCashier, c.cashier);
        EXPECT_EQ(s.isThermal, c.thermal);
        EXPECT_EQ(s.failureText, QString::fromUtf8(c.failure));
    }
}

TEST(ReceiptActionsTest, NamesCarryTheWholeIdSoSalesOfOneYearDiffer)
{
    // Sale ids begin with the word and the date: their first eight characters are the same for a
    // whole year.
    const Sale morning = saleWithId(u"بيع-٢٠٢٦١٢١٦-0001"_s);
    // Differs from the morning's id in the last character alone, so cutting the id short anywhere
    // would make the names equal.
    const Sale evening = saleWithId(u"بيع-٢٠٢٦١٢١٦-0002"_s);
    EXPECT_EQ(receiptShareFileName(morning), u"ايصال_بيع-٢٠٢٦١٢١٦-0001.pdf"_s);
    EXPECT_NE(receiptShareFileName(morning), receiptShareFileName(evening));
    EXPECT_EQ(receiptDocumentName(ReceiptAction::thermalPrint, morning), u"ايصال_بيع-٢٠٢٦١٢١٦-0001"_s);
    EXPECT_EQ(receiptDocumentName(ReceiptAction::a4Print, morning), u"فاتورة_A4_بيع-٢٠٢٦١٢١٦-0001"_s);
    EXPECT_NE(receiptDocumentName(ReceiptAction::a4Print, morning), receiptDocumentName(ReceiptAction::a4Print, evening));
    EXPECT_EQ(receiptShareFileName(saleWithId(std::nullopt)), u"ايصال_receipt.pdf"_s);
    EXPECT_EQ(receiptShareFileName(saleWithId(QString())), u"ايصال_receipt.pdf"_s);
}

TEST(ReceiptActionsTest, CraftedIdsNeverLeaveTheDocumentsFolder)
{
    // Cleaned once here, so that it can be compared with the cleaned parent of each path.
    const QString folder = QDir::cleanPath(QDir::tempPath() + u"/norvale-docs"_s);
    const QString crafted[] = {u"../../etc/passwd"_s, u"..\\..\\Windows\\win.ini"_s, u"/abs/olute"_s,
                               u"a/../../b"_s,        u".."_s,                        u"x\u0000y:z*?"_s};
    for (const QString &id : crafted) {
        const QString path = receiptShareFilePath(folder, saleWithId(id));
        SCOPED_TRACE(id.toStdString());
        const QFileInfo info(path);
        // An id pasted in as it stands would fail here: "a/../../b" after the prefix has a parent
        // that cleans to the folder above.
        EXPECT_EQ(QDir::cleanPath(info.absolutePath()), folder);
        EXPECT_TRUE(info.fileName().startsWith(u"ايصال_"_s));
        EXPECT_TRUE(info.fileName().endsWith(u".pdf"_s));
        EXPECT_FALSE(info.fileName().contains(u'/'));
        EXPECT_FALSE(info.fileName().contains(u'\\'));
        EXPECT_FALSE(info.fileName().contains(u".."_s));
    }
}

} // namespace
} // namespace norvale
