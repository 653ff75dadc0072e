#include "shared/gallery/kit_gallery_screen.h"

#include "core/base/async.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/gallery/responsive_grid.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/named_sizes.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/constrained_report_layout.h"
#include "shared/widgets/custom_button.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/gradient_button.h"
#include "shared/widgets/iraqi_friendly_dialog.h"
#include "shared/widgets/keyboard_submittable.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/tavo_filter_bar.h"
#include "shared/widgets/tavo_kanban_counter.h"
#include "shared/widgets/tavo_search_box.h"
#include "shared/widgets/unified_loading.h"
#include "shared/widgets/unified_shimmer.h"
#include "shared/widgets/unified_text_field.h"
#include "shared/widgets/validated_text_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>


using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A titled card of the gallery.
QFrame *card(const QString &title, QWidget *parent = nullptr)
{
    auto *frame = new QFrame(parent);
    frame->setProperty("kitCard", true);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(12);
    auto *heading = new QLabel(title, frame);
    heading->setProperty("kitRole", u"sectionTitle"_s);
    column->addWidget(heading);
    return frame;
}

QVBoxLayout *body(QFrame *frame)
{
    return static_cast<QVBoxLayout *>(frame->layout());
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setProperty("kitRole", u"caption"_s);
    l->setWordWrap(true);
    return l;
}

class Swatch final : public QWidget {
public:
    Swatch(const QColor &color, const QString &name, QWidget *parent) : QWidget(parent), m_color(color), m_name(name)
    {
        setFixedSize(84, 60);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawRoundedRect(QRectF(1, 1, width() - 2, 34), 10, 10);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(AppFonts::uiFont(11, 600));
        p.drawText(QRect(0, 38, width(), 20), Qt::AlignCenter, m_name);
    }

private:
    QColor m_color;
    QString m_name;
};

} // namespace

KitGalleryScreen::KitGalleryScreen(std::function<void()> onToggleTheme, KitGallerySamples samples, QWidget *parent)
    : QWidget(parent), m_samples(std::move(samples))
{
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(u"معرض عناصر الواجهة | نورفيل"_s);
    m_shop = new ManualShopSource(
        ShopState::of({u"shop-1"_s, u"owner-1"_s, QVariantMap{{u"loyalty"_s, true}, {u"installments"_s, false}}}), this);
    m_cashier = new ManualEmployeeSource(EmployeeState::withRole(u"cashier"_s), this);
    m_ownerRecord = new ManualEmployeeSource(EmployeeState::noRecord(), this);
    m_account = new ManualAccountSource(u"owner-1"_s, this);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    QList<QWidget *> actions;
    actions << TavoControlPanel::actionButton(u"dark_mode"_s, u"الوضع الداكن"_s, onToggleTheme);
    actions << TavoControlPanel::actionButton(u"notifications"_s, u"رسالة تجريبية"_s,
                                              [this] { showSnackBar(this, u"تم الحفظ بنجاح ✅"_s, ToastKind::success); });
    m_header = new TavoControlPanel({u"معرض عناصر الواجهة"_s, u"كل عناصر نورفيل في مكان واحد"_s, u"widgets"_s, actions,
                                     nullptr, QColor(0xFF2196F3u), nullptr},
                                    this);
    page->addWidget(m_header);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    inner->setObjectName(u"kitScrollContent"_s);
    auto *column = new QVBoxLayout(inner);
    const int margin = static_cast<int>(UnifiedSpacing::md(this));
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(16);
    column->addWidget(colorsAndTextSection());
    column->addWidget(buttonsSection());
    column->addWidget(fieldsSection());
    if (m_samples.supplierPicker)
        column->addWidget(supplierPickerSection());
    column->addWidget(headerFamilySection());
    column->addWidget(statesSection());
    column->addWidget(gatesSection());
    column->addWidget(dialogsSection());
    column->addStretch();
    m_content = new ConstrainedReportLayout(inner);
    m_scroll->setWidget(m_content);
    page->addWidget(m_scroll, 1);
}

QWidget *KitGalleryScreen::colorsAndTextSection()
{
    auto *grid = new ResponsiveGrid(nullptr, 2);

    QFrame *colours = card(u"الألوان"_s);
    auto *swatches = new QGridLayout;
    swatches->setSpacing(8);
    const ColorScheme &c = ColorScheme::light();
    const QList<std::pair<QColor, QString>> list = {
        {c.primary, u"أساسي"_s},     {c.secondary, u"نجاح"_s},     {c.tertiary, u"تنبيه"_s},
        {c.error, u"خطأ"_s},         {c.primaryContainer, u"حاوية"_s}, {c.outline, u"حدود"_s},
    };
    for (int i = 0; i < list.size(); ++i)
        swatches->addWidget(new Swatch(list[i].first, list[i].second, colours), i / 3, i % 3);
    body(colours)->addLayout(swatches);
    grid->addItem(colours);

    QFrame *text = card(u"الخطوط والأرقام"_s);
    auto addText = [text](const QString &s, double size, int weight) {
        auto *l = new QLabel(s, text);
        l->setFont(AppFonts::uiFont(size, weight));
        l->setWordWrap(true);
        body(text)->addWidget(l);
    };
    addText(u"نورفيل — إدارة المحل ونقطة البيع"_s, 24, 700);
    addText(u"أهلاً بيك، هذا نص عادي بخط القاهرة يُقرأ بسهولة."_s, 15, 400);
    addText(u"الإجمالي: 1,250,000 د.ع  •  ١٬٢٥٠٬٠٠٠ د.ع  •  $845.50"_s, 15, 600);
    auto *amounts = new QLabel(u"0123456789\n1111111111\n8888888888"_s, text);
    amounts->setFont(AppFonts::uiFont(14, 500));
    amounts->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    body(text)->addWidget(amounts);
    body(text)->addWidget(caption(u"الأرقام بعرض ثابت حتى تصطف المبالغ بالأعمدة."_s, text));
    grid->addItem(text);
    return grid;
}

QWidget *KitGalleryScreen::buttonsSection()
{
    QFrame *frame = card(u"الأزرار"_s);
    auto *grid = new ResponsiveGrid(frame);
    auto *save = new CustomButton(u"حفظ"_s, [this] { showSnackBar(this, u"تم الحفظ"_s, ToastKind::success); });
    save->setIconName(u"save"_s);
    auto *outlined = new CustomButton(u"إلغاء"_s, [] {});
    outlined->setOutlined(true);
    auto *loading = new CustomButton(u"جاري الحفظ"_s, [] {});
    loading->setLoading(true);
    auto *disabled = new CustomButton(u"غير متاح"_s);
    auto *green = new CustomButton(u"تأكيد البيع"_s, [] {});
    green->setColor(QColor(0xFF4CAF50u));
    green->setIconName(u"point_of_sale"_s);
    auto *danger = new CustomButton(u"حذف المادة"_s, [] {});
    danger->setColor(QColor(0xFFD32F2Fu));
    danger->setIconName(u"delete"_s);
    danger->setOutlined(true);
    for (QWidget *b : {static_cast<QWidget *>(save), static_cast<QWidget *>(outlined), static_cast<QWidget *>(green),
                       static_cast<QWidget *>(danger), static_cast<QWidget *>(loading), static_cast<QWidget *>(disabled)})
        grid->addItem(b);
    body(frame)->addWidget(grid);
    auto *gradient = new GradientButton({QColor(0xFF2196F3u), QColor(0xFF1565C0u)}, u"تسجيل الدخول"_s, [] {});
    body(frame)->addWidget(gradient);
    auto *greyed = new GradientButton({QColor(0xFF2196F3u), QColor(0xFF1565C0u)}, u"إنشاء الحساب"_s, [] {});
    greyed->setDisabledLook(true);
    body(frame)->addWidget(greyed);
    return frame;
}

QWidget *KitGalleryScreen::fieldsSection()
{
    QFrame *frame = card(u"حقول الإدخال"_s);
    auto *grid = new ResponsiveGrid(frame, 2);
    UnifiedTextField::Options nameOptions;
    nameOptions.hint = u"مثال: أبو علي"_s;
    nameOptions.prefixIcon = u"person"_s;
    grid->addItem(new UnifiedTextField(u"اسم الزبون"_s, nameOptions));
    UnifiedTextField::Options amountOptions;
    amountOptions.hint = u"0"_s;
    auto *suffix = new QLabel(u"د.ع"_s);
    amountOptions.suffix = suffix;
    auto *amount = UnifiedTextField::amount(u"المبلغ"_s, amountOptions);
    amount->setText(u"250000"_s);
    grid->addItem(amount);
    UnifiedTextField::Options required;
    required.validator = [](const QString &t) -> std::optional<QString> {
        if (t.trimmed().isEmpty())
            return u"هذا الحقل مطلوب"_s;
        return std::nullopt;
    };
    auto *withError = new UnifiedTextField(u"رقم الوصل"_s, required);
    withError->validate();
    grid->addItem(withError);
    UnifiedTextField::Options noteOptions;
    noteOptions.hint = u"أي ملاحظة تخص الطلب..."_s;
    grid->addItem(UnifiedTextField::note(u"ملاحظات"_s, noteOptions));

    auto *price = new ValidatedTextField(u"سعر البيع"_s, ValidationType::price, u"1500.50"_s);
    grid->addItem(price);
    auto *phone = new ValidatedTextField(u"رقم الهاتف"_s, ValidationType::phone, u"0770 123 4567"_s);
    grid->addItem(phone);
    auto *product = new ValidatedTextField(u"اسم المنتج"_s, ValidationType::productName);
    product->lineEdit()->setText(u"ب"_s);
    grid->addItem(product);
    grid->addItem(new ValidatedTextField(u"الكمية"_s, ValidationType::quantity));
    if (m_samples.productPicker)
        grid->addItem(m_samples.productPicker(nullptr));
    body(frame)->addWidget(grid);
    return frame;
}

QWidget *KitGalleryScreen::headerFamilySection()
{
    QFrame *frame = card(u"رأس الشاشات والعدادات"_s);
    auto *tabs = new QTabBar;
    tabs->addTab(u"الكل"_s);
    tabs->addTab(u"المعلّقة"_s);
    tabs->addTab(u"المكتملة"_s);
    tabs->setDrawBase(false);
    tabs->setStyleSheet(u"QTabBar::tab { color: rgba(255,255,255,180); } QTabBar::tab:selected { color: white;"
                        " border-bottom: 2px solid white; }"_s);
    QList<QWidget *> actions{TavoControlPanel::actionButton(u"add"_s, u"إضافة"_s, nullptr),
                             TavoControlPanel::actionButton(u"filter_list"_s, u"تصفية"_s, nullptr)};
    auto *panel = new TavoControlPanel(
        {u"المنتجات"_s, u"124 منتج • 8 بمخزون منخفض"_s, u"inventory_2"_s, actions, nullptr, QColor(0xFF2196F3u), tabs});
    body(frame)->addWidget(panel);
    auto *green = new TavoControlPanel(
        {u"الطلبات الأونلاين"_s, QString(), u"store"_s, {}, nullptr, QColor(0xFF4CAF50u), nullptr});
    body(frame)->addWidget(green);

    auto *counters = new ResponsiveGrid(frame);
    counters->addItem(new TavoKanbanCounter({u"inventory_2"_s, u"1,248"_s, u"كل المواد"_s, QColor(0xFF2196F3u), [] {}, false}));
    counters->addItem(new TavoKanbanCounter({u"trending_down"_s, u"8"_s, u"مخزون منخفض"_s, QColor(0xFFF44336u), nullptr, false}));
    counters->addItem(new TavoKanbanCounter({u"attach_money"_s, u"3,450,000 د.ع"_s, u"قيمة المخزون"_s, QColor(0xFF4CAF50u), nullptr, false}));
    body(frame)->addWidget(counters);
    auto *compactRow = new QHBoxLayout;
    compactRow->setSpacing(8);
    compactRow->addWidget(new TavoKanbanCounter({u"receipt"_s, u"36"_s, u"فاتورة اليوم"_s, QColor(0xFF2196F3u), nullptr, true}));
    compactRow->addWidget(new TavoKanbanCounter({u"people"_s, u"12"_s, u"زبون جديد"_s, QColor(0xFFFF9800u), nullptr, true}));
    compactRow->addStretch();
    body(frame)->addLayout(compactRow);

    body(frame)->addWidget(new TavoSearchBox(u"بحث سريع عن المنتجات..."_s));
    auto *filledSearch = new TavoSearchBox(u"بحث سريع عن المنتجات..."_s);
    filledSearch->lineEdit()->setText(u"شاي"_s);
    body(frame)->addWidget(filledSearch);
    // The owner keeps the selection: here the gallery simply selects what was tapped.
    auto holder = std::make_shared<QPointer<TavoFilterBar>>();
    auto *filters = new TavoFilterBar(TavoFilterItem::productListFilters(), u"low_stock"_s, [holder](const QString &key) {
        if (*holder)
            (*holder)->setSelectedKey(key);
    });
    *holder = filters;
    body(frame)->addWidget(filters);
    return frame;
}

QWidget *KitGalleryScreen::statesSection()
{
    QFrame *frame = card(u"التحميل والحالات الفارغة والأخطاء"_s);
    auto *grid = new ResponsiveGrid(frame);
    grid->addItem(FriendlyEmptyState::products([this] { showSnackBar(this, u"فتح نموذج الإضافة"_s); }));
    grid->addItem(FriendlyEmptyState::error());
    grid->addItem(FriendlyEmptyState::report(u"ما صارت مبيعات بهذي الفترة."_s));
    grid->addItem(new FriendlyEmptyState({u"🧾"_s, u"ما في فواتير"_s, u"الفواتير تظهر هنا بعد أول بيع."_s, QString(), nullptr, true}));
    grid->addItem(new ErrorMessageWidget(u"تعذّر تحميل تقرير المبيعات"_s, [this] { showSnackBar(this, u"إعادة المحاولة..."_s); }));
    auto *loading = new UnifiedLoading;
    loading->setMinimumHeight(120);
    grid->addItem(loading);
    body(frame)->addWidget(grid);

    auto *skeleton = new QWidget;
    auto *boxes = new QVBoxLayout(skeleton);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setSpacing(8);
    boxes->addWidget(new PlaceholderBox(22, 6));
    boxes->addWidget(new PlaceholderBox(14, 6));
    boxes->addWidget(new PlaceholderBox(90, 12));
    body(frame)->addWidget(caption(u"هيكل تقرير أثناء التحميل:"_s, frame));
    body(frame)->addWidget(new UnifiedShimmer(skeleton));
    return frame;
}

QWidget *KitGalleryScreen::gatesSection()
{
    QFrame *frame = card(u"بوابات الميزات والصلاحيات"_s);
    auto *grid = new ResponsiveGrid(frame);

    auto *onChild = new QLabel(u"✅ قسم نقاط الولاء ظاهر لأن الميزة مفعّلة"_s);
    onChild->setProperty("kitRole", u"body"_s);
    onChild->setWordWrap(true);
    grid->addItem(new FeatureGate(m_shop, AppFeature::loyalty, onChild));

    auto *offChild = new QLabel(u"قسم التقسيط"_s);
    auto *fallback = new QLabel(FeatureGate::offNoticeText());
    fallback->setProperty("kitRole", u"caption"_s);
    grid->addItem(new FeatureGate(m_shop, AppFeature::installments, offChild, fallback));

    auto *collapsibleChild = new CustomButton(u"💳 بيع بالتقسيط"_s, [] {});
    auto *collapsible = new FeatureGate(m_shop, AppFeature::installments, collapsibleChild, nullptr, true);
    collapsible->setExpanded(true);
    grid->addItem(collapsible);
    body(frame)->addWidget(grid);

    auto *guards = new ResponsiveGrid(frame, 2);
    auto *refused = new RoleGuard(m_cashier, m_account, m_shop, {EmployeeRole::owner}, [](QWidget *parent) {
        return new QLabel(u"إدارة الموظفين"_s, parent);
    });
    refused->setMinimumHeight(400);
    guards->addItem(refused);
    auto *allowedBox = new RoleGuard(m_ownerRecord, m_account, m_shop, {EmployeeRole::owner}, [](QWidget *parent) {
        auto *l = new QLabel(u"👑 صاحب المحل يشوف شاشة إدارة الموظفين"_s, parent);
        l->setAlignment(Qt::AlignCenter);
        l->setProperty("kitRole", u"body"_s);
        return l;
    });
    guards->addItem(allowedBox);
    body(frame)->addWidget(guards);
    return frame;
}

QWidget *KitGalleryScreen::supplierPickerSection()
{
    QFrame *frame = card(u"اختيار المورد"_s);
    auto *chosen = caption(u"ما في مورد مختار"_s, frame);
    QWidget *picker = m_samples.supplierPicker(
        m_shop,
        [chosen = QPointer<QLabel>(chosen)](const std::optional<QString> &name) {
            if (chosen)
                chosen->setText(name ? u"المورد المختار: "_s + *name : u"ما في مورد مختار"_s);
        },
        frame);
    body(frame)->addWidget(picker);
    body(frame)->addWidget(chosen);
    return frame;
}

QWidget *KitGalleryScreen::dialogsSection()
{
    QFrame *frame = card(u"الحوارات والرسائل"_s);
    auto *row = new ResponsiveGrid(frame);
    auto *confirm = new CustomButton(u"حذف مادة"_s, [this] {
        startDetached(
            [](QPointer<KitGalleryScreen> self) -> QCoro::Task<void> {
                const bool yes = co_await IraqiFriendlyDialog::confirm(self, u"متأكد تريد تمسح \"شاي محمود 500غم\"؟"_s);
                if (self)
                    showSnackBar(self, yes ? u"انمسحت المادة"_s : u"ما صار شي"_s, yes ? ToastKind::success : ToastKind::info);
            }(this),
            u"gallery confirm"_s);
    });
    confirm->setColor(QColor(0xFFD32F2Fu));
    confirm->setIconName(u"delete"_s);
    row->addItem(confirm);

    auto *sheet = new CustomButton(u"نموذج من الأسفل"_s, [this] {
        startDetached(
            [](QPointer<KitGalleryScreen> self) -> QCoro::Task<void> {
                const auto result = co_await showFormBottomSheet(self, [](FormBottomSheet *s) -> QWidget * {
                    auto *form = new QWidget;
                    auto *col = new QVBoxLayout(form);
                    auto *name = new UnifiedTextField(u"اسم المورد"_s);
                    col->addWidget(name);
                    auto *ok = new CustomButton(u"حفظ"_s, [s, name] { s->finish(name->text()); });
                    col->addWidget(ok);
                    return new KeyboardSubmittable(form, [s, name] { s->finish(name->text()); }, [s] { s->reject(); });
                });
                if (self && result)
                    showSnackBar(self, u"تم حفظ المورد: "_s + result->toString(), ToastKind::success);
            }(this),
            u"gallery sheet"_s);
    });
    sheet->setOutlined(true);
    row->addItem(sheet);
    auto *error = new CustomButton(u"رسالة خطأ"_s, [this] { showSnackBar(this, u"صار خطأ — حاول مرة ثانية"_s, ToastKind::error); });
    error->setColor(QColor(0xFFFF9800u));
    row->addItem(error);
    body(frame)->addWidget(row);
    body(frame)->addWidget(caption(u"زر الإدخال (Enter) يحفظ النموذج، و(Shift+Enter) لا يحفظ، و(Esc) يلغي."_s, frame));
    return frame;
}

} // namespace norvale
