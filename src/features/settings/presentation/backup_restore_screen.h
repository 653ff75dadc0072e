#pragma once

#include <QCheckBox>
#include <QCoroTask>
#include <QPushButton>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>


class QLabel;

class QScrollArea;

namespace norvale {

class BackupService;
class ProviderContainer;
class ShopController;

// The owner's backups on this computer: make one (sealed with a passphrase typed twice), list
// them, restore, show in their folder or delete one, and restore a file brought from another
// device. The service checks every file before it writes anything; this page hands it the file
// as chosen and reports what the service says.
class BackupRestoreScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("النسخ الاحتياطي والاستعادة");
    static inline const QString kPassphraseTitle = QStringLiteral("كلمة مرور النسخة الاحتياطية");
    static inline const QString kPassphraseMismatch = QStringLiteral("كلمتا المرور غير متطابقتين");

    struct Services {
        QPointer<ShopController> shop;
        BackupService *backups = nullptr;
        // One file chosen by the owner; none when cancelled. Empty: the system's file dialog.
        std::function<std::optional<QString>(QWidget *parent)> pickFile;
        // The backup's passphrase; `twice` asks for it again to confirm. None when cancelled.
        // Empty: the page's own passphrase dialog.
        std::function<QCoro::Task<std::optional<QString>>(QWidget *parent, bool twice)> askPassphrase;
        // The saved backups' descriptions. Empty: the service's list.
        std::function<QList<QVariantMap>()> listBackups;

        static Services fromContainer(ProviderContainer &container);
    };

    explicit BackupRestoreScreen(Services services, QWidget *parent = nullptr);

    // "1023 B", "1.0 KB", "1.00 MB".
    static QString _formatBytes(qint64 bytes);
    // "2026/03/05  14:07" in Iraq time; "—" for none; a text that does not read as a date as it is.
    static QString _formatDate(const std::optional<QString> &iso);

    bool isBusy() const { return m_busy; }
    QString busyText() const { return m_busyText; }
    std::optional<QString> errorText() const { return m_error; }
    std::optional<QString> successText() const { return m_success; }
    const QList<QVariantMap> &backups() const { return m_backups; }
    QCheckBox *includeImagesBox() const { return m_includeBox; }
    // The close button of the banner shown, null without one.
    QPushButton *bannerCloseButton() const { return m_bannerClose; }
    // The cards' texts (date line, size line) in list order.
    QList<QStringList> cardTexts() const;

    void _loadBackups();
    void _createBackup();
    void _restoreBackup(const QString &filePath);
    void _shareBackup(const QString &filePath);
    void _deleteBackup(const QString &filePath, const QString &name);
    void _importFromFile();

private:
    void rebuild();
    QWidget *_buildBanner(const QString &text, bool isError, QWidget *parent);
    std::optional<QString> _shopId() const;
    void _setBusy(const QString &text);
    void _clearBusy();
    void _setError(const QString &text);
    void _setSuccess(const QString &text);
    static QCoro::Task<bool> _showConfirmDialog(QPointer<QWidget> over, QString color, QString confirmLabel,
                                                QString message, QString title);
    static QCoro::Task<void> runCreate(QPointer<BackupRestoreScreen> self);
    static QCoro::Task<void> runRestore(QPointer<BackupRestoreScreen> self, QString filePath);
    static QCoro::Task<void> runShare(QPointer<BackupRestoreScreen> self, QString filePath);
    static QCoro::Task<void> runDelete(QPointer<BackupRestoreScreen> self, QString filePath, QString name);
    QCoro::Task<std::optional<QString>> passphrase(bool twice);

    Services m_services;
    QScrollArea *m_scroll;
    QList<QVariantMap> m_backups;
    bool m_busy = false;
    QString m_busyText;
    std::optional<QString> m_error;
    std::optional<QString> m_success;
    bool m_includeImages = true;
    QPointer<QCheckBox> m_includeBox;
    QPointer<QPushButton> m_bannerClose;
    QList<QStringList> m_cardTexts;
};

} // namespace norvale
