// Renders the blocking update page, the update banner and the acceptance screen to PNG files on
// the offscreen platform, for looking at right-to-left layout and Arabic shaping by eye.
// Usage: norvale_gates_screenshots [output folder, default /tmp/gates-shots]

#include "core/gates/acceptance_screen.h"
#include "core/gates/blocking_update_scaffold.h"
#include "core/gates/legal_document_card.h"
#include "core/gates/legal_summaries.h"
#include "core/gates/update_banner.h"
#include "core/gates/update_dialog.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/pos_theme.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTextStream>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

bool save(QWidget *widget, const QSize &size, const QString &path)
{
    // The theme sits on a host, as it sits on the root view in the application, so the page's
    // own style stays in force.
    QWidget host;
    POSTheme::applyTo(&host, POSTheme::responsiveLightTheme(&host));
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    host.resize(size);
    host.show();
    QApplication::processEvents();
    const bool ok = host.grab().save(path);
    QTextStream(stdout) << (ok ? "wrote " : "could not write ") << path << '\n';
    widget->setParent(nullptr);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppFonts::install();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"/tmp/gates-shots"_s;
    QDir().mkpath(folder);
    bool ok = true;

    ForceUpdateStatus status;
    status.severity = UpdateSeverity::required;
    status.currentVersion = u"1.4.2"_s;
    status.minVersion = u"2.0.0"_s;
    status.message = u"يرجى تحديث التطبيق"_s;
    status.storeUrl = u"https://downloads.example.com/norvale.exe"_s;
    BlockingUpdateScaffold blocking(status, [] {});
    ok &= save(&blocking, {900, 640}, folder + u"/blocking_update.png"_s);

    QWidget banner;
    auto *column = new QVBoxLayout(&banner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new UpdateBanner(u"نسخة جديدة متوفرة، يُنصح بالتحديث للحصول على أحدث الإصلاحات"_s, &banner));
    auto *appArea = new QLabel(u"التطبيق"_s, &banner);
    appArea->setAlignment(Qt::AlignCenter);
    appArea->setStyleSheet(u"background: #F5F5F5; font-size: 20px;"_s);
    column->addWidget(appArea, 1);
    ok &= save(&banner, {900, 300}, folder + u"/update_banner.png"_s);

    AcceptanceScreen acceptance([]() -> QCoro::Task<void> { co_return; }, [](bool) {}, [] {},
                                LegalSummaries::kDefaultSupportEmail);
    acceptance.cards().first()->setExpanded(true);
    ok &= save(&acceptance, {900, 900}, folder + u"/acceptance_screen.png"_s);

    UpdateDialog dialog(u"1.5.0"_s, u"• إصلاح طباعة الفواتير\n• تسريع المزامنة"_s);
    ok &= save(&dialog, dialog.sizeHint(), folder + u"/update_dialog.png"_s);

    return ok ? 0 : 1;
}
