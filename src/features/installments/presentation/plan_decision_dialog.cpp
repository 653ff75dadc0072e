/*
 * Asks a yes-or-no question before a plan is cancelled or marked defaulted. Both static builders
 * go through the one private constructor, which lays out the title, the message and the two
 * buttons, and then set their own text. The caller receives the dialog unshown and reads the
 * answer from the QDialog result, accepted or rejected. The cancellation also listens to the
 * shared map of remaining amounts, so its text and confirm button follow that map while the dialog
 * exists.
 */
#include "features/installments/presentation/plan_decision_dialog.h"

#include "features/installments/application/installment_dashboard_providers.h"
#include "features/installments/presentation/installment_dashboard_views.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

PlanDecisionDialog::PlanDecisionDialog(const QString &title, const QString &confirm, const QString &icon,
                                       const QColor &color, QWidget *parent)
    : KitDialog(parent)
{
    setObjectName(u"planDecisionDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(14);
    m_title = installment_views::boldLabel(title, 17, this);
    column->addWidget(m_title);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_back = new QPushButton(u"تراجع"_s, this);
    m_confirm = new QPushButton(MaterialIcons::icon(icon, Qt::white, 18), confirm, this);
    // The colour is deepened first because the caption and icon on it are white. The grey disabled
    // look serves the cancellation, which locks this button until the amount is known.
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background:%1; color:white; padding:8px 14px;"
                                            " border-radius:8px; } QPushButton:disabled { background:#BDBDBD; }")
                                 .arg(deepenedForWhiteText(color).name()));
    m_back->setProperty("kitVariant", u"textGrey"_s);
    // QDialog makes its push buttons auto-default, so Enter could press one of them. Turning that
    // off on both keeps a stray Enter from answering the question.
    m_back->setAutoDefault(false);
    m_confirm->setAutoDefault(false);
    // Centred in the row: a row of fixed-height buttons is as tall as the lowest of them, which
    // would cut the taller one's text.
    actions->addWidget(m_back, 0, Qt::AlignVCenter);
    actions->addWidget(m_confirm, 0, Qt::AlignVCenter);
    column->addLayout(actions);
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    resize(420, 220);
}

QString PlanDecisionDialog::cancelText(std::optional<double> writtenOff)
{
    return u"سيتم إلغاء الخطة وإسقاط المبلغ المتبقي ("_s
           + (writtenOff ? installment_views::amount(*writtenOff) : u"…"_s) + u" د.ع) عن الزبون. هل أنت متأكد؟"_s;
}

PlanDecisionDialog *PlanDecisionDialog::cancelPlan(const InstallmentPlan &plan,
                                                   std::shared_ptr<EffectiveRemainingMap> effective, QWidget *parent)
{
    auto *dialog = new PlanDecisionDialog(u"إلغاء خطة التقسيط؟"_s, u"نعم، ألغي الخطة"_s, u"cancel"_s,
                                          QColor(0xD3, 0x2F, 0x2F), parent);
    dialog->m_effective = std::move(effective);
    // The service writes off what the client still owes on the plan, which is what is named here.
    const auto refresh = [dialog, plan] {
        const std::optional<double> owed = dialog->m_effective ? dialog->m_effective->remainingFor(plan) : std::nullopt;
        dialog->m_message->setText(cancelText(owed));
        // Runs at each change of the map, so the button locks again if the amount becomes unknown.
        // Without a map it stays locked and the question can only be declined.
        dialog->m_confirm->setEnabled(owed.has_value());
    };
    if (dialog->m_effective)
        connect(dialog->m_effective.get(), &EffectiveRemainingMap::changed, dialog, refresh);
    // The signal reports later changes; this call covers an amount that is known already.
    refresh();
    return dialog;
}

PlanDecisionDialog *PlanDecisionDialog::markDefaulted(QWidget *parent)
{
    // m_effective stays null here: the text names no amount, so the confirm button is enabled from
    // the start.
    auto *dialog = new PlanDecisionDialog(u"تعليم الخطة كمتعثرة؟"_s, u"علّمها متعثرة"_s, u"warning"_s,
                                          QColor(0xF5, 0x7C, 0x00), parent);
    dialog->m_message->setText(u"الخطة ستظهر كمتعثرة في التقارير، لكن المبلغ المتبقي يبقى على الزبون. استخدم "
                               "\"إلغاء الخطة\" إذا تريد إسقاط الدين."_s);
    return dialog;
}

} // namespace norvale
