/*
 * Builds the dashboard's dialogs on top of AdminDialog: platform notifications, one shop's
 * activity log, its feature switches and the sign-out question. The log and feature dialogs are
 * filled from constructor arguments, while the notifications dialog opens on a spinner and fetches
 * its own rows. None of them writes data: a choice leaves as a signal or as the dialog's result,
 * and the code that opened the dialog acts on it. Small helpers supply the common heading, close
 * button and list style.
 */
#include "features/admin/presentation/admin_list_dialogs.h"

#include "core/base/async.h"
#include "core/cloud/cloud_value.h"
#include "features/admin/data/super_admin_repository.h"
#include "features/admin/presentation/admin_palette.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/loading_spinner.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
// A missing field or one of another kind gives an empty string, so an oddly shaped document shows
// a gap instead of converted text.
QString textOf(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    return cloud_value::kindOf(v) == cloud_value::Kind::String ? v.toString() : QString();
}

QHBoxLayout *headingRow(QWidget *dialog, const QString &icon, const QColor &colour, const QString &title)
{
    auto *row = new QHBoxLayout;
    row->addWidget(MaterialIcons::label(icon, colour, 22, dialog));
    auto *text = new QLabel(dialog);
    text->setProperty("kitRole", u"dialogTitle"_s);
    text->setStyleSheet(u"color: %1; font-weight: bold; font-size: 15px;"_s.arg(admin_palette::text.name()));
    // Cuts the title at 300 pixels so that a long shop name can't stretch the dialog; the tooltip
    // keeps the full text.
    text->setText(text->fontMetrics().elidedText(title, Qt::ElideRight, 300));
    text->setToolTip(title);
    row->addWidget(text, 1);
    return row;
}

QPushButton *makeCloseButton(KitDialog *dialog)
{
    auto *close = new QPushButton(u"إغلاق"_s, dialog);
    close->setObjectName(u"AdminAction"_s);
    // Push buttons in a QDialog are auto-default, so Enter could press this one without the
    // setting.
    close->setAutoDefault(false);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    return close;
}

// A list for reading only: rows can be neither selected nor focused, and the style sheet gives
// hovered and selected rows their normal look.
QListWidget *darkList(QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setStyleSheet(u"QListWidget { background: %1; border: none; border-radius: 8px; color: %2; }"
                        " QListWidget::item { border-bottom: 1px solid %3; padding: 6px; }"
                        " QListWidget::item:hover, QListWidget::item:selected { background: transparent; color: %2; }"_s
                            .arg(admin_palette::background.name(), admin_palette::text.name(), admin_palette::outline.name()));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setWordWrap(true);
    return list;
}
} // namespace

AdminNotificationsDialog::AdminNotificationsDialog(SuperAdminRepository &repository, QWidget *parent)
    : AdminDialog(u"إشعارات المنصة"_s, parent)
{
    auto *column = new QVBoxLayout(this);
    column->addLayout(headingRow(this, u"notifications"_s, admin_palette::accent, u"إشعارات المنصة"_s));
    // Holds three pages: waiting, empty and list. The waiting page is added first, and a stacked
    // widget shows its first page, so the spinner is visible until showNotifications() switches.
    m_pages = new QStackedWidget(this);
    auto *spinner = new LoadingSpinner(this);
    spinner->setColor(admin_palette::accent);
    auto *waiting = new QWidget(this);
    auto *waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_pages->addWidget(waiting);
    m_empty = new QLabel(u"لا توجد إشعارات"_s, this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(u"color: %1;"_s.arg(admin_palette::grey.name()));
    m_pages->addWidget(m_empty);
    m_list = darkList(this);
    m_list->setObjectName(u"AdminNotificationsList"_s);
    m_list->setFixedHeight(360);
    m_pages->addWidget(m_list);
    column->addWidget(m_pages);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(makeCloseButton(this));
    column->addLayout(buttons);
    setFixedWidth(360 + 48);

    // The lambda captures nothing on purpose. A coroutine's parameters are kept in its frame, but
    // captures live in the lambda object, which is gone when this constructor returns. `repo` is
    // still a reference, so the repository has to outlive the request.
    auto fetch = [](QPointer<AdminNotificationsDialog> self, SuperAdminRepository &repo) -> QCoro::Task<void> {
        const QList<QVariantMap> notifications = co_await repo.getRecentAdminNotifications();
        // The dialog may have been closed and destroyed before the answer came.
        if (self)
            self->showNotifications(notifications);
    };
    // Nobody awaits the task, so the constructor returns at once. A failed read arrives as an
    // empty list and shows the empty page.
    startDetached(fetch(QPointer<AdminNotificationsDialog>(this), repository), u"platform notifications"_s);
}

// For a new shop the name is preferred, then the shop's id, then a dash: without a name and with
// shopId "s1" the title ends in "s1". Other types show their raw type text.
QString AdminNotificationsDialog::titleOf(const QVariantMap &n)
{
    if (textOf(n, u"type"_s) == u"shop_created") {
        QString shop = textOf(n, u"shopName"_s);
        if (shop.isEmpty())
            shop = textOf(n, u"shopId"_s);
        return u"متجر جديد: "_s + (shop.isEmpty() ? u"—"_s : shop);
    }
    return textOf(n, u"type"_s);
}

void AdminNotificationsDialog::showNotifications(const QList<QVariantMap> &notifications)
{
    // Set before loaded() is emitted, so a slot finds it already true. The rows below are appended
    // to the list without clearing it, so a second call would add to the first.
    m_loaded = true;
    for (const QVariantMap &n : notifications) {
        const bool created = textOf(n, u"type"_s) == u"shop_created";
        QString text = titleOf(n);
        const QString email = textOf(n, u"ownerEmail"_s);
        if (!email.isEmpty())
            text += u"\n"_s + email;
        auto *item = new QListWidgetItem(MaterialIcons::icon(created ? u"store"_s : u"info"_s,
                                                             created ? admin_palette::green : admin_palette::grey, 20),
                                         text, m_list);
        // Keeps the title alone, without the email line that the visible text may carry.
        item->setData(Qt::UserRole, titleOf(n));
    }
    // The cast gives both branches a common type; a label pointer and a list pointer don't convert
    // to each other.
    m_pages->setCurrentWidget(notifications.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    Q_EMIT loaded();
}

// A log without a readable type is not a failure and gets the neutral icon and colour.
bool ShopLogsDialog::isFailure(const QVariantMap &log)
{
    const QString type = textOf(log, u"type"_s);
    return type == u"crash" || type == u"error";
}

ShopLogsDialog::ShopLogsDialog(const QString &shopName, const QList<QVariantMap> &logs, QWidget *parent)
    : AdminDialog(u"سجل النشاط — "_s + shopName, parent)
{
    // The base constructor has set the title, so heading and window title can't drift apart.
    const QString title = windowTitle();
    auto *column = new QVBoxLayout(this);
    column->addLayout(headingRow(this, u"history"_s, admin_palette::accent, title));
    m_empty = new QLabel(u"لا توجد سجلات"_s, this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(u"color: %1;"_s.arg(admin_palette::grey.name()));
    m_list = darkList(this);
    m_list->setObjectName(u"ShopLogsList"_s);
    for (const QVariantMap &log : logs) {
        const bool failure = isFailure(log);
        const QVariant at = log.value(u"timestamp"_s);
        // Shown in Iraq time, not in this machine's zone. A value that is not a timestamp leaves
        // the time blank but keeps the row.
        const QString when = cloud_value::kindOf(at) == cloud_value::Kind::Timestamp
            ? ShopDateUtils::toIraqTime(at.value<Timestamp>().toDateTime()).toString(u"dd/MM HH:mm"_s)
            : QString();
        QString message = textOf(log, u"message"_s);
        // At most two lines of the message.
        const QStringList lines = message.split(u'\n');
        // A message "a\nb\nc" becomes "a\nb…", while one of two lines stays as it is. This counts
        // line breaks; a long line can still wrap in the list.
        if (lines.size() > 2)
            message = lines.mid(0, 2).join(u'\n') + u"…"_s;
        auto *item = new QListWidgetItem(
            MaterialIcons::icon(failure ? u"bug_report"_s : u"info"_s, failure ? admin_palette::red : admin_palette::accent, 20),
            message + u"\n"_s + textOf(log, u"screen"_s) + u" "_s + when, m_list);
        item->setForeground(failure ? admin_palette::red : admin_palette::grey);
        // Stores the classification with the row, so it can be read back without judging by colour
        // or icon.
        item->setData(Qt::UserRole, failure);
    }
    // Both widgets get the same size, so the dialog measures the same with and without logs.
    m_list->setFixedSize(380, 320);
    m_empty->setFixedSize(380, 320);
    // Only one of the two enters the layout. The other is still a child of the dialog and would be
    // drawn over its corner, so it is hidden explicitly.
    column->addWidget(logs.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    (logs.isEmpty() ? static_cast<QWidget *>(m_list) : m_empty)->hide();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(makeCloseButton(this));
    column->addLayout(buttons);
}

// Pairs the key used in `shopFeatures` with its label. The order here is the order of the
// checkboxes, and a key missing from this table gets no switch. The table is built on the first
// call and lives on, so the returned reference stays valid.
const QList<QPair<QString, QString>> &ShopFeaturesDialog::features()
{
    static const QList<QPair<QString, QString>> table{
        {u"onlineStore"_s, u"المتجر الإلكتروني"_s},
        {u"installments"_s, u"الأقساط"_s},
        {u"debtsAndCredit"_s, u"الديون والآجل"_s},
        {u"wholesalePricing"_s, u"أسعار الجملة"_s},
        {u"advancedVariants"_s, u"الخيارات (ألوان/مقاسات)"_s},
        {u"expiryTracking"_s, u"تتبع الصلاحية"_s},
        {u"batchAndSerialTracking"_s, u"الدفعات والأرقام التسلسلية"_s},
        {u"unitConversion"_s, u"تحويل الوحدات"_s},
        {u"loyalty"_s, u"برنامج الولاء"_s},
        {u"taxTracking"_s, u"الضرائب"_s},
        {u"accountingModule"_s, u"المحاسبة"_s},
        {u"advancedReports"_s, u"التقارير المتقدمة"_s},
    };
    return table;
}

ShopFeaturesDialog::ShopFeaturesDialog(const AdminShopSummary &shop, QWidget *parent)
    : AdminDialog(u"ميزات "_s + shop.name, parent)
{
    const QString title = windowTitle();
    auto *column = new QVBoxLayout(this);
    column->addLayout(headingRow(this, u"tune"_s, admin_palette::accent, title));
    for (const auto &[id, label] : features()) {
        auto *toggle = new QCheckBox(label, this);
        toggle->setObjectName(u"Feature_"_s + id);
        toggle->setLayoutDirection(Qt::RightToLeft);
        // A feature the shop has no entry for shows as off. The box is set before the signal is
        // connected; otherwise filling in the dialog would already report a change.
        toggle->setChecked(shop.shopFeatures.value(id, false));
        const QString featureId = id;
        connect(toggle, &QCheckBox::toggled, this, [this, featureId](bool value) {
            // Closes on the first toggle, so one opening normally reports a single change. The new
            // value is not stored here: whoever listens to featureToggled() has to save it.
            accept();
            Q_EMIT featureToggled(featureId, value);
        });
        column->addWidget(toggle);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(makeCloseButton(this));
    column->addLayout(buttons);
    setFixedWidth(320 + 48);
}

// Only asks the question; the answer is the dialog's result, accepted for signing out and rejected
// for cancel. Escape also rejects, as in any QDialog.
AdminSignOutDialog::AdminSignOutDialog(QWidget *parent) : AdminDialog(u"تسجيل الخروج"_s, parent)
{
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(u"تسجيل الخروج"_s, this);
    title->setProperty("kitRole", u"dialogTitle"_s);
    title->setStyleSheet(u"color: %1; font-weight: bold; font-size: 15px;"_s.arg(admin_palette::text.name()));
    column->addWidget(title);
    column->addWidget(new QLabel(u"هل تريد تسجيل الخروج من لوحة المشرف؟"_s, this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *no = new QPushButton(u"إلغاء"_s, this);
    no->setObjectName(u"AdminAction"_s);
    auto *yes = new QPushButton(u"خروج"_s, this);
    yes->setObjectName(u"SignOutConfirm"_s);
    yes->setStyleSheet(u"QPushButton { color: white; background: %1; border: none; border-radius: 8px; padding: 6px 14px; }"_s
                           .arg(admin_palette::red.name()));
    // With auto-default off for both buttons, a stray Enter does not pick an answer by itself.
    no->setAutoDefault(false);
    yes->setAutoDefault(false);
    buttons->addWidget(no);
    buttons->addWidget(yes);
    column->addLayout(buttons);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace norvale
