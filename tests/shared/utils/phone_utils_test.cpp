/*
 * Checks how phone text is reduced to one stored form and how that form is turned back into text
 * for display and chat. Fixed tables pin the exact result for single inputs, while the last test
 * sends a shared list of numbers through a Python script and expects PhoneUtils::canonical to give
 * the same answers. That comparison depends on a Python interpreter with the phonenumbers module,
 * so it first probes for one and skips itself when the probe fails.
 */
#include "shared/utils/phone_utils.h"

#include "qt_printers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// Real Iraqi mobile numbers in the forms shop staff type and paste: international with + or 00,
// national with 0, spaced, dashed, bracketed, and in Arabic-Indic digits.
const QStringList kIraqiMobiles = {
    u"+964 770 123 4567"_s,
    u"+9647701234567"_s,
    u"00964 7701234567"_s,
    u"00964-750-987-6543"_s,
    u"964 781 555 0000"_s,
    u"07701234567"_s,
    u"0770 123 4567"_s,
    u"(0790) 111-2233"_s,
    u"0751 234 5678"_s,
    u"٠٧٧٠١٢٣٤٥٦٧"_s,
    u"+٩٦٤ ٧٨٠ ٩٩٩ ٨٨٧٧"_s,
    u"٠٧٨١ ٢٣٤ ٥٦٧٨"_s,
    u"07 80 55 44 333"_s,
    u"7701234567"_s,
};

// An unset and an empty NORVALE_PYTHON both arrive as an empty array, so either one falls through
// to the default.
QString pythonProgram()
{
    const QByteArray configured = qgetenv("NORVALE_PYTHON");
    if (!configured.isEmpty())
        return QString::fromLocal8Bit(configured);
    // Debian's own interpreter is the one its python3-* packages install into.
    return QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
}

} // namespace

TEST(PhoneUtilsTest, CanonicalForms)
{
    struct Case {
        std::optional<QString> phone;
        std::optional<QString> canonical;
    };
    // Accepted rows end as ten ASCII digits starting with 7, whether typed in Arabic-Indic or
    // Persian digits or pasted with direction marks, a no-break space or a byte order mark. In
    // 96400770123456, removing 964 and a single 0 leaves 0770123456, which has ten digits but
    // starts with 0, so it is refused.
    const Case cases[] = {
        {u"07701234567"_s, u"7701234567"_s},
        {u"+964 770 123 4567"_s, u"7701234567"_s},
        {u"00964 7701234567"_s, u"7701234567"_s},
        {u"964-770-123-4567"_s, u"7701234567"_s},
        {u"٠٧٧٠١٢٣٤٥٦٧"_s, u"7701234567"_s},
        {u"۰۷۷۰۱۲۳۴۵۶۷"_s, u"7701234567"_s},
        {u"7701234567"_s, u"7701234567"_s},
        {u"\u200F0770\u200E123\u00A04567\uFEFF"_s, u"7701234567"_s},
        {u"0096407701234567"_s, u"7701234567"_s},  // one 0 dropped after the country code
        {u"96400770123456"_s, std::nullopt},        // only one
        {u"01234567890"_s, std::nullopt},
        {u"077012345"_s, std::nullopt},
        {u"077012345678"_s, std::nullopt},
        {u"+1 212 555 0100"_s, std::nullopt},
        {u"phone"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"   "_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PhoneUtils::canonical(c.phone), c.canonical) << c.phone.value_or(u"<null>"_s).toStdString();
}

TEST(PhoneUtilsTest, TrimmedDisplayAndChatForms)
{
    // Text that is not an Iraqi mobile keeps its inner spaces and loses only the outer ones. Blank
    // text becomes no value, not an empty string.
    EXPECT_EQ(PhoneUtils::canonicalOrTrimmed(u"  066 123 4567  "_s), u"066 123 4567"_s);
    EXPECT_EQ(PhoneUtils::canonicalOrTrimmed(u" 0770 123 4567 "_s), u"7701234567"_s);
    EXPECT_EQ(PhoneUtils::canonicalOrTrimmed(u"  "_s), std::nullopt);
    EXPECT_EQ(PhoneUtils::canonicalOrTrimmed(std::nullopt), std::nullopt);

    // Only ten ASCII digits are regrouped. Nine digits, ten characters with a space among them,
    // and ten Arabic-Indic digits come back unchanged.
    EXPECT_EQ(PhoneUtils::display(u"7701234567"_s), u"0770 123 4567"_s);
    EXPECT_EQ(PhoneUtils::display(u"770123456"_s), u"770123456"_s);
    EXPECT_EQ(PhoneUtils::display(u"770123 456"_s), u"770123 456"_s);
    EXPECT_EQ(PhoneUtils::display(u"٧٧٠١٢٣٤٥٦٧"_s), u"٧٧٠١٢٣٤٥٦٧"_s);

    EXPECT_EQ(PhoneUtils::forWhatsApp(u"7701234567"_s), u"+9647701234567"_s);
}

// An outside reference, libphonenumber (python3-phonenumbers), reads the same table; each number
// must come out as its national significant number, and as an Iraqi mobile.
TEST(PhoneUtilsTest, AgreesWithLibphonenumberOnIraqiMobiles)
{
    const QString python = pythonProgram();
    QProcess probe;
    // A failed start also makes waitForFinished return false, so a missing interpreter and a
    // missing module both lead to the skip.
    probe.start(python, {u"-c"_s, u"import phonenumbers"_s});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "python3-phonenumbers is missing (" << python.toStdString()
                     << "): install it with scripts/setup to compare against libphonenumber";

    const QString script = uR"(
import json, sys, phonenumbers
out = []
for text in json.load(sys.stdin):
    try:
        n = phonenumbers.parse(text, "IQ")
        ok = (phonenumbers.is_valid_number(n) and n.country_code == 964
              and phonenumbers.number_type(n) == phonenumbers.PhoneNumberType.MOBILE)
        out.append(phonenumbers.national_significant_number(n) if ok else None)
    except phonenumbers.NumberParseException:
        out.append(None)
print(json.dumps(out))
)"_s;
    // The refused texts go after the mobiles, so an index below kIraqiMobiles.size() still means a
    // number that must be accepted.
    QStringList table = kIraqiMobiles;
    // Texts that are not Iraqi mobiles: both must refuse them.
    table << u"077012345"_s << u"+964 1 234 5678"_s << u"+1 212 555 0100"_s;

    QProcess reference;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // toJson writes UTF-8. Without this, Python could decode its input by the machine's locale and
    // garble the Arabic-Indic digits.
    env.insert(u"PYTHONIOENCODING"_s, u"utf-8"_s);
    reference.setProcessEnvironment(env);
    reference.start(python, {u"-c"_s, script});
    ASSERT_TRUE(reference.waitForStarted(30000));
    reference.write(QJsonDocument(QJsonArray::fromStringList(table)).toJson(QJsonDocument::Compact));
    // json.load reads until end of input, so the script would not answer while this channel stayed
    // open.
    reference.closeWriteChannel();
    ASSERT_TRUE(reference.waitForFinished(60000));
    ASSERT_EQ(reference.exitCode(), 0) << reference.readAllStandardError().toStdString();

    const QJsonArray answers = QJsonDocument::fromJson(reference.readAllStandardOutput()).array();
    // Answers are matched to inputs by position, so a differing count has to stop the test here.
    ASSERT_EQ(answers.size(), table.size());
    for (qsizetype i = 0; i < table.size(); ++i) {
        const QJsonValue answer = answers.at(i);
        const std::optional<QString> expected = answer.isString() ? std::optional(answer.toString()) : std::nullopt;
        EXPECT_EQ(PhoneUtils::canonical(table.at(i)), expected) << table.at(i).toStdString();
        // Without this, a mobile refused by both sides would count as agreement.
        if (i < kIraqiMobiles.size()) {
            EXPECT_TRUE(expected.has_value()) << "the reference refused " << table.at(i).toStdString();
        }
    }
}
