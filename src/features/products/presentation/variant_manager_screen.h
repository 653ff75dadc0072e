#pragma once

#include "features/products/application/catalogue_access.h"
#include "features/products/domain/product.h"
#include "features/products/presentation/widgets/variant_form_dialog.h"
#include "shared/widgets/card_pool.h"

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace norvale {

class CurrentEmployeeSource;
class CurrentShopSource;
class FeatureGate;
class ProductVariantController;
class SignedInAccountSource;

struct VariantManagerServices {
    CurrentShopSource *shop = nullptr;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
    std::shared_ptr<ProductVariantController> controller;
    // What the variant dialog is given (its controller is this one's).
    VariantFormServices form;
    // The dollar rate when a dialog opens, and whether it is the shop's own.
    std::function<std::pair<double, bool>()> currentRate;
};

// The variants of one product: statistics, search with two filters, one card per variant, and
// (for those who change the catalogue) add, edit, duplicate, delete, templates and barcodes.
// Behind the shop's advanced-variants feature.
class VariantManagerScreen : public QWidget {
    Q_OBJECT
public:
    VariantManagerScreen(VariantManagerServices services, Product product, QString shopId, QWidget *parent = nullptr);
    ~VariantManagerScreen() override;

    FeatureGate *gate() const { return m_gate; }
    CatalogueAccess access() const;
    // Which view the variant area shows: "loading", "error", "empty", "noResults" or "list".
    QString areaState() const;
    // The variants listed now, in order.
    const QList<ProductVariant> &listed() const { return m_listed; }
    QLineEdit *searchField() const { return m_search; }
    QPushButton *inactiveChip() const { return m_inactive; }
    QPushButton *lowStockChip() const { return m_low; }
    QWidget *actionButton(const QString &tooltip) const;
    QLabel *priceRangeLabel() const { return m_range; }
    QStringList statisticFigures() const;
    QWidget *openDialog() const { return m_dialog; }
    QWidget *listArea() const { return m_list; }
    // How many cards are built now (the rest follow as the list scrolls).
    int builtCards() const { return m_built; }
    static constexpr int kCardBatch = 20;
    // Past this many kept cards, those not shown are let go.
    static constexpr int kCardPoolLimit = 200;

    void _loadVariants();
    void _showVariantDialog(std::optional<ProductVariant> variant = std::nullopt);
    void _duplicateVariant(const ProductVariant &variant);
    void _confirmDelete(const ProductVariant &variant);
    void _showTemplatesDialog();
    void _backfillBarcodes();
    void clearFilters();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void redrawList();
    QWidget *_buildStatisticsCard();
    QWidget *_buildVariantCard(const ProductVariant &variant);
    void setFigures();
    // Cards are built as the list scrolls near them: a product with a thousand variants paints its
    // first screen at once and a keystroke rebuilds only what shows.
    void buildMoreCards();
    // More cards while the built ones do not reach past the bottom of the list's window.
    void fillViewport();

    VariantManagerServices m_services;
    Product m_product;
    QString m_shopId;
    QString m_query;
    bool m_inactiveOnly = false;
    bool m_lowOnly = false;
    bool m_firstShown = false;
    FeatureGate *m_gate = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_stats = nullptr;
    QList<QLabel *> m_figures;
    QLabel *m_range = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_inactive = nullptr;
    QPushButton *m_low = nullptr;
    QStackedWidget *m_area = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_backfill = nullptr;
    QList<QWidget *> m_writeActions;
    QList<ProductVariant> m_listed;
    int m_built = 0;
    // The cards made since the list last changed, by variant id, shown or kept for the next search.
    CardPool m_cards{kCardPoolLimit};
    bool m_cardsWrite = false;
    QPixmap m_cardIcon;
    QIcon m_menuIcon;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_dialog;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
