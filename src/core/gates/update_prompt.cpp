/*
 * Waits for the notifier's answer in a coroutine, opens the dialog when there is an offer, and
 * passes a click on download back to the notifier. The notifier is held by plain reference
 * throughout, so it must outlive the check and the dialog's connection. The context widget may
 * vanish during the wait, so it is tracked by a QPointer and tested before use.
 */
#include "core/gates/update_prompt.h"

#include "core/base/async.h"
#include "core/gates/update_dialog.h"
#include "core/shell/update_notifier_service.h"
#include "core/shell/url_opener.h"
#include "shared/widgets/app_toast.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcUpdatePrompt, "norvale.updateprompt")

namespace norvale {

void UpdatePrompt::checkForUpdates(UpdateNotifierService &notifier, QWidget *context)
{
    // The lambda captures nothing and takes its values as parameters, which are kept in the
    // coroutine frame; captures would be lost with the lambda object when this function returns.
    auto task = [](UpdateNotifierService &n, QPointer<QWidget> c) -> QCoro::Task<void> {
        co_await run(n, std::move(c));
    };
    startDetached(task(notifier, QPointer<QWidget>(context)), u"update notice"_s);
}

QCoro::Task<QPointer<UpdateDialog>> UpdatePrompt::run(UpdateNotifierService &notifier, QPointer<QWidget> context)
{
    const std::optional<UpdateOffer> offer = co_await notifier.checkForUpdates();
    if (!offer)
        co_return QPointer<UpdateDialog>();
    if (!context) {
        qCDebug(lcUpdatePrompt) << "a newer version is out, but the screen is gone";
        co_return QPointer<UpdateDialog>();
    }
    co_return QPointer<UpdateDialog>(
        _showUpdateDialog(notifier, context, offer->version, offer->releaseNotes, offer->downloadUrl));
}

UpdateDialog *UpdatePrompt::_showUpdateDialog(UpdateNotifierService &notifier, QWidget *context,
                                              const QString &version, const QString &releaseNotes,
                                              const QString &downloadUrl)
{
    auto *dialog = new UpdateDialog(version, releaseNotes, context);
    QPointer<QWidget> guarded(context);
    // Using the context as receiver drops the connection when that widget is destroyed.
    QObject::connect(dialog, &UpdateDialog::downloadRequested, context, [&notifier, guarded, downloadUrl] {
        launchDownload(notifier, guarded, downloadUrl);
    });
    // open() returns without a nested event loop, so run() can finish while the dialog is still
    // showing.
    dialog->open();
    return dialog;
}

void UpdatePrompt::launchDownload(UpdateNotifierService &notifier, QWidget *context, const QString &url)
{
    QPointer<QWidget> guarded(context);
    // Any result other than opened leads to a hint: the notifier's own if it gave one, otherwise
    // kFailedHint with the link filled in.
    const DownloadLaunch launch = notifier.launchDownload(url);
    if (launch.result == LinkOpenResult::opened)
        return;
    // The notifier gives no hint for a refused link; the user is still told it did not open.
    const QString hint = launch.hint.value_or(kFailedHint.arg(url));
    if (!guarded) {
        qCDebug(lcUpdatePrompt) << "the download link did not open and the screen is gone";
        return;
    }
    _hint(guarded, hint);
}

void UpdatePrompt::_hint(QWidget *context, const QString &text)
{
    showSnackBar(context, text, ToastKind::info);
}

void runUpdateCheck(UpdateNotifierService &notifier, QWidget *context)
{
    UpdatePrompt::checkForUpdates(notifier, context);
}

} // namespace norvale
