#pragma once

#include "features/shop_setup/domain/business_type.h"
#include "features/shop_setup/domain/shop.h"
#include "shared/widgets/app_toast.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace norvale {

class Clock;
class CloudAuth;
class CloudFileStore;
class LocalImageService;
class NetworkImageCache;
class ProviderContainer;
class ShopController;
class ShopRepository;
class SmartImageWidget;
class SyncService;
class UrlOpener;

// Where the owner edits the shop after registration: the logo, the basic information, the
// contacts, the social handles and the store slug; and shares the public store link (copy,
// WhatsApp, Facebook, a QR code). The shop is read once when the screen opens; a save applies the
// owner's edits alone to the shop as stored at that moment, so a change made meanwhile elsewhere
// (features, rates, another field) is kept, and an emptied field clears the stored value.
class ModernShopSetupScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kSaved = QStringLiteral("✅ انحفظت التغييرات");
    static inline const QString kLogoUpdated = QStringLiteral("✅ انحدّث شعار المحل");
    static inline const QString kLinkCopied = QStringLiteral("✅ انتنسّخ الرابط!");
    static inline const QString kRequired = QStringLiteral("مطلوب");
    static constexpr int kLogoSide = 500;
    static constexpr int kLogoQuality = 85;

    // The picture the owner picked, as a file; none: nothing was picked.
    using ImagePicker = std::function<std::optional<QString>(QWidget *parent)>;

    struct Services {
        ShopController *shopController = nullptr;  // read once, when the screen opens
        CloudAuth *auth = nullptr;                 // the signed-in account
        ShopRepository *shops = nullptr;
        SyncService *sync = nullptr;
        LocalImageService *images = nullptr;
        CloudFileStore *fileStore = nullptr;
        NetworkImageCache *networkImages = nullptr;
        UrlOpener *urlOpener = nullptr;
        Clock *clock = nullptr;   // null: the system clock
        QString storeHost;        // the public store host of the shared link
        ImagePicker pickImage;    // empty: a file dialog
    };

    // The application's services from the container; the file store is the cloud client's.
    ModernShopSetupScreen(ProviderContainer &container, CloudFileStore &fileStore, QString storeHost,
                          QWidget *parent = nullptr);
    explicit ModernShopSetupScreen(Services services, QWidget *parent = nullptr);
    ~ModernShopSetupScreen() override;

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isUpdatingLogo() const { return m_updatingLogo; }
    const std::optional<Shop> &loadedShop() const { return m_shop; }
    BusinessType businessType() const { return m_businessType; }
    // The store link of the loaded shop's stored slug; empty without one.
    QString storeLink() const;

    void _initControllers();
    QCoro::Task<void> _loadShopData();
    void _populateControllers(const Shop &shop);
    QCoro::Task<void> _saveChanges();
    QCoro::Task<void> _updateLogo();
    void _showQRDialog();
    void copyLink();
    void shareOnWhatsApp();
    void shareOnFacebook();

    // The text field behind a shop field ("name", "address", ..., "websiteSlug").
    QLineEdit *field(const QString &shopField) const { return m_fields.value(shopField); }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QComboBox *businessTypeBox() const { return m_businessBox; }

    // The slug rule of the settings, applied to the text as typed.
    static std::optional<QString> slugFieldError(const QString &text);

private:
    struct Snapshot {
        QMap<QString, QString> texts;  // what the fields were filled with
        BusinessType businessType = BusinessType::retail;
    };

    void buildPage();
    QWidget *buildForm();
    QWidget *buildLogoSection();
    QWidget *section(const QString &name, const QString &icon, const QString &title, const QStringList &fields);
    QWidget *buildSlugField();
    QWidget *buildShareSection();
    QWidget *textRow(const QString &shopField);
    void refresh();
    bool validate();
    void showMessage(const QString &text, ToastKind kind);
    Shop withEdits(Shop stored) const;
    QString fieldText(const QString &shopField) const;
    void openShareUrl(const QUrl &url);
    std::optional<QString> pickLogo();
    static QCoro::Task<void> load(QPointer<ModernShopSetupScreen> self);
    static QCoro::Task<void> save(QPointer<ModernShopSetupScreen> self);
    static QCoro::Task<void> updateLogo(QPointer<ModernShopSetupScreen> self);

    Services m_services;
    bool m_loading = true;
    bool m_saving = false;
    bool m_updatingLogo = false;
    std::optional<Shop> m_shop;
    BusinessType m_businessType = BusinessType::retail;
    Snapshot m_filled;

    QStackedWidget *m_body = nullptr;
    QMap<QString, QLineEdit *> m_fields;
    QMap<QString, QLabel *> m_errors;
    QPlainTextEdit *m_description = nullptr;
    QComboBox *m_businessBox = nullptr;
    QWidget *m_slugPreview = nullptr;
    QLabel *m_slugPreviewText = nullptr;
    QWidget *m_share = nullptr;
    QLabel *m_shareLink = nullptr;
    QVBoxLayout *m_logoTileLayout = nullptr;
    QWidget *m_logoTile = nullptr;
    SmartImageWidget *m_logoImage = nullptr;
    QWidget *m_logoPlaceholder = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace norvale
