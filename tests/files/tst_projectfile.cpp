#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"
#include "ProjectFile.h"
#include "SerialPort.h"
#include "XmlTree.h"

#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <map>
#include <sys/resource.h>

namespace {

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(TOVO_SOURCE_DIR "/tests/files/fixtures/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// Stands in for the parameter databases: per type, the parameter numbers of each menu.
const std::map<QString, std::vector<std::vector<int>>> DATABASES = {
    {QStringLiteral("Tovo200"),
     {{0, 1, 5}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {3}}},
    {QStringLiteral("Tovo300"), {{0}, {}, {}}},
};

// Attaches like the window does: menus with default values, status menu, then into the tree.
struct Project
{
    QStandardItemModel tree;
    CSerialPort port;
    std::vector<QString> diagnostics;
    bool configured = false;

    void attach(CDrive *drive)
    {
        const auto db = DATABASES.find(drive->type);
        if (db == DATABASES.end())
            return;
        for (size_t id = 0; id < db->second.size(); ++id) {
            auto *menu = new CMenu(int(id), QString::number(int(id), 16).toUpper(), QStringLiteral("Menu"));
            for (const int number : db->second[id]) {
                auto record = std::make_shared<CParameter>(menu);
                record->menu = int(id);
                record->param = number;
                record->value = 11;
                menu->param_list.push_back(record);
            }
            drive->appendRow(menu);
        }
        drive->initiate_status_poll_list();
        tree.appendRow(drive);
    }

    ProjectFile::ReadHooks hooks()
    {
        return {[this](CDrive *d) { attach(d); }, [this] { configured = true; },
                [this](const QString &line) { diagnostics.push_back(line); }};
    }

    CDrive *drive(int row) { return as_drive(tree.item(row)); }
    CParameter &param(int drive_row, int menu_row, size_t position)
    {
        return *drive(drive_row)->menu_at(menu_row)->param_list.at(position);
    }

    void read_bytes(const QByteArray &bytes)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.dpj"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ProjectFile::read(path, port, hooks());
    }
};

QByteArray without_cr(QByteArray bytes)
{
    return bytes.replace("\r\n", "\n");
}

} // namespace

class TstProjectFile : public QObject
{
    Q_OBJECT

private slots:
    void writes_the_exact_layout()
    {
        Project project;
        project.port.set_port(QStringLiteral("/dev/ttyUSB0"));
        project.port.set_baudrate(19200);
        project.port.set_stopbits(2);
        project.port.set_parity(QStringLiteral("E"));
        project.port.set_timeout(0.04);
        project.attach(new CDrive(QStringLiteral("Tovo200"), 5, 3, QStringLiteral("Pump \"1\" & <Main>")));
        project.attach(new CDrive(QStringLiteral("Tovo300"), 12, 1, QStringLiteral("泵站二")));
        project.param(0, 0, 0).value = 500;
        project.param(0, 0, 1).value = -25;
        project.param(0, 0, 2).value = 0;
        project.param(0, 16, 0).value = 7;
        project.drive(0)->status_param->value = 9;
        project.drive(0)->DCBus_param->value = 540;
        for (const ParamPtr &reg : project.drive(1)->status_poll_list)
            reg->value = 0;
        project.param(1, 0, 0).value = 1;

        QCOMPARE(ProjectFile::build(project.port, project.tree), fixture("two_drives.dpj"));
    }

    void reads_back_what_it_wrote()
    {
        Project project;
        project.read_bytes(fixture("two_drives.dpj"));

        QVERIFY(project.configured);
        QCOMPARE(project.tree.rowCount(), 2);
        QCOMPARE(project.drive(0)->name, QStringLiteral("Pump \"1\" & <Main>"));
        QCOMPARE(project.drive(1)->name, QStringLiteral("泵站二"));
        QCOMPARE(project.drive(1)->address, 12);
        QCOMPARE(project.param(0, 0, 1).value.load(), -25);
        QCOMPARE(project.param(0, 16, 0).value.load(), 7);
        QVERIFY(project.diagnostics.empty());
        // The status menu is written but never read back: its registers start over.
        QCOMPARE(project.drive(0)->status_param->value.load(), 0);

        project.drive(0)->status_param->value = 9;
        project.drive(0)->DCBus_param->value = 540;
        QCOMPARE(ProjectFile::build(project.port, project.tree), fixture("two_drives.dpj"));
    }

    void reads_lf_only_files_alike()
    {
        Project project;
        project.read_bytes(without_cr(fixture("two_drives.dpj")));
        QCOMPARE(project.tree.rowCount(), 2);
        QCOMPARE(project.param(0, 0, 0).value.load(), 500);
    }

    void writes_a_project_without_drives_data()
    {
        QTest::addColumn<QByteArray>("stopbits");
        QTest::newRow("whole") << QByteArray("2");
        QTest::newRow("with a point") << QByteArray("2.0");
        QTest::newRow("blanks around") << QByteArray(" 2 ");
    }

    void writes_a_project_without_drives()
    {
        QFETCH(QByteArray, stopbits);
        Project project;
        project.read_bytes(fixture("no_drives.dpj").replace("<stopbits>2<", "<stopbits>" + stopbits + "<"));

        QCOMPARE(project.tree.rowCount(), 0);
        QCOMPARE(project.port.port().value(), QString());
        QCOMPARE(project.port.stopbits(), 2);
        QCOMPARE(project.port.timeout().value(), 1.0);
        QCOMPARE(ProjectFile::build(project.port, project.tree), fixture("no_drives.dpj"));
    }

    void timeout_text_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("default") << 0.04 << "0.04";
        QTest::newRow("one second") << 1.0 << "1.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("not exact in binary") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("small, no exponent") << 0.00001 << "0.00001";
        QTest::newRow("largest in the dialog") << 99.99 << "99.99";
    }

    void timeout_text()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(ProjectFile::timeout_text(seconds), text);
        QCOMPARE(text.toDouble(), seconds);
    }

    void refuses_names_an_xml_file_cannot_hold()
    {
        Project project;
        project.port.set_port(QStringLiteral("/dev/ttyUSB0"));
        project.port.set_timeout(0.04);
        project.attach(new CDrive(QStringLiteral("Tovo300"), 1, 1, QStringLiteral("Pump\x01")));
        QVERIFY_EXCEPTION_THROWN(ProjectFile::build(project.port, project.tree), std::runtime_error);
    }

    void saving_needs_port_settings()
    {
        Project project;
        QVERIFY_EXCEPTION_THROWN(ProjectFile::build(project.port, project.tree), std::runtime_error);
    }

    void stop_bits_must_be_one_or_two_data()
    {
        QTest::addColumn<QByteArray>("stopbits");
        QTest::addColumn<int>("expected");
        QTest::newRow("1") << QByteArray("1") << 1;
        QTest::newRow("1.0") << QByteArray("1.0") << 1;
        QTest::newRow("2.0") << QByteArray("2.0") << 2;
        QTest::newRow("1.5") << QByteArray("1.5") << 0;
        QTest::newRow("3") << QByteArray("3") << 0;
        QTest::newRow("word") << QByteArray("two") << 0;
        QTest::newRow("empty") << QByteArray("") << 0;
    }

    void stop_bits_must_be_one_or_two()
    {
        QFETCH(QByteArray, stopbits);
        QFETCH(int, expected);
        Project project;
        const QByteArray bytes = fixture("no_drives.dpj").replace("<stopbits>2<", "<stopbits>" + stopbits + "<");
        if (expected == 0) {
            QVERIFY_EXCEPTION_THROWN(project.read_bytes(bytes), std::exception);
            QVERIFY(!project.configured);
        } else {
            project.read_bytes(bytes);
            QCOMPARE(project.port.stopbits(), expected);
        }
    }

    void refuses_other_files_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("version 2") << QByteArray("<TovoSoftProject version=\"2\">") << QByteArray("</TovoSoftProject>");
        QTest::newRow("no version") << QByteArray("<TovoSoftProject>") << QByteArray("</TovoSoftProject>");
        QTest::newRow("version not a number")
            << QByteArray("<TovoSoftProject version=\"three\">") << QByteArray("</TovoSoftProject>");
        QTest::newRow("other root") << QByteArray("<TovoSoft_Config version=\"3\">") << QByteArray("</TovoSoft_Config>");
    }

    void refuses_other_files()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, end);
        Project project;
        QByteArray bytes = fixture("no_drives.dpj");
        bytes.replace("<TovoSoftProject version=\"3\">", start).replace("</TovoSoftProject>", end);
        QVERIFY_EXCEPTION_THROWN(project.read_bytes(bytes), ProjectFile::FormatError);
        QVERIFY(!project.port.port().has_value());
    }

    void damaged_files_fail_cleanly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = fixture("two_drives.dpj");
        QTest::newRow("not xml") << QByteArray("PK\x03\x04 this is a zip");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut in the middle") << good.left(good.size() / 2);
        QTest::newRow("baud not a number") << QByteArray(good).replace("<baud>19200<", "<baud>fast<");
        QTest::newRow("huge address") << QByteArray(good).replace("<address>5<", "<address>99999999999999999999<");
        QTest::newRow("value with a point") << QByteArray(good).replace("<value>500<", "<value>5.5<");
        QTest::newRow("unknown parity") << QByteArray(good).replace("<parity>E<", "<parity>X<");
        QTest::newRow("negative timeout") << QByteArray(good).replace("<timeout>0.04<", "<timeout>-1<");
        QTest::newRow("endless timeout") << QByteArray(good).replace("<timeout>0.04<", "<timeout>inf<");
        QTest::newRow("no comm_port") << QByteArray("<TovoSoftProject version=\"3\"><drives/></TovoSoftProject>");
        QTest::newRow("menu the drive lacks") << QByteArray(good).replace("<Menu index=\"0\">", "<Menu index=\"40\">");
        QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
        const char *previous = "a";
        const char *names[] = {"b", "c", "d", "e", "f", "g", "h", "i"};
        for (const char *name : names) {
            bomb += QByteArray("<!ENTITY ") + name + " \"";
            for (int i = 0; i < 10; ++i)
                bomb += QByteArray("&") + previous + ";";
            bomb += "\">";
            previous = name;
        }
        bomb += "]><TovoSoftProject version=\"3\"><comm_port><port>&i;</port></comm_port></TovoSoftProject>";
        QTest::newRow("entity bomb") << bomb;
        QTest::newRow("deep nesting") << QByteArray("<TovoSoftProject version=\"3\">") + QByteArray("<x>").repeated(200000);
    }

    void damaged_files_fail_cleanly()
    {
        QFETCH(QByteArray, bytes);
        Project project;
        QVERIFY_EXCEPTION_THROWN(project.read_bytes(bytes), std::exception);
    }

    void failure_keeps_what_was_done()
    {
        Project project;
        QByteArray bytes = fixture("two_drives.dpj");
        bytes.replace("<value>1</value>", "<value>one</value>");
        QVERIFY_EXCEPTION_THROWN(project.read_bytes(bytes), std::runtime_error);
        QCOMPARE(project.tree.rowCount(), 2);
        QCOMPARE(project.param(0, 0, 0).value.load(), 500);
        QCOMPARE(project.port.baudrate(), 19200);
    }

    void matches_parameters_in_order()
    {
        Project project;
        QByteArray bytes = fixture("two_drives.dpj");
        // The file holds a parameter the database does not know (4) and lacks one it has (5 moves).
        bytes.replace("<Param index=\"1\">", "<Param index=\"4\">\r\n<value>1</value>\r\n</Param>\r\n<Param index=\"1\">");
        bytes.replace("<Param index=\"5\">", "<Param index=\"6\">");
        bytes.replace("<Param index=\"3\">", "<Param index=\"3\">\r\n<value>8</value>\r\n</Param>\r\n<Param index=\"3\">");
        QVERIFY_EXCEPTION_THROWN(project.read_bytes(bytes), std::runtime_error);

        const std::vector<QString> expected = {QStringLiteral("Param F0.4 mismatch, abort"),
                                               QStringLiteral("Param F0.6 mismatch, abort")};
        QCOMPARE(project.diagnostics, expected);
        QCOMPARE(project.param(0, 0, 1).value.load(), -25);
        // Parameter 5 kept its database value; the menu with one record and two entries failed.
        QCOMPARE(project.param(0, 0, 2).value.load(), 11);
        QCOMPARE(project.param(0, 16, 0).value.load(), 8);
        QCOMPARE(project.tree.rowCount(), 1);
    }

    void drive_without_database_data()
    {
        QTest::addColumn<bool>("with_values");
        QTest::addColumn<bool>("fails");
        QTest::newRow("with values") << true << true;
        QTest::newRow("status menu only") << false << false;
    }

    void drive_without_database()
    {
        QFETCH(bool, with_values);
        QFETCH(bool, fails);
        Project project;
        QByteArray bytes = fixture("two_drives.dpj");
        bytes.replace("<type>Tovo200<", "<type>Gone<");
        if (!with_values) {
            const int from = bytes.indexOf("<Menu index=\"0\">");
            const int to = bytes.indexOf("<Menu index=\"-1\">");
            bytes.remove(from, to - from);
        }
        if (fails)
            QVERIFY_EXCEPTION_THROWN(project.read_bytes(bytes), std::runtime_error);
        else
            project.read_bytes(bytes);
        // The first drive was refused; the second is read only when nothing failed before it.
        QCOMPARE(project.tree.rowCount(), fails ? 0 : 1);
    }

    void failed_save_leaves_the_old_file_whole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plant.dpj"));
        const QByteArray old = fixture("no_drives.dpj");
        ProjectFile::write(path, old);

        // A file-size limit makes the write fail after the file was opened, like a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &small);
        bool failed = false;
        try {
            ProjectFile::write(path, fixture("two_drives.dpj"));
        } catch (const ProjectFile::SaveError &) {
            failed = true;
        }
        setrlimit(RLIMIT_FSIZE, &saved);

        QVERIFY(failed);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plant.dpj")});
    }
};

QTEST_GUILESS_MAIN(TstProjectFile)
#include "tst_projectfile.moc"
