#pragma once

#include "core/providers/provider_container.h"
#include "features/products/domain/product.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QBoxLayout;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class BarcodePrintingController;
class BaseProducts;
class CurrentShopSource;
class FeatureGate;
class LoadingSpinner;
class UnifiedTextField;

// Finding products, setting how many labels each gets, and printing them. The print list and its
// last error are the controller's and outlive the screen; the search is the screen's own. The
// search runs over the shop's whole catalogue, not the selling screen's narrowed list.
class BarcodePrintingScreen : public QWidget {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("طباعة الباركود"); }
    static QString lockedTitle() { return QStringLiteral("هذه الميزة غير مفعّلة"); }
    static QString lockedMessage() { return QStringLiteral("فعّل الميزة من الإعدادات → الميزات الإضافية"); }
    static QString quantityMessage() { return QStringLiteral("الكمية يجب أن تكون أكبر من صفر"); }
    static QString printedMessage() { return QStringLiteral("تم طباعة الباركود"); }
    static QString printFailedMessage() { return QStringLiteral("فشلت الطباعة — حاول مرة أخرى"); }
    static QString emptyListText() { return QStringLiteral("لا توجد منتجات"); }
    static QString noResultsText() { return QStringLiteral("لا توجد نتائج"); }
    // Panels stand side by side from this width of their space.
    static constexpr int kSideBySideWidth = 700;

    explicit BarcodePrintingScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~BarcodePrintingScreen() override;

    // Offers the receipt printer's settings from the title bar: the one printing entry of the
    // drawer, until a settings screen holds the printers.
    void setReceiptPrinterSettings(std::function<void(QWidget *parent)> open);
    // Hidden until setReceiptPrinterSettings.
    QToolButton *receiptPrinterButton() const { return m_receiptPrinter; }

    FeatureGate *gate() const { return m_gate; }
    UnifiedTextField *searchField() const { return m_search; }
    UnifiedTextField *quantityField() const { return m_quantity; }
    QLabel *resultCount() const { return m_resultCount; }
    QLabel *countPill() const { return m_pill; }
    QPushButton *printButton() const { return m_print; }
    QToolButton *clearButton() const { return m_clear; }
    QWidget *errorBand() const { return m_errorBand; }
    QLabel *errorText() const { return m_errorText; }
    QWidget *withoutBarcodeBand() const { return m_withoutBarcodeBand; }
    QWidget *panels() const { return m_panels; }
    bool panelsSideBySide() const;
    bool searchOnItsOwnLine() const { return m_searchAlone; }
    bool isPrinting() const { return m_printing; }
    const QList<Product> &searchResults() const { return m_results; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The print button's run; returns when the print request has ended.
    QCoro::Task<void> _printBarcodes();
    QWidget *buildContent();
    QWidget *buildLockedPage();
    QWidget *buildTitleBar(QWidget *parent);
    void _searchProducts(const QString &text);
    void _addProductToPrintList(const Product &product);
    void _buildSearchResults();
    void _buildPrintList();
    void appendResultTiles();
    void refreshFromController();
    void placeSearchBar();
    void placePanels();

    std::shared_ptr<BarcodePrintingController> m_controller;
    std::shared_ptr<BaseProducts> m_products;
    std::shared_ptr<CurrentShopSource> m_shop;

    FeatureGate *m_gate = nullptr;
    QLabel *m_pill = nullptr;
    QPushButton *m_print = nullptr;
    LoadingSpinner *m_printSpinner = nullptr;
    QToolButton *m_clear = nullptr;
    QToolButton *m_receiptPrinter = nullptr;
    std::function<void(QWidget *parent)> m_openReceiptPrinter;
    QWidget *m_errorBand = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_withoutBarcodeBand = nullptr;
    QLabel *m_withoutBarcodeText = nullptr;
    QGridLayout *m_searchBar = nullptr;
    UnifiedTextField *m_search = nullptr;
    UnifiedTextField *m_quantity = nullptr;
    QLabel *m_resultCount = nullptr;
    QWidget *m_panels = nullptr;
    QBoxLayout *m_panelsLayout = nullptr;
    QWidget *m_resultsPanel = nullptr;
    QWidget *m_listPanel = nullptr;
    QVBoxLayout *m_resultsBody = nullptr;
    QVBoxLayout *m_listBody = nullptr;
    QScrollArea *m_resultsScroll = nullptr;

    QList<Product> m_results;
    qsizetype m_resultTilesShown = 0;
    bool m_searching = false;
    bool m_printing = false;
    bool m_searchAlone = false;
};

} // namespace norvale
