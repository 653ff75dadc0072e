#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/products/application/bulk_entry_save.h"
#include "features/products/application/catalogue_access.h"
#include "features/products/application/product_draft.h"
#include "features/products/application/product_entry_result.h"
#include "features/products/domain/product_variant.h"
#include "features/products/presentation/widgets/entry_refused_page.h"
#include "features/products/presentation/widgets/inline_variant_entry.h"

#include "shared/widgets/kit_message_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace norvale {

class BaseProducts;
class BrandRepository;
class ProductEntryService;
class ProductRepository;
class KitMessageDialog;
class LiveProductsTable;
class LiveProductsTableController;
class SimpleCurrencySelector;

// What the bulk entry works with.
struct UnifiedAddProductsServices {
    CurrentShopSource *shop = nullptr;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
    // The whole catalogue, never the list the till's search narrows.
    BaseProducts *products = nullptr;
    Clock *clock = nullptr;
    InlineVariantEntry::RateReader rate;
    std::function<QCoro::Task<QList<ProductEntryResult>>(QList<ProductDraft> drafts, QString shopId)> validateMany;
    std::function<QCoro::Task<QList<ProductEntryResult>>(QList<ProductDraft> drafts, QString shopId)> addOrUpdateMany;
    std::function<QCoro::Task<bool>(QString productId, QString shopId, ProductVariant variant)> addVariant;
    // The barcode-driven entry and the spreadsheet import; left empty, the shell's "قريباً" page.
    using Page = std::function<QWidget *(QWidget *parent)>;
    Page barcodePage;
    Page importPage;

    // The dry run and the save through the entry service. With a catalogue to watch, the dry run
    // keeps the index of the shop's products until the catalogue changes or a save runs.
    void useEntryService(std::shared_ptr<ProductEntryService> entry, std::shared_ptr<ProductRepository> repository,
                         std::shared_ptr<BrandRepository> brands);
    // From the application's container; the access sources come from the caller.
    static UnifiedAddProductsServices from(ProviderContainer &container);
};

// Many new products typed at once in an editable table, checked together without saving and
// saved with one button, with their sizes and colours.
class UnifiedAddProductsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNarrowTitle = QStringLiteral("إضافة منتجات");
    static inline const QString kWideTitle = QStringLiteral("إضافة المنتجات (موحّدة)");
    static inline const QString kRefusedTitle = QStringLiteral("إضافة المنتجات");
    static inline const QString kRefused = EntryRefusedPage::kRefused;
    static inline const QString kRefusedWhy = EntryRefusedPage::kRefusedWhy;
    static inline const QString kDryRunFailed = QStringLiteral("⚠️ ما انتحقق — جرب مرة ثانية");
    static inline const QString kBackToProducts = QStringLiteral("العودة للمنتجات");
    static inline const QString kOk = QStringLiteral("حسناً");

    explicit UnifiedAddProductsScreen(UnifiedAddProductsServices services, QWidget *parent = nullptr);
    ~UnifiedAddProductsScreen() override;

    // ---- state, as the tests read it ----
    AccessDecision accessDecision() const { return m_decision; }
    bool isBusy() const { return m_busy; }
    const QString &currency() const { return m_currency; }
    bool isNarrow() const { return m_narrow; }
    LiveProductsTableController *controller() const { return m_controller; }
    LiveProductsTable *table() const { return m_table; }
    QWidget *loadingPage() const { return m_loading; }
    QWidget *refusedPage() const { return m_refused; }
    QWidget *contentPage() const { return m_content; }
    QWidget *bar() const { return m_bar; }
    QWidget *actionStrip() const { return m_strip; }
    SimpleCurrencySelector *currencySelector() const { return m_currencySelector; }
    // The strip's buttons by their texts (null when not shown), and the rows badge.
    QPushButton *stripButton(const QString &text) const;
    QLabel *rowsBadge() const { return m_badge; }
    QWidget *barSpinner() const { return m_spinner; }
    // The message dialog open over the screen, or null.
    KitMessageDialog *openDialog() const { return m_dialog; }
    // The last snack bar text.
    const QString &lastMessage() const { return m_lastMessage; }

    QCoro::Task<void> _dryRunValidate();
    QCoro::Task<void> _saveAll();
    void _onTableChanged();
    void setCurrency(const QString &code);
    void openBarcodeEntry();
    void openImport();

Q_SIGNALS:
    void dryRunFinished();
    void saveFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_buildDesktopActionBar();
    QWidget *_buildMobileActionBar();
    QWidget *buildRefusedPage();
    void refreshAccess();
    void buildContent();
    void rebuildBar();
    void rebuildStrip();
    void setBusy(bool busy);
    void showMessage(const QString &text);
    void showDialog(KitMessageDialog *dialog);
    void openPage(const UnifiedAddProductsServices::Page &page, const QString &title);
    void leave();
    std::optional<QString> shopId() const;

    UnifiedAddProductsServices m_services;
    LiveProductsTableController *m_controller;
    AccessDecision m_decision = AccessDecision::wait;
    bool m_busy = false;
    bool m_narrow = false;
    int m_barLayout = -1;
    QString m_currency = QStringLiteral("IQD");
    QString m_lastMessage;
    QStackedLayout *m_pages;
    QWidget *m_loading = nullptr;
    QWidget *m_refused = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentColumn = nullptr;
    QWidget *m_bar = nullptr;
    QWidget *m_strip = nullptr;
    QLabel *m_badge = nullptr;
    QWidget *m_spinner = nullptr;
    SimpleCurrencySelector *m_currencySelector = nullptr;
    LiveProductsTable *m_table = nullptr;
    QPointer<KitMessageDialog> m_dialog;
};

} // namespace norvale
