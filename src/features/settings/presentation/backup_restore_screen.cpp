/*
 * Lets the owner create, import, restore, share and delete backups of the shop, and shows how the
 * last action ended. The state lives in a few fields (busy text, error, success, list of backups),
 * and rebuild draws the whole body again from them after a change. A button calls a small guard
 * method, which starts a detached static coroutine; that one asks its questions, sets the screen
 * busy, calls the backup service and ends in a banner or the plain page. The coroutines hold the
 * screen through a QPointer and test it after an await, because the screen can be closed
 * meanwhile.
 */
#include "features/settings/presentation/backup_restore_screen.h"

#include "core/backup/backup_service.h"
#include "core/backup/backup_service_provider.h"
#include "core/base/async.h"
#include "core/providers/provider_container.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/kit_dialog.h"
#include "shared/widgets/kit_message_dialog.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QCheckBox>
#include <QCoroSignal>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBackupScreen, "norvale.settings.backup")

namespace norvale {

namespace {

// Word wrap is on because the messages can be long or hold line breaks. The label belongs to
// `parent` and is deleted with it.
QLabel *text(const QString &content, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(content, parent);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

// A frame that acts as one large button, so that an icon and two lines of text can share a single
// tap area.
class TapRow : public QFrame {
public:
    explicit TapRow(std::function<void()> onTap, QWidget *parent) : QFrame(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Counts as a tap when the left button is released inside the row; pressing and then
        // dragging off the row before letting go cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// Declarations without a selector: the users wrap them in their own object name. Set bare on a
// card, the border would also be drawn around the labels inside it.
const QString kCard = u"background:#FFFFFF; border:1px solid #E0E0E0; border-radius:12px;"_s;

// The passphrase, typed once or twice; the service judges its strength.
QCoro::Task<std::optional<QString>> askPassphraseDialog(QPointer<QWidget> parent, bool twice)
{
    // The dialog is a child of the window and can be destroyed with it while the coroutine waits,
    // so it is held by a QPointer and tested before use.
    QPointer<KitDialog> dialog = new KitDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(u"backupPassphraseDialog"_s);
    dialog->setWindowTitle(BackupRestoreScreen::kPassphraseTitle);
    dialog->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(dialog);
    column->addWidget(text(BackupRestoreScreen::kPassphraseTitle, u"font-weight:bold; font-size:15px;"_s, dialog));
    auto *first = new QLineEdit(dialog);
    first->setObjectName(u"backupPassphrase"_s);
    first->setEchoMode(QLineEdit::Password);
    column->addWidget(first);
    // Stays null when the passphrase is asked once, as for a restore; the check behind the OK
    // button then skips the comparison.
    QLineEdit *second = nullptr;
    if (twice) {
        column->addWidget(text(u"أعد كتابة كلمة المرور"_s, u"color:#37474F;"_s, dialog));
        second = new QLineEdit(dialog);
        second->setObjectName(u"backupPassphraseAgain"_s);
        second->setEchoMode(QLineEdit::Password);
        column->addWidget(second);
    }
    auto *error = text({}, u"color:#C62828;"_s, dialog);
    error->setObjectName(u"backupPassphraseError"_s);
    error->hide();
    column->addWidget(error);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(u"متابعة"_s, dialog);
    ok->setObjectName(u"backupPassphraseOk"_s);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // On a mismatch the dialog stays open with both entries kept, so the user can correct one of
    // them. The raw field pointers are children of the dialog, which is also the connection's
    // context, so they live as long as the connection does.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, first, second, error] {
        if (second && first->text() != second->text()) {
            error->setText(BackupRestoreScreen::kPassphraseMismatch);
            error->show();
            return;
        }
        dialog->accept();
    });
    // open() returns at once and the coroutine waits for the finished signal, so no nested event
    // loop runs as it would with exec().
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    // Stays empty for cancel, Escape or a dialog that is gone. An accepted but empty field is a
    // different answer: an empty string, which goes on to the service.
    std::optional<QString> answer;
    if (dialog) {
        if (dialog->result() == QDialog::Accepted)
            answer = first->text();
        dialog->deleteLater();
    }
    co_return answer;
}

} // namespace

// Both pointers are borrowed, so the shop controller and the backup service have to outlive a
// screen made from them. The other members keep their defaults.
BackupRestoreScreen::Services BackupRestoreScreen::Services::fromContainer(ProviderContainer &container)
{
    Services s;
    s.shop = container.read(shopControllerProvider).get();
    s.backups = container.read(backupServiceProvider).get();
    return s;
}

BackupRestoreScreen::BackupRestoreScreen(Services services, QWidget *parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"backupRestoreScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the page colour would not show.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#backupRestoreScreen { background:#F5F6FA; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TavoControlPanel({kTitle, {}, u"backup"_s, {}, nullptr, QColor(0xFF1565C0u), nullptr}, this));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll, 1);
    // Needs m_scroll, which is why the scroll area is made first. The call after it reads the
    // backup list and draws the body again.
    rebuild();
    _loadBackups();
}

// Uses steps of 1024: 1023 gives "1023 B", 1536 gives "1.5 KB" and 2621440 gives "2.50 MB".
QString BackupRestoreScreen::_formatBytes(qint64 bytes)
{
    if (bytes < 1024)
        return u"%1 B"_s.arg(bytes);
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + u" KB"_s;
    return QString::number(double(bytes) / 1048576.0, 'f', 2) + u" MB"_s;
}

QString BackupRestoreScreen::_formatDate(const std::optional<QString> &iso)
{
    if (!iso)
        return u"—"_s;
    const QDateTime parsed = QDateTime::fromString(*iso, Qt::ISODateWithMs);
    // Text that is not an ISO time is shown as it is, so the card still tells something about the
    // backup.
    if (!parsed.isValid())
        return *iso;
    // The shop's days are Iraq days, whatever zone the machine is set to.
    const QDateTime shown = ShopDateUtils::toIraqTime(parsed);
    // Month, day, hour and minute are padded to two digits, so May is 05. A stamp of 21:30 UTC
    // reads 00:30 on the following day, since Iraq is three hours ahead.
    return u"%1/%2/%3  %4:%5"_s.arg(shown.date().year())
        .arg(shown.date().month(), 2, 10, QChar(u'0'))
        .arg(shown.date().day(), 2, 10, QChar(u'0'))
        .arg(shown.time().hour(), 2, 10, QChar(u'0'))
        .arg(shown.time().minute(), 2, 10, QChar(u'0'));
}

// Date line and size line of the cards in screen order. rebuild refills it, and while the screen
// is busy it is empty because no cards are drawn.
QList<QStringList> BackupRestoreScreen::cardTexts() const
{
    return m_cardTexts;
}

// Read from the controller at each call and not kept, so a coroutine that asks again after a
// dialog sees the shop as it is then.
std::optional<QString> BackupRestoreScreen::_shopId() const
{
    const ShopController *controller = m_services.shop;
    if (controller && controller->state().shop)
        return controller->state().shop->id;
    return std::nullopt;
}

// Starts an operation: the last result is cleared, and the body becomes a spinner without buttons.
// It has to be followed by _clearBusy, _setError or _setSuccess, otherwise the guards on m_busy
// refuse further work.
void BackupRestoreScreen::_setBusy(const QString &busyText)
{
    m_busy = true;
    m_busyText = busyText;
    m_error.reset();
    m_success.reset();
    rebuild();
}

// Ends an operation that has nothing to report, such as sharing. The banners were already cleared
// by _setBusy, so the plain page comes back.
void BackupRestoreScreen::_clearBusy()
{
    m_busy = false;
    m_busyText.clear();
    rebuild();
}

// Ends the running operation as well as reporting it. Clearing m_success here, and m_error in
// _setSuccess, keeps the two banners from showing together.
void BackupRestoreScreen::_setError(const QString &message)
{
    m_busy = false;
    m_busyText.clear();
    m_error = message;
    m_success.reset();
    rebuild();
}

void BackupRestoreScreen::_setSuccess(const QString &message)
{
    m_busy = false;
    m_busyText.clear();
    m_success = message;
    m_error.reset();
    rebuild();
}

QWidget *BackupRestoreScreen::_buildBanner(const QString &message, bool isError, QWidget *parent)
{
    auto *banner = new QFrame(parent);
    banner->setObjectName(isError ? u"backupErrorBanner"_s : u"backupSuccessBanner"_s);
    // The style is tied to the banner's object name, so the background and rounded corners do not
    // spread to the icon, text and close button inside.
    banner->setStyleSheet(u"#%1 { background:%2; border-radius:10px; }"_s.arg(banner->objectName(),
                                                                              isError ? u"#FFEBEE"_s : u"#E8F5E9"_s));
    auto *row = new QHBoxLayout(banner);
    const QColor color(isError ? 0xFFC62828u : 0xFF2E7D32u);
    row->addWidget(new IconLabel(isError ? u"error"_s : u"check_circle"_s, 22, color, banner));
    row->addWidget(text(message, u"color:%1;"_s.arg(isError ? u"#B71C1C"_s : u"#1B5E20"_s), banner), 1);
    auto *close = new QPushButton(u"✕"_s, banner);
    close->setObjectName(u"backupBannerClose"_s);
    close->setToolTip(u"إغلاق"_s);
    close->setFlat(true);
    close->setStyleSheet(u"color:#37474F;"_s);
    // Clears the state and not just the widget: a banner that was only hidden would come back with
    // the next rebuild.
    connect(close, &QPushButton::clicked, this, [this] {
        m_error.reset();
        m_success.reset();
        rebuild();
    });
    m_bannerClose = close;
    row->addWidget(close);
    return banner;
}

// Draws the body from the fields, in one of two forms: the spinner while busy, or banners, create
// card, import row and backup cards. Widgets hold no state of their own that must survive, since
// the old body is thrown away.
void BackupRestoreScreen::rebuild()
{
    // These point into the body about to be replaced. They are cleared first because the busy form
    // and a page without a banner do not set them again.
    m_includeBox = nullptr;
    m_bannerClose = nullptr;
    m_cardTexts.clear();
    auto *body = new QWidget;
    body->setObjectName(u"backupBody"_s);
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(12);
    // takeWidget gives up ownership, so the old body must be deleted here. It is done later
    // because rebuild can run inside a click of a button in that body, the banner's close button
    // for one, and that button must outlive its own signal.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    // The layout is already on the body, as QScrollArea needs it to be at this point. The scroll
    // area owns the body from here on.
    m_scroll->setWidget(body);

    if (m_busy) {
        list->addStretch(1);
        list->addWidget(new LoadingSpinner(body), 0, Qt::AlignCenter);
        auto *label = text(m_busyText.isEmpty() ? u"جاري التحميل..."_s : m_busyText, u"color:#37474F;"_s, body);
        label->setObjectName(u"backupBusyText"_s);
        label->setAlignment(Qt::AlignCenter);
        list->addWidget(label);
        list->addStretch(1);
        return;
    }
    if (m_error)
        list->addWidget(_buildBanner(*m_error, true, body));
    if (m_success)
        list->addWidget(_buildBanner(*m_success, false, body));

    auto *create = new QFrame(body);
    create->setObjectName(u"backupCreateCard"_s);
    create->setStyleSheet(u"#backupCreateCard { "_s + kCard + u" }"_s);
    auto *createColumn = new QVBoxLayout(create);
    createColumn->addWidget(text(u"إنشاء نسخة احتياطية"_s, u"color:#1F2937; font-size:16px; font-weight:bold;"_s, create));
    auto *include = new QCheckBox(u"تضمين صور المنتجات"_s, create);
    include->setObjectName(u"backupIncludeImages"_s);
    include->setChecked(m_includeImages);
    // The choice is kept in the screen, because this box is destroyed by the next rebuild;
    // setChecked above brings the choice back.
    connect(include, &QCheckBox::toggled, this, [this](bool on) { m_includeImages = on; });
    m_includeBox = include;
    createColumn->addWidget(include);
    createColumn->addWidget(text(u"يزيد حجم الملف لكنه يحفظ جميع الصور"_s, u"color:#455A64; font-size:12px;"_s, create));
    auto *now = new QPushButton(u"إنشاء نسخة الآن"_s, create);
    now->setObjectName(u"backupCreateNow"_s);
    now->setStyleSheet(u"QPushButton { background:#1565C0; color:#FFFFFF; border-radius:8px; padding:8px; font-weight:bold; }"_s);
    connect(now, &QPushButton::clicked, this, &BackupRestoreScreen::_createBackup);
    createColumn->addWidget(now);
    list->addWidget(create);

    auto *import = new TapRow([this] { _importFromFile(); }, body);
    import->setObjectName(u"backupImportRow"_s);
    import->setStyleSheet(u"#backupImportRow { "_s + kCard + u" }"_s);
    auto *importRow = new QHBoxLayout(import);
    importRow->addWidget(new IconLabel(u"file_open"_s, 24, QColor(0xFF1565C0u), import));
    auto *importTexts = new QVBoxLayout;
    importTexts->addWidget(text(u"استيراد من ملف ZIP"_s, u"color:#1F2937; font-weight:bold;"_s, import));
    importTexts->addWidget(text(u"استعادة من نسخة احتياطية على جهاز آخر"_s, u"color:#455A64; font-size:12px;"_s, import));
    importRow->addLayout(importTexts, 1);
    list->addWidget(import);

    auto *head = new QHBoxLayout;
    head->addWidget(text(u"النسخ المحفوظة (%1)"_s.arg(m_backups.size()), u"color:#1F2937; font-size:16px; font-weight:bold;"_s, body), 1);
    auto *refresh = new QToolButton(body);
    refresh->setObjectName(u"backupRefresh"_s);
    refresh->setToolTip(u"تحديث القائمة"_s);
    refresh->setText(u"⟳"_s);
    connect(refresh, &QToolButton::clicked, this, &BackupRestoreScreen::_loadBackups);
    head->addWidget(refresh);
    list->addLayout(head);

    if (m_backups.isEmpty()) {
        auto *empty = new QFrame(body);
        empty->setObjectName(u"backupEmpty"_s);
        empty->setStyleSheet(u"#backupEmpty { "_s + kCard + u" }"_s);
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->addWidget(new IconLabel(u"folder_open"_s, 36, QColor(0xFF546E7Au), empty), 0, Qt::AlignCenter);
        auto *none = text(u"لا توجد نسخ احتياطية محفوظة"_s, u"color:#455A64;"_s, empty);
        none->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(none);
        list->addWidget(empty);
    }
    for (const QVariantMap &entry : m_backups) {
        const QString path = entry.value(u"filePath"_s).toString();
        const QVariant name = entry.value(u"fileName"_s);
        // An entry without a file name goes by its path. The name is used in the delete question;
        // the card itself shows date and size.
        const QString shownName = name.isValid() && !name.toString().isEmpty() ? name.toString() : path;
        const QVariant created = entry.value(u"createdAt"_s);
        const QVariant size = entry.value(u"sizeMB"_s);
        // A missing creation time becomes nullopt, which _formatDate shows as a dash; a missing
        // size shows as a question mark.
        const QString dateLine = _formatDate(created.isValid() ? std::optional<QString>(created.toString()) : std::nullopt);
        const QString sizeLine = u"الحجم: %1 MB"_s.arg(size.isValid() ? size.toString() : u"?"_s);
        m_cardTexts.append({dateLine, sizeLine});
        auto *card = new QFrame(body);
        card->setObjectName(u"backupCard"_s);
        card->setStyleSheet(u"#backupCard { "_s + kCard + u" }"_s);
        auto *cardColumn = new QVBoxLayout(card);
        auto *top = new QHBoxLayout;
        top->addWidget(new IconLabel(u"folder_zip"_s, 26, QColor(0xFF6A1B9Au), card));
        auto *lines = new QVBoxLayout;
        lines->addWidget(text(dateLine, u"color:#1F2937; font-weight:bold;"_s, card));
        lines->addWidget(text(sizeLine, u"color:#455A64;"_s, card));
        top->addLayout(lines, 1);
        cardColumn->addLayout(top);
        auto *actions = new QHBoxLayout;
        // Makes a button and adds it to the row, so the order of the calls below is the order on
        // screen. The stretch comes after them and keeps the buttons together at one side. The
        // style names %1 twice, and one arg call fills both with the same colour.
        const auto action = [card, actions](const QString &label, const QString &color, const QString &object) {
            auto *button = new QPushButton(label, card);
            button->setObjectName(object);
            button->setStyleSheet(u"QPushButton { color:%1; border:1px solid %1; border-radius:8px; padding:4px 10px; background:#FFFFFF; }"_s.arg(color));
            actions->addWidget(button);
            return button;
        };
        // The path is captured by value, because `entry` refers into m_backups, which a later
        // _loadBackups replaces.
        connect(action(u"استعادة"_s, u"#2E7D32"_s, u"backupRestore"_s), &QPushButton::clicked, this,
                [this, path] { _restoreBackup(path); });
        connect(action(u"مشاركة"_s, u"#1565C0"_s, u"backupShare"_s), &QPushButton::clicked, this,
                [this, path] { _shareBackup(path); });
        connect(action(u"حذف"_s, u"#C62828"_s, u"backupDelete"_s), &QPushButton::clicked, this,
                [this, path, shownName] { _deleteBackup(path, shownName); });
        actions->addStretch(1);
        cardColumn->addLayout(actions);
        list->addWidget(card);
    }
    list->addStretch(1);
}

// The listBackups hook goes before the service; with neither, the list stays as it was. The
// banners are left alone, so a success message set just before this call is still shown beside the
// new list.
void BackupRestoreScreen::_loadBackups()
{
    if (m_services.listBackups)
        m_backups = m_services.listBackups();
    else if (m_services.backups)
        m_backups = m_services.backups->listLocalBackups();
    rebuild();
}

QCoro::Task<bool> BackupRestoreScreen::_showConfirmDialog(QPointer<QWidget> over, QString color, QString confirmLabel,
                                                          QString message, QString title)
{
    // The screen may have been closed before the question could be asked; that counts as a no.
    if (!over)
        co_return false;
    QPointer<KitMessageDialog> dialog = new KitMessageDialog(title, message, over->window());
    dialog->setObjectName(u"backupQuestion"_s);
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->addButton(u"إلغاء"_s, KitMessageDialog::Role::reject);
    QPushButton *yes = dialog->addButton(confirmLabel, KitMessageDialog::Role::accept);
    yes->setObjectName(u"backupQuestionConfirm"_s);
    yes->setStyleSheet(u"QPushButton { background:%1; color:#FFFFFF; border-radius:8px; padding:6px 14px; }"_s.arg(color));
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    // A yes needs the dialog still there, accepted, and closed by the confirm button itself.
    // Escape, cancel or a dialog destroyed with its window all answer no.
    const bool confirmed = dialog && dialog->result() == QDialog::Accepted && dialog->clickedButton() == yes;
    if (dialog)
        dialog->deleteLater();
    co_return confirmed;
}

// `twice` asks for a repeat, used when creating: a typing mistake there would lock the backup
// behind an unknown passphrase. A restore asks once. Empty means the user gave up.
QCoro::Task<std::optional<QString>> BackupRestoreScreen::passphrase(bool twice)
{
    if (m_services.askPassphrase)
        co_return co_await m_services.askPassphrase(this, twice);
    co_return co_await askPassphraseDialog(QPointer<QWidget>(this), twice);
}

// Refuses while another operation runs. A missing shop is reported at once, before the user is
// asked to type a passphrase.
void BackupRestoreScreen::_createBackup()
{
    if (m_busy)
        return;
    if (!_shopId()) {
        _setError(u"لم يتم تحميل بيانات المحل بعد"_s);
        return;
    }
    startDetached(runCreate(QPointer<BackupRestoreScreen>(this)), u"backup"_s);
}

// Static, with its arguments taken by value, because the coroutine frame can outlive both the
// caller and the screen.
QCoro::Task<void> BackupRestoreScreen::runCreate(QPointer<BackupRestoreScreen> self)
{
    const std::optional<QString> secret = co_await self->passphrase(true);
    // Cancelling ends here, before _setBusy, so the page and a banner from an earlier action stay
    // as they were.
    if (!self || !secret)
        co_return;
    // Asked again because the shop may have changed or gone while the passphrase dialog was open.
    const std::optional<QString> shopId = self->_shopId();
    if (!shopId) {
        self->_setError(u"لم يتم تحميل بيانات المحل بعد"_s);
        co_return;
    }
    const QString busy = u"جاري إنشاء النسخة الاحتياطية..."_s;
    self->_setBusy(busy);
    BackupService *service = self->m_services.backups;
    // Taken before the await, so the backup uses the choice as it stood when the work began.
    const bool images = self->m_includeImages;
    try {
        const BackupResult result = co_await service->createLocalBackup(images, *shopId, *secret);
        if (!self)
            co_return;
        if (result.success) {
            // A success without figures shows the default ones and is still reported as a success.
            const BackupStats stats = result.stats.value_or(BackupStats{});
            // With 120 records, 8 images and 2621440 bytes the second line shows 120, 8 and "2.50
            // MB".
            self->_setSuccess(u"تم إنشاء النسخة الاحتياطية بنجاح\n%1 سجل، %2 صورة، %3"_s.arg(stats.totalDocuments)
                                  .arg(stats.totalImages).arg(_formatBytes(stats.totalSizeBytes)));
            // Comes after the success message, which it keeps, and brings the new backup into the
            // list.
            self->_loadBackups();
        } else {
            // A failure without a message still gets a general one, so the banner is not blank.
            self->_setError(result.errorMessage.isEmpty() ? u"فشل الإنشاء"_s : result.errorMessage);
        }
    } catch (const std::exception &e) {
        // The screen may also be gone when the service throws; then there is nobody left to tell.
        if (self)
            self->_setError(QString::fromUtf8(e.what()));
    }
}

// Used by the restore button of a card and by the import row. A shop is required because its id is
// handed to the service with the file.
void BackupRestoreScreen::_restoreBackup(const QString &filePath)
{
    if (m_busy || !_shopId())
        return;
    startDetached(runRestore(QPointer<BackupRestoreScreen>(this), filePath), u"restore"_s);
}

// Asks twice before it touches data, first for consent and then for the passphrase; giving up at
// either point leaves the screen unchanged.
QCoro::Task<void> BackupRestoreScreen::runRestore(QPointer<BackupRestoreScreen> self, QString filePath)
{
    const QString orange = u"#E65100"_s;
    const QString label = u"استعادة"_s;
    const QString message = u"سيتم استبدال البيانات الموجودة بالنسخة الاحتياطية.\n\nهل تريد المتابعة؟"_s;
    const QString title = u"تأكيد الاستعادة"_s;
    const bool go = co_await _showConfirmDialog(QPointer<QWidget>(self.data()), orange, label, message, title);
    if (!go || !self)
        co_return;
    const std::optional<QString> secret = co_await self->passphrase(false);
    if (!self || !secret)
        co_return;
    const std::optional<QString> shopId = self->_shopId();
    if (!shopId)
        co_return;
    const QString busy = u"جاري استعادة البيانات..."_s;
    self->_setBusy(busy);
    BackupService *service = self->m_services.backups;
    // The box for product images in the create card decides this for a restore too.
    const bool images = self->m_includeImages;
    try {
        // The file goes to the service as chosen: it checks the names, sizes and shop of
        // everything inside before a single record is written.
        const BackupResult result = co_await service->restoreFromLocalBackup(filePath, images, *shopId, *secret);
        if (!self)
            co_return;
        if (result.success) {
            const BackupStats stats = result.stats.value_or(BackupStats{});
            self->_setSuccess(u"تمت الاستعادة بنجاح\n%1 سجل، %2 صورة"_s.arg(stats.totalDocuments).arg(stats.totalImages));
        } else {
            self->_setError(result.errorMessage.isEmpty() ? u"فشل الاستعادة"_s : result.errorMessage);
        }
    } catch (const std::exception &e) {
        if (self)
            self->_setError(QString::fromUtf8(e.what()));
    }
}

// Needs no shop, unlike a restore: the service is given just the path. Deleting works the same
// way.
void BackupRestoreScreen::_shareBackup(const QString &filePath)
{
    if (m_busy)
        return;
    startDetached(runShare(QPointer<BackupRestoreScreen>(this), filePath), u"share backup"_s);
}

QCoro::Task<void> BackupRestoreScreen::runShare(QPointer<BackupRestoreScreen> self, QString filePath)
{
    const QString busy = u"جاري تجهيز الملف للمشاركة..."_s;
    self->_setBusy(busy);
    BackupService *service = self->m_services.backups;
    try {
        co_await service->shareBackup(filePath);
        // Success shows no banner; the page returns without the busy text. The check is needed
        // because the screen can be closed while the share is under way.
        if (self)
            self->_clearBusy();
    } catch (const std::exception &e) {
        if (self)
            self->_setError(u"فشل المشاركة: "_s + QString::fromUtf8(e.what()));
    }
}

// `name` is used in the question to the user; the file itself is found by its path.
void BackupRestoreScreen::_deleteBackup(const QString &filePath, const QString &name)
{
    if (m_busy)
        return;
    startDetached(runDelete(QPointer<BackupRestoreScreen>(this), filePath, name), u"delete backup"_s);
}

QCoro::Task<void> BackupRestoreScreen::runDelete(QPointer<BackupRestoreScreen> self, QString filePath, QString name)
{
    const QString red = u"#C62828"_s;
    const QString label = u"حذف"_s;
    const QString message = u"هل تريد حذف \"%1\"؟\nلا يمكن التراجع عن هذا الإجراء."_s.arg(name);
    const QString title = u"حذف النسخة الاحتياطية"_s;
    const bool go = co_await _showConfirmDialog(QPointer<QWidget>(self.data()), red, label, message, title);
    if (!go || !self)
        co_return;
    // From here to the end nothing is awaited, so control does not return to the event loop
    // through this coroutine and self is not tested again.
    self->_setBusy(u"جاري الحذف..."_s);
    try {
        // The service answers false when the file was not deleted; the list is then not read again
        // and the card stays.
        if (self->m_services.backups->deleteLocalBackup(filePath)) {
            self->_setSuccess(u"تم حذف النسخة الاحتياطية"_s);
            self->_loadBackups();
        } else {
            self->_setError(u"فشل حذف الملف"_s);
        }
    } catch (const std::exception &e) {
        self->_setError(QString::fromUtf8(e.what()));
    }
}

// Picks a file and hands it to _restoreBackup, so an imported backup goes through the same
// question and passphrase as one from the list.
void BackupRestoreScreen::_importFromFile()
{
    if (m_busy || !_shopId())
        return;
    std::optional<QString> chosen;
    try {
        if (m_services.pickFile) {
            chosen = m_services.pickFile(this);
        } else {
            const QString path = QFileDialog::getOpenFileName(window(), u"اختر ملف النسخة الاحتياطية (.zip)"_s, QString(),
                                                              u"ZIP (*.zip)"_s);
            // The file dialog returns an empty path when cancelled, which leaves `chosen` unset.
            if (!path.isEmpty())
                chosen = path;
        }
    } catch (const std::exception &e) {
        _setError(u"فشل فتح منتقي الملفات: "_s + QString::fromUtf8(e.what()));
        return;
    }
    // The pickFile hook may answer with nothing or with an empty path; both count as cancelled and
    // show no error.
    if (!chosen || chosen->isEmpty())
        return;
    _restoreBackup(*chosen);
}

} // namespace norvale
