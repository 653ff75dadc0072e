#pragma once

#include "shared/widgets/kit_dialog.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace norvale {

class CurrentShopSource;
class ExchangeRateController;
class ExchangeRevaluationService;
class LoadingSpinner;
class ProductRepository;
class ProviderContainer;

// The owner sets the shop's dollar rate: the current rate, the new one typed, and on save the
// rate stored, the dollar-bought stock re-valued at it and, when products carry margins, the
// proposed prices shown. It answers true once the rate is saved (whatever the re-valuation gave),
// false through "ارجع", and no answer when the owner taps beside it while it is idle.
//
// While a save runs the dialog can't be dismissed (Escape and a tap beside it do nothing), so a
// saved rate is always followed by its re-valuation; the re-valuation also runs to its end if
// the dialog's window goes away meanwhile.
class UpdateExchangeRateDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("سعر الدولار");
    static inline const QString kEmpty = QStringLiteral("اكتب سعر الدولار");
    static inline const QString kInvalid = QStringLiteral("الرقم هذا ما يصلح");
    static inline const QString kSaved = QStringLiteral("✅ انحدّث سعر الصرف");
    static inline const QString kRevaluationFailed = QStringLiteral("⚠️ فشل إعادة التقييم: ");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    // The dialog's result when it closed without an answer.
    static constexpr int kNoAnswer = 2;

    struct Services {
        QPointer<ExchangeRateController> controller;
        QPointer<CurrentShopSource> shop;
        std::shared_ptr<ExchangeRevaluationService> revaluation;
        // Writes the prices the owner picks among the proposals.
        std::shared_ptr<ProductRepository> products;

        // As the application assembles them from its container.
        static Services fromContainer(ProviderContainer &container);
    };

    UpdateExchangeRateDialog(Services services, QWidget *parent);
    ~UpdateExchangeRateDialog() override;

    // Opens the dialog over `parent` and answers when it closes: true (saved), false ("ارجع") or
    // none (a tap beside it).
    static QCoro::Task<std::optional<bool>> ask(Services services, QWidget *parent);

    std::optional<bool> answer() const;
    bool isBusy() const { return m_busy; }

    QLineEdit *input() const { return m_input; }
    QLabel *currentLine() const { return m_current; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *backButton() const { return m_back; }
    // The shade over the window behind the dialog; a press on it is the tap beside the dialog.
    QWidget *barrier() const { return m_barrier; }

    // The tap beside the dialog: closes it without an answer, unless a save runs.
    void tapOutside();
    // The save: validates, stores the rate, re-values the stock and reports; does nothing while
    // one runs.
    void save();

    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static QCoro::Task<void> runSave(QPointer<UpdateExchangeRateDialog> self, Services services, double newRate,
                                     QPointer<QWidget> host);
    void showControllerState();
    void setBusy(bool busy);
    // The validation message of the typed text; empty when it reads as a rate above 0.
    QString validate() const;

    Services m_services;
    QLabel *m_current;
    QLineEdit *m_input;
    QLabel *m_error;
    QPushButton *m_back;
    QPushButton *m_save;
    LoadingSpinner *m_spinner;
    QPointer<QWidget> m_barrier;
    bool m_busy = false;
};

} // namespace norvale
