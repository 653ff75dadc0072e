#pragma once

#include "core/providers/provider_container.h"
#include "features/gold/domain/gold_prices.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace norvale {

class Clock;
class CurrentShopSource;
class FeatureGate;
class GoldCalculatorView;
class GoldPriceService;

// The shop's gold price board, for shops with the gold feature: the owner types the price of a gram
// of 24 karat and the other karats follow from it (or are typed by hand), saves the board, sees
// the last saved boards and prices a piece with the calculator. The board just saved is what the
// screen shows, at once and after the reload, until a later board reaches the cloud.
class GoldPriceScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("أسعار الذهب");
    static inline const QString kFeatureOff = QStringLiteral("هذه الميزة غير مفعّلة لمتجرك");
    static inline const QString kSaveLabel = QStringLiteral("حفظ الأسعار ✓");
    static inline const QString kSavingLabel = QStringLiteral("جاري الحفظ...");
    static inline const QString kEmptyPrice = QStringLiteral("اكتب السعر");
    static inline const QString kNotANumber = QStringLiteral("الرقم هذا ما يصلح");
    static inline const QString kSaved = QStringLiteral("✅ انحدّثت أسعار الذهب");
    static inline const QString kSaveFailed = QStringLiteral("⚠️ ما انحفظ — جرب مرة ثانية");
    static constexpr std::chrono::seconds kSavedMessageFor{4};

    // Reads the current shop, the gold price service and the clock from the container.
    explicit GoldPriceScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~GoldPriceScreen() override;

    FeatureGate *gate() const { return m_gate; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool autoDerive() const { return m_autoDerive; }
    const std::optional<GoldPrices> &currentBoard() const { return m_current; }
    const QList<GoldPriceHistory> &history() const { return m_history; }

    QLineEdit *priceField(int karat) const { return m_fields.value(karat); }
    QLabel *priceError() const { return m_error; }
    QCheckBox *autoSwitch() const { return m_autoSwitch; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *updatedChip() const { return m_chip; }
    QWidget *historySection() const { return m_historySection; }
    // The texts of each history row: the date, the 21-karat and the 24-karat price.
    QList<QStringList> historyRows() const;
    GoldCalculatorView *calculator() const { return m_calculator; }

    // The save button's run.
    void save();

private:
    QWidget *buildBoard();
    QWidget *buildPriceSection(QWidget *parent);
    void _onPrice24Changed();
    void setAutoDerive(bool on);
    // Empty when the 24-karat field holds a price, else the check's message.
    QString validatePrice24() const;
    void startLoading(bool showProgress);
    static QCoro::Task<void> load(QPointer<GoldPriceScreen> self, quint64 generation, QString shopId);
    void applyLoaded(const std::optional<GoldPrices> &board, const QList<GoldPriceHistory> &history);
    void writeFields(const GoldPrices &board);
    void showBoard();
    void setSaving(bool saving);

    std::shared_ptr<CurrentShopSource> m_shop;
    std::shared_ptr<GoldPriceService> m_service;
    std::shared_ptr<Clock> m_clock;
    FeatureGate *m_gate = nullptr;
    QStackedWidget *m_body = nullptr;
    QMap<int, QLineEdit *> m_fields;
    QLabel *m_error = nullptr;
    QCheckBox *m_autoSwitch = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_chip = nullptr;
    QWidget *m_historySection = nullptr;
    QVBoxLayout *m_historyRows = nullptr;
    GoldCalculatorView *m_calculator = nullptr;

    bool m_loading = true;
    bool m_saving = false;
    bool m_autoDerive = true;
    std::optional<QString> m_shopId;
    std::optional<GoldPrices> m_current;
    QList<GoldPriceHistory> m_history;
    // Bumped by every load and save: an answer of an earlier load is dropped.
    quint64 m_generation = 0;
};

} // namespace norvale
