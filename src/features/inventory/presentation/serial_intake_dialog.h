#pragma once

#include "shared/widgets/kit_dialog.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace norvale {

class Clock;
class SerialNumberRepository;

// Takes the serial numbers (IMEI and the like) of one product into stock: typed or pasted one a
// line or separated by commas, counted as they are read, and stored in one batch. Its result is
// how many were stored; a cancelled dialog has none.
class SerialIntakeDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إضافة أرقام تسلسلية (IMEI)");
    static inline const QString kFailed = QStringLiteral("تعذّر حفظ الأرقام — حاول مرّة ثانية");

    SerialIntakeDialog(QString productId, QString shopId, std::shared_ptr<SerialNumberRepository> serials,
                       Clock *clock = nullptr, QWidget *parent = nullptr);

    QPlainTextEdit *input() const { return m_input; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *countLabel() const { return m_count; }
    // The refusal or failure of the last save, empty after none.
    QLabel *errorLabel() const { return m_error; }
    bool isSaving() const { return m_saving; }
    // How many numbers were stored, once the dialog closed after a save.
    std::optional<int> savedCount() const { return m_saved; }

    // Keeps of a typed or pasted text only what a serial number is made of: Latin letters, the
    // digits (Arabic-Indic and Persian ones turned into 0 to 9 first), the hyphen, the line break,
    // the comma and the space.
    static QString filtered(const QString &text);

    void _save();

Q_SIGNALS:
    // After a save, with how many numbers were stored.
    void saved(int count);

private:
    void onTextChanged();

    QString m_productId;
    QString m_shopId;
    std::shared_ptr<SerialNumberRepository> m_serials;
    Clock &m_clock;
    QPlainTextEdit *m_input = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QStringList m_numbers;
    bool m_saving = false;
    bool m_filtering = false;
    std::optional<int> m_saved;
};

} // namespace norvale
