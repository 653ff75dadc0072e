/*
 * Judges a picked picture by its name and size alone, not by its contents; the list version runs
 * the single check in order and stops at the first failure.
 */
#include "core/images/image_validation_util.h"

#include <QFileInfo>

namespace norvale {

ImageValidationResult validateImageFile(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName().toLower();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    if (!kAllowedImageExtensions.contains(extension))
        return {false, kImageTypeMessage};
    // Exactly 5,242,880 bytes still passes; one byte more is refused.
    if (info.size() > kMaxImageFileBytes)
        return {false, kImageSizeMessage};
    return {true, std::nullopt};
}

std::optional<QString> validateImageFiles(const QStringList &paths)
{
    for (const QString &path : paths) {
        ImageValidationResult result = validateImageFile(path);
        if (!result.valid)
            return result.errorMessage;
    }
    return std::nullopt;
}

} // namespace norvale
