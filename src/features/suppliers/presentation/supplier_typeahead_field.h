#pragma once

#include "features/suppliers/domain/supplier.h"
#include "features/suppliers/presentation/create_supplier_dialog.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class CurrentShopSource;
class SupplierDirectory;

// What the supplier picker hands its owner.
struct SupplierResult {
    QString supplierId;  // empty when the supplier has none
    QString supplierName;
    friend bool operator==(const SupplierResult &, const SupplierResult &) = default;
};

// A clickable row of the picker's floating list.
class SupplierPickerRow : public QFrame {
    Q_OBJECT
public:
    SupplierPickerRow(const QString &icon, const QString &title, const QString &subtitle, const QColor &accent,
                      QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);

Q_SIGNALS:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_title;
    QString m_subtitle;
    bool m_current = false;
};

// A search-as-you-type field over the shop's suppliers, with a floating list under it while it
// has the focus, and a row that creates a supplier from the typed text.
class SupplierTypeaheadField : public QWidget {
    Q_OBJECT
public:
    static inline const QString kDefaultHint = QStringLiteral("ابحث عن مورد أو أنشئ جديد");
    static inline const QString kNoResults = QStringLiteral("ما في نتائج");
    static constexpr int kListMaxHeight = 200;

    struct Options {
        std::optional<QString> selectedSupplierId;
        std::function<void(const std::optional<SupplierResult> &)> onSupplierSelected;
        QString labelText;
        std::optional<QString> hintText;
        bool enabled = true;
        // The shop whose suppliers are searched and created; the current shop's when none.
        std::optional<QString> shopId;
    };

    SupplierTypeaheadField(std::shared_ptr<SupplierDirectory> suppliers, CurrentShopSource *shop, Options options,
                           QWidget *parent = nullptr);
    ~SupplierTypeaheadField() override;

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *clearButton() const { return m_clear; }
    const std::optional<Supplier> &selectedSupplier() const { return m_selected; }
    const QList<Supplier> &results() const { return m_results; }
    // The floating list while it is shown, else null.
    QFrame *floatingList() const { return m_list; }
    QList<SupplierPickerRow *> rows() const;
    // The create row while the list shows one, else null.
    SupplierPickerRow *createRow() const { return m_createRow; }
    // The dialog of a creation under way, else null.
    CreateSupplierDialog *openDialog() const { return m_dialog; }
    // The row the arrow keys stand on (Enter picks it), else null.
    SupplierPickerRow *currentRow() const;

    void search(const QString &query);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showList();
    void removeList();
    void rebuildList();
    void placeList();
    void onTextEdited(const QString &text);
    // Up, Down, Enter and Escape while the list is shown; true when the key was used.
    bool handleListKey(int key);
    void moveCurrent(int step);
    void choose(const Supplier &supplier);
    void createSupplier(const QString &name);
    void clearSelection();
    void setTextQuietly(const QString &text);
    void notify(const std::optional<SupplierResult> &result);
    std::optional<QString> searchShopId() const;
    void loadSelected(const QString &supplierId);

    std::shared_ptr<SupplierDirectory> m_suppliers;
    QPointer<CurrentShopSource> m_shop;
    Options m_options;
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QToolButton *m_clear = nullptr;
    QPointer<QFrame> m_list;
    QVBoxLayout *m_rows = nullptr;
    SupplierPickerRow *m_createRow = nullptr;
    int m_current = -1;  // index in rows(), -1 for none
    QPointer<CreateSupplierDialog> m_dialog;
    QList<Supplier> m_results;
    std::optional<Supplier> m_selected;
    quint64 m_searchNumber = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
