/*
 * Builds one form for both adding and editing a supplier; whether the constructor was given a
 * supplier decides which. save checks the fields, lays their texts over the original record and
 * starts the store coroutine, whose callback ends the saving state, shows a message and, on
 * success, closes through finishWith. Three flags hold this together: m_saving blocks a second
 * save and the back button during a write, m_closed limits the closing signals to one round, and
 * m_alive tells a running store that the screen is gone.
 */
#include "features/suppliers/presentation/add_edit_supplier_screen.h"

#include "features/suppliers/data/supplier_repository.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/input_validation_service.h"
#include "shared/utils/phone_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/unified_text_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QCoroTask>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSupplierForm, "norvale.suppliers.form")

namespace norvale {

namespace {

// Text of spaces alone counts as not filled in: "   " gives none, " Basra " gives "Basra".
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Turns the result round for the field's validator, where none means the text is accepted and a
// text is the error.
std::optional<QString> checkOf(const ValidationResult &result)
{
    return result.isValid ? std::nullopt : result.errorMessage;
}

// The parameters are taken by value because a coroutine keeps its own copies of them; references
// to the caller's locals would dangle once save returns at the first suspension. The outcome is
// reported only through done: a supplier with an empty error, or none with the error text.
QCoro::Task<void> store(std::shared_ptr<SupplierRepository> suppliers, QString shopId, Supplier supplier, bool editing,
                        std::shared_ptr<bool> alive, std::function<void(std::optional<Supplier>, QString error)> done)
{
    try {
        if (editing) {
            co_await suppliers->updateSupplier(shopId, supplier);
        } else {
            // The new id goes into the local copy, so the record handed to done can be found again
            // under it.
            const QString id = co_await suppliers->addSupplier(shopId, supplier);
            supplier.id = id;
        }
    } catch (const std::exception &e) {
        qCWarning(lcSupplierForm) << "the supplier could not be saved:" << e.what();
        // The failure is logged either way, but the callback belongs to the screen and is skipped
        // once that is destroyed.
        if (*alive)
            done(std::nullopt, QString::fromUtf8(e.what()));
        co_return;
    }
    // This stands outside the try block, so an exception thrown by the callback is not reported as
    // a failed save.
    if (*alive)
        done(supplier, QString());
}

} // namespace

AddEditSupplierScreen::AddEditSupplierScreen(Services services, std::optional<Supplier> supplier, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_supplier(std::move(supplier))
{
    setObjectName(u"AddEditSupplierScreen"_s);
    setProperty("navigatorBack", true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);

    auto *head = new QHBoxLayout;
    m_back = new QPushButton(MaterialIcons::icon(u"arrow_forward"_s, palette().text().color(), 22), QString(), this);
    m_back->setObjectName(u"supplierFormBack"_s);
    m_back->setToolTip(u"رجوع"_s);
    m_back->setAccessibleName(u"رجوع"_s);
    m_back->setFlat(true);
    connect(m_back, &QPushButton::clicked, this, &AddEditSupplierScreen::goBack);
    head->addWidget(m_back);
    auto *titles = new QVBoxLayout;
    auto *title = new QLabel(_isEditing() ? u"تعديل المورد"_s : u"إضافة مورد جديد"_s, this);
    title->setProperty("kitRole", u"sectionTitle"_s);
    titles->addWidget(title);
    auto *subtitle = new QLabel(_isEditing() ? u"قم بتحديث بيانات المورد"_s : u"أدخل بيانات المورد الجديد"_s, this);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    head->addLayout(titles, 1);
    layout->addLayout(head);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *form = new QWidget(scroll);
    auto *fields = new QVBoxLayout(form);
    // Room for the scroll bar beside the fields, so it never lies over their edge.
    fields->setContentsMargins(16, 0, 4, 0);

    UnifiedTextField::Options name;
    name.validator = [](const QString &text) {
        return checkOf(InputValidationService::validateText(text, u"اسم المورد"));
    };
    m_name = new UnifiedTextField(u"اسم المورد *"_s, name, form);
    fields->addWidget(m_name);

    auto *typeLabel = new QLabel(u"نوع المورد"_s, form);
    fields->addWidget(typeLabel);
    m_type = new QComboBox(form);
    m_type->setObjectName(u"supplierType"_s);
    // StrongFocus takes focus from Tab and from clicks but not from the mouse wheel, so scrolling
    // the form over the box does not move the focus to it.
    m_type->setFocusPolicy(Qt::StrongFocus);
    // Index 0 carries an invalid variant, which save reads back as no type. The real types follow
    // from index 1, so "importer", third in the list, sits at index 3.
    m_type->addItem(kNoType, QVariant());
    for (const auto &[value, label] : Supplier::supplierTypes())
        m_type->addItem(label, value);
    fields->addWidget(m_type);

    m_contact = new UnifiedTextField(u"الشخص المسؤول"_s, form);
    fields->addWidget(m_contact);
    UnifiedTextField::Options phone;
    phone.keyboardType = KeyboardType::phone;
    phone.validator = [](const QString &text) { return checkOf(InputValidationService::validatePhoneNumber(text)); };
    m_phone = new UnifiedTextField(u"رقم الهاتف *"_s, phone, form);
    fields->addWidget(m_phone);
    UnifiedTextField::Options email;
    email.keyboardType = KeyboardType::email;
    m_email = new UnifiedTextField(u"البريد الإلكتروني"_s, email, form);
    fields->addWidget(m_email);
    m_address = new UnifiedTextField(u"العنوان"_s, form);
    fields->addWidget(m_address);
    UnifiedTextField::Options notes;
    notes.maxLines = 3;
    notes.minLines = 3;
    notes.keyboardType = KeyboardType::multiline;
    m_notes = new UnifiedTextField(u"ملاحظات"_s, notes, form);
    fields->addWidget(m_notes);
    fields->addStretch();
    scroll->setWidget(form);
    layout->addWidget(scroll, 1);

    m_save = new QPushButton(MaterialIcons::icon(_isEditing() ? u"refresh"_s : u"save"_s, Qt::white, 20),
                             _isEditing() ? u"تحديث المورد"_s : u"حفظ المورد"_s, this);
    m_save->setObjectName(u"supplierSave"_s);
    m_save->setStyleSheet(u"QPushButton { background: #1565C0; color: white; border-radius: 8px; padding: 10px; }"_s);
    connect(m_save, &QPushButton::clicked, this, &AddEditSupplierScreen::save);
    layout->addWidget(m_save);

    if (m_supplier) {
        m_name->setText(m_supplier->name);
        m_contact->setText(m_supplier->contactPerson.value_or(QString()));
        m_phone->setText(m_supplier->phoneNumber.value_or(QString()));
        m_email->setText(m_supplier->email.value_or(QString()));
        m_address->setText(m_supplier->address.value_or(QString()));
        m_notes->setText(m_supplier->notes.value_or(QString()));
        // findData gives -1 for a stored type the list does not hold; the next line turns that
        // into index 0, since -1 would leave the box with nothing selected.
        const int type = m_supplier->supplierType ? m_type->findData(*m_supplier->supplierType) : 0;
        m_type->setCurrentIndex(type < 0 ? 0 : type);
    }
}

// A store that is still waiting shares this flag and reads it after its write, so the flag has to
// outlive the screen and be cleared here.
AddEditSupplierScreen::~AddEditSupplierScreen()
{
    *m_alive = false;
}

void AddEditSupplierScreen::save()
{
    if (m_saving || m_closed)
        return;
    // Both fields are validated before the decision, so one press checks both. Joined with && in
    // one condition, a bad name would skip the phone check.
    const bool nameOk = m_name->validate();
    const bool phoneOk = m_phone->validate();
    if (!nameOk || !phoneOk)
        return;
    // The shop is asked for at the moment of saving, not when the form opens. The function is
    // tested first because calling an empty std::function throws.
    const std::optional<QString> shopId = m_services.currentShopId ? m_services.currentShopId() : std::nullopt;
    if (!shopId || shopId->isEmpty() || !m_services.suppliers) {
        showMessage(kNoShop, true);
        return;
    }
    // Set only after the last early return: from here on, just the callback below switches it off
    // again, so a return in between would leave the buttons disabled.
    setSaving(true);

    // An edit starts from the original record, so what the form does not show, such as id,
    // currency, debts and dates, is carried along unchanged. An add starts from the defaults.
    Supplier supplier = m_supplier.value_or(Supplier{});
    supplier.name = m_name->text().trimmed();
    supplier.contactPerson = trimmedOrNone(m_contact->text());
    supplier.email = trimmedOrNone(m_email->text());
    supplier.address = trimmedOrNone(m_address->text());
    supplier.notes = trimmedOrNone(m_notes->text());
    // Unlike the other optional texts, a phone number without a result is kept as an empty string,
    // not as none.
    supplier.phoneNumber = PhoneUtils::canonicalOrTrimmed(m_phone->text()).value_or(QString());
    const QVariant type = m_type->currentData();
    supplier.supplierType = type.isValid() ? std::optional<QString>(type.toString()) : std::nullopt;
    if (!m_supplier)
        supplier.id.reset();

    QPointer<AddEditSupplierScreen> self(this);
    const bool editing = _isEditing();
    store(m_services.suppliers, *shopId, supplier, editing, m_alive,
          [self, editing](std::optional<Supplier> saved, QString error) {
              if (!self)
                  return;
              // The saving state ends before the outcome is looked at, so after a failure the form
              // is still open with its entries and can be saved again.
              self->setSaving(false);
              if (!saved) {
                  self->showMessage(kFailed + u'\n' + error, true);
                  return;
              }
              self->showMessage(editing ? kUpdated : kAdded, false);
              self->finishWith(saved, editing);
          });
}

// Closing during a write would set m_closed, and finishWith would then drop the supplierSaved
// signal when the write succeeds.
void AddEditSupplierScreen::goBack()
{
    if (m_saving)
        return;
    finishWith(std::nullopt, false);
}

void AddEditSupplierScreen::finishWith(std::optional<Supplier> saved, bool edited)
{
    // One close only: a second back press, or back during the close after a save, is ignored.
    if (m_closed)
        return;
    // Set before the signals go out, so a slot that calls goBack in response does not start a
    // second close. supplierSaved comes first, so listeners have the record before they are asked
    // to close the screen.
    m_closed = true;
    if (saved)
        Q_EMIT supplierSaved(*saved, edited);
    Q_EMIT closeRequested();
}

void AddEditSupplierScreen::setSaving(bool on)
{
    m_saving = on;
    m_back->setEnabled(!on);
    LoadingSpinner::showOnButton(*m_save, on,
                                 MaterialIcons::icon(_isEditing() ? u"refresh"_s : u"save"_s, Qt::white, 20));
}

// The text is also kept for lastMessage(), where it stays until the next message replaces it.
void AddEditSupplierScreen::showMessage(const QString &message, bool error)
{
    m_lastMessage = message;
    showSnackBar(this, message, error ? ToastKind::error : ToastKind::success, std::chrono::seconds(4));
}

} // namespace norvale
