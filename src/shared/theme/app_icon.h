#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace norvale {

// The application's own icon, built into the program: the window's icon and the assistant
// button's face.
class AppIcon {
public:
    static inline const QString kResource = QStringLiteral(":/images/app_icon.png");

    static QImage image();
    static QIcon icon();
    // Each pixel set to its Rec. 709 luma (0.2126 R + 0.7152 G + 0.0722 B, rounded) in all three
    // channels, its alpha kept.
    static QImage greyscale(const QImage &image);
};

} // namespace norvale
