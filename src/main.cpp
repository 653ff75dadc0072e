#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcMain, "norvale.main")

namespace {

// The interface's typeface ships beside the application (or in the source tree for a developer
// build); Qt reads the woff2 files directly.
QString loadCairoFont()
{
    const QStringList folders = {QCoreApplication::applicationDirPath() + u"/fonts"_s,
                                 QString::fromUtf8(NORVALE_FONTS_DIR)};
    QString family;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        const auto files = dir.entryList({u"cairo-*.woff2"_s}, QDir::Files);
        for (const QString &file : files) {
            const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
            if (id >= 0 && family.isEmpty())
                family = QFontDatabase::applicationFontFamilies(id).value(0);
        }
        if (!family.isEmpty())
            break;
    }
    if (family.isEmpty())
        qCWarning(lcMain) << "Cairo font not found; falling back to Noto Sans Arabic";
    return family.isEmpty() ? u"Noto Sans Arabic"_s : family;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Norvale"_s);
    QApplication::setOrganizationName(u"Norvale"_s);
    QApplication::setApplicationVersion(QString::fromUtf8(NORVALE_VERSION));
    QApplication::setLayoutDirection(Qt::RightToLeft);

    QFont font(loadCairoFont());
    font.setPointSize(11);
    QApplication::setFont(font);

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
    window.show();
    return app.exec();
}
