#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace norvale {

class CurrentEmployeeSource;
class CurrentShopSource;
class RoleGuard;
class SignedInAccountSource;

// Who is looking at the reports: the sources the access rule reads.
struct ReportAccess {
    CurrentShopSource *shop = nullptr;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
};

using ReportScreenFactory = std::function<QWidget *(QWidget *parent)>;

// The report screens the application gives, by report key; the composition root fills it. A key
// without a factory has no screen yet, and the hub leaves its row out.
struct ReportScreens {
    QHash<QString, ReportScreenFactory> byKey;

    bool has(const QString &key) const { return static_cast<bool>(byKey.value(key)); }
};

// A report screen behind the reports' access rule (the shop's owner and its managers): the one
// way any page of the application opens a report screen, so a screen reached without the hub
// refuses a cashier as well. "رجوع" on the refusal goes back a page, or asks `back` where the
// screen is not a pushed page.
RoleGuard *guardedReportScreen(const ReportAccess &access, ReportScreenFactory screen, QWidget *parent = nullptr,
                               std::function<void()> back = {});

} // namespace norvale
