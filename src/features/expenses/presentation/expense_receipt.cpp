/*
 * Turns a picked picture into an ExpenseReceipt ready for upload. fromFile() checks the name,
 * reads the file and passes the bytes to fromBytes(), which detects the real format, decodes,
 * shrinks and encodes again. Each refusal on the way goes through refuse() with the same text, so
 * a caller gets either a complete receipt or none.
 */
#include "features/expenses/presentation/expense_receipt.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The decoded kind's writer name and content type; none for kinds we do not store.
std::optional<std::pair<QByteArray, QString>> storedKind(const QByteArray &decodedFormat)
{
    const QByteArray f = decodedFormat.toLower();
    if (f == "png")
        return std::pair{QByteArray("png"), u"image/png"_s};
    // Both spellings lead to one writer name and one content type.
    if (f == "jpeg" || f == "jpg")
        return std::pair{QByteArray("jpeg"), u"image/jpeg"_s};
    if (f == "webp")
        return std::pair{QByteArray("webp"), u"image/webp"_s};
    return std::nullopt;
}

std::optional<ExpenseReceipt> refuse(QString *error, const QString &text)
{
    // The caller may pass no error pointer when the reason does not matter to it.
    if (error)
        *error = text;
    return std::nullopt;
}

// The name's extension, lower-cased, when it is one of the kinds taken; else empty.
QString allowedExtension(const QString &fileName)
{
    static const QStringList allowed{u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s};
    // Without the dot check a file named just "png" would pass, as section() returns the whole
    // name when there is no separator. "bill.old.PNG" gives "png".
    const QString extension = fileName.contains(u'.') ? fileName.section(u'.', -1).toLower() : QString();
    return allowed.contains(extension) ? extension : QString();
}

} // namespace

std::optional<ExpenseReceipt> ExpenseReceipt::fromFile(const QString &path, QString *error)
{
    const QString name = QFileInfo(path).fileName();
    // The name is checked before the file is even read.
    if (allowedExtension(name).isEmpty())
        return refuse(error, kUnsupported);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(error, kUnsupported);
    return fromBytes(name, file.readAll(), error);
}

std::optional<ExpenseReceipt> ExpenseReceipt::fromBytes(const QString &fileName, const QByteArray &data, QString *error)
{
    const QString extension = allowedExtension(fileName);
    if (extension.isEmpty())
        return refuse(error, kUnsupported);

    QBuffer source;
    // The data goes in before open(), because QBuffer ignores setData() while it is open.
    source.setData(data);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // What the bytes are, whatever the name says.
    reader.setDecideFormatFromContent(true);
    // Turns the picture upright by its orientation mark. Encoding again loses that mark, so the
    // pixels themselves must be turned, and the size limits below then apply to the upright
    // picture.
    reader.setAutoTransform(true);
    const std::optional<std::pair<QByteArray, QString>> kind = storedKind(reader.format());
    if (!kind)
        return refuse(error, kUnsupported);
    QImage image = reader.read();
    if (image.isNull())
        return refuse(error, kUnsupported);
    // Smaller pictures are left alone, never enlarged. 4000 x 3000 becomes 1200 x 900, and 3000 x
    // 4000 becomes 1200 x 1600.
    if (image.width() > kMaxWidth || image.height() > kMaxHeight)
        image = image.scaled(kMaxWidth, kMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    QByteArray encoded;
    QBuffer target(&encoded);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, kind->first);
    writer.setQuality(kQuality);
    if (!writer.write(image))
        return refuse(error, kUnsupported);

    ExpenseReceipt receipt;
    receipt.fileName = fileName;
    // The name and the bytes may disagree: a PNG called bill.JPG keeps "jpg" here and gets
    // "image/png" as its content type.
    receipt.extension = extension;
    receipt.contentType = kind->second;
    receipt.bytes = encoded;
    receipt.preview = image;
    return receipt;
}

QString ExpenseReceipt::objectPath(const QString &shopId, qint64 millis) const
{
    // Within one shop and extension the millis alone tell two receipts apart, so two uploads must
    // not share a value.
    return u"shops/"_s + shopId + u"/expense_receipts/"_s + QString::number(millis) + u'.' + extension;
}

} // namespace norvale
