#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace norvale {

// Asks the person for pictures, several at once. Behind an interface so the forms that take
// pictures (the product form, the bundle editor, the spreadsheet import) run headless in tests.
// Each picture comes back as a file fitted within the asked size at the asked JPEG quality (a file
// that is no picture, or already fits, comes back as it is); a cancelled dialog gives none.
class ImagePicker {
public:
    struct Request {
        int maxCount = 1;
        int maxWidth = 800;
        int maxHeight = 600;
        int quality = 80;
    };

    virtual ~ImagePicker() = default;
    // At most `maxCount` files. Throws when the pictures can't be read or fitted.
    virtual QCoro::Task<QStringList> pickMultiImage(QWidget *parent, Request request) = 0;
    // One file of the given extension ("xlsx", or several apart by spaces: "xlsx xls"); none when
    // the dialog is cancelled. The system's
    // open-file dialog unless a picker brings its own.
    virtual QCoro::Task<std::optional<QString>> pickFile(QWidget *parent, QString title, QString extension);

    // The picture fitted into the request's size as a JPEG of its quality, written to a
    // temporary file; the path as it is when the file is no picture or fits already.
    static QString fitPicked(const QString &path, const Request &request);
};

// The system's open-file dialog, pictures only.
class QtImagePicker final : public ImagePicker {
public:
    QCoro::Task<QStringList> pickMultiImage(QWidget *parent, Request request) override;
};

extern const Provider<ImagePicker> imagePickerProvider;

} // namespace norvale
