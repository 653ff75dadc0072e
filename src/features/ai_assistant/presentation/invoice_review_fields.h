#pragma once

// The fields the invoice review page and its row cards are made of: a dense field with a small
// label above, numbers typed left to right, and the reading of typed amounts.

#include "shared/widgets/segmented_control.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace norvale::review_fields {

using namespace Qt::StringLiterals;


inline QLineEdit *field(const QString &text, QWidget *parent, bool numeric = false)
{
    auto *edit = new QLineEdit(text, parent);
    // Fields share a narrow window's width instead of pushing the page sideways.
    edit->setMinimumWidth(36);
    if (numeric) {
        // Amounts take digits and the point only, written left to right.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9.]*"_s), edit));
        edit->setLayoutDirection(Qt::LeftToRight);
        edit->setAlignment(Qt::AlignCenter);
    }
    return edit;
}

inline QWidget *labelled(const QString &label, QWidget *control, QWidget *parent, QLabel **captionOut = nullptr)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *caption = new QLabel(label, box);
    caption->setStyleSheet(u"color: #666; font-size: 11px;"_s);
    if (captionOut)
        *captionOut = caption;
    layout->addWidget(caption);
    layout->addWidget(control);
    return box;
}

inline QWidget *segRow(const QString &label, SegmentedControl *control, QWidget *parent)
{
    // The label above its options: a phone-wide page keeps every option whole.
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(new QLabel(label + u": "_s, row));
    layout->addWidget(control);
    return row;
}

inline double numberOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

inline bool wholeAboveZero(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value > 0;
}


} // namespace norvale::review_fields
