#include "features/products/application/part_number_matcher.h"
#include "features/products/application/product_search_keys.h"
#include "features/products/domain/product.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

TEST(PartNumberMatcherTest, NormalisedPartNumbersDropEverySeparatorAndCase)
{
    struct Case {
        QString typed;
        QString normalised;
    };
    const QList<Case> cases{
        {u"AB-12.34/5_x"_s, u"ab12345x"_s},
        {u"ab 12\t34\n5"_s, u"ab12345"_s},
        // Unicode spaces count as white space: no-break, en quad, narrow no-break, ideographic.
        {u"AB\u00A012\u200034\u202F5\u30006"_s, u"ab123456"_s},
        {u" -._/ "_s, u""_s},
        // Other punctuation is part of the number.
        {u"A+B#1"_s, u"a+b#1"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizePartNumber(c.typed), c.normalised) << c.typed.toStdString();
}

TEST(PartNumberMatcherTest, PartNumbersThenFitment)
{
    Product brakePads;
    brakePads.name = u"فحمات فرامل"_s;
    brakePads.partNumber = u"04465-33450"_s;
    brakePads.alternateNumbers = {u"D1210.A/7"_s};
    brakePads.fitment = {u"Toyota Camry 2018"_s, u"تويوتا كورولا"_s};

    Product filter;
    filter.name = u"فلتر زيت"_s;
    filter.fitment = {u"Hyundai Elantra 2016-2020"_s, u"كيا سيراتو"_s};

    struct Case {
        const Product *product;
        QString typed;
        bool matches;
    };
    const QList<Case> cases{
        // Separators and case on either side don't matter.
        {&brakePads, u"0446533450"_s, true},
        {&brakePads, u"04465 33450"_s, true},
        {&brakePads, u"04465.33450"_s, true},
        {&brakePads, u"d1210a7"_s, true},
        {&brakePads, u"D1210 A 7"_s, true},
        // Any part of a number, typed alone.
        {&brakePads, u"5-334"_s, true},
        {&brakePads, u"10a"_s, true},
        {&brakePads, u"99999"_s, false},
        // A query of separators alone is not tried on the part numbers (both of which hold a
        // separator) and falls through to the fitment, where it is matched as typed.
        {&brakePads, u"-"_s, false},
        {&brakePads, u"/"_s, false},
        {&filter, u"-"_s, true},
        // Fitment is matched through the normalised query, anywhere inside an entry.
        {&brakePads, u"camry"_s, true},
        {&brakePads, u"كورولا"_s, true},
        {&filter, u"elantra"_s, true},
        {&filter, u"2016-2020"_s, true},
        {&filter, u"سيراتو"_s, true},
        {&filter, u"camry"_s, false},
        {&filter, u""_s, false},
        {&filter, u"   "_s, false},
    };
    for (const Case &c : cases) {
        const QString normalised = ProductSearchKeys::searchKey(c.typed);
        EXPECT_EQ(productMatchesPartIdentifiers(*c.product, normalised, c.typed), c.matches) << c.typed.toStdString();
    }
}

} // namespace
} // namespace norvale
