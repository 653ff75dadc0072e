#pragma once

#include "features/products/domain/product.h"
#include "shared/widgets/kit_dialog.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace norvale {

class ProductVariantController;

// Picks sizes and colours and creates one variant for every pair, with one opening stock and one
// price adjustment, as a single batch.
class SizeColorMatrixDialog : public KitDialog {
    Q_OBJECT
public:
    static const QStringList &presetSizes();
    static const QStringList &paletteNames();

    SizeColorMatrixDialog(std::shared_ptr<ProductVariantController> controller, Product product, QString shopId,
                          QWidget *parent = nullptr);
    ~SizeColorMatrixDialog() override;

    const QStringList &selectedSizes() const { return m_sizes; }
    const QStringList &selectedColours() const { return m_colours; }
    bool numbersMode() const { return m_numbers; }
    void setNumbersMode(bool numbers);
    void toggleSize(const QString &size);
    void toggleColour(const QString &colour);
    void addCustomSize(const QString &text);
    void addCustomColour(const QString &text);
    void selectAllSizes();
    void clearSizes();

    QLineEdit *stockField() const { return m_stock; }
    QLineEdit *adjustmentField() const { return m_adjustment; }
    QPushButton *createButton() const { return m_create; }
    QWidget *preview() const { return m_preview; }
    QString previewText() const;
    // The size chips offered in the current mode.
    QStringList sizeChips() const;
    // The number created, once the dialog closed after creating.
    std::optional<int> result() const { return m_result; }
    const QString &lastMessage() const { return m_lastMessage; }

    void _createVariants();

Q_SIGNALS:
    void created(int count);

private:
    void rebuildSizes();
    void rebuildColours();
    void _buildPreview();
    QCoro::Task<void> create();

    std::shared_ptr<ProductVariantController> m_controller;
    Product m_product;
    QString m_shopId;
    QStringList m_sizes;
    QStringList m_colours;
    bool m_numbers = false;
    bool m_running = false;
    QWidget *m_sizeBox = nullptr;
    QWidget *m_colourBox = nullptr;
    QWidget *m_preview = nullptr;
    QLabel *m_previewLabel = nullptr;
    QLineEdit *m_customSize = nullptr;
    QLineEdit *m_customColour = nullptr;
    QLineEdit *m_stock = nullptr;
    QLineEdit *m_adjustment = nullptr;
    QPushButton *m_create = nullptr;
    std::optional<int> m_result;
    QString m_lastMessage;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Opens the matrix over `parent`; `done` hears the number created, or none when it closed
// without creating.
SizeColorMatrixDialog *showSizeColorMatrixDialog(QWidget *parent, std::shared_ptr<ProductVariantController> controller,
                                                 const Product &product, const QString &shopId,
                                                 std::function<void(std::optional<int>)> done = {});

} // namespace norvale
