#pragma once

#include <QWidget>

#include <functional>

class QScrollArea;

namespace norvale {

class ManualAccountSource;
class ManualEmployeeSource;
class ManualShopSource;
class TavoControlPanel;

// Every control and view of the interface kit on one page, for developers and for checking the
// look in both themes at every screen width. Reachable only in the development flavour.
class KitGalleryScreen : public QWidget {
    Q_OBJECT
public:
    explicit KitGalleryScreen(std::function<void()> onToggleTheme = nullptr, QWidget *parent = nullptr);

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

    TavoControlPanel *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    ManualShopSource *m_shop = nullptr;
    ManualEmployeeSource *m_cashier = nullptr;
    ManualEmployeeSource *m_ownerRecord = nullptr;
    ManualAccountSource *m_account = nullptr;
};

} // namespace norvale
