#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace norvale {

// A receipt photo made ready for upload. Only pictures whose file name ends in jpg, jpeg, png or
// webp (any letter case) and whose bytes decode as one of those kinds are taken: the stored
// extension is the name's, lower-cased, and the content type comes from what the bytes really
// are, never from the name. The picture is scaled to fit 1200 x 1600 and encoded again at quality
// 75, which also drops whatever the file carried besides the picture.
struct ExpenseReceipt {
    static inline const QString kUnsupported = QStringLiteral("نوع الصورة غير مدعوم");
    static constexpr int kMaxWidth = 1200;
    static constexpr int kMaxHeight = 1600;
    static constexpr int kQuality = 75;

    QString fileName;
    QString extension;    // "jpg", "jpeg", "png" or "webp"
    QString contentType;  // "image/jpeg", "image/png" or "image/webp"
    QByteArray bytes;
    QImage preview;

    // The picture at `path`, or nothing (the reason in `error`) when it is refused or unreadable.
    static std::optional<ExpenseReceipt> fromFile(const QString &path, QString *error = nullptr);
    static std::optional<ExpenseReceipt> fromBytes(const QString &fileName, const QByteArray &data,
                                                   QString *error = nullptr);

    // "shops/<shopId>/expense_receipts/<millis>.<extension>".
    QString objectPath(const QString &shopId, qint64 millis) const;
};

} // namespace norvale
