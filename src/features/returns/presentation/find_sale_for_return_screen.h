/*
 * Declares the page that finds a sale for a return, with accessors to its widgets and state and
 * signals for the end of a search and the opening of a return page. The provider objects are held
 * by shared pointer and carry the data; the widget pointers are plain ones, set during
 * construction and left to Qt's parents to delete. The two enums record what is on screen, so a
 * caller can ask for the state without inspecting the stacked widgets.
 */
#pragma once

#include "core/providers/provider_container.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace norvale {

class ClientWatch;
class FeatureGate;
class FoundSaleForReturn;
class ReturnProcessingScreen;
class ReturnSalesListModel;
class ReturnsDate;
class ReturnsSalesList;
class SalesSearchQuery;

// Where a return starts: the sale the goods come from, picked from the sales of a range of Iraq
// days or found by its invoice number, opens the return page. Owners and managers only, and only
// while the shop has returns switched on.
class FindSaleForReturnScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("البحث عن فاتورة للإرجاع");
    static inline const QString kNotAllowedTitle = QStringLiteral("غير مصرح");
    static inline const QString kNotAllowedMessage = QStringLiteral("الإرجاع متاح للمالك أو المدير فقط — سجّل دخول مدير.");
    static inline const QString kFeatureOffTitle = QStringLiteral("هذه الميزة غير مفعّلة");
    static inline const QString kFeatureOffMessage = QStringLiteral("فعّل الميزة من الإعدادات → الميزات الإضافية");
    static inline const QString kNoSales = QStringLiteral("ما في فواتير ضمن الفلترة الحالية");
    static inline const QString kFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kStartReturn = QStringLiteral("بدء عملية الإرجاع لهذه الفاتورة");

    // Covers the role only: a feature that is switched off is shown by the gate inside the search
    // page.
    enum class Page { notAllowed, search };
    // Here empty also covers a filter that matches none of the loaded sales.
    enum class ListState { loading, failed, empty, list };

    // The container is kept by reference and used again in the destructor, so it must outlive the
    // page.
    explicit FindSaleForReturnScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~FindSaleForReturnScreen() override;

    Page page() const { return m_page; }
    FeatureGate *featureGate() const { return m_gate; }
    QDateEdit *startField() const { return m_startField; }
    QDateEdit *endField() const { return m_endField; }
    QLineEdit *filterField() const { return m_filter; }
    QListView *list() const { return m_list; }
    ReturnSalesListModel *model() const { return m_model; }
    ListState listState() const { return m_listState; }
    QLabel *listMessage() const { return m_listMessage; }
    QLineEdit *invoiceField() const { return m_invoice; }
    QPushButton *searchButton() const { return m_searchButton; }
    bool isSearching() const { return m_searching; }
    // The found sale's card; hidden while none is found.
    QFrame *foundCard() const { return m_card; }
    QLabel *foundClient() const { return m_cardClient; }
    QPushButton *startReturnButton() const { return m_startButton; }

    // The search by number; a second call while one runs does nothing.
    QCoro::Task<void> _findSale();
    // Pushes the return page of the sale.
    ReturnProcessingScreen *openProcessing(const Sale &sale);

Q_SIGNALS:
    // Comes for a hit, a miss, a failure and blank input alike; the outcome is read from the card.
    void searchFinished();
    // Emitted once the page has been pushed or shown.
    void processingOpened(ReturnProcessingScreen *page);

private:
    void refreshAccess();
    void showListState();
    void showFound();
    void showClient();
    QWidget *buildSearchPage();

    ProviderContainer &m_container;
    std::shared_ptr<ReturnsDate> m_start;
    std::shared_ptr<ReturnsDate> m_end;
    std::shared_ptr<SalesSearchQuery> m_query;
    std::shared_ptr<FoundSaleForReturn> m_found;
    // Null until the end of buildSearchPage(); showListState() must not run earlier.
    std::shared_ptr<ReturnsSalesList> m_sales;
    // Null while no sale is found or the found sale has no client.
    std::shared_ptr<ClientWatch> m_client;
    // True once the watch of the current client has signalled; it separates "loading" from "not
    // there".
    bool m_clientHeard = false;
    Page m_page = Page::notAllowed;
    ListState m_listState = ListState::loading;
    // True from the start of a search until its answer is handled; it keeps searches from
    // overlapping.
    bool m_searching = false;

    QStackedWidget *m_pages = nullptr;
    FeatureGate *m_gate = nullptr;
    QDateEdit *m_startField = nullptr;
    QDateEdit *m_endField = nullptr;
    QLineEdit *m_filter = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_listMessage = nullptr;
    ReturnSalesListModel *m_model = nullptr;
    QLineEdit *m_invoice = nullptr;
    QPushButton *m_searchButton = nullptr;
    QFrame *m_card = nullptr;
    QLabel *m_cardId = nullptr;
    QLabel *m_cardDate = nullptr;
    QLabel *m_cardTotal = nullptr;
    QLabel *m_cardClient = nullptr;
    QPushButton *m_startButton = nullptr;
};

} // namespace norvale
