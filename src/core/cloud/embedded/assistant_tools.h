#pragma once

#include "core/cloud/embedded/assistant_model_provider.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace norvale::assistant_tools {

// The actions the model may propose; the owner confirms each on the machine.
inline const QStringList kActionTools{QStringLiteral("addProduct"), QStringLiteral("addClient"),
                                      QStringLiteral("addExpense"), QStringLiteral("updatePrice"),
                                      QStringLiteral("updateStock")};
inline const QString kReportInvoice = QStringLiteral("reportInvoice");
// The tools the backend answers itself; they take no arguments and change nothing.
inline const QString kTodaySales = QStringLiteral("getTodaySales");
inline const QString kLowStock = QStringLiteral("getLowStockProducts");

// Every tool offered to the model, with the JSON schemas of their arguments.
QList<AssistantModelTool> all();

// The instructions of a turn: Iraqi Arabic, the shop, today's Iraq date, actions as proposals.
QString systemPrompt(const QString &shopName, const QString &primaryCurrency, const QDate &iraqToday);

// The invoice the model reported, made safe for the client's strict reading: numbers written as
// text ("12", "2.5", "١٢") become numbers, an unreadable number is dropped and its line marked
// uncertain, a text given as a number becomes text, and members of any other wrong kind go.
QJsonObject cleanedInvoice(const QJsonObject &reported);

} // namespace norvale::assistant_tools
