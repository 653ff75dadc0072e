/*
 * Asks for a new supplier's details and creates the supplier without blocking the window.
 * startCreation validates the name, trims the texts into a SupplierInput and starts a detached
 * coroutine, which derives a key from code, name and phone, gets an id for it from the directory
 * and reads the supplier back. Only a supplier that was read back is stored in m_supplier and
 * accepts the dialog; otherwise a message appears and the dialog stays open with its entries.
 * m_saving spans the whole run and keeps a second one from starting.
 */
#include "features/suppliers/presentation/create_supplier_dialog.h"

#include "core/base/async.h"
#include "features/suppliers/data/supplier_directory.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/utils/white_space.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/unified_text_field.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCreateSupplier, "norvale.widgets.createsupplier")

namespace norvale {

namespace {

UnifiedTextField *field(const QString &label, UnifiedTextFieldOptions options, QWidget *parent)
{
    return new UnifiedTextField(label, std::move(options), parent);
}

} // namespace

CreateSupplierDialog::CreateSupplierDialog(std::shared_ptr<SupplierDirectory> suppliers, QString shopId,
                                           const QString &initialName, QWidget *parent)
    : KitDialog(parent), m_suppliers(std::move(suppliers)), m_shopId(std::move(shopId))
{
    setWindowTitle(u"إنشاء مورد جديد"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(u"إنشاء مورد جديد"_s, this);
    title->setProperty("kitRole", u"dialogTitle"_s);
    column->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *form = new QWidget(scroll);
    auto *fields = new QVBoxLayout(form);
    fields->setSpacing(16);

    UnifiedTextFieldOptions name;
    name.inputAction = TextInputAction::next;
    // Trims with the same function startCreation uses, so a name that passes here cannot turn out
    // empty in the input.
    name.validator = [](const QString &text) -> std::optional<QString> {
        if (white_space::trim(text).isEmpty())
            return kNameRequired;
        return std::nullopt;
    };
    m_name = field(u"اسم المورد *"_s, name, form);
    UnifiedTextFieldOptions code;
    code.hint = u"كود فريد للمورد (اختياري)"_s;
    code.inputAction = TextInputAction::next;
    m_code = field(u"كود المورد"_s, code, form);
    UnifiedTextFieldOptions phone;
    phone.keyboardType = KeyboardType::phone;
    phone.inputAction = TextInputAction::next;
    m_phone = field(u"رقم الهاتف"_s, phone, form);
    UnifiedTextFieldOptions email;
    email.keyboardType = KeyboardType::email;
    email.inputAction = TextInputAction::next;
    m_email = field(u"البريد الإلكتروني"_s, email, form);
    UnifiedTextFieldOptions address;
    address.maxLines = 2;
    address.inputAction = TextInputAction::next;
    m_address = field(u"العنوان"_s, address, form);
    UnifiedTextFieldOptions notes;
    notes.maxLines = 3;
    notes.inputAction = TextInputAction::done;
    m_notes = field(u"ملاحظات"_s, notes, form);
    // This order is the order on screen. It differs from that of SupplierInput, where the phone
    // comes before the code.
    for (UnifiedTextField *f : {m_name, m_code, m_phone, m_email, m_address, m_notes})
        fields->addWidget(f);
    fields->addStretch();
    scroll->setWidget(form);
    column->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout();
    actions->addStretch();
    m_cancel = new QPushButton(u"إلغاء"_s, this);
    m_cancel->setProperty("kitVariant", u"textGrey"_s);
    m_cancel->setFlat(true);
    m_create = new QPushButton(u"إنشاء"_s, this);
    m_create->setDefault(true);
    // The spinner sits in a layout inside the button itself, in the place of the label; setSaving
    // therefore empties the text whenever it shows the spinner.
    auto *createRow = new QHBoxLayout(m_create);
    createRow->setContentsMargins(0, 0, 0, 0);
    m_spinner = new LoadingSpinner(m_create);
    m_spinner->setDiameter(20);
    m_spinner->setStrokeWidth(2);
    m_spinner->setColor(m_create->palette().color(QPalette::HighlightedText));
    m_spinner->hide();
    createRow->addWidget(m_spinner, 0, Qt::AlignCenter);
    actions->addWidget(m_cancel);
    actions->addWidget(m_create);
    column->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, &CreateSupplierDialog::startCreation);
    connect(m_notes, &UnifiedTextField::submitted, this, &CreateSupplierDialog::startCreation);

    m_name->setText(initialName);

    // Nine tenths of the window it opens over (of the screen without one).
    const QWidget *over = parent ? parent->window() : nullptr;
    const int width = over ? over->width() : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry().width() : 600);
    // Multiplying comes first because 9 / 10 in whole numbers is 0. A window 1005 wide gives 9045
    // / 10 = 904; with neither window nor screen, 600 gives 540.
    setMinimumWidth(width * 9 / 10);
}

// Flag, buttons, label and spinner change together here, so the guard in startCreation and what
// the user sees do not drift apart.
void CreateSupplierDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_create->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_create->setText(saving ? QString() : u"إنشاء"_s);
    m_spinner->setVisible(saving);
}

void CreateSupplierDialog::startCreation()
{
    // A second press while the first creation runs does nothing.
    if (m_saving)
        return;
    // Checked before the saving state is set, because a return after it would leave both buttons
    // disabled.
    if (!m_name->validate())
        return;
    setSaving(true);
    // The values are matched to the members by position: shop, name, phone, code, email, address,
    // notes. All are QString, so two swapped lines would still compile and store the wrong texts.
    const SupplierInput input{m_shopId,
                              white_space::trim(m_name->text()),
                              white_space::trim(m_phone->text()),
                              white_space::trim(m_code->text()),
                              white_space::trim(m_email->text()),
                              white_space::trim(m_address->text()),
                              white_space::trim(m_notes->text())};
    QPointer<CreateSupplierDialog> self(this);
    std::shared_ptr<SupplierDirectory> suppliers = m_suppliers;
    // The lambda captures nothing and gets all it needs as parameters. Parameters are copied into
    // the coroutine, while captures would live in the lambda object, a temporary that is gone
    // after this statement, before the awaits resume.
    startDetached(
        [](QPointer<CreateSupplierDialog> dialog, std::shared_ptr<SupplierDirectory> directory,
           SupplierInput in) -> QCoro::Task<void> {
            std::optional<Supplier> created;
            bool failed = false;
            try {
                const QString key = SupplierRepository::toCanonicalKey(in.code, in.name, in.phone);
                const QString id = co_await directory->ensureSupplierByKey(key, in);
                created = co_await directory->getSupplier(in.shopId, id);
                // An id that leads to no supplier counts as a failure too, even though nothing was
                // thrown.
                failed = !created;
            } catch (const std::exception &e) {
                qCWarning(lcCreateSupplier) << "supplier creation failed:" << e.what();
                failed = true;
            }
            // The dialog may have been destroyed during the awaits, and the QPointer is then null.
            // The directory is held by its own shared pointer, so the work itself does not depend
            // on the dialog.
            if (!dialog)
                co_return;
            dialog->setSaving(false);
            if (failed) {
                showSnackBar(dialog, kFailure, ToastKind::error);
            } else {
                // Stored before accept, so code that reacts to the dialog's acceptance already
                // finds the supplier.
                dialog->m_supplier = created;
                dialog->accept();
            }
        }(self, suppliers, input),
        u"supplier creation"_s);
}

} // namespace norvale
