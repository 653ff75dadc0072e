/*
 * Builds the sheet with one plan's figures and, for a running plan, its three action buttons. The
 * constructor lays out labelled rows from a copy of the plan; each value label gets an object name
 * derived from its row's label, and that name is how a value is found again later. The remaining
 * amount starts as "…" and is rewritten from the shared map at each change. The sheet carries out
 * no action itself: a button closes it and emits a signal with the plan, leaving the work to
 * whoever is connected.
 */
#include "features/installments/presentation/plan_details_sheet.h"

#include "features/installments/application/installment_dashboard_providers.h"
#include "features/installments/presentation/installment_dashboard_views.h"
#include "shared/theme/material_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Decides whether the action buttons exist at all. A status added to the enum counts as closed
// until it is named here.
bool isRunning(InstallmentStatus status)
{
    return status == InstallmentStatus::active || status == InstallmentStatus::overdue;
}

// A filled button has a white icon and text on the colour; an outlined one uses the colour for
// icon, text and border.
QPushButton *actionButton(const QString &icon, const QString &label, const QColor &color, bool filled,
                          QWidget *parent)
{
    auto *button = new QPushButton(MaterialIcons::icon(icon, filled ? QColor(Qt::white) : color, 20), label, parent);
    button->setAutoDefault(false);
    button->setStyleSheet(filled ? QStringLiteral("background:%1; color:white; padding:10px; border-radius:8px;"
                                                  " font-weight:bold;")
                                       .arg(color.name())
                                 : QStringLiteral("color:%1; border:1px solid %1; padding:8px; border-radius:8px;")
                                       .arg(color.name()));
    return button;
}

} // namespace

PlanDetailsSheet::PlanDetailsSheet(const InstallmentPlan &plan, std::shared_ptr<EffectiveRemainingMap> effective,
                                   QWidget *context)
    : FormBottomSheet(context), m_plan(plan), m_effective(std::move(effective))
{
    setObjectName(u"planDetailsSheet"_s);
    setWindowTitle(plan.clientName);
    setLayoutDirection(Qt::RightToLeft);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(8);

    column->addWidget(installment_views::boldLabel(plan.clientName, 20, body));
    auto *products = new QLabel(plan.productNames.join(u"، "_s), body);
    products->setTextFormat(Qt::PlainText);
    products->setStyleSheet(u"color:#757575;"_s);
    products->setWordWrap(true);
    column->addWidget(products);

    const auto money = [](double value) { return installment_views::amount(value); };
    column->addWidget(_buildSummaryRow(u"المبلغ الإجمالي"_s, money(plan.totalAmount), false, body));
    column->addWidget(_buildSummaryRow(u"الدفعة المقدمة"_s, money(plan.downPayment), false, body));
    column->addWidget(_buildSummaryRow(u"المدفوع"_s, money(plan.paidAmount), false, body));
    column->addWidget(_buildSummaryRow(u"المتبقي"_s, u"…"_s, true, body));
    // The row builder returns the whole row, so its value label is fetched by object name. The
    // text here must equal the label of the row above: value(0) gives null when nothing matches,
    // and refreshRemaining() writes through the pointer unchecked.
    m_remaining = body->findChildren<QLabel *>(u"summaryValue_المتبقي"_s).value(0);
    auto *divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color:#E0E0E0;"_s);
    column->addWidget(divider);
    column->addWidget(_buildSummaryRow(u"عدد الأقساط"_s, QString::number(plan.numberOfInstallments), false, body));
    column->addWidget(_buildSummaryRow(u"قيمة القسط"_s, money(plan.installmentAmount) + u" د.ع"_s, false, body));
    column->addWidget(_buildSummaryRow(u"الأقساط المدفوعة"_s, QString::number(plan.paidInstallments), false, body));
    column->addWidget(_buildSummaryRow(u"الأقساط المتبقية"_s, QString::number(plan.remainingInstallments()), false, body));

    if (isRunning(plan.status)) {
        m_pay = actionButton(u"payment"_s, u"تسجيل دفعة"_s, QColor(0x38, 0x8E, 0x3C), true, body);
        column->addWidget(m_pay);
        auto *row = new QHBoxLayout;
        m_default = actionButton(u"warning"_s, u"علّمها متعثرة"_s, QColor(0xF5, 0x7C, 0x00), false, body);
        m_cancel = actionButton(u"cancel"_s, u"إلغاء الخطة"_s, QColor(0xD3, 0x2F, 0x2F), false, body);
        row->addWidget(m_default);
        row->addWidget(m_cancel);
        column->addLayout(row);
        // The sheet goes first, so the dialog opens over the dashboard alone.
        const auto closeThen = [this](void (PlanDetailsSheet::*request)(const InstallmentPlan &)) {
            // The member pointer picks which signal to send, so the three buttons share one
            // handler and one order of steps.
            return [this, request] {
                const InstallmentPlan shown = m_plan;
                // The sheet object has to survive close(), because the signal is emitted through
                // it on the next line.
                close();
                Q_EMIT(this->*request)(shown);
            };
        };
        connect(m_pay, &QPushButton::clicked, this, closeThen(&PlanDetailsSheet::recordPaymentRequested));
        connect(m_default, &QPushButton::clicked, this, closeThen(&PlanDetailsSheet::markDefaultedRequested));
        connect(m_cancel, &QPushButton::clicked, this, closeThen(&PlanDetailsSheet::cancelPlanRequested));
    }
    column->addStretch();
    scroll->setWidget(body);
    setContent(scroll);
    setDragHeights(SheetHeights{0.7, 0.5, 0.95});

    // Connected with the sheet as receiver, so the connection ends when the sheet is destroyed.
    if (m_effective)
        connect(m_effective.get(), &EffectiveRemainingMap::changed, this, &PlanDetailsSheet::refreshRemaining);
    // Has to come after the rows are built, since it writes to m_remaining. It also covers an
    // amount the map knows before any change is signalled.
    refreshRemaining();
}

QWidget *PlanDetailsSheet::_buildSummaryRow(const QString &label, const QString &value, bool highlight, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    auto *name = new QLabel(label, row);
    name->setStyleSheet(u"color:#616161;"_s);
    line->addWidget(name);
    auto *shown = new QLabel(value, row);
    // The label text doubles as the lookup key for summaryValue(), so it has to be unique among
    // the rows of a sheet.
    shown->setObjectName(u"summaryValue_"_s + label);
    shown->setTextFormat(Qt::PlainText);
    // The value gives way before the label does.
    shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Figures read left to right ("-1", not "1-"), at the row's far end.
    shown->setLayoutDirection(Qt::LeftToRight);
    // AlignAbsolute keeps "left" as the physical left, whatever the layout direction. In the
    // right-to-left row the label sits at the right and the figure ends up at the opposite edge.
    shown->setAlignment(Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute);
    // The ignored size policy would let the value shrink to nothing beside a long label; this
    // keeps 40 pixels for it.
    shown->setMinimumWidth(40);
    shown->setStyleSheet(highlight ? u"color:#2E7D32; font-weight:bold; font-size:18px;"_s
                                   : u"color:#212121; font-weight:bold;"_s);
    line->addWidget(shown, 1);
    return row;
}

// Reads the text as displayed, so the remaining row answers "…" until its amount is known, and the
// installment value comes with its currency suffix.
QString PlanDetailsSheet::summaryValue(const QString &label) const
{
    const QLabel *value = findChild<QLabel *>(u"summaryValue_"_s + label);
    return value ? value->text() : QString();
}

void PlanDetailsSheet::refreshRemaining()
{
    // A missing map and an unknown amount look the same to the user. The text can return to "…" if
    // the map stops knowing the amount.
    const std::optional<double> known = m_effective ? m_effective->remainingFor(m_plan) : std::nullopt;
    m_remaining->setText(known ? installment_views::amount(*known) : u"…"_s);
}

} // namespace norvale
