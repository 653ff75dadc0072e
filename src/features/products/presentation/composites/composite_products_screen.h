#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/products/domain/composite_product.h"
#include "features/products/domain/product.h"
#include "shared/widgets/card_pool.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace norvale {

class CompositeVariantStocks;
class FeatureGate;
class TavoFilterBar;
struct CompositeScreenServices;

// The shop's bundles: four figures over all of them, a search and a status filter, one card per
// bundle with its price, cost, profit, margin and how many bundles the stock allows, and a details
// sheet that edits, switches on or off, or deletes a bundle. Behind the bundles feature's gate.
class CompositeProductsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("المنتجات المركبة");
    static inline const QString kFeatureOff = QStringLiteral("هذه الميزة غير مفعّلة لمتجرك");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNoShop = QStringLiteral("ما في محل محدد");
    static inline const QString kNewBundle = QStringLiteral("باقة جديدة");
    static inline const QString kActivated = QStringLiteral("تم تفعيل الباقة");
    static inline const QString kDeactivated = QStringLiteral("تم إيقاف الباقة");
    static inline const QString kDeleted = QStringLiteral("تم حذف الباقة");
    static inline const QString kDeleteFailed = QStringLiteral("فشل الحذف: ");
    static constexpr std::chrono::milliseconds kSearchDebounce{300};
    static constexpr int kCompactWidth = 600;
    // Cards are made as the list scrolls to them, this many at a time.
    static constexpr int kCardBatch = 12;
    // Past this many kept cards, those not shown are let go.
    static constexpr int kCardPoolLimit = 120;

    // The figures of one bundle card.
    struct Figures {
        double price = 0;
        double cost = 0;
        double profit = 0;
        double margin = 0;
        int available = 0;
    };

    explicit CompositeProductsScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~CompositeProductsScreen() override;

    // Every amount of the screen: whole, grouped by thousands with ",", Latin digits, no currency.
    static QString formatAmount(double value);
    // The margin with one decimal and "%".
    static QString formatMargin(double margin);

    // Product id to retail price, to cost, and product or variant id to stock, from the catalogue,
    // for the products the bundles name.
    QHash<QString, double> _priceMap() const;
    QHash<QString, double> _costMap() const;
    QHash<QString, int> _stockMap() const;
    Figures figuresOf(const CompositeProduct &bundle) const;
    // A line's name: the catalogue product's, else the line's own, else "غير معروف".
    QString componentName(const CompositeComponent &line) const;

    void _load();
    QList<CompositeProduct> _filter() const;
    QString statusFilter() const { return m_filter; }
    void setStatusFilter(const QString &filter);
    QString searchText() const { return m_search; }
    // What the search's debounce does when it fires: the list follows the text.
    void applySearch(const QString &text);
    void clearFilters();
    QCoro::Task<void> _details(CompositeProduct bundle);
    QCoro::Task<void> _toggleActive(CompositeProduct bundle);
    QCoro::Task<void> _confirmDelete(CompositeProduct bundle);
    void _showHelp();
    // The editor of a bundle, or of a new one; the list reloads when it closes.
    void openEditor(std::optional<CompositeProduct> bundle);

    FeatureGate *gate() const { return m_gate; }
    QLineEdit *searchField() const { return m_searchField; }
    QPushButton *newButton() const { return m_newButton; }
    QWidget *statsRow() const { return m_stats; }
    QWidget *listArea() const { return m_listArea; }
    // The cards made so far, in order (the rest come as the list scrolls).
    QList<QWidget *> cards() const;
    const QStringList &shownMessages() const { return m_messages; }
    CompositeVariantStocks *variantStocks() const { return m_variantStocks; }
    int loadCount() const { return m_loads; }

Q_SIGNALS:
    // The list was drawn again (after a load, a search, a filter change).
    void redrawn();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildContent();
    QWidget *buildFallback();
    void redraw();
    void redrawStats();
    void redrawList();
    QWidget *_buildStats();
    QWidget *_card(const CompositeProduct &bundle, bool compact);
    QWidget *stateView(const QString &text);
    QWidget *emptyView();
    QWidget *noResultsView();
    void onSearchTyped(const QString &text);
    void _msg(const QString &message, bool failure = false);
    bool isCompact() const;

    void ensureMaps() const;
    void addCardBatch();

    std::unique_ptr<CompositeScreenServices> m_services;
    // The catalogue's figures by product id, made again only when the catalogue changes (the
    // stocks also when the variants' stocks arrive).
    mutable QList<Product> m_catalogue;
    mutable QHash<QString, int> m_index;
    mutable QHash<QString, double> m_prices;
    mutable QHash<QString, double> m_costs;
    mutable QHash<QString, int> m_productStocks;
    mutable QHash<QString, int> m_stocks;
    mutable bool m_productMapsDirty = true;
    mutable bool m_stockDirty = true;
    // The bundles the list shows now; their cards are made as the list scrolls to them.
    QList<CompositeProduct> m_shown;
    QWidget *m_cardsPage = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    int m_built = 0;
    // The cards made since the last full redraw, by bundle id, shown or kept for the next list.
    CardPool m_cardPool{kCardPoolLimit};
    bool m_poolCompact = false;
    bool m_poolCosts = false;
    bool m_relisting = false;
    CompositeVariantStocks *m_variantStocks;
    QString m_search;
    QString m_filter = QStringLiteral("all");
    TimerHandle m_debounce;
    bool m_toggling = false;
    bool m_deleting = false;
    bool m_lastCompact = false;
    int m_loads = 0;
    QStringList m_messages;

    FeatureGate *m_gate = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_shopLoading = nullptr;
    QLabel *m_shopMessage = nullptr;
    QWidget *m_main = nullptr;
    QLineEdit *m_searchField = nullptr;
    TavoFilterBar *m_chips = nullptr;
    QVBoxLayout *m_statsSlot = nullptr;
    QWidget *m_stats = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_listArea = nullptr;
    QPushButton *m_newButton = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
