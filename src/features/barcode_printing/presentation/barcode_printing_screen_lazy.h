#pragma once

#include "core/providers/provider_container.h"

#include <QWidget>

#include <functional>

class QStackedWidget;

namespace norvale {

// The drawer's way into the barcode screen: a page with the title and a spinner while the screen
// loads, a cloud-off page when it could not be loaded (no retry), else the screen. The load starts
// the first time the page is shown and is never started again; in this application it completes
// at once.
class BarcodePrintingScreenLazy : public QWidget {
    Q_OBJECT
public:
    enum class LoadState { pending, failed, done };
    using Loader = std::function<QWidget *(QWidget *parent)>;

    static QString loadFailedText() { return QStringLiteral("ما كدرت أحمّل صفحة الطباعة. تأكد من الإنترنت."); }

    explicit BarcodePrintingScreenLazy(ProviderContainer &container, QWidget *parent = nullptr);
    // A loader of its own, for the failure and the pending page.
    BarcodePrintingScreenLazy(Loader loader, QWidget *parent = nullptr);

    LoadState loadState() const { return m_state; }
    QWidget *screen() const { return m_screen; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _loadFuture();

    Loader m_loader;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_screen = nullptr;
    LoadState m_state = LoadState::pending;
    bool m_started = false;
};

} // namespace norvale
