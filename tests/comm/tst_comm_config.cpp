/*
 * Checks the settings dialog against a port object: what its widgets show on opening, and what OK
 * or Cancel does to the object. A typical test prepares a CListedPort, builds CCommConfig on it,
 * edits widgets found by object name, presses a button and reads the port back. The port carries
 * the state between test and dialog, so its settings must be in place before the dialog is built:
 * the widgets are compared straight after construction. A second dialog on the same port shows
 * what the first one stored.
 */
#include "CommConfig.h"
#include "SerialPort.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QtTest>

namespace {

// A port object whose system lists exactly the ports the test names.
class CListedPort : public CSerialPort
{
public:
    // In the initializer the inner name is the parameter, not the member of the same name, so the
    // list is moved out of the argument.
    explicit CListedPort(QStringList ports) : ports(std::move(ports)) {}
    QStringList listed_ports() const override { return ports; }
    QStringList ports;
};

// The object as the main window leaves it after construction.
void window_defaults(CSerialPort &port)
{
    // Only parity is set here. Baud rate 9600, one stop bit and the unset port name and timeout,
    // which the cancel test relies on, come from CSerialPort itself.
    port.set_parity(QStringLiteral("E"));
}

// Searches the dialog's whole object tree by object name. A widget of another class than T counts
// as missing, while a base such as QWidget matches. A missing widget aborts the run, so callers
// use the result without a null check.
template <typename T>
T *child(QDialog &dialog, const char *name)
{
    T *widget = dialog.findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("the dialog has no %s", name);
    return widget;
}

// Clicks as a user would, but synchronously: the dialog's handlers have run on return, so result()
// and the port can be checked at once, even if the dialog was never shown.
void press(QDialog &dialog, QDialogButtonBox::StandardButton which)
{
    child<QDialogButtonBox>(dialog, "buttonBox")->button(which)->click();
}

// The serial settings as the user reads them, before any conversion to the port's types.
struct Shown
{
    QString port;
    QString baud;
    QString stopbits;
    QString parity;
    double timeout;
};

Shown shown(QDialog &dialog)
{
    // Filled by position, so the order must match the fields of Shown: swapping two of the four
    // strings would still compile.
    return {child<QComboBox>(dialog, "cbPort")->currentText(), child<QComboBox>(dialog, "cbBaud")->currentText(),
            child<QComboBox>(dialog, "cbStopBits")->currentText(), child<QComboBox>(dialog, "cbParity")->currentText(),
            child<QDoubleSpinBox>(dialog, "sbTimeout")->value()};
}

} // namespace

class TestCommConfig : public QObject
{
    Q_OBJECT

private slots:
    void layout();
    void opens_on_the_port_settings_data();
    void opens_on_the_port_settings();
    void ok_stores_the_selection();
    void no_port_listed_stores_an_empty_name();
    void cancel_changes_nothing();
    void gateway_fields_follow_the_kind();
    void ok_stores_a_gateway_data();
    void ok_stores_a_gateway();
};

void TestCommConfig::layout()
{
    CListedPort port({QStringLiteral("/dev/ttyS0")});
    CCommConfig dialog(port);
    QCOMPARE(dialog.objectName(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Comm Setting"));
    QCOMPARE(dialog.size(), QSize(277, 306));

    // The cast gives null for any other layout class, and QVERIFY then leaves the test before form
    // is used.
    const auto *form = qobject_cast<QFormLayout *>(dialog.layout());
    QVERIFY(form);
    // Nine rows with a label and a field, plus the button box, which spans row 9.
    QCOMPARE(form->rowCount(), 10);
    const QStringList labels{"Connection", "Port", "Baudrate", "Stopbits", "Parity",
                             "Host", "TCP port", "Framing", "Timeout"};
    const QStringList fields{"cbKind", "cbPort", "cbBaud", "cbStopBits", "cbParity",
                             "leHost", "sbTcpPort", "cbFraming", "sbTimeout"};
    for (int row = 0; row < labels.size(); ++row) {
        const auto *label = qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget());
        QVERIFY(label);
        QCOMPARE(label->text(), labels[row]);
        // family() gives the name that was asked for, not the font the system put in its place, so
        // this holds on a machine without that font.
        QCOMPARE(label->font().family(), QStringLiteral("等线"));
        QCOMPARE(label->font().pointSize(), 12);
        QVERIFY(!label->font().bold());
        QCOMPARE(form->itemAt(row, QFormLayout::FieldRole)->widget()->objectName(), fields[row]);
    }
    QCOMPARE(form->itemAt(9, QFormLayout::SpanningRole)->widget()->objectName(), QStringLiteral("buttonBox"));
    for (const char *name : {"cbKind", "cbPort", "cbBaud", "cbStopBits", "cbParity", "cbFraming"})
        QVERIFY(!child<QComboBox>(dialog, name)->isEditable());

    const auto *timeout = child<QDoubleSpinBox>(dialog, "sbTimeout");
    QCOMPARE(timeout->decimals(), 3);
    QCOMPARE(timeout->singleStep(), 0.01);
    QCOMPARE(timeout->suffix(), QStringLiteral("s"));
    QCOMPARE(timeout->minimum(), 0.0);
    QCOMPARE(timeout->maximum(), 99.99);

    QStringList bauds;
    for (int i = 0; i < child<QComboBox>(dialog, "cbBaud")->count(); ++i)
        bauds << child<QComboBox>(dialog, "cbBaud")->itemText(i);
    // The extra parentheses keep the commas of the brace list from being read as macro arguments.
    QCOMPARE(bauds, (QStringList{"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
    const auto *stop = child<QComboBox>(dialog, "cbStopBits");
    QCOMPARE(stop->count(), 2);
    // The number of stop bits is kept as item data beside the text: index 1 carries 2.
    QCOMPARE(stop->itemData(1).toInt(), 2);
    QCOMPARE(child<QComboBox>(dialog, "cbParity")->count(), 3);
}

void TestCommConfig::gateway_fields_follow_the_kind()
{
    CListedPort port({QStringLiteral("/dev/ttyS0")});
    window_defaults(port);
    CCommConfig dialog(port);
    // Shown before the focus is set, since a hidden widget gets the focus only once it becomes
    // visible.
    dialog.show();
    auto *kind = child<QComboBox>(dialog, "cbKind");
    QCOMPARE(kind->count(), 2);
    QCOMPARE(kind->currentText(), QStringLiteral("Serial port"));
    const QList<QWidget *> serial{child<QWidget>(dialog, "cbPort"), child<QWidget>(dialog, "cbBaud"),
                                  child<QWidget>(dialog, "cbStopBits"), child<QWidget>(dialog, "cbParity")};
    const QList<QWidget *> network{child<QWidget>(dialog, "leHost"), child<QWidget>(dialog, "sbTcpPort"),
                                   child<QWidget>(dialog, "cbFraming")};
    // True only if the whole group is in the given state: enabled(network, false) means that no
    // network field is enabled, not just that some are disabled.
    const auto enabled = [](const QList<QWidget *> &widgets, bool on) {
        return std::all_of(widgets.begin(), widgets.end(), [on](QWidget *w) { return w->isEnabled() == on; });
    };
    QVERIFY(enabled(serial, true) && enabled(network, false));
    kind->setFocus();
    // A key press takes the user's path: on the closed combo box it moves the choice from index 0
    // to 1, and the fields must follow.
    QTest::keyClick(kind, Qt::Key_Down);
    QCOMPARE(kind->currentText(), QStringLiteral("Network gateway"));
    QVERIFY(enabled(serial, false) && enabled(network, true));
    // No gateway was set on the port, so these are the values the dialog offers by itself.
    QCOMPARE(child<QSpinBox>(dialog, "sbTcpPort")->value(), 502);
    QCOMPARE(child<QComboBox>(dialog, "cbFraming")->currentText(), QStringLiteral("Modbus TCP"));
    QTest::keyClick(kind, Qt::Key_Up);
    QVERIFY(enabled(serial, true) && enabled(network, false));
}

void TestCommConfig::ok_stores_a_gateway_data()
{
    // The index chosen in cbFraming decides the URL scheme: 0 gives tcp, 1 gives rtu+tcp.
    QTest::addColumn<int>("framing_index");
    QTest::addColumn<QString>("url");
    QTest::newRow("modbus tcp") << 0 << QStringLiteral("tcp://gw.plant.local:1502");
    QTest::newRow("rtu over tcp") << 1 << QStringLiteral("rtu+tcp://gw.plant.local:1502");
}

void TestCommConfig::ok_stores_a_gateway()
{
    QFETCH(int, framing_index);
    QFETCH(QString, url);
    CListedPort port({QStringLiteral("/dev/ttyS0"), QStringLiteral("/tmp/ttyTOVO")});
    window_defaults(port);
    // Name and baud rate differ from what an untouched port has, so the later checks can tell kept
    // settings from reset ones.
    port.set_port(QStringLiteral("/tmp/ttyTOVO"));
    port.set_baudrate(38400);
    CCommConfig dialog(port);
    dialog.show();
    // Must come before the typing: the network fields are disabled until the kind changes, and a
    // disabled widget ignores keys.
    child<QComboBox>(dialog, "cbKind")->setCurrentIndex(1);
    // The blanks around the host are deliberate: the stored gateway must equal the one from the
    // URL, which has none.
    QTest::keyClicks(child<QLineEdit>(dialog, "leHost"), QStringLiteral(" gw.plant.local "));
    auto *tcp_port = child<QSpinBox>(dialog, "sbTcpPort");
    // Selects the number already there, so that typing 1502 replaces it instead of adding digits
    // to it.
    tcp_port->selectAll();
    QTest::keyClicks(tcp_port, QStringLiteral("1502"));
    child<QComboBox>(dialog, "cbFraming")->setCurrentIndex(framing_index);
    press(dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(port.gateway(), CGateway::from_url(url));
    QCOMPARE(port.line_name(), url);
    // The serial settings stay for a switch back.
    QCOMPARE(port.port(), std::optional<QString>(QStringLiteral("/tmp/ttyTOVO")));
    QCOMPARE(port.baudrate(), 38400);

    // Opened again, the dialog shows the gateway; choosing the serial port ends it.
    CCommConfig again(port);
    QCOMPARE(child<QComboBox>(again, "cbKind")->currentIndex(), 1);
    QCOMPARE(child<QLineEdit>(again, "leHost")->text(), QStringLiteral("gw.plant.local"));
    QCOMPARE(child<QSpinBox>(again, "sbTcpPort")->value(), 1502);
    QCOMPARE(child<QComboBox>(again, "cbFraming")->currentIndex(), framing_index);
    // The serial name still shows while a gateway is in use, which lets the switch below restore
    // it without choosing a port again.
    QCOMPARE(shown(again).port, QStringLiteral("/tmp/ttyTOVO"));
    child<QComboBox>(again, "cbKind")->setCurrentIndex(0);
    press(again, QDialogButtonBox::Ok);
    QVERIFY(!port.gateway());
    // line_name() follows the kind of connection: the URL while a gateway is set, the serial
    // port's name once it is gone.
    QCOMPARE(port.line_name(), QStringLiteral("/tmp/ttyTOVO"));
}

void TestCommConfig::opens_on_the_port_settings_data()
{
    // The first five columns are put into the port, the last five are what the dialog must show
    // and OK must store.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("stopbits");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<QString>("port_shown");
    QTest::addColumn<QString>("baud_shown");
    QTest::addColumn<QString>("stop_shown");
    QTest::addColumn<QString>("parity_shown");
    QTest::addColumn<double>("timeout_shown");

    // Negative timeout and empty name: leave the object's setting unset.
    QTest::newRow("after construction") << QString() << 9600 << 1 << "E" << -1.0 << "/dev/ttyS0" << "9600" << "1"
                                        << "E" << 0.04;
    QTest::newRow("every field set") << "/tmp/ttyTOVO" << 115200 << 2 << "O" << 0.5 << "/tmp/ttyTOVO" << "115200"
                                     << "2" << "O" << 0.5;
    // The fallback is the first listed port, and OK then replaces the stored ttyUSB7 with it.
    QTest::newRow("port no longer listed") << "/dev/ttyUSB7" << 9600 << 1 << "E" << -1.0 << "/dev/ttyS0" << "9600"
                                           << "1" << "E" << 0.04;
    // 14400 lies midway between two listed rates, 4800 from 9600 and from 19200; the higher one is
    // expected.
    QTest::newRow("baud not in the list") << "/dev/ttyS0" << 14400 << 1 << "N" << -1.0 << "/dev/ttyS0" << "19200"
                                          << "1" << "N" << 0.04;
    // The fallback is E, not the first entry of the list, which is N.
    QTest::newRow("parity not in the list") << "/dev/ttyS0" << 9600 << 1 << "M" << -1.0 << "/dev/ttyS0" << "9600"
                                            << "1" << "E" << 0.04;
    // Zero is a setting of its own and must not turn into the 0.04 shown for an unset timeout.
    QTest::newRow("timeout 0") << "/dev/ttyS0" << 9600 << 1 << "E" << 0.0 << "/dev/ttyS0" << "9600" << "1" << "E"
                               << 0.0;
}

void TestCommConfig::opens_on_the_port_settings()
{
    QFETCH(QString, name);
    QFETCH(int, baud);
    QFETCH(int, stopbits);
    QFETCH(QString, parity);
    QFETCH(double, timeout);
    QFETCH(QString, port_shown);
    QFETCH(QString, baud_shown);
    QFETCH(QString, stop_shown);
    QFETCH(QString, parity_shown);
    QFETCH(double, timeout_shown);

    CListedPort port({QStringLiteral("/dev/ttyS0"), QStringLiteral("/tmp/ttyTOVO")});
    window_defaults(port);
    if (!name.isEmpty())
        port.set_port(name);
    port.set_baudrate(baud);
    port.set_stopbits(stopbits);
    port.set_parity(parity);
    // Zero has to pass this test, or the "timeout 0" row would leave the timeout unset and see
    // 0.04.
    if (timeout >= 0)
        port.set_timeout(timeout);

    CCommConfig dialog(port);
    // Taken before OK is pressed, so it holds what the dialog opened with.
    const Shown now = shown(dialog);
    QCOMPARE(now.port, port_shown);
    QCOMPARE(now.baud, baud_shown);
    QCOMPARE(now.stopbits, stop_shown);
    QCOMPARE(now.parity, parity_shown);
    QCOMPARE(now.timeout, timeout_shown);

    // OK stores what is shown.
    press(dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // OK fills in settings that were unset: after the first row the port holds /dev/ttyS0 and a
    // timeout of 0.04. Fallbacks are stored as well, so 14400 becomes 19200.
    QCOMPARE(port.port(), std::optional<QString>(port_shown));
    QCOMPARE(port.baudrate(), baud_shown.toInt());
    QCOMPARE(port.stopbits(), stop_shown.toInt());
    QCOMPARE(port.parity(), parity_shown);
    QCOMPARE(port.timeout(), std::optional<double>(timeout_shown));
}

void TestCommConfig::ok_stores_the_selection()
{
    CListedPort port({QStringLiteral("/dev/ttyS0"), QStringLiteral("/tmp/ttyTOVO")});
    window_defaults(port);
    CCommConfig dialog(port);
    child<QComboBox>(dialog, "cbPort")->setCurrentIndex(1);
    // On a list that cannot be edited this selects the entry with that text; a text not in the
    // list would change nothing.
    child<QComboBox>(dialog, "cbBaud")->setCurrentText(QStringLiteral("38400"));
    child<QComboBox>(dialog, "cbStopBits")->setCurrentIndex(1);
    child<QComboBox>(dialog, "cbParity")->setCurrentIndex(0);
    child<QDoubleSpinBox>(dialog, "sbTimeout")->setValue(0.25);
    // As the main window runs it: modally, until OK.
    QTimer::singleShot(0, &dialog, [&dialog] { press(dialog, QDialogButtonBox::Ok); });
    // exec() returns only when the dialog closes, so the click had to be queued beforehand; it
    // runs inside the dialog's own event loop.
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(port.port(), std::optional<QString>(QStringLiteral("/tmp/ttyTOVO")));
    QCOMPARE(port.baudrate(), 38400);
    QCOMPARE(port.stopbits(), 2);
    QCOMPARE(port.parity(), QStringLiteral("N"));
    QCOMPARE(port.timeout(), std::optional<double>(0.25));
}

void TestCommConfig::no_port_listed_stores_an_empty_name()
{
    CListedPort port({});
    window_defaults(port);
    CCommConfig dialog(port);
    QCOMPARE(child<QComboBox>(dialog, "cbPort")->count(), 0);
    press(dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The optional holds an empty string, which is not the same as no value: after OK the name
    // counts as set, though there was nothing to choose.
    QCOMPARE(port.port(), std::optional<QString>(QString()));
    QCOMPARE(port.timeout(), std::optional<double>(0.04));
}

void TestCommConfig::cancel_changes_nothing()
{
    CListedPort port({QStringLiteral("/dev/ttyS0"), QStringLiteral("/tmp/ttyTOVO")});
    window_defaults(port);
    CCommConfig dialog(port);
    child<QComboBox>(dialog, "cbPort")->setCurrentIndex(1);
    // Index 7 is 115200, the last of the eight rates.
    child<QComboBox>(dialog, "cbBaud")->setCurrentIndex(7);
    child<QComboBox>(dialog, "cbStopBits")->setCurrentIndex(1);
    child<QComboBox>(dialog, "cbParity")->setCurrentIndex(2);
    child<QDoubleSpinBox>(dialog, "sbTimeout")->setValue(3.0);
    // The gateway fields are edited too, so Cancel has to discard both kinds of settings.
    child<QComboBox>(dialog, "cbKind")->setCurrentIndex(1);
    child<QLineEdit>(dialog, "leHost")->setText(QStringLiteral("10.0.0.5"));
    press(dialog, QDialogButtonBox::Cancel);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Still without a value, not merely empty: OK would have stored a name here.
    QVERIFY(!port.port());
    QCOMPARE(port.baudrate(), 9600);
    QCOMPARE(port.stopbits(), 1);
    QCOMPARE(port.parity(), QStringLiteral("E"));
    // The dialog showed 0.04 for the unset timeout on opening; neither that nor the 3.0 entered
    // may reach the port.
    QVERIFY(!port.timeout());
    QVERIFY(!port.gateway());
}

// Creates the QApplication that widgets need, then runs the slots. The moc file is included below
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TestCommConfig)
#include "tst_comm_config.moc"
