#pragma once

#include "core/providers/provider_container.h"
#include "features/brands/domain/brand.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace norvale {

class BaseProducts;
class BrandController;
class BrandDeleteDialog;
class BrandFormDialog;
class BrandProductsDialog;
class CloudFileStore;
class FriendlyEmptyState;
class LocalImageService;
class NetworkImageCache;
class TavoSearchBox;

// Where the brand screen's dialogs get what they show: the controller for every change, the
// whole catalogue for a brand's products, and the picture services for the logo preview.
struct BrandScreenServices {
    BrandController *brands = nullptr;
    BaseProducts *products = nullptr;
    LocalImageService *images = nullptr;
    CloudFileStore *fileStore = nullptr;
    NetworkImageCache *networkImages = nullptr;
};

// The shop's brands: listed with a search, added and edited in a dialog, shown with their
// products, and deleted after a confirmation. The list is the brand controller's; every change
// goes through it, and the list follows once the local store reports the change.
class BrandManagementScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إدارة العلامات التجارية");
    static inline const QString kAddTooltip = QStringLiteral("إضافة علامة تجارية جديدة");
    static inline const QString kSearchHint = QStringLiteral("البحث عن علامة تجارية...");
    static inline const QString kAddButton = QStringLiteral("إضافة براند");
    static inline const QString kLoadFailedTitle = QStringLiteral("صار خطأ في تحميل العلامات التجارية");
    static inline const QString kRetry = QStringLiteral("إعادة المحاولة");
    static inline const QString kNoResultsTitle = QStringLiteral("ما في نتائج للبحث");
    static inline const QString kNoResultsMessage = QStringLiteral("جرب مصطلح بحث مختلف");
    static inline const QString kNoBrandsTitle = QStringLiteral("ما في علامات تجارية");
    static inline const QString kNoBrandsAction = QStringLiteral("إضافة علامة تجارية");
    static inline const QString kNoDescription = QStringLiteral("بدون وصف");
    static inline const QString kTapForProducts = QStringLiteral("اضغط لعرض المنتجات");
    static inline const QString kAdded = QStringLiteral("✅ انضافت الماركة");
    static inline const QString kUpdated = QStringLiteral("✅ انحدّثت الماركة");
    static inline const QString kDeleted = QStringLiteral("🗑️ انمسحت الماركة");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static constexpr std::chrono::seconds kMessageFor{4};

    // Reads the brand controller, the catalogue and the picture services from the container.
    BrandManagementScreen(ProviderContainer &container, CloudFileStore &fileStore, QWidget *parent = nullptr);
    BrandManagementScreen(BrandScreenServices services, QWidget *parent = nullptr);
    ~BrandManagementScreen() override;

    // A brand passes an empty query; otherwise its lower-cased name or description must contain it.
    static bool matchesQuery(const Brand &brand, const QString &query);

    // The search text lower-cased, not trimmed.
    const QString &query() const { return m_query; }
    TavoSearchBox *searchBox() const { return m_search; }
    QPushButton *addButton() const { return m_fab; }
    // The brands the list shows now, in the controller's order.
    const QList<Brand> &shownBrands() const { return m_shown; }
    // Null unless that part is what the content shows now.
    FriendlyEmptyState *emptyState() const;
    QWidget *errorView() const;
    // The card of a listed brand, or null.
    QWidget *card(const QString &brandId) const;
    // The dialog open over the screen, or null.
    QWidget *openDialog() const { return m_dialog; }

    // What the add buttons, a card and its menu entries open.
    BrandFormDialog *showAddDialog();
    BrandFormDialog *showEditDialog(const Brand &brand);
    BrandProductsDialog *showProductsDialog(const Brand &brand);
    BrandDeleteDialog *showDeleteConfirmation(const Brand &brand);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildErrorView();
    QWidget *buildCard(const Brand &brand);
    void onSearchChanged(const QString &text);
    void refresh();
    void placeFab();
    void openModal(QWidget *dialog);
    static QCoro::Task<void> runDelete(QPointer<BrandManagementScreen> self, QPointer<BrandDeleteDialog> dialog,
                                       BrandController *brands, QString brandId);

    BrandScreenServices m_services;
    QString m_query;
    QList<Brand> m_shown;
    TavoSearchBox *m_search = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_emptyPage = nullptr;
    QPointer<FriendlyEmptyState> m_empty;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QPushButton *m_fab = nullptr;
    QPointer<QWidget> m_dialog;
};

} // namespace norvale
