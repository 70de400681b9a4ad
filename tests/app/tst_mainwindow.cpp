/*
 * Checks the main window as it stands after an English start: its widgets, fonts, layout, actions,
 * menus and tool bar, and how it answers the keyboard, the mouse and errors. init() builds a new
 * window for each test and each data row, so a test may change it freely. Widgets and actions are
 * looked up by object name, which ties these checks to the names in the form. Tests that need real
 * geometry, focus or shortcuts first show the window and wait for it. Boxes are answered by a
 * script queued beforehand, and their contents are checked afterwards.
 */
#include "AppTestSupport.h"
#include "ScriptedPrompts.h"
#include "TovoSoftMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// Kept outside the class because a Qt message handler is a plain function and cannot carry an
// object with it. Whoever installs the handler clears the list first.
QStringList captured_messages;

// Takes messages of all types alike, so even a debug line counts. While it is installed, the text
// goes to the list and is not printed.
void capture_message(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    captured_messages.append(msg);
}

// QImage compares unequal when the formats differ, even if both show the same picture. Both sides
// of a comparison are therefore brought to this one format, in which a pixmap's image can be held
// without a further change of its colours.
QImage argb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage resource_image(const QString &file)
{
    return argb(QImage(QStringLiteral(":/linear/Resource/") + file));
}

}  // namespace

class TestMainWindow : public CWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { init_app_resources(); }

    void init()
    {
        set_up(false);
        start(QStringLiteral("en_US"));
    }

    void cleanup() { tear_down(); }

    void construction_warns_nothing()
    {
        // init() has already made a window. It has to go before the handler is installed, so that
        // only the messages of one construction are caught.
        window.reset();
        captured_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(capture_message);
        start(QStringLiteral("en_US"));
        // Put back before the check, because a failing QVERIFY2 returns at once and would leave
        // the capture installed for the tests that follow.
        qInstallMessageHandler(previous);
        QVERIFY2(captured_messages.isEmpty(), qPrintable(captured_messages.join('\n')));
    }

    void window_frame()
    {
        QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(window->size(), QSize(1091, 624));
        // The project's file name (none yet) and the placeholder of the unsaved mark.
        QCOMPARE(window->windowTitle(), QStringLiteral("Untitled[*] - TovoSoft"));
        QVERIFY(!window->isWindowModified());
        // QIcon scales a picture down to the size asked for but not up. A picture of at most 200
        // pixels thus comes back unchanged and can be compared with its resource.
        QCOMPARE(argb(window->windowIcon().pixmap(200).toImage()), resource_image("quanzhiliubianpin.png"));
        QCOMPARE(QImage(":/linear/Resource/daiji.png").size(), QSize(200, 200));
    }

    void parameter_table_at_start()
    {
        auto *table = child<QTableWidget>("tb_params");
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(table->columnCount(), 3);
        const QStringList expected{"Param Number", "Param Value", "Param Name"};
        for (int column = 0; column < 3; ++column)
            QCOMPARE(table->horizontalHeaderItem(column)->text(), expected.at(column));
        // The table itself takes no input; the window has separate editor widgets for values,
        // which stay hidden at the start.
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(table->alternatingRowColors());
        QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(table->verticalHeader()->isHidden());
        QVERIFY(!table->horizontalHeader()->isHidden());
        QCOMPARE(table->horizontalHeader()->defaultSectionSize(), 100);
        QVERIFY(table->horizontalHeader()->stretchLastSection());
    }

    void editors_hidden_at_start()
    {
        // isHidden() asks whether the widget was hidden explicitly. The window is not shown in
        // this test, so isVisible() would be false for every widget and prove nothing.
        for (const char *name : {"frame_sb", "frame_cb", "sp_value", "dsp_value"})
            QVERIFY2(child<QWidget>(name)->isHidden(), name);
        auto *info = child<QTextBrowser>("para_info_display");
        QVERIFY(!info->isHidden());
        QVERIFY(info->autoFillBackground());
        QCOMPARE(info->frameShape(), QFrame::NoFrame);
        QCOMPARE(info->frameShadow(), QFrame::Plain);
    }

    // Three groups of widgets share a font each. The object name is also the row name, so a
    // failure names the widget.
    void editor_fonts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("weight");
        const QString dengxian = QString::fromUtf8("等线");
        for (const char *name : {"sp_value", "dsp_value", "label", "label_2", "label_3", "label_4", "cb_pv_ones",
                                 "cb_pv_tens", "cb_pv_hunds", "cb_pv_thous"})
            QTest::newRow(name) << name << dengxian << 14 << int(QFont::Bold);
        for (const char *name : {"lbStatusText", "lbWarningText", "lbFreqReference", "lbOutputFrequency",
                                 "lbOutputVoltage", "lbDCBus", "lbOutputCurrent"})
            QTest::newRow(name) << name << "Arial Black" << 10 << int(QFont::Normal);
        for (const char *name : {"label_5", "label_6", "label_7", "label_8", "label_9"})
            QTest::newRow(name) << name << "Arial" << 9 << int(QFont::Normal);
    }

    void editor_fonts()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(int, points);
        QFETCH(int, weight);
        // font() returns the font that was asked for, not the one the system finds for it, so the
        // check also holds on machines without these families.
        const QFont font = child<QWidget>(qPrintable(name))->font();
        QCOMPARE(font.family(), family);
        QCOMPARE(font.pointSize(), points);
        QCOMPARE(font.weight(), weight);
    }

    void digit_editor_captions()
    {
        QCOMPARE(child<QLabel>("label")->text(), QStringLiteral("Ones"));
        QCOMPARE(child<QLabel>("label_2")->text(), QStringLiteral("Tens"));
        QCOMPARE(child<QLabel>("label_3")->text(), QStringLiteral("Hundreds"));
        QCOMPARE(child<QLabel>("label_4")->text(), QStringLiteral("Thousands"));
        // The digit lists start without entries; the form brings none with it.
        for (const char *name : {"cb_pv_ones", "cb_pv_tens", "cb_pv_hunds", "cb_pv_thous"})
            QCOMPARE(child<QComboBox>(name)->count(), 0);
    }

    // The info box is narrow: a caption that does not fit beside its digit list goes above it,
    // whole, instead of being squeezed away.
    void digit_editor_captions_are_shown_whole()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The frame is hidden at the start, and hidden widgets get no useful geometry, so it is
        // shown by hand.
        child<QWidget>("frame_cb")->show();
        // The layout is worked out only after the show, in the event loop, so its effect is waited
        // for before sizes are read.
        QTRY_VERIFY(child<QWidget>("cb_pv_thous")->height() > 0);
        const std::pair<const char *, const char *> rows[] = {
            {"label", "cb_pv_ones"}, {"label_2", "cb_pv_tens"}, {"label_3", "cb_pv_hunds"}, {"label_4", "cb_pv_thous"}};
        for (const auto &[caption_name, box_name] : rows) {
            auto *caption = child<QLabel>(caption_name);
            // Both geometries are in the coordinates of the widget's parent. The overlap check
            // below therefore only makes sense while a caption and its list have the same parent.
            const QRect box = child<QWidget>(box_name)->geometry();
            QVERIFY2(caption->isVisible(), caption_name);
            // The size hint is the width the full caption needs, so a smaller width means that it
            // is cut.
            QVERIFY2(caption->width() >= caption->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(caption_name).arg(caption->width())
                                    .arg(caption->sizeHint().width())));
            QVERIFY2(!caption->geometry().intersects(box), caption_name);
        }
    }

    void status_panel_at_start()
    {
        auto *status_icon = child<QLabel>("lbStatusIcon");
        QCOMPARE(status_icon->size(), QSize(32, 32));
        QCOMPARE(status_icon->minimumSize(), QSize(32, 32));
        // Minimum and maximum are both 32 by 32, so the icon cannot resize, and scaled contents
        // make a picture of another size fit.
        QCOMPARE(status_icon->maximumSize(), QSize(32, 32));
        QVERIFY(status_icon->hasScaledContents());
        // Nobody is talking to a drive yet: no state picture, and no claim that a drive is ready.
        QVERIFY(status_icon->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(status_icon->text().isEmpty());

        auto *warning_icon = child<QLabel>("lbWarningIcon");
        QCOMPARE(warning_icon->maximumSize(), QSize(32, 32));
        QVERIFY(warning_icon->hasScaledContents());
        // The overload that returns by value gives a null pixmap when none is set, so no pointer
        // has to be checked.
        QVERIFY(warning_icon->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(warning_icon->text().isEmpty());

        QCOMPARE(child<QLabel>("lbStatusText")->text(), QStringLiteral("Not connected"));
        QCOMPARE(child<QLabel>("lbStatusText")->minimumWidth(), 300);
        for (const char *name : {"lbWarningText", "lbFreqReference", "lbOutputFrequency", "lbOutputVoltage",
                                 "lbDCBus", "lbOutputCurrent"})
            QVERIFY2(child<QLabel>(name)->text().isEmpty(), name);
        // The numbers in these names do not follow the order on the panel: label_6 is the top
        // caption, and label_5 comes below it.
        QCOMPARE(child<QLabel>("label_6")->text(), QStringLiteral("Frequency Reference"));
        QCOMPARE(child<QLabel>("label_5")->text(), QStringLiteral("Frequency Feedback/Output"));
        QCOMPARE(child<QLabel>("label_9")->text(), QStringLiteral("Output Voltage"));
        QCOMPARE(child<QLabel>("label_7")->text(), QStringLiteral("DC Bus"));
        QCOMPARE(child<QLabel>("label_8")->text(), QStringLiteral("Output Current"));

        auto *frame = child<QFrame>("frame");
        QCOMPARE(frame->maximumHeight(), 120);
        QCOMPARE(frame->frameShape(), QFrame::Box);
        QCOMPARE(frame->frameShadow(), QFrame::Raised);
    }

    // The panel has five rows. Icon and text on the left span two rows each, the status in rows 0
    // and 1 and the warning in rows 3 and 4, while the five readings on the right take one row
    // each. Row 2 has only the output voltage, with nothing to its left.
    void status_panel_cells_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row_span");
        QTest::addColumn<int>("column_span");
        QTest::newRow("lbStatusIcon") << "lbStatusIcon" << 0 << 0 << 2 << 1;
        QTest::newRow("lbStatusText") << "lbStatusText" << 0 << 1 << 2 << 1;
        QTest::newRow("label_6") << "label_6" << 0 << 2 << 1 << 1;
        QTest::newRow("lbFreqReference") << "lbFreqReference" << 0 << 3 << 1 << 1;
        QTest::newRow("label_5") << "label_5" << 1 << 2 << 1 << 1;
        QTest::newRow("lbOutputFrequency") << "lbOutputFrequency" << 1 << 3 << 1 << 1;
        QTest::newRow("label_9") << "label_9" << 2 << 2 << 1 << 1;
        QTest::newRow("lbOutputVoltage") << "lbOutputVoltage" << 2 << 3 << 1 << 1;
        QTest::newRow("lbWarningIcon") << "lbWarningIcon" << 3 << 0 << 2 << 1;
        QTest::newRow("lbWarningText") << "lbWarningText" << 3 << 1 << 2 << 1;
        QTest::newRow("label_7") << "label_7" << 3 << 2 << 1 << 1;
        QTest::newRow("lbDCBus") << "lbDCBus" << 3 << 3 << 1 << 1;
        QTest::newRow("label_8") << "label_8" << 4 << 2 << 1 << 1;
        QTest::newRow("lbOutputCurrent") << "lbOutputCurrent" << 4 << 3 << 1 << 1;
    }

    void status_panel_cells()
    {
        QFETCH(QString, name);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, row_span);
        QFETCH(int, column_span);
        auto *grid = child<QGridLayout>("gridLayout");
        const int index = grid->indexOf(child<QWidget>(qPrintable(name)));
        // indexOf() returns -1 for a widget that is not directly in this layout. getItemPosition()
        // would then leave the four variables below without values.
        QVERIFY(index >= 0);
        int r, c, rs, cs;
        grid->getItemPosition(index, &r, &c, &rs, &cs);
        QCOMPARE(QList<int>({r, c, rs, cs}), QList<int>({row, column, row_span, column_span}));
    }

    void progress_bar_in_status_bar()
    {
        // Found by its type alone, so this relies on the status bar having a single progress bar.
        auto *bar = window->statusBar()->findChild<QProgressBar *>();
        QVERIFY(bar);
        // Nothing runs: no bar and no figure, not even "0%".
        QVERIFY(bar->value() < bar->minimum());
        QVERIFY(bar->text().isEmpty());
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->maximumSize(), QSize(150, 15));
    }

    void actions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("tool_tip");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("enabled");
        // enabled has a default, so only the two actions that start disabled have to name it.
        auto row = [](const char *name, const char *text, const char *shortcut, const char *tip, bool checkable,
                      const char *icon, bool enabled = true) {
            QTest::newRow(name) << name << text << shortcut << tip << checkable << icon << enabled;
        };
        // An action without a tool tip of its own shows its text, less its mnemonic and a trailing ellipsis.
        row("actionNewProject", "&New Project...", "Ctrl+N", "New Project", false, "xinjiangongcheng.png");
        row("actionOpenProject", "&Open Project...", "Ctrl+O", "Open Project", false, "dakaigongcheng.png");
        row("actionSaveProject", "&Save Project...", "Ctrl+S", "Save Project", false, "baocungongcheng.png");
        row("actionSaveProjectAs", "Save Project &As...", "", "Save Project As", false, "lingcunwei.png");
        // This one has a tool tip of its own: "Close Project" does not come from its text,
        // "E&xit".
        row("actionCloseProject", "E&xit", "", "Close Project", false, "");
        row("actionAddDrive", "&Add Drive...", "Alt+A", "Add Drive", false, "xitong_tianjiashebei.png");
        row("actionRemoveDrive", "&Remove Drive...", "", "Remove Drive", false, "xitong_shanchushebei.png");
        row("actionConnect", "&Connect", "Alt+C", "Connect", true, "lianjiex.png");
        row("actionConfigDrive", "Drive &Setting...", "", "Drive Setting", false, "shezhi.png");
        row("actionSetDriveAsActive", "Set As Ac&tive", "", "Set Drive As Active", false, "sheweimoren.png");
        // The two commands that save and load parameters are the ones disabled at the start.
        row("actionSaveParamsToFile", "&SaveParamsToFile...", "", "SaveParamsToFile", false, "daoru2.png", false);
        row("actionLoadParamsToDrive", "&LoadParamsToDrive", "", "LoadParamsToDrive", false, "daochu.png", false);
        row("actionCommSetting", "&Comm Setting", "", "Comm Setting", false, "chuankoushezhi.png");
        row("actionHelp", "&Help...", "", "Help", false, "bangzhu.png");
        row("actionAbout", "&About...", "", "About", false, "guanyu.png");
        // The Chinese entry keeps its Chinese text in the English window. Its tool tip drops the
        // whole "(&C)", not just the ampersand.
        row("actionSelectChinese", "中文(&C)", "", "中文", true, "");
        row("actionSelectEnglish", "&English", "", "English", true, "");
    }

    void actions()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        QFETCH(QString, tool_tip);
        QFETCH(bool, checkable);
        QFETCH(QString, icon);
        QFETCH(bool, enabled);
        QAction *a = action(qPrintable(name));
        QCOMPARE(a->parent(), window.get());
        QCOMPARE(a->text(), text);
        // An empty text makes an empty key sequence, so the rows without a shortcut also check
        // that none is set.
        QCOMPARE(a->shortcut(), QKeySequence(shortcut));
        QCOMPARE(a->toolTip(), tool_tip);
        QCOMPARE(a->isCheckable(), checkable);
        QCOMPARE(a->isEnabled(), enabled);
        // An action without a picture has no resource to compare with, so the icon itself must be
        // null.
        if (icon.isEmpty())
            QVERIFY(a->icon().isNull());
        else
            QCOMPARE(argb(a->icon().pixmap(200, QIcon::Normal, QIcon::Off).toImage()), resource_image(icon));
    }

    // A checkable action shows its icon's On picture while checked and the Off picture otherwise,
    // so Connect changes its look without any code setting a new icon.
    void connect_action_has_two_pictures()
    {
        QAction *connect = action("actionConnect");
        const QImage off = argb(connect->icon().pixmap(200, QIcon::Normal, QIcon::Off).toImage());
        const QImage on = argb(connect->icon().pixmap(200, QIcon::Normal, QIcon::On).toImage());
        QCOMPARE(off, resource_image("lianjiex.png"));
        QCOMPARE(on, resource_image("duankai2.png"));
        // Guards the two checks above: if both names led to the same picture, or to none, they
        // could pass without two states to see.
        QVERIFY(off != on);
    }

    void alt_c_toggles_connect()
    {
        window->show();
        // Shortcuts work only in the active window, so the key press has to wait until the window
        // is active.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QAction *connect = action("actionConnect");
        QVERIFY(!connect->isChecked());
        // Alt+C reaches the connect toggle, which refuses without port settings and unchecks again;
        // the box shows that the shortcut checked it.
        bool checked_while_refused = false;
        // The answer is a function here, run while the box is up. It is the only moment to see the
        // action checked, since the refusal unchecks it before the key press returns.
        prompts->answer_next_box([&](const CScriptedPrompts::Box &) {
            checked_while_refused = connect->isChecked();
            return QMessageBox::Abort;
        });
        // The whole course, from the toggle through the box to the unchecking, runs inside this
        // call, so the checks below need no waiting.
        QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
        QCOMPARE(prompts->boxes.size(), 1);
        QCOMPARE(prompts->boxes.last().title, QStringLiteral("Communication port invalid"));
        QVERIFY(checked_while_refused);
        QVERIFY(!connect->isChecked());
    }

    void menus_in_order()
    {
        // Object name and title are joined, so that one comparison covers the order, the names and
        // the mnemonics.
        QStringList titles;
        for (QAction *entry : window->menuBar()->actions())
            titles << entry->menu()->objectName() + ':' + entry->text();
        // Alt+A and Alt+C are the shortcuts of Add Drive and Connect: no menu takes those letters.
        QCOMPARE(titles, QStringList({"menuProject:&Project", "menuDrive:&Drive", "menu_2:Pa&rameter",
                                      "menu_3:Comm &Setting", "menu:&Help"}));

        // Lists a menu's entries by object name. A submenu is listed under the name of its menu,
        // since that is where the name is set, and a separator has none and appears as an empty
        // string.
        auto entries = [this](const char *menu) {
            QStringList names;
            for (QAction *entry : child<QMenu>(menu)->actions())
                names << (entry->menu() ? entry->menu()->objectName() : entry->objectName());
            return names;
        };
        QCOMPARE(entries("menuProject"), QStringList({"actionNewProject", "actionOpenProject", "actionSaveProject",
                                                      "actionSaveProjectAs", "actionCloseProject"}));
        // The bus scan follows the drive commands behind a separator.
        QCOMPARE(entries("menuDrive"), QStringList({"actionAddDrive", "actionRemoveDrive", "actionConnect",
                                                    "actionConfigDrive", "actionSetDriveAsActive", "",
                                                    "actionScanBus"}));
        // The compare and the reports follow the backup commands behind a separator (no name), and
        // the toggles of the trend and the plant view follow them behind another.
        QCOMPARE(entries("menu_2"), QStringList({"actionSaveParamsToFile", "actionLoadParamsToDrive", "",
                                                 "actionCompare", "actionReportDrive", "actionReportProject", "",
                                                 "actionShowTrend", "actionShowPlant"}));
        QCOMPARE(entries("menu_3"), QStringList({"actionCommSetting"}));
        QCOMPARE(entries("menu"), QStringList({"actionHelp", "actionAbout", "menuLanguage"}));
        QCOMPARE(entries("menuLanguage"), QStringList({"actionSelectChinese", "actionSelectEnglish"}));
        QCOMPARE(child<QMenu>("menuLanguage")->title(), QStringLiteral("&Language (Restart required)"));
    }

    void tool_bar_in_order()
    {
        auto *bar = child<QToolBar>("toolBar");
        QCOMPARE(window->toolBarArea(bar), Qt::TopToolBarArea);
        QVERIFY(!bar->isMovable());
        QVERIFY(!bar->isFloatable());
        QCOMPARE(bar->windowTitle(), QStringLiteral("toolBar"));
        QStringList names;
        // Separators are written as "|" here, so that the grouping is compared along with the
        // order.
        for (QAction *entry : bar->actions())
            names << (entry->isSeparator() ? QStringLiteral("|") : entry->objectName());
        // The order is not that of the Drive menu: Set As Active comes before Setting, and Connect
        // stands beside the port settings instead of among the drive commands.
        QCOMPARE(names, QStringList({"actionNewProject", "actionOpenProject", "actionSaveProject", "|",
                                     "actionAddDrive", "actionRemoveDrive", "actionSetDriveAsActive",
                                     "actionConfigDrive", "|", "actionCommSetting", "actionConnect", "|",
                                     "actionSaveParamsToFile", "actionLoadParamsToDrive"}));
    }

    void project_tree_has_no_menu_and_no_editing()
    {
        auto *tree = child<QTreeView>("project_view");
        QVERIFY(tree->isHeaderHidden());
        QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
        auto *model = qobject_cast<QStandardItemModel *>(tree->model());
        QVERIFY(model);
        QCOMPARE(model->rowCount(), 0);

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A QStandardItem is editable unless told otherwise, so here only the view's edit triggers
        // keep editors away. The model takes ownership of the item.
        model->appendRow(new QStandardItem(QStringLiteral("Tovo200")));
        const QModelIndex index = model->index(0, 0);
        const QRect cell = tree->visualRect(index);
        // Sent directly, because a simulated right click does not bring a context menu event with
        // it. The viewport is the receiver, as the cell's rectangle is in its coordinates.
        QContextMenuEvent right_click(QContextMenuEvent::Mouse, cell.center(),
                                      tree->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(tree->viewport(), &right_click);
        QVERIFY(!QApplication::activePopupWidget());

        // None of the user's ways into an editor opens one.
        tree->setCurrentIndex(index);
        // Double click, F2 and a plain letter are the three usual ways of starting an edit in a Qt
        // item view.
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::keyClick(tree, Qt::Key_F2);
        QTest::keyClick(tree, Qt::Key_X);
        // An open editor for a text item would be a line edit inside the tree, so finding none
        // means that no edit was started.
        QVERIFY(!tree->findChild<QLineEdit *>());
        QCOMPARE(model->item(0)->text(), QStringLiteral("Tovo200"));
    }

    void splitters()
    {
        QCOMPARE(child<QSplitter>("splitter_3")->orientation(), Qt::Horizontal);
        QCOMPARE(child<QSplitter>("splitter_2")->orientation(), Qt::Vertical);
        auto *splitter = child<QSplitter>("splitter");
        QCOMPARE(splitter->orientation(), Qt::Horizontal);
        // The table under its caption.
        QCOMPARE(splitter->widget(0), child<QWidget>("table_area"));
        QCOMPARE(child<QWidget>("tb_params")->parentWidget(), child<QWidget>("table_area"));
        QCOMPARE(splitter->widget(1), child<QWidget>("groupBox"));
        // setStretchFactor keeps its factor in the widget's size policy.
        QCOMPARE(splitter->widget(0)->sizePolicy().horizontalStretch(), 2);
        // With factors 2 and 6 the info box would get three quarters of any extra width. Its
        // limit, checked in info_box_never_wider_than_200, works against that and leaves the rest
        // to the table.
        QCOMPARE(splitter->widget(1)->sizePolicy().horizontalStretch(), 6);
    }

    // The tree starts 200 pixels wide, and the user drags its splitter handle to widen it.
    void project_tree_can_be_widened()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *tree = child<QTreeView>("project_view");
        auto *splitter = child<QSplitter>("splitter_3");
        QCOMPARE(tree->width(), CTovoSoftMainWindow::PROJECT_TREE_WIDTH);
        // handle(1) is the one between the first two widgets. handle(0) exists as well, but Qt
        // always keeps it hidden.
        QSplitterHandle *handle = splitter->handle(1);
        const QPoint grip = handle->rect().center();
        // Sends the mouse events straight to the handle. Positions are in the handle's coordinates
        // and are turned into global ones at the moment of sending.
        auto send = [handle](QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(handle, &event);
        };
        send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
        send(QEvent::MouseMove, grip + QPoint(150, 0), Qt::LeftButton);
        // On release the left button is still the one that caused the event, but it is no longer
        // among those held, hence NoButton.
        send(QEvent::MouseButtonRelease, grip + QPoint(150, 0), Qt::NoButton);
        // One move of 150 pixels makes the whole drag, so a tree of 200 pixels ends at 350. Waited
        // for, as the layout may need the event loop.
        QTRY_COMPARE(tree->width(), CTovoSoftMainWindow::PROJECT_TREE_WIDTH + 150);
    }

    // A selected row's header is drawn bold; the numbers' column is wide enough for that.
    void number_header_is_not_clipped()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QHeaderView *header = child<QTableWidget>("tb_params")->horizontalHeader();
        QFont bold = header->font();
        bold.setBold(true);
        const int text_width = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Param Number"));
        // The hint is what the style needs for the bold text with its margins.
        const int needed = header->sectionSizeHint(CTovoSoftMainWindow::PA_COL_INDEX);
        // Makes sure that the hint really counts the margins. A hint no wider than the bare text
        // would make the next check too easy to pass.
        QVERIFY(needed > text_width);
        QVERIFY2(header->sectionSize(CTovoSoftMainWindow::PA_COL_INDEX) >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(header->sectionSize(0)).arg(needed)));
    }

    void exit_closes_through_the_close_path_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("No") << int(QMessageBox::No) << false;
    }

    void exit_closes_through_the_close_path()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        // Otherwise closing the only window in the "Yes" row could end the test's own application.
        QApplication::setQuitOnLastWindowClosed(false);
        // The window has to be visible first, or the last check could not tell a closed window
        // from one never shown.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        prompts->answer_next_box(QMessageBox::StandardButton(answer));
        action("actionCloseProject")->trigger();
        QCOMPARE(prompts->boxes.size(), 1);
        QCOMPARE(prompts->boxes.first().title, QStringLiteral("Exit"));
        QCOMPARE(prompts->boxes.first().text, QStringLiteral("Do you really want to exit the application?"));
        // "No" has to leave the window open, so the close is really refused and not only asked
        // about.
        QCOMPARE(window->isVisible(), !closed);
    }

    // F10 opens the first menu. The letters are the mnemonics from the titles, such as R from
    // "Pa&rameter" and S from "Comm &Setting".
    void keyboard_reaches_the_menu_bar_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("opened");
        QTest::newRow("F10") << int(Qt::Key_F10) << 0 << "menuProject";
        QTest::newRow("Alt+P") << int(Qt::Key_P) << int(Qt::AltModifier) << "menuProject";
        QTest::newRow("Alt+D") << int(Qt::Key_D) << int(Qt::AltModifier) << "menuDrive";
        QTest::newRow("Alt+R") << int(Qt::Key_R) << int(Qt::AltModifier) << "menu_2";
        QTest::newRow("Alt+S") << int(Qt::Key_S) << int(Qt::AltModifier) << "menu_3";
        QTest::newRow("Alt+H") << int(Qt::Key_H) << int(Qt::AltModifier) << "menu";
    }

    // Also while an editor has the keyboard.
    void keyboard_reaches_the_menu_bar()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, opened);
        window->show();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto *editor = child<QSpinBox>("sp_value");
        // The spin box and the frame around it are both hidden at the start. Both have to be
        // shown, since a hidden widget cannot take the focus.
        child<QWidget>("frame_sb")->show();
        editor->show();
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        // Sent to the widget that has the focus, as a typed key would be, so the editor has the
        // first chance to swallow it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(QApplication::activePopupWidget()->objectName(), opened);
        // An entry's own letter then runs it: E&xit asks the exit question.
        if (opened == QLatin1String("menuProject")) {
            // Queued before the key, as X brings up the question. The answer "No" keeps the window
            // for cleanup.
            prompts->answer_next_box(QMessageBox::No);
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_X);
            QTRY_COMPARE(prompts->boxes.size(), 1);
            QCOMPARE(prompts->boxes.first().title, QStringLiteral("Exit"));
        } else {
            // A menu from which nothing was chosen stays open, so it is closed by hand.
            QApplication::activePopupWidget()->close();
        }
    }

    void alt_alone_reaches_the_menu_bar()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Without this, an entry that was already active would make the check after the Alt press
        // pass.
        QVERIFY(!window->menuBar()->activeAction());
        QTest::keyClick(window.get(), Qt::Key_Alt, Qt::AltModifier);
        QCOMPARE(window->menuBar()->activeAction(), child<QMenu>("menuProject")->menuAction());
        // Leaves the menu bar's keyboard mode again, so that it does not last beyond the test.
        QTest::keyClick(window->menuBar(), Qt::Key_Escape);
    }

    void info_box_never_wider_than_200()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *splitter = child<QSplitter>("splitter");
        auto *info = child<QGroupBox>("groupBox");
        QVERIFY(info->width() <= 200);
        // Asks for the opposite of what is allowed: 50 pixels for the table and the rest for the
        // box. The splitter keeps to the box's maximum width.
        splitter->setSizes({50, splitter->width() - 50});
        QCoreApplication::processEvents();
        QVERIFY2(info->width() <= 200, qPrintable(QString::number(info->width())));
        // The width refused to the box has to go to the table, which ends up far above the 50
        // pixels asked for.
        QVERIFY(child<QWidget>("tb_params")->width() > 200);
    }

    void disable_param_edit_hides_and_blocks()
    {
        auto *info = child<QTextBrowser>("para_info_display");
        info->setPlainText(QStringLiteral("F1.05:"));
        const QStringList editors{"frame_sb", "frame_cb", "sp_value", "dsp_value"};
        // Everything is shown and, further down, unblocked first, so that the checks see the
        // effect of the call and not the state from the start.
        for (const QString &name : editors)
            child<QWidget>(qPrintable(name))->show();
        // Not the same list as the editors above: the two frames are only hidden, while the digit
        // lists are hidden along with frame_cb and need their own signals blocked.
        const QStringList signalling{"cb_pv_ones", "cb_pv_tens", "cb_pv_hunds", "cb_pv_thous", "sp_value",
                                     "dsp_value"};
        for (const QString &name : signalling)
            child<QWidget>(qPrintable(name))->blockSignals(false);

        window->disable_param_edit();

        for (const QString &name : editors)
            QVERIFY2(child<QWidget>(qPrintable(name))->isHidden(), qPrintable(name));
        for (const QString &name : signalling)
            QVERIFY2(child<QWidget>(qPrintable(name))->signalsBlocked(), qPrintable(name));
        // The description text stays; only the editors go.
        QCOMPARE(info->toPlainText(), QStringLiteral("F1.05:"));
        // Blocked signals mean that a value set by code does not look like an edit by the user.
        // The spy proves it with an actual change of value.
        QSignalSpy changed(child<QSpinBox>("sp_value"), qOverload<int>(&QSpinBox::valueChanged));
        child<QSpinBox>("sp_value")->setValue(7);
        QCOMPARE(changed.count(), 0);
    }

    void run_guarded_shows_unknown_error_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("message");
        QTest::newRow("std::exception") << true << "the port is gone";
        QTest::newRow("anything else") << false << "";
    }

    void run_guarded_shows_unknown_error()
    {
        QFETCH(bool, standard);
        QFETCH(QString, message);
        // Queued for both rows, as whatever is thrown has to end in exactly one box.
        prompts->answer_next_box(QMessageBox::Abort);
        bool went_on = false;
        window->run_guarded("on_actionTest_triggered", [&] {
            if (standard)
                throw std::runtime_error(message.toStdString());
            // An int is not a std::exception, so it takes the path for anything else that is
            // thrown.
            throw 42;
        });
        // Reached only if run_guarded() lets nothing out; an exception passed on would leave the
        // test before this line.
        went_on = true;
        QVERIFY(went_on);
        QCOMPARE(prompts->boxes.size(), 1);
        const CScriptedPrompts::Box box = prompts->boxes.first();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("Unknown Error"));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
        // The name passed to run_guarded() has to appear in the text in both rows, since it is the
        // only clue when the thing thrown has no message.
        QVERIFY2(box.text.contains(QLatin1String("on_actionTest_triggered")), qPrintable(box.text));
        if (standard)
            QVERIFY2(box.text.contains(message), qPrintable(box.text));
    }

    // The action runs exactly once, without a second try, and no box comes up.
    void run_guarded_quiet_when_nothing_throws()
    {
        int runs = 0;
        window->run_guarded("on_actionTest_triggered", [&] { ++runs; });
        QCOMPARE(runs, 1);
        QVERIFY(prompts->boxes.isEmpty());
    }
};

// Makes a main() of its own with a QApplication, which widgets need, so these tests are a program
// separate from the language tests.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
