/*
 * Asks for files through the system's dialogs and shrinks pictures that are too large.
 * pickMultiImage sends each chosen path through fitPicked, which answers with that same path or
 * with the path of a new temporary file. pickFile hands its path back untouched.
 */
#include "shared/services/image_picker.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace norvale {

QString ImagePicker::fitPicked(const QString &path, const Request &request)
{
    QImageReader reader(path);
    // A size that can't be read counts as no picture, and a picture that fits both limits is
    // returned without being decoded.
    const QSize size = reader.size();
    if (!size.isValid() || (size.width() <= request.maxWidth && size.height() <= request.maxHeight))
        return path;
    QImage image = reader.read();
    if (image.isNull())
        return path;
    // The shape is kept, so the tighter limit decides: with 800 by 600 asked, 1600 by 1600 becomes
    // 600 by 600.
    image = image.scaled(request.maxWidth, request.maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The fitted copy keeps the picked name's ending, so the file checks read it as they read the
    // picked file; its bytes are JPEG whatever the ending, and the upload reads the bytes.
    QTemporaryFile out(QDir::temp().filePath(u"picked_XXXXXX."_s + QFileInfo(path).suffix().toLower()));
    // The caller receives only the path, so the file has to remain after this object is destroyed.
    out.setAutoRemove(false);
    if (!out.open() || !image.convertToFormat(QImage::Format_RGB32).save(&out, "JPG", request.quality))
        throw std::runtime_error("the picked picture could not be fitted");
    return out.fileName();
}

QCoro::Task<QStringList> QtImagePicker::pickMultiImage(QWidget *parent, Request request)
{
    const QStringList chosen = QFileDialog::getOpenFileNames(parent, u"اختر صور"_s, QString(),
                                                             u"صور (*.jpg *.jpeg *.png *.webp)"_s);
    QStringList fitted;
    for (const QString &path : chosen) {
        // Choices past the limit are dropped before any work is spent on them: with a limit of 3,
        // five chosen files give the first three.
        if (fitted.size() >= request.maxCount)
            break;
        fitted.append(fitPicked(path, request));
    }
    co_return fitted;
}

QCoro::Task<std::optional<QString>> ImagePicker::pickFile(QWidget *parent, QString title, QString extension)
{
    QStringList patterns;
    // "xlsx xls" becomes the filter "*.xlsx *.xls".
    for (const QString &one : extension.split(u' ', Qt::SkipEmptyParts))
        patterns.append(u"*."_s + one);
    const QString chosen = QFileDialog::getOpenFileName(parent, title, QString(),
                                                        u"جداول البيانات ("_s + patterns.join(u' ') + u")"_s);
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen;
}

const Provider<ImagePicker> imagePickerProvider{
    "imagePickerProvider", [](ProviderContainer &) -> std::shared_ptr<ImagePicker> {
        return std::make_shared<QtImagePicker>();
    }};

} // namespace norvale
