/*
 * Starts the command line program: finds the run folder, takes the language from the settings
 * there, and lets CTovoCtl handle the arguments and supply the exit code.
 */
#include "Language.h"
#include "RunFolder.h"
#include "TovoCtl.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString run_folder = CRunFolder::locate(QDir::currentPath(), QCoreApplication::applicationDirPath());
    // English unless the settings file of the run folder chose otherwise, as the window would.
    const QString language = Language::chosen(run_folder + QLatin1Char('/') + Language::CONFIG_FILE_NAME, Language::ENGLISH);
    // Declared outside the if because Qt does not own installed translators: they must outlive
    // ctl.run.
    QTranslator own;
    QTranslator qt;
    if (language == Language::CHINESE)
        Language::install_chinese(own, qt, run_folder);
    QTextStream out(stdout);
    QTextStream err(stderr);
    CTovoCtl ctl(out, err, run_folder, language);
    return ctl.run(QCoreApplication::arguments());
}
