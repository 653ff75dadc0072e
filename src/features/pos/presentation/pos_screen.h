#pragma once

#include "features/pos/presentation/pos_cart_summary_bar.h"
#include "features/pos/presentation/pos_screen_gate.h"
#include "features/pos/presentation/pos_screen_header.h"
#include "features/pos/presentation/widgets/live_scanner_panel.h"
#include "features/pos/presentation/widgets/pos_cart_panel.h"
#include "features/pos/presentation/widgets/pos_brands_bar.h"
#include "features/pos/presentation/widgets/pos_categories_bar.h"
#include "features/pos/presentation/widgets/pos_composite_grid.h"
#include "features/pos/presentation/widgets/pos_search_bar.h"
#include "features/pos/presentation/widgets/pos_products_grid.h"
#include "features/products/domain/composite_product.h"
#include "features/products/domain/product.h"

#include <QCoroTask>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace norvale {

class CartNotifier;
class MobilePriceTierBar;
class CompositeProductController;
class CurrentSessionStream;
class BarcodeFrameSource;
class FilteredProducts;
class FormBottomSheet;
class ProductFacets;
class NetworkImageCache;
class ProviderContainer;
class ScanBurstFilter;
class SelectedClient;
class ShopController;
class AuthStateChanges;
class BaseProducts;
template<typename T>
class PosSelection;

// The cashier's selling screen: the gate, then the header and the products beside the cart (wide)
// or above a cart bar (narrow, under 600 pixels). Its state lives in the sale's shared
// selections, so the cart, the client, the tier and the filters outlive the screen; only the
// search text is emptied when it goes.
class PosScreen final : public QWidget {
    Q_OBJECT
public:
    // The cash management screen's entry in the main navigation.
    static inline const QString kCashScreenKey = QStringLiteral("cash_management");
    static inline const QString kNoSessionNotice =
        QStringLiteral("يمكنك البيع الآن — افتح الصندوق لاحقاً لمتابعة تقارير النقد");
    static inline const QString kScannerOnPhones =
        QStringLiteral("مسح الكاميرا مدعوم فقط على الهواتف. يرجى استخدام جهاز قارئ باركود.");
    static inline const QString kNoShopForCart = QStringLiteral("⚠️ ما انتحمّلت بيانات المحل — جرب مرة ثانية");
    static inline const QString kBundleUnpriced = QStringLiteral("⚠️ حدّد سعر هذه الباقة قبل بيعها: ");
    static constexpr int kNarrowWidth = 600;
    // How far back the last-sale button looks for the till's last sale.
    static constexpr int kLastSaleDays = 31;
    static inline const QString kNoLastSale = QStringLiteral("ما في فاتورة سابقة خلال الشهر الأخير");
    static inline const QString kLastSaleUnread = QStringLiteral("ما قدرنا نقرأ آخر فاتورة — جرب مرة ثانية");

    struct Services {
        ProviderContainer *container = nullptr;
        // Opens a screen of the main navigation by its key.
        std::function<void(const QString &key)> openScreen;
        // Leaves the selling screen (the page beneath it, else the home page).
        std::function<void()> goBack;
        // Camera scanning is offered on phones only.
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
        bool phonePlatform = true;
#else
        bool phonePlatform = false;
#endif
        // The scanner sheet's camera; the device camera where the build has one, else none (the
        // scanner then takes typed codes only).
        std::function<std::unique_ptr<BarcodeFrameSource>()> makeCamera;
        NetworkImageCache *pictures = nullptr;
    };

    explicit PosScreen(Services services, QWidget *parent = nullptr);
    ~PosScreen() override;

    PosGateDecision gate() const { return m_gate; }
    bool isNarrow() const { return m_narrow; }
    // The open parts; null when not shown.
    PosScreenHeader *header() const { return m_header; }
    PosProductsGrid *productsGrid() const { return m_products; }
    PosCompositeGrid *compositeGrid() const { return m_composites; }
    PosCartSummaryBar *summaryBar() const { return m_summary; }
    PosSearchBar *searchBar() const { return m_searchBar; }
    PosCategoriesBar *categoriesBar() const { return m_categoriesBar; }
    // Hidden while no product has a brand.
    PosBrandsBar *brandsBar() const { return m_brandsBar; }
    // The open scanner sheet's panel; null when no sheet is open.
    LiveScannerPanel *scannerPanel() const { return m_scannerPanel; }
    QWidget *noSessionNotice() const { return m_notice; }
    QLabel *productAreaMessage() const { return m_areaMessage; }
    // The cart panel beside the products (wide), else the one in the open cart sheet; null when
    // neither is shown.
    PosCartPanel *cartPanel() const;
    // The slots the search bar, the category and brand bars and the cart panel go into.
    QWidget *slotWidget(const QString &name) const;

    // The bundle's one dinar price, at the tier its cart line takes.
    double bundlePrice(const CompositeProduct &composite);
    void quickAddBundle(const CompositeProduct &composite);
    void showBundleDetails(const CompositeProduct &composite);

    void _showScannerSheet();
    void _showCartSheet();
    void _openCashDrawerScreen();
    // A scanner's burst caught anywhere on this screen, its checkout or the choices after a sale:
    // it goes to the search bar's scan path.
    void takeScan(const QString &code, QWidget *scope);
    ScanBurstFilter *scanFilter() const { return m_scanFilter; }
    // The plain receipt options of the shop's newest sale: print it again, on A4, as a PDF or shared.
    QCoro::Task<void> showLastSaleReceipt();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    PosGateInput gateInput() const;
    void reconsider();
    void rebuild();
    QWidget *buildGatePage();
    QWidget *buildSellingPage();
    QWidget *buildProductArea(QWidget *parent);
    void refreshProductArea();
    void followClient();
    void followSession();
    void requestBundlesOnce();
    void applyPalette();
    void placeScanButton();
    // Fills the search, category and brand slots of the page just built.
    void fillSlots();
    void refreshBars();
    std::optional<QString> shopId() const;
    void installScanFilter();

    Services m_services;
    ProviderContainer &m_container;
    std::shared_ptr<ShopController> m_shop;
    std::shared_ptr<CurrentSessionStream> m_session;
    std::shared_ptr<AuthStateChanges> m_account;
    std::shared_ptr<CartNotifier> m_cart;
    std::shared_ptr<SelectedClient> m_client;
    std::shared_ptr<FilteredProducts> m_filtered;
    std::shared_ptr<CompositeProductController> m_bundles;
    std::shared_ptr<BaseProducts> m_catalogue;
    std::shared_ptr<PosSelection<QString>> m_tier;
    std::shared_ptr<PosSelection<bool>> m_dark;
    std::shared_ptr<PosSelection<bool>> m_packages;

    PosGateDecision m_gate;
    bool m_narrow = false;
    bool m_built = false;
    QString m_builtShopId;
    bool m_bundlesRequested = false;
    std::optional<std::pair<QString, int>> m_lastClient;
    bool m_componentsDirty = true;
    QHash<QString, Product> m_components;

    QVBoxLayout *m_layout;
    QPointer<QWidget> m_page;
    QPointer<PosScreenHeader> m_header;
    QPointer<QWidget> m_notice;
    QPointer<QWidget> m_productArea;
    QPointer<PosProductsGrid> m_products;
    QPointer<PosCompositeGrid> m_composites;
    QPointer<QLabel> m_areaMessage;
    QPointer<QWidget> m_areaOther;
    QPointer<PosCartSummaryBar> m_summary;
    QPointer<MobilePriceTierBar> m_tierBar;
    QPointer<QWidget> m_scan;
    std::shared_ptr<ProductFacets> m_categoryFacet;
    std::shared_ptr<ProductFacets> m_brandFacet;
    QPointer<PosSearchBar> m_searchBar;
    QPointer<PosCategoriesBar> m_categoriesBar;
    QPointer<PosBrandsBar> m_brandsBar;
    QPointer<FormBottomSheet> m_scannerSheet;
    QPointer<LiveScannerPanel> m_scannerPanel;
    QPointer<PosCartPanel> m_cartPanel;
    QPointer<PosCartPanel> m_sheetCartPanel;
    ScanBurstFilter *m_scanFilter = nullptr;
};

} // namespace norvale
