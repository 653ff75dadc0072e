#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "features/pos/application/barcode_lookup_service.h"
#include "features/pos/presentation/widgets/pos_advanced_filters_panel.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCompleter;
class QLabel;
class QLineEdit;
class QStringListModel;
class QToolButton;

namespace norvale {

class ActiveFiltersCount;
class AutocompleteSuggestions;
class FrameTicker;
class PosAdvancedFiltersPanel;
class PosSearchQuery;
class PosShortcutBus;
class ProviderContainer;
struct PosShortcutEvent;
template<typename T>
class PosSelection;

// The strip at the top of the selling screen: one field for typed search, name suggestions and a
// keyboard-wedge scanner, beside the filter toggle (with the advanced filters under the bar), the
// grid/list toggle and, at 600 pixels and wider, the camera scan button. Every Enter is first
// tried as a barcode over the whole catalogue; a text no product carries stays as the search.
class PosSearchBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kQueryDelay{180};
    static constexpr std::chrono::milliseconds kSameCodeWindow{300};
    static constexpr std::chrono::milliseconds kRefocusDelay{50};
    static constexpr std::chrono::milliseconds kFiltersAnimation{300};
    static constexpr int kFiltersHeight = 280;
    static constexpr int kSuggestionsWidth = 300;
    static constexpr int kNarrowWidth = 600;
    static inline const QString kHint = QStringLiteral("بحث عن منتج أو مسح الباركود...");
    static inline const QString kAdded = QStringLiteral("تمت الإضافة للسلة");
    static inline const QString kStillLoading = QStringLiteral("المنتجات لا تزال تُحمَّل، أعد المسح");
    static inline const QString kScannerOnPhones =
        QStringLiteral("مسح الكاميرا مدعوم فقط على الهواتف. يرجى استخدام قارئ باركود خارجي.");

    struct Services {
        ProviderContainer *container = nullptr;
        // Whether the host shows its camera scanner, and the call that asks for the opposite.
        bool isScannerOpen = false;
        std::function<void(bool)> onScannerToggle;
        // Camera scanning is offered on phones only.
        bool phonePlatform = false;
        // Opens the variant dialog for a scanned product with variants; the dialog the selling
        // screen uses when none is given.
        std::function<QWidget *(QWidget *context, const Product &product, const QString &tier, const QString &shopId)>
            chooseVariant;
    };

    explicit PosSearchBar(Services services, QWidget *parent = nullptr);
    ~PosSearchBar() override;

    // The width of the screen the bar is on: the scan button and the view toggle's label follow it.
    void setScreenWidth(int width);
    void setScannerOpen(bool open) { m_services.isScannerOpen = open; }

    QLineEdit *field() const { return m_field; }
    QToolButton *filterButton() const { return m_filterButton; }
    // The count on the filter button; null while no filter is active.
    QLabel *filterBadge() const;
    QToolButton *viewToggle() const { return m_viewToggle; }
    // Null below 600 pixels.
    QToolButton *scanButton() const { return m_scanButton; }
    QWidget *filtersArea() const { return m_filtersArea; }
    // The panel inside the filters area while it is open; null otherwise.
    PosAdvancedFiltersPanel *filtersPanel() const { return m_panel; }
    bool filtersOpen() const { return m_filtersOpen; }
    // The names offered under the field now (empty: the list is closed).
    QStringList offeredSuggestions() const;
    QCompleter *completer() const { return m_completer; }

    // The only way the bar writes the search text: later (after 180 ms of no typing) unless
    // `immediate` or the text is empty.
    void _setSearchQuery(const QString &text, bool immediate = false);
    // The bar makes no sound: the scan cue is deliberately empty.
    void _playScanBeep();
    // Gives the focus back to the field 50 ms later, if the bar is still there.
    void _refocusForNextScan();
    // A scan the screen caught away from the field: submitted as if typed into it.
    void submitScan(const QString &code);

Q_SIGNALS:
    // The lookup of a submitted text has answered and the bar has acted on it; for the host's
    // measurements and tests. A code skipped by the same-code rule is not looked up and tells
    // nothing.
    void submitHandled(norvale::BarcodeLookupStatus status);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onSubmitted();
    QCoro::Task<void> lookUp(QString submitted, QString code, Timestamp submittedAt);
    void clearForNextScan();
    void syncField();
    void refreshSuggestions();
    void onShortcut(const PosShortcutEvent &event);
    void toggleFilters();
    void stepFiltersArea();
    void refreshBadge();
    void refreshViewToggle();
    void onScanPressed();
    void applyPalette();
    void refreshFilterIcon();
    QString shopId() const;

    Services m_services;
    ProviderContainer &m_container;
    Clock *m_clock;
    std::shared_ptr<PosSearchQuery> m_query;
    std::shared_ptr<AutocompleteSuggestions> m_suggestions;
    std::shared_ptr<ActiveFiltersCount> m_filterCount;
    std::shared_ptr<PosSelection<QString>> m_viewMode;
    std::shared_ptr<PosSelection<bool>> m_dark;
    std::shared_ptr<PosSelection<QString>> m_tier;
    std::shared_ptr<PosShortcutBus> m_bus;

    TimerHandle m_debounce;
    std::optional<QString> m_lastCode;
    Timestamp m_lastSubmittedAt;
    bool m_autofocusDone = false;
    bool m_filtersOpen = false;
    int m_screenWidth = 1024;

    QAction *m_searchIcon = nullptr;
    QLineEdit *m_field;
    QCompleter *m_completer;
    QStringListModel *m_offers;
    QToolButton *m_filterButton;
    QLabel *m_badge;
    QToolButton *m_viewToggle;
    QToolButton *m_scanButton = nullptr;
    QWidget *m_row;
    QWidget *m_filtersArea;
    QPointer<PosAdvancedFiltersPanel> m_panel;
    FrameTicker *m_filtersTicker;
    int m_filtersFrom = 0;
};

} // namespace norvale
