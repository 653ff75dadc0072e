#include "shared/utils/barcode_utils.h"

#include "qt_printers.h"

#include <QSet>

#include <optional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

// Published product codes; each check digit was worked out by hand with the mod-10 rule
// (weights 1, 3, 1, 3, ... from the left over the first twelve digits).
const QString kRealCodes[] = {
    u"4006381333931"_s,  // the EAN-13 textbook example
    u"5449000000996"_s,  // Coca-Cola 330 ml can
    u"8000500310427"_s,  // Nutella (Ferrero Italy)
    u"3017620422003"_s,  // Nutella (Ferrero France)
    u"9780306406157"_s,  // ISBN 978-0-306-40615-7
    u"9780201633610"_s,  // ISBN 978-0-201-63361-0
    u"0012345678905"_s,  // UPC-A 012345678905 as EAN-13
};

TEST(BarcodeUtilsTest, RealProductCodesAreValidAndAnyChangeIsCaught)
{
    for (const QString &code : kRealCodes) {
        EXPECT_TRUE(BarcodeUtils::isValidEAN13(code)) << code.toStdString();
        // Every other final digit fails.
        for (char16_t d = u'0'; d <= u'9'; ++d) {
            if (d == code.back().unicode())
                continue;
            const QString wrong = code.left(12) + QChar(d);
            EXPECT_FALSE(BarcodeUtils::isValidEAN13(wrong)) << wrong.toStdString();
        }
        // Swapping two neighbouring, different digits of the body is caught (weights 1 and 3
        // differ by 2, so only neighbours differing by 5 slip through).
        for (int i = 0; i + 1 < 12; ++i) {
            QString swapped = code;
            std::swap(swapped[i], swapped[i + 1]);
            const int difference = std::abs(code.at(i).unicode() - code.at(i + 1).unicode());
            if (difference != 0 && difference != 5) {
                EXPECT_FALSE(BarcodeUtils::isValidEAN13(swapped)) << swapped.toStdString();
            }
        }
    }
}

TEST(BarcodeUtilsTest, ValidationIgnoresNonDigitsAndNeedsThirteen)
{
    EXPECT_TRUE(BarcodeUtils::isValidEAN13(u"400-6381-333931"_s));
    EXPECT_TRUE(BarcodeUtils::isValidEAN13(u" 4006381333931 "_s));
    EXPECT_FALSE(BarcodeUtils::isValidEAN13(u"4006381333932"_s));
    EXPECT_FALSE(BarcodeUtils::isValidEAN13(u"400638133393"_s));    // 12 digits
    EXPECT_FALSE(BarcodeUtils::isValidEAN13(u"40063813339310"_s));  // 14 digits
    EXPECT_FALSE(BarcodeUtils::isValidEAN13(u"٤٠٠٦٣٨١٣٣٣٩٣١"_s));   // Arabic-Indic digits are not digits here
    EXPECT_FALSE(BarcodeUtils::isValidEAN13(QString()));
}

// Generated codes sit in GS1's in-store range (first digit 2), so none can equal a real
// product's code; the shop's digits follow.
TEST(BarcodeUtilsTest, GeneratedCodesAreInTheInStoreRangeWithThePrefixAndPass)
{
    QRandomGenerator random(20240501);
    struct Case {
        QString prefix;
        QString start;
    };
    const Case cases[] = {
        {u"12-34"_s, u"2123"_s},
        {u"123456"_s, u"2123"_s},
        {u"62"_s, u"262"_s},  // a shop whose digits are a country's GS1 prefix
        {u"99"_s, u"299"_s},
        {u"7"_s, u"27"_s},
        {QString(), u"2"_s},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < 50; ++i) {
            const QString code = BarcodeUtils::generateEAN13(c.prefix, random);
            ASSERT_EQ(code.size(), 13) << code.toStdString();
            EXPECT_TRUE(code.startsWith(c.start)) << code.toStdString();
            EXPECT_TRUE(BarcodeUtils::isValidEAN13(code)) << code.toStdString();
        }
    }
    EXPECT_TRUE(BarcodeUtils::isValidEAN13(BarcodeUtils::generateEAN13(u"99"_s)));
}

TEST(BarcodeUtilsTest, BodyDigitsAfterThePrefixAreRandom)
{
    QRandomGenerator random(7);
    QList<QSet<QChar>> seen(12);
    for (int i = 0; i < 400; ++i) {
        const QString code = BarcodeUtils::generateEAN13(QString(), random);
        for (int p = 0; p < 12; ++p)
            seen[p].insert(code.at(p));
    }
    EXPECT_EQ(seen[0], QSet<QChar>({u'2'}));
    for (int p = 1; p < 12; ++p)
        EXPECT_EQ(seen[p].size(), 10) << "position " << p;
}

TEST(BarcodeUtilsTest, StoredCodesReadInLatinDigitsAndLatinOnesKeepTheirText)
{
    struct Row {
        std::optional<QString> stored;
        std::optional<QString> read;
    };
    const Row rows[] = {
        {std::nullopt, std::nullopt},
        {u""_s, u""_s},
        {u"2000000000017"_s, u"2000000000017"_s},
        {u"AB-12 x"_s, u"AB-12 x"_s},
        {u"٢٠٠٠٠٠٠٠٠٠٠١٧"_s, u"2000000000017"_s},
        {u"۶۲۸۱۰۰"_s, u"628100"_s},
        {u"628١٠0"_s, u"628100"_s},
        {u"SKU-٩"_s, u"SKU-9"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.stored.value_or(u"(none)"_s).toStdString());
        // Held as a stored text is, in memory of its own (a literal is shared with nothing).
        const std::optional<QString> stored =
            row.stored ? std::optional<QString>(QString(row.stored->constData(), row.stored->size())) : std::nullopt;
        const std::optional<QString> read = BarcodeUtils::normalize(stored);
        ASSERT_EQ(read.has_value(), row.read.has_value());
        if (!read)
            continue;
        EXPECT_EQ(*read, *row.read);
        EXPECT_EQ(BarcodeUtils::normalize(QStringView(*row.stored)), *row.read);
        // A code with nothing to change is the stored text itself, not a copy of it.
        if (*row.stored == *row.read && !row.stored->isEmpty()) {
            EXPECT_TRUE(read->isSharedWith(*stored));
        }
    }
}
