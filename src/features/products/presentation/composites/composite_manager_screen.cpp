/*
 * Draws and runs the editor page for one bundle, new or existing. The constructor copies the
 * bundle's editable values into members, and the widgets are then built from those members. An
 * edit changes a member first, and a redraw method rebuilds the matching rows from it, so the
 * lists and not the widgets hold the truth; only the typed fields are read back from their
 * widgets. Saving validates, assembles a record, hands it to the controller, and on success queues
 * the picture uploads and leaves. The picture, product and save actions are coroutines, which
 * check that the screen still exists before touching it after a wait.
 */
#include "features/products/presentation/composites/composite_manager_screen.h"

#include "core/base/async.h"
#include "core/images/image_validation_util.h"
#include "core/images/local_image_service.h"
#include "core/images_ui/network_image_cache.h"
#include "core/providers/async_provider_value.h"
#include "core/routing/navigator.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_service.h"
#include "features/products/application/variant_aggregation_service.h"
#include "features/products/data/picture_upload_queue.h"
#include "features/products/presentation/composites/composite_product_sheet.h"
#include "features/products/presentation/composites/composite_screen_services.h"
#include "features/products/presentation/composites/variant_picker_dialog.h"
#include "features/products/presentation/widgets/product_image_widget.h"
#include "shared/features/feature_gate.h"
#include "shared/features/unauthorized_screen.h"
#include "shared/services/image_picker.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/arabic_digit_validator.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/segmented_control.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <limits>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcCompositeManager, "norvale.products.composites.editor")

namespace norvale {

namespace {

// Icons take these colours, while the style sheets below spell the same values out as text
// (#1976D2, #2E7D32, #C62828, #616161). A change of shade has to be made in both places.
const QColor kBlue(0x19, 0x76, 0xD2);
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kGrey(0x61, 0x61, 0x61);

// The label is fixed to the pixmap's size, so a layout can't stretch it or squeeze the icon.
QLabel *iconOf(const QString &name, const QColor &colour, int size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(MaterialIcons::icon(name, colour, size).pixmap(size, size));
    l->setFixedSize(size, size);
    return l;
}

// Starts hidden and so takes no room in its layout; setFieldError gives it a text and shows it.
QLabel *errorLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setStyleSheet(u"color:#C62828; font-size:12px;"_s);
    l->hide();
    return l;
}

// A titled white card of the editor.
QFrame *card(const QString &title, const QString &icon, QWidget *parent, QVBoxLayout **body, QHBoxLayout **head = nullptr)
{
    // body is always written, so callers must pass a valid pointer. head is optional and gives the
    // title row to a caller that wants more in it: the title has the stretch, so a widget added
    // later sits at the row's far end.
    auto *frame = new QFrame(parent);
    frame->setObjectName(u"compositeEditorCard"_s);
    // The selector names the frame because a plain border rule would also reach the labels inside
    // it, which are QFrames too.
    frame->setStyleSheet(u"#compositeEditorCard { background:white; border:1px solid #E0E0E0; border-radius:12px; }"_s);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->addWidget(iconOf(icon, kBlue, 22, frame));
    auto *t = new QLabel(title, frame);
    t->setObjectName(u"compositeEditorCardTitle"_s);
    t->setStyleSheet(u"color:#212121; font-size:16px; font-weight:bold;"_s);
    row->addWidget(t, 1);
    column->addLayout(row);
    *body = column;
    if (head)
        *head = row;
    return frame;
}

QLineEdit *lineField(const QString &label, const QString &icon, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setAccessibleName(label);
    // The placeholder vanishes once something is typed, so the accessible name carries the label
    // from then on.
    edit->setPlaceholderText(label);
    edit->addAction(MaterialIcons::icon(icon, kGrey, 18), QLineEdit::LeadingPosition);
    edit->setStyleSheet(u"QLineEdit { background:#FAFAFA; color:#212121; border:1px solid #BDBDBD; border-radius:8px;"
                        " padding:8px; font-size:14px; }"_s);
    return edit;
}

// Text for a number field: 5000.0 is written with no decimals and 12.5 with two, while no value
// gives an empty field. The comparison with std::floor tells the two apart.
QString wholeText(std::optional<double> value)
{
    if (!value)
        return {};
    return number_text::fixed(*value, *value == std::floor(*value) ? 0 : 2);
}

// The test is written as a negation so that NaN is dropped as well: NaN > 0 is false. So 250 comes
// back as 250, while 0 and -5 come back as none.
std::optional<double> costOrNone(std::optional<double> cost)
{
    // An unknown cost (none, or 0) is not stored: the bundle's cost then follows the product's
    // current one, where a stored 0 would hide it for good.
    if (!cost || !(*cost > 0))
        return std::nullopt;
    return cost;
}

} // namespace

// m_services is made first of the listed members here because the body reads the shop and the
// product list through it. m_composite keeps the bundle as it was opened and is not changed by
// editing; _save still takes the values the editor doesn't show from it.
CompositeManagerScreen::CompositeManagerScreen(ProviderContainer &container, std::optional<CompositeProduct> composite,
                                               QWidget *parent)
    : QWidget(parent), m_services(std::make_unique<CompositeScreenServices>(container)),
      m_sync(container.read(syncServiceProvider)), m_images(container.read(localImageServiceProvider)),
      m_picker(container.read(imagePickerProvider)), m_networkImages(container.read(networkImageCacheProvider)),
      m_composite(std::move(composite))
{
    setObjectName(u"compositeManagerScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // This copy has to come before buildEditor, which sets the switches, the pricing choice, the
    // pictures and the product lines from these members.
    if (m_composite) {
        _pricingType = m_composite->pricingType;
        _isActive = m_composite->isActive;
        _showInOnlineStore = m_composite->showInOnlineStore;
        _components = m_composite->components;
        _imageUrls = m_composite->imageUrls;
    }
    for (const QString &ref : std::as_const(_imageUrls))
        if (ref.startsWith(u"local://"_s))
            m_heldPictures.append(ref);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Both pages are built here, whichever one the gate shows, so the editor's widgets exist even
    // while the feature is off.
    m_gate = new FeatureGate(m_services->shop.get(), AppFeature::compositeProducts, buildEditor(), buildFallback(), false,
                             this);
    column->addWidget(m_gate);
    // Lines show product names and costs looked up in the product list, so they are drawn again
    // when that list changes.
    if (m_services->products)
        connect(m_services->products.get(), &BaseProducts::changed, this, &CompositeManagerScreen::redrawComponents);
}

// m_alive is what _pickImages watches: it holds a weak pointer, which expires when this member is
// destroyed along with the screen.
CompositeManagerScreen::~CompositeManagerScreen()
{
    *m_alive = false;
}

// The way in that checks access: someone who may not change the catalogue gets the refusal page,
// and no editor is constructed. The constructor itself makes no such check, so creating the screen
// directly skips it.
QWidget *CompositeManagerScreen::page(ProviderContainer &container, std::optional<CompositeProduct> composite,
                                      QWidget *parent)
{
    if (!CompositeScreenServices(container).access().changesCatalogue()) {
        auto *refused = new UnauthorizedScreen(parent);
        // Back pops the navigator only when the refusal page is on top, so it can't take away
        // another page; otherwise the page closes itself. The page is also the connection's
        // context, so the captured pointer is valid whenever the handler runs.
        QObject::connect(refused, &UnauthorizedScreen::backRequested, refused, [refused] {
            if (Navigator *navigator = Navigator::enclosing(refused); navigator && navigator->topPage() == refused)
                navigator->pop();
            else
                refused->close();
        });
        return refused;
    }
    return new CompositeManagerScreen(container, std::move(composite), parent);
}

QString CompositeManagerScreen::uploadQueueId(const QString &compositeId, const QString &reference)
{
    return u"compositeImage_"_s + compositeId + u"_"_s + reference.section(u'/', -1);
}

// ---- building ----

QWidget *CompositeManagerScreen::buildFallback()
{
    // The gate swaps the whole page, title bar included, so this one needs a title panel of its
    // own.
    auto *page = new QWidget(this);
    page->setObjectName(u"compositeManagerGatePage"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TavoControlPanel({.title = u"الباقة"_s, .icon = u"card_giftcard"_s}, page));
    auto *off = new QLabel(u"هذه الميزة غير مفعّلة لمتجرك"_s, page);
    off->setAlignment(Qt::AlignCenter);
    off->setStyleSheet(u"color:#424242; font-size:16px;"_s);
    column->addWidget(off, 1);
    return page;
}

// Builds the title panel and the three cards, then fills them. The redraw calls come last because
// they write into boxes and layouts that the card methods create.
QWidget *CompositeManagerScreen::buildEditor()
{
    auto *content = new QWidget(this);
    content->setObjectName(u"compositeManagerBody"_s);
    content->setAttribute(Qt::WA_StyledBackground, true);
    content->setStyleSheet(u"#compositeManagerBody { background:#F5F5F5; }"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_barSave = new QPushButton(MaterialIcons::icon(u"save"_s, Qt::white, 18), u"حفظ"_s);
    m_barSave->setObjectName(u"compositeManagerBarSave"_s);
    m_barSave->setIcon(MaterialIcons::icon(u"save"_s, QColor(0x0D, 0x47, 0xA1), 18));
    m_barSave->setStyleSheet(u"QPushButton { color:#0D47A1; background:white; border:none; border-radius:8px;"
                             " padding:6px 12px; font-weight:bold; }"_s);
    // Both save buttons start the same coroutine. _save returns at once while _isLoading is set,
    // so pressing one after the other still runs a single save.
    connect(m_barSave, &QPushButton::clicked, this, [this] { startDetached(_save(), u"save bundle"_s); });
    // The spinner shares the row with the bar's save button, and setBusy shows one and hides the
    // other.
    m_saveSpinner = new LoadingSpinner;
    m_saveSpinner->setColor(Qt::white);
    m_saveSpinner->hide();
    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->addWidget(m_saveSpinner);
    actionRow->addWidget(m_barSave);
    // The title is chosen once, when the page is built, from whether the screen was opened on an
    // existing bundle.
    column->addWidget(new TavoControlPanel(
        {.title = isEditing() ? u"تعديل الباقة"_s : u"باقة جديدة"_s, .icon = u"card_giftcard"_s, .actions = {actions}},
        content));

    auto *scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    inner->setObjectName(u"compositeManagerColumn"_s);
    auto *cards = new QVBoxLayout(inner);
    cards->setContentsMargins(12, 12, 12, 12);
    cards->setSpacing(12);
    cards->addWidget(basicCard());
    cards->addWidget(pricingCard());
    cards->addWidget(buildComponentsCard());
    m_saveButton = new QPushButton(MaterialIcons::icon(u"save"_s, Qt::white, 20), u"حفظ"_s, inner);
    m_saveButton->setObjectName(u"compositeManagerSave"_s);
    m_saveButton->setMinimumHeight(48);
    m_saveButton->setStyleSheet(u"QPushButton { color:white; background:#1976D2; border:none; border-radius:10px;"
                                " font-size:16px; font-weight:bold; }"_s);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { startDetached(_save(), u"save bundle"_s); });
    cards->addWidget(m_saveButton);
    cards->addStretch();
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);
    // Brings the freshly built cards in line with the members: the box for the pricing type, the
    // pictures and the product lines. Without these calls an opened bundle would show empty rows
    // until its first edit.
    redrawPricing();
    redrawPictures();
    redrawComponents();
    return content;
}

QWidget *CompositeManagerScreen::basicCard()
{
    QVBoxLayout *body = nullptr;
    QFrame *frame = card(u"المعلومات الأساسية"_s, u"info"_s, this, &body);
    auto *pictures = new QHBoxLayout;
    auto *add = new QPushButton(MaterialIcons::icon(u"add_photo_alternate"_s, kBlue, 20), u"إضافة صور"_s, frame);
    add->setObjectName(u"compositeManagerAddPictures"_s);
    add->setStyleSheet(u"QPushButton { color:#0D47A1; background:#E3F2FD; border:none; border-radius:8px; padding:8px 12px; }"_s);
    connect(add, &QPushButton::clicked, this, [this] { startDetached(_pickImages(), u"pick bundle pictures"_s); });
    pictures->addWidget(add);
    pictures->addStretch();
    body->addLayout(pictures);
    auto *strip = new QScrollArea(frame);
    strip->setObjectName(u"compositeManagerPictures"_s);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    // redrawPictures adds holders 108 pixels high, so this height leaves 8 pixels over. With the
    // vertical bar off, a long row scrolls sideways only.
    strip->setFixedHeight(116);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pictureStrip = strip;
    auto *row = new QWidget;
    m_pictureRow = new QHBoxLayout(row);
    m_pictureRow->setContentsMargins(0, 0, 0, 0);
    strip->setWidget(row);
    body->addWidget(strip);

    _nameController = lineField(u"اسم الباقة *"_s, u"card_giftcard"_s, frame);
    _nameController->setObjectName(u"compositeManagerName"_s);
    if (m_composite)
        _nameController->setText(m_composite->name);
    body->addWidget(_nameController);
    m_nameError = errorLabel(frame);
    body->addWidget(m_nameError);
    _descController = new QTextEdit(frame);
    _descController->setObjectName(u"compositeManagerDescription"_s);
    _descController->setAccessibleName(u"الوصف (اختياري)"_s);
    _descController->setPlaceholderText(u"الوصف (اختياري)"_s);
    // Pasted formatting is dropped at once, so what is seen matches the plain text that _save
    // reads back.
    _descController->setAcceptRichText(false);
    // Room for two lines of the current font plus 24 pixels: with a line spacing of 17 that is 2 ×
    // 17 + 24 = 58.
    _descController->setFixedHeight(_descController->fontMetrics().lineSpacing() * 2 + 24);
    _descController->setStyleSheet(u"QTextEdit { background:#FAFAFA; color:#212121; border:1px solid #BDBDBD; border-radius:8px;"
                                   " padding:4px; font-size:14px; }"_s);
    if (m_composite && m_composite->description)
        _descController->setPlainText(*m_composite->description);
    body->addWidget(_descController);

    // Makes one titled switch with a hint under its title, and returns both widgets through the
    // pointers, which must be the members that setActive and setShowInOnlineStore use. The hint is
    // left empty here.
    const auto addSwitch = [&](const QString &title, QCheckBox **box, QLabel **hint, bool on, auto onToggle) {
        auto *line = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        auto *t = new QLabel(title, frame);
        t->setStyleSheet(u"color:#212121; font-size:14px;"_s);
        texts->addWidget(t);
        *hint = new QLabel(frame);
        (*hint)->setStyleSheet(u"color:#616161; font-size:12px;"_s);
        texts->addWidget(*hint);
        line->addLayout(texts, 1);
        *box = new QCheckBox(frame);
        (*box)->setAccessibleName(title);
        (*box)->setChecked(on);
        // Connected after the first setChecked, so setting the opening state doesn't call the
        // handler.
        connect(*box, &QCheckBox::toggled, this, onToggle);
        line->addWidget(*box);
        body->addLayout(line);
    };
    addSwitch(u"نشط"_s, &m_activeSwitch, &m_activeHint, _isActive, [this](bool on) { setActive(on); });
    m_activeSwitch->setObjectName(u"compositeManagerActive"_s);
    addSwitch(u"عرض في المتجر الإلكتروني"_s, &m_onlineSwitch, &m_onlineHint, _showInOnlineStore,
              [this](bool on) { setShowInOnlineStore(on); });
    m_onlineSwitch->setObjectName(u"compositeManagerOnline"_s);
    // The switches already hold these values, so the two calls only write the hints that addSwitch
    // left empty.
    setActive(_isActive);
    setShowInOnlineStore(_showInOnlineStore);
    return frame;
}

QWidget *CompositeManagerScreen::pricingCard()
{
    QVBoxLayout *body = nullptr;
    QFrame *frame = card(u"طريقة التسعير"_s, u"payments"_s, this, &body);
    m_segments = new SegmentedControl(frame);
    m_segments->setObjectName(u"compositeManagerPricing"_s);
    // Each segment carries its pricing type as an integer value, and setPricingType and the signal
    // handler convert it back. A new type needs an entry here, and if it has a figure of its own,
    // also a box in redrawPricing and a branch in both _validate and _save.
    const struct {
        QString label;
        QString icon;
        CompositePricingType type;
    } segments[] = {{u"مجموع"_s, u"add"_s, CompositePricingType::SUM},
                    {u"ثابت"_s, u"lock"_s, CompositePricingType::FIXED},
                    {u"خصم"_s, u"percent"_s, CompositePricingType::DISCOUNTED}};
    for (const auto &s : segments) {
        const int i = m_segments->addSegment(s.label, static_cast<int>(s.type));
        m_segments->segment(i)->setIcon(MaterialIcons::icon(s.icon, kBlue, 18));
    }
    // Set before the signal is connected, so opening a bundle doesn't run setPricingType;
    // buildEditor calls redrawPricing for the first drawing.
    m_segments->setCurrentValue(static_cast<int>(_pricingType));
    // The index in the signal is ignored and the segment's value read instead, so the order of the
    // segments can change without changing the meaning of a choice.
    connect(m_segments, &SegmentedControl::currentIndexChanged, this, [this](int) {
        setPricingType(static_cast<CompositePricingType>(m_segments->currentValue().toInt()));
    });
    body->addWidget(m_segments);

    // The inner pattern takes ASCII digits only, with no sign and no decimal point. It also
    // matches an empty text, so a field left blank is for _validate to catch.
    const auto digits = [this](QLineEdit *edit) {
        auto *inner = new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), edit);
        edit->setValidator(new ArabicDigitValidator(edit, inner));
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
    };
    m_fixedBox = new QWidget(frame);
    auto *fixedColumn = new QVBoxLayout(m_fixedBox);
    fixedColumn->setContentsMargins(0, 0, 0, 0);
    _fixedPriceController = lineField(u"السعر الثابت *"_s, u"payments"_s, m_fixedBox);
    _fixedPriceController->setObjectName(u"compositeManagerFixedPrice"_s);
    digits(_fixedPriceController);
    fixedColumn->addWidget(_fixedPriceController);
    m_fixedError = errorLabel(m_fixedBox);
    fixedColumn->addWidget(m_fixedError);
    body->addWidget(m_fixedBox);

    m_discountBox = new QWidget(frame);
    auto *discountColumn = new QVBoxLayout(m_discountBox);
    discountColumn->setContentsMargins(0, 0, 0, 0);
    _discountController = lineField(u"نسبة الخصم % *"_s, u"percent"_s, m_discountBox);
    _discountController->setObjectName(u"compositeManagerDiscount"_s);
    digits(_discountController);
    discountColumn->addWidget(_discountController);
    m_discountError = errorLabel(m_discountBox);
    discountColumn->addWidget(m_discountError);
    body->addWidget(m_discountBox);
    // Both fields are filled whatever the bundle's pricing type is, so changing the type brings up
    // the other figure if one was stored. The figure of a type that isn't chosen is not saved.
    if (m_composite) {
        _fixedPriceController->setText(wholeText(m_composite->fixedPrice));
        _discountController->setText(wholeText(m_composite->discountPercentage));
    }
    return frame;
}

// The card starts without a title, because redrawComponents writes it together with the number of
// lines.
QWidget *CompositeManagerScreen::buildComponentsCard()
{
    QVBoxLayout *body = nullptr;
    QHBoxLayout *head = nullptr;
    QFrame *frame = card(QString(), u"inventory_2"_s, this, &body, &head);
    m_componentsCard = frame;
    // Found by the object name that card() gives its title. If the two names stop matching, this
    // is null and redrawComponents fails when it sets the title.
    m_componentsTitle = frame->findChild<QLabel *>(u"compositeEditorCardTitle"_s);
    auto *add = new QToolButton(frame);
    add->setObjectName(u"compositeManagerAddComponent"_s);
    add->setToolTip(u"إضافة مكون"_s);
    add->setIcon(MaterialIcons::icon(u"add"_s, Qt::white, 20));
    add->setFixedSize(36, 36);
    add->setStyleSheet(u"QToolButton { background:#2E7D32; border:none; border-radius:18px; }"_s);
    connect(add, &QToolButton::clicked, this, [this] { startDetached(_showAddComponentDialog(), u"bundle product sheet"_s); });
    head->addWidget(add);
    // The lines have a layout of their own, so redrawComponents can empty it without touching the
    // card's title row.
    m_componentRows = new QVBoxLayout;
    m_componentRows->setSpacing(8);
    body->addLayout(m_componentRows);
    return frame;
}

// ---- drawing ----

void CompositeManagerScreen::setActive(bool on)
{
    // Called by the switch as well as from code. If the switch differs, setChecked emits toggled,
    // which calls this method once more; by then the switch agrees, so the calls end there.
    _isActive = on;
    if (m_activeSwitch && m_activeSwitch->isChecked() != on)
        m_activeSwitch->setChecked(on);
    if (m_activeHint)
        m_activeHint->setText(on ? u"يظهر في نقطة البيع"_s : u"مخفي"_s);
}

// Works as setActive does, including the comparison that ends the round trip through the switch.
void CompositeManagerScreen::setShowInOnlineStore(bool on)
{
    _showInOnlineStore = on;
    if (m_onlineSwitch && m_onlineSwitch->isChecked() != on)
        m_onlineSwitch->setChecked(on);
    if (m_onlineHint)
        m_onlineHint->setText(on ? u"يظهر للمشترين أونلاين"_s : u"مخفي من المتجر"_s);
}

void CompositeManagerScreen::setPricingType(CompositePricingType type)
{
    // The member is set first, so that if the control signals its own change, the handler comes
    // back here with equal values and stops. redrawPricing may then run twice, setting the same
    // visibility both times.
    _pricingType = type;
    if (m_segments && m_segments->currentValue().toInt() != static_cast<int>(type))
        m_segments->setCurrentValue(static_cast<int>(type));
    redrawPricing();
}

// SUM shows neither box, since it needs no figure. A hidden field keeps its text, so switching
// away and back loses nothing, and _validate and _save pass over it meanwhile.
void CompositeManagerScreen::redrawPricing()
{
    if (m_fixedBox)
        m_fixedBox->setVisible(_pricingType == CompositePricingType::FIXED);
    if (m_discountBox)
        m_discountBox->setVisible(_pricingType == CompositePricingType::DISCOUNTED);
}

void CompositeManagerScreen::redrawPictures()
{
    if (!m_pictureRow)
        return;
    // takeAt hands the item over, so it must be deleted here. Deleting the item doesn't delete its
    // widget, which is why the widget is dealt with separately. The stretch at the end of the row
    // is an item without a widget.
    while (QLayoutItem *item = m_pictureRow->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A button of the old row may be the one being clicked: it goes once its click is done.
            w->hide();
            // Unparenting takes the old widget out of the screen's children at once, although its
            // deletion waits for the event loop. A search by object name then finds only the new
            // row.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    m_pictureStrip->setVisible(!_imageUrls.isEmpty());
    const ProductPictureServices services{m_images.get(), nullptr, m_networkImages.get()};
    for (int i = 0; i < _imageUrls.size(); ++i) {
        auto *holder = new QWidget;
        holder->setObjectName(u"compositeManagerPicture"_s);
        // A 100-pixel picture placed at 4,4 leaves 4 pixels on each side of the 108-pixel holder.
        // The remove button sits on the corner at 0,0 and covers part of the picture.
        holder->setFixedSize(108, 108);
        auto *picture = new ProductImageWidget(services, _imageUrls[i], 100, holder);
        picture->move(4, 4);
        auto *remove = new QToolButton(holder);
        remove->setObjectName(u"compositeManagerRemovePicture"_s);
        remove->setToolTip(u"حذف"_s);
        remove->setIcon(MaterialIcons::icon(u"close"_s, Qt::white, 14));
        remove->setFixedSize(22, 22);
        remove->setStyleSheet(u"QToolButton { background:#C62828; border:none; border-radius:11px; }"_s);
        remove->move(0, 0);
        // The button remembers its position in the list, which is right only until the list
        // changes, so a change must be followed by a redraw. After picture 0 of three is removed,
        // the former 1 becomes 0 and gets a button that says so.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeImage(i); });
        m_pictureRow->addWidget(holder);
    }
    m_pictureRow->addStretch();
}

// A product still in the list shows its current name, so a rename appears without editing the
// bundle. The name stored in the line serves when the product is gone, and a fixed text when there
// is none either.
QString CompositeManagerScreen::lineName(const CompositeComponent &line) const
{
    for (const Product &p : m_services->productList())
        if (p.id && *p.id == line.componentProductId)
            return p.name;
    return line.componentName.value_or(u"غير معروف"_s);
}

// The cost stored in the line wins over the product's current one. None comes back when the line
// has no cost and the product is gone or has none; redrawComponents then shows 0.
std::optional<double> CompositeManagerScreen::lineUnitCost(const CompositeComponent &line) const
{
    if (line.costPriceInPrimaryCurrency)
        return line.costPriceInPrimaryCurrency;
    for (const Product &p : m_services->productList())
        if (p.id && *p.id == line.componentProductId)
            return p.costPriceInPrimaryCurrency;
    return std::nullopt;
}

void CompositeManagerScreen::redrawComponents()
{
    // This one check also covers m_componentsTitle, because buildComponentsCard sets the title
    // before it creates this layout.
    if (!m_componentRows)
        return;
    while (QLayoutItem *item = m_componentRows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A button of the old row may be the one being clicked: it goes once its click is done.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // Counts lines and not pieces: two lines of three pieces each show as 2.
    m_componentsTitle->setText(u"المكونات ("_s + QString::number(_components.size()) + u")"_s);
    if (_components.isEmpty()) {
        auto *none = new QWidget;
        none->setObjectName(u"compositeManagerNoComponents"_s);
        auto *column = new QVBoxLayout(none);
        column->addWidget(iconOf(u"inventory_2"_s, QColor(0x9E, 0x9E, 0x9E), 40, none), 0, Qt::AlignHCenter);
        auto *text = new QLabel(u"ما في مكونات"_s, none);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(u"color:#616161; font-size:14px;"_s);
        column->addWidget(text);
        auto *add = new QPushButton(MaterialIcons::icon(u"add"_s, kBlue, 18), u"إضافة منتج"_s, none);
        add->setObjectName(u"compositeManagerAddProduct"_s);
        add->setStyleSheet(u"QPushButton { color:#1976D2; background:transparent; border:1px solid #1976D2; border-radius:8px;"
                           " padding:6px 14px; }"_s);
        connect(add, &QPushButton::clicked, this, [this] { startDetached(_showAddComponentDialog(), u"bundle product sheet"_s); });
        column->addWidget(add, 0, Qt::AlignHCenter);
        m_componentRows->addWidget(none);
        return;
    }
    // Asked anew on each redraw, so a change of access shows up at the next one. Without the right
    // to see costs, the cost label isn't created at all rather than created and hidden.
    const bool costs = m_services->access().seesCostFigures();
    for (int i = 0; i < _components.size(); ++i) {
        const CompositeComponent &line = _components[i];
        auto *tile = new QFrame;
        tile->setObjectName(u"compositeManagerLine"_s);
        tile->setStyleSheet(u"#compositeManagerLine { background:#FAFAFA; border:1px solid #EEEEEE; border-radius:8px; }"_s);
        auto *row = new QHBoxLayout(tile);
        auto *qty = new QLabel(u"×"_s + QString::number(line.quantity), tile);
        qty->setStyleSheet(u"QLabel { color:#0D47A1; background:#E3F2FD; border-radius:6px; padding:2px 6px; font-weight:bold; }"_s);
        row->addWidget(qty);
        auto *texts = new QVBoxLayout;
        auto *name = new QLabel(lineName(line), tile);
        name->setObjectName(u"compositeManagerLineName"_s);
        name->setWordWrap(true);
        name->setStyleSheet(u"color:#212121; font-size:14px; font-weight:bold;"_s);
        texts->addWidget(name);
        if (costs) {
            // The total is computed from the exact unit cost and only then cut to no decimals. A
            // unit cost of 1250.4 with 3 pieces reads 1250 × 3 = 3751, since 3 × 1250.4 is 3751.2.
            const double unit = lineUnitCost(line).value_or(0);
            auto *cost = new QLabel(u"الكلفة: "_s + number_text::fixed(unit, 0) + u" × "_s + QString::number(line.quantity)
                                        + u" = "_s + number_text::fixed(unit * line.quantity, 0) + u" د.ع"_s,
                                    tile);
            cost->setObjectName(u"compositeManagerLineCost"_s);
            cost->setStyleSheet(u"color:#616161; font-size:12px;"_s);
            texts->addWidget(cost);
        }
        row->addLayout(texts, 1);
        // Captures this turn's tile and row by reference, so it may be called only within the turn
        // and not kept for a click handler.
        const auto button = [&](const QString &icon, const QString &tip, const QColor &colour, const QString &objectName) {
            auto *b = new QToolButton(tile);
            b->setObjectName(objectName);
            b->setToolTip(tip);
            b->setAutoRaise(true);
            b->setIcon(MaterialIcons::icon(icon, colour, 22));
            row->addWidget(b);
            return b;
        };
        QToolButton *minus = button(u"remove_circle"_s, u"حذف"_s, kBlue, u"compositeManagerMinus"_s);
        // At one piece the minus button is off, in step with changeQuantity, which ignores a
        // quantity below 1. Taking a line away is left to the delete button.
        minus->setEnabled(line.quantity >= 2);
        // As with the pictures, the captured index is good only until the lines change;
        // changeQuantity and removeComponent both redraw for that reason.
        connect(minus, &QToolButton::clicked, this, [this, i] { changeQuantity(i, -1); });
        auto *count = new QLabel(QString::number(line.quantity), tile);
        count->setObjectName(u"compositeManagerQuantity"_s);
        count->setStyleSheet(u"color:#212121; font-weight:bold; font-size:15px;"_s);
        row->addWidget(count);
        QToolButton *plus = button(u"add_circle"_s, u"إضافة"_s, kBlue, u"compositeManagerPlus"_s);
        connect(plus, &QToolButton::clicked, this, [this, i] { changeQuantity(i, 1); });
        QToolButton *remove = button(u"delete"_s, u"حذف"_s, kRed, u"compositeManagerRemoveLine"_s);
        connect(remove, &QToolButton::clicked, this, [this, i] { removeComponent(i); });
        m_componentRows->addWidget(tile);
    }
}

void CompositeManagerScreen::setBusy(bool busy)
{
    // The flag is what keeps a save and the storing of pictures from overlapping, so it is set
    // even after the screen has left. The widgets are touched only while it is open.
    _isLoading = busy;
    if (m_closed)
        return;
    m_saveButton->setVisible(!busy);
    m_barSave->setVisible(!busy);
    m_saveSpinner->setVisible(busy);
}

void CompositeManagerScreen::setFieldError(const QString &field, const QString &message)
{
    // Any name other than "name" and "fixed" means the discount label, so a misspelt field name
    // would put its message there. An empty message hides the label.
    QLabel *l = field == u"name"_s ? m_nameError : field == u"fixed"_s ? m_fixedError : m_discountError;
    l->setText(message);
    l->setVisible(!message.isEmpty());
}

QString CompositeManagerScreen::fieldError(const QString &field) const
{
    const QLabel *l = field == u"name"_s ? m_nameError : field == u"fixed"_s ? m_fixedError : m_discountError;
    // isHidden asks about the label itself, where isVisible would also be false while the page
    // isn't shown yet. An error inside a pricing box that is hidden at the moment can therefore
    // still be read.
    return l && !l->isHidden() ? l->text() : QString();
}

void CompositeManagerScreen::_msg(const QString &message, int kind, int ms)
{
    // Messages are kept in the order they were given as well as shown, so they can be read after
    // the toast has gone. kind must be the integer of a ToastKind, because it is cast back without
    // a check.
    m_messages.append(message);
    showSnackBar(this, message, static_cast<ToastKind>(kind), std::chrono::milliseconds(ms));
}

// ---- the actions ----

void CompositeManagerScreen::removeImage(int index)
{
    if (index < 0 || index >= _imageUrls.size())
        return;
    // Only the bundle's own list changes. A local picture stays in m_heldPictures, which is how
    // the next save knows to withdraw its upload; leaving without saving withdraws nothing.
    _imageUrls.removeAt(index);
    redrawPictures();
}

void CompositeManagerScreen::changeQuantity(int index, int delta)
{
    if (index < 0 || index >= _components.size())
        return;
    const int quantity = _components[index].quantity + delta;
    // Going below one piece is ignored: 1 with a delta of -1 gives 0 and leaves the line as it
    // was.
    if (quantity < 1)
        return;
    // The line is replaced by a copy with the new quantity, and the redraw then brings the
    // quantity labels, the cost and the minus button up to date.
    _components[index] = _components[index].copyWith(quantity);
    redrawComponents();
}

void CompositeManagerScreen::removeComponent(int index)
{
    if (index < 0 || index >= _components.size())
        return;
    // The product can be chosen again from now on, since the taken ids are worked out from
    // _components each time.
    _components.removeAt(index);
    redrawComponents();
}

// A product counts as taken by its product id alone, so a line for one variant takes the whole
// product out of the offer, other variants included. A product without an id is compared as an
// empty string.
QList<Product> CompositeManagerScreen::candidates() const
{
    QSet<QString> taken;
    for (const CompositeComponent &line : _components)
        taken.insert(line.componentProductId);
    QList<Product> offered;
    for (const Product &p : m_services->productList())
        if (!taken.contains(p.id.value_or(QString())))
            offered.append(p);
    return offered;
}

// An opened bundle keeps its own id. A new one gets an id the first time it is needed and keeps
// it, because its pictures are stored under that id before the bundle itself is saved.
QString CompositeManagerScreen::_getOrCreateStableId()
{
    if (m_composite && !m_composite->id.isEmpty())
        return m_composite->id;
    if (!_stableId)
        _stableId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return *_stableId;
}

QCoro::Task<void> CompositeManagerScreen::_pickImages()
{
    // The shop is needed up front because pictures are stored per shop. The id is copied here, so
    // a change of shop while the picker is open doesn't split one selection between two shops.
    const std::optional<QString> shopId = m_services->shopId();
    if (!shopId) {
        _msg(kWaitForShop, int(ToastKind::warning));
        co_return;
    }
    if (_isLoading)
        co_return;
    // Taken before the first wait. The coroutine's own variables survive the screen, but its
    // members don't, so this is tested before they are used again.
    std::weak_ptr<bool> alive = m_alive;
    QStringList picked;
    try {
        ImagePicker::Request request;
        // In effect no limit on how many pictures are picked at once.
        request.maxCount = std::numeric_limits<int>::max();
        request.maxWidth = 1200;
        request.maxHeight = 1200;
        request.quality = 85;
        picked = co_await m_picker->pickMultiImage(this, request);
    } catch (const std::exception &e) {
        qCWarning(lcCompositeManager) << "picture picker failed:" << e.what();
        if (!alive.expired())
            _msg(kFailed, int(ToastKind::error));
        co_return;
    }
    // Nothing picked ends quietly, with no message. The screen is tested first, before the steps
    // below reach its members.
    if (alive.expired() || picked.isEmpty())
        co_return;
    // One refused file turns down the whole selection: the message is shown and nothing is stored.
    if (const std::optional<QString> refused = validateImageFiles(picked)) {
        _msg(*refused, int(ToastKind::error));
        co_return;
    }
    const QString id = _getOrCreateStableId();
    setBusy(true);
    // A copy of the shared pointer keeps the service alive while the pictures are being stored,
    // even if the screen closes meanwhile.
    std::shared_ptr<LocalImageService> images = m_images;
    // Every picture is stored at once; each waits for its own worker.
    std::vector<QCoro::Task<QString>> stores;
    // QCoro tasks start running when they are created, so this loop sets all the stores going and
    // the next one only collects their results.
    for (const QString &file : std::as_const(picked))
        stores.push_back(images->saveCompositeImageLocally(id, file, *shopId));
    QStringList stored;
    // Waiting in the order of the list keeps the pictures as they were picked, whichever finishes
    // first. The loop uses only the coroutine's own variables, so it can run on after the screen
    // has gone.
    for (int i = 0; i < int(stores.size()); ++i) {
        try {
            stored.append(co_await std::move(stores[i]));
        } catch (const std::exception &e) {
            // A failed picture is logged and left out without stopping the others: if the second
            // of three fails, the first and third are still added.
            qCWarning(lcCompositeManager) << "picture" << picked[i] << "not stored:" << e.what();
        }
    }
    if (alive.expired())
        co_return;
    // Nothing is queued yet: the uploads wait for the save, so a bundle left unsaved sends nothing.
    _imageUrls.append(stored);
    // Remembered even if the picture is removed again before saving, so its upload can be
    // withdrawn. The check keeps each reference in the list once.
    for (const QString &ref : std::as_const(stored))
        if (!m_heldPictures.contains(ref))
            m_heldPictures.append(ref);
    // A shorter result means at least one store failed. The message is shown once for the whole
    // selection, and the pictures that did succeed stay in the bundle.
    if (stored.size() < picked.size())
        _msg(kFailed, int(ToastKind::error));
    setBusy(false);
    redrawPictures();
}

void CompositeManagerScreen::_queueCompositeImageUploads(const QStringList &references, const QString &compositeId,
                                                         const QString &shopId)
{
    // Runs after the bundle is saved, with the references and the id of the saved record. It
    // queues the uploads of the local pictures still in the bundle, then withdraws those of held
    // pictures that are no longer in it.
    try {
        for (const QString &ref : references) {
            // Other references don't point to a local picture, so there is nothing to send for
            // them.
            if (!ref.startsWith(u"local://"_s))
                continue;
            queuePictureUpload(*m_sync, SyncOperation::uploadCompositeImage, shopId, u"composite_products"_s, compositeId,
                               {{u"compositeId"_s, compositeId}, {u"shopId"_s, shopId}, {u"localImagePath"_s, ref}},
                               uploadQueueId(compositeId, ref));
        }
    } catch (const std::exception &e) {
        // Only logged, because the bundle itself is already saved. The first failure ends the
        // queueing of the remaining pictures, but the withdrawals below still run.
        qCWarning(lcCompositeManager) << "picture uploads of" << compositeId << "not all queued:" << e.what();
    }
    // A picture taken off the bundle sends nothing: its waiting upload would put it back.
    for (const QString &ref : std::as_const(m_heldPictures))
        if (!references.contains(ref))
            withdrawPictureUpload(*m_sync, uploadQueueId(compositeId, ref));
}

QCoro::Task<void> CompositeManagerScreen::_showAddComponentDialog()
{
    // An empty catalogue and a catalogue that is wholly in the bundle get different messages, and
    // neither opens the sheet.
    const QList<Product> all = m_services->productList();
    if (all.isEmpty()) {
        _msg(kNoProducts);
        co_return;
    }
    QSet<QString> taken;
    for (const CompositeComponent &line : std::as_const(_components))
        taken.insert(line.componentProductId);
    // Uses the same test as candidates() but stops at the first free product, since here it only
    // matters whether there is one.
    bool anyOffered = false;
    for (const Product &p : all) {
        if (!taken.contains(p.id.value_or(QString()))) {
            anyOffered = true;
            break;
        }
    }
    if (!anyOffered) {
        _msg(kAllIn, int(ToastKind::success));
        co_return;
    }
    // Becomes null when the screen is destroyed, so it can be tested after the sheet returns, when
    // the user may have left.
    QPointer<CompositeManagerScreen> self(this);
    // taken is moved into the call and must not be used after this line.
    auto sheet = showCompositeProductSheet(this, all, std::move(taken));
    const std::optional<Product> product = co_await std::move(sheet);
    // No product means the sheet was closed without a choice, and the bundle stays as it is.
    if (!self || !product)
        co_return;
    co_await _handleProductSelection(*product);
}

// The product is taken by value, so the coroutine has its own copy for as long as the variant
// picker is open, even if the caller's or the catalogue's goes away.
QCoro::Task<void> CompositeManagerScreen::_handleProductSelection(Product product)
{
    const std::optional<QString> shopId = m_services->shopId();
    if (!shopId)
        co_return;
    const QString productId = product.id.value_or(QString());
    // A product without variants becomes a line at once, with one piece and the name and cost it
    // has now.
    if (!product.hasVariants) {
        CompositeComponent line;
        line.componentProductId = productId;
        line.quantity = 1;
        line.componentName = product.name;
        line.costPriceInPrimaryCurrency = costOrNone(product.costPriceInPrimaryCurrency);
        _components.append(line);
        redrawComponents();
        co_return;
    }
    // With the feature off, a product that has variants isn't added at all, rather than added
    // without saying which variant is meant.
    if (!m_services->shopFeature(u"advancedVariants"_s)) {
        _msg(kVariantsOff, int(ToastKind::warning), 3000);
        co_return;
    }
    QPointer<CompositeManagerScreen> self(this);
    ProviderContainer &container = m_services->container;
    // The same query is used to read and to invalidate; a different one would leave the value just
    // read in place.
    const VariantQuery query{*shopId, productId};
    QList<ProductVariant> variants;
    try {
        std::shared_ptr<AsyncProviderValue<QList<ProductVariant>>> value = container.read(variantsForProductProvider, query);
        variants = co_await value->value();
    } catch (const std::exception &e) {
        qCWarning(lcCompositeManager) << "variants of" << productId << "not read:" << e.what();
    }
    if (!self)
        co_return;
    // The value is dropped after use, so choosing this product again reads its variants anew and
    // finds any that were added in between.
    container.invalidate(variantsForProductProvider, query);
    if (variants.isEmpty()) {
        _msg(u"المنتج \""_s + product.name + u"\" ما عنده أنواع — ضيف الأنواع أول"_s, int(ToastKind::warning), 3000);
        co_return;
    }
    const std::optional<ProductVariant> chosen = co_await VariantPickerDialog::pick(this, product, variants);
    if (!self || !chosen)
        co_return;
    CompositeComponent line;
    line.componentProductId = productId;
    line.quantity = 1;
    // A product "Shirt" with a variant shown as "Red" is stored as "Shirt - Red".
    line.componentName = product.name + u" - "_s + chosen->displayName();
    // The variant's own cost, never the product's; none when the variant has none.
    line.costPriceInPrimaryCurrency = costOrNone(chosen->costPriceInPrimaryCurrency);
    // The line carries both ids: the variant's says what is in the bundle, and the product's is
    // the one the product lookups and the taken check go by.
    line.variantId = chosen->id;
    _components.append(line);
    redrawComponents();
}

bool CompositeManagerScreen::_validate()
{
    // Old messages are cleared first, and a failed check doesn't end the method, so a missing name
    // and a bad price are shown together. A message left from another pricing type goes as well.
    bool ok = true;
    setFieldError(u"name"_s, QString());
    setFieldError(u"fixed"_s, QString());
    setFieldError(u"discount"_s, QString());
    if (_nameController->text().trimmed().isEmpty()) {
        setFieldError(u"name"_s, kRequired);
        ok = false;
    }
    // Only the figure of the chosen type is checked, so leftover text in a hidden box can't block
    // a save.
    if (_pricingType == CompositePricingType::FIXED) {
        const QString text = _fixedPriceController->text().trimmed();
        bool number = false;
        const double price = text.toDouble(&number);
        if (text.isEmpty()) {
            setFieldError(u"fixed"_s, kRequired);
            ok = false;
        } else if (!number || !(price > 0)) {
            // A fixed price of 0 would give the bundle away at the till.
            setFieldError(u"fixed"_s, kPriceAboveZero);
            ok = false;
        }
    }
    if (_pricingType == CompositePricingType::DISCOUNTED) {
        const QString text = _discountController->text().trimmed();
        bool whole = false;
        // toInt fails on "12.5" and on a number too big for an int, and both then get the range
        // message. Accepted are 1 to 99; 0 would take nothing off and 100 would leave no price.
        const int discount = text.toInt(&whole);
        if (text.isEmpty()) {
            setFieldError(u"discount"_s, kRequired);
            ok = false;
        } else if (!whole || discount < 1 || discount > 99) {
            setFieldError(u"discount"_s, kDiscountRange);
            ok = false;
        }
    }
    return ok;
}

QCoro::Task<void> CompositeManagerScreen::_save()
{
    // Covers a second press, a press while pictures are being stored, and a press after the screen
    // has left.
    if (_isLoading || m_closed)
        co_return;
    if (!_validate())
        co_return;
    // Checked apart from _validate because this problem belongs to no field, so it is told in a
    // toast.
    if (_components.isEmpty()) {
        _msg(kNoComponent, int(ToastKind::error));
        co_return;
    }
    const std::optional<QString> shopId = m_services->shopId();
    if (!shopId) {
        _msg(kNoShop, int(ToastKind::error));
        co_return;
    }
    // Nothing above this line waits, so no second save can slip in between the check of _isLoading
    // and this call.
    setBusy(true);
    const Timestamp now = m_services->clock->now();
    CompositeProduct record;
    // For a new bundle this is the id its pictures were stored under. Any other id would part the
    // record from them.
    record.id = m_composite ? m_composite->id : _getOrCreateStableId();
    // An existing bundle keeps its product id. A new one, or one stored with an empty product id,
    // is given a fresh one.
    record.productId = m_composite && !m_composite->productId.isEmpty() ? m_composite->productId
                                                                        : QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.shopId = *shopId;
    record.name = _nameController->text().trimmed();
    const QString description = _descController->toPlainText().trimmed();
    // A description of nothing but spaces is stored as none and not as an empty text.
    record.description = description.isEmpty() ? std::nullopt : std::optional<QString>(description);
    record.components = _components;
    record.pricingType = _pricingType;
    // Only the figure of the chosen type is written. A bundle changed from a fixed price to the
    // sum doesn't carry its old price into the record.
    if (_pricingType == CompositePricingType::FIXED)
        record.fixedPrice = _fixedPriceController->text().trimmed().toDouble();
    if (_pricingType == CompositePricingType::DISCOUNTED)
        record.discountPercentage = _discountController->text().trimmed().toDouble();
    // What the editor does not show stays as the bundle had it: a hand-counted bundle keeps its
    // count, and its cover picture and category are not dropped.
    if (m_composite) {
        record.stockMode = m_composite->stockMode;
        record.manualStock = m_composite->manualStock;
        record.imageUrl = m_composite->imageUrl;
        record.category = m_composite->category;
    } else {
        record.stockMode = CompositeStockMode::AUTO;
    }
    record.imageUrls = _imageUrls;
    record.isActive = _isActive;
    record.showInOnlineStore = _showInOnlineStore;
    // The creation time survives an edit. For a new bundle both times are the same reading of the
    // clock.
    record.createdAt = m_composite ? m_composite->createdAt : now;
    record.updatedAt = now;
    // Kept before the attempt, so it holds what was handed to the controller even when the save
    // fails. It doesn't take on the id that the controller may give back.
    m_lastSaved = record;

    QPointer<CompositeManagerScreen> self(this);
    // The copy keeps the controller alive until its answer arrives, even if the screen is
    // destroyed while waiting.
    std::shared_ptr<CompositeProductController> controller = m_services->composites;
    bool saved = false;
    try {
        if (isEditing()) {
            auto update = controller->updateComposite(record, *shopId);
            saved = co_await std::move(update);
        } else {
            auto add = controller->addComposite(record, *shopId);
            const std::optional<CompositeProduct> made = co_await std::move(add);
            saved = made.has_value();
            // The bundle that comes back decides the id, and the uploads below must be queued
            // under it.
            if (made)
                record.id = made->id;
        }
    } catch (const std::exception &e) {
        qCWarning(lcCompositeManager) << "bundle not saved:" << e.what();
        // An exception ends in the same branch as a refusal, so the user gets one message for
        // both.
        saved = false;
    }
    if (!self)
        co_return;
    // The screen stays open with the edits untouched and the buttons back, so the save can be
    // tried again; a new bundle then uses the same id as before.
    if (!saved) {
        _msg(kFailed, int(ToastKind::error));
        setBusy(false);
        co_return;
    }
    // Done only now, because the uploads refer to a bundle that has to be saved first. Local
    // references already present when the bundle was opened are queued again under their same ids.
    _queueCompositeImageUploads(record.imageUrls, record.id, *shopId);
    _msg(isEditing() ? kUpdated : kCreated, int(ToastKind::success));
    // Has to come before leave: once m_closed is set, setBusy no longer brings the buttons back.
    setBusy(false);
    leave(true);
}

void CompositeManagerScreen::leave(bool saved)
{
    if (m_closed)
        return;
    // Set before the signal, so a slot that leads back here returns at once and finished is sent a
    // single time.
    m_closed = true;
    Q_EMIT finished(saved);
    // Pops only when this screen is the top page, since otherwise it would take away a page lying
    // above it.
    if (Navigator *navigator = Navigator::enclosing(this); navigator && navigator->topPage() == this) {
        navigator->pop();
        return;
    }
    // Without a navigator pop, a separate window closes itself. A screen embedded in another
    // widget does neither, so its owner has to act on finished.
    if (isWindow())
        close();
}

} // namespace norvale
