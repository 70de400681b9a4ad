/*
 * Qt Test cases for reading and writing project files through ProjectFile. Expected files are
 * fixtures compared byte for byte, and damaged ones are made by replacing text in a good fixture
 * before reading it. The Project helper plays the part of the application: ProjectFile::read fills
 * its port and passes drives to its attach callback, which adds menus and default values from a
 * small table before the file's values are put in. The tests then look at three things: the port,
 * the tree and the list of mismatches. Many cases also check what is left in them after a read has
 * thrown.
 */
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

// A missing fixture ends the whole run through qFatal, because the _data functions call this as
// well and have no use for an empty array.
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
    // The model owns the rows appended to it, so attached drives and their menus are freed
    // together with the Project.
    QStandardItemModel tree;
    CSerialPort port;
    // Assigned only when a read returns. After a read that threw it still holds what it held
    // before, while the port and the tree may already have changed.
    std::vector<CValueMismatch> mismatches;

    // A type that is not in DATABASES returns before anything is appended, so the drive never
    // reaches the tree. The tests expect ProjectFile::read to turn that into a NO_DATABASE error.
    void attach(CDrive *drive)
    {
        const auto db = DATABASES.find(drive->type);
        if (db == DATABASES.end())
            return;
        for (size_t id = 0; id < db->second.size(); ++id) {
            // The menu's label is its number in upper-case hexadecimal, so menu 16 is labelled
            // "10". Messages use the same notation: parameter 3 of menu 16 is F10.03.
            auto *menu = new CMenu(int(id), QString::number(int(id), 16).toUpper(), QStringLiteral("Menu"));
            for (const int number : db->second[id]) {
                auto record = std::make_shared<CParameter>(menu);
                record->menu = int(id);
                record->param = number;
                // A marker that differs from every value the tests expect from a file. A parameter
                // that still reads 11 was not filled from the file.
                record->value = 11;
                menu->param_list.push_back(record);
            }
            // Menus are appended in the order of their ids, so row and menu number are equal.
            // param() relies on this.
            drive->appendRow(menu);
        }
        // Must follow the loop: the status menu takes the next free row, which is 17 for a Tovo200
        // with its menus 0 to 16. The tests use status_param, DCBus_param and status_poll_list
        // only after this call.
        drive->initiate_status_poll_list();
        tree.appendRow(drive);
    }

    CDrive *drive(int row) { return as_drive(tree.item(row)); }
    // The last argument is a position in the menu's list, not a parameter number: param(0, 0, 2)
    // is number 5 of menu 0, and param(0, 16, 0) is number 3 of menu 16. The drive row must exist;
    // a position past the end throws.
    CParameter &param(int drive_row, int menu_row, size_t position)
    {
        return *drive(drive_row)->menu_at(menu_row)->param_list.at(position);
    }

    // ProjectFile::read takes a path, so the bytes go through a temporary file, which is removed
    // even when the read throws. Exceptions are passed on to the calling test.
    void read_bytes(const QByteArray &bytes)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.dpj"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the buffered bytes; without it the read below could see a shorter file.
        file.close();
        mismatches = ProjectFile::read(path, port, [this](CDrive *d) { attach(d); });
    }
};

QByteArray without_cr(QByteArray bytes)
{
    return bytes.replace("\r\n", "\n");
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row.
class TstProjectFile : public QObject
{
    Q_OBJECT

private slots:
    // Builds by hand the project that two_drives.dpj describes. Other tests rely on these numbers,
    // so a change here needs the same change in the fixture and in them.
    void writes_the_exact_layout()
    {
        Project project;
        project.port.set_port(QStringLiteral("/dev/ttyUSB0"));
        project.port.set_baudrate(19200);
        project.port.set_stopbits(2);
        project.port.set_parity(QStringLiteral("E"));
        project.port.set_timeout(0.04);
        // The arguments are type, address, database version and name. This name holds quotes, an
        // ampersand and angle brackets to cover escaping, and the next one covers text outside
        // ASCII.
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

        // The comparison covers every byte, so indentation, CR LF line ends and the order of
        // elements are part of the format.
        QCOMPARE(ProjectFile::build(project.port, project.tree), fixture("two_drives.dpj"));
    }

    void reads_back_what_it_wrote()
    {
        Project project;
        project.read_bytes(fixture("two_drives.dpj"));

        QCOMPARE(project.port.port().value(), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(project.port.timeout().value(), 0.04);
        QCOMPARE(project.tree.rowCount(), 2);
        QCOMPARE(project.drive(0)->name, QStringLiteral("Pump \"1\" & <Main>"));
        QCOMPARE(project.drive(1)->name, QStringLiteral("泵站二"));
        QCOMPARE(project.drive(1)->address, 12);
        QCOMPARE(project.param(0, 0, 1).value.load(), -25);
        QCOMPARE(project.param(0, 16, 0).value.load(), 7);
        QVERIFY(project.mismatches.empty());
        // The status menu is written but never read back: its registers start over.
        QCOMPARE(project.drive(0)->status_param->value.load(), 0);

        // Of all the values in the fixture only these two registers were lost in reading. With
        // them put back, the project must build to the very bytes it was read from.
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

    // Spellings of 2 that the reader accepts. The test compares its output with the unchanged
    // fixture, so each of them must be written back as a plain "2".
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
        // value() throws on an empty optional, so this also shows that an empty port name in the
        // file counts as a name that was set.
        QCOMPARE(project.port.port().value(), QString());
        QCOMPARE(project.port.stopbits(), 2);
        QCOMPARE(project.port.timeout().value(), 1.0);
        QCOMPARE(ProjectFile::build(project.port, project.tree), fixture("no_drives.dpj"));
    }

    // The text has at least one decimal, never an exponent, and as many digits as the double
    // needs: 1.0 gives "1.0", while 0.1 + 0.2 needs all 17 digits.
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
        // QCOMPARE allows doubles a tiny relative difference, so it is the text comparison above
        // that pins the exact digits.
        QCOMPARE(text.toDouble(), seconds);
    }

    // XML 1.0 has no way to hold U+0001, not even as a character reference, so build has to throw
    // instead of writing a file that no parser would accept. Port and timeout are set first so
    // that missing port settings cannot be the cause of the exception.
    void refuses_names_an_xml_file_cannot_hold()
    {
        Project project;
        project.port.set_port(QStringLiteral("/dev/ttyUSB0"));
        project.port.set_timeout(0.04);
        project.attach(new CDrive(QStringLiteral("Tovo300"), 1, 1, QStringLiteral("Pump\x01")));
        QVERIFY_EXCEPTION_THROWN(ProjectFile::build(project.port, project.tree), std::runtime_error);
    }

    // A new port has neither a name nor a timeout, and build refuses it even though the tree is
    // empty too.
    void saving_needs_port_settings()
    {
        Project project;
        QVERIFY_EXCEPTION_THROWN(ProjectFile::build(project.port, project.tree), std::runtime_error);
    }

    // An expected value of 0 means that the file must be refused. "1.5" is there because it must
    // be neither rounded nor cut to a whole number.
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
            // The timeout is still unset, so a bad stop bits value has to be noticed before the
            // timeout is stored in the port.
            QVERIFY(!project.port.timeout().has_value());
        } else {
            project.read_bytes(bytes);
            QCOMPARE(project.port.stopbits(), expected);
        }
    }

    // Start and end tags are replaced as a pair, which keeps the XML well formed. Only the root's
    // name or version can then be the reason for the refusal.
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
        // The root is checked before any setting is applied, so a refused file leaves the port as
        // it was.
        QVERIFY(!project.port.port().has_value());
    }

    // The kinds split by how far the file holds up. NOT_A_PROJECT means that the content does not
    // start out as a project, NOT_WELL_FORMED that a project's XML breaks, DAMAGED that sound XML
    // holds a missing, repeated or impossible entry, and NO_DATABASE that a drive's type is
    // unknown.
    void damaged_files_fail_cleanly_data()
    {
        using ProjectFile::ReadError;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        // QByteArray::replace changes the array in place, so each row below works on its own copy
        // of this one.
        const QByteArray good = fixture("two_drives.dpj");
        QTest::newRow("not xml") << QByteArray("PK\x03\x04 this is a zip") << int(ReadError::NOT_A_PROJECT);
        QTest::newRow("empty") << QByteArray() << int(ReadError::NOT_A_PROJECT);
        QTest::newRow("a backup file") << QByteArray("1.0:0x0\r\n1.1:0x2\r\n") << int(ReadError::NOT_A_PROJECT);
        QTest::newRow("broken settings file")
            << QByteArray("<TovoSoft_Config><language>En</lang") << int(ReadError::NOT_A_PROJECT);
        QTest::newRow("cut in the middle") << good.left(good.size() / 2) << int(ReadError::NOT_WELL_FORMED);
        QTest::newRow("baud not a number")
            << QByteArray(good).replace("<baud>19200<", "<baud>fast<") << int(ReadError::DAMAGED);
        // Twenty nines do not fit even an unsigned 64-bit integer, so the conversion itself has to
        // report the failure.
        QTest::newRow("huge address") << QByteArray(good).replace("<address>5<", "<address>99999999999999999999<")
                                      << int(ReadError::DAMAGED);
        QTest::newRow("value with a point")
            << QByteArray(good).replace("<value>500<", "<value>5.5<") << int(ReadError::DAMAGED);
        QTest::newRow("unknown parity")
            << QByteArray(good).replace("<parity>E<", "<parity>X<") << int(ReadError::DAMAGED);
        QTest::newRow("negative timeout")
            << QByteArray(good).replace("<timeout>0.04<", "<timeout>-1<") << int(ReadError::DAMAGED);
        // Qt's conversion to double accepts "inf", and infinity also passes a test for negative
        // numbers, so the reader needs a check of its own for finite values.
        QTest::newRow("endless timeout")
            << QByteArray(good).replace("<timeout>0.04<", "<timeout>inf<") << int(ReadError::DAMAGED);
        QTest::newRow("no comm_port") << QByteArray("<TovoSoftProject version=\"3\"><drives/></TovoSoftProject>")
                                      << int(ReadError::DAMAGED);
        QTest::newRow("menu the drive lacks")
            << QByteArray(good).replace("<Menu index=\"0\">", "<Menu index=\"40\">") << int(ReadError::DAMAGED);
        // Row 17 of a Tovo200 here is its status menu, which no value of a file may reach.
        QTest::newRow("the status menu's row") << QByteArray(good)
                                                      .replace("<Menu index=\"16\">", "<Menu index=\"17\">")
                                                      .replace("<Param index=\"3\">", "<Param index=\"32\">")
                                               << int(ReadError::DAMAGED);
        // Renumbering menu 16 gives the first drive two menus 0. Neither may silently win over the
        // other.
        QTest::newRow("a menu stored twice")
            << QByteArray(good).replace("<Menu index=\"16\">", "<Menu index=\"0\">") << int(ReadError::DAMAGED);
        QTest::newRow("a parameter stored twice")
            << QByteArray(good).replace("<Param index=\"5\">", "<Param index=\"1\">") << int(ReadError::DAMAGED);
        // The first drive is intact; it is the second one that attach leaves out of the tree.
        QTest::newRow("a type without database")
            << QByteArray(good).replace("<type>Tovo300<", "<type>Tovo900<") << int(ReadError::NO_DATABASE);
        // Each entity is ten references to the one before it. With the eight levels b to i, &i;
        // stands for 10^8 copies of a's text, from a document of less than a kilobyte. The reader
        // must refuse it instead of expanding it.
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
        QTest::newRow("entity bomb") << bomb << int(ReadError::NOT_WELL_FORMED);
        // 200000 elements are opened and none is closed. A reader that called itself once per
        // level could run out of stack here before it reported anything.
        QTest::newRow("deep nesting") << QByteArray("<TovoSoftProject version=\"3\">") + QByteArray("<x>").repeated(200000)
                                      << int(ReadError::NOT_WELL_FORMED);
    }

    // Every failure of the file is told by its kind, so that the window can say what to do.
    void damaged_files_fail_cleanly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        Project project;
        try {
            project.read_bytes(bytes);
            QFAIL("the file was read");
        } catch (const ProjectFile::ReadError &e) {
            // The kind is compared as an int, like the table's column, and e.what() is printed
            // when it differs, which shows what the reader objected to.
            QVERIFY2(int(e.kind()) == kind, e.what());
        }
    }

    // The message must contain the path, since the kind alone does not tell the user which file is
    // gone.
    void file_that_cannot_be_opened()
    {
        Project project;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gone.dpj"));
        try {
            (void)ProjectFile::read(path, project.port, [&project](CDrive *d) { project.attach(d); });
            QFAIL("a missing file was read");
        } catch (const ProjectFile::ReadError &e) {
            QCOMPARE(e.kind(), ProjectFile::ReadError::CANNOT_OPEN);
            QVERIFY2(QString::fromLocal8Bit(e.what()).contains(path), e.what());
        }
    }

    void failure_keeps_what_was_done()
    {
        Project project;
        QByteArray bytes = fixture("two_drives.dpj");
        // Only the second drive has a parameter with the value 1, so the first drive is read whole
        // before the failure.
        bytes.replace("<value>1</value>", "<value>one</value>");
        QVERIFY_EXCEPTION_THROWN(project.read_bytes(bytes), std::runtime_error);
        // The second drive counts as well: drives are attached before their values are filled in,
        // so a bad value does not take its drive out of the tree.
        QCOMPARE(project.tree.rowCount(), 2);
        QCOMPARE(project.param(0, 0, 0).value.load(), 500);
        QCOMPARE(project.port.baudrate(), 19200);
    }

    // second_value is what parameter 1 of menu 0 must hold afterwards. In the first row the damage
    // is in that value, so the default 11 stays. In the second row the damage comes after menu 0,
    // so -25 has been read and only F10.03 is left over.
    void damaged_drive_keeps_the_values_read_before_the_damage_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<int>("second_value");
        QTest::addColumn<QString>("not_read");
        // The first drive's menu 0 holds 0 = 500, 1 = -25, 5 = 0.
        QTest::newRow("a value that is no number") << QByteArray("<value>-25</value>") << QByteArray("<value>x</value>")
                                                   << 11 << "F0.01, F0.05";
        QTest::newRow("a menu the drive lacks after menu 0")
            << QByteArray("<Menu index=\"1\">") << QByteArray("<Menu index=\"99\">") << -25 << "F10.03";
    }

    void damaged_drive_keeps_the_values_read_before_the_damage()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(int, second_value);
        QFETCH(QString, not_read);
        Project project;
        QByteArray bytes = fixture("two_drives.dpj");
        // Only the first match is replaced, which keeps the damage inside the first drive.
        bytes.replace(bytes.indexOf(from), from.size(), to);
        try {
            project.read_bytes(bytes);
            QFAIL("a damaged file was read");
        } catch (const ProjectFile::ReadError &e) {
            QCOMPARE(e.kind(), ProjectFile::ReadError::DAMAGED);
            const QString message = QString::fromLocal8Bit(e.what());
            // This looks for a part of the message, so more parameter names may follow the
            // expected ones.
            QVERIFY2(message.contains(QStringLiteral("were not read and show the database's defaults: ") + not_read),
                     e.what());
        }
        // The damaged drive is attached with what the file held before the damage; the drive after
        // it is not read at all.
        QCOMPARE(project.tree.rowCount(), 1);
        QCOMPARE(project.param(0, 0, 0).value.load(), 500);
        QCOMPARE(project.param(0, 0, 1).value.load(), second_value);
    }

    // Values are matched by parameter number, not by position. A difference between file and
    // database is reported as a mismatch and does not stop the read.
    void matches_parameters_by_number()
    {
        Project project;
        QByteArray bytes = fixture("two_drives.dpj");
        // Menu 0 of the first drive, out of order: 4 is not in the database, 5 is not in the file.
        const int from = bytes.indexOf("<Param index=\"0\">");
        const int to = bytes.indexOf("</Params>", from);
        bytes.replace(from, to - from,
                      "<Param index=\"1\"><value>-25</value></Param>\r\n<Param index=\"4\"><value>1</value></Param>\r\n"
                      "<Param index=\"0\"><value>500</value></Param>\r\n");
        project.read_bytes(bytes);

        QCOMPARE(project.tree.rowCount(), 2);
        QCOMPARE(project.param(0, 0, 0).value.load(), 500);
        QCOMPARE(project.param(0, 0, 1).value.load(), -25);
        // Number 5 is missing from the file, so the marker from attach is still there.
        QCOMPARE(project.param(0, 0, 2).value.load(), 11);
        QCOMPARE(project.param(0, 16, 0).value.load(), 7);
        QCOMPARE(project.param(1, 0, 0).value.load(), 1);

        QCOMPARE(int(project.mismatches.size()), 2);
        // The order is part of the check: the entry that only the file has comes before the one
        // that only the database has.
        const CValueMismatch &extra = project.mismatches.at(0);
        QCOMPARE(extra.kind, CValueMismatch::NOT_IN_DATABASE);
        QCOMPARE(extra.drive, QStringLiteral("Pump \"1\" & <Main>"));
        QCOMPARE(extra.number, QStringLiteral("F0.04"));
        QCOMPARE(extra.value, QStringLiteral("1"));
        const CValueMismatch &missing = project.mismatches.at(1);
        QCOMPARE(missing.kind, CValueMismatch::NOT_IN_SOURCE);
        QCOMPARE(missing.number, QStringLiteral("F0.05"));
        // The reported default is the record's own default_value of 0, not its current value of
        // 11.
        QCOMPARE(missing.default_value, QStringLiteral("0"));
    }

    // The second column is the number of mismatches expected. A status menu, stored under index
    // -1, does not count as holding values.
    void menus_missing_from_the_file_data()
    {
        QTest::addColumn<QByteArray>("menus");
        QTest::addColumn<int>("mismatches");
        // Written by hand or by another tool: the drive keeps its database values, nothing to report.
        QTest::newRow("no values at all") << QByteArray() << 0;
        QTest::newRow("only the status menu") << QByteArray("<Menu index=\"-1\"><Param index=\"32\"><value>9</value></Param></Menu>") << 0;
        // Once the file holds values, every parameter it lacks is reported: 0, 1 and 5 of menu 0.
        QTest::newRow("one menu of two with values") << QByteArray("<Menu index=\"16\"><Param index=\"3\"><value>4</value></Param></Menu>") << 3;
    }

    void menus_missing_from_the_file()
    {
        QFETCH(QByteArray, menus);
        QFETCH(int, mismatches);
        Project project;
        // The XML has no line breaks or tabs, so this also shows that reading does not depend on
        // the layout build produces.
        project.read_bytes("<TovoSoftProject version=\"3\"><comm_port><port/><baud>9600</baud><stopbits>1</stopbits>"
                           "<parity>E</parity><timeout>0.5</timeout></comm_port><drives><drive name=\"A\"><type>Tovo200"
                           "</type><address>1</address><db_version>3</db_version><Menus>" + menus +
                           "</Menus></drive></drives></TovoSoftProject>");
        QCOMPARE(project.tree.rowCount(), 1);
        QCOMPARE(int(project.mismatches.size()), mismatches);
        for (const CValueMismatch &m : project.mismatches)
            QCOMPARE(m.kind, CValueMismatch::NOT_IN_SOURCE);
        QCOMPARE(project.param(0, 0, 0).value.load(), 11);
        // A mismatch count other than 0 marks the row whose file holds menu 16, and only there is
        // the 4 read.
        QCOMPARE(project.param(0, 16, 0).value.load(), mismatches ? 4 : 11);
        // The status registers are never filled from a file.
        QCOMPARE(project.drive(0)->status_param->value.load(), 0);
    }

    void drive_without_database_data()
    {
        QTest::addColumn<bool>("with_values");
        QTest::newRow("with values") << true;
        QTest::newRow("status menu only") << false;
    }

    void drive_without_database()
    {
        QFETCH(bool, with_values);
        Project project;
        QByteArray bytes = fixture("two_drives.dpj");
        bytes.replace("<type>Tovo200<", "<type>Gone<");
        if (!with_values) {
            // Cuts from the first drive's menu 0 up to its status menu, which is stored after the
            // others. That leaves a drive without any parameter values.
            const int from = bytes.indexOf("<Menu index=\"0\">");
            const int to = bytes.indexOf("<Menu index=\"-1\">");
            bytes.remove(from, to - from);
        }
        // A project without one of its drives is not the file's project, values or not.
        try {
            project.read_bytes(bytes);
            QFAIL("a drive without a database was read as if nothing were missing");
        } catch (const std::runtime_error &e) {
            QVERIFY2(QString::fromLocal8Bit(e.what()).contains("\"Gone\", version 3"), e.what());
        }
        // The second drive's type is known, yet it is not attached either: the read ends at the
        // first drive that has no database.
        QCOMPARE(project.tree.rowCount(), 0);
    }

    // An XML parser turns a literal CR LF into LF, and literal tabs and line breaks in an
    // attribute into blanks. Only character references such as &#13; bring these characters back
    // unchanged.
    void names_keep_every_character_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("tab, CR, LF") << QStringLiteral("a\tb\r\nc") << QByteArray("a&#9;b&#13;&#10;c");
        QTest::newRow("lone CR and LF") << QStringLiteral("\rx\n") << QByteArray("&#13;x&#10;");
        QTest::newRow("blanks around") << QStringLiteral("  Pump  ") << QByteArray("  Pump  ");
        QTest::newRow("markup") << QStringLiteral("<a & \"b\">") << QByteArray("&lt;a &amp; &quot;b&quot;&gt;");
    }

    void names_keep_every_character()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, written);
        Project project;
        // The same text serves as port name and drive name, so it is tested both as element text
        // and as an attribute.
        project.port.set_port(name);
        project.port.set_timeout(0.04);
        project.attach(new CDrive(QStringLiteral("Tovo300"), 1, 1, name));
        const QByteArray bytes = ProjectFile::build(project.port, project.tree);
        QVERIFY2(bytes.contains("\t\t\t<port>" + written + "</port>\r\n"), bytes.constData());
        QVERIFY2(bytes.contains("\t\t\t<drive name=\"" + written + "\">\r\n"), bytes.constData());
        // Still one element per line: every line break is the layout's own CR LF.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));

        Project again;
        again.read_bytes(bytes);
        QCOMPARE(again.drive(0)->name, name);
        QCOMPARE(again.port.port().value(), name);
        // Building once more from what was read must give the same bytes, so nothing is escaped
        // twice or lost on the way.
        QCOMPARE(ProjectFile::build(again.port, again.tree), bytes);
    }

    // No port name is set here, unlike in saving_needs_port_settings. With a gateway and a
    // timeout, build accepts that.
    void writes_a_gateway_after_the_serial_settings()
    {
        Project project;
        project.port.set_stopbits(2);
        project.port.set_parity(QStringLiteral("N"));
        project.port.set_timeout(1.0);
        project.port.set_gateway(CGateway{QStringLiteral("192.168.1.10"), 4001, CGateway::Framing::Rtu});
        QCOMPARE(ProjectFile::build(project.port, project.tree), fixture("gateway.dpj"));
    }

    // The IPv6 row covers a host that contains colons itself, which the brackets keep apart from
    // the port number.
    void gateway_reads_back_the_same_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("modbus tcp") << QStringLiteral("tcp://gw.plant.local:502");
        QTest::newRow("rtu over tcp") << QStringLiteral("rtu+tcp://10.0.0.5:4001");
        QTest::newRow("ipv6") << QStringLiteral("tcp://[fe80::1]:1502");
    }

    void gateway_reads_back_the_same()
    {
        QFETCH(QString, url);
        Project project;
        project.port.set_port(QStringLiteral("/dev/ttyUSB1"));
        project.port.set_baudrate(38400);
        project.port.set_timeout(0.25);
        project.port.set_gateway(CGateway::from_url(url));
        project.attach(new CDrive(QStringLiteral("Tovo300"), 12, 1, QStringLiteral("Fan")));
        const QByteArray bytes = ProjectFile::build(project.port, project.tree);

        Project again;
        again.read_bytes(bytes);
        QCOMPARE(again.port.gateway(), CGateway::from_url(url));
        // The serial settings are kept for a switch back.
        QCOMPARE(again.port.port(), std::optional<QString>(QStringLiteral("/dev/ttyUSB1")));
        QCOMPARE(again.port.baudrate(), 38400);
        QCOMPARE(again.port.timeout(), std::optional<double>(0.25));
        QCOMPARE(ProjectFile::build(again.port, again.tree), bytes);
    }

    // Reading a file without a gateway must clear the one set earlier; otherwise the project would
    // go on using the old connection and save it again.
    void serial_file_ends_a_gateway()
    {
        Project project;
        project.port.set_gateway(CGateway::from_url(QStringLiteral("tcp://10.0.0.5")));
        project.read_bytes(fixture("no_drives.dpj"));
        QVERIFY(!project.port.gateway());
        QCOMPARE(ProjectFile::build(project.port, project.tree), fixture("no_drives.dpj"));
    }

    // TCP ports run from 1 to 65535, so 0 and 65536 are the nearest values outside. The search
    // texts must match the fixture down to tabs and CR LF: a replacement that finds nothing leaves
    // a good file, and the row then fails because it was read.
    void damaged_gateway_fails_cleanly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = fixture("gateway.dpj");
        QTest::newRow("no host") << QByteArray(good).replace("\t\t\t<host>192.168.1.10</host>\r\n", "");
        QTest::newRow("no framing") << QByteArray(good).replace("\t\t\t<framing>rtu</framing>\r\n", "");
        QTest::newRow("unknown framing") << QByteArray(good).replace("<framing>rtu<", "<framing>ascii<");
        QTest::newRow("port zero") << QByteArray(good).replace("<tcp_port>4001<", "<tcp_port>0<");
        QTest::newRow("port too high") << QByteArray(good).replace("<tcp_port>4001<", "<tcp_port>65536<");
        QTest::newRow("port not a number") << QByteArray(good).replace("<tcp_port>4001<", "<tcp_port>http<");
    }

    void damaged_gateway_fails_cleanly()
    {
        QFETCH(QByteArray, bytes);
        Project project;
        try {
            project.read_bytes(bytes);
            QFAIL("a damaged gateway was read");
        } catch (const ProjectFile::ReadError &error) {
            QCOMPARE(int(error.kind()), int(ProjectFile::ReadError::DAMAGED));
        }
        // A gateway is stored only once all its parts have been checked, so no half-filled one
        // stays behind.
        QVERIFY(!project.port.gateway());
    }

    // The limit applies to the whole process, so it has to be lifted again before any check can
    // leave the function.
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
        // Only the soft limit is lowered. The hard limit stays as it was, which lets an ordinary
        // process raise the soft one again afterwards.
        rlimit small = saved;
        small.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &small);
        // The outcome is kept in a flag because QVERIFY and QFAIL return at once, which would skip
        // restoring the limit and leave later tests with 64-byte files.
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
        // The failed save may not leave a partly written file beside the old one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plant.dpj")});
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstProjectFile)
#include "tst_projectfile.moc"
