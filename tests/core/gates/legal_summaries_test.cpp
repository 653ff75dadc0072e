/*
 * Pins the wording and layout of the Arabic privacy and terms summaries, and the settings they
 * draw on. layoutOf walks a summary line by line, reports shape faults itself and hands back the
 * opening, headings and last line for the tests to compare with exact texts. Other tests check
 * that a card title selects the matching summary, that the card shows an address literally, and
 * that the support address and site fall back when their setting is absent or blank.
 */
#include "core/gates/legal_document_card.h"
#include "core/gates/legal_summaries.h"
#include "support/test_support.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

struct Layout {
    QStringList headings;
    QString opening;
    QString lastLine;
};

// Checks the shape both summaries share and gives their headings: the opening line, then each
// numbered heading after one empty line, bullets under it, a final line break.
Layout layoutOf(const QString &summary)
{
    Layout layout;
    EXPECT_TRUE(summary.endsWith(u'\n'));
    EXPECT_FALSE(summary.endsWith(u"\n\n"_s));
    // Dropping the final line break first keeps split from adding an empty last element, which the
    // loop would report as a stray empty line.
    const QStringList lines = summary.chopped(1).split(u'\n');
    layout.opening = lines.value(0);
    layout.lastLine = lines.last();
    // One digit from ١ to ٩ must stand right before the dot, so a tenth heading, "١٠. ", would not
    // match and would be reported as a malformed bullet.
    static const QRegularExpression heading(u"^[\u0661-\u0669]\\. "_s);
    // Starts at 1 because the opening is neither heading nor bullet; this also keeps lines[i - 1]
    // in range below.
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) {
            // The bounds test comes first so that lines[i + 1] is not read past the end. Two empty
            // lines in a row fail here, since the second is no heading.
            EXPECT_TRUE(i + 1 < lines.size() && heading.match(lines[i + 1]).hasMatch()) << "stray empty line " << i;
            continue;
        }
        if (heading.match(lines[i]).hasMatch()) {
            EXPECT_TRUE(lines[i - 1].isEmpty()) << "no empty line before " << lines[i].toStdString();
            layout.headings.append(lines[i]);
        } else {
            EXPECT_TRUE(lines[i].startsWith(u"• "_s)) << lines[i].toStdString();
        }
    }
    return layout;
}

} // namespace

TEST(LegalSummariesTest, PrivacySummaryIsLaidOutLineByLine)
{
    const Layout privacy = layoutOf(LegalSummaries::privacy(u"help@shop.example"_s));
    EXPECT_TRUE(privacy.opening.startsWith(u"يهتم تطبيق Norvale بخصوصية بيانات المستخدمين"_s));
    EXPECT_EQ(privacy.headings,
              (QStringList{u"١. البيانات التي نجمعها:"_s, u"٢. كيف نستخدم البيانات:"_s, u"٣. مشاركة البيانات:"_s,
                           u"٤. حقوقك:"_s, u"٥. مدة الاحتفاظ:"_s, u"٦. التواصل:"_s}));
    EXPECT_EQ(privacy.lastLine, u"• help@shop.example"_s);
}

// Crash records keep the shop's id: the summary says what they keep and never calls them
// anonymous.
TEST(LegalSummariesTest, PrivacySummarySaysWhatCrashRecordsKeep)
{
    const QString privacy = LegalSummaries::privacy(u"help@shop.example"_s);
    EXPECT_FALSE(privacy.contains(u"مجهولة الهوية"_s));
    const QStringList lines = privacy.split(u'\n');
    const auto diagnostics = std::find_if(lines.begin(), lines.end(),
                                          [](const QString &line) { return line.contains(u"سجلات الأعطال"_s); });
    // An ASSERT, not an EXPECT: the checks below dereference the iterator, which must not be the
    // end.
    ASSERT_NE(diagnostics, lines.end());
    EXPECT_TRUE(diagnostics->contains(u"معرّف المتجر"_s)) << diagnostics->toStdString();
    EXPECT_TRUE(diagnostics->contains(u"نص الخطأ"_s)) << diagnostics->toStdString();
}

TEST(LegalSummariesTest, TermsHeadingsAreNumberedInArabicIndicDigits)
{
    const Layout terms = layoutOf(LegalSummaries::terms(u"help@shop.example"_s));
    EXPECT_EQ(terms.opening,
              u"باستخدامك لتطبيق Norvale فإنك توافق على الشروط التالية. يرجى قراءة النص الكامل على الموقع قبل القبول."_s);
    EXPECT_EQ(terms.headings,
              (QStringList{u"١. الاستخدام المسموح:"_s, u"٢. الحساب:"_s, u"٣. الملكية الفكرية:"_s,
                           u"٤. إخلاء المسؤولية:"_s, u"٥. إنهاء الخدمة:"_s, u"٦. القانون الحاكم:"_s,
                           u"٧. التواصل:"_s}));
    EXPECT_EQ(terms.lastLine, u"• help@shop.example"_s);
}

TEST(LegalSummariesTest, ACardShowsTheSummaryOfItsTitle)
{
    const QString email = u"help@shop.example"_s;
    // Both sides get the same address, so only the choice by title is tested here; the layout
    // tests pin the texts.
    EXPECT_EQ(LegalSummaries::forTitle(u"سياسة الخصوصية"_s, email), LegalSummaries::privacy(email));
    EXPECT_EQ(LegalSummaries::forTitle(u"شروط الاستخدام"_s, email), LegalSummaries::terms(email));
}

TEST(LegalSummariesTest, TheCardRendersTheSummaryAsText)
{
    // An address with markup characters must come out as it was typed.
    const QString summary = LegalSummaries::privacy(u"<b>help</b>&co@shop.example"_s);
    LegalDocumentCard card(u"سياسة الخصوصية"_s, summary);
    QTextDocument rendered;
    rendered.setHtml(card.summaryLabel()->text());
    // Unescaped, the <b> tags would be taken as formatting and vanish from the plain text. The
    // rendered document has no final line break, hence chopped(1).
    EXPECT_EQ(rendered.toPlainText(), summary.chopped(1));
}

TEST(LegalSummariesTest, TheSupportAddressIsASetting)
{
    struct Case {
        const char *name;
        // nullopt leaves the key unwritten, which is a different case from a stored blank value.
        std::optional<QString> value;
        QString expected;
    };
    const QList<Case> cases{
        {"absent", std::nullopt, LegalSummaries::kDefaultSupportEmail},
        {"blank", u"   "_s, LegalSummaries::kDefaultSupportEmail},
        {"configured", u" care@store.example "_s, u"care@store.example"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps a value written by one from reaching the next.
        test::TempDir dir;
        QSettings settings(dir.filePath(u"app.ini"_s), QSettings::IniFormat);
        if (c.value)
            settings.setValue(LegalSummaries::kSupportEmailKey, *c.value);
        EXPECT_EQ(LegalSummaries::supportEmail(settings), c.expected);
    }
}

TEST(LegalSummariesTest, TheSiteIsASettingAndTheDateIsTheTextsOwn)
{
    const QList<std::pair<std::optional<QString>, QString>> cases{
        {std::nullopt, u"https://store.example"_s},
        {u"  "_s, u"https://store.example"_s},
        {u" https://norvale.example "_s, u"https://norvale.example"_s},
    };
    for (const auto &[value, expected] : cases) {
        test::TempDir dir;
        QSettings settings(dir.filePath(u"app.ini"_s), QSettings::IniFormat);
        if (value)
            settings.setValue(LegalSummaries::kSiteUrlKey, *value);
        // The fallback is the caller's argument here, not a constant as for the support address.
        EXPECT_EQ(LegalSummaries::siteUrl(settings, u"https://store.example"_s), expected);
    }
    EXPECT_TRUE(LegalSummaries::kLastUpdated.isValid());
    // Without Unicode properties switched on, \d matches ASCII digits only, so a date in
    // Arabic-Indic digits would fail, unlike the headings, which require them.
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}/\\d{2}/\\d{2}$"_s).match(LegalSummaries::lastUpdatedText()).hasMatch());
}
