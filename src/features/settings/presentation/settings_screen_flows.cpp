// The settings page's flows: the dollar rate, the negative-stock switch, the data export, the
// picture re-sync and orphan clean-up, and the sign-out.

#include "features/settings/presentation/settings_screen.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/timeout.h"
#include "core/cloud/cloud_functions.h"
#include "core/routing/navigator.h"
#include "core/shell/url_opener.h"
#include "features/authentication/presentation/sign_out_dialog.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/utils/error_mapper.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/kit_message_dialog.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QPushButton>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSettingsScreen, "norvale.settings.screen")

namespace norvale {

namespace {

// A question in the kit's frame; true only for the confirming button.
QCoro::Task<bool> ask(QPointer<QWidget> over, QString title, QString text, QString informative, QString cancel,
                      QString confirm, QString confirmStyle)
{
    // An owner that went away before the question could open counts as a refusal, the same answer
    // as cancelling.
    if (!over)
        co_return false;
    // The dialog is a child of the window, so it can be destroyed along with it during the wait.
    // The QPointer turns that into a null instead of a dangling pointer.
    QPointer<KitMessageDialog> dialog = new KitMessageDialog(title, text, over->window());
    dialog->setObjectName(u"settingsQuestion"_s);
    dialog->setInformativeText(informative);
    dialog->addButton(cancel, KitMessageDialog::Role::reject);
    QPushButton *yes = dialog->addButton(confirm, KitMessageDialog::Role::accept);
    yes->setObjectName(u"settingsQuestionConfirm"_s);
    if (!confirmStyle.isEmpty())
        yes->setStyleSheet(confirmStyle);
    dialog->open();
    // open() returns at once, so the wait happens here: the coroutine suspends and the event loop
    // keeps running until the dialog reports that it finished.
    co_await qCoro(dialog.data(), &QDialog::finished);
    // The null test has to come first because the wait may have outlived the dialog. An accepted
    // result alone is not enough: the clicked button must be the confirming one.
    const bool confirmed = dialog && dialog->result() == QDialog::Accepted && dialog->clickedButton() == yes;
    // Deferred rather than deleted directly, because the coroutine may have been resumed from
    // inside the dialog's own finished signal.
    if (dialog)
        dialog->deleteLater();
    co_return confirmed;
}

// A wait notice nobody can close; its owner ends it.
QPointer<KitMessageDialog> openProgress(QWidget *over, const QString &text)
{
    // Parented to the window rather than the page, so the notice is not removed when the page
    // goes. Whoever opened it has to call closeProgress() on its success and failure paths alike.
    auto *dialog = new KitMessageDialog(SettingsScreen::kTitle, text, over->window());
    dialog->setObjectName(u"settingsProgress"_s);
    dialog->setBusy(true);
    dialog->open();
    return dialog;
}

// Does nothing when the notice was already destroyed with its window. The caller's pointer is not
// reset here; it turns null by itself once the deferred deletion runs.
void closeProgress(QPointer<KitMessageDialog> &dialog)
{
    if (dialog) {
        dialog->finish();
        dialog->deleteLater();
    }
}

// Brings both spellings of a status to one form, so that "PERMISSION_DENIED" and
// "permission-denied" both compare as "permission-denied".
QString normalisedCode(QString code)
{
    // The wire may carry the status in its upper-case form; the table matches the lower-case one.
    return code.toLower().replace(u'_', u'-');
}

} // namespace

// Compares the normalised code but falls back to the arguments as they came: an unlisted code
// "INTERNAL" gives the message, or "INTERNAL" in its original case when the message is empty.
QString SettingsScreen::exportErrorText(const QString &code, const QString &message)
{
    const QString c = normalisedCode(code);
    if (c == u"unauthenticated")
        return u"يجب تسجيل الدخول أولاً"_s;
    if (c == u"permission-denied")
        return u"فقط صاحب المتجر يقدر يصدّر البيانات"_s;
    if (c == u"resource-exhausted")
        return u"تم التصدير مؤخراً — جرّب بعد 24 ساعة"_s;
    if (c == u"unavailable")
        return u"تعذّر الاتصال — تحقق من الإنترنت"_s;
    if (c == u"not-found")
        return u"المتجر غير موجود — حدّث الصفحة"_s;
    return message.isEmpty() ? code : message;
}

// Builds the text from up to three parts. With 3 products, 1 composite, 1 logo and 2 missing files
// the total is 5, and the result is the upload part and the missing-files part joined by a dash.
QString SettingsScreen::migrationMessage(const ImageMigrationReport &report)
{
    const int total = report.products + report.composites + report.logo;
    QStringList parts;
    // Missing files and orphans are not part of the total, so the "nothing stuck" sentence can
    // still be followed by either of them.
    if (total < 1)
        parts.append(u"ما في صور عالقة — كلها مرفوعة"_s);
    else
        parts.append(u"جاري رفع %1 صورة (منتجات: %2، باقات: %3، شعار: %4)"_s.arg(total).arg(report.products)
                         .arg(report.composites).arg(report.logo));
    if (report.missingFiles > 0)
        parts.append(u"%1 ملف مفقود محلياً"_s.arg(report.missingFiles));
    if (report.orphans > 0)
        parts.append(u"%1 منتج يتيم (بدون بيانات)"_s.arg(report.orphans));
    return parts.join(u" — "_s);
}

QString SettingsScreen::cleanupMessage(const OrphanCleanupReport &report)
{
    if (report.products + report.composites == 0)
        return u"ما في مستندات يتيمة"_s;
    // The counts stay separate here: 2 products, 1 composite and 7 sub-documents fill the three
    // places in that order, and an error count is appended in brackets only from 1 upwards.
    QString text = u"تم حذف %1 منتج يتيم، %2 باقة يتيمة، و %3 مستند فرعي"_s.arg(report.products).arg(report.composites)
                       .arg(report.subdocs);
    if (report.errors >= 1)
        text += u" (%1 خطأ)"_s.arg(report.errors);
    return text;
}

// Decides in steps: an invalid or relative address is refused, https with a host is accepted, and
// anything else depends on the file store's predicate. Without that predicate the answer is no, so
// a "file:" address cannot pass by default.
bool SettingsScreen::mayOpen(const QUrl &url) const
{
    if (!url.isValid() || url.isRelative())
        return false;
    if (url.scheme() == u"https" && !url.host().isEmpty())
        return true;
    return m_services.isFileStoreAddress && m_services.isFileStoreAddress(url);
}

void SettingsScreen::editExchangeRate()
{
    startDetached(runRate(QPointer<SettingsScreen>(this)), u"dollar rate"_s);
}

// Runs the rate dialog and, after a save, reloads the rate's readers before telling the user.
QCoro::Task<void> SettingsScreen::runRate(QPointer<SettingsScreen> self)
{
    if (!self || !self->m_services.askExchangeRate)
        co_return;
    // Both callbacks are copied out of the page, because the page and its m_services may be
    // destroyed while the dialog is open.
    auto ask = self->m_services.askExchangeRate;
    auto reload = self->m_services.reloadExchangeRate;
    const std::optional<bool> saved = co_await ask(self->window());
    // Comparing the optional with true stops on false and on no answer alike; a saved rate is the
    // one case that goes on.
    if (saved != true)
        co_return;
    // Done before the page is checked: the stored rate concerns the other readers even when this
    // page has closed in the meantime.
    if (reload)
        reload();
    if (self)
        showSnackBar(self, u"انحدّث سعر الدولار — الحسابات كلها اتحدّثت"_s, ToastKind::success, std::chrono::seconds(4));
}

// The coroutine dereferences the controller without a test of its own, so the check for a
// controller with a loaded shop has to stay in front of it.
void SettingsScreen::_toggleAllowNegativeStock(bool value)
{
    if (!m_services.shop || !m_services.shop->state().shop)
        return;
    startDetached(runNegativeStock(QPointer<SettingsScreen>(this), value), u"negative stock switch"_s);
}

QCoro::Task<void> SettingsScreen::runNegativeStock(QPointer<SettingsScreen> self, bool value)
{
    // self is used unchecked because a QCoro task starts at once and runs to its first suspension
    // inside the call that created it, while the page is still alive. After the wait it has to be
    // tested.
    QPointer<ShopController> controller = self->m_services.shop;
    const bool saved = co_await controller->setAllowNegativeStock(value);
    if (!self)
        co_return;
    if (!saved)
        showSnackBar(self, kFailed, ToastKind::error, std::chrono::seconds(4));
    else if (value)
        showSnackBar(self, u"✅ تم تفعيل البيع بالسالب"_s, ToastKind::success, std::chrono::seconds(4));
    else
        showSnackBar(self, u"✅ تم إيقاف البيع بالسالب — لن يُسمح بالبيع فوق المخزون"_s, ToastKind::success,
                     std::chrono::seconds(4));
}

// Ignores the request while an export runs, and also without a shop id or a backend caller.
void SettingsScreen::_exportShopData(const QString &shopId)
{
    if (m_exporting || shopId.isEmpty() || !m_services.callFunction)
        return;
    // Raised before the rows are rebuilt and before the task starts, so a second tap already
    // returns at the guard above. runExport() lowers it again.
    m_exporting = true;
    rebuildGroups();
    startDetached(runExport(QPointer<SettingsScreen>(this), shopId), u"data export"_s);
}

// shopId is taken by value: a reference to the caller's string could dangle after the first
// suspension. The other flows take it the same way for the same reason.
QCoro::Task<void> SettingsScreen::runExport(QPointer<SettingsScreen> self, QString shopId)
{
    auto call = self->m_services.callFunction;
    QString failure;
    std::optional<QString> link;
    // Both handlers just record a text, so the flag is lowered and the result shown in one place
    // below, whatever the outcome. The backend's own error type comes first because handlers are
    // tried in order and its code selects the wording.
    try {
        QVariantMap request;
        request.insert(u"shopId"_s, shopId);
        const QString name = u"exportUserData"_s;
        const QString caller = u"SettingsScreen.export"_s;
        const QVariantMap result = co_await call(request, name, caller, kExportLimit);
        const QVariant url = result.value(u"downloadUrl"_s);
        // A missing key gives an invalid QVariant, which fails the type test. Then link stays
        // empty, and the export is still reported as done, without an action to open it.
        if (url.typeId() == QMetaType::QString && !url.toString().isEmpty())
            link = url.toString();
    } catch (const FunctionsError &e) {
        failure = exportErrorText(e.code(), e.message());
    } catch (const std::exception &e) {
        failure = ErrorMapper::getFriendlyMessage(e);
    }
    if (!self)
        co_return;
    // Lowered ahead of the failure branch, so that a failed export can be started again.
    self->m_exporting = false;
    self->rebuildGroups();
    if (!failure.isEmpty()) {
        showSnackBar(self, u"فشل تصدير البيانات: "_s + failure, ToastKind::error, std::chrono::seconds(6));
        co_return;
    }
    const QString done = u"تم تصدير البيانات — الرابط صالح 24 ساعة"_s;
    // Strict parsing makes a malformed address an invalid QUrl instead of a repaired one, and
    // mayOpen() then refuses it.
    const QUrl url = link ? QUrl(*link, QUrl::StrictMode) : QUrl();
    // Only an address of the web or of the shop's own file store is offered: a local path or
    // another scheme in the answer is never handed to the system.
    if (link && self->mayOpen(url) && self->m_services.urlOpener) {
        UrlOpener *opener = self->m_services.urlOpener;
        // The action may be tapped after the page has closed, so it captures the opener and a copy
        // of the address, not the page. The opener is a plain pointer and must outlive the toast.
        AppToast::of(self)->showWithAction(done, u"فتح"_s, [opener, url] {
            // The action is run from event handling, and an exception must not travel through Qt's
            // event loop, so it ends here in the log.
            try {
                opener->openExternally(url);
            } catch (const std::exception &e) {
                qCWarning(lcSettingsScreen) << "the export link did not open:" << e.what();
            }
        }, ToastKind::success, std::chrono::seconds(4));
    } else {
        if (link)
            qCWarning(lcSettingsScreen) << "the export answered an address that is not offered:" << *link;
        showSnackBar(self, done, ToastKind::success, std::chrono::seconds(4));
    }
}

void SettingsScreen::_runImageResyncMigration(const QString &shopId)
{
    if (shopId.isEmpty() || !m_services.migrateImages)
        return;
    startDetached(runMigration(QPointer<SettingsScreen>(this), shopId), u"picture re-sync"_s);
}

// Asks first, then runs the migration under a progress notice and reports the counts. Orphans
// found on the way are offered for clean-up rather than deleted.
QCoro::Task<void> SettingsScreen::runMigration(QPointer<SettingsScreen> self, QString shopId)
{
    const QString title = u"إعادة مزامنة الصور"_s;
    const QString text = u"سيتم فحص كل المنتجات والباقات وشعار المحل، وإعادة رفع أي صورة ما زالت محفوظة محلياً فقط. قد يستغرق الرفع دقائق حسب العدد والاتصال. هل تريد المتابعة؟"_s;
    const QString cancel = u"إلغاء"_s;
    const QString confirm = u"متابعة"_s;
    const bool go = co_await ask(self.data(), title, text, QString(), cancel, confirm, QString());
    if (!go || !self)
        co_return;
    // Copied so that the callable and what it captured live until the migration ends, even if the
    // page does not.
    auto migrate = self->m_services.migrateImages;
    const QString checking = u"جاري فحص الصور..."_s;
    QPointer<KitMessageDialog> progress = openProgress(self, checking);
    try {
        const ImageMigrationReport report = co_await migrate(shopId);
        // Closed before the page is checked. The notice belongs to the window, so returning early
        // with it open would leave a busy dialog nobody can close.
        closeProgress(progress);
        if (!self)
            co_return;
        const int total = report.products + report.composites + report.logo;
        const QString message = migrationMessage(report);
        if (report.orphans > 0) {
            // The toast can still be on screen after the page is gone, so its action holds a
            // guarded pointer and then does nothing. _runOrphanCleanup() asks its own question
            // before anything is deleted.
            QPointer<SettingsScreen> page = self;
            AppToast::of(self)->showWithAction(message, u"تنظيف"_s, [page, shopId] {
                if (page)
                    page->_runOrphanCleanup(shopId);
            }, ToastKind::warning, std::chrono::seconds(8));
        } else {
            // Pictures on their way are information, since the upload is announced as in progress.
            // Success is kept for a total of 0.
            showSnackBar(self, message, total > 0 ? ToastKind::info : ToastKind::success, std::chrono::seconds(8));
        }
    } catch (const std::exception &e) {
        closeProgress(progress);
        if (self)
            showSnackBar(self, ErrorMapper::getFriendlyMessage(e));
    }
}

void SettingsScreen::_runOrphanCleanup(const QString &shopId)
{
    if (shopId.isEmpty() || !m_services.cleanupOrphans)
        return;
    startDetached(runCleanup(QPointer<SettingsScreen>(this), shopId), u"orphan clean-up"_s);
}

// Follows the same steps as runMigration(), with a second text warning that the deletion is final.
// A report with even one error is shown as an error, although part of the work may be done.
QCoro::Task<void> SettingsScreen::runCleanup(QPointer<SettingsScreen> self, QString shopId)
{
    const QString title = u"تنظيف المنتجات اليتيمة"_s;
    const QString text = u"سيتم حذف المستندات اليتيمة (منتجات محذوفة جزئياً ما زالت تظهر بسبب مجموعات فرعية) نهائياً مع كل مكوناتها (طبقات الكلفة، حركات المخزون، الأنواع، الإضافات)."_s;
    const QString more = u"هذا الإجراء لا يمكن التراجع عنه. المنتجات السليمة لن تتأثر."_s;
    const QString cancel = u"إلغاء"_s;
    const QString confirm = u"حذف نهائياً"_s;
    const QString style = u"QPushButton { background:#E65100; color:#FFFFFF; border-radius:8px; padding:6px 14px; }"_s;
    const bool go = co_await ask(self.data(), title, text, more, cancel, confirm, style);
    if (!go || !self)
        co_return;
    auto cleanup = self->m_services.cleanupOrphans;
    const QString deleting = u"جاري حذف المستندات اليتيمة..."_s;
    QPointer<KitMessageDialog> progress = openProgress(self, deleting);
    try {
        const OrphanCleanupReport report = co_await cleanup(shopId);
        closeProgress(progress);
        if (self)
            showSnackBar(self, cleanupMessage(report), report.errors == 0 ? ToastKind::success : ToastKind::error,
                         std::chrono::seconds(6));
    } catch (const std::exception &e) {
        closeProgress(progress);
        if (self)
            showSnackBar(self, ErrorMapper::getFriendlyMessage(e));
    }
}

void SettingsScreen::_confirmSignOut()
{
    startDetached(runSignOut(QPointer<SettingsScreen>(this)), u"sign-out question"_s);
}

// Collects what the question must say (connection, unsent records), asks it, signs out and then
// leads back to the first page.
QCoro::Task<void> SettingsScreen::runSignOut(QPointer<SettingsScreen> self)
{
    // Without a connectivity check the user counts as online and gets the plain question.
    bool offline = false;
    if (self->m_services.checkConnectivity) {
        auto check = self->m_services.checkConnectivity;
        try {
            ConnectionKinds kinds;
            // The two try levels give different answers: no reply within 600 ms counts as offline,
            // while any other standard exception reaches the outer handler and counts as online.
            try {
                const QString what = u"connectivity"_s;
                kinds = co_await withTimeout(check(), self->m_clock, kConnectivityLimit, what);
            } catch (const TimeoutError &) {
                kinds = {ConnectionKind::None};
            }
            // Offline holds as long as no kind other than None turns up. An empty answer is
            // therefore offline, and None together with another kind is online.
            offline = true;
            for (ConnectionKind kind : kinds)
                offline = offline && kind == ConnectionKind::None;
        } catch (const std::exception &e) {
            qCInfo(lcSettingsScreen) << "the connection could not be asked; counting as online:" << e.what();
            offline = false;
        }
    }
    if (!self)
        co_return;
    // Counted after the connectivity wait, so the number is as fresh as possible when the question
    // opens.
    const int unsent = self->m_services.unsentRecords ? self->m_services.unsentRecords() : 0;
    QString text = offline ? u"ماكو إنترنت حالياً. إذا طلعت، ما راح تكدر تسجّل دخول مرة ثانية إلا لمّا يرجع الاتصال. متأكد تريد تطلع؟"_s
                           : u"تريد تطلع من التطبيق؟"_s;
    QString warning;
    if (unsent > 0)
        // Records not yet sent stay queued for this account on this machine; saying the data is
        // safe in the cloud would be untrue until they go out.
        warning = SignOutDialog::unsentWarning(unsent);
    const QString title = u"تسجيل الخروج"_s;
    const QString cancel = u"ارجع"_s;
    const QString confirm = u"اطلع"_s;
    const QString style = u"QPushButton { background:#C62828; color:#FFFFFF; border-radius:8px; padding:6px 14px; }"_s;
    const bool go = co_await ask(self.data(), title, text, warning, cancel, confirm, style);
    if (!go || !self)
        co_return;
    // Taken before signing out, because the sign-out may tear down the page that owns them.
    auto signOut = self->m_services.signOut;
    auto after = self->m_services.afterSignOut;
    if (signOut)
        co_await signOut();
    if (!self)
        co_return;
    // When this callback is set it replaces the popping below; the two are alternatives, not
    // steps.
    if (after) {
        after();
        co_return;
    }
    // Back to the first page, where the sign-in screen now shows.
    QPointer<Navigator> navigator = Navigator::enclosing(self);
    // Both conditions are tested again for each step, since a pop may destroy the navigator. The
    // loop stops at the first page, which cannot be popped.
    while (navigator && navigator->canPop())
        navigator->pop();
}

} // namespace norvale
