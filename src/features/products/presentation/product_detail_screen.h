#pragma once

#include "features/products/application/catalogue_access.h"
#include "features/products/application/product_detail_rules.h"
#include "features/products/domain/product.h"
#include "features/products/presentation/widgets/product_image_widget.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class BarcodePrintingController;
class Clock;
class CostLayerRepository;
class CurrentEmployeeSource;
class CurrentShopSource;
class ProductVariantController;
class SerialIntakeButton;
class SerialNumberRepository;
class SignedInAccountSource;

// What the detail screen reads and the pages it opens.
struct ProductDetailServices {
    CurrentShopSource *shop = nullptr;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
    std::shared_ptr<ProductVariantController> variants;
    std::shared_ptr<CostLayerRepository> costLayers;
    std::shared_ptr<SerialNumberRepository> serials;
    BarcodePrintingController *printing = nullptr;
    Clock *clock = nullptr;
    // The header's picture; without these it shows the product icon.
    ProductPictureServices pictures;

    using ProductPage = std::function<QWidget *(Product product, QWidget *parent)>;
    std::function<QWidget *(QWidget *parent)> barcodePrintingPage;
    ProductPage supplierComparisonPage;
    ProductPage editPage;
    std::function<QWidget *(Product product, QString shopId, QWidget *parent)> variantManagerPage;
};

// One product read-only: its key figures, its record, its batches, the serial intake, its
// variants and its purchase panel, under a header with the label, supplier and edit actions. A
// whole page wherever it is held; its back action closes the panel, sheet or page holding it.
class ProductDetailScreen : public QWidget {
    Q_OBJECT
public:
    ProductDetailScreen(ProductDetailServices services, Product product, QWidget *parent = nullptr);
    ~ProductDetailScreen() override;

    const Product &product() const { return m_product; }
    CatalogueAccess access() const;
    // The key figure cards shown now, in order, by their keys.
    QStringList statCardKeys() const;
    QWidget *body() const { return m_body; }
    QToolButton *actionButton(const QString &tooltip) const;
    QWidget *batchesSection() const { return m_batches; }
    QWidget *variantsSection() const { return m_variants; }
    QWidget *purchaseSection() const { return m_purchase; }
    SerialIntakeButton *serialIntake() const { return m_serial; }
    bool purchaseHistoryOpen() const { return m_purchaseOpen; }
    // True once the batch and variant reads the page started have answered.
    bool isSettled() const { return m_pending == 0; }

    void goBack();
    void printBarcode();
    void compareSuppliers();
    void editProduct();
    void openVariantManager();

Q_SIGNALS:
    void settled();

private:
    void rebuild();
    QWidget *_buildProductDetailScreen(const QString &shopId);
    QWidget *buildHeader();
    QWidget *_buildPremiumStatsSection();
    QWidget *_buildPremiumStatCard(const ProductDetailRules::StatCard &card);
    QWidget *_buildDetailedInfoSection();
    void _buildDetailAdaptiveRow(QVBoxLayout *rows, const QString &label, const QString &value);
    static QString _formatDate(const Timestamp &time);
    QWidget *_buildBatchesSection(const QString &shopId);
    QWidget *_buildVariantsSection(const QString &shopId);
    QLabel *_buildTableCell(const QString &text, bool isHeader = false, const QColor &color = QColor());
    QWidget *_buildPurchaseHistorySection();
    void openPage(QWidget *page);
    void finishRead();
    QString shopId() const;

    ProductDetailServices m_services;
    Product m_product;
    QStackedLayout *m_stack = nullptr;
    QPointer<QWidget> m_page;
    QWidget *m_body = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_batches = nullptr;
    QWidget *m_variants = nullptr;
    QWidget *m_purchase = nullptr;
    SerialIntakeButton *m_serial = nullptr;
    QWidget *m_stats = nullptr;
    bool m_purchaseOpen = true;
    int m_pending = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
