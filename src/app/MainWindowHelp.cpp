#include "About.h"
#include "Help.h"
#include "TovoSoftMainWindow.h"

void CTovoSoftMainWindow::on_actionAbout_triggered()
{
    run_guarded("on_actionAbout_triggered", [&] {
        CAbout about(this);
        about.exec();
    });
}

void CTovoSoftMainWindow::on_actionHelp_triggered()
{
    run_guarded("on_actionHelp_triggered", [&] {
        // Each use opens one more window; each frees itself when closed.
        auto *help = new CHelp(this);
        help->setAttribute(Qt::WA_DeleteOnClose);
        help->show();
    });
}
