#pragma once

#include "shared/widgets/kit_dialog.h"

#include <QList>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace norvale {

// What the owner asked for in the apply-discount dialog: no percentage means removal.
struct ProductDiscountRequest {
    std::optional<double> percentage;
    std::optional<QString> reason;
    bool onlineOnly = false;
};

// The apply-discount dialog, right to left, new at each opening: the removal box, the percentage
// (digits with at most two decimals) with its quick chips, the reason and the online-only box. Its
// main button hands a valid request to `onApply` (which closes the dialog); a percentage outside
// (0, 100] shows "اكتب نسبة خصم صحيحة (1-100)" and the dialog stays open.
class ProductDiscountDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kInvalidPercentage = QStringLiteral("اكتب نسبة خصم صحيحة (1-100)");
    static inline const QList<double> kQuickPercentages{10, 20, 25, 30, 50};

    ProductDiscountDialog(int selectedCount, std::function<void(const ProductDiscountRequest &)> onApply,
                          QWidget *snackBarContext, QWidget *parent = nullptr);

    QCheckBox *removeBox() const { return m_remove; }
    QLineEdit *percentageField() const { return m_percentage; }
    QLineEdit *reasonField() const { return m_reason; }
    QCheckBox *onlineOnlyBox() const { return m_onlineOnly; }
    QPushButton *mainButton() const { return m_main; }
    QPushButton *backButton() const { return m_back; }
    const QList<QPushButton *> &chips() const { return m_chips; }
    // The chip shown highlighted: the one whose decimal text equals the field's; none otherwise.
    QPushButton *highlightedChip() const;

    void submit();

private:
    void refresh();

    std::function<void(const ProductDiscountRequest &)> m_onApply;
    QWidget *m_snackBarContext;
    QCheckBox *m_remove = nullptr;
    QLabel *m_removeLine = nullptr;
    QWidget *m_inputs = nullptr;
    QLineEdit *m_percentage = nullptr;
    QLineEdit *m_reason = nullptr;
    QCheckBox *m_onlineOnly = nullptr;
    QPushButton *m_main = nullptr;
    QPushButton *m_back = nullptr;
    QList<QPushButton *> m_chips;
};

} // namespace norvale
