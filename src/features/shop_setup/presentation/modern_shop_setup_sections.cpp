// The shop settings page: the title bar, the logo, the three sections of fields, the slug field,
// the share section and the save button.

#include "features/shop_setup/presentation/modern_shop_setup_screen.h"

#include "core/base/async.h"
#include "core/images_ui/smart_image_widget.h"
#include "features/shop_setup/domain/store_links.h"
#include "features/shop_setup/presentation/clickable_frame.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/text_input_kinds.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The save icon beside the words marks the button; no emoji before them.
const QString kSaveAll = QStringLiteral("حفظ جميع التغييرات");

// One entry of the table below: the caption shown above a text field and the kind of text it
// takes, which textRow turns into input method hints.
struct FieldSpec {
    QString label;
    KeyboardType keyboard;
};

// Built on the first call and shared afterwards. The keys are the same ones that m_fields uses, so
// a new text field needs an entry in both. The description and the business type have no entry
// because textRow and section caption those two themselves; any other key missing here would get
// an empty caption.
const QMap<QString, FieldSpec> &fieldSpecs()
{
    static const QMap<QString, FieldSpec> specs{
        {u"name"_s, {u"اسم المتجر *"_s, KeyboardType::text}},
        {u"address"_s, {u"العنوان"_s, KeyboardType::text}},
        {u"phone1"_s, {u"رقم الهاتف الأول"_s, KeyboardType::phone}},
        {u"phone2"_s, {u"رقم الهاتف الثاني"_s, KeyboardType::phone}},
        {u"email"_s, {u"البريد الإلكتروني"_s, KeyboardType::email}},
        {u"whatsapp"_s, {u"واتساب"_s, KeyboardType::phone}},
        {u"facebook"_s, {u"فيسبوك (اسم المستخدم)"_s, KeyboardType::text}},
        {u"instagram"_s, {u"انستغرام (اسم المستخدم)"_s, KeyboardType::text}},
        {u"website"_s, {u"الموقع الإلكتروني"_s, KeyboardType::text}},
        {u"websiteSlug"_s, {u"رابط المتجر المخصص"_s, KeyboardType::text}},
    };
    return specs;
}

// The size is filled in first, then the colour and the weight together, so size 13, bold and
// #424242 give "font-size:13px; color:#424242; font-weight:bold;". Without bold the third place
// stays empty.
QLabel *label(const QString &text, int size, bool bold, const QString &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(u"font-size:%1px; color:%2; %3"_s.arg(size).arg(color, bold ? u"font-weight:bold;"_s : QString()));
    return l;
}

const QString kFieldStyle = u"QLineEdit, QPlainTextEdit { background:#FAFAFA; border:1px solid #BDBDBD;"
                            " border-radius:10px; padding:6px 10px; font-size:15px; }"
                            " QLineEdit:focus, QPlainTextEdit:focus { border:2px solid #2196F3; }"_s;

// The object name identifies the button but plays no part in its look: the style goes by widget
// type, and the three share buttons differ only in the background colour put into it.
QPushButton *chip(const QString &text, const QString &color, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QPushButton { background:%1; color:white; border:none; border-radius:16px;"
                          " padding:6px 16px; font-size:14px; font-weight:bold; }"_s.arg(color));
    return button;
}

} // namespace

// Builds the widget tree that refresh later updates, so it has to run once and before the first
// refresh. The line edits in m_fields and the description box must already exist, because textRow
// takes them from the members and uses them without a null check.
void ModernShopSetupScreen::buildPage()
{
    // A QWidget subclass does not paint a style sheet background without this attribute. The
    // selector below also matches only while the screen's object name is modernShopSetupScreen.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#modernShopSetupScreen { background:#F8F9FA; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TavoControlPanel::Settings bar;
    bar.title = u"إعدادات المتجر"_s;
    bar.icon = u"store"_s;
    column->addWidget(new TavoControlPanel(bar, this));
    m_body = new QStackedWidget(this);
    auto *loadingView = new QWidget(m_body);
    loadingView->setObjectName(u"shopSetupLoading"_s);
    auto *loadingColumn = new QVBoxLayout(loadingView);
    auto *spinner = new LoadingSpinner(loadingView);
    loadingColumn->addStretch();
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    loadingColumn->addStretch();
    // The order of these two pages matters: refresh selects index 0 while loading and index 1 for
    // the form.
    m_body->addWidget(loadingView);
    m_body->addWidget(buildForm());
    column->addWidget(m_body, 1);
}

// Places an existing input under its caption and returns the row without a parent; the layout it
// is added to takes it over. The description is handled first and returns early, since it is a
// multi-line box held outside m_fields. The other keys must be in m_fields, because a missing one
// yields a null pointer that is used at once.
QWidget *ModernShopSetupScreen::textRow(const QString &shopField)
{
    const FieldSpec field = fieldSpecs().value(shopField);
    auto *row = new QWidget;
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(label(shopField == u"description"_s ? u"وصف المتجر"_s : field.label, 13, true, u"#424242"_s, row));
    if (shopField == u"description"_s) {
        m_description->setParent(row);
        m_description->setStyleSheet(kFieldStyle);
        // The document hands out a copy of its text option, so the changed copy has to be set back
        // to take effect.
        QTextOption option = m_description->document()->defaultTextOption();
        // In a right-to-left layout Qt mirrors a plain AlignRight to the left side; AlignAbsolute
        // keeps the text at the right edge in either direction. The line edits below use the same
        // pair.
        option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        option.setTextDirection(Qt::RightToLeft);
        m_description->document()->setDefaultTextOption(option);
        // Room for three lines plus a fixed 24 px: a line spacing of 20 px gives 20 * 3 + 24 = 84
        // px. Longer text scrolls inside the box.
        m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 3 + 24);
        column->addWidget(m_description);
        return row;
    }
    QLineEdit *edit = m_fields.value(shopField);
    edit->setParent(row);
    edit->setAccessibleName(field.label);
    edit->setInputMethodHints(inputHintsFor(field.keyboard));
    edit->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    edit->setMinimumHeight(40);
    edit->setStyleSheet(kFieldStyle);
    column->addWidget(edit);
    // The name and the slug are the two fields with an error line, so a lookup in m_errors for
    // another key finds nothing. The label starts hidden and takes no space in the row until it is
    // shown.
    if (shopField == u"name"_s || shopField == u"websiteSlug"_s) {
        auto *error = label({}, 12, false, u"#D32F2F"_s, row);
        error->setObjectName(shopField + u"Error"_s);
        error->hide();
        m_errors.insert(shopField, error);
        column->addWidget(error);
    }
    return row;
}

// Builds one white card with a heading and a row for each key, in the order given. The business
// type and the slug get their own widgets, and the rest go through textRow. A key may appear in
// one section only: a second row would take the same input away from the first, or overwrite
// m_businessBox.
QWidget *ModernShopSetupScreen::section(const QString &name, const QString &icon, const QString &title,
                                        const QStringList &fields)
{
    auto *card = new QFrame;
    card->setObjectName(name);
    // The id selector limits the border and the rounding to the card; a bare rule would pass them
    // on to its child widgets too.
    card->setStyleSheet(u"#%1 { background:white; border:1px solid #E0E0E0; border-radius:16px; }"_s.arg(name));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->addWidget(new IconLabel(icon, 22, QColor(0x21, 0x96, 0xF3), card));
    auto *heading = label(title, 16, true, u"#212121"_s, card);
    heading->setObjectName(u"sectionTitle"_s);
    header->addWidget(heading, 1);
    column->addLayout(header);
    for (const QString &field : fields) {
        if (field == u"businessType"_s) {
            auto *row = new QWidget(card);
            auto *rowColumn = new QVBoxLayout(row);
            rowColumn->setContentsMargins(0, 0, 0, 0);
            rowColumn->setSpacing(4);
            rowColumn->addWidget(label(u"نوع العمل"_s, 13, true, u"#424242"_s, row));
            m_businessBox = new QComboBox(row);
            m_businessBox->setObjectName(u"businessTypeBox"_s);
            m_businessBox->setMinimumHeight(40);
            // The items follow allBusinessTypes() without a gap, so the index of an item is also
            // the index of its type. The selection below and the handler after it both rely on
            // this.
            for (BusinessType type : allBusinessTypes())
                m_businessBox->addItem(businessTypeArabicName(type));
            m_businessBox->setCurrentIndex(static_cast<int>(allBusinessTypes().indexOf(m_businessType)));
            // The activated signal comes from the user's choice and not from setCurrentIndex, so
            // filling the box in code leaves m_businessType alone. An index outside the list falls
            // back to the current type.
            connect(m_businessBox, &QComboBox::activated, this,
                    [this](int index) { m_businessType = allBusinessTypes().value(index, m_businessType); });
            rowColumn->addWidget(m_businessBox);
            column->addWidget(row);
        } else if (field == u"websiteSlug"_s) {
            column->addWidget(buildSlugField());
        } else {
            column->addWidget(textRow(field));
        }
    }
    return card;
}

// Wraps the slug's text row and adds a green preview of the resulting address below it. The
// preview is built empty; refresh writes its text and hides it while the field is empty.
QWidget *ModernShopSetupScreen::buildSlugField()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // This has to come before the hints are extended below: textRow replaces the input hints of
    // the field, so calling it later would drop the Latin and lowercase ones.
    QWidget *row = textRow(u"websiteSlug"_s);
    QLineEdit *slug = m_fields.value(u"websiteSlug"_s);
    slug->setPlaceholderText(u"مثال: al-noor-market"_s);
    // The link name is written in small English letters, digits and dashes.
    slug->setInputMethodHints(slug->inputMethodHints() | Qt::ImhLatinOnly | Qt::ImhPreferLowercase | Qt::ImhNoAutoUppercase);
    column->addWidget(row);
    m_slugPreview = new QFrame(box);
    m_slugPreview->setObjectName(u"slugPreview"_s);
    m_slugPreview->setStyleSheet(u"#slugPreview { background:#E8F5E9; border:1px solid #A5D6A7; border-radius:10px; }"_s);
    auto *line = new QHBoxLayout(m_slugPreview);
    line->setContentsMargins(10, 6, 10, 6);
    line->addWidget(new IconLabel(u"check_circle"_s, 18, QColor(0x43, 0xA0, 0x47), m_slugPreview));
    m_slugPreviewText = label({}, 13, false, u"#2E7D32"_s, m_slugPreview);
    m_slugPreviewText->setObjectName(u"slugPreviewText"_s);
    line->addWidget(m_slugPreviewText, 1);
    column->addWidget(m_slugPreview);
    return box;
}

// The picture tile and the button under it both start the same logo change. The tile holds just
// the placeholder at first, as the picture widget is created by refresh once there is a logo to
// show.
QWidget *ModernShopSetupScreen::buildLogoSection()
{
    auto *card = new QFrame;
    card->setObjectName(u"logoSection"_s);
    card->setStyleSheet(u"#logoSection { background:white; border:1px solid #E0E0E0; border-radius:16px; }"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    auto *title = label(u"شعار المتجر"_s, 16, true, u"#212121"_s, card);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    // The click handler cannot wait for a coroutine, so the task is handed to startDetached and
    // the handler returns. Both the tile and the button receive this one callable.
    const auto change = [this] { startDetached(_updateLogo(), u"logo change"_s); };
    auto *tile = new ClickableFrame(change, card);
    tile->setObjectName(u"logoTile"_s);
    tile->setFixedSize(150, 150);
    tile->setStyleSheet(u"#logoTile { background:#EEEEEE; border-radius:16px; }"_s);
    m_logoTile = tile;
    // Kept as a member because refresh adds the logo picture to this layout later. Placeholder and
    // picture share it, with one of them visible at a time.
    m_logoTileLayout = new QVBoxLayout(tile);
    m_logoTileLayout->setContentsMargins(0, 0, 0, 0);
    auto *placeholder = new IconLabel(u"add_a_photo"_s, 48, QColor(0x9E, 0x9E, 0x9E), tile);
    m_logoPlaceholder = placeholder;
    m_logoTileLayout->addWidget(m_logoPlaceholder, 0, Qt::AlignCenter);
    column->addWidget(tile, 0, Qt::AlignCenter);
    auto *button = new QPushButton(u"تغيير الشعار"_s, card);
    button->setObjectName(u"changeLogo"_s);
    button->setIcon(MaterialIcons::icon(u"upload"_s, QColor(0x21, 0x96, 0xF3), 18));
    button->setStyleSheet(u"QPushButton { border:1px solid #2196F3; color:#1976D2; border-radius:10px;"
                          " padding:6px 14px; background:white; }"_s);
    connect(button, &QPushButton::clicked, this, change);
    column->addWidget(button, 0, Qt::AlignCenter);
    return card;
}

// Builds the card with the link, the copy button and the three share buttons. It holds no link of
// its own: refresh sets the text and hides the whole card while storeLink() is empty.
QWidget *ModernShopSetupScreen::buildShareSection()
{
    auto *card = new QFrame;
    card->setObjectName(u"shareSection"_s);
    card->setStyleSheet(u"#shareSection { background:white; border:1px solid #E0E0E0; border-radius:16px; }"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->addWidget(new IconLabel(u"share"_s, 22, QColor(0x21, 0x96, 0xF3), card));
    header->addWidget(label(u"شارك متجرك الإلكتروني"_s, 16, true, u"#212121"_s, card), 1);
    column->addLayout(header);
    auto *linkBox = new QFrame(card);
    linkBox->setObjectName(u"shareLinkBox"_s);
    linkBox->setStyleSheet(u"#shareLinkBox { background:#F5F5F5; border-radius:10px; }"_s);
    auto *linkRow = new QHBoxLayout(linkBox);
    linkRow->setContentsMargins(10, 4, 6, 4);
    auto *link = new ElidedLabel({}, linkBox);
    link->setObjectName(u"shareLink"_s);
    // A web address reads from left to right, even though the page around it is in Arabic.
    link->setLayoutDirection(Qt::LeftToRight);
    m_shareLink = link;
    linkRow->addWidget(link, 1);
    auto *copy = new QToolButton(linkBox);
    copy->setObjectName(u"copyLink"_s);
    copy->setToolTip(u"نسخ"_s);
    copy->setAutoRaise(true);
    copy->setIcon(MaterialIcons::icon(u"content_copy"_s, QColor(0x61, 0x61, 0x61), 20));
    connect(copy, &QToolButton::clicked, this, &ModernShopSetupScreen::copyLink);
    linkRow->addWidget(copy);
    column->addWidget(linkBox);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    auto *whatsApp = chip(u"واتساب"_s, u"#25D366"_s, u"whatsAppChip"_s, card);
    auto *facebook = chip(u"فيسبوك"_s, u"#1877F2"_s, u"facebookChip"_s, card);
    auto *qr = chip(u"QR"_s, u"#212121"_s, u"qrChip"_s, card);
    connect(whatsApp, &QPushButton::clicked, this, &ModernShopSetupScreen::shareOnWhatsApp);
    connect(facebook, &QPushButton::clicked, this, &ModernShopSetupScreen::shareOnFacebook);
    connect(qr, &QPushButton::clicked, this, &ModernShopSetupScreen::_showQRDialog);
    chips->addWidget(whatsApp);
    chips->addWidget(facebook);
    chips->addWidget(qr);
    chips->addStretch();
    column->addLayout(chips);
    m_share = card;
    return card;
}

// Stacks the logo, the field sections, the share card and the save button in one scrolling column.
// The scroll area is returned without a parent and goes to the stacked widget in buildPage.
QWidget *ModernShopSetupScreen::buildForm()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"shopSetupForm"_s);
    // The content follows the width of the viewport, so the page scrolls vertically only and the
    // horizontal bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    inner->setObjectName(u"shopSetupFormContent"_s);
    inner->setStyleSheet(u"#shopSetupFormContent { background:#F8F9FA; }"_s);
    auto *outer = new QHBoxLayout(inner);
    outer->setContentsMargins(16, 16, 16, 24);
    auto *formColumn = new QWidget(inner);
    // Together with the stretches around it, this centres the form on a wide window. With a
    // viewport of 1000 px, the margins leave 968 px, the form takes 720 px, and the remaining 248
    // px are split into 124 px on each side. On a narrow window the form takes the full width.
    formColumn->setMaximumWidth(720);
    auto *column = new QVBoxLayout(formColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(buildLogoSection());
    column->addWidget(section(u"basicSection"_s, u"info"_s, u"المعلومات الأساسية"_s,
                              {u"name"_s, u"businessType"_s, u"address"_s, u"description"_s}));
    column->addWidget(section(u"contactSection"_s, u"contact_phone"_s, u"معلومات الاتصال"_s,
                              {u"phone1"_s, u"phone2"_s, u"email"_s}));
    column->addWidget(section(u"socialSection"_s, u"public"_s, u"التواصل الاجتماعي"_s,
                              {u"whatsapp"_s, u"facebook"_s, u"instagram"_s, u"website"_s, u"websiteSlug"_s}));
    column->addWidget(buildShareSection());
    m_saveButton = new QPushButton(kSaveAll, formColumn);
    m_saveButton->setObjectName(u"saveButton"_s);
    m_saveButton->setIcon(MaterialIcons::icon(u"save"_s, Qt::white, 20));
    m_saveButton->setMinimumHeight(52);
    // White words read on the blue only once it is deepened (the light blue gives 3:1).
    m_saveButton->setStyleSheet(u"QPushButton { background:%1; color:white; border:none; border-radius:14px;"
                                " font-size:16px; font-weight:bold; text-align:center; } QPushButton:disabled { background:#90CAF9; }"_s
                                    .arg(deepenedForWhiteText(QColor(0x21, 0x96, 0xF3)).name()));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { startDetached(_saveChanges(), u"shop save"_s); });
    column->addWidget(m_saveButton);
    // Takes up the spare height on a tall window, so the cards stay at the top instead of being
    // spread apart.
    column->addStretch();
    outer->addStretch();
    outer->addWidget(formColumn, 10);
    outer->addStretch();
    scroll->setWidget(inner);
    return scroll;
}

// Brings the widgets in line with the flags, the loaded shop and the typed slug. It changes none
// of that state, so it can be called again after each change, but only once buildPage has created
// the widgets.
void ModernShopSetupScreen::refresh()
{
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    // The preview follows the slug as typed, while the share card below follows the stored one. A
    // new slug therefore appears in the preview before it is saved, and the shared link stays the
    // old one until then.
    const QString slugText = fieldText(u"websiteSlug"_s);
    m_slugPreview->setVisible(!slugText.isEmpty());
    m_slugPreviewText->setText(u"🌐 الرابط: "_s + storeLinkWithoutScheme(m_services.storeHost, slugText));
    const QString link = storeLink();
    m_share->setVisible(!link.isEmpty());
    m_shareLink->setText(link);
    // Disabled during a save, so a second click cannot start another one.
    m_saveButton->setEnabled(!m_saving);
    m_saveButton->setText(m_saving ? u"جاري الحفظ..."_s : kSaveAll);

    // Empty both when no shop is loaded and when the shop has no logo; either way the placeholder
    // is shown.
    const QString logo = m_shop && m_shop->logoUrl ? *m_shop->logoUrl : QString();
    // The picture widget takes the three services by reference, so each pointer has to be checked
    // before it is dereferenced below.
    const bool canShow = !logo.isEmpty() && m_services.images && m_services.fileStore && m_services.networkImages;
    // The picture widget is created the first time a logo can be shown and is reused from then on,
    // with the tile as its parent. Its 150 by 150 size and corner radius of 16 match the tile's
    // and must change with them.
    if (canShow && !m_logoImage) {
        SmartImageOptions options;
        options.width = 150;
        options.height = 150;
        options.cornerRadius = 16;
        m_logoImage = new SmartImageWidget(*m_services.images, *m_services.fileStore, *m_services.networkImages, logo,
                                           options, m_logoTile);
        m_logoImage->setObjectName(u"logoImage"_s);
        m_logoTileLayout->addWidget(m_logoImage);
    } else if (canShow && m_logoImage->reference() != logo) {
        // Reached only when the logo differs from the one shown, so a refresh for another reason,
        // such as a save starting, leaves the picture alone.
        m_logoImage->setReference(logo);
    }
    // If the logo goes away, the widget is hidden and kept, ready for the next one.
    if (m_logoImage)
        m_logoImage->setVisible(canShow);
    m_logoPlaceholder->setVisible(!canShow);
}

} // namespace norvale
