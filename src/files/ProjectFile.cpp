/*
 * Builds a project's XML document from the port and the drive tree, and reads such a document back
 * into them. Saving runs from build() through the nested node functions to xml_layout_bytes, and
 * write() stores the finished bytes. Reading parses the whole document first, checks its root and
 * version, then sets the port and takes the drives in file order, attaching each one before its
 * values are put in. Nothing is rolled back on a failure. A broken value travels up as
 * CXmlReadError and leaves read_document as a DAMAGED ReadError.
 */
#include "ProjectFile.h"

#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"
#include "SerialPort.h"
#include "XmlLayout.h"
#include "XmlTree.h"

#include <QFile>
#include <QLocale>
#include <QStandardItemModel>
#include <QStringList>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>
#include <set>

namespace ProjectFile {

namespace {

CXmlNode text_node(const char *name, const QString &text)
{
    return CXmlNode::text_element(QString::fromLatin1(name), text);
}

// These words are both written by port_node and compared by read_gateway. With another
// GATEWAY_TYPE, files already saved for a gateway would be read as serial port files.
const QString GATEWAY_TYPE = QStringLiteral("tcp");
const QString MBAP_FRAMING = QStringLiteral("mbap");
const QString RTU_FRAMING = QStringLiteral("rtu");

CXmlNode port_node(const CSerialPort &port)
{
    const auto name = port.port();
    const std::optional<CGateway> gateway = port.gateway();
    // Either a port name or a gateway is enough to save. With a gateway alone, the port element is
    // still written, with empty text, because read_port requires the element to exist.
    if (!name && !gateway)
        throw std::runtime_error("the serial port has no settings yet: set up the comm port first");
    const auto timeout = port.timeout();
    if (!timeout)
        throw std::runtime_error("the serial port has no read timeout yet: set up the comm port first");

    // A gateway's file keeps the serial settings too, in the serial file's order, so that switching
    // back to the serial port finds them, and a reader that knows no gateway still reads a port.
    CXmlNode comm = CXmlNode::container(QStringLiteral("comm_port"), QStringLiteral("type"),
                                        gateway ? GATEWAY_TYPE : QStringLiteral("serial"));
    comm.add(text_node("port", name.value_or(QString())));
    comm.add(text_node("baud", QString::number(port.baudrate())));
    comm.add(text_node("stopbits", QString::number(port.stopbits())));
    comm.add(text_node("parity", port.parity()));
    comm.add(text_node("timeout", timeout_text(*timeout)));
    // read_gateway requires all three of these elements once the type is tcp, so they are written
    // together or not at all.
    if (gateway) {
        comm.add(text_node("host", gateway->host));
        comm.add(text_node("tcp_port", QString::number(gateway->tcp_port)));
        comm.add(text_node("framing", gateway->framing == CGateway::Framing::Mbap ? MBAP_FRAMING : RTU_FRAMING));
    }
    return comm;
}

CXmlNode menu_node(const CMenu &menu)
{
    CXmlNode node = CXmlNode::container(QStringLiteral("Menu"), QStringLiteral("index"), QString::number(menu.menu));
    // The reference points into node's own child list, so node must get no further child while it
    // is in use: another add could move the elements.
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
    // Added last for the sake of the reference: type, address and db_version must already be in
    // place before menus is filled.
    CXmlNode &menus = node.add(CXmlNode::container(QStringLiteral("Menus")));
    for (int row = 0; row < drive.rowCount(); ++row) {
        if (const CMenu *menu = drive.menu_at(row))
            menus.add(menu_node(*menu));
    }
    return node;
}

std::optional<CGateway> read_gateway(const CXmlTree &doc, int comm)
{
    // A missing type, or one other than tcp, means a plain serial port; host, tcp_port and framing
    // are then not looked at.
    if (doc.attribute(comm, QStringLiteral("type")).value_or(QString()) != GATEWAY_TYPE)
        return std::nullopt;
    CGateway gateway;
    gateway.host = doc.text(doc.required(comm, QStringLiteral("host")));
    gateway.tcp_port = xml_to_int(doc.text(doc.required(comm, QStringLiteral("tcp_port"))), QStringLiteral("tcp_port"));
    const QString framing = doc.text(doc.required(comm, QStringLiteral("framing")));
    // This check has to come before the conversion below, which would take every word other than
    // mbap for RTU framing.
    if (framing != MBAP_FRAMING && framing != RTU_FRAMING)
        throw CXmlReadError("framing: must be " + MBAP_FRAMING.toStdString() + " or " + RTU_FRAMING.toStdString());
    gateway.framing = framing == MBAP_FRAMING ? CGateway::Framing::Mbap : CGateway::Framing::Rtu;
    return gateway;
}

// Sets the port one value at a time, so a value that fails leaves the settings before it changed
// and those after it as they were. With a bad parity, for instance, port, baud rate and stop bits
// are already the file's, while timeout and gateway are not.
void read_port(const CXmlTree &doc, int root, CSerialPort &port)
try {
    const int comm = doc.required(root, QStringLiteral("comm_port"));
    port.set_port(doc.text(doc.required(comm, QStringLiteral("port"))));
    port.set_baudrate(xml_to_int(doc.text(doc.required(comm, QStringLiteral("baud"))), QStringLiteral("baud")));
    // Read as a decimal number so that both "2" and "2.0" pass, and checked before the cast, which
    // would silently cut 1.5 down to 1.
    const double stopbits =
        xml_to_double(doc.text(doc.required(comm, QStringLiteral("stopbits"))), QStringLiteral("stopbits"));
    if (stopbits != 1.0 && stopbits != 2.0)
        throw CXmlReadError("stopbits: must be 1 or 2");
    port.set_stopbits(int(stopbits));
    port.set_parity(doc.text(doc.required(comm, QStringLiteral("parity"))));
    port.set_timeout(xml_to_double(doc.text(doc.required(comm, QStringLiteral("timeout"))), QStringLiteral("timeout")));
    // Called for a serial file too, with an empty optional, so that the port is told there is no
    // gateway.
    port.set_gateway(read_gateway(doc, comm));
} catch (const std::invalid_argument &e) {
    // A setting the port cannot hold is a broken value of the file, not a fault of the port.
    throw CXmlReadError(std::string("comm_port: ") + e.what());
}

// The values of the drive's database menus as the file holds them, into `menus` as they are read,
// so that a damage further on leaves there what came before it. A Menu with a negative index (the
// status menu) is skipped whole: the status registers are never filled from a file.
void read_menu_values(const CXmlTree &doc, int drive_element, const CDrive &drive, std::vector<CMenuValues> &menus)
{
    std::set<int> seen_menus;
    for (const int menu_element : doc.all(drive_element, QStringLiteral("Menu"))) {
        // A missing index becomes empty text, which xml_to_int refuses, so it counts as damage and
        // is not mistaken for menu 0.
        const int m = xml_to_int(doc.attribute(menu_element, QStringLiteral("index")).value_or(QString()),
                                 QStringLiteral("Menu index"));
        if (m < 0)
            continue;
        // The index serves as the row for menu_at below, whose result is used without a null
        // check, so the range has to be settled here. With 20 database menus, 0 to 19 pass and 20
        // is refused.
        if (m >= drive.database_menu_count())
            throw CXmlReadError(QStringLiteral("drive \"%1\" has no menu %2").arg(drive.name).arg(m).toStdString());
        if (!seen_menus.insert(m).second)
            throw CXmlReadError(
                QStringLiteral("drive \"%1\": menu %2 is stored twice").arg(drive.name).arg(m).toStdString());
        const CMenu *menu = drive.menu_at(m);
        // The entry goes in before its parameters are read, so that the values read up to a
        // damaged Param are already in the caller's list when the exception leaves this function.
        menus.push_back({menu->menu, menu->sz_menu_index, {}});
        std::set<int> seen_params;
        for (const int param_element : doc.all(menu_element, QStringLiteral("Param"))) {
            const int p = xml_to_int(doc.attribute(param_element, QStringLiteral("index")).value_or(QString()),
                                     QStringLiteral("Param index"));
            const int v = xml_to_int(doc.text(doc.required(param_element, QStringLiteral("value"))),
                                     QStringLiteral("Param value"));
            // Parameter numbers need to be unique only within their menu, which is why the set
            // starts empty for each Menu element.
            if (!seen_params.insert(p).second)
                throw CXmlReadError(QStringLiteral("drive \"%1\": parameter %2 of menu %3 is stored twice")
                                        .arg(drive.name)
                                        .arg(p)
                                        .arg(m)
                                        .toStdString());
            menus.back().values.push_back({p, v});
        }
    }
}

// The parameters a damage left unread, for the reader's message: they keep their database defaults.
std::string not_read_text(const CDrive &drive, const std::vector<CValueMismatch> &unmatched)
{
    // Caps the list in the message. With 23 unread parameters, 20 are named and "and 3 more"
    // follows; with 5, rest is -15, all five are named and nothing is added.
    constexpr int NAMED = 20;
    QStringList numbers;
    for (const CValueMismatch &m : unmatched)
        if (m.kind == CValueMismatch::NOT_IN_SOURCE)
            numbers.append(m.number);
    QString text = QStringLiteral("; drive \"%1\" holds the values read before the damage").arg(drive.name);
    if (!numbers.isEmpty()) {
        const int rest = int(numbers.size()) - NAMED;
        text += QStringLiteral(", and these %1 parameters were not read and show the database's defaults: %2")
                    .arg(numbers.size())
                    .arg(numbers.mid(0, NAMED).join(QStringLiteral(", ")));
        if (rest > 0)
            text += QStringLiteral(" and %1 more").arg(rest);
    }
    return text.toStdString();
}

// Reads one drive in three steps: its head, attaching it, its values. Type, address and version
// are converted before the drive is created, so a broken head attaches nothing.
void read_drive(const CXmlTree &doc, int drive_element, const AttachDrive &attach,
                std::vector<CValueMismatch> &mismatches)
{
    const QString name = doc.attribute(drive_element, QStringLiteral("name")).value_or(QString());
    const QString type = doc.text(doc.required(drive_element, QStringLiteral("type")));
    const int address = xml_to_int(doc.text(doc.required(drive_element, QStringLiteral("address"))),
                                   QStringLiteral("address"));
    const int version = xml_to_int(doc.text(doc.required(drive_element, QStringLiteral("db_version"))),
                                   QStringLiteral("db_version"));

    auto created = std::make_unique<CDrive>(type, address, version, name);
    CDrive &drive = *created;
    // The pointer is only lent here: until release() below, created still owns the drive and
    // deletes it if attach throws or finds no database.
    attach(created.get());
    // A drive left out would make the project another one than the file's: saving it would lose
    // the drive. Attached drives belong to the tree; one that was refused is still ours.
    if (!drive.model())
        throw ReadError(ReadError::NO_DATABASE,
                        QStringLiteral("drive \"%1\": there is no parameter database for type \"%2\", version %3")
                            .arg(name, type)
                            .arg(version)
                            .toStdString());
    created.release();

    // Declared outside the try block because the handler needs what was collected before the
    // damage.
    std::vector<CMenuValues> values;
    try {
        read_menu_values(doc, drive_element, drive, values);
    } catch (const CXmlReadError &e) {
        // The drive is in the tree already: it shows the values the file held before the damage,
        // never the database's defaults in their place, and the message names the rest.
        throw CXmlReadError(e.what() + not_read_text(drive, put_values(drive, values, LimitCheck::NONE)));
    }
    // True when the file holds no menus for the drive, or only negative ones: it keeps its
    // defaults and reports no mismatches. A Menu without any Param does make an entry and goes on
    // to put_values.
    if (values.empty())
        return;
    const std::vector<CValueMismatch> found = put_values(drive, values, LimitCheck::NONE);
    mismatches.insert(mismatches.end(), found.begin(), found.end());
}

QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReadError(ReadError::CANNOT_OPEN,
                        QStringLiteral("cannot open %1: %2").arg(path, file.errorString()).toStdString());
    QByteArray bytes = file.readAll();
    // readAll() has no error result of its own and just returns what it got, so without this check
    // a failed read would pass for a cut or empty document.
    if (file.error() != QFileDevice::NoError)
        throw ReadError(ReadError::CANNOT_OPEN,
                        QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return bytes;
}

// The name of the document's first element, as far as the bytes can be read; empty when none.
QString root_name(const QByteArray &bytes)
{
    // Only the first start tag matters, so damage after it does no harm here. An error before it
    // ends the loop as well, since atEnd() turns true once the reader has failed.
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return reader.name().toString();
    }
    return QString();
}

// A document that does not parse is a damaged project when it begins as one, and another kind of
// file (a backup, a picture, the settings file) otherwise.
CXmlTree parse_project(const QByteArray &bytes)
{
    try {
        return CXmlTree::parse(bytes);
    } catch (const CXmlReadError &e) {
        // A project cut off in the middle still shows its root name and is reported as
        // NOT_WELL_FORMED; bytes without that root become a FormatError.
        if (root_name(bytes) == ROOT_NAME)
            throw ReadError(ReadError::NOT_WELL_FORMED, e.what());
        throw FormatError(e.what());
    }
}

} // namespace

QString timeout_text(double seconds)
{
    // The 'f' format keeps small values free of an exponent, and QString::number writes a point
    // whatever the user's locale, which the search for '.' relies on.
    QString text = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QLatin1String(".0");
    return text;
}

QByteArray build(const CSerialPort &port, const QStandardItemModel &tree)
{
    CXmlNode root = CXmlNode::container(ROOT_NAME, QStringLiteral("version"), QString::number(VERSION));
    // Throws while the port is not set up, before any drive is visited.
    root.add(port_node(port));
    CXmlNode &drives = root.add(CXmlNode::container(QStringLiteral("drives")));
    for (int row = 0; row < tree.rowCount(); ++row) {
        // Rows that as_drive does not take for a drive are left out of the file.
        if (const CDrive *drive = as_drive(tree.item(row)))
            drives.add(drive_node(*drive));
    }
    // Throws when a text, such as a drive's name, holds a control character that XML cannot carry.
    // The caller then has no bytes to write, and the old file is not touched.
    return xml_layout_bytes(root);
}

void write(const QString &path, const QByteArray &bytes)
{
    write_whole_file(path, bytes);
}

std::vector<CValueMismatch> read(const QString &path, CSerialPort &port, const AttachDrive &attach)
{
    return read_document(read_bytes(path), port, attach);
}

std::vector<CValueMismatch> read_document(const QByteArray &bytes, CSerialPort &port, const AttachDrive &attach)
{
    const CXmlTree doc = parse_project(bytes);
    const int root = doc.root();
    const auto version = doc.attribute(root, QStringLiteral("version"));
    bool version_ok = false;
    // A missing version leaves version_ok false, so it is refused below like one that is not a
    // number.
    const int version_number = version ? version->trimmed().toInt(&version_ok) : 0;
    // The root is judged before the version, so that another kind of file is reported by its
    // element name even if it has a version of its own. Both checks precede read_port, so a
    // refused file leaves the port unchanged.
    if (doc.name(root) != ROOT_NAME)
        throw FormatError(QStringLiteral("the document element is <%1>, not <%2>")
                              .arg(doc.name(root), ROOT_NAME)
                              .toStdString());
    if (!version_ok || version_number != VERSION)
        throw FormatError(QStringLiteral("version \"%1\" of the project format, not %2")
                              .arg(version.value_or(QString()))
                              .arg(VERSION)
                              .toStdString());

    std::vector<CValueMismatch> mismatches;
    try {
        // The port comes first: if one of its settings is broken, no drive is attached.
        read_port(doc, root, port);
        for (const int drive_element : doc.all(root, QStringLiteral("drive")))
            read_drive(doc, drive_element, attach, mismatches);
    } catch (const CXmlReadError &e) {
        // Only CXmlReadError is converted. The NO_DATABASE error of read_drive and whatever attach
        // throws pass through unchanged.
        throw ReadError(ReadError::DAMAGED, e.what());
    }
    return mismatches;
}

} // namespace ProjectFile
