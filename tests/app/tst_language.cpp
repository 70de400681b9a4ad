/*
 * Checks which interface language the main window starts in, what the user's switch at run time
 * does to its texts and to config.xml, and how log entries are written. init() prepares a work
 * folder, the test puts files there or removes them, and start(locale) then builds the window, so
 * whatever should influence the start must be in place before that call. Message boxes get their
 * answers from a script queued beforehand and are recorded in prompts->boxes for the checks
 * afterwards. The two settings file contents at the top serve both as input and as the exact bytes
 * expected back.
 */
#include "AppTestSupport.h"
#include "LogFile.h"
#include "plant/PlantTile.h"
#include "ScriptedPrompts.h"
#include "TovoSoftMainWindow.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QtTest>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

// Compared byte for byte with the file on disk, so the tabs, the CR LF line ends and the CR LF
// after the last line all count. A change to the layout the program writes has to be made here
// too.
const QByteArray ENGLISH_FILE = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                "\t<TovoSoft_Config>\r\n"
                                "\t\t<language>En</language>\r\n"
                                "\t</TovoSoft_Config>\r\n";
// Differs from the English content only in the stored code. The two codes are not formed alike:
// English is stored as En, Chinese as zh_CN.
const QByteArray CHINESE_FILE = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                "\t<TovoSoft_Config>\r\n"
                                "\t\t<language>zh_CN</language>\r\n"
                                "\t</TovoSoft_Config>\r\n";

// What the catalogue makes of a few texts of each kind; the English texts are the sources.
const QString PROJECT_ZH = QString::fromUtf8("工程(&P)");
const QString NOT_CONNECTED_ZH = QString::fromUtf8("未连接");
const QString PARAM_NUMBER_ZH = QString::fromUtf8("参数编号");

// Turns wall clock fields into a time point through the machine's own time zone. The log stamps
// are expected in local time, so the rows of log_stamp_data hold in whatever zone the tests run.
std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour, int minute, int second,
                                                 int micros)
{
    std::tm fields{};
    // std::tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // -1 leaves it to mktime to find out whether daylight saving applies on that date. A fixed 0
    // would move a July time by an hour in zones that observe it.
    fields.tm_isdst = -1;
    // mktime yields whole seconds only, so the microseconds are added afterwards.
    return std::chrono::system_clock::from_time_t(std::mktime(&fields)) + std::chrono::microseconds(micros);
}

}  // namespace

// Qt Test runs the private slots one by one, with init() before and cleanup() after each test and
// each data row. A slot ending in _data fills the rows for the slot of the same name; the plain
// private functions are helpers and are not run as tests.
class TestLanguage : public CWindowFixture
{
    Q_OBJECT

private:
    // The two entries are read separately because one is not simply the opposite of the other:
    // after the checked entry is chosen again, neither is checked.
    bool chinese_checked() const { return action("actionSelectChinese")->isChecked(); }
    bool english_checked() const { return action("actionSelectEnglish")->isChecked(); }
    QString project_menu() const { return child<QMenu>("menuProject")->title(); }
    // Reads a text that is made at construction and stays as it is on a switch, while
    // project_menu() reads one that changes at once. Together they tell the language of the start
    // from the language now.
    QString first_header() const { return child<QTableWidget>("tb_params")->horizontalHeaderItem(0)->text(); }
    QString status_text() const { return child<QLabel>("lbStatusText")->text(); }
    QByteArray settings() const { return work->read(QStringLiteral("config.xml")); }

    // The user's switch: one box, in the new language, says what waits for a restart.
    void switch_by_user(const char *entry, const QString &names_restart)
    {
        // The count is taken first because earlier boxes may already be recorded. The check below
        // asks for at least one more, not exactly one, since a failed save puts an error box
        // before the restart notice.
        const int before = prompts->boxes.size();
        // Queued before the trigger, as the box comes up and is answered inside trigger(). An
        // answer the caller queued earlier is used first, which the unwritable file test relies
        // on.
        prompts->answer_next_box(QMessageBox::Ok);
        action(entry)->trigger();
        // A check that fails here returns from this helper only. The failure is recorded, but the
        // calling test goes on with its next line.
        QVERIFY(prompts->boxes.size() > before);
        const CScriptedPrompts::Box box = prompts->boxes.last();
        QCOMPARE(box.icon, QMessageBox::Information);
        QVERIFY2(box.text.contains(names_restart), qPrintable(box.text));
    }
    // The expected phrase is Chinese here and English in to_english(), so the notice has to be
    // made after the texts were switched.
    void to_chinese() { switch_by_user("actionSelectChinese", QString::fromUtf8("重新启动")); }
    void to_english() { switch_by_user("actionSelectEnglish", QStringLiteral("started again")); }

private slots:
    void initTestCase() { init_app_resources(); }

    // After this the work folder holds zh_CN.qm, the catalogue that one test below takes away
    // before its start.
    void init() { set_up(true); }
    void cleanup() { tear_down(); }

    // Only the full name zh_CN leads to Chinese. The zh_TW row shows that the language part alone
    // is not enough.
    void first_start_follows_locale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("chinese");
        QTest::newRow("zh_CN") << "zh_CN" << true;
        QTest::newRow("en_US") << "en_US" << false;
        QTest::newRow("zh_TW") << "zh_TW" << false;
        QTest::newRow("de_DE") << "de_DE" << false;
        QTest::newRow("C") << "C" << false;
        QTest::newRow("no locale") << "" << false;
    }

    void first_start_follows_locale()
    {
        QFETCH(QString, locale);
        QFETCH(bool, chinese);
        // The locale decides only while there is no settings file. A leftover one could make a row
        // pass for the wrong reason.
        QVERIFY(!QFile::exists(work->path("config.xml")));
        start(locale);
        QCOMPARE(chinese_checked(), chinese);
        QCOMPARE(english_checked(), !chinese);
        QCOMPARE(project_menu(), chinese ? PROJECT_ZH : QStringLiteral("&Project"));
        QCOMPARE(first_header(), chinese ? PARAM_NUMBER_ZH : QStringLiteral("Param Number"));
        QCOMPARE(status_text(), chinese ? NOT_CONNECTED_ZH : QStringLiteral("Not connected"));
        // The first start also stores its choice, so from the second start on the file decides and
        // no longer the locale.
        QCOMPARE(settings(), chinese ? CHINESE_FILE : ENGLISH_FILE);
    }

    // A file that is well formed, has the right root and names a language decides: zh_CN gives
    // Chinese and another code gives English. Otherwise the locale decides. In the rows where the
    // file decides, the locale points the other way, so a reader that ignored the file would fail
    // them.
    void settings_file_decides_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("chinese");
        const QByteArray decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
        QTest::newRow("written by us, zh_CN") << CHINESE_FILE << "en_US" << true;
        QTest::newRow("written by us, En") << ENGLISH_FILE << "zh_CN" << false;
        QTest::newRow("zh_TW stored") << decl + "<TovoSoft_Config><language>zh_TW</language></TovoSoft_Config>"
                                      << "zh_CN" << false;
        QTest::newRow("en_US stored") << decl + "<TovoSoft_Config><language>en_US</language></TovoSoft_Config>"
                                      << "zh_CN" << false;
        // The first language element in document order counts, at whatever depth. Here the nested
        // zh_CN comes before the En directly under the root, so the result is Chinese in spite of
        // the en_US locale.
        QTest::newRow("language deeper down")
            << QByteArray("<TovoSoft_Config><a x='1'><b/><language>zh_CN</language></a>"
                          "<language>En</language></TovoSoft_Config>")
            << "en_US" << true;
        // Under another root the language is not used. This row and the next try it both ways
        // round, each with a stored code that contradicts the locale.
        QTest::newRow("other root, locale zh_CN")
            << decl + "<TovoSoftProject><language>En</language></TovoSoftProject>" << "zh_CN" << true;
        QTest::newRow("other root, locale en_US")
            << decl + "<TovoSoftProject><language>zh_CN</language></TovoSoftProject>" << "en_US" << false;
        QTest::newRow("not XML") << QByteArray("language=zh_CN\n") << "zh_CN" << true;
        QTest::newRow("empty file") << QByteArray() << "zh_CN" << true;
        QTest::newRow("empty language") << decl + "<TovoSoft_Config><language></language></TovoSoft_Config>"
                                        << "zh_CN" << true;
        // An empty first element ends the search. The zh_CN after it is not taken, and the en_US
        // locale gives English.
        QTest::newRow("first language empty")
            << decl + "<TovoSoft_Config><language/><language>zh_CN</language></TovoSoft_Config>" << "en_US" << false;
        QTest::newRow("no language") << decl + "<TovoSoft_Config><lang>En</lang></TovoSoft_Config>"
                                     << "zh_CN" << true;
        // The reader has already passed En when it meets the tag that is never closed. The whole
        // document must be well formed, so En is dropped and the zh_CN locale decides.
        QTest::newRow("broken after the language")
            << decl + "<TovoSoft_Config><language>En</language><oops></TovoSoft_Config>" << "zh_CN" << true;
        QTest::newRow("cut short") << decl + "<TovoSoft_Config><language>En</language>" << "zh_CN" << true;
        QTest::newRow("external entity")
            << decl + "<!DOCTYPE TovoSoft_Config [<!ENTITY lang SYSTEM \"lang.txt\">]>"
                      "<TovoSoft_Config><language>&lang;</language></TovoSoft_Config>"
            << "en_US" << false;
    }

    void settings_file_decides()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, locale);
        QFETCH(bool, chinese);
        // Written before start(), because the window reads the file while it is being made.
        work->write(QStringLiteral("config.xml"), file);
        // Read only if the reader fetched external entities, which it must not.
        work->write(QStringLiteral("lang.txt"), "zh_CN");
        start(locale);
        QCOMPARE(chinese_checked(), chinese);
        QCOMPARE(english_checked(), !chinese);
        QCOMPARE(project_menu(), chinese ? PROJECT_ZH : QStringLiteral("&Project"));
        // The start brings the file into the program's own form whatever was in it: a stored zh_TW
        // becomes En, and a file that is not XML is replaced without a box.
        QCOMPARE(settings(), chinese ? CHINESE_FILE : ENGLISH_FILE);
        QVERIFY(prompts->boxes.isEmpty());
    }

    // load_config() returns the code as it stands in the file, even one such as zh_TW for which
    // there is no catalogue; choosing a language from it is a separate step. It reads the file
    // anew on each call, and a missing element and a missing file both give an empty optional.
    void load_config_reports_what_the_file_holds()
    {
        start(QStringLiteral("en_US"));
        QCOMPARE(window->load_config(), std::optional<QString>(QStringLiteral("En")));
        work->write(QStringLiteral("config.xml"), "<TovoSoft_Config><language>zh_TW</language></TovoSoft_Config>");
        QCOMPARE(window->load_config(), std::optional<QString>(QStringLiteral("zh_TW")));
        work->write(QStringLiteral("config.xml"), "<TovoSoft_Config/>");
        QCOMPARE(window->load_config(), std::optional<QString>());
        // The removal is checked, so that the empty result below comes from the missing file and
        // not from the previous content.
        QVERIFY(QFile::remove(work->path("config.xml")));
        QCOMPARE(window->load_config(), std::optional<QString>());
    }

    void missing_catalogue_leaves_english_texts()
    {
        QVERIFY(QFile::remove(work->path("zh_CN.qm")));
        start(QStringLiteral("zh_CN"));
        // The checked entry and the stored code follow the choice, not the success of loading. The
        // menu stays English here while config.xml says zh_CN.
        QVERIFY(chinese_checked());
        QVERIFY(!english_checked());
        QCOMPARE(project_menu(), QStringLiteral("&Project"));
        QCOMPARE(settings(), CHINESE_FILE);
    }

    void switch_to_chinese_at_run_time()
    {
        start(QStringLiteral("en_US"));
        // Made before the switch and given no parent, so it stands outside the window and has to
        // translate itself.
        const CPlantTile tile(QStringLiteral("Pump 1"), 5, QStringLiteral("Tovo300"));
        to_chinese();
        QVERIFY(chinese_checked());
        QVERIFY(!english_checked());
        QCOMPARE(project_menu(), PROJECT_ZH);
        QCOMPARE(status_text(), NOT_CONNECTED_ZH);
        // The docks and the plant view's tiles are made in code, not by the form.
        QCOMPARE(child<QDockWidget>("dockTrend")->windowTitle(), QString::fromUtf8("趋势"));
        QCOMPARE(child<QAction>("actionShowTrend")->text(), QString::fromUtf8("趋势(&T)"));
        QCOMPARE(child<QDockWidget>("dockPlant")->windowTitle(), QString::fromUtf8("全厂总览"));
        QCOMPARE(child<QAction>("actionShowPlant")->text(), QString::fromUtf8("全厂总览(&P)"));
        // Told by Qt's posted language event.
        QTRY_COMPARE(tile.findChild<QLabel *>(QStringLiteral("lbNode"))->text(), QString::fromUtf8("节点 5 · Tovo300"));
        // Made once at construction: they wait for the next start.
        QCOMPARE(first_header(), QStringLiteral("Param Number"));
        QCOMPARE(settings(), CHINESE_FILE);
    }

    void switch_to_english_at_run_time()
    {
        start(QStringLiteral("zh_CN"));
        // A text set by hand does not outlive the switch: the status is written anew and reads
        // "Not connected" again.
        child<QLabel>("lbStatusText")->setText(QStringLiteral("Ready"));
        to_english();
        QVERIFY(!chinese_checked());
        QVERIFY(english_checked());
        QCOMPARE(project_menu(), QStringLiteral("&Project"));
        QCOMPARE(child<QAction>("actionNewProject")->text(), QStringLiteral("&New Project..."));
        QCOMPARE(status_text(), QStringLiteral("Not connected"));
        QCOMPARE(first_header(), PARAM_NUMBER_ZH);
        QCOMPARE(settings(), ENGLISH_FILE);
        // With no catalogue installed, translate() returns the source text. The Chinese one must
        // therefore have been taken out of the application, not just covered up in the window.
        QCOMPARE(QCoreApplication::translate("MainWindow", "&Project"), QStringLiteral("&Project"));

        // The first window goes before the second start. config.xml now holds En, which wins over
        // the zh_CN locale, and the header made anew is English at last.
        window.reset();
        start(QStringLiteral("zh_CN"));
        QCOMPARE(first_header(), QStringLiteral("Param Number"));
        QCOMPARE(project_menu(), QStringLiteral("&Project"));
    }

    // Qt's own texts come from Qt's catalogue, loaded and dropped together with ours: the buttons of
    // every message box, the file dialog, and tool tips without the Chinese mnemonic.
    void qt_texts_follow_the_language()
    {
        start(QStringLiteral("zh_CN"));
        const QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok
                                                     | QMessageBox::Cancel | QMessageBox::Abort | QMessageBox::Save
                                                     | QMessageBox::Discard;
        // Makes a new box on each call, since a button gets its text from the catalogues installed
        // when it is created. The box is never shown, so it needs no scripted answer. The fixed
        // list order has to match the expected texts.
        auto button_texts = [buttons] {
            QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"), buttons);
            QStringList texts;
            for (const QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok,
                                                         QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::Save,
                                                         QMessageBox::Discard})
                texts << box.button(b)->text();
            return texts;
        };
        QCOMPARE(button_texts(), QString::fromUtf8("是(&Y) 否(&N) 确定 取消 中止 保存 丢弃").split(' '));
        QFileDialog dialog;
        // A native dialog has no Qt label to look up; Qt's own dialog does.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("fileNameLabel"))->text(),
                 QString::fromUtf8("文件名称(&N)："));
        QCOMPARE(child<QAction>("actionNewProject")->toolTip(), QString::fromUtf8("新建工程"));
        QCOMPARE(child<QAction>("actionCommSetting")->toolTip(), QString::fromUtf8("通讯设置"));

        to_english();
        QCOMPARE(button_texts(), QStringList({"&Yes", "&No", "OK", "Cancel", "Abort", "Save", "Discard"}));
        QCOMPARE(child<QAction>("actionNewProject")->toolTip(), QStringLiteral("New Project"));
    }

    void choosing_the_checked_entry_again_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("entry");
        QTest::newRow("English again") << "en_US" << "actionSelectEnglish";
        QTest::newRow("Chinese again") << "zh_CN" << "actionSelectChinese";
    }

    // Triggering a checked entry unchecks it, and the program takes that as no choice: no switch,
    // no write and no box, with both entries left unchecked.
    void choosing_the_checked_entry_again()
    {
        QFETCH(QString, locale);
        QFETCH(QString, entry);
        start(locale);
        // The same setting in other line ends: a rewrite would show.
        QByteArray before = settings();
        before.replace("\r\n", "\n");
        work->write(QStringLiteral("config.xml"), before);
        const QString menu_before = project_menu();

        action(qPrintable(entry))->trigger();

        QVERIFY(!chinese_checked());
        QVERIFY(!english_checked());
        QCOMPARE(project_menu(), menu_before);
        QCOMPARE(settings(), before);
        QVERIFY(prompts->boxes.isEmpty());

        // From there either entry can be chosen again.
        to_chinese();
        // In the "Chinese again" row the window was Chinese all along, yet the entry was
        // unchecked, so choosing it counts as a new choice. The CR LF content below proves the
        // file was written again.
        QVERIFY(chinese_checked());
        QVERIFY(!english_checked());
        QCOMPARE(settings(), CHINESE_FILE);
    }

    void unwritable_settings_file_shows_unknown_error()
    {
        // A folder in the way makes writing fail even for root, for whom permissions do not count.
        QVERIFY(QDir(work->path(QString())).mkdir(QStringLiteral("config.xml")));
        // Queued before the start, because the first save happens while the window is being made.
        prompts->answer_next_box(QMessageBox::Abort);
        start(QStringLiteral("en_US"));
        QCOMPARE(prompts->boxes.size(), 1);
        const CScriptedPrompts::Box box = prompts->boxes.first();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("Unknown Error"));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
        QVERIFY2(box.text.contains(QLatin1String("config.xml")), qPrintable(box.text));
        QVERIFY2(box.text.contains(QLatin1String("save_config")), qPrintable(box.text));
        // A failed save does not undo the language; only the storing of it is lost.
        QVERIFY(english_checked());
        // The handler still finished its work after the box.
        QCOMPARE(first_header(), QStringLiteral("Param Number"));

        prompts->answer_next_box(QMessageBox::Abort);
        to_chinese();
        // One error box from the start, then the error box and the restart notice from the switch.
        QCOMPARE(prompts->boxes.size(), 3);
        QCOMPARE(prompts->boxes[1].icon, QMessageBox::Critical);
        QVERIFY(chinese_checked());
        QCOMPARE(project_menu(), PROJECT_ZH);
    }

    void settings_file_cut_short_keeps_the_old_one()
    {
        // A file the reader takes as English and the writer would lay out otherwise.
        const QByteArray old = "<?xml version=\"1.0\"?>\n<TovoSoft_Config><language>En</language></TovoSoft_Config>\n";
        work->write(QStringLiteral("config.xml"), old);
        prompts->answer_next_box(QMessageBox::Abort);
        {
            // Less than the four lines need, as on a full disk.
            const CFileSizeLimit limit(40);
            // The XML declaration has 38 characters and its line end two more, so the first line
            // alone fills the 40 bytes and the save breaks off after it. The limit ends with this
            // block, before the files are read and written again.
            start(QStringLiteral("en_US"));
        }
        QCOMPARE(prompts->boxes.size(), 1);
        QCOMPARE(prompts->boxes.first().title, QStringLiteral("Unknown Error"));
        QVERIFY2(prompts->boxes.first().text.contains(QLatin1String("config.xml")), qPrintable(prompts->boxes.first().text));
        // The old bytes are still complete, so a save must not cut the existing file before the
        // new content is fully written.
        QCOMPARE(settings(), old);
        // The pattern would also match a temporary file named after config.xml, so a half-written
        // one left in the folder would show up as a second entry.
        QCOMPARE(QDir(work->path(QString())).entryList({"config.xml*"}, QDir::Files), QStringList{"config.xml"});

        // With room again, the next write goes through.
        to_chinese();
        QCOMPARE(settings(), CHINESE_FILE);
    }

    void log_stamp_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("micros");
        QTest::addColumn<QByteArray>("stamp");
        // Each field is padded with zeros: 5 microseconds read .000005, not .5, and March reads
        // 03.
        QTest::newRow("5 us after 14:03:09 on 7 March") << 2024 << 3 << 7 << 14 << 3 << 9 << 5
                                                        << QByteArray("2024-03-07 14:03:09.000005>:");
        QTest::newRow("midnight") << 2025 << 1 << 1 << 0 << 0 << 0 << 0 << QByteArray("2025-01-01 00:00:00.000000>:");
        // The largest fraction there is. Rounding it up would carry through every field into 2024.
        QTest::newRow("last microsecond of a year")
            << 2023 << 12 << 31 << 23 << 59 << 59 << 999999 << QByteArray("2023-12-31 23:59:59.999999>:");
        // Before 1970 the count of seconds is negative. Cutting off the fraction toward zero would
        // give second 41 instead of 40, so the seconds must be rounded down.
        QTest::newRow("before 1970") << 1969 << 7 << 20 << 20 << 17 << 40 << 123456
                                     << QByteArray("1969-07-20 20:17:40.123456>:");
    }

    void log_stamp()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, second);
        QFETCH(int, micros);
        QFETCH(QByteArray, stamp);
        const auto when = local_time(year, month, day, hour, minute, second, micros);
        // stamp() and entry() work from the time passed in, not from the clock, which is what
        // allows an exact comparison.
        QCOMPARE(CLogFile::stamp(when), stamp);
        QCOMPARE(CLogFile::entry(when, QStringLiteral("FA.05 read OK")), stamp + "FA.05 read OK\r\n");
    }

    void log_entries_are_appended()
    {
        start(QStringLiteral("en_US"));
        // Gives the log a known beginning and shows that later entries leave it in place.
        work->write(QStringLiteral("log.txt"), "earlier run\r\n");
        window->on_log_msg(QStringLiteral("FA.05 value 100"));
        window->on_log_msg(QStringLiteral("Cannot parse record:\nFZ.99=abc"));

        const QList<QByteArray> lines = work->read(QStringLiteral("log.txt")).split('\n');
        // Splitting at the line feeds gives the earlier line, the first message, the two lines of
        // the second message and the empty rest after the final line end.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.at(0), QByteArray("earlier run\r"));
        const QRegularExpression stamped(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}>:)"));
        QVERIFY2(stamped.match(QString::fromLatin1(lines.at(1))).hasMatch(), lines.at(1).constData());
        QVERIFY(lines.at(1).endsWith(">:FA.05 value 100\r"));
        QVERIFY(lines.at(2).endsWith(">:Cannot parse record:\r"));
        // A line feed inside a message is written as CR LF, and the line after it gets no stamp of
        // its own.
        QCOMPARE(lines.at(3), QByteArray("FZ.99=abc\r"));
        QCOMPARE(lines.at(4), QByteArray());
    }

    void log_failure_does_not_stop_the_program()
    {
        start(QStringLiteral("en_US"));
        // A folder of that name makes each append fail. mkdir succeeds only if the start has not
        // made a log.txt already.
        QVERIFY(QDir(work->path(QString())).mkdir(QStringLiteral("log.txt")));
        window->on_log_msg(QStringLiteral("FA.05 value 100"));
        QVERIFY(prompts->boxes.isEmpty());
        // append() itself throws. on_log_msg() above met the same folder, so it has to keep the
        // exception to itself.
        QVERIFY_EXCEPTION_THROWN(
            CLogFile::append(work->path("log.txt"), std::chrono::system_clock::now(), QStringLiteral("x")),
            std::runtime_error);
    }
};

// The class with Q_OBJECT is declared in this source file, not in a header, so the moc output has
// to be included after it.
QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
