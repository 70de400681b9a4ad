#pragma once

#include "AppTestSupport.h"
#include "Drive.h"
#include "DriveSetting.h"
#include "Menu.h"
#include "Parameter.h"
#include "SimParameter.h"
#include "TovoSoftMainWindow.h"
#include "VirtualDrive.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <QXmlStreamReader>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A project file laid out like the writer does, with the port settings of a line to the virtual
// drive; `drives` holds drive elements (drive_text), `root_attribute` the root's attribute.
inline QByteArray project_text(const QString &port, const QByteArray &drives, const QByteArray &root_attribute = "version=\"3\"")
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\t<TovoSoftProject " + root_attribute + ">\r\n"
                      "\t\t<comm_port type=\"serial\">\r\n"
                      "\t\t\t<port>" + port.toUtf8() + "</port>\r\n"
                      "\t\t\t<baud>9600</baud>\r\n"
                      "\t\t\t<stopbits>1</stopbits>\r\n"
                      "\t\t\t<parity>E</parity>\r\n"
                      "\t\t\t<timeout>0.2</timeout>\r\n"
                      "\t\t</comm_port>\r\n";
    text += drives.isEmpty() ? QByteArray("\t\t<drives/>\r\n") : "\t\t<drives>\r\n" + drives + "\t\t</drives>\r\n";
    text += "\t</TovoSoftProject>\r\n";
    return text;
}

// One drive element; `menus` holds its Menu elements (may be empty).
inline QByteArray drive_text(const QByteArray &name, const QByteArray &type, int address, int version,
                             const QByteArray &menus = QByteArray())
{
    return "\t\t\t<drive name=\"" + name + "\">\r\n\t\t\t\t<type>" + type + "</type>\r\n\t\t\t\t<address>" +
           QByteArray::number(address) + "</address>\r\n\t\t\t\t<db_version>" + QByteArray::number(version) +
           "</db_version>\r\n\t\t\t\t<Menus>\r\n" + menus + "\t\t\t\t</Menus>\r\n\t\t\t</drive>\r\n";
}

// One Menu element with (parameter number, value) pairs.
inline QByteArray menu_text(int index, const std::vector<std::pair<int, int>> &values)
{
    QByteArray text = "<Menu index=\"" + QByteArray::number(index) + "\"><Params>";
    for (const auto &[param, value] : values)
        text += "<Param index=\"" + QByteArray::number(param) + "\"><value>" + QByteArray::number(value) +
                "</value></Param>";
    return text + "</Params></Menu>\r\n";
}

// The values a project file stores for the drive named `drive`, by (menu index, parameter number),
// read with a reader of its own rather than the program's.
inline std::map<std::pair<int, int>, int> stored_values(const QByteArray &file, const QString &drive)
{
    std::map<std::pair<int, int>, int> values;
    QXmlStreamReader xml(file);
    bool in_drive = false;
    int menu = 0;
    int param = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("drive"))
            in_drive = false;
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("drive"))
            in_drive = xml.attributes().value(QLatin1String("name")) == drive;
        else if (in_drive && name == QLatin1String("Menu"))
            menu = xml.attributes().value(QLatin1String("index")).toInt();
        else if (in_drive && name == QLatin1String("Param"))
            param = xml.attributes().value(QLatin1String("index")).toInt();
        else if (in_drive && name == QLatin1String("value"))
            values[{menu, param}] = xml.readElementText().toInt();
    }
    if (xml.hasError())
        qFatal("the project file is no XML: %s", qPrintable(xml.errorString()));
    return values;
}

// A value cell of the parameter table as _get_value_str writes the value: a named value shows as
// "2: AI1" and a choice value without a name as "2 (no name)" (Chinese "2（无名称）"), both read
// "2 ", the bare number; any other cell is returned whole.
inline QString cell_value_text(const QString &cell)
{
    static const QRegularExpression choice(QStringLiteral("^(-?\\d+)(?:: .+| ?[(\uFF08].+[)\uFF09])$"));
    const QRegularExpressionMatch match = choice.match(cell);
    return match.hasMatch() ? match.captured(1) + QLatin1Char(' ') : cell;
}

// Takes a table out of a copied database file, as a database of another origin may lack it.
inline void drop_table(const QString &table, const QString &path)
{
    const QString connection = QStringLiteral("drive_test_support_drop");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("DROP TABLE %1;").arg(table)));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

// What a test chooses in the drive settings dialog. An empty type or version and address 0 keep
// what the dialog shows; the name field gets `name` unless it is nullopt.
struct DriveChoice
{
    QString type;
    std::optional<QString> name;
    QString version;
    int address = 0;
    bool ok = true;
};

// Base of the window tests about drives and projects: the shipped databases copied into the
// working directory (so that a test may add or remove files there), the tree and its drives, the
// drive settings dialog answered while it is up, and a virtual drive to connect to.
class CDriveWindowFixture : public CWindowFixture
{
protected:
    // What the drive settings dialog showed when it came up.
    struct DialogSeen
    {
        bool shown = false;
        QStringList types;
        QStringList versions;
        QString type;
        QString version;
        QString name;
        int address = 0;
    };

    std::unique_ptr<CVirtualDrive> sim;

    void set_up_with_databases(const QString &locale = QStringLiteral("en_US"))
    {
        set_up(false);
        copy_databases();
        start(locale);
    }

    void copy_databases() const
    {
        const QString from = QStringLiteral(TOVO_RUN_DIR "/DBFiles");
        QVERIFY2(QFileInfo(from).isDir(), "the run directory has no DBFiles: build tovo_param_dbs");
        QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString source = files.next();
            const QString target = work->path(QStringLiteral("DBFiles/") + QDir(from).relativeFilePath(source));
            QVERIFY(QDir().mkpath(QFileInfo(target).path()));
            QVERIFY(QFile::copy(source, target));
        }
    }

    // Puts a copy of a shipped database (or any file) at `relative` under the working directory.
    void copy_file(const QString &source, const QString &relative) const
    {
        const QString target = work->path(relative);
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        QVERIFY(QFile::copy(source, target));
    }
    QString shipped(const char *relative) const { return work->path(QStringLiteral("DBFiles/") + relative); }

    QStandardItemModel *tree() const
    {
        return qobject_cast<QStandardItemModel *>(child<QTreeView>("project_view")->model());
    }
    int drive_count() const { return tree()->rowCount(); }
    CDrive *drive(int row) const { return as_drive(tree()->item(row)); }
    CMenu *menu(int drive_row, int menu_row) const { return drive(drive_row)->menu_at(menu_row); }
    bool row_hidden(CDrive *d, int row) const { return child<QTreeView>("project_view")->isRowHidden(row, d->index()); }
    void make_current(QStandardItem *item) const { child<QTreeView>("project_view")->setCurrentIndex(item->index()); }

    // Queues the answer for the next drive settings dialog. The answer is given at the next turn of
    // an event loop, which the dialog runs; when no dialog comes, flush_dialog_answer() drops it.
    std::shared_ptr<DialogSeen> answer_next_dialog(const DriveChoice &choice)
    {
        auto seen = std::make_shared<DialogSeen>();
        when_modal_up<CDriveSetting>(this, [choice, seen](CDriveSetting *dialog) {
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("cbDriveType"));
            auto *versions = dialog->findChild<QComboBox *>(QStringLiteral("cbVersion"));
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("le_drive_name"));
            auto *address = dialog->findChild<QSpinBox *>(QStringLiteral("sbAddress"));
            seen->shown = true;
            for (int i = 0; i < types->count(); ++i)
                seen->types << types->itemText(i);
            for (int i = 0; i < versions->count(); ++i)
                seen->versions << versions->itemText(i);
            seen->type = types->currentText();
            seen->version = versions->currentText();
            seen->name = name->text();
            seen->address = address->value();
            if (!choice.type.isEmpty())
                types->setCurrentIndex(types->findText(choice.type));
            if (!choice.version.isEmpty())
                versions->setCurrentIndex(versions->findText(choice.version));
            if (choice.address > 0)
                address->setValue(choice.address);
            if (choice.name)
                name->setText(*choice.name);
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            buttons->button(choice.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        return seen;
    }
    static void flush_dialog_answer() { QCoreApplication::processEvents(); }

    // Add Drive with OK in the dialog.
    void add_drive(const QString &type, const QString &version, int address, const QString &name = QString())
    {
        const auto seen = answer_next_dialog({type, name, version, address, true});
        action("actionAddDrive")->trigger();
        QVERIFY2(seen->shown, "the drive settings dialog did not come up");
    }

    // A port setting and no drives, so that saving works and Connect gets past its first refusal.
    void configure_port()
    {
        work->write(QStringLiteral("port.dpj"), project_text(QStringLiteral("/dev/null"), QByteArray()));
        window->load_project(work->path(QStringLiteral("port.dpj")));
    }

    // Opens a project of two Tovo200 V0003 drives, "Main" on node 1 (active) and "Aux" on node 5,
    // whose port is a virtual drive serving both nodes, and connects. `timeout` is the port's read
    // timeout in seconds, as the project file writes it; `max_read` the drive's longest read.
    void connect_to_virtual_drive(const QByteArray &timeout = "0.2", int max_read = CVirtualDrive::MAX_READ_COUNT)
    {
        sim = std::make_unique<CVirtualDrive>(load_sim_parameters(shipped("Tovo200/Tovo200_Parameters_V0003.db")),
                                              std::vector<int>{1, 5});
        sim->set_max_read(max_read);
        sim->start(work->path(QStringLiteral("ttyDRIVE")));
        work->write(QStringLiteral("plant.dpj"),
                    project_text(sim->port_name(), drive_text("Main", "Tovo200", 1, 3) + drive_text("Aux", "Tovo200", 5, 3))
                        .replace("<timeout>0.2<", "<timeout>" + timeout + "<"));
        window->load_project(work->path(QStringLiteral("plant.dpj")));
        action("actionConnect")->trigger();
        QVERIFY2(window->is_connected(), "could not connect to the virtual drive");
    }

    // The window (and with it the communication thread) goes before the drive it talks to.
    void tear_down_all()
    {
        window.reset();
        sim.reset();
        tear_down();
    }
};
