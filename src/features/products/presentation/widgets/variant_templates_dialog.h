#pragma once

#include "features/products/application/variant_template.h"
#include "features/products/domain/product.h"
#include "shared/widgets/kit_dialog.h"

#include <QCoroTask>

#include <memory>

class QPushButton;

namespace norvale {

class ProductVariantController;

// What a template run shows: the text and whether it failed.
struct VariantBatchResultMessage {
    QString text;
    bool failed = false;
};

// "قوالب سريعة": the size-colour matrix and three one-attribute templates for a product.
class TemplatesDialog : public KitDialog {
    Q_OBJECT
public:
    TemplatesDialog(std::shared_ptr<ProductVariantController> controller, Product product, QString shopId,
                    QWidget *parent = nullptr);

    // The options in order: the matrix first, then the templates.
    QList<QPushButton *> options() const { return m_options; }

    // A template's variants go through the batch, so the combinations the product has are
    // skipped and counted, never added twice. The message goes to `over`.
    static QCoro::Task<VariantBatchResultMessage> applyTemplate(std::shared_ptr<ProductVariantController> controller,
                                                                Product product, QString shopId,
                                                                VariantTemplate variantTemplate);

Q_SIGNALS:
    void matrixRequested();
    void templateChosen(VariantTemplate variantTemplate);

private:
    QPushButton *_buildTemplateOption(const QString &title, const QString &subtitle, const QString &icon,
                                      bool highlighted);

    QList<QPushButton *> m_options;
};

} // namespace norvale
