#include "features/inventory/presentation/warranty_months_dropdown.h"

#include <QSizePolicy>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Marks the entry of a stored length the table does not offer.
constexpr int kOtherRole = Qt::UserRole + 1;

} // namespace

const QList<WarrantyMonthsDropdown::Entry> &WarrantyMonthsDropdown::entries()
{
    static const QList<Entry> table = {
        {std::nullopt, u"بلا ضمان"_s},
        {3, u"3 أشهر"_s},
        {6, u"6 أشهر"_s},
        {12, u"سنة (12 شهر)"_s},
        {24, u"سنتان (24 شهر)"_s},
    };
    return table;
}

WarrantyMonthsDropdown::WarrantyMonthsDropdown(std::optional<int> value,
                                               std::function<void(std::optional<int>)> onChanged, QWidget *parent)
    : QComboBox(parent), m_onChanged(std::move(onChanged))
{
    setObjectName(u"warranty_months_dropdown"_s);
    setFrame(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const Entry &entry : entries())
        addItem(entry.label, entry.months ? QVariant(*entry.months) : QVariant());
    setValue(value);
    // Only the user's choice is announced: setValue is the owner telling the drop-down what it holds.
    connect(this, &QComboBox::activated, this, [this](int) {
        if (m_onChanged)
            m_onChanged(this->value());
    });
}

std::optional<int> WarrantyMonthsDropdown::value() const
{
    const QVariant data = currentData();
    if (!data.isValid())
        return std::nullopt;
    return data.toInt();
}

QString WarrantyMonthsDropdown::otherLabel(int months)
{
    return QString::number(months) + u" أشهر"_s;
}

void WarrantyMonthsDropdown::setValue(std::optional<int> months)
{
    // One length of its own at most: the one the owner gave last.
    for (int i = count() - 1; i >= 0; --i) {
        if (itemData(i, kOtherRole).toBool())
            removeItem(i);
    }
    if (!months || *months < 1) {
        setCurrentIndex(0);
        return;
    }
    int index = findData(*months);
    if (index < 0) {
        index = count();
        for (int i = 1; i < count(); ++i) {
            if (itemData(i).toInt() > *months) {
                index = i;
                break;
            }
        }
        insertItem(index, otherLabel(*months), *months);
        setItemData(index, true, kOtherRole);
    }
    setCurrentIndex(index);
}

} // namespace norvale
