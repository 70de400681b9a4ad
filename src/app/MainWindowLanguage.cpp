#include "ConfigFile.h"
#include "Language.h"
#include "LogFile.h"
#include "TovoSoftMainWindow.h"

#include "ui_TovoSoftMainWindow.h"

#include <QCoreApplication>

#include <QAction>
#include <QDockWidget>
#include <QRegularExpression>

#include <cstdio>

namespace {

// A Chinese entry carries its mnemonic as "(&N)"; the tool tip made from it would show "(N)".
void strip_mnemonics(const QList<QAction *> &actions)
{
    static const QRegularExpression mnemonic(QStringLiteral("\\([A-Za-z]\\)"));
    for (QAction *action : actions) {
        QString tip = action->toolTip();
        if (tip.contains(mnemonic))
            action->setToolTip(tip.remove(mnemonic).trimmed());
    }
}

} // namespace

void CTovoSoftMainWindow::choose_language(const QString &system_locale)
{
    language = Language::chosen(CONFIG_FILE_NAME, system_locale);
    if (language == CHINESE)
        install_catalogue();
}

void CTovoSoftMainWindow::install_catalogue()
{
    Language::install_chinese(trans, qt_trans);
}

void CTovoSoftMainWindow::set_language_check_marks()
{
    // Both entries start unchecked, so exactly one of the four calls below toggles and runs its
    // handler, and that handler writes the settings file.
    if (language == CHINESE) {
        ui->actionSelectChinese->setChecked(true);
        ui->actionSelectEnglish->setChecked(false);
    } else {
        ui->actionSelectChinese->setChecked(false);
        ui->actionSelectEnglish->setChecked(true);
    }
    language_marks_set = true;
}

void CTovoSoftMainWindow::on_actionSelectChinese_toggled(bool checked)
{
    if (!checked)
        return;
    run_guarded("on_actionSelectChinese_toggled", [&] {
        language = CHINESE;
        install_catalogue();
        ui->actionSelectEnglish->setChecked(false);
        apply_language();
        tell_what_waits_for_a_restart();
    });
}

void CTovoSoftMainWindow::on_actionSelectEnglish_toggled(bool checked)
{
    if (!checked)
        return;
    run_guarded("on_actionSelectEnglish_toggled", [&] {
        language = ENGLISH;
        QCoreApplication::removeTranslator(&trans);
        QCoreApplication::removeTranslator(&qt_trans);
        ui->actionSelectChinese->setChecked(false);
        apply_language();
        tell_what_waits_for_a_restart();
    });
}

void CTovoSoftMainWindow::tell_what_waits_for_a_restart()
{
    // At start-up the check marks run a handler too: only the user's switch is told.
    if (!language_marks_set)
        return;
    prompts_->message(this, QMessageBox::Information, tr("Language"),
                      tr("Menus, dialogs and messages use the new language now. The parameter table's column "
                         "headers, the fault and warning texts of the status panel and the plant view, and the names and descriptions "
                         "of the drives already in the project change when TovoSoft is started again."),
                      QMessageBox::Ok);
}

void CTovoSoftMainWindow::name_docks()
{
    trend_dock->setWindowTitle(tr("Trend"));
    // After the title: a dock names its entry in the menu after its title.
    trend_dock->toggleViewAction()->setText(tr("&Trend"));
    plant_dock->setWindowTitle(tr("Plant"));
    plant_dock->toggleViewAction()->setText(tr("&Plant"));
}

void CTovoSoftMainWindow::apply_language()
{
    // Tool tips that the form does not set are made from the entry texts, in the new language.
    const QList<QAction *> actions = findChildren<QAction *>();
    for (QAction *action : actions)
        action->setToolTip(QString());
    ui->retranslateUi(this);
    // At start-up the language is applied before the docks are made; they are named when made.
    if (plant_dock)
        name_docks();
    strip_mnemonics(actions);
    // The form's own status text would claim a state; while connected the next tick redraws it.
    if (!connected)
        set_drive_status_as_default();
    // The layout's title is the bare program name.
    update_window_title();
    save_config();
    // The headers were translated once at construction: a switch only takes effect after a restart.
    ui->tb_params->setHorizontalHeaderLabels(PA_HEADER_STRS);
}

std::optional<QString> CTovoSoftMainWindow::load_config() const
{
    return CConfigFile::read_language(CONFIG_FILE_NAME, CONFIG_NODE_NAME);
}

void CTovoSoftMainWindow::save_config()
{
    run_guarded("save_config", [&] { CConfigFile::write_language(CONFIG_FILE_NAME, CONFIG_NODE_NAME, language); });
}

void CTovoSoftMainWindow::on_log_msg(const QString &msg)
{
    const auto now = std::chrono::system_clock::now();
    try {
        CLogFile::append(LOG_FILE_PATH, now, msg);
    } catch (const std::exception &e) {
        // A bulk transfer must go on without its log; the entry still reaches standard error so
        // that nothing is lost without a trace.
        std::fprintf(stderr, "%s\n%s", e.what(), CLogFile::entry(now, msg).constData());
    }
}
