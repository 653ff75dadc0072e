#pragma once

#include "shared/theme/app_fonts.h"
#include "shared/theme/pos_theme.h"

namespace norvale::test {

// The kit's look lives in the application style sheet: tests that read sizes install it first.
inline void installKitTheme(ScreenType type = ScreenType::desktop)
{
    AppFonts::install();
    POSTheme::apply(POSTheme::responsiveTheme(ThemeMode::light, type));
}

} // namespace norvale::test

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>

namespace norvale::test {

// Types text key by key; QTest only knows keys for ASCII, so other characters (Arabic letters and
// digits) go as key events that carry their text.
inline void typeText(QWidget *widget, const QString &text)
{
    for (QChar ch : text) {
        if (ch.unicode() < 128) {
            QTest::keyClick(widget, static_cast<char>(ch.unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &release);
    }
}

} // namespace norvale::test
