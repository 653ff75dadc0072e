/*
 * Shows one supplier's figures as a scrolling column of headed sections. The constructor first
 * gathers the texts into m_sections, then walks that list to create the labels, so headings() and
 * rowsOf() answer from the same data that is drawn. Products are the exception: their section
 * carries no rows and is drawn as a grid from the report row itself. Brand names arrive
 * separately, each through its own findBrand() coroutine that fills in a hidden tag.
 */
#include "features/reports/presentation/supplier_report/supplier_details_dialog.h"

#include "core/base/async.h"
#include "shared/utils/number_text.h"
#include "shared/utils/phone_utils.h"
#include "shared/utils/shop_date_utils.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The day is taken in Iraq time, so a purchase late in the UTC evening gets the next date: 22:30
// UTC on 2026-03-10 is 01:30 on 2026-03-11 there.
QString dateOrDash(const std::optional<Timestamp> &date)
{
    return date ? ShopDateUtils::toIraqTime(date->toDateTime()).toString(u"yyyy-MM-dd"_s) : u"-"_s;
}

QString grouped(double value) { return number_text::wholeGrouped(value); }

// Parameters are taken by value so they live in the coroutine frame after the constructor has
// returned. The QPointer becomes null when the dialog is deleted during the lookup, and the result
// is then dropped.
QCoro::Task<void> findBrand(QPointer<QLabel> tag, SupplierDetailsDialog::BrandName brandName, QString productId)
{
    std::optional<QString> brand;
    try {
        brand = co_await brandName(productId);
    } catch (const std::exception &) {
        brand.reset();  // a brand that can't be read only hides the tag
    }
    if (!tag || !brand || brand->isEmpty())
        co_return;
    tag->setText(u"🏤 "_s + *brand);
    tag->setVisible(true);
}

} // namespace

// The row is read only during construction. Its texts are copied into labels and sections, so the
// caller's row may change or go away afterwards.
SupplierDetailsDialog::SupplierDetailsDialog(const SupplierReportModel &row, BrandName brandName, QWidget *parent)
    : KitDialog(row.supplier.name, parent)
{
    setObjectName(u"supplierDetailsDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    const Supplier &s = row.supplier;

    // Contact rows are added only for fields that are set. The section itself is appended either
    // way, so its heading shows even with no rows below it.
    Section info{u"معلومات المورد"_s, {}};
    if (s.phoneNumber && !s.phoneNumber->isEmpty()) {
        const std::optional<QString> canonical = PhoneUtils::canonical(s.phoneNumber);
        info.rows.append({u"رقم الهاتف"_s, canonical && !canonical->isEmpty() ? PhoneUtils::display(*canonical)
                                                                                : *s.phoneNumber});
    }
    if (s.email)
        info.rows.append({u"البريد الإلكتروني"_s, *s.email});
    if (s.address)
        info.rows.append({u"العنوان"_s, *s.address});
    if (s.supplierType)
        info.rows.append({u"الصنف"_s, *s.supplierType});
    if (s.contactPerson)
        info.rows.append({u"الشخص المسؤول"_s, *s.contactPerson});
    m_sections.append(info);
    m_sections.append({u"إحصائيات المشتريات"_s,
                       {{u"إجمالي المشتريات (د.ع)"_s, grouped(row.totalPurchasesInPrimaryCurrency)},
                        {u"عدد طلبات الشراء"_s, QString::number(row.purchaseOrderCount)},
                        {u"تاريخ أول شراء"_s, dateOrDash(row.firstPurchaseDate)},
                        {u"تاريخ آخر شراء"_s, dateOrDash(row.lastPurchaseDate)}}});
    m_sections.append({u"المنتجات والطلبات"_s,
                       {{u"عدد المنتجات"_s, QString::number(row.productCount)},
                        {u"عدد طلبات الشراء"_s, QString::number(row.purchaseOrderCount)}}});
    const bool withProducts = !row.productDetails.isEmpty();
    // A placeholder without rows that marks where the product grid goes. The drawing loop finds it
    // by its heading, so the text here and in that comparison must stay the same, or only the
    // heading would be drawn. With no products the section is left out of headings() too.
    if (withProducts)
        m_sections.append({u"قائمة المنتجات"_s, {}});
    m_sections.append({u"المدفوعات"_s, {{u"المدفوعات في هذه الفترة (د.ع)"_s, grouped(row.totalPaymentsInPrimaryCurrency)}}});
    m_sections.append({u"الحالة المالية"_s, {{u"المبالغ المستحقة (د.ع)"_s, grouped(row.outstandingAmountInPrimaryCurrency)}}});

    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(6);
    for (const Section &section : std::as_const(m_sections)) {
        auto *heading = new QLabel(section.heading, content);
        heading->setObjectName(u"supplierDetailsHeading"_s);
        heading->setStyleSheet(u"font-size: 15px; font-weight: bold; color: #1565C0; margin-top: 8px;"_s);
        column->addWidget(heading);
        if (section.heading == u"قائمة المنتجات") {
            auto *grid = new QGridLayout();
            auto *h1 = new QLabel(u"اسم المنتج و العلامة"_s, content);
            auto *h2 = new QLabel(u"سعر التكلفة (د.ع)"_s, content);
            h1->setStyleSheet(u"font-weight: bold; color: #616161;"_s);
            h2->setStyleSheet(u"font-weight: bold; color: #616161;"_s);
            grid->addWidget(h1, 0, 0);
            grid->addWidget(h2, 0, 1);
            // Row 0 holds the column titles, so products start at 1.
            int r = 1;
            for (const SupplierProductDetail &p : row.productDetails) {
                auto *cell = new QWidget(content);
                auto *cellColumn = new QVBoxLayout(cell);
                cellColumn->setContentsMargins(0, 2, 0, 2);
                auto *name = new QLabel(p.name, cell);
                name->setStyleSheet(u"font-weight: bold; color: #212121;"_s);
                name->setWordWrap(true);
                auto *brand = new QLabel(cell);
                brand->setStyleSheet(u"color: #6A1B9A; background: #F3E5F5; border-radius: 6px; padding: 1px 6px;"_s);
                // Hidden until findBrand() has a name. For a product without one, products() still
                // gives this label, hidden and empty.
                brand->setVisible(false);
                cellColumn->addWidget(name);
                cellColumn->addWidget(brand, 0, Qt::AlignRight);
                auto *cost = new QLabel(grouped(p.latestCostPriceInPrimaryCurrency), content);
                grid->addWidget(cell, r, 0);
                grid->addWidget(cost, r, 1);
                m_products.append({name, brand, cost});
                // Each lookup carries its own label, so the answers may arrive in any order.
                // Without a brandName function no lookup starts.
                if (brandName)
                    startDetached(findBrand(QPointer(brand), brandName, p.id), u"brand tag"_s);
                ++r;
            }
            column->addLayout(grid);
            continue;
        }
        for (const auto &[label, value] : section.rows) {
            auto *line = new QHBoxLayout();
            auto *l = new QLabel(label, content);
            l->setStyleSheet(u"color: #616161;"_s);
            auto *v = new QLabel(value, content);
            v->setStyleSheet(u"color: #212121; font-weight: bold;"_s);
            v->setTextInteractionFlags(Qt::TextSelectableByMouse);
            line->addWidget(l);
            line->addStretch();
            line->addWidget(v);
            column->addLayout(line);
        }
    }
    column->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    m_closeButton = new QPushButton(u"إغلاق"_s, this);
    m_closeButton->setObjectName(u"supplierDetailsClose"_s);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(m_closeButton, 0, Qt::AlignLeft);

    // Sizes the dialog from the window it opens over: four fifths of the width but at least 320,
    // and 40 less than the height but at most 640. A 1280 by 720 window gives 1024 by 640. Without
    // a parent it is 720 by 600.
    const QWidget *host = parent ? parent->window() : nullptr;
    const int width = host ? host->width() : 900;
    resize(std::max(320, width * 8 / 10), host ? std::min(host->height() - 40, 640) : 600);
}

QStringList SupplierDetailsDialog::headings() const
{
    QStringList out;
    for (const Section &s : m_sections)
        out.append(s.heading);
    return out;
}

// Compares the full heading text and returns the first match. An unknown heading and the product
// section both give an empty list; products() covers the latter.
QList<std::pair<QString, QString>> SupplierDetailsDialog::rowsOf(const QString &heading) const
{
    for (const Section &s : m_sections)
        if (s.heading == heading)
            return s.rows;
    return {};
}

} // namespace norvale
