#pragma once

#include "core/providers/provider_container.h"
#include "features/products/domain/composite_product.h"
#include "features/products/domain/product.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

namespace norvale {

class FeatureGate;
class LoadingSpinner;
class SegmentedControl;
class SyncService;
class LocalImageService;
class ImagePicker;
class NetworkImageCache;
struct CompositeScreenServices;

// The editor of one bundle, or of a new one: its name, description, pictures and two switches,
// its pricing type with a fixed price or a discount, and its components (catalogue products, or
// one chosen variant of a product). Behind the bundles feature's gate. It closes with
// `finished(true)` after a save; leaving saves nothing.
//
// Picked pictures are stored on the device at once, but their uploads are queued only when the
// bundle is saved, and each save takes back the waiting upload of a picture the bundle no longer
// holds: a bundle left unsaved sends nothing, and a removed picture never comes back.
class CompositeManagerScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kRequired = QStringLiteral("مطلوب");
    static inline const QString kPriceAboveZero = QStringLiteral("يجب أن يكون السعر أكبر من صفر");
    static inline const QString kDiscountRange = QStringLiteral("1-99%");
    static inline const QString kNoComponent = QStringLiteral("أضف مكوناً واحداً على الأقل");
    static inline const QString kNoShop = QStringLiteral("ما في محل محدد");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kCreated = QStringLiteral("✅ انتأنشأت الباقة");
    static inline const QString kUpdated = QStringLiteral("✅ انحدّثت الباقة");
    static inline const QString kNoProducts = QStringLiteral("ما في منتجات متاحة");
    static inline const QString kAllIn = QStringLiteral("✅ انضافت جميع المنتجات");
    static inline const QString kVariantsOff = QStringLiteral("هذا المنتج يحتوي على أنواع. يجب تفعيل ميزة الأنواع أولاً");
    static inline const QString kWaitForShop = QStringLiteral("يرجى الانتظار حتى يكتمل تحميل البيانات");

    CompositeManagerScreen(ProviderContainer &container, std::optional<CompositeProduct> composite,
                           QWidget *parent = nullptr);
    ~CompositeManagerScreen() override;

    // What the bundle list opens: the editor, or the kit's refusal page for whoever may not
    // change the catalogue.
    static QWidget *page(ProviderContainer &container, std::optional<CompositeProduct> composite,
                         QWidget *parent = nullptr);
    // The queue id of one picture's upload: the same each time, different between pictures.
    static QString uploadQueueId(const QString &compositeId, const QString &reference);

    bool isEditing() const { return m_composite.has_value(); }
    bool isBusy() const { return _isLoading; }

    // ---- the values, open to the tests ----
    QLineEdit *nameField() const { return _nameController; }
    QTextEdit *descriptionField() const { return _descController; }
    QLineEdit *fixedPriceField() const { return _fixedPriceController; }
    QLineEdit *discountField() const { return _discountController; }
    CompositePricingType pricingType() const { return _pricingType; }
    void setPricingType(CompositePricingType type);
    bool isActive() const { return _isActive; }
    bool showInOnlineStore() const { return _showInOnlineStore; }
    void setActive(bool on);
    void setShowInOnlineStore(bool on);
    const QList<CompositeComponent> &components() const { return _components; }
    const QStringList &imageUrls() const { return _imageUrls; }
    // The message under a field ("name", "fixed", "discount"), empty when none shows.
    QString fieldError(const QString &field) const;
    const QStringList &shownMessages() const { return m_messages; }
    // What the last save handed to the controller.
    const std::optional<CompositeProduct> &lastSaved() const { return m_lastSaved; }
    FeatureGate *gate() const { return m_gate; }
    QPushButton *saveButton() const { return m_saveButton; }
    QWidget *componentsCard() const { return m_componentsCard; }

    // ---- the actions ----
    void removeImage(int index);
    void changeQuantity(int index, int delta);
    void removeComponent(int index);
    // The products the product sheet offers: those of the catalogue no line names yet.
    QList<Product> candidates() const;
    QCoro::Task<void> _pickImages();
    QCoro::Task<void> _showAddComponentDialog();
    QCoro::Task<void> _handleProductSelection(Product product);
    QString _getOrCreateStableId();
    QCoro::Task<void> _save();

Q_SIGNALS:
    void finished(bool saved);

private:
    QWidget *buildEditor();
    QWidget *buildFallback();
    QWidget *basicCard();
    QWidget *pricingCard();
    QWidget *buildComponentsCard();
    void redrawPictures();
    void redrawComponents();
    void redrawPricing();
    void setBusy(bool busy);
    bool _validate();
    void setFieldError(const QString &field, const QString &message);
    void _msg(const QString &message, int kind = 0, int ms = 3000);
    // Queues the uploads of the saved bundle's local pictures and takes back those of the
    // pictures it no longer holds.
    void _queueCompositeImageUploads(const QStringList &references, const QString &compositeId, const QString &shopId);
    QString lineName(const CompositeComponent &line) const;
    std::optional<double> lineUnitCost(const CompositeComponent &line) const;
    void leave(bool saved);

    std::unique_ptr<CompositeScreenServices> m_services;
    std::shared_ptr<SyncService> m_sync;
    std::shared_ptr<LocalImageService> m_images;
    std::shared_ptr<ImagePicker> m_picker;
    std::shared_ptr<NetworkImageCache> m_networkImages;
    std::optional<CompositeProduct> m_composite;

    CompositePricingType _pricingType = CompositePricingType::SUM;
    bool _isActive = true;
    bool _showInOnlineStore = true;
    QList<CompositeComponent> _components;
    QStringList _imageUrls;
    // Every local picture this bundle held since the editor opened: a save takes back the
    // waiting uploads of those it no longer holds.
    QStringList m_heldPictures;
    bool _isLoading = false;
    std::optional<QString> _stableId;
    bool m_closed = false;
    QStringList m_messages;
    std::optional<CompositeProduct> m_lastSaved;

    FeatureGate *m_gate = nullptr;
    QLineEdit *_nameController = nullptr;
    QTextEdit *_descController = nullptr;
    QLineEdit *_fixedPriceController = nullptr;
    QLineEdit *_discountController = nullptr;
    QLabel *m_nameError = nullptr;
    QLabel *m_fixedError = nullptr;
    QLabel *m_discountError = nullptr;
    QWidget *m_fixedBox = nullptr;
    QWidget *m_discountBox = nullptr;
    SegmentedControl *m_segments = nullptr;
    QCheckBox *m_activeSwitch = nullptr;
    QCheckBox *m_onlineSwitch = nullptr;
    QLabel *m_activeHint = nullptr;
    QLabel *m_onlineHint = nullptr;
    QHBoxLayout *m_pictureRow = nullptr;
    QWidget *m_pictureStrip = nullptr;
    QWidget *m_componentsCard = nullptr;
    QLabel *m_componentsTitle = nullptr;
    QVBoxLayout *m_componentRows = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_barSave = nullptr;
    LoadingSpinner *m_saveSpinner = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
