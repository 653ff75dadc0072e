// Reading an invoice, a turn's answer and the month's usage from the reply of "aiChat".

#include "features/ai_assistant/domain/agent_chat_result.h"

#include "core/base/app_error.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Text that does not parse is recorded as a failure, but the function goes on and returns an empty
// object, so the test that called it still runs its own checks.
QJsonObject json(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

// Currencies are trimmed and put in upper case, confidences in lower case, before they are
// compared: " usd " becomes USD and "LOW" becomes low. An unknown value is dropped on its own, so
// "maybe" goes while IQD stays. The question about the currency follows the low confidence;
// missing or unknown confidence does not raise it.
TEST(ParsedInvoiceTest, CurrencyAndConfidenceKeepOnlyTheirKnownValues)
{
    struct Case {
        const char *reply;
        std::optional<QString> currency;
        std::optional<QString> confidence;
        bool asks;
    };
    const std::vector<Case> cases{
        {R"({"currency": " usd ", "currencyConfidence": "high"})", u"USD"_s, u"high"_s, false},
        {R"({"currency": "EUR", "currencyConfidence": "LOW"})", std::nullopt, u"low"_s, true},
        {R"({"currency": "iqd", "currencyConfidence": "maybe"})", u"IQD"_s, std::nullopt, false},
        {R"({})", std::nullopt, std::nullopt, false},
    };
    for (const Case &c : cases) {
        const ParsedInvoice invoice = ParsedInvoice::fromJson(json(c.reply));
        EXPECT_EQ(invoice.currency, c.currency) << c.reply;
        EXPECT_EQ(invoice.currencyConfidence, c.confidence) << c.reply;
        EXPECT_EQ(invoice.needsCurrencyConfirm(), c.asks) << c.reply;
    }
}

// The units in a pack come from quantity / packCount when that is a whole number above 1. 120 / 10
// gives 12; 25 / 10 is 2.5 and gives none; 10 / 10 is 1, too small to be a pack, though the count
// of 10 stays. For 48 in 2 packs the derived 24 takes the place of the stated 1. A count of 0 is
// dropped, and the stated 6 is then kept.
TEST(ParsedInvoiceTest, PacksAreDerivedBeforeSmallOnesAreDropped)
{
    struct Case {
        const char *line;
        std::optional<double> unitsPerPack;
        std::optional<double> packCount;
    };
    const std::vector<Case> cases{
        {R"({"quantity": 120, "packCount": 10})", 12.0, 10.0},
        {R"({"quantity": 25, "packCount": 10})", std::nullopt, 10.0},
        {R"({"quantity": 10, "packCount": 10})", std::nullopt, 10.0},
        {R"({"unitsPerPack": 1})", std::nullopt, std::nullopt},
        // A stated pack of 1 does not stand in the way of the derivation.
        {R"({"quantity": 48, "packCount": 2, "unitsPerPack": 1})", 24.0, 2.0},
        {R"({"quantity": 5, "packCount": 0, "unitsPerPack": 6})", 6.0, std::nullopt},
    };
    for (const Case &c : cases) {
        const ParsedInvoiceItem item = ParsedInvoiceItem::fromJson(json(c.line));
        EXPECT_EQ(item.unitsPerPack, c.unitsPerPack) << c.line;
        EXPECT_EQ(item.packCount, c.packCount) << c.line;
    }
}

// Mixes usable members with odd ones that the reader passes over without failing; the kinds that
// do make it fail are in AMemberOfTheWrongKindFailsTheRead.
TEST(ParsedInvoiceTest, NamesUnitsAndListsAreReadAsTheReviewNeedsThem)
{
    const ParsedInvoice invoice = ParsedInvoice::fromJson(json(R"({
        "supplierName": "  شركة النور ", "isCredit": "yes", "total": 90000, "tax": 1500,
        "items": [
            {"rawText": "شاي 10 كغم", "unit": " كغم ", "purchaseUnit": "عل", "quantity": 10, "unitCost": 9000,
             "uncertain": true, "partNumber": "  ", "alternateNumbers": [" A1 ", "", null, 7], "fitment": "x"},
            7,
            {"name": "سكر", "unit": "صندوق", "uncertain": "true"}
        ]})"));
    EXPECT_EQ(invoice.supplierName, u"شركة النور"_s);
    // Only a real JSON true counts: the text "yes" reads as false, and so does the text "true" of
    // the second item's `uncertain`.
    EXPECT_FALSE(invoice.isCredit);
    EXPECT_EQ(invoice.total, 90000.0);
    EXPECT_EQ(invoice.tax, 1500.0);
    // The bare 7 between the two items is skipped. The check is an ASSERT because the lines below
    // index into the list.
    ASSERT_EQ(invoice.items.size(), 2);
    const ParsedInvoiceItem &tea = invoice.items[0];
    // The item has no name, so its raw text stands in.
    EXPECT_EQ(tea.name, u"شاي 10 كغم"_s);
    EXPECT_EQ(tea.unit, u"كغ"_s);
    EXPECT_EQ(tea.purchaseUnit, u"علبة"_s);
    EXPECT_EQ(tea.quantity, 10.0);
    EXPECT_EQ(tea.unitCost, 9000.0);
    // A missing price reads as 0, while a blank part number reads as none.
    EXPECT_EQ(tea.suggestedRetail, 0.0);
    EXPECT_TRUE(tea.uncertain);
    EXPECT_EQ(tea.partNumber, std::nullopt);
    // " A1 " is trimmed, the empty text and the null are left out, and the number 7 is kept as
    // text.
    EXPECT_EQ(tea.alternateNumbers, QStringList({u"A1"_s, u"7"_s}));
    EXPECT_TRUE(tea.fitment.isEmpty());
    const ParsedInvoiceItem &sugar = invoice.items[1];
    EXPECT_EQ(sugar.name, u"سكر"_s);
    EXPECT_EQ(sugar.unit, u"صندوق"_s);
    EXPECT_FALSE(sugar.uncertain);
}

// Blanks around the unit are trimmed before the lookup. A unit that is no known abbreviation comes
// back as written, like كرتون, and a blank one becomes none, the same as a missing one.
TEST(ParsedInvoiceTest, UnitAbbreviationsAreWrittenOut)
{
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {u"ق"_s, u"قطعة"_s}, {u"م"_s, u"متر"_s},   {u"ك"_s, u"كغ"_s}, {u"كغم"_s, u"كغ"_s}, {u"كلغم"_s, u"كغ"_s},
        {u"كيلو"_s, u"كغ"_s}, {u"ل"_s, u"لتر"_s}, {u"عل"_s, u"علبة"_s}, {u" كرتون "_s, u"كرتون"_s}, {u"  "_s, std::nullopt},
    };
    for (const auto &[written, expanded] : cases)
        EXPECT_EQ(ParsedInvoiceItem::_expandUnit(written), expanded) << written.toStdString();
    EXPECT_EQ(ParsedInvoiceItem::_expandUnit(std::nullopt), std::nullopt);
}

// Missing tax stays apart from a tax of 0, so that the caller can tell them from each other.
TEST(ParsedInvoiceTest, AnInvoiceWithoutTaxHasNone)
{
    EXPECT_EQ(ParsedInvoice::fromJson(json(R"({"total": 5})")).tax, std::nullopt);
}

// One member of the wrong kind makes the reply unreadable; the turn fails rather than showing a
// half-read invoice.
TEST(ParsedInvoiceTest, AMemberOfTheWrongKindFailsTheRead)
{
    // Numbers sent as text, a number for the supplier's name, an object for the list of items, a
    // list for an item's name and text for an action's arguments each fail the whole reply,
    // however deep they sit.
    for (const char *reply : {R"({"parsedInvoice": {"total": "90000"}})",
                              R"({"parsedInvoice": {"tax": "1500"}})",
                              R"({"parsedInvoice": {"supplierName": 12}})",
                              R"({"parsedInvoice": {"items": {"name": "x"}}})",
                              R"({"parsedInvoice": {"items": [{"quantity": "12"}]}})",
                              R"({"parsedInvoice": {"items": [{"name": ["x"]}]}})",
                              R"({"pendingActions": [{"tool": "addProduct", "args": "name=شاي"}]})",
                              R"({"quota": {"used": "5", "cap": 600}})"}) {
        EXPECT_THROW(AgentChatResult::fromResult(json(reply)), FormatError) << reply;
    }
    // A null name is read as a missing one, not as a member of the wrong kind.
    EXPECT_NO_THROW(AgentChatResult::fromResult(json(R"({"parsedInvoice": {"items": [{"quantity": 12, "name": null}]}})")));
}

// Fractions are cut off, not rounded: 150.9 of 600.7 becomes 150 of 600, which leaves 450 and
// gives 0.25. Use above the cap leaves 0 and a fraction of 1. A cap of 0 gives a fraction of 0
// rather than a division by zero. A use of -5 is kept as it is, but the remainder stops at the cap
// of 10 instead of reaching 15.
TEST(QuotaInfoTest, TheQuotaIsTruncatedAndBounded)
{
    struct Case {
        const char *quota;
        int used;
        int cap;
        int remaining;
        double fraction;
    };
    const std::vector<Case> cases{
        {R"({"used": 650, "cap": 600})", 650, 600, 0, 1.0},
        {R"({"cap": 0})", 0, 0, 0, 0.0},
        {R"({"used": 150.9, "cap": 600.7})", 150, 600, 450, 0.25},
        {R"({"used": -5, "cap": 10})", -5, 10, 10, 0.0},
    };
    for (const Case &c : cases) {
        const QuotaInfo quota = QuotaInfo::fromJson(json(c.quota));
        EXPECT_EQ(quota.used, c.used) << c.quota;
        EXPECT_EQ(quota.cap, c.cap) << c.quota;
        EXPECT_EQ(quota.remaining(), c.remaining) << c.quota;
        EXPECT_DOUBLE_EQ(quota.fraction(), c.fraction) << c.quota;
    }
}

// The title depends on the tool, with a general one for recordPayment. The label is the trimmed
// name, then the description, then the title: a null name gives way to كهرباء, and a blank name
// without a description falls back to the title. Missing arguments are allowed, and a number as
// the name is written as text.
TEST(PendingActionTest, ActionTitlesAndRowLabels)
{
    struct Case {
        const char *action;
        QString title;
        QString label;
    };
    const std::vector<Case> cases{
        {R"({"tool": "addProduct", "args": {"name": "  شاي ", "description": "x"}})", u"إضافة منتج"_s, u"شاي"_s},
        {R"({"tool": "addExpense", "args": {"name": null, "description": "كهرباء"}})", u"تسجيل مصروف"_s, u"كهرباء"_s},
        {R"({"tool": "updateStock", "args": {"name": "  "}})", u"تعديل المخزون"_s, u"تعديل المخزون"_s},
        {R"({"tool": "recordPayment"})", u"تنفيذ عملية"_s, u"تنفيذ عملية"_s},
        {R"({"tool": "addClient", "args": {"name": 7}})", u"إضافة زبون"_s, u"7"_s},
    };
    for (const Case &c : cases) {
        const PendingAction action = PendingAction::fromJson(json(c.action));
        EXPECT_EQ(action.arabicTitle(), c.title) << c.action;
        EXPECT_EQ(action.rowLabel(), c.label) << c.action;
    }
}

} // namespace
} // namespace norvale
