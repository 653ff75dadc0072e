/*
 * Shows and saves the form for adding or editing one client, either as a navigator page or in a
 * full-screen dialog. The constructor builds the cards and seeds them from the given client. Edits
 * to the name and type feed the preview straight away, while the other inputs are read when the
 * form is saved. _submit validates, settles the shop, looks for a duplicate name, builds the
 * record and hands it to the controller. Saving and going back both end in closeWith, which
 * reports the result once through finished and then closes the host.
 */
#include "features/clients/presentation/add_edit_client_screen.h"

#include "core/base/app_error.h"
#include "core/routing/navigator.h"
#include "features/clients/application/client_controller.h"
#include "features/clients/data/client_repository.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/utils/input_validation_service.h"
#include "shared/utils/json_double_parser.h"
#include "shared/utils/number_text.h"
#include "shared/utils/phone_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/kit_dialog.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/validated_text_field.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

// Save failures and a skipped duplicate check are logged under this category, since the toasts
// give the user only a general text.
Q_LOGGING_CATEGORY(lcClientForm, "norvale.clients.form")

namespace {

constexpr std::chrono::milliseconds kToastDuration{4000};

// How one client type is drawn: the type box and the preview both take their mark, label and
// colour from here, so the two match.
struct TypeLook {
    ClientType type;
    QString mark;
    QString label;
    QColor colour;
};

// The order here is also the row order of the type box, whose change handler uses the row number
// as an index into this list. The list is built on the first call and lives until the program
// ends, so references into it stay valid.
const QList<TypeLook> &typeLooks()
{
    // Deep enough that the type's name, written in its colour on white, reads at 4.5:1.
    static const QList<TypeLook> looks{
        {ClientType::normal, u"🛒"_s, u"عادي"_s, QColor(0xFF1976D2u)},
        {ClientType::vip, u"⭐"_s, u"مميز"_s, QColor(0xFF7B1FA2u)},
        {ClientType::wholesale, u"📦"_s, u"جملة"_s, QColor(0xFF2E7D32u)},
    };
    return looks;
}

// Searches the list by type. A type without an entry gets the first one, normal, so callers need
// no check for a missing look.
const TypeLook &lookOf(ClientType type)
{
    for (const TypeLook &look : typeLooks()) {
        if (look.type == type)
            return look;
    }
    return typeLooks().front();
}

// A titled white card of the form.
QFrame *card(QWidget *parent, const QString &title, QVBoxLayout *&column)
{
    auto *frame = new QFrame(parent);
    // The name ties the style rule to this frame. A rule without the selector would also give its
    // border and background to the labels and inputs inside.
    frame->setObjectName(u"clientFormCard"_s);
    frame->setStyleSheet(u"#clientFormCard { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"_s);
    column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // The preview card passes an empty title and adds its own centred heading instead.
    if (!title.isEmpty()) {
        auto *heading = new QLabel(title, frame);
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
        column->addWidget(heading);
    }
    return frame;
}

QLabel *helpText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(u"color: #757575;"_s);
    return label;
}

// Turns optional input into a stored value: " 0770 " becomes "0770", while an empty text or one of
// spaces only becomes none.
std::optional<QString> noneWhenBlank(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

AddEditClientScreen::Services AddEditClientScreen::Services::from(ProviderContainer &container)
{
    std::shared_ptr<ClientRepository> repository = container.read(clientRepositoryProvider);
    std::shared_ptr<CurrentShopSource> shop = container.read(currentShopSourceProvider);
    Services services;
    services.shop = shop.get();
    // The callback holds its own shared reference to the repository, which therefore lives as long
    // as any copy of the callback does.
    services.getClients = [repository](const QString &shopId) { return repository->getClients(shopId); };
    services.controller = container.read(clientControllerProvider);
    return services;
}

// Order matters here: the name and type are set before the cards are built, the header before the
// save button, and the preview is filled once its labels exist.
AddEditClientScreen::AddEditClientScreen(Services services, std::optional<Client> client,
                                         std::optional<double> initialDebt, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_client(std::move(client))
{
    // The checkout's unpaid part becomes the client's debt when the sale completes, so it is not
    // also booked here as an opening debt; the value stays accepted for the callers that pass it.
    Q_UNUSED(initialDebt)
    if (m_client) {
        // Set before the cards are built, because the type box picks its starting row from
        // _selectedClientType and the first refreshPreview reads both values.
        _nameController = m_client->name;
        _selectedClientType = m_client->clientType;
    }

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 12, 8);
    m_back = new QToolButton(header);
    m_back->setText(u"→"_s);
    m_back->setToolTip(u"رجوع"_s);
    // The navigator offers no second back button over this page.
    m_back->setProperty("navigatorBack", true);
    m_title = new QLabel(isEditing() ? u"تعديل بيانات الزبون"_s : u"إضافة زبون جديد"_s, header);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    m_title->setFont(titleFont);
    m_saveIcon = new QToolButton(header);
    m_saveIcon->setText(u"💾"_s);
    m_saveIcon->setToolTip(u"حفظ"_s);
    m_saveIconSpinner = new LoadingSpinner(header);
    m_saveIconSpinner->setDiameter(20);
    m_saveIconSpinner->hide();
    headerRow->addWidget(m_back);
    headerRow->addWidget(m_title, 1);
    headerRow->addWidget(m_saveIconSpinner);
    headerRow->addWidget(m_saveIcon);
    page->addWidget(header);

    auto *scroll = new QScrollArea(this);
    // Lets the body follow the width of the viewport, so the cards stretch with the window and
    // scroll only when they don't fit.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(_buildClientPreviewCard());
    column->addWidget(_buildBasicInfoCard());
    column->addWidget(_buildContactInfoCard());
    column->addWidget(_buildFinancialInfoCard());
    column->addWidget(_buildNotesCard());
    column->addWidget(_buildSaveButton());
    // Takes up spare height on a tall window, so the cards keep their own height at the top.
    column->addStretch(1);
    scroll->setWidget(body);
    page->addWidget(scroll, 1);

    // Going back reports finished without a client, which tells the caller that nothing was saved.
    connect(m_back, &QToolButton::clicked, this, [this] { closeWith(std::nullopt); });
    connect(m_saveIcon, &QToolButton::clicked, this, &AddEditClientScreen::_submit);
    // The type box's starting row was chosen before its handler was connected, so the preview
    // needs this first fill.
    refreshPreview();
}

// Creates the preview labels without content; refreshPreview fills and colours them, at first and
// after each change of name or type.
QWidget *AddEditClientScreen::_buildClientPreviewCard()
{
    QVBoxLayout *column = nullptr;
    QFrame *frame = card(this, QString(), column);
    auto *heading = new QLabel(u"معاينة الزبون"_s, frame);
    heading->setAlignment(Qt::AlignCenter);
    m_previewAvatar = new QLabel(frame);
    m_previewAvatar->setFixedSize(64, 64);
    m_previewAvatar->setAlignment(Qt::AlignCenter);
    m_previewName = new QLabel(frame);
    m_previewName->setAlignment(Qt::AlignCenter);
    QFont bold = m_previewName->font();
    bold.setBold(true);
    m_previewName->setFont(bold);
    m_previewChip = new QLabel(frame);
    m_previewChip->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    column->addWidget(m_previewAvatar, 0, Qt::AlignHCenter);
    column->addWidget(m_previewName);
    column->addWidget(m_previewChip, 0, Qt::AlignHCenter);
    return frame;
}

// Builds the two inputs that drive the preview. Their handlers keep the current values in
// _nameController and _selectedClientType, and _submit saves from those two members rather than
// from the widgets.
QWidget *AddEditClientScreen::_buildBasicInfoCard()
{
    QVBoxLayout *column = nullptr;
    QFrame *frame = card(this, u"البيانات الأساسية"_s, column);
    m_nameField = new ValidatedTextField(kNameLabel, ValidationType::text, m_client ? m_client->name : QString(), frame);
    m_nameField->lineEdit()->setPlaceholderText(u"أدخل "_s + kNameLabel);
    connect(m_nameField, &ValidatedTextField::validValueChanged, this, [this](const QString &name) {
        _nameController = name;
        refreshPreview();
    });
    column->addWidget(m_nameField);

    column->addWidget(new QLabel(u"نوع الزبون"_s, frame));
    m_typeBox = new QComboBox(frame);
    for (const TypeLook &look : typeLooks()) {
        m_typeBox->addItem(look.mark + u' ' + look.label, QVariant::fromValue(static_cast<int>(look.type)));
        // The row just added is the last one, count() - 1; its text takes the colour of its type.
        m_typeBox->setItemData(m_typeBox->count() - 1, look.colour, Qt::ForegroundRole);
    }
    // Selects the starting type before the handler is connected, so this doesn't count as a change
    // made by the user.
    for (int i = 0; i < typeLooks().size(); ++i) {
        if (typeLooks()[i].type == _selectedClientType)
            m_typeBox->setCurrentIndex(i);
    }
    connect(m_typeBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Qt reports -1 when the box has no current row; that must not be used as an index into
        // the list.
        if (index < 0)
            return;
        _selectedClientType = typeLooks()[index].type;
        refreshPreview();
    });
    column->addWidget(m_typeBox);
    return frame;
}

// Stacks a label, an input and a hidden error line in one holder and adds it as a single form row.
// The input is returned for the caller to keep, and its error line is reached through m_errors.
QLineEdit *AddEditClientScreen::addCheckedField(QFormLayout *form, QWidget *parent, const QString &label)
{
    auto *holder = new QWidget(parent);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *edit = new QLineEdit(holder);
    auto *error = new QLabel(holder);
    error->setStyleSheet(u"color: #D32F2F;"_s);
    error->setWordWrap(true);
    error->hide();
    column->addWidget(new QLabel(label, holder));
    column->addWidget(edit);
    column->addWidget(error);
    form->addRow(holder);
    // validateForm writes its messages through this entry and errorOf reads them back, so an input
    // missing from the map cannot be checked.
    m_errors.insert(edit, error);
    return edit;
}

// Builds the optional contact inputs. When editing, a value the client doesn't have is shown as an
// empty input.
QWidget *AddEditClientScreen::_buildContactInfoCard()
{
    QVBoxLayout *column = nullptr;
    QFrame *frame = card(this, u"معلومات الاتصال"_s, column);
    auto *form = new QFormLayout();
    column->addLayout(form);
    _phoneController = addCheckedField(form, frame, u"رقم الهاتف (اختياري)"_s);
    _phoneController->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    _phone2Controller = addCheckedField(form, frame, u"رقم هاتف إضافي (اختياري)"_s);
    _phone2Controller->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    _addressController = addCheckedField(form, frame, u"العنوان (اختياري)"_s);
    _emailController = addCheckedField(form, frame, u"البريد الإلكتروني (اختياري)"_s);
    _emailController->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    if (m_client) {
        _phoneController->setText(m_client->phoneNumber.value_or(QString()));
        _phone2Controller->setText(m_client->phone2.value_or(QString()));
        _addressController->setText(m_client->address.value_or(QString()));
        _emailController->setText(m_client->email.value_or(QString()));
    }
    return frame;
}

QWidget *AddEditClientScreen::_buildFinancialInfoCard()
{
    QVBoxLayout *column = nullptr;
    QFrame *frame = card(this, u"المعلومات المالية"_s, column);
    auto *form = new QFormLayout();
    column->addLayout(form);
    _initialDebtController = addCheckedField(form, frame, u"الرصيد السابق (د.ع)"_s);
    _initialDebtController->setPlaceholderText(u"0"_s);
    _initialDebtController->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A new client starts at "0", which _submit reads as no opening debt. An edit starts from the
    // stored opening amount, not from the current balance.
    _initialDebtController->setText(m_client ? number_text::shortest(m_client->initialDebtInPrimaryCurrency)
                                             : u"0"_s);
    form->addRow(helpText(u"أدخل الرصيد السابق للزبون (إذا كان له دين سابق)"_s, frame));

    form->addRow(new QLabel(u"تفاصيل الرصيد السابق (اختياري)"_s, frame));
    _openingDetailsController = new QPlainTextEdit(frame);
    _openingDetailsController->setPlaceholderText(u"مثال: دين سابق عن أجهزة — مروحة ×2 = 10,000 | مكيف ×1 = 15,000"_s);
    // Room for two lines of text plus 16 pixels for frame and margins: with a line spacing of 20
    // the box is 56 high. Longer details scroll inside it.
    _openingDetailsController->setFixedHeight(_openingDetailsController->fontMetrics().lineSpacing() * 2 + 16);
    if (m_client)
        _openingDetailsController->setPlainText(m_client->openingBalanceDetails.value_or(QString()));
    form->addRow(_openingDetailsController);
    form->addRow(helpText(u"سيظهر هذا السطر كبند رصيد سابق أول في كشف الحساب."_s, frame));

    auto *note = new QLabel(u"يمكنك تعيين رصيد سابق مع تفاصيله. سيظهر الرصيد كبند رصيد سابق في كشف الحساب."_s, frame);
    note->setWordWrap(true);
    note->setStyleSheet(u"background: #E3F2FD; border-radius: 8px; padding: 8px; color: #1565C0;"_s);
    column->addWidget(note);
    return frame;
}

QWidget *AddEditClientScreen::_buildNotesCard()
{
    QVBoxLayout *column = nullptr;
    QFrame *frame = card(this, u"ملاحظات إضافية"_s, column);
    column->addWidget(new QLabel(u"ملاحظات (اختياري)"_s, frame));
    _notesController = new QPlainTextEdit(frame);
    // Three lines plus the same 16 pixels, so 76 high with a line spacing of 20.
    _notesController->setFixedHeight(_notesController->fontMetrics().lineSpacing() * 3 + 16);
    if (m_client)
        _notesController->setPlainText(m_client->notes.value_or(QString()));
    column->addWidget(_notesController);
    return frame;
}

// Its caption comes from setSaving(false), which also touches the header's save icon and spinner.
// Those must exist by now, so the header has to be built before this button.
QWidget *AddEditClientScreen::_buildSaveButton()
{
    m_saveButton = new QPushButton(this);
    m_saveButton->setMinimumHeight(48);
    m_saveButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_saveButton, &QPushButton::clicked, this, &AddEditClientScreen::_submit);
    setSaving(false);
    return m_saveButton;
}

// Redraws the preview from _nameController and _selectedClientType. With no name it shows the
// field's label in its place; the avatar takes the first character in upper case, so "ali" gives
// "A".
void AddEditClientScreen::refreshPreview()
{
    const TypeLook &look = lookOf(_selectedClientType);
    const QString shown = _nameController.isEmpty() ? kNameLabel : _nameController;
    m_previewName->setText(shown);
    m_previewAvatar->setText(shown.left(1).toUpper());
    // Both colours go into one arg call, filling %1 and %2 together. The second is the type's
    // colour darkened by a factor of 1.3, which makes the gradient.
    m_previewAvatar->setStyleSheet(
        u"background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); color: white;"
        " border-radius: 16px; font-size: 24px; font-weight: bold;"_s.arg(look.colour.name(), look.colour.darker(130).name()));
    m_previewChip->setText(look.mark + u' ' + look.label);
    // %1 stands twice in the text, and the single arg call fills both, so the text and the border
    // share one colour.
    m_previewChip->setStyleSheet(u"color: %1; border: 1px solid %1; border-radius: 12px; padding: 2px 10px;"_s.arg(
        look.colour.name()));
}

// Switches both save buttons together: while saving they are disabled and the spinner replaces the
// header icon. _submit also checks _isSaving, so a second call during a save does nothing.
void AddEditClientScreen::setSaving(bool saving)
{
    _isSaving = saving;
    m_saveButton->setEnabled(!saving);
    m_saveIcon->setEnabled(!saving);
    m_saveIcon->setVisible(!saving);
    m_saveIconSpinner->setVisible(saving);
    if (saving)
        m_saveButton->setText(u"⏳ جاري الحفظ..."_s);
    else
        m_saveButton->setText(isEditing() ? u"💾 حفظ التعديلات"_s : u"💾 إضافة الزبون"_s);
}

// Gives the message now shown under a field, or an empty string when there is none or the field
// isn't in m_errors. It asks isHidden, the label's own state, because isVisible would also be
// false while the whole screen isn't on show.
QString AddEditClientScreen::errorOf(const QLineEdit *field) const
{
    const QLabel *label = m_errors.value(field);
    return label && !label->isHidden() ? label->text() : QString();
}

// Runs through all the checked fields without stopping at the first error, so the user sees every
// message at once. Returns true only when none of them failed.
bool AddEditClientScreen::validateForm()
{
    bool valid = true;
    // Shows or clears one field's message. A failure makes valid false, and a later field that
    // passes cannot set it back to true. The input must come from addCheckedField, because its
    // label is used without a null check.
    auto check = [&](QLineEdit *edit, const std::optional<QString> &message) {
        QLabel *label = m_errors.value(edit);
        label->setText(message.value_or(QString()));
        label->setVisible(message.has_value());
        valid = valid && !message;
    };
    // Turns a result into an optional message. An invalid result without a text becomes an empty
    // message rather than none, so it still blocks the save.
    auto messageOf = [](const ValidationResult &r) {
        return r.isValid ? std::nullopt : std::optional<QString>(r.errorMessage.value_or(QString()));
    };

    // The shared field lets an untouched empty name pass; the form refuses it itself.
    if (m_nameField->validate())
        valid = false;
    else if (m_nameField->text().trimmed().isEmpty()) {
        // Marking the field as touched comes first, so that the second validate no longer lets the
        // empty name pass and shows its error.
        m_nameField->markTouched();
        m_nameField->validate();
        valid = false;
    }
    check(_phoneController, messageOf(InputValidationService::validatePhoneNumber(_phoneController->text())));
    // A blank second phone is accepted without asking the validator; the first phone is passed to
    // it even when blank.
    check(_phone2Controller, _phone2Controller->text().trimmed().isEmpty()
                                 ? std::nullopt
                                 : messageOf(InputValidationService::validatePhoneNumber(_phone2Controller->text())));
    check(_emailController, messageOf(InputValidationService::validateEmail(_emailController->text())));
    // An empty amount skips the price check; _submit falls back to 0 when it can read no number.
    check(_initialDebtController, _initialDebtController->text().isEmpty()
                                      ? std::nullopt
                                      : messageOf(InputValidationService::validatePrice(_initialDebtController->text())));
    return valid;
}

// Compares names trimmed and without regard to case, so " Ali " and "ali" count as the same. The
// client being edited is skipped by its id, otherwise saving it under its old name would be
// refused. Without an edited id, every client is compared.
bool AddEditClientScreen::isNameTaken(const QList<Client> &clients, const QString &name,
                                      const std::optional<QString> &editedId)
{
    const QString wanted = name.trimmed();
    for (const Client &other : clients) {
        if (editedId && other.id == editedId)
            continue;
        if (other.name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Validates and saves, then closes the form if that worked. Once setSaving(true) has run, every
// way out must reset it: the early returns do so themselves, and a caught failure falls through to
// the reset at the end, leaving the form open for another try.
void AddEditClientScreen::_submit()
{
    // m_closed stops a late click from saving again after the form has already reported its
    // result.
    if (_isSaving || m_closed)
        return;
    if (!validateForm())
        return;
    setSaving(true);
    AppToast *toast = AppToast::of(this);

    // Stays empty unless the controller call went through; only a filled value closes the form.
    std::optional<Client> saved;
    try {
        const QString name = _nameController.trimmed();
        QString shopId = m_client ? m_client->shopId : QString();
        // A client keeps the shop it was stored with. The current shop is used for a new client,
        // or for a record without a shop id.
        if (shopId.isEmpty())
            shopId = currentShopId(m_services.shop).value_or(QString());
        if (shopId.isEmpty()) {
            toast->show(kNoShop, ToastKind::error, kToastDuration);
            setSaving(false);
            return;
        }

        // Has its own handler so that an unreadable client list only skips the duplicate check;
        // the save itself goes on.
        try {
            if (isNameTaken(m_services.getClients(shopId), name, m_client ? m_client->id : std::nullopt)) {
                toast->show(kDuplicateName, ToastKind::error, kToastDuration);
                setSaving(false);
                return;
            }
        } catch (const std::exception &e) {
            qCWarning(lcClientForm) << "client list unreadable, saving without the duplicate check:" << e.what();
            toast->show(kFailed, ToastKind::warning, kToastDuration);
        }

        const std::optional<double> read = jsonToNullableDouble(_initialDebtController->text().trimmed());
        // No readable number, NaN or infinity counts as 0, so a non-finite amount never reaches
        // the stored balance.
        const double amount = read && std::isfinite(*read) ? *read : 0.0;
        // Read once, so a new client's createdAt and updatedAt are exactly equal.
        const Timestamp now = m_services.clock->now();

        Client client(shopId, name, *m_services.clock);
        if (m_client) {
            // An edit writes back what the form has no inputs for, as it was stored.
            client = *m_client;
            client.shopId = shopId;
            client.name = name;
        }
        client.clientType = _selectedClientType;
        // A blank phone is turned into none first, so an empty text is not passed on as a number.
        client.phoneNumber = PhoneUtils::canonicalOrTrimmed(noneWhenBlank(_phoneController->text()));
        client.phone2 = PhoneUtils::canonicalOrTrimmed(noneWhenBlank(_phone2Controller->text()));
        client.address = _addressController->text();
        client.email = _emailController->text();
        client.notes = _notesController->toPlainText();
        // A new client's balance starts at the opening amount: entering 25000 sets both debt
        // fields to 25000. An edit passes the current balance on as it was stored.
        client.debtInPrimaryCurrency = m_client ? m_client->debtInPrimaryCurrency : amount;
        client.initialDebtInPrimaryCurrency = amount;
        client.createdAt = m_client ? m_client->createdAt : now;
        client.updatedAt = now;
        client.openingBalanceDetails = noneWhenBlank(_openingDetailsController->toPlainText());

        if (m_client) {
            m_services.controller->updateClient(client);
            saved = client;
        } else if (const std::optional<QString> id = m_services.controller->addClient(client)) {
            // The id exists only after the add, so it is copied into the record that finished
            // hands to the caller.
            client.id = *id;
            saved = client;
        } else {
            throw AppError(u"the client could not be stored"_s);
        }
    } catch (const std::exception &e) {
        qCWarning(lcClientForm) << "saving the client failed:" << e.what();
        toast->show(kFailed, ToastKind::error, kToastDuration);
    }
    // The buttons are reset before closing. closeWith comes last because it can take this screen
    // off its host, after which the form should not be touched.
    setSaving(false);
    if (saved)
        closeWith(std::move(saved));
}

// Ends the form once, with the saved client or with none. finished is emitted before the dialog or
// page closes, so listeners run while the screen is still in place.
void AddEditClientScreen::closeWith(std::optional<Client> client)
{
    if (m_closed)
        return;
    // Set before anything else because closing re-enters this method: dialog->done with Rejected
    // emits rejected, and openFullScreenDialog connects that signal back to closeWith.
    m_closed = true;
    Q_EMIT finished(client);
    // Only a dialog marked by openFullScreenDialog is closed here. If the form's page sits inside
    // some other dialog, that one stays open and the navigator is used instead.
    if (auto *dialog = qobject_cast<QDialog *>(window()); dialog && dialog->property("clientFormHost").toBool()) {
        dialog->done(client ? QDialog::Accepted : QDialog::Rejected);
        return;
    }
    // Pops only while this screen is on top; otherwise the pop would remove a different page.
    if (Navigator *navigator = Navigator::enclosing(this); navigator && navigator->topPage() == this)
        navigator->pop();
}

// Pushes the form as a page; without a client it adds a new one. The callback is connected before
// the push and bound to the navigator, so it is dropped if the navigator is destroyed first.
AddEditClientScreen *AddEditClientScreen::openPage(Navigator *navigator, Services services,
                                                   std::optional<Client> client,
                                                   std::function<void(std::optional<Client>)> done)
{
    auto *screen = new AddEditClientScreen(std::move(services), std::move(client));
    if (done)
        connect(screen, &AddEditClientScreen::finished, navigator, std::move(done));
    navigator->push(screen);
    return screen;
}

// Opens the form for a new client in its own window and returns at once; the result arrives
// through done. The callback is bound to parent, so parent must not be null when done is given.
// The returned screen belongs to the dialog and goes with it after closing.
AddEditClientScreen *AddEditClientScreen::openFullScreenDialog(QWidget *parent, Services services,
                                                               std::optional<double> initialDebt,
                                                               std::function<void(std::optional<Client>)> done)
{
    auto *dialog = new KitDialog(parent);
    // closeWith looks for this mark on the form's window to know that the dialog is its own to
    // close.
    dialog->setProperty("clientFormHost", true);
    dialog->setWindowTitle(u"إضافة زبون جديد"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dialog is the parent, so window() inside the form leads to it. Passing no client makes
    // this an add.
    auto *screen = new AddEditClientScreen(std::move(services), std::nullopt, initialDebt, dialog);
    layout->addWidget(screen);
    // Closing the window beside the form's own buttons is going back.
    connect(dialog, &QDialog::rejected, screen, [screen] { screen->closeWith(std::nullopt); });
    if (done)
        connect(screen, &AddEditClientScreen::finished, parent, std::move(done));
    dialog->showFullScreen();
    return screen;
}

} // namespace norvale
