/*
 * Checks that the public store host is taken from the settings only when it is a bare host, with
 * or without a port, and that a missing value or one with a scheme, path, query, user name or
 * leading hyphen gives the default host.
 */
#include "core/config/public_store_settings.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

TEST(PublicStoreSettingsTest, ReadsAPlainHostAndRefusesAnythingElse)
{
    test::TempDir dir;
    const QList<std::pair<QVariant, QString>> cases{
        {QVariant(), u"norvale.app"_s},
        {u"  shops.example.iq  "_s, u"shops.example.iq"_s},
        {u"127.0.0.1:8443"_s, u"127.0.0.1:8443"_s},
        {u"https://evil.example"_s, u"norvale.app"_s},
        {u"example.iq/shop"_s, u"norvale.app"_s},
        {u"example.iq?x=1"_s, u"norvale.app"_s},
        {u"user@example.iq"_s, u"norvale.app"_s},
        {u"-bad.example"_s, u"norvale.app"_s},
    };
    for (const auto &[value, host] : cases) {
        QSettings settings(dir.filePath(u"s.ini"_s), QSettings::IniFormat);
        // The cases share one file, so the previous host must be cleared, above all for a case
        // that writes none.
        settings.clear();
        if (value.isValid())
            settings.setValue(PublicStoreSettings::kHostKey, value);
        EXPECT_EQ(PublicStoreSettings::fromSettings(settings).host, host) << value.toString().toStdString();
        // The store's address is always https, whatever was typed.
        EXPECT_EQ(PublicStoreSettings::fromSettings(settings).baseAddress(), u"https://"_s + host)
            << value.toString().toStdString();
    }
}
