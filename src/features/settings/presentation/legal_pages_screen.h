#pragma once

#include <QString>
#include <QWidget>

class QStackedWidget;
class QTabBar;
class QToolButton;

namespace norvale {

class Clock;
class UrlOpener;

enum class LegalPage { privacy, terms };

// The short privacy policy and terms of use, each on its own tab, with a way to the full text on
// the product's web site. The router serves it at "/legal/privacy" and "/legal/terms", opened on
// that document's tab; it is pushed over the page that asked (the registration, the settings),
// and its back arrow returns there.
class LegalPagesScreen : public QWidget {
    Q_OBJECT
public:
    struct Services {
        UrlOpener *opener = nullptr;  // the system's browser; nothing opens without it
        const Clock *clock = nullptr; // the year of the footer; the system clock when absent
        QString supportEmail;         // the last point of both documents
        QString siteAddress;          // "https://host": the full texts live under its /legal/
    };

    LegalPagesScreen(LegalPage initial, Services services, QWidget *parent = nullptr);

    LegalPage currentPage() const;
    void showPage(LegalPage page);
    QTabBar *tabBar() const { return m_tabs; }
    QToolButton *backButton() const { return m_back; }
    // The full text's address of a document on the site.
    QString webAddress(LegalPage page) const;

private:
    QWidget *_LegalBody(const QString &title, const QString &body, const QString &address);
    void _open(const QString &address);

    Services m_services;
    QToolButton *m_back;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
};

} // namespace norvale
