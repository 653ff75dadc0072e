#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace norvale {

class UpdateDialog;
class UpdateNotifierService;

// The update notice as the main screen shows it: asks the notifier once per run whether a newer
// version is published and, while the screen is still there, offers it in the update dialog.
class UpdatePrompt {
public:
    // Shown when the link was not handed to the system at all.
    static inline const QString kFailedHint = QStringLiteral("تعذّر فتح رابط التحميل — افتح %1 يدويًّا");

    UpdatePrompt() = delete;

    // What the main screen's update hook calls after its first frame; returns at once.
    static void checkForUpdates(UpdateNotifierService &notifier, QWidget *context);
    // The same as a task: ends once the dialog is shown (its pointer) or nothing is offered.
    static QCoro::Task<QPointer<UpdateDialog>> run(UpdateNotifierService &notifier, QPointer<QWidget> context);

    // Opens the download link through the notifier; when it did not open and the context is
    // still there, a hint tells the user to open it by hand. A link that is not https is never
    // handed to the system and gets the same hint as a failure.
    static void launchDownload(UpdateNotifierService &notifier, QWidget *context, const QString &url);

private:
    static UpdateDialog *_showUpdateDialog(UpdateNotifierService &notifier, QWidget *context, const QString &version,
                                           const QString &releaseNotes, const QString &downloadUrl);
    static void _hint(QWidget *context, const QString &text);
};

// The function to put in the main screen's update hook.
void runUpdateCheck(UpdateNotifierService &notifier, QWidget *context);

} // namespace norvale
