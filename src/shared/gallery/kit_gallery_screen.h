#pragma once

#include <QWidget>

#include <QString>

#include <functional>
#include <optional>

class QScrollArea;

namespace norvale {

class CurrentShopSource;
class ManualAccountSource;
class ManualEmployeeSource;
class ManualShopSource;
class TavoControlPanel;

// The features' pickers as the gallery shows them, handed in by the composition root: the kit
// itself knows no feature. A picker left empty is left out of the page.
struct KitGallerySamples {
    // The product picker over a few sample products.
    std::function<QWidget *(QWidget *parent)> productPicker;
    // The supplier picker over a few sample suppliers of `shop`; it calls `onChosen` with the
    // chosen supplier's name, or with nothing when the choice is cleared.
    std::function<QWidget *(CurrentShopSource *shop, std::function<void(const std::optional<QString> &name)> onChosen,
                            QWidget *parent)>
        supplierPicker;
};

// Every control and view of the interface kit on one page, for developers and for checking the
// look in both themes at every screen width. Reachable only in the development flavour.
class KitGalleryScreen : public QWidget {
    Q_OBJECT
public:
    explicit KitGalleryScreen(std::function<void()> onToggleTheme = nullptr, KitGallerySamples samples = {},
                              QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    QScrollArea *scrollArea() const { return m_scroll; }
    TavoControlPanel *header() const { return m_header; }

private:
    QWidget *colorsAndTextSection();
    QWidget *buttonsSection();
    QWidget *fieldsSection();
    QWidget *supplierPickerSection();
    QWidget *headerFamilySection();
    QWidget *statesSection();
    QWidget *gatesSection();
    QWidget *dialogsSection();

    KitGallerySamples m_samples;
    TavoControlPanel *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    ManualShopSource *m_shop = nullptr;
    ManualEmployeeSource *m_cashier = nullptr;
    ManualEmployeeSource *m_ownerRecord = nullptr;
    ManualAccountSource *m_account = nullptr;
};

} // namespace norvale
