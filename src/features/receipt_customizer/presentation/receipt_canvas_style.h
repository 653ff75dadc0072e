#pragma once

#include "features/receipt_customizer/application/receipt_text_rules.h"

#include <QString>

// Colours and text helpers shared by the receipt page's two source files.
namespace norvale::receipt_style {

inline const QString kBlue = QStringLiteral("#1565C0");
inline const QString kDarkBlue = QStringLiteral("#0D47A1");
inline const QString kLightBlue = QStringLiteral("#E3F2FD");
inline const QString kInk = QStringLiteral("#212121");
inline const QString kGrey = QStringLiteral("#757575");
inline const QString kHairline = QStringLiteral("#E0E6EF");
inline const QString kStripe = QStringLiteral("#F7F8FA");

QString colourOf(ReceiptTone tone);
// A money text of the rules with its number (and sign) held left to right and the dinar suffix
// after it, so it reads "2,500 د.ع" from the right.
QString moneyText(const QString &formatted);

} // namespace norvale::receipt_style
