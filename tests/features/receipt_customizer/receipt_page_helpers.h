#pragma once

// Building, reading and rendering receipt pages in tests.

#include "features/receipt_customizer/presentation/receipt_canvas.h"
#include "features/receipt_customizer/presentation/widget_capture_service.h"
#include "receipt_fixtures.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace norvale::test {

// The text as a reader sees it: without the marks that hold numbers left to right.
inline QString plain(QString text)
{
    return text.remove(QChar(0x202A)).remove(QChar(0x202C));
}

inline QString textOf(const QWidget &root, const QString &name)
{
    const auto *label = root.findChild<QLabel *>(name);
    return label ? plain(label->text()) : QStringLiteral("<missing %1>").arg(name);
}

inline QStringList textsOf(const QWidget &root, const QString &name)
{
    QStringList texts;
    for (const QLabel *label : root.findChildren<QLabel *>(name))
        texts.append(plain(label->text()));
    return texts;
}

// "label=amount" of every row widget of that name, in order.
inline QStringList rowsOf(const QWidget &root, const QString &name)
{
    QStringList rows;
    for (const QWidget *row : root.findChildren<QWidget *>(name))
        rows.append(row->property("label").toString() + u'=' + row->property("amount").toString());
    return rows;
}

inline std::unique_ptr<ReceiptCanvas> pageOf(const Sale &sale, QList<CartItem> items, int number, int count,
                                             double width, std::optional<Client> client = std::nullopt,
                                             ReceiptCanvasExtras extras = {}, const Shop &shop = receiptShop())
{
    return std::make_unique<ReceiptCanvas>(sale, shop, std::move(client), QStringLiteral("سارة"), std::move(items),
                                           number, count, width, std::move(extras));
}

inline QImage render(ReceiptCanvas &canvas, double width, double ratio)
{
    return WidgetCaptureService::renderOffscreen(canvas, int(std::lround(width)), ratio);
}

// Saved whole or not at all: the suite runs under several zones at once.
inline bool saveScreenshot(const QImage &image, const QString &name)
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    QSaveFile file(QDir(dir).filePath(name + QStringLiteral(".png")));
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

// Runs a tool on an image file and answers its standard output; an empty answer when it fails.
inline QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // One thread: tesseract's OpenMP threads fight each other on a shared machine and run a
    // hundred times slower.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline bool hasTool(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace norvale::test
