/*
 * Lays out a chooser with a highlighted size-colour matrix option above three single-attribute
 * templates, and separately turns a chosen template into stored variants. A click closes the
 * dialog and then emits matrixRequested or templateChosen; the dialog itself writes nothing. A
 * handler of templateChosen can hand the template to the static applyTemplate, which needs no
 * dialog instance and so can run after this one has closed. The outcome comes back as a message
 * text with a failure flag.
 */
#include "features/products/presentation/widgets/variant_templates_dialog.h"

#include "features/products/application/product_variant_controller.h"
#include "shared/theme/material_icons.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

TemplatesDialog::TemplatesDialog(std::shared_ptr<ProductVariantController>, Product, QString, QWidget *parent)
    : KitDialog(u"قوالب سريعة"_s, parent)
{
    setObjectName(u"TemplatesDialog"_s);
    // Child widgets inherit the direction: the icon stands to the right of the title, and the
    // leading edge that holds the back button is the right one.
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(420);
    auto *column = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(u"auto_awesome"_s, QColor(0xFF7B1FA2u), 24, this));
    auto *title = new QLabel(u"قوالب سريعة"_s, this);
    title->setProperty("kitRole", u"dialogTitle"_s);
    title->setStyleSheet(u"font-weight: bold; font-size: 14pt;"_s);
    head->addWidget(title, 1);
    column->addLayout(head);

    QPushButton *matrix = _buildTemplateOption(u"مصفوفة المقاس/اللون"_s, u"مقاس × لون معاً — الأنسب للملابس"_s,
                                               u"grid_on"_s, true);
    column->addWidget(matrix);
    connect(matrix, &QPushButton::clicked, this, [this] {
        // Closing comes before the signal, so a handler that opens another dialog does not stack
        // it on this one.
        accept();
        Q_EMIT matrixRequested();
    });
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    const struct {
        QString title;
        QString subtitle;
        VariantTemplate variantTemplate;
    } templates[] = {
        {u"ملابس (مقاسات)"_s, u"مقاس فقط — للمقاس+اللون استخدم المصفوفة بالأعلى"_s, VariantTemplate::clothingSizes()},
        {u"ألوان"_s, u"لون فقط — للمقاس+اللون استخدم المصفوفة بالأعلى"_s, VariantTemplate::colors()},
        {u"صيدلية (جرعات)"_s, u"100mg, 250mg, 500mg"_s, VariantTemplate::medicineStrength()},
    };
    for (const auto &t : templates) {
        QPushButton *option = _buildTemplateOption(t.title, t.subtitle, u"chevron_left"_s, false);
        column->addWidget(option);
        // The click handler outlives the constructor, while `t` refers to an array that ends with
        // it, so the lambda needs its own copy.
        const VariantTemplate chosen = t.variantTemplate;
        connect(option, &QPushButton::clicked, this, [this, chosen] {
            accept();
            Q_EMIT templateChosen(chosen);
        });
    }
    auto *back = new QPushButton(u"ارجع"_s, this);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(back, 0, Qt::AlignLeading);
}

QPushButton *TemplatesDialog::_buildTemplateOption(const QString &title, const QString &subtitle, const QString &icon,
                                                   bool highlighted)
{
    auto *option = new QPushButton(MaterialIcons::icon(icon, QColor(0xFF1565C0u), 22),
                                   (highlighted ? u"★ "_s : QString()) + title + u"\n"_s + subtitle, this);
    option->setObjectName(u"templateOption"_s);
    option->setMinimumHeight(56);
    option->setStyleSheet(highlighted ? u"text-align: right; background: #E3F2FD; border: 1px solid #1565C0; border-radius: 10px; padding: 8px;"_s
                                      : u"text-align: right; border: 1px solid #E0E0E0; border-radius: 10px; padding: 8px;"_s);
    // options() returns the buttons in the order of these calls, so the matrix has to be built
    // before the templates to stay first.
    m_options.append(option);
    return option;
}

QCoro::Task<VariantBatchResultMessage> TemplatesDialog::applyTemplate(std::shared_ptr<ProductVariantController> controller,
                                                                      Product product, QString shopId,
                                                                      VariantTemplate variantTemplate)
{
    const QString productId = product.id.value_or(QString());
    // A product with no retail price passes 0 to the generator.
    const QList<ProductVariant> variants =
        variantTemplate.generateVariants(productId, shopId, product.pricesIqd.value(u"retail"_s, 0));
    const VariantBatchResult result = co_await controller->addVariants(productId, shopId, variants);
    // Failure is tested before the counts, so a failed batch is not reported as a success with 0
    // created.
    if (result.failed)
        co_return VariantBatchResultMessage{u"❌ ما انتأنشأت — جرب مرة ثانية"_s, true};
    const int created = result.createdCount();
    // With 4 variants created and 2 skipped the text names both numbers; with none skipped the
    // bracket is left out.
    if (result.skippedDuplicateCount > 0)
        co_return VariantBatchResultMessage{
            u"✅ انتأنشأ %1 متغير (تخطّي %2 مكرّر)"_s.arg(created).arg(result.skippedDuplicateCount), false};
    co_return VariantBatchResultMessage{u"✅ انتأنشأ %1 متغير"_s.arg(created), false};
}

} // namespace norvale
