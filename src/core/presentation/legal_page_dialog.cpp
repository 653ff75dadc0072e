/*
 * Builds a right-to-left dialog around the page that the legal-pages factory returns, or around a
 * placeholder when there is no factory, and can run it modally.
 */
#include "core/presentation/legal_page_dialog.h"

#include "core/presentation/placeholder_screen.h"
#include "shared/widgets/kit_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace norvale {

KitDialog *legalPageDialog(const AppPages &pages, bool privacy, QWidget *over)
{
    const QString title = privacy ? u"سياسة الخصوصية"_s : u"شروط الاستخدام"_s;
    auto *dialog = new KitDialog(over ? over->window() : nullptr);
    dialog->setWindowTitle(title);
    dialog->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(dialog);
    column->addWidget(pages.legalPages ? pages.legalPages(privacy, dialog) : new PlaceholderScreen(title, dialog), 1);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *close = buttons->addButton(u"إغلاق"_s, QDialogButtonBox::RejectRole);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    column->addWidget(buttons);
    // The dialog takes 85% of the window below it: over 1000 by 800 it opens at 850 by 680.
    // Without a window it keeps its default size.
    if (QWidget *window = over ? over->window() : nullptr)
        dialog->resize(window->size() * 0.85);
    return dialog;
}

void showLegalPageDialog(const AppPages &pages, bool privacy, QWidget *over)
{
    // exec() blocks until the dialog is closed; the pointer then deletes it, so repeated openings
    // don't pile up under the parent window.
    const std::unique_ptr<KitDialog> dialog(legalPageDialog(pages, privacy, over));
    dialog->exec();
}

} // namespace norvale
