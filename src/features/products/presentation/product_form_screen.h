#pragma once

#include "core/routing/navigator.h"
#include "features/brands/domain/brand.h"
#include "features/products/application/product_draft.h"
#include "features/products/domain/product_variant.h"
#include "features/products/domain/product.h"
#include "features/products/domain/variant_entry_data.h"
#include "shared/widgets/text_controller.h"

#include <QCoroTask>
#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>


class QScrollArea;
class QVBoxLayout;

namespace norvale {

class CatalogueAccess;
class FormFocusManager;
class ProviderContainer;

// The page that adds a product, edits one, or adds a copy of one. It owns every value of the form
// and hands them to the section views; saving is _submitForm. It closes with `finished(true)`
// after a save, and with `finished(false)` after a deletion or when the person leaves.
class ProductFormScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNewCategory = QStringLiteral("جديد");
    static constexpr int kImageLimit = 5;

    ProductFormScreen(ProviderContainer &container, std::optional<Product> product, bool isEditing,
                      std::optional<QString> initialName = std::nullopt, QWidget *parent = nullptr);
    ~ProductFormScreen() override;

    // What the product list and the detail screen open: the form, or the kit's refusal page when
    // the signed-in user may not change the catalogue and a product is to be edited.
    static QWidget *page(ProviderContainer &container, std::optional<Product> product, bool isEditing,
                         std::optional<QString> initialName = std::nullopt, QWidget *parent = nullptr);

    bool isEditing() const { return m_isEditing; }
    // The product the form works on: the edited one, or the one a save created.
    const std::optional<Product> &product() const { return m_product; }
    bool isLoading() const { return _isLoading; }
    bool isDirty() const;

    // ---- the values, open to the tests (the sections show and write the same holders) ----
    struct Holders {
        TextController name, category, barcode, location, unit, expiryDate, batchNumber;
        TextController retailIqd, wholesaleIqd, vipIqd, retailUsd, wholesaleUsd, vipUsd;
        TextController stock, lowStockThreshold, notes, description, partNumber, model, material;
        TextController costIqd, costUsd, purchaseUnit, saleUnit, conversionFactor, brandName;
    };
    Holders &holders() { return *m_holders; }
    const QStringList &existingImageUrls() const { return _existingImageUrls; }
    const QStringList &newImages() const { return _newImages; }
    const QList<VariantEntryData> &pendingVariants() const { return _pendingVariants; }
    const std::optional<QString> &selectedCategory() const { return _selectedCategory; }
    const std::optional<QString> &selectedBrandId() const { return _selectedBrandId; }
    const QStringList &existingCategories() const { return _existingCategories; }
    bool hasVariants() const { return _hasVariants; }
    bool showExpiryFields() const { return _showExpiryFields; }
    QString costCurrency() const { return _costCurrency; }
    // The mark beside a cost converted at the fallback rate; null while the page shows none.
    QLabel *rateMark() const { return m_rateMark; }
    // The messages this page showed, oldest first (the window's toast shows only the last).
    const QStringList &shownMessages() const { return m_messages; }
    // The pending rows a save created the product without: the next save adds only them.
    bool awaitsVariants() const { return m_awaitingVariants; }
    // What the last add handed to the entry service and to the variants, as handed.
    const std::optional<ProductDraft> &lastDraft() const { return m_lastDraft; }
    const QList<ProductVariant> &lastVariantRecords() const { return m_lastVariantRecords; }

    // ---- the section callbacks and actions ----
    void onCategoryChanged(std::optional<QString> category);
    void onBrandChanged(std::optional<QString> brand);
    void setHasVariants(bool on);
    void setShowExpiryFields(bool on);
    void setVariants(QList<VariantEntryData> rows);
    void removeNewImage(int index);
    void _generateBarcode();
    void _scanBarcodeIntoField();
    // The scanner's report: the trimmed code into the barcode field.
    void onBarcodeScanned(const QString &code);
    QCoro::Task<void> _pickImage();
    void _deleteImage(int index);
    void _setDefaultImage(int index);
    void _showPriceEditor();
    void _onCostCurrencyChanged(const QString &currency);
    void _updateCostCurrency(const QString &source);
    QCoro::Task<void> _showDeleteConfirmation();
    QCoro::Task<void> _selectExpiryDate();
    // The date picker's first, initial and last days for a field text, in Iraq days.
    static void expiryPickerRange(const QString &typed, QDate today, QDate &first, QDate &initial, QDate &last);
    // Saves; does nothing while a save runs.
    QCoro::Task<void> _submitForm();
    // The two-digit shop prefix of the automatic barcodes.
    static QString _barcodePrefixOf(const std::optional<QString> &shopId);
    // The queue id of a picture's upload: one per picture, so a save queues a picture once.
    static QString uploadQueueId(const QString &productId, const QString &reference);


Q_SIGNALS:
    void finished(bool saved);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Services;
    // The way back while something is unsaved: asks first and leaves when the person agrees.
    // False (nothing taken) when there is nothing to lose.
    bool takeBack();
    void _initializeControllers();
    void _loadExistingCategories();
    void _markDirty();
    void rebuild();
    QWidget *buildVariantsCard();
    QWidget *buildExpiryCard();
    QWidget *buildSimpleCard(const QString &title, const QString &icon, TextController *holder,
                             const QString &label, const QString &hint, bool multiline = false);
    void refreshBrands();
    QCoro::Task<void> _deleteProduct();
    QCoro::Task<bool> _confirmLeave();
    void leave(bool saved);
    void _showSuccessSnackBar(const QString &message);
    void _showErrorSnackBar(const QString &message);
    void showMessage(const QString &message, int kind, int ms);
    QString _generateAutomaticBarcode() const;
    std::optional<QString> _getBrandNameFromForm() const;
    // Queues the picture's upload under its own id; false when it could not be queued.
    bool _queueImageUpload(const QString &reference, const QString &productId, const QString &shopId);
    // The waiting uploads follow the saved list: queued for its local pictures, withdrawn for the
    // pictures the edit removed. Answers how many could not be queued.
    int followUploads(const QStringList &saved, const QStringList &before, const QString &productId,
                      const QString &shopId);
    std::optional<QString> currentShopId() const;
    QCoro::Task<void> runSave();
    QCoro::Task<bool> saveVariants(QString productId, QString shopId);
    void setLoading(bool loading);
    void showRateMark();
    void onShopCategories();

    std::unique_ptr<Services> m_services;
    std::unique_ptr<Holders> m_holders;
    std::unique_ptr<FormFocusManager> _focus;
    std::optional<Product> m_product;
    bool m_isEditing;
    std::optional<QString> m_initialName;
    bool m_canTypeCost = false;

    QStringList _alternateNumbers;
    QStringList _fitment;
    std::optional<QString> _selectedCategory;
    // The stored category id and the name it stood for when the form opened.
    std::optional<QString> m_openedCategoryId;
    std::optional<QString> m_openedCategoryName;
    QStringList _existingCategories;
    // The categories the catalogue's products name, read once while the page is open.
    std::optional<QStringList> m_productCategories;
    std::optional<QString> _selectedBrandId;
    QList<Brand> _brands;
    QStringList _existingImageUrls;
    QStringList _newImages;
    // Pictures a stopped save stored already, by picked path: the next try reuses them.
    QHash<QString, QString> m_storedNewImages;
    bool _isLoading = false;
    bool _isUpdatingCost = false;
    QString _costCurrency = QStringLiteral("IQD");
    bool _showExpiryFields = false;
    bool _enableExpiryAlerts = false;
    bool _useFEFO = false;
    bool _hasVariants = false;
    bool _trackSerial = false;
    std::optional<int> _defaultWarrantyMonths;
    bool _showInOnlineStore = true;
    bool _isDirty = false;
    QList<VariantEntryData> _pendingVariants;
    bool m_awaitingVariants = false;
    bool m_saving = false;
    bool m_closed = false;
    QStringList m_messages;
    std::optional<ProductDraft> m_lastDraft;
    QList<ProductVariant> m_lastVariantRecords;

    QScrollArea *m_scroll;
    QVBoxLayout *m_outer;
    QWidget *m_bar = nullptr;
    QWidget *m_column = nullptr;
    QWidget *m_foot = nullptr;
    QPointer<QLabel> m_rateMark;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
