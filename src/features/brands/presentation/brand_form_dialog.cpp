/*
 * Shows one form for both adding and editing a brand; whether a brand was passed in decides the
 * titles, the starting texts and the controller call. Each edit of the logo field runs
 * updatePreview, which creates the preview image on first need and later reuses it. Save validates
 * the name, trims the three texts and hands them to the brand controller. Exceptions and a refused
 * creation end in one failure path that leaves the dialog open, and only a save without either
 * reaches accept(), which the caller can listen for.
 */
#include "features/brands/presentation/brand_form_dialog.h"

#include "core/base/app_error.h"
#include "core/images_ui/smart_image_widget.h"
#include "features/brands/application/brand_controller.h"
#include "shared/utils/white_space.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/unified_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBrandForm, "norvale.brands.form")

namespace norvale {

namespace {

// The trimmed text, or none when nothing is left of it.
std::optional<QString> trimmedOrNone(const QString &text)
{
    // Blank text counts as no text: " LG " gives "LG", while three spaces trim to an empty string
    // and give none.
    const QString trimmed = white_space::trim(text);
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

} // namespace

BrandFormDialog::BrandFormDialog(const BrandScreenServices &services, std::optional<Brand> editing, QWidget *parent)
    : KitDialog(parent), m_services(services), m_editing(std::move(editing))
{
    setObjectName(u"brandFormDialog"_s);
    setModal(true);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(isEditing() ? kEditTitle : kAddTitle);
    setMinimumWidth(440);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 18, 24, 14);
    column->setSpacing(10);
    auto *title = new QLabel(windowTitle(), this);
    title->setObjectName(u"brandFormTitle"_s);
    title->setProperty("kitRole", u"dialogTitle"_s);
    column->addWidget(title);

    UnifiedTextField::Options nameOptions;
    nameOptions.hint = u"مثال: سامسونج، آبل، الحافظ"_s;
    // Tests the trimmed text, the same form that save() stores, so a name made of spaces is
    // refused instead of being saved as an empty one.
    nameOptions.validator = [](const QString &text) -> std::optional<QString> {
        if (white_space::trim(text).isEmpty())
            return kNameRequired;
        return std::nullopt;
    };
    m_name = new UnifiedTextField(u"اسم العلامة التجارية *"_s, nameOptions, this);
    m_name->setObjectName(u"brandNameField"_s);
    column->addWidget(m_name);

    UnifiedTextField::Options descriptionOptions;
    descriptionOptions.hint = u"وصف مختصر للعلامة التجارية"_s;
    descriptionOptions.maxLines = 3;
    descriptionOptions.minLines = 3;
    descriptionOptions.keyboardType = KeyboardType::multiline;
    m_description = new UnifiedTextField(u"الوصف (اختياري)"_s, descriptionOptions, this);
    m_description->setObjectName(u"brandDescriptionField"_s);
    if (QPlainTextEdit *editor = m_description->plainTextEdit()) {
        // The description lines up with the reading start of the form, as its placeholder does.
        QTextOption option = editor->document()->defaultTextOption();
        // AlignAbsolute is needed because Qt mirrors a plain AlignRight in a right-to-left layout,
        // which would put the text on the left.
        option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        editor->document()->setDefaultTextOption(option);
    }
    column->addWidget(m_description);

    UnifiedTextField::Options logoOptions;
    logoOptions.hint = u"https://example.com/logo.png"_s;
    logoOptions.autocorrect = false;
    logoOptions.enableSuggestions = false;
    m_logo = new UnifiedTextField(u"رابط الشعار (اختياري)"_s, logoOptions, this);
    m_logo->setObjectName(u"brandLogoField"_s);
    m_logo->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(m_logo);

    m_previewRow = new QWidget(this);
    m_previewRow->setObjectName(u"brandLogoPreviewRow"_s);
    auto *previewLayout = new QHBoxLayout(m_previewRow);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch stays last in the row; updatePreview inserts the image before it at index 0, so
    // the image sits at the reading start.
    previewLayout->addStretch();
    m_previewRow->hide();
    column->addWidget(m_previewRow);

    if (m_editing) {
        m_name->setText(m_editing->name);
        m_description->setText(m_editing->description.value_or(QString()));
        m_logo->setText(m_editing->logoUrl.value_or(QString()));
    }
    // Connected only after the fields are filled, so setting the stored address does not run
    // updatePreview early. The direct call that follows handles a stored address and an empty
    // field alike.
    connect(m_logo, &UnifiedTextField::textChanged, this, &BrandFormDialog::updatePreview);
    updatePreview();

    column->addStretch();
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = new QPushButton(u"ارجع"_s, this);
    m_cancel->setObjectName(u"brandFormCancel"_s);
    m_cancel->setProperty("kitVariant", u"textGrey"_s);
    m_save = new QPushButton(isEditing() ? u"حفظ"_s : u"إضافة"_s, this);
    m_save->setObjectName(u"brandFormSave"_s);
    // As the default button, save also runs when Enter is pressed in a single-line field.
    m_save->setDefault(true);
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    column->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &BrandFormDialog::save);
}

BrandFormDialog::~BrandFormDialog() = default;

SmartImageWidget *BrandFormDialog::logoPreview() const
{
    // The preview widget is kept when its row is hidden, so m_preview alone does not tell whether
    // an address is typed. isVisibleTo(this) also gives the right answer before the dialog itself
    // is on screen, where isVisible() would be false.
    return m_previewRow->isVisibleTo(this) ? m_preview : nullptr;
}

void BrandFormDialog::updatePreview()
{
    const std::optional<QString> address = trimmedOrNone(m_logo->text());
    // The three services are dereferenced below, so a single missing one means no preview,
    // whatever address is typed.
    const bool canShow = address && m_services.images && m_services.fileStore && m_services.networkImages;
    // The image widget is built once, for the first usable address. Later edits only swap its
    // reference, and only when the trimmed address differs, so adding a space at the end does not
    // load the image again.
    if (canShow && !m_preview) {
        SmartImageOptions options;
        options.width = kPreviewSide;
        options.height = kPreviewSide;
        options.fit = ImageFit::contain;
        options.cornerRadius = 8;
        m_preview = new SmartImageWidget(*m_services.images, *m_services.fileStore, *m_services.networkImages, *address,
                                         options, m_previewRow);
        m_preview->setObjectName(u"brandLogoPreview"_s);
        auto *broken = new QWidget;
        auto *brokenLayout = new QVBoxLayout(broken);
        brokenLayout->setContentsMargins(0, 0, 0, 0);
        brokenLayout->addWidget(new IconLabel(u"broken_image"_s, 32, QColor(0xFF9E9E9Eu), broken), 0, Qt::AlignCenter);
        broken->setObjectName(u"brandLogoBroken"_s);
        broken->setStyleSheet(u"#brandLogoBroken { background:#EEEEEE; border-radius:8px; }"_s);
        m_preview->setErrorWidget(broken);
        static_cast<QHBoxLayout *>(m_previewRow->layout())->insertWidget(0, m_preview);
    } else if (canShow && m_preview->reference() != *address) {
        m_preview->setReference(*address);
    }
    // Acts only when the row has to change between hidden and shown. During construction the
    // dialog is not visible yet, so no resize is made then.
    if (canShow != m_previewRow->isVisibleTo(this)) {
        m_previewRow->setVisible(canShow);
        // The dialog grows with the preview instead of squeezing its buttons.
        if (isVisible())
            adjustSize();
    }
}

void BrandFormDialog::save()
{
    if (!m_name->validate())
        return;
    const QString name = white_space::trim(m_name->text());
    const std::optional<QString> description = trimmedOrNone(m_description->text());
    const std::optional<QString> logo = trimmedOrNone(m_logo->text());
    try {
        // Thrown inside the try block so that a missing controller takes the same route as a
        // failed save: a log line, the red message and an open dialog.
        if (!m_services.brands)
            throw AppError(u"no brand controller"_s);
        if (m_editing) {
            Brand::Changes changes;
            changes.name = name;
            // An emptied description is no change: the stored one stays. An emptied logo
            // address removes the logo.
            changes.description = description;
            // In Changes an absent logoUrl means "keep", so the flag has to carry the removal.
            // With the field emptied, logo is none and clearLogoUrl is true; with an address
            // typed, the flag is false and the address replaces the old one.
            changes.logoUrl = logo;
            changes.clearLogoUrl = !logo;
            // copyWith returns a new brand and leaves m_editing as it was, so another try after a
            // failure starts from the same brand.
            m_services.brands->updateBrand(m_editing->copyWith(changes));
        } else if (!m_services.brands->createBrand(name, description, logo)) {
            // createBrand can report failure through its result as well as by throwing; this turns
            // the first kind into the second, so one handler serves both.
            throw AppError(u"the new brand was not stored"_s);
        }
    } catch (const std::exception &e) {
        qCWarning(lcBrandForm) << "brand save failed:" << e.what();
        showSnackBar(this, BrandManagementScreen::kFailed, ToastKind::error, BrandManagementScreen::kMessageFor);
        return;
    }
    accept();
}

} // namespace norvale
