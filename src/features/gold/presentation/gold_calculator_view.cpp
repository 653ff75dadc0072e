/*
 * Builds a small form that multiplies a gram price by a typed weight. The price is not kept here:
 * each refresh calls the function given at construction with the chosen karat, parses the text it
 * returns and redraws the three result labels. Chip clicks and weight edits lead to refresh from
 * within, while a change in the price text has to be announced by the owner calling it.
 */
#include "features/gold/presentation/gold_calculator_view.h"

#include "features/gold/domain/gold_prices.h"
#include "features/gold/presentation/gold_number_text.h"
#include "shared/utils/number_text.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
const QString kChipStyle = u"QPushButton { padding:6px 16px; border:1px solid #D4AF37; border-radius:16px;"
                           " background:white; color:#5D4037; font-weight:bold; }"
                           " QPushButton:checked { background:#D4AF37; color:white; }"_s;
} // namespace

GoldCalculatorView::GoldCalculatorView(std::function<QString(int karat)> priceText, QWidget *parent)
    : QFrame(parent), m_priceText(std::move(priceText))
{
    setObjectName(u"goldCalculator"_s);
    // Bound to the object name because a bare rule would reach the children too and draw a box
    // round each label.
    setStyleSheet(u"#goldCalculator { background:white; border:1px solid #E0E0E0; border-radius:12px; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto *title = new QLabel(u"حاسبة سعر القطعة"_s, this);
    title->setStyleSheet(u"font-size:17px; font-weight:bold; color:#5D4037;"_s);
    column->addWidget(title);
    column->addWidget(new QLabel(u"اختر العيار:"_s, this));

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_chips = new QButtonGroup(this);
    m_chips->setExclusive(true);
    for (int karat : GoldPrices::kKarats) {
        auto *chip = new QPushButton(QString::number(karat), this);
        chip->setObjectName(u"karatChip"_s + QString::number(karat));
        chip->setCheckable(true);
        chip->setChecked(karat == m_karat);
        chip->setStyleSheet(kChipStyle);
        // The karat doubles as the button's id, so idClicked hands it straight to selectKarat and
        // button(karat) finds the chip again.
        m_chips->addButton(chip, karat);
        chips->addWidget(chip);
    }
    chips->addStretch();
    column->addLayout(chips);
    connect(m_chips, &QButtonGroup::idClicked, this, &GoldCalculatorView::selectKarat);

    auto *weightRow = new QHBoxLayout;
    m_weight = new QLineEdit(this);
    m_weight->setObjectName(u"goldWeightField"_s);
    m_weight->setPlaceholderText(u"الوزن بالغرام"_s);
    m_weight->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    weightRow->addWidget(new QLabel(u"الوزن بالغرام"_s, this));
    weightRow->addWidget(m_weight, 1);
    weightRow->addWidget(new QLabel(u"غرام"_s, this));
    column->addLayout(weightRow);
    connect(m_weight, &QLineEdit::textChanged, this, &GoldCalculatorView::refresh);

    auto *result = new QFrame(this);
    result->setObjectName(u"goldCalculatorResult"_s);
    result->setStyleSheet(u"#goldCalculatorResult { background:#FFF8E1; border-radius:8px; }"_s);
    auto *grid = new QGridLayout(result);
    grid->setContentsMargins(12, 10, 12, 10);
    m_perGram = new QLabel(result);
    m_weightShown = new QLabel(result);
    m_total = new QLabel(result);
    m_total->setStyleSheet(u"font-size:18px; font-weight:bold; color:#B8860B;"_s);
    grid->addWidget(new QLabel(u"سعر الغرام:"_s, result), 0, 0);
    grid->addWidget(m_perGram, 0, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(u"الوزن:"_s, result), 1, 0);
    grid->addWidget(m_weightShown, 1, 1, Qt::AlignLeft);
    auto *totalCaption = new QLabel(u"السعر الإجمالي:"_s, result);
    totalCaption->setStyleSheet(u"font-weight:bold;"_s);
    grid->addWidget(totalCaption, 2, 0);
    grid->addWidget(m_total, 2, 1, Qt::AlignLeft);
    column->addWidget(result);
    // The first draw comes last because refresh uses the weight field and the three labels made
    // above. It also calls m_priceText, which must be able to answer while this constructor runs.
    refresh();
}

void GoldCalculatorView::selectKarat(int karat)
{
    // A karat without a chip is ignored, so m_karat stays on one that can be shown. After a click
    // the chip is already checked; setChecked serves calls from code, and it does not emit
    // idClicked, so there is no loop.
    if (QAbstractButton *chip = m_chips->button(karat)) {
        m_karat = karat;
        chip->setChecked(true);
        refresh();
    }
}

QPushButton *GoldCalculatorView::karatChip(int karat) const
{
    return qobject_cast<QPushButton *>(m_chips->button(karat));
}

void GoldCalculatorView::refresh()
{
    // A missing function and empty or unreadable text count as 0, so a half-typed weight shows a
    // total of 0, not a stale one. With 80208 in the chosen karat's field and a weight of 2.5 the
    // total is 200520. The weight is rounded only for its label: 1.234 shows as 1.23 but is
    // multiplied in full.
    const double perGram = gold_text::parseNumber(m_priceText ? m_priceText(m_karat) : QString()).value_or(0);
    const double weight = gold_text::parseNumber(m_weight->text()).value_or(0);
    m_perGram->setText(gold_text::grouped(perGram) + u" د.ع"_s);
    m_weightShown->setText(number_text::fixed(weight, 2) + u" غرام"_s);
    m_total->setText(gold_text::grouped(perGram * weight) + u" د.ع"_s);
}

} // namespace norvale
