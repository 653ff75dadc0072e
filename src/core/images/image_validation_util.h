#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace norvale {

struct ImageValidationResult {
    bool valid = false;
    std::optional<QString> errorMessage;  // none when valid
};

// Pictures a user may pick: JPEG, PNG or WebP by name, at most 5 MiB.
inline constexpr qint64 kMaxImageFileBytes = 5 * 1024 * 1024;
inline const QStringList kAllowedImageExtensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                                 QStringLiteral("webp")};
inline const QString kImageTypeMessage = QStringLiteral("نوع الملف غير مدعوم، يرجى اختيار صورة JPG أو PNG");
inline const QString kImageSizeMessage = QStringLiteral("حجم الصورة كبير جداً، الحد الأقصى 5 ميغابايت");

// Checks a picked file before it is saved: its extension (the lower-cased text after the last
// "." of its name, empty without a "."), then its size on disk. Synchronous: both are read
// from the file system at once.
ImageValidationResult validateImageFile(const QString &path);

// The message of the first file that fails, in order; none when every file passes.
std::optional<QString> validateImageFiles(const QStringList &paths);

} // namespace norvale
