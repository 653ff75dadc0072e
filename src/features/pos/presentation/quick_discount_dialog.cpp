#include "features/pos/presentation/quick_discount_dialog.h"

#include "core/providers/provider_container.h"

using namespace Qt::StringLiterals;

namespace norvale {

QuickDiscountDialog::QuickDiscountDialog(ProviderContainer &container, bool isCartLevel,
                                         std::function<void(std::optional<Discount>)> onApply,
                                         std::optional<double> linePrice, QWidget *parent)
    : QDialog(parent), m_container(container), m_isCartLevel(isCartLevel), m_onApply(std::move(onApply)),
      m_linePrice(linePrice)
{
}

QuickDiscountChoice QuickDiscountDialog::ask(QWidget *parent, ProviderContainer &container, bool isCartLevel,
                                             std::optional<double> linePrice)
{
    QuickDiscountChoice choice;
    QuickDiscountDialog dialog(
        container, isCartLevel,
        [&choice](std::optional<Discount> discount) {
            choice.kind = discount ? QuickDiscountChoice::Kind::applied : QuickDiscountChoice::Kind::removed;
            choice.discount = std::move(discount);
        },
        linePrice, parent);
    dialog.exec();
    return choice;
}

const QList<int> &QuickDiscountDialog::quickPercentages()
{
    static const QList<int> values{5, 10, 15, 20, 25, 50};
    return values;
}

const QStringList &QuickDiscountDialog::reasons()
{
    static const QStringList values{u"خصم العميل"_s, u"عرض ترويجي"_s, u"خصم الكمية"_s, u"أخرى"_s};
    return values;
}

std::optional<QString> QuickDiscountDialog::validate(const QString &, DiscountType, std::optional<double>)
{
    return std::nullopt;
}

QString QuickDiscountDialog::labelFor(double, DiscountType, const std::optional<QString> &reason)
{
    return reason.value_or(QString());
}

void QuickDiscountDialog::_applyDiscount() {}
void QuickDiscountDialog::_selectQuickPercentage(int) {}
void QuickDiscountDialog::removeDiscount() {}
void QuickDiscountDialog::setType(DiscountType type) { m_type = type; }
void QuickDiscountDialog::setReason(const QString &reason) { m_reason = reason; }
QPushButton *QuickDiscountDialog::chip(int) const { return nullptr; }
std::optional<int> QuickDiscountDialog::highlightedChip() const { return std::nullopt; }
void QuickDiscountDialog::refreshForType() {}
void QuickDiscountDialog::refreshChips() {}

} // namespace norvale
