#include "ProjectFile.h"

#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"
#include "SerialPort.h"
#include "XmlLayout.h"
#include "XmlTree.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStandardItemModel>

#include <cmath>
#include <memory>

namespace ProjectFile {

namespace {

CXmlNode text_node(const char *name, const QString &text)
{
    return CXmlNode::text_element(QString::fromLatin1(name), text);
}

CXmlNode port_node(const CSerialPort &port)
{
    const auto name = port.port();
    if (!name)
        throw std::runtime_error("the serial port has no settings yet: set up the comm port first");
    const auto timeout = port.timeout();
    if (!timeout)
        throw std::runtime_error("the serial port has no read timeout yet: set up the comm port first");

    CXmlNode comm = CXmlNode::container(QStringLiteral("comm_port"), QStringLiteral("type"), QStringLiteral("serial"));
    comm.add(text_node("port", *name));
    comm.add(text_node("baud", QString::number(port.baudrate())));
    comm.add(text_node("stopbits", QString::number(port.stopbits())));
    comm.add(text_node("parity", port.parity()));
    comm.add(text_node("timeout", timeout_text(*timeout)));
    return comm;
}

CXmlNode menu_node(const CMenu &menu)
{
    CXmlNode node = CXmlNode::container(QStringLiteral("Menu"), QStringLiteral("index"), QString::number(menu.menu));
    CXmlNode &params = node.add(CXmlNode::container(QStringLiteral("Params")));
    for (const ParamPtr &p : menu.param_list) {
        CXmlNode &param = params.add(CXmlNode::container(QStringLiteral("Param"), QStringLiteral("index"),
                                                         QString::number(p->param)));
        param.add(text_node("value", QString::number(p->value.load())));
    }
    return node;
}

CXmlNode drive_node(const CDrive &drive)
{
    CXmlNode node = CXmlNode::container(QStringLiteral("drive"), QStringLiteral("name"), drive.name);
    node.add(text_node("type", drive.type));
    node.add(text_node("address", QString::number(drive.address)));
    node.add(text_node("db_version", QString::number(drive.db_version)));
    CXmlNode &menus = node.add(CXmlNode::container(QStringLiteral("Menus")));
    for (int row = 0; row < drive.rowCount(); ++row) {
        if (const CMenu *menu = drive.menu_at(row))
            menus.add(menu_node(*menu));
    }
    return node;
}

void read_port(const CXmlTree &doc, int root, CSerialPort &port)
{
    const int comm = doc.required(root, QStringLiteral("comm_port"));
    port.set_port(doc.text(doc.required(comm, QStringLiteral("port"))));
    port.set_baudrate(xml_to_int(doc.text(doc.required(comm, QStringLiteral("baud"))), QStringLiteral("baud")));
    const double stopbits =
        xml_to_double(doc.text(doc.required(comm, QStringLiteral("stopbits"))), QStringLiteral("stopbits"));
    if (stopbits != 1.0 && stopbits != 2.0)
        throw CXmlReadError("stopbits: must be 1 or 2");
    port.set_stopbits(int(stopbits));
    port.set_parity(doc.text(doc.required(comm, QStringLiteral("parity"))));
    port.set_timeout(xml_to_double(doc.text(doc.required(comm, QStringLiteral("timeout"))), QStringLiteral("timeout")));
}

// Walks the file's parameters against the menu's records in order: a parameter the database no
// longer has is skipped, one the file lacks stops the matching for the rest of the menu.
void read_menu_values(const CXmlTree &doc, int menu_element, int row, CDrive &drive, const ReadHooks &hooks)
{
    size_t position = 0;
    for (const int param_element : doc.all(menu_element, QStringLiteral("Param"))) {
        const int p = xml_to_int(doc.attribute(param_element, QStringLiteral("index")).value_or(QString()),
                                 QStringLiteral("Param index"));
        const int v = xml_to_int(doc.text(doc.required(param_element, QStringLiteral("value"))),
                                 QStringLiteral("Param value"));
        const CMenu *menu = drive.menu_at(row);
        if (!menu)
            throw CXmlReadError(QStringLiteral("drive \"%1\" has no menu %2").arg(drive.name).arg(row).toStdString());
        if (position >= menu->param_list.size())
            throw CXmlReadError(QStringLiteral("menu %1 of drive \"%2\" has no parameter at position %3")
                                    .arg(row)
                                    .arg(drive.name)
                                    .arg(position)
                                    .toStdString());
        CParameter &record = *menu->param_list[position];
        if (record.param == p) {
            record.value = v;
            ++position;
        } else {
            hooks.diagnostic(QStringLiteral("Param F%1.%2 mismatch, abort").arg(row).arg(p));
        }
    }
}

void read_drive(const CXmlTree &doc, int drive_element, const ReadHooks &hooks)
{
    const QString name = doc.attribute(drive_element, QStringLiteral("name")).value_or(QString());
    const QString type = doc.text(doc.required(drive_element, QStringLiteral("type")));
    const int address = xml_to_int(doc.text(doc.required(drive_element, QStringLiteral("address"))),
                                   QStringLiteral("address"));
    const int version = xml_to_int(doc.text(doc.required(drive_element, QStringLiteral("db_version"))),
                                   QStringLiteral("db_version"));

    auto created = std::make_unique<CDrive>(type, address, version, name);
    CDrive &drive = *created;
    hooks.append_drive(created.get());
    // Attached drives belong to the tree; one that was refused is still ours and goes at the end.
    if (drive.model())
        created.release();

    for (const int menu_element : doc.all(drive_element, QStringLiteral("Menu"))) {
        const int m = xml_to_int(doc.attribute(menu_element, QStringLiteral("index")).value_or(QString()),
                                 QStringLiteral("Menu index"));
        if (m >= 0)
            read_menu_values(doc, menu_element, m, drive, hooks);
    }
}

QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()).toStdString());
    return file.readAll();
}

} // namespace

QString timeout_text(double seconds)
{
    QString text = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QLatin1String(".0");
    return text;
}

QByteArray build(const CSerialPort &port, const QStandardItemModel &tree)
{
    CXmlNode root = CXmlNode::container(ROOT_NAME, QStringLiteral("version"), QString::number(VERSION));
    root.add(port_node(port));
    CXmlNode &drives = root.add(CXmlNode::container(QStringLiteral("drives")));
    for (int row = 0; row < tree.rowCount(); ++row) {
        if (const CDrive *drive = as_drive(tree.item(row)))
            drives.add(drive_node(*drive));
    }
    return xml_layout_bytes(root);
}

void write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Unbuffered, so that a short write (disk full, size limit) shows here: a buffered flush can
    // lose the tail silently, and commit() would then put a cut file in place of the good one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw SaveError(file.errorString().toStdString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw SaveError(reason.toStdString());
    }
    if (!file.commit())
        throw SaveError(file.errorString().toStdString());
}

void read(const QString &path, CSerialPort &port, const ReadHooks &hooks)
{
    read_document(read_bytes(path), port, hooks);
}

void read_document(const QByteArray &bytes, CSerialPort &port, const ReadHooks &hooks)
{
    const CXmlTree doc = CXmlTree::parse(bytes);
    const int root = doc.root();
    const auto version = doc.attribute(root, QStringLiteral("version"));
    bool version_ok = false;
    const int version_number = version ? version->trimmed().toInt(&version_ok) : 0;
    if (doc.name(root) != ROOT_NAME || !version_ok || version_number != VERSION)
        throw FormatError("Unknown project file");

    read_port(doc, root, port);
    hooks.port_configured();
    for (const int drive_element : doc.all(root, QStringLiteral("drive")))
        read_drive(doc, drive_element, hooks);
}

} // namespace ProjectFile
