#pragma once

#include "features/discounts/domain/discount.h"

#include "shared/widgets/kit_dialog.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace norvale {

class ProviderContainer;
class UnifiedTextField;

// What the cashier decided in the discount dialog.
struct QuickDiscountChoice {
    enum class Kind { cancelled, removed, applied };
    Kind kind = Kind::cancelled;
    std::optional<Discount> discount;  // set with `applied`
};

// The quick discount on the whole cart or on one line: a percentage (with quick chips) or a fixed
// amount, an optional reason, or taking the discount away. It only builds the Discount; the cart
// computes what it takes off. Given the line's unit price, a fixed amount above it is refused
// instead of quietly clamped by the cart.
class QuickDiscountDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kEmpty = QStringLiteral("اكتب قيمة الخصم");
    static inline const QString kNotANumber = QStringLiteral("الرقم هذا ما يصلح");
    static inline const QString kNotPositive = QStringLiteral("لازم يكون أكبر من صفر");
    static inline const QString kAbove100 = QStringLiteral("النسبة ما تجاوز 100%");
    static inline const QString kAbovePrice = QStringLiteral("الخصم أكبر من سعر المادة");
    static inline const QString kFailed = QStringLiteral("⚠️ قيمة غلط — جرب مرة ثانية");
    // The apply button's words; its check icon stands beside them.
    static inline const QString kApply = QStringLiteral("طبّق الخصم");

    // `onApply` receives the discount, or nothing when it is to be removed. `linePrice` is the
    // unit price of the line (in its own currency) a line discount may not exceed.
    QuickDiscountDialog(ProviderContainer &container, bool isCartLevel,
                        std::function<void(std::optional<Discount>)> onApply,
                        std::optional<double> linePrice = std::nullopt, QWidget *parent = nullptr);

    // Opens the dialog over the parent's window and answers once it has closed.
    static QuickDiscountChoice ask(QWidget *parent, ProviderContainer &container, bool isCartLevel,
                                   std::optional<double> linePrice = std::nullopt);

    static const QList<int> &quickPercentages();
    static const QStringList &reasons();
    // The value check, in its order; nothing when the text is accepted.
    static std::optional<QString> validate(const QString &text, DiscountType type, std::optional<double> linePrice);
    // The reason when there is one, else "خصم " with the value rounded half up and its unit.
    static QString labelFor(double value, DiscountType type, const std::optional<QString> &reason);

    void _applyDiscount();
    void _selectQuickPercentage(int n);
    void removeDiscount();

    DiscountType type() const { return m_type; }
    void setType(DiscountType type);
    std::optional<QString> reason() const { return m_reason; }
    void setReason(const QString &reason);

    QLabel *titleLabel() const { return m_title; }
    UnifiedTextField *valueField() const { return m_value; }
    QWidget *chipsRow() const { return m_chipsRow; }
    // The chip of a quick percentage, null for another number.
    QPushButton *chip(int n) const;
    // The chip highlighted now, none when the text is no quick percentage.
    std::optional<int> highlightedChip() const;
    QRadioButton *percentageChoice() const { return m_percentage; }
    QRadioButton *fixedChoice() const { return m_fixed; }
    QComboBox *reasonBox() const { return m_reasonBox; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *applyButton() const { return m_apply; }

private:
    void refreshForType();
    void refreshChips();

    ProviderContainer &m_container;
    bool m_isCartLevel;
    std::function<void(std::optional<Discount>)> m_onApply;
    std::optional<double> m_linePrice;
    DiscountType m_type = DiscountType::percentage;
    std::optional<QString> m_reason;

    QLabel *m_title = nullptr;
    QWidget *m_chipsRow = nullptr;
    QList<QPushButton *> m_chips;
    QRadioButton *m_percentage = nullptr;
    QRadioButton *m_fixed = nullptr;
    UnifiedTextField *m_value = nullptr;
    QLabel *m_unit = nullptr;
    QComboBox *m_reasonBox = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_apply = nullptr;
};

} // namespace norvale
