#pragma once

#include "features/settings/application/exchange_revaluation_service.h"
#include "shared/widgets/kit_dialog.h"

#include <QCoroTask>
#include <QList>

#include <memory>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace norvale {

class LoadingSpinner;
class ProductRepository;

// The prices proposed after a rate change: the change of the rate, one row per product with its
// three tiers before and after, and the owner's pick of the products to change. Applying sets
// the suggested tiers in each picked product's dinar prices and keeps every other entry ("cost"
// among them); only the dinar prices are written. A product deleted since is skipped and not
// counted. Answers true once applied, false when cancelled or closed.
class PricingSuggestionsDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("مقترحات أسعار جديدة");
    static inline const QString kUnchanged = QStringLiteral("بدون تغيير");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    // The tiers shown, in order, with their labels.
    static const QList<std::pair<QString, QString>> &tiers();

    PricingSuggestionsDialog(QString shopId, QList<PricingSuggestion> suggestions, double newRate, double oldRate,
                             std::shared_ptr<ProductRepository> products, QWidget *parent);

    // One row's parts, for the tests and the screenshots.
    struct Row {
        QFrame *frame = nullptr;
        QCheckBox *check = nullptr;
        QToolButton *expand = nullptr;
        QWidget *details = nullptr;
        // Per tier: the current price, the suggested one (or kUnchanged) and the chip.
        QList<QLabel *> current;
        QList<QLabel *> suggested;
        QList<QLabel *> chips;
    };

    QCheckBox *selectAllBox() const { return m_selectAll; }
    QLabel *selectedCountLabel() const { return m_selectedCount; }
    QLabel *rateChangeLabel() const { return m_rateChange; }
    QFrame *rateCard() const { return m_rateCard; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *cancelButton() const { return m_cancel; }
    QToolButton *headerCloseButton() const { return m_headerClose; }
    const Row &row(int index) const { return m_rows.at(index); }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    int selectedCount() const;
    bool isApplying() const { return m_applying; }

    // Writes the picked products' prices; does nothing while an apply runs.
    void apply();

    // The change as the card and the chips write it: "+11.5%", "-3.3%", "+0.0%".
    static QString changeText(double change, bool rise);

protected:
    void place() override;

private:
    static QCoro::Task<void> runApply(QPointer<PricingSuggestionsDialog> self, QString shopId,
                                      QList<PricingSuggestion> picked, std::shared_ptr<ProductRepository> products,
                                      QPointer<QWidget> host);
    QWidget *buildRow(const PricingSuggestion &suggestion, QWidget *parent);
    void setSelected(int index, bool selected);
    void setAllSelected(bool selected);
    void refreshCounts();
    void setApplying(bool applying);

    QString m_shopId;
    QList<PricingSuggestion> m_suggestions;
    std::shared_ptr<ProductRepository> m_products;
    QList<bool> m_selected;
    QList<Row> m_rows;
    QFrame *m_rateCard = nullptr;
    QLabel *m_rateChange = nullptr;
    QCheckBox *m_selectAll = nullptr;
    QLabel *m_selectedCount = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_apply = nullptr;
    QToolButton *m_headerClose = nullptr;
    LoadingSpinner *m_spinner = nullptr;
    bool m_applying = false;
};

// Shows the dialog over `context` (a tap beside it does not close it) and answers when it
// closes: true after an apply, false when cancelled or closed; none when `context` is gone.
QCoro::Task<std::optional<bool>> showPricingSuggestionsDialog(QWidget *context, QString shopId,
                                                              QList<PricingSuggestion> suggestions, double newRate,
                                                              double oldRate,
                                                              std::shared_ptr<ProductRepository> products);

} // namespace norvale
