#pragma once

#include "shared/widgets/kit_dialog.h"


#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace norvale {

// "تعديل الكمية": the line's new quantity. "حفظ" closes with a number above 0 that the stock
// snapshot (when the line has one) allows; any other text keeps the dialog open, a word or 0
// silently, a quantity above the stock with a message. Fractions are accepted.
class PosCartPanelQuantityDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kAboveStock = QStringLiteral("الكمية المطلوبة أكثر من المتوفر في المخزن");

    PosCartPanelQuantityDialog(const QString &displayQuantity, std::optional<int> stockSnapshot,
                               QWidget *parent = nullptr);

    // The quantity "حفظ" accepted; none before that and after "إلغاء".
    std::optional<double> quantity() const { return m_quantity; }

    QLineEdit *field() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    // Null when the line has no stock snapshot.
    QLabel *stockLabel() const { return m_stock; }

    // The text read as a real number above 0; none for anything else ("nan" and "inf" included).
    static std::optional<double> parse(const QString &text);

private:
    void save();

    std::optional<int> m_snapshot;
    std::optional<double> m_quantity;
    QLineEdit *m_field;
    QLabel *m_stock = nullptr;
    QPushButton *m_save;
    QPushButton *m_cancel;
};

} // namespace norvale
