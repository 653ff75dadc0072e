/*
 * Checks that sanitizeFileName turns hostile or odd names into a single plain file name, with a
 * fallback when nothing usable is left.
 */
#include "shared/utils/file_name_utils.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

TEST(FileNameUtilsTest, NamesCannotLeaveTheirFolder)
{
    struct Case {
        QString name;
        QString safe;
    };
    // Separators and reserved characters become underscores, control characters vanish, runs of
    // dots shrink to one and dots at the ends go. So "../../etc/passwd" passes through
    // "._._etc_passwd" to "_._etc_passwd", and ".." shrinks to nothing and takes the fallback.
    const Case cases[] = {
        {u"Supplier_Report_متجر النور_20260305_140700.xlsx"_s, u"Supplier_Report_متجر النور_20260305_140700.xlsx"_s},
        {u"../../etc/passwd"_s, u"_._etc_passwd"_s},
        {u"..\\..\\Windows\\win.ini"_s, u"_._Windows_win.ini"_s},
        {u"C:\\Users\\x.xlsx"_s, u"C__Users_x.xlsx"_s},
        {u"report..xlsx"_s, u"report.xlsx"_s},
        {u"a\nb\tc\u0000d.xlsx"_s, u"abcd.xlsx"_s},
        {u"\u202Egnp.exe"_s, u"gnp.exe"_s},  // no right-to-left override tricks
        {u"what?*<>|\".csv"_s, u"what______.csv"_s},
        {u" .hidden. "_s, u"hidden"_s},
        {u".."_s, u"export"_s},
        {u"/"_s, u"_"_s},
        {QString(), u"export"_s},
    };
    for (const Case &c : cases) {
        const QString safe = sanitizeFileName(c.name, u"export");
        EXPECT_EQ(safe, c.safe) << c.name.toStdString();
        EXPECT_FALSE(safe.contains(u'/') || safe.contains(u'\\') || safe.contains(u"..")) << safe.toStdString();
    }
}
