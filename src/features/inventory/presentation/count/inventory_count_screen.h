#pragma once

#include "shared/widgets/kit_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class Clock;
class CountLineDelegate;
class CountLineModel;
class CurrentEmployeeSource;
class CurrentShopSource;
class InventoryCountController;
class SignedInAccountSource;
class TavoControlPanel;

// Physical stock counts: the shop's counts, a new count from a snapshot of the stock, and the
// counting view, where each line's counted pieces are typed with its difference and a running
// summary, saved, completed (the differences go to stock) or cancelled. The count and its lines
// belong to the count controller; the screen holds only the search, the two filters and the text
// typed into each line's input.
class InventoryCountScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("جرد المخزون");
    static inline const QString kFeatureOff = QStringLiteral("جرد المخزون غير مفعّل لمتجرك");
    static inline const QString kSaved = QStringLiteral("تم حفظ التقدم");
    static inline const QString kCompleted = QStringLiteral("تم إنهاء الجرد بنجاح");
    static inline const QString kCompletionFailed = QStringLiteral("فشل إنهاء الجرد");
    static inline const QString kNoMatches = QStringLiteral("لا توجد منتجات مطابقة");

    struct Services {
        CurrentShopSource *shop = nullptr;
        CurrentEmployeeSource *employee = nullptr;
        SignedInAccountSource *account = nullptr;
        std::shared_ptr<InventoryCountController> controller;
        // Today's date for a new count's name; the application's clock when none.
        Clock *clock = nullptr;
        // The way out of the screen; no back button without it.
        std::function<void()> goBack;
    };

    // The page the drawer opens: the screen for owners and managers of shops that switched stock
    // counts on; the feature's notice under the title otherwise.
    static QWidget *page(Services services, QWidget *parent = nullptr);

    enum class View { loading, sessions, counting };
    static QString statusLabel(const QString &status);

    InventoryCountScreen(Services services, QWidget *parent = nullptr);
    ~InventoryCountScreen() override;

    View view() const;
    QString title() const;
    InventoryCountController *controller() const { return m_services.controller.get(); }
    QToolButton *saveButton() const { return m_saveButton; }
    QToolButton *menuButton() const { return m_menuButton; }
    QMenu *menu() const { return m_menu; }
    QPushButton *newCountButton() const { return m_newCount; }
    // The session cards, in the list's order, and the page shown without any.
    QList<QFrame *> sessionCards() const;
    QWidget *emptySessions() const { return m_emptySessions; }
    // The summary card while the open count has a summary; its six figures in the order
    // progress, counted, with differences, shortage, overage, net.
    QFrame *summaryCard() const { return m_summary; }
    QStringList summaryValues() const;
    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearButton() const { return m_clear; }
    QPushButton *uncountedChip() const { return m_uncounted; }
    QPushButton *varianceChip() const { return m_withVariance; }
    QListView *lineList() const { return m_lines; }
    CountLineModel *lineModel() const { return m_model; }
    QLabel *noMatches() const { return m_noMatches; }
    // Opens the counted input of the line at `row` as a tap does, and gives it.
    QLineEdit *openCountInput(int row);
    // The dialog open now, if any.
    KitDialog *openDialog() const { return m_dialog; }

    void _loadData();
    void _showNewSessionDialog();
    void _saveProgress();
    void _showCompleteDialog();
    void _showCancelDialog();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildAppBar();
    QWidget *buildSessionsPage();
    QWidget *buildCountingPage();
    QFrame *buildSessionCard(int index, QWidget *parent);
    void refresh();
    void rebuildSessions();
    void refreshCounting();
    void refilter();
    void refreshSummary();
    void placeNewCountButton();
    void countTyped(qsizetype line, const QString &text);
    void openSession(int index);
    void showError(const QString &fallback = {});
    std::optional<QString> shopId() const;
    QString currency() const;
    static QCoro::Task<void> startSession(QPointer<InventoryCountScreen> self, QString name);
    static QCoro::Task<void> completeSession(QPointer<InventoryCountScreen> self);

    Services m_services;
    bool m_loaded = false;
    bool m_completing = false;
    bool m_typing = false;
    bool m_onlyUncounted = false;
    bool m_onlyWithVariance = false;
    // The count whose inputs the model holds.
    QString m_inputsOf;
    // The session list as last built (ids and statuses), so an unchanged list is not rebuilt.
    QStringList m_shownSessions;
    // The filters the lines were last chosen with.
    QString m_filteredFor;

    TavoControlPanel *m_bar = nullptr;
    QToolButton *m_saveButton = nullptr;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;
    QPushButton *m_newCount = nullptr;
    QStackedWidget *m_pages = nullptr;
    QStackedWidget *m_sessionPages = nullptr;
    QWidget *m_emptySessions = nullptr;
    QScrollArea *m_sessionScroll = nullptr;
    QWidget *m_sessionHolder = nullptr;
    QVBoxLayout *m_sessionColumn = nullptr;
    QList<QFrame *> m_cards;
    QFrame *m_summary = nullptr;
    QList<QLabel *> m_summaryValues;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QPushButton *m_uncounted = nullptr;
    QPushButton *m_withVariance = nullptr;
    QStackedWidget *m_linePages = nullptr;
    QListView *m_lines = nullptr;
    CountLineModel *m_model = nullptr;
    CountLineDelegate *m_delegate = nullptr;
    QLabel *m_noMatches = nullptr;
    QPointer<KitDialog> m_dialog;
};

} // namespace norvale
