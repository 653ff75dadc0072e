#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

// Saves what a widget shows into the build folder's screenshots, for a person to look at.
inline QString saveScreenshot(QWidget &widget, const QString &name)
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    widget.grab().save(path);
    return path;
}
