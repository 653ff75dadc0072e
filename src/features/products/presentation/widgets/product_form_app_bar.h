#pragma once

#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace norvale {

class LoadingSpinner;
class SimpleCurrencySelector;

// The product form's top bar, 56 points high: green while a product is edited, blue while one is
// added; the title (with the product's name under it while editing), the cost currency, the
// delete button while editing and the save button, a white ring in its place while saving.
class ProductFormAppBar : public QFrame {
    Q_OBJECT
public:
    struct Inputs {
        bool editing = false;
        std::optional<QString> productName;
        bool loading = false;
        std::function<void()> onSave;
        std::function<void()> onDelete;
        QString costCurrency = QStringLiteral("IQD");
        std::function<void(const QString &)> onCurrencyChanged;
    };

    explicit ProductFormAppBar(Inputs inputs, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *nameLabel() const { return m_name; }
    QPushButton *saveButton() const { return m_save; }
    QToolButton *deleteButton() const { return m_delete; }
    QWidget *progressRing() const { return m_ring; }
    SimpleCurrencySelector *currencySelector() const { return m_currency; }

private:
    QLabel *m_title;
    QLabel *m_name = nullptr;
    QPushButton *m_save = nullptr;
    QToolButton *m_delete = nullptr;
    QWidget *m_ring = nullptr;
    SimpleCurrencySelector *m_currency;
};

} // namespace norvale
