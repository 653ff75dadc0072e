// The six pages of the shop registration and the three faces of its last page.

#include "features/shop_setup/presentation/shop_registration_wizard.h"

#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/domain/store_links.h"
#include "features/shop_setup/presentation/clickable_frame.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/gradient_button.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/pos_components.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Builds the widgets of the registration wizard and redraws the parts that follow the owner's
// choices: the business tiles and the review page. The build functions keep the widgets that
// change later in members and connect them to the wizard's slots, while the small helpers give the
// pages one look. Input travels in a loop: a field or switch fires, its handler stores what
// changed, and refresh() writes the state back to the widgets, calling refreshBusinessTiles() and
// refreshReview() on the way. Those read the stored pointers, so all the pages must be built
// before the first refresh().
const QColor kPrimary(0x21, 0x96, 0xF3);
const QList<QColor> kGradient{QColor(0x21, 0x96, 0xF3), QColor(0x19, 0x76, 0xD2)};

// The weight goes in as a whole declaration or as nothing, and arg() with two strings fills %2 and
// %3 in one pass. Size 14, not bold, in #757575 gives "font-size:14px; color:#757575; ". The style
// ends after a semicolon, so a caller can append declarations, as buildReviewFace() does.
QLabel *text(const QString &content, int size, bool bold, const QString &color, QWidget *parent)
{
    auto *label = new QLabel(content, parent);
    label->setWordWrap(true);
    label->setStyleSheet(u"font-size:%1px; color:%2; %3"_s.arg(size).arg(color, bold ? u"font-weight:bold;"_s : QString()));
    return label;
}

// Hands back the same label, so the call can wrap text() inside an addWidget().
QLabel *centred(QLabel *label)
{
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The style is bound to the object name because QLabel is itself a QFrame: a rule for QFrame would
// draw the border round each label in the card too. The name therefore has to work as a stylesheet
// id, without spaces.
QFrame *card(QWidget *parent, const QString &name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(u"#%1 { background:white; border:1px solid #E0E0E0; border-radius:14px; }"_s.arg(name));
    return frame;
}

// A page's content in a scroll area, centred and no wider than a form reads well.
QWidget *scrollingPage(const QString &name, QVBoxLayout *&content)
{
    // The page starts without a parent; the caller puts it into a stack, which takes it over.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(name);
    // Lets the inner widget follow the width of the viewport. Without it the widget would keep its
    // own size, and the stretches below would have no spare width to share.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    inner->setObjectName(name + u"Content"_s);
    // Tied to the inner widget's own name, so the grey doesn't spread to the fields and cards on
    // it.
    inner->setStyleSheet(u"#%1Content { background:#F8F9FA; }"_s.arg(name));
    auto *outer = new QHBoxLayout(inner);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *column = new QWidget(inner);
    column->setMaximumWidth(560);
    // The layout goes back to the caller through the reference. Its parent is the column, which is
    // why the page builders can ask content->parentWidget() for the widget to create their
    // children on.
    content = new QVBoxLayout(column);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);
    outer->addStretch();
    // The column takes the width first, up to its maximum, and the stretches split what is left.
    // In a viewport 1000 wide the margins leave 952: the column gets 560 and each side 196. In one
    // 500 wide the column gets all 452.
    outer->addWidget(column, 10);
    outer->addStretch();
    scroll->setWidget(inner);
    return scroll;
}

// An empty `line` adds no second label, so the heading leaves no blank row; the review page uses
// it that way.
void addIconHeading(QVBoxLayout *content, const QString &icon, const QString &title, const QString &line,
                    QWidget *parent)
{
    content->addWidget(new IconLabel(icon, 56, kPrimary, parent), 0, Qt::AlignHCenter);
    content->addWidget(centred(text(title, 22, true, u"#212121"_s, parent)));
    if (!line.isEmpty())
        content->addWidget(centred(text(line, 15, false, u"#616161"_s, parent)));
    content->addSpacing(8);
}

// Moves the field into a new box under its label, so the box owns it from here on and the caller
// adds only the box to its layout. The caller keeps its pointer to the field for signals and text.
QWidget *labelledField(const QString &label, QLineEdit *field, QWidget *parent, const QString &icon)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(text(label, 14, true, u"#424242"_s, box));
    field->setParent(box);
    field->setMinimumHeight(46);
    field->addAction(MaterialIcons::icon(icon, QColor(0x75, 0x75, 0x75), 20), QLineEdit::LeadingPosition);
    field->setStyleSheet(u"QLineEdit { background:white; border:1px solid #BDBDBD; border-radius:12px; padding:0 10px;"
                         " font-size:15px; } QLineEdit:focus { border:2px solid #2196F3; }"_s);
    column->addWidget(field);
    return box;
}

// Takes over `trailing`: the row becomes its parent whether it came with another one, like the
// switches, or with none, like the check icons. The text column has the stretch, so the trailing
// widget keeps its own width at the end of the line.
QWidget *featureRow(const QString &title, const QString &subtitle, QWidget *trailing, QWidget *parent,
                    const QString &name)
{
    auto *row = card(parent, name);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 14, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(title, 15, true, u"#212121"_s, row));
    texts->addWidget(text(subtitle, 13, false, u"#757575"_s, row));
    line->addLayout(texts, 1);
    trailing->setParent(row);
    line->addWidget(trailing);
    return row;
}

QCheckBox *switchBox(const QString &name, QWidget *parent)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(name);
    box->setStyleSheet(u"QCheckBox::indicator { width:22px; height:22px; }"_s);
    return box;
}

} // namespace

// Built from the trimmed slug, the same text that create() sends, so the preview page and the
// review card show the name that will be stored.
QString ShopRegistrationWizard::storeLinkPreview() const
{
    return storeLinkWithoutScheme(m_services.storeHost, trimmedSlug());
}

// Labels are passed with their arrow, which stepButtonLabel() strips, and the arrow is drawn as an
// icon picked for right-to-left reading instead. "التالي →" becomes the word alone beside the
// icon.
QPushButton *ShopRegistrationWizard::stepButton(const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(stepButtonLabel(label), parent);
    button->setIcon(MaterialIcons::icon(MaterialIcons::directional(u"arrow_forward"_s, Qt::RightToLeft), Qt::white, 20));
    button->setMinimumHeight(52);
    button->setCursor(Qt::PointingHandCursor);
    // White words read on the blue only once it is deepened (the light blue gives 3:1).
    button->setStyleSheet(u"QPushButton { background:%1; color:white; border:none; border-radius:14px;"
                          " font-size:16px; font-weight:bold; padding:0 20px; text-align:center; }"
                          " QPushButton:disabled { background:#BDBDBD; color:#616161; }"_s
                              .arg(deepenedForWhiteText(QColor(0x21, 0x96, 0xF3)).name()));
    return button;
}

// Creates the header once; refresh() later fills the title, counter and progress, hides the back
// button on the first step and hides the whole header on the review page.
QWidget *ShopRegistrationWizard::buildHeader()
{
    auto *header = new QFrame(this);
    header->setObjectName(u"wizardHeader"_s);
    header->setStyleSheet(u"#wizardHeader { background:white; border-bottom:1px solid #E0E0E0; }"_s);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    m_back = new QToolButton(header);
    m_back->setObjectName(u"wizardBack"_s);
    m_back->setIcon(MaterialIcons::icon(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft),
                                        QColor(0x42, 0x42, 0x42), 22));
    m_back->setAutoRaise(true);
    connect(m_back, &QToolButton::clicked, this, &ShopRegistrationWizard::_prevStep);
    row->addWidget(m_back);
    // One line, cut with an ellipsis when the window is narrow.
    m_title = new ElidedLabel({}, header);
    m_title->setObjectName(u"wizardTitle"_s);
    m_title->setStyleSheet(u"font-size:17px; font-weight:bold; color:#212121;"_s);
    // The stretch gives the title the free width, so the title is what shrinks in a narrow window
    // while the counter keeps its size.
    row->addWidget(m_title, 1);
    m_counter = text({}, 13, false, u"#757575"_s, header);
    m_counter->setObjectName(u"wizardCounter"_s);
    // text() turns wrapping on; the counter has to stay on one line.
    m_counter->setWordWrap(false);
    row->addWidget(m_counter);
    column->addLayout(row);
    m_progress = new QProgressBar(header);
    m_progress->setObjectName(u"wizardProgress"_s);
    // refresh() sets the step plus one, so the first page shows 1 of 5 and the variants page a
    // full bar. The review page comes after that, with the header hidden.
    m_progress->setRange(0, 5);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setStyleSheet(u"QProgressBar { background:#E3F2FD; border:none; border-radius:3px; }"
                              " QProgressBar::chunk { background:#2196F3; border-radius:3px; }"_s);
    column->addWidget(m_progress);
    return header;
}

// Creates the name and phone fields that trimmedName() and trimmedPhone() read. Only the name is
// required: it enables the next button, while the phone may stay empty.
QWidget *ShopRegistrationWizard::buildWelcomePage()
{
    QVBoxLayout *content = nullptr;
    QWidget *page = scrollingPage(u"welcomePage"_s, content);
    QWidget *host = content->parentWidget();
    addIconHeading(content, u"store"_s, u"مرحباً بك في Norvale"_s, u"دعنا نُعدّ متجرك في دقيقتين"_s, host);

    m_name = POSComponents::textField({u"مثال: أسواق النور"_s, u"اسم المتجر *"_s, {}, KeyboardType::text, false});
    m_name->setObjectName(u"nameField"_s);
    content->addWidget(labelledField(u"اسم المتجر *"_s, m_name, host, u"storefront"_s));
    m_phone = POSComponents::textField({u"مثال: 07701234567"_s, u"رقم الهاتف"_s, {}, KeyboardType::phone, false});
    m_phone->setObjectName(u"phoneField"_s);
    content->addWidget(labelledField(u"رقم الهاتف"_s, m_phone, host, u"phone"_s));
    // The slug proposal comes first so that refresh() sees the new slug. refresh() is still called
    // here because _autoSlug() may leave the slug as it was, and then no textChanged of the slug
    // field would update the next button.
    connect(m_name, &QLineEdit::textChanged, this, [this] {
        _autoSlug();
        refresh();
    });
    connect(m_phone, &QLineEdit::textChanged, this, &ShopRegistrationWizard::refresh);
    connect(m_name, &QLineEdit::returnPressed, m_phone, [this] { m_phone->setFocus(); });
    // Return doesn't pass through the next button, so its disabled state can't stop an empty name
    // here. _nextStep() doesn't look at the name either, hence the check.
    connect(m_phone, &QLineEdit::returnPressed, this, [this] {
        if (!trimmedName().isEmpty())
            _nextStep();
    });

    content->addSpacing(8);
    m_welcomeNext = stepButton(u"التالي →"_s, host);
    m_welcomeNext->setObjectName(u"welcomeNext"_s);
    connect(m_welcomeNext, &QPushButton::clicked, this, &ShopRegistrationWizard::_nextStep);
    content->addWidget(m_welcomeNext);
    content->addStretch();
    return page;
}

// Makes one tile for each business type. The tiles are left without their frame style, which
// depends on the selection and comes from refreshBusinessTiles(). A click only selects; the button
// below moves on.
QWidget *ShopRegistrationWizard::buildBusinessTypePage()
{
    QVBoxLayout *content = nullptr;
    QWidget *page = scrollingPage(u"businessTypePage"_s, content);
    QWidget *host = content->parentWidget();
    content->addWidget(text(u"اختر نوع نشاطك التجاري"_s, 16, true, u"#424242"_s, host));
    auto *list = new QVBoxLayout;
    list->setSpacing(8);
    for (BusinessType type : allBusinessTypes()) {
        // `type` is captured by value, as the loop variable is gone by the time a tile is clicked.
        auto *tile = new ClickableFrame([this, type] { selectBusinessType(type); }, host);
        tile->setObjectName(u"businessTile_"_s + businessTypeValue(type));
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(12);
        const QColor color = QColor::fromRgba(businessTypeColor(type));
        auto *emoji = centred(text(businessTypeEmoji(type), 22, false, u"black"_s, tile));
        emoji->setFixedSize(44, 44);
        // Replaces the style that text() set, so the font size is repeated. Alpha 40 of 255 tints
        // the type's colour to about 16 percent, and a radius of 22 on a 44 pixel square makes a
        // circle.
        emoji->setStyleSheet(u"font-size:22px; background:rgba(%1,%2,%3,40); border-radius:22px;"_s.arg(color.red())
                                 .arg(color.green())
                                 .arg(color.blue()));
        row->addWidget(emoji);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = text(businessTypeArabicName(type), 15, false, u"#212121"_s, tile);
        // refreshBusinessTiles() finds this label and the check icon below by their object names.
        // Renaming one here without the other place would leave it out of the selection, with no
        // error.
        name->setObjectName(u"typeName"_s);
        texts->addWidget(name);
        texts->addWidget(text(businessTypeDescription(type), 13, false, u"#757575"_s, tile));
        row->addLayout(texts, 1);
        auto *check = new IconLabel(u"check_circle"_s, 24, color, tile);
        check->setObjectName(u"typeCheck"_s);
        row->addWidget(check);
        list->addWidget(tile);
        // Pairs the tile with its type, so the refresh can compare it with the selected one.
        m_typeTiles.append({type, tile});
    }
    content->addLayout(list);
    content->addSpacing(8);
    auto *next = stepButton(u"التالي →"_s, host);
    next->setObjectName(u"businessTypeNext"_s);
    connect(next, &QPushButton::clicked, this, &ShopRegistrationWizard::_nextStep);
    content->addWidget(next);
    content->addStretch();
    return page;
}

// Restyles every tile, not just the old and new choice, so exactly the tile of m_businessType
// looks selected whatever was shown before.
void ShopRegistrationWizard::refreshBusinessTiles()
{
    for (const auto &[type, tile] : m_typeTiles) {
        const bool selected = type == m_businessType;
        const QColor color = QColor::fromRgba(businessTypeColor(type));
        const QString name = tile->objectName();
        // Both styles use the tile's object name as the selector, which keeps the border off the
        // labels inside. The selected fill has alpha 26 of 255, about 10 percent of the type's
        // colour, while the border takes the colour in full.
        tile->setStyleSheet(
            selected ? u"#%1 { background:rgba(%2,%3,%4,26); border:2.5px solid %5; border-radius:14px; }"_s.arg(name)
                           .arg(color.red())
                           .arg(color.green())
                           .arg(color.blue())
                           .arg(color.name())
                     : u"#%1 { background:white; border:1px solid #E0E0E0; border-radius:14px; }"_s.arg(name));
        tile->setProperty("selected", selected);
        if (auto *label = tile->findChild<QLabel *>(u"typeName"_s))
            label->setStyleSheet(selected ? u"font-size:15px; font-weight:bold; color:%1;"_s.arg(color.name())
                                          : u"font-size:15px; color:#212121;"_s);
        if (auto *check = tile->findChild<IconLabel *>(u"typeCheck"_s))
            check->setVisible(selected);
    }
}

// The slug field has two writers: the owner, and _autoSlug() while the name is typed. The page
// therefore listens to two signals, textEdited for the owner's typing alone and textChanged for
// both. refresh() shows either the error or the preview, and neither when the slug is empty and
// accepted.
QWidget *ShopRegistrationWizard::buildOnlineStorePage()
{
    QVBoxLayout *content = nullptr;
    QWidget *page = scrollingPage(u"onlineStorePage"_s, content);
    QWidget *host = content->parentWidget();
    addIconHeading(content, u"language"_s, u"متجرك الإلكتروني"_s,
                   u"كل متجر يحصل على صفحة إلكترونية مجانية.\nاختر اسماً مميزاً لرابطك."_s, host);
    m_slug = POSComponents::textField({u"مثال: al-noor-market"_s, u"اسم المتجر في الرابط"_s, {}, KeyboardType::text, false});
    m_slug->setObjectName(u"slugField"_s);
    // The link name is written in small English letters, digits and dashes.
    m_slug->setInputMethodHints(m_slug->inputMethodHints() | Qt::ImhLatinOnly | Qt::ImhPreferLowercase | Qt::ImhNoAutoUppercase);
    content->addWidget(labelledField(u"اسم المتجر في الرابط"_s, m_slug, host, u"link"_s));
    content->addWidget(text(u"أحرف إنجليزية صغيرة وأرقام وشرطة فقط"_s, 12, false, u"#757575"_s, host));
    m_slugError = text({}, 13, false, u"#D32F2F"_s, host);
    m_slugError->setObjectName(u"slugError"_s);
    content->addWidget(m_slugError);
    // Only what the owner types marks the slug as chosen by hand; the name's own proposals don't.
    connect(m_slug, &QLineEdit::textEdited, this, [this](const QString &typed) { m_slugTypedByHand = !typed.isEmpty(); });
    // textChanged also fires for setText() and clear(), so the error, the preview and the button
    // follow a proposed or skipped slug too.
    connect(m_slug, &QLineEdit::textChanged, this, &ShopRegistrationWizard::refresh);

    m_slugPreview = new QFrame(host);
    m_slugPreview->setObjectName(u"slugPreview"_s);
    m_slugPreview->setStyleSheet(u"#slugPreview { background:#E8F5E9; border:1px solid #A5D6A7; border-radius:10px; }"_s);
    auto *previewRow = new QHBoxLayout(m_slugPreview);
    previewRow->setContentsMargins(12, 8, 12, 8);
    previewRow->addWidget(new IconLabel(u"check_circle"_s, 20, QColor(0x43, 0xA0, 0x47), m_slugPreview));
    m_slugPreviewText = text({}, 14, false, u"#2E7D32"_s, m_slugPreview);
    m_slugPreviewText->setObjectName(u"slugPreviewText"_s);
    m_slugPreviewText->setWordWrap(false);
    // The wizard runs right to left; a link has to read from the left, or its dots and slashes
    // could be shown out of order.
    m_slugPreviewText->setLayoutDirection(Qt::LeftToRight);
    previewRow->addWidget(m_slugPreviewText, 1);
    content->addWidget(m_slugPreview);

    content->addSpacing(8);
    // Enabled by refresh() only while slugError() finds nothing. _nextStep() itself doesn't check
    // the slug.
    m_storeNext = stepButton(u"التالي →"_s, host);
    m_storeNext->setObjectName(u"onlineStoreNext"_s);
    connect(m_storeNext, &QPushButton::clicked, this, &ShopRegistrationWizard::_nextStep);
    content->addWidget(m_storeNext);
    auto *skip = new QPushButton(u"تخطي — سأختار الاسم لاحقاً"_s, host);
    skip->setObjectName(u"skipSlug"_s);
    skip->setFlat(true);
    skip->setStyleSheet(u"QPushButton { color:#1976D2; border:none; font-size:14px; padding:8px; }"_s);
    // The field is emptied before moving on, so an invalid slug isn't carried along and create()
    // sends no slug at all. clear() doesn't fire textEdited, so m_slugTypedByHand keeps its value.
    connect(skip, &QPushButton::clicked, this, [this] {
        m_slug->clear();
        _nextStep();
    });
    content->addWidget(skip);
    content->addStretch();
    return page;
}

// Shows three fixed features with a check icon and two that can be switched. The switches may
// already be on when the page slides in, because _nextStep() applies the recommendations for the
// business type on leaving the store page.
QWidget *ShopRegistrationWizard::buildFeaturesPage()
{
    QVBoxLayout *content = nullptr;
    QWidget *page = scrollingPage(u"featuresPage"_s, content);
    QWidget *host = content->parentWidget();
    content->addWidget(text(u"ميزات إضافية"_s, 22, true, u"#212121"_s, host));
    content->addWidget(text(u"يمكنك تفعيل هذه الميزات الآن أو لاحقاً من الإعدادات."_s, 15, false, u"#616161"_s, host));
    const QList<QPair<QString, QString>> always{
        {u"المتجر الإلكتروني"_s, u"صفحة عرض منتجاتك للزبائن — مفعّل دائماً"_s},
        {u"طباعة الباركود"_s, u"ملصقات بار كود لجميع منتجاتك — مفعّل دائماً"_s},
        {u"الخصومات والعروض"_s, u"إدارة الخصومات على المبيعات — مفعّل دائماً"_s},
    };
    // Numbers the rows alwaysFeature0 to alwaysFeature2, since card() needs a name of its own for
    // each frame's style.
    int index = 0;
    for (const auto &[title, subtitle] : always)
        content->addWidget(featureRow(title, subtitle, new IconLabel(u"check_circle"_s, 24, QColor(0x43, 0xA0, 0x47)),
                                      host, u"alwaysFeature%1"_s.arg(index++)));
    auto *divider = new QFrame(host);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color:#E0E0E0;"_s);
    content->addWidget(divider);
    m_installmentsSwitch = switchBox(u"installmentsSwitch"_s, host);
    m_loyaltySwitch = switchBox(u"loyaltySwitch"_s, host);
    content->addWidget(featureRow(u"التقسيط"_s, u"بيع المنتجات بالأقساط مع تتبع المدفوعات"_s, m_installmentsSwitch, host,
                                  u"installmentsRow"_s));
    content->addWidget(featureRow(u"برنامج الولاء"_s, u"نقاط مكافأة للزبائن الدائمين"_s, m_loyaltySwitch, host,
                                  u"loyaltyRow"_s));
    // The members, not the switches, are what the review page and create() read. The handler also
    // runs when _nextStep() sets the switch from code, provided the state really changes.
    connect(m_installmentsSwitch, &QCheckBox::toggled, this, [this](bool on) {
        m_installments = on;
        refresh();
    });
    connect(m_loyaltySwitch, &QCheckBox::toggled, this, [this](bool on) {
        m_loyalty = on;
        refresh();
    });
    content->addSpacing(8);
    auto *next = stepButton(u"التالي →"_s, host);
    next->setObjectName(u"featuresNext"_s);
    connect(next, &QPushButton::clicked, this, &ShopRegistrationWizard::_nextStep);
    content->addWidget(next);
    content->addStretch();
    return page;
}

// Explains variants with three examples and offers one switch in the same card. The line under the
// switch is empty here; refresh() fills it, as its words depend on whether the switch is on.
QWidget *ShopRegistrationWizard::buildVariantsPage()
{
    QVBoxLayout *content = nullptr;
    QWidget *page = scrollingPage(u"variantsPage"_s, content);
    QWidget *host = content->parentWidget();
    addIconHeading(content, u"tune"_s, u"متغيرات المنتجات"_s, u"هل تبيع منتجات بأحجام أو ألوان أو أوزان مختلفة؟"_s, host);
    auto *examples = card(host, u"variantExamples"_s);
    auto *column = new QVBoxLayout(examples);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    const QList<std::array<QString, 3>> rows{
        {u"👕"_s, u"ملابس"_s, u"مقاس S / M / L / XL + ألوان متعددة"_s},
        {u"📦"_s, u"مواد غذائية"_s, u"حجم 250 غرام / 500 غرام / كيلو"_s},
        {u"💊"_s, u"صيدلية"_s, u"جرعة 200 مغ / 400 مغ + عبوات مختلفة"_s},
    };
    for (const auto &[emoji, title, detail] : rows) {
        auto *row = new QHBoxLayout;
        row->addWidget(text(emoji, 22, false, u"black"_s, examples));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(text(title, 14, true, u"#212121"_s, examples));
        texts->addWidget(text(detail, 13, false, u"#757575"_s, examples));
        row->addLayout(texts, 1);
        column->addLayout(row);
    }
    auto *line = new QFrame(examples);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(u"color:#E0E0E0;"_s);
    column->addWidget(line);
    auto *switchRow = new QHBoxLayout;
    auto *switchTexts = new QVBoxLayout;
    switchTexts->addWidget(text(u"تفعيل متغيرات المنتجات"_s, 15, true, u"#212121"_s, examples));
    m_variantsSubtitle = text({}, 13, false, u"#757575"_s, examples);
    m_variantsSubtitle->setObjectName(u"variantsSubtitle"_s);
    switchTexts->addWidget(m_variantsSubtitle);
    switchRow->addLayout(switchTexts, 1);
    m_variantsSwitch = switchBox(u"variantsSwitch"_s, examples);
    switchRow->addWidget(m_variantsSwitch);
    column->addLayout(switchRow);
    connect(m_variantsSwitch, &QCheckBox::toggled, this, [this](bool on) {
        m_advancedVariants = on;
        refresh();
    });
    content->addWidget(examples);
    content->addSpacing(8);
    // Moves to the review page and creates nothing yet; that takes the button there.
    auto *review = stepButton(u"مراجعة وإنشاء المتجر →"_s, host);
    review->setObjectName(u"reviewNext"_s);
    connect(review, &QPushButton::clicked, this, &ShopRegistrationWizard::_nextStep);
    content->addWidget(review);
    auto *back = new QPushButton(u"رجوع"_s, host);
    back->setObjectName(u"variantsBack"_s);
    back->setFlat(true);
    back->setStyleSheet(u"QPushButton { color:#616161; border:none; font-size:14px; padding:8px; }"_s);
    connect(back, &QPushButton::clicked, this, &ShopRegistrationWizard::_prevStep);
    content->addWidget(back);
    content->addStretch();
    return page;
}

// Stacks three faces on the wizard's last step, so going from review to spinner to success changes
// the face and not the step.
QWidget *ShopRegistrationWizard::buildReviewPage()
{
    m_reviewFaces = new QStackedWidget;
    m_reviewFaces->setObjectName(u"reviewFaces"_s);
    // The order has to match the values of ReviewFace, because refreshReview() casts the face to
    // the index in this stack.
    m_reviewFaces->addWidget(buildReviewFace());
    m_reviewFaces->addWidget(buildCreatingFace());
    m_reviewFaces->addWidget(buildSuccessFace());
    return m_reviewFaces;
}

// Lays out the fixed parts once: heading, error box and buttons. The cards between them are left
// to refreshReview(), as they depend on the other pages.
QWidget *ShopRegistrationWizard::buildReviewFace()
{
    QVBoxLayout *content = nullptr;
    QWidget *page = scrollingPage(u"reviewPage"_s, content);
    QWidget *host = content->parentWidget();
    addIconHeading(content, u"checklist"_s, u"متجرك سيشمل"_s, {}, host);
    // The cards get a container of their own, so refreshReview() can empty its layout without
    // touching the heading or the buttons.
    auto *rows = new QWidget(host);
    rows->setObjectName(u"reviewRows"_s);
    m_reviewRows = new QVBoxLayout(rows);
    m_reviewRows->setContentsMargins(0, 0, 0, 0);
    m_reviewRows->setSpacing(12);
    content->addWidget(rows);
    m_errorBox = centred(text({}, 14, false, u"#C62828"_s, host));
    m_errorBox->setObjectName(u"createError"_s);
    // Appended to the style from text(), so the font size and colour set there stay in force.
    m_errorBox->setStyleSheet(m_errorBox->styleSheet() +
                              u"background:#FFEBEE; border:1px solid #EF9A9A; border-radius:10px; padding:10px;"_s);
    content->addWidget(m_errorBox);
    m_createButton = POSComponents::gradientButton(kGradient, false, [this] { _createShop(); }, u"🚀 إنشاء متجري الآن"_s,
                                                   false, host);
    m_createButton->setObjectName(u"createShop"_s);
    content->addWidget(m_createButton);
    m_editButton = new QPushButton(u"تعديل"_s, host);
    m_editButton->setObjectName(u"editButton"_s);
    m_editButton->setFlat(true);
    m_editButton->setStyleSheet(u"QPushButton { color:#616161; border:none; font-size:14px; padding:8px; }"_s);
    // The header with its back button is hidden on this page, so this is the way back to the
    // earlier steps.
    connect(m_editButton, &QPushButton::clicked, this, &ShopRegistrationWizard::_prevStep);
    content->addWidget(m_editButton);
    content->addStretch();
    return page;
}

// Runs on every refresh(), so the parts before the step check must be cheap and right on any step.
// The cards are rebuilt only while the review page is current; goTo() sets the step before
// refreshing, so they are new on each arrival.
void ShopRegistrationWizard::refreshReview()
{
    const ReviewFace face = reviewFace();
    m_reviewFaces->setCurrentIndex(static_cast<int>(face));
    // While the shop is being created the creating face covers these buttons; they are still
    // locked, so the state is right whichever face is in front.
    m_createButton->setLoading(m_creating);
    m_editButton->setEnabled(!m_creating);
    m_errorBox->setVisible(m_error.has_value());
    m_errorBox->setText(m_error.value_or(QString()));
    // Uses the name field as it stands, trimmed, so the greeting matches the name that create()
    // sent.
    m_welcomeLine->setText(u"مرحباً بك، "_s + trimmedName() + u"!"_s);
    m_enterButton->setLoading(m_entering);
    if (m_step != kReviewStep)
        return;

    // The rows follow what was chosen; they are laid out again each time the page shows.
    while (QLayoutItem *item = m_reviewRows->takeAt(0)) {
        // takeAt() hands the item to the caller but leaves the widget a child of the container, so
        // both have to be deleted. Deleting at once is fine because the buttons whose clicks lead
        // here are outside this layout.
        delete item->widget();
        delete item;
    }
    QWidget *host = m_reviewRows->parentWidget();
    // Adds one card with a line for each label, value and icon name. An empty icon name leaves the
    // icon out; here only the business type passes one.
    const auto addCard = [&](const QString &name, const QList<std::tuple<QString, QString, QString>> &rows) {
        auto *box = card(host, name);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(16, 12, 16, 12);
        column->setSpacing(10);
        for (const auto &[label, value, icon] : rows) {
            auto *row = new QHBoxLayout;
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(text(label, 12, false, u"#757575"_s, box));
            auto *valueLabel = text(value, 15, true, u"#212121"_s, box);
            valueLabel->setObjectName(u"reviewValue"_s);
            // Latin values (a name, a link) line up with the Arabic ones on the right.
            valueLabel->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
            // All the values share one object name, so the label is stored with each to tell them
            // apart.
            valueLabel->setProperty("rowLabel", label);
            texts->addWidget(valueLabel);
            row->addLayout(texts, 1);
            if (!icon.isEmpty())
                row->addWidget(new IconLabel(icon, 24, QColor::fromRgba(businessTypeColor(m_businessType)), box));
            column->addLayout(row);
        }
        m_reviewRows->addWidget(box);
    };
    // A list of rows rather than fixed labels, so an optional value such as the phone takes no
    // space when it is empty.
    QList<std::tuple<QString, QString, QString>> shopRows{
        {u"اسم المتجر"_s, trimmedName(), {}},
        {u"نوع النشاط"_s, businessTypeArabicName(m_businessType), businessTypeIcon(m_businessType)},
    };
    if (!trimmedPhone().isEmpty())
        shopRows.append({u"رقم الهاتف"_s, trimmedPhone(), {}});
    addCard(u"reviewShopCard"_s, shopRows);
    const QString on = u"مفعّل"_s;
    // The first row shows the link, or says that it will be added later when the slug was skipped.
    // The other two are on for every shop, as in featureMap(); the switched features follow only
    // when they are on.
    QList<std::tuple<QString, QString, QString>> featureRows{
        {u"المتجر الإلكتروني"_s, trimmedSlug().isEmpty() ? u"سيُضاف لاحقاً"_s : storeLinkPreview(), {}},
        {u"طباعة الباركود"_s, on, {}},
        {u"الخصومات"_s, on, {}},
    };
    if (m_installments)
        featureRows.append({u"التقسيط"_s, on, {}});
    if (m_loyalty)
        featureRows.append({u"برنامج الولاء"_s, on, {}});
    if (m_advancedVariants)
        featureRows.append({u"متغيرات المنتجات"_s, on, {}});
    addCard(u"reviewFeatureCard"_s, featureRows);
}

// Has no button, so nothing on this face can interrupt the creation or start a second one.
// refreshReview() shows it for as long as m_creating is set.
QWidget *ShopRegistrationWizard::buildCreatingFace()
{
    auto *face = new QWidget;
    face->setObjectName(u"creatingPage"_s);
    auto *column = new QVBoxLayout(face);
    column->addStretch();
    auto *spinner = new LoadingSpinner(face);
    spinner->setDiameter(72);
    spinner->setColor(kPrimary);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(centred(text(u"جاري إنشاء متجرك..."_s, 18, true, u"#212121"_s, face)));
    column->addWidget(centred(text(u"لحظة من فضلك"_s, 14, false, u"#757575"_s, face)));
    column->addStretch();
    return face;
}

// Shown once the shop exists. The greeting is left empty and filled by refreshReview(), since the
// name isn't known when the page is built.
QWidget *ShopRegistrationWizard::buildSuccessFace()
{
    auto *face = new QWidget;
    face->setObjectName(u"successPage"_s);
    auto *outer = new QHBoxLayout(face);
    auto *inner = new QWidget(face);
    inner->setMaximumWidth(520);
    auto *column = new QVBoxLayout(inner);
    column->addStretch();
    column->addWidget(new IconLabel(u"check_circle"_s, 96, QColor(0x43, 0xA0, 0x47), inner), 0, Qt::AlignHCenter);
    m_welcomeLine = centred(text({}, 22, true, u"#212121"_s, inner));
    m_welcomeLine->setObjectName(u"successWelcome"_s);
    column->addWidget(m_welcomeLine);
    column->addWidget(centred(text(u"تم إنشاء متجرك بنجاح. يمكنك الآن إضافة منتجاتك وبدء البيع."_s, 15, false,
                                   u"#616161"_s, inner)));
    column->addSpacing(16);
    // The button starts enter(), and m_entering then keeps it in its loading state. The face stays
    // in front meanwhile, because reviewFace() answers success while that flag is set.
    m_enterButton = POSComponents::gradientButton(kGradient, false, [this] { enter(); }, u"ابدأ الآن →"_s, false, inner);
    m_enterButton->setObjectName(u"enterButton"_s);
    column->addWidget(m_enterButton);
    column->addStretch();
    outer->addStretch();
    // Centred in the same way as scrollingPage(): the content grows to 520 at most and the
    // stretches share the rest.
    outer->addWidget(inner, 10);
    outer->addStretch();
    return face;
}

} // namespace norvale
