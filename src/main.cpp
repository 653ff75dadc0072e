#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QVBoxLayout>

#include "shared/theme/app_fonts.h"
#include "shared/theme/theme_controller.h"
#if NORVALE_DEV_FLAVOR
#include "shared/gallery/kit_gallery_screen.h"
#endif

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcMain, "norvale.main")

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Norvale"_s);
    QApplication::setOrganizationName(u"Norvale"_s);
    QApplication::setApplicationVersion(QString::fromUtf8(NORVALE_VERSION));
    QApplication::setLayoutDirection(Qt::RightToLeft);

    norvale::AppFonts::install();
    norvale::ThemeController theme;
    const QFont font = QApplication::font();

#if NORVALE_DEV_FLAVOR
    if (QCoreApplication::arguments().contains(u"--gallery"_s)) {
        norvale::KitGalleryScreen gallery([&theme] { theme.toggleMode(); });
        theme.follow(&gallery);
        gallery.resize(1280, 860);
        gallery.show();
        return app.exec();
    }
#endif

    QMainWindow window;
    window.setWindowTitle(u"Norvale | نورفيل"_s);
    auto *central = new QWidget(&window);
    auto *layout = new QVBoxLayout(central);
    auto *title = new QLabel(u"نورفيل"_s, central);
    title->setObjectName(u"appTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = font;
    titleFont.setPointSize(32);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    auto *subtitle = new QLabel(u"إدارة المحل ونقطة البيع"_s, central);
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addStretch();
    window.setCentralWidget(central);
    window.resize(1024, 680);
    theme.follow(&window);
    window.show();
    return app.exec();
}
