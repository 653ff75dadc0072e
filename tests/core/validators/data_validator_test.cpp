/*
 * Checks that isUuidFormat accepts a dashed hexadecimal UUID in either letter case and rejects a
 * missing text, an undashed one and the app's own Arabic ids.
 */
#include "core/validators/data_validator.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

TEST(DataValidatorTest, OnlyTheWholeTextInTheUuidShapeCounts)
{
    // The padded and newline cases guard the anchoring: in a regular expression, a plain $ would
    // still match before a final newline.
    const std::pair<std::optional<QString>, bool> cases[] = {
        {u"3f2504e0-4f89-41d3-9a0c-0305e82c3301"_s, true},
        {u"3F2504E0-4F89-41D3-9A0C-0305E82C3301"_s, true},
        {std::nullopt, false},
        {u""_s, false},
        {u"3f2504e0-4f89-41d3-9a0c-0305e82c330g"_s, false},  // 36 characters, a "g"
        {u" 3f2504e0-4f89-41d3-9a0c-0305e82c3301 "_s, false},
        {u"3f2504e0-4f89-41d3-9a0c-0305e82c3301\n"_s, false},
        {u"3f2504e04f8941d39a0c0305e82c3301"_s, false},
        {u"بيع-٢٠٢٦١٢١٤-٠٠٧-k3x9q2"_s, false},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(DataValidator::isUuidFormat(text), expected);
    }
}

} // namespace
} // namespace norvale
