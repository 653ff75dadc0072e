#pragma once

#include <QComboBox>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace norvale {

// The warranty lengths a unit can be sold or stocked with: none, 3, 6, 12 or 24 months. It fills
// its width and draws no frame; a choice made by the user goes to the change action. A stored
// length outside those (18 months, say) shows as an entry of its own and is given back unchanged
// until the user picks another: showing it as no warranty would store none at the next save.
class WarrantyMonthsDropdown final : public QComboBox {
    Q_OBJECT
public:
    struct Entry {
        std::optional<int> months;
        QString label;
    };
    // In the order they are offered.
    static const QList<Entry> &entries();

    explicit WarrantyMonthsDropdown(std::optional<int> value = std::nullopt,
                                    std::function<void(std::optional<int>)> onChanged = {}, QWidget *parent = nullptr);

    std::optional<int> value() const;
    // A length the drop-down does not offer is shown as its own entry ("18 أشهر"), in order of
    // length; none, or a length below 1, as no warranty.
    void setValue(std::optional<int> months);
    // The label of a length the table does not hold.
    static QString otherLabel(int months);

private:
    std::function<void(std::optional<int>)> m_onChanged;
};

} // namespace norvale
