#pragma once

#include "core/base/clock.h"
#include "features/inventory/domain/serial_number.h"
#include "features/pos/application/serial_checkout_guard.h"
#include "features/products/domain/product.h"

#include <QCoroTask>
#include "shared/widgets/kit_dialog.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace norvale {

class ProviderContainer;
class SerialEntryListModel;
class WarrantyMonthsDropdown;

// The serials of one cart line: the product's units in stock (of the line's variant when it has
// one) to scan, type or pick, up to the line's quantity, with the warranty given with the sale.
// It closes by itself 300 ms after the last unit needed is chosen; "تأكيد" closes with what is
// chosen so far, "ارجع", Escape and the window's close button with nothing.
class SerialEntryDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("اختر الأرقام التسلسلية");
    static inline const QString kNoneAvailable = QStringLiteral("ما في أرقام تسلسلية متاحة");
    static inline const QString kNoResults = QStringLiteral("لم يتم العثور على نتائج");
    static inline const QString kNotFound = QStringLiteral("لم يتم العثور على الرقم: ");
    static inline const QString kAlreadyChosen = QStringLiteral("هذا الرقم منتحدد بالفعل");
    static inline const QString kSeveralEndWith = QStringLiteral("أكثر من رقم ينتهي بـ %1، اختر من القائمة");
    static inline const QString kLoadFailed = QStringLiteral("تعذّر تحميل الأرقام التسلسلية: ");
    static inline const QString kComplete = QStringLiteral("✓ مكتمل");
    static constexpr std::chrono::milliseconds kAutoConfirmDelay{300};

    struct Services {
        // The product's units in stock, of the variant when one is given.
        std::function<QCoro::Task<QList<SerialNumber>>(QString productId, QString shopId, std::optional<QString> variantId)>
            loadSerials;
        // The clock of the automatic confirmation; the system's when none is given.
        Clock *clock = nullptr;

        // The shop's serial-number repository and the application's clock, from the container.
        static Services of(ProviderContainer &container);
    };

    SerialEntryDialog(Services services, Product product, QString shopId, int quantity,
                      std::optional<QString> variantId = std::nullopt, QWidget *parent = nullptr);
    ~SerialEntryDialog() override;

    // Chooses these units (by id, or by number for a unit without one) when they are offered: the
    // line's earlier choice, so a cashier adding a unit to a line scans only the new one.
    void setChosen(const QList<SerialNumber> &serials);
    // Leave these units out, by id or by number: other lines of the cart carry them. Typing one
    // of the numbers is refused as a number already chosen.
    void setExcludedIds(QSet<QString> ids);
    void setExcludedNumbers(QSet<QString> numbers);

    // What the dialog closed with: the chosen units with the warranty applied; none unless it
    // was confirmed.
    std::optional<QList<SerialNumber>> result() const { return m_result; }
    const QList<SerialNumber> &selectedSerials() const { return m_selectedSerials; }
    const QList<SerialNumber> &availableSerials() const { return m_availableSerials; }
    // The rows of the list as shown.
    QStringList shownNumbers() const;
    bool isLoading() const { return m_isLoading; }
    std::optional<int> warrantyMonths() const { return m_warrantyMonths; }

    QLineEdit *entryField() const { return m_entry; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *backButton() const { return m_back; }
    QLabel *badge() const { return m_badge; }
    WarrantyMonthsDropdown *warrantyDropdown() const { return m_warranty; }
    QListView *listView() const { return m_list; }
    // The chips' labels, in the order chosen.
    QStringList chipLabels() const;
    // The text in place of the list when it has no rows, empty while rows are shown or loading.
    QString emptyText() const;

    void done(int r) override;

private:
    void initState();
    QCoro::Task<void> _loadAvailableSerials();
    // Positions in the available serials of the rows to show.
    QList<int> _filteredSerials() const;
    void _onSerialSubmitted(const QString &text);
    // False when refused (the line is full, or the number is chosen already).
    bool _addSerial(const SerialNumber &serial);
    void _removeSerial(const SerialNumber &serial);
    static QString _formatSerial(const QString &text);
    void _confirm();

    QWidget *buildHeader(QWidget *card);
    QWidget *buildListArea(QWidget *card);
    void offerLoaded();
    void onEntryEdited(const QString &text);
    void rebuild();
    void rebuildList();
    void rebuildChips();
    void scheduleAutoConfirm();

    Services m_services;
    Clock *m_clock;
    Product m_product;
    QString m_shopId;
    int m_quantity;
    std::optional<QString> m_variantId;

    QList<SerialNumber> m_selectedSerials;
    QList<SerialNumber> m_availableSerials;
    QStringList m_loweredNumbers;  // the available numbers lower-cased, for the per-keystroke filter
    bool m_isLoading = true;
    bool m_loadFailed = false;
    QString m_searchQuery;
    std::optional<int> m_warrantyMonths;
    // Set when a submitted text ends several numbers and equals none: the list shows only those
    // until the next edit.
    std::optional<QList<int>> m_narrowedTo;

    std::optional<QList<SerialNumber>> m_loaded;
    QList<SerialNumber> m_preset;
    QSet<QString> m_excludedIds;
    QSet<QString> m_excludedNumbers;
    std::optional<QList<SerialNumber>> m_result;
    TimerHandle m_autoConfirm;

    QLabel *m_badge;
    WarrantyMonthsDropdown *m_warranty;
    QLineEdit *m_entry;
    QPushButton *m_add;
    QWidget *m_chosenBlock;
    QWidget *m_chips;
    QStackedWidget *m_listArea;
    QLabel *m_emptyText;
    QLabel *m_failureText;
    QListView *m_list;
    SerialEntryListModel *m_model;
    QPushButton *m_back;
    QPushButton *m_confirm;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Shows the serial entry dialog for one cart line over the context's window: the chosen units
// with the warranty applied, or none when the cashier goes back.
QCoro::Task<std::optional<QList<SerialNumber>>> showSerialEntryDialog(QWidget *context,
                                                                      SerialEntryDialog::Services services,
                                                                      SerialEntryRequest request);

// The serial check of the checkout, asking over `screen` while it is still shown; the units come
// from the shop's serial-number repository, the timing from the application's clock.
QCoro::Task<bool> ensureSerialsForCart(QWidget *screen, ProviderContainer &ref);

} // namespace norvale
