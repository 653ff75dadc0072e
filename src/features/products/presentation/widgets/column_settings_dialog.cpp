#include "features/products/presentation/widgets/column_settings_dialog.h"

#include "shared/theme/material_icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

ColumnSettingsDialog::ColumnSettingsDialog(ColumnVisibility visibility,
                                           std::function<void(const ColumnVisibility &)> onApply, QWidget *parent)
    : KitDialog(parent), m_visibility(std::move(visibility)), m_onApply(std::move(onApply)), m_rows(new QVBoxLayout),
      m_reset(new QPushButton(MaterialIcons::icon(u"refresh"_s, QColor(0xFF15'65C0u), 18), u"إعادة تعيين"_s, this)),
      m_apply(new QPushButton(u"تطبيق"_s, this)), m_cancel(new QPushButton(u"ارجع"_s, this)), m_close(new QToolButton(this))
{
    setObjectName(u"columnSettingsDialog"_s);
    setModal(true);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(kTitle);
    setMaximumWidth(500);
    setMinimumWidth(380);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 14);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon(u"view_column"_s, QColor(0xFF15'65C0u), 24).pixmap(24, 24));
    head->addWidget(icon);
    auto *title = new QLabel(kTitle, this);
    title->setProperty("kitRole", u"dialogTitle"_s);
    head->addWidget(title, 1);
    m_close->setObjectName(u"columnSettingsClose"_s);
    m_close->setIcon(MaterialIcons::icon(u"close"_s, QColor(0xFF61'6161u), 22));
    m_close->setToolTip(u"إغلاق"_s);
    m_close->setAutoRaise(true);
    head->addWidget(m_close);
    column->addLayout(head);
    auto *note = new QLabel(u"اختر الأعمدة التي تريد عرضها في الجدول"_s, this);
    note->setObjectName(u"columnSettingsNote"_s);
    note->setWordWrap(true);
    note->setStyleSheet(u"background: #E3F2FD; color: #0D47A1; border-radius: 8px; padding: 8px;"_s);
    column->addWidget(note);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget(scroll);
    rows->setLayout(m_rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
    buildRows();

    auto *actions = new QHBoxLayout;
    m_reset->setObjectName(u"columnSettingsReset"_s);
    m_reset->setProperty("kitVariant", u"text"_s);
    actions->addWidget(m_reset);
    actions->addStretch();
    m_cancel->setObjectName(u"columnSettingsCancel"_s);
    m_cancel->setProperty("kitVariant", u"textGrey"_s);
    m_apply->setObjectName(u"columnSettingsApply"_s);
    actions->addWidget(m_cancel);
    actions->addWidget(m_apply);
    column->addLayout(actions);

    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        // The rows the dialog was opened with: a column the role hides does not come back here.
        ColumnVisibility reset;
        const ColumnVisibility fresh = ProductListColumns::afterReset();
        for (const QString &key : fresh.keys()) {
            if (m_visibility.contains(key))
                reset.set(key, fresh.isShown(key));
        }
        m_visibility = reset;
        buildRows();
    });
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (m_onApply)
            m_onApply(m_visibility);
        accept();
    });
}

void ColumnSettingsDialog::buildRows()
{
    for (QCheckBox *b : std::as_const(m_boxes))
        delete b->parentWidget();
    m_boxes.clear();
    for (const QString &key : m_visibility.keys()) {
        auto *row = new QWidget(m_rows->parentWidget());
        auto *v = new QVBoxLayout(row);
        v->setContentsMargins(4, 2, 4, 2);
        v->setSpacing(0);
        auto *box = new QCheckBox(ProductListColumns::settingsLabel(key), row);
        box->setObjectName(u"columnBox_"_s + key);
        box->setChecked(m_visibility.isShown(key));
        v->addWidget(box);
        if (ProductListColumns::isRequired(key)) {
            QFont f = box->font();
            f.setBold(true);
            box->setFont(f);
            box->setEnabled(false);
            auto *required = new QLabel(u"مطلوب - لا يمكن إخفاؤه"_s, row);
            required->setStyleSheet(u"color: #616161; font-size: 11px;"_s);
            v->addWidget(required);
        }
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
            if (!ProductListColumns::isRequired(key))
                m_visibility.set(key, on);
        });
        m_rows->addWidget(row);
        m_boxes.insert(key, box);
    }
}

} // namespace norvale
