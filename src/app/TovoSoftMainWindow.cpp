#include "TovoSoftMainWindow.h"

#include "ui_TovoSoftMainWindow.h"

#include "CommConfig.h"
#include "CommServer.h"
#include "Language.h"
#include "SerialPort.h"

#include "StrayInputGuard.h"
#include "ResizeWatch.h"
#include "TableKeyRouter.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QMetaType>
#include <QProgressBar>
#include <QShortcut>
#include <QStandardItemModel>

const QString CTovoSoftMainWindow::DB_FILES_ROOT_PATH = QStringLiteral("./DBFiles/");
const QString CTovoSoftMainWindow::PROJECT_NODE_NAME = QStringLiteral("TovoSoftProject");
const QString CTovoSoftMainWindow::CONFIG_FILE_NAME = QStringLiteral("./config.xml");
const QString CTovoSoftMainWindow::CONFIG_NODE_NAME = Language::CONFIG_ROOT_NAME;
const QString CTovoSoftMainWindow::LOG_FILE_PATH = QStringLiteral("./log.txt");
const QString CTovoSoftMainWindow::READY_ICON_PATH = QStringLiteral(":linear/Resource/daiji.png");
const QString CTovoSoftMainWindow::FWD_ICON_PATH = QStringLiteral(":linear/Resource/zhengzhuan.png");
const QString CTovoSoftMainWindow::REV_ICON_PATH = QStringLiteral(":linear/Resource/fanzhuan.png");
const QString CTovoSoftMainWindow::WARNING_ICON_PATH = QStringLiteral(":linear/Resource/gaojing.png");
const QString CTovoSoftMainWindow::FAULT_ICON_PATH = QStringLiteral(":linear/Resource/guzhang.png");
const QString CTovoSoftMainWindow::CHINESE = Language::CHINESE;
const QString CTovoSoftMainWindow::ENGLISH = Language::ENGLISH;

CTovoSoftMainWindow::CTovoSoftMainWindow(CMainWindowOptions options, QWidget *parent)
    : QMainWindow(parent)
    , prompts_(options.prompts ? std::move(options.prompts) : std::make_shared<CWidgetPrompts>())
    , ui(new Ui::MainWindow)
{
    qRegisterMetaType<ParamPtr>("ParamPtr");
    qRegisterMetaType<ParamList>("ParamList");

    // The catalogue must be in place before the first text of the window is translated.
    choose_language(options.system_locale);

    PA_HEADER_STRS = QStringList{tr("Param Number"), tr("Param Value"), tr("Param Name")};

    ui->setupUi(this);

    // Runs exactly one language handler, which writes the settings file at every start.
    set_language_check_marks();

    project_path.clear();

    project_model = new QStandardItemModel(this);
    ui->project_view->setModel(project_model);
    ui->project_view->setHeaderHidden(true);
    // A long drive or menu name scrolls instead of being cut.
    ui->project_view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->project_view->header()->setStretchLastSection(false);
    ui->project_view->setEditTriggers(QAbstractItemView::NoEditTriggers);

    ui->splitter->setStretchFactor(0, 2);
    ui->splitter->setStretchFactor(1, 6);
    // The tree starts as wide as it always was; the user may widen it for long menu names, and a
    // wider window widens the table, not the tree.
    ui->splitter_3->setStretchFactor(1, 1);
    ui->splitter_3->setSizes({PROJECT_TREE_WIDTH, width() - PROJECT_TREE_WIDTH});

    ui->sp_value->hide();
    ui->dsp_value->hide();
    ui->cb_choice->hide();
    ui->frame_sb->hide();
    ui->frame_cb->hide();
    ui->lb_limits->hide();
    ui->lb_refusal->hide();
    connect(ui->sp_value->line(), &QLineEdit::textEdited, this, [this] { explain_typed_value(); });
    connect(ui->dsp_value->line(), &QLineEdit::textEdited, this, [this] { explain_typed_value(); });

    cb_pv_list = {ui->cb_pv_ones, ui->cb_pv_tens, ui->cb_pv_hunds, ui->cb_pv_thous};
    auto *stray_input = new CStrayInputGuard(this);
    stray_input->guard(ui->sp_value);
    stray_input->guard(ui->dsp_value);
    for (QComboBox *digit_box : cb_pv_list)
        stray_input->guard(digit_box);
    stray_input->guard(ui->cb_choice);
    // F10 reaches the menu bar as on other desktops; Alt alone does so through the style.
    auto *menu_key = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menu_key, &QShortcut::activated, this, [this] { menuBar()->setActiveAction(ui->menuProject->menuAction()); });

    build_status_texts();
    set_drive_status_as_default();
    setup_trend();

    ui->tb_params->setColumnCount(PA_COL_COUNT);
    ui->tb_params->setHorizontalHeaderLabels(PA_HEADER_STRS);
    new CTableKeyRouter(ui->tb_params, [this] { return editor_of_current_row(); });
    // A dock shown beside the table, or a splitter moved, changes the room the columns share.
    new CResizeWatch(ui->tb_params->viewport(), [this] {
        if (active_menu)
            fit_value_column(*active_menu);
    });
    // The header of a selected row is drawn bold: its numbers' column is measured that way.
    QHeaderView *columns = ui->tb_params->horizontalHeader();
    columns->setSectionResizeMode(PA_COL_INDEX, QHeaderView::ResizeToContents);
    // Sized to its contents, the numbers' column fits its header with no room to spare; in Chinese
    // the header is its widest text, and it touched the column's edges.
    const QFontMetrics header_font = columns->fontMetrics();
    columns->setMinimumSectionSize(header_font.horizontalAdvance(PA_HEADER_STRS.value(PA_COL_INDEX))
                                   + 4 * header_font.averageCharWidth());

    tb_params_non_default_color = QColor(255, 128, 0);

    progressBar = new QProgressBar(this);
    // Empty (no bar, no "0%") while no transfer runs.
    progressBar->reset();
    progressBar->setMaximumSize(150, 15);
    ui->statusBar->addPermanentWidget(progressBar);

    ui->actionSaveParamsToFile->setEnabled(false);
    ui->actionLoadParamsToDrive->setEnabled(false);

    port = std::make_unique<CSerialPort>();
    port->set_parity(QStringLiteral("E"));
    // The settings the Comm Setting dialog offers at first, so that a project can be saved (and
    // read back) before the dialog was ever used. Only connecting needs more: a port name.
    port->set_port(QString());
    port->set_timeout(CCommConfig::DEFAULT_TIMEOUT);

    comm_server = new CCommServer(*port, this);
    connect(this, &CTovoSoftMainWindow::start_param_poll_signal, comm_server, &CCommServer::on_start_list_poll);
    connect(this, &CTovoSoftMainWindow::hold_param_poll_signal, comm_server, &CCommServer::on_hold_list_poll);
    connect(this, &CTovoSoftMainWindow::bg_write_param_signal, comm_server, &CCommServer::on_bg_write_requested);
    connect(comm_server, &CCommServer::update_progress_signal, progressBar, &QProgressBar::setValue);
    connect(comm_server, &CCommServer::comm_notify_signal, this, &CTovoSoftMainWindow::on_comm_server_notification);
    connect(comm_server, &CCommServer::log_msg_signal, this, &CTovoSoftMainWindow::on_log_msg);
    comm_server->start();
    setup_state_display();
    setup_plant();
    name_docks();

    for (QComboBox *digit_box : cb_pv_list)
        connect(digit_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &CTovoSoftMainWindow::write_hex_param_value);
    connect(ui->cb_choice, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CTovoSoftMainWindow::write_choice_value);

    active_menu = nullptr;
    active_drive = nullptr;
    update_params_timer_id = 0;
    project_changed = false;
    connected = false;
}

CTovoSoftMainWindow::~CTovoSoftMainWindow()
{
    // The thread uses the port, which goes with this object's members, before the children do.
    delete comm_server;
    delete ui;
}

void CTovoSoftMainWindow::build_status_texts()
{
    trip_string_table = QStringList{
        QString(),
        tr("1: Uu1 Under Voltage"),
        tr("2: OC1 OC on Acc"),
        tr("3: OC2 OC on Dec"),
        tr("4: OC3 OC on Const Speed"),
        tr("5: Ou1 OV on Acc"),
        tr("6: Ou2 OV on Dec"),
        tr("7: Ou3 OV on Const Speed"),
        tr("8: GF Short to Ground"),
        tr("9: SC Load Short"),
        tr("10: OH1 Heatsink OverHot"),
        tr("11: OL1 Motor Overload"),
        tr("12: OL2 Drive Overload"),
        tr("13: EF0 Serial Comm Timeout"),
        tr("14: EF1 External Trip"),
        tr("15: SP1 Input Phase Loss"),
        tr("16: SPO Output Phase Loss"),
        tr("17: EEP EEPROM Failed"),
        tr("18: CCF Keypad Timeout"),
        tr("19: bCE Brake Unit Fault"),
        tr("20: PCE Param Copy Failed"),
        tr("21: IDE Current Feedback Error"),
        tr("22: ECE Encoder Error"),
        tr("23: LC Fast Current Limit Error"),
        tr("24: EF2 Terminal Error"),
        tr("25: PIDE PID Feedback Loss"),
        tr("26: OLP2 Pre-Overload Fault"),
    };
    warning_string_table = QStringList{
        QString(),
        tr("1: UU Under Voltage"),
        tr("2: OLP2 Drive Overload"),
        tr("3: OH2 Heatsink Overhot"),
    };
}

void CTovoSoftMainWindow::disable_param_edit()
{
    // Blocked before hidden: hiding the focused box would commit its half-typed text, and going
    // away is no commit.
    ui->cb_pv_ones->blockSignals(true);
    ui->cb_pv_tens->blockSignals(true);
    ui->cb_pv_hunds->blockSignals(true);
    ui->cb_pv_thous->blockSignals(true);
    ui->cb_choice->blockSignals(true);
    ui->sp_value->blockSignals(true);
    ui->dsp_value->blockSignals(true);
    ui->frame_sb->hide();
    ui->cb_choice->hide();
    ui->frame_cb->hide();
    ui->sp_value->hide();
    ui->dsp_value->hide();
    ui->lb_limits->hide();
    ui->lb_refusal->hide();
    ui->lb_not_editable->hide();
    editor_param.reset();
    editor_shape = {};
    editor_seen_value.reset();
}

void CTovoSoftMainWindow::on_actionCloseProject_triggered()
{
    // The window's own close: the save offer and the exit question come with it.
    close();
}

void CTovoSoftMainWindow::show_unknown_error(const char *where, const QString &message)
{
    const QString text = tr("%1\n\n(caught in %2)").arg(message, QString::fromLatin1(where));
    //: Title of an error box; the user guide's troubleshooting lists every one.
    prompts_->message(this, QMessageBox::Critical, tr("Unknown Error"), text, QMessageBox::Abort);
}
