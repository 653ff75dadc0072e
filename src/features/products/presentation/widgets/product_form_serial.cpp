/*
 * Draws the card with the serial-tracking switch and, when the flag is on at construction, a
 * second row with the default warranty. Changes go out through the two callbacks, and the new
 * values are not stored here. The set of rows is fixed once built: switching neither adds nor
 * removes the warranty row, which follows the flag given to the constructor.
 */
#include "features/products/presentation/widgets/product_form_serial.h"

#include "features/inventory/presentation/warranty_months_dropdown.h"
#include "shared/theme/material_icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

ProductFormSerial::ProductFormSerial(bool trackSerial, std::function<void(bool)> onTrackSerialChanged,
                                     std::optional<int> defaultWarrantyMonths,
                                     std::function<void(std::optional<int>)> onWarrantyChanged, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"productFormSerial"_s);
    // The id selector keeps the white box and border off the inner labels, which are QFrames as
    // well; the second rule clears the labels' own background.
    setStyleSheet(u"QFrame#productFormSerial { background:white; border:1px solid #E0E0E0; border-radius:12px; }"
                  " QLabel { background:transparent; border:none; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(MaterialIcons::label(u"qr_code"_s, QColor(0x37, 0x47, 0x4F), 24, this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(u"تتبّع IMEI للإلكترونيات"_s, this);
    title->setStyleSheet(u"font-weight:bold; font-size:15px; color:#212121;"_s);
    texts->addWidget(title);
    auto *subtitle =
        new QLabel(u"فعّله للهواتف/الأجهزة المُباعة برقم تسلسلي — يطلب الكاشير اختيار IMEI لكل قطعة عند البيع."_s, this);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(u"color:#616161; font-size:12px;"_s);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    m_switch = new QCheckBox(this);
    m_switch->setObjectName(u"product_track_serial_switch"_s);
    // The check box carries no text, so assistive tools are given the title instead.
    m_switch->setAccessibleName(title->text());
    // Set before toggled is connected, so the starting state is not reported to the owner as a
    // change.
    m_switch->setChecked(trackSerial);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    column->addLayout(row);
    connect(m_switch, &QCheckBox::toggled, this, [onTrackSerialChanged = std::move(onTrackSerialChanged)](bool on) {
        if (onTrackSerialChanged)
            onTrackSerialChanged(on);
    });

    // With tracking off, m_warrantyRow and m_warranty stay null, and the given months and warranty
    // callback go unused. Callers of the two getters must allow for null.
    if (!trackSerial)
        return;
    m_warrantyRow = new QWidget(this);
    auto *warranty = new QHBoxLayout(m_warrantyRow);
    warranty->setContentsMargins(0, 0, 0, 0);
    warranty->setSpacing(8);
    warranty->addWidget(MaterialIcons::label(u"shield"_s, QColor(0x2E, 0x7D, 0x32), 20, m_warrantyRow));
    auto *label = new QLabel(u"ضمان افتراضي:"_s, m_warrantyRow);
    label->setStyleSheet(u"font-weight:bold; font-size:14px; color:#212121;"_s);
    warranty->addWidget(label);
    m_warranty = new WarrantyMonthsDropdown(defaultWarrantyMonths, std::move(onWarrantyChanged), m_warrantyRow);
    warranty->addWidget(m_warranty, 1);
    column->addWidget(m_warrantyRow);
}

} // namespace norvale
