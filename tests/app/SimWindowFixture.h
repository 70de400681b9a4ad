#pragma once

#include "TestDbFixture.h"

#include "SerialPort.h"
#include "SimParameter.h"
#include "TestLine.h"
#include "VirtualDrive.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

// The window with drives of the test database and a virtual drive serving that database on
// nodes 1 and 2 on the test line (TestLine.h), configured through the Comm Setting dialog as a
// user does.
class CSimWindowFixture : public CTestDbWindowFixture
{
protected:
    std::unique_ptr<CVirtualDrive> sim;

    void start_sim(std::vector<SimParameter> parameters)
    {
        sim = std::make_unique<CVirtualDrive>(std::move(parameters), std::vector<int>{1, 2});
        sim->set_ramp_rate(0);
        start_on_test_line(*sim, work->path(QStringLiteral("ttyTOVO")));
    }

    // The window and a virtual drive serving the test database; tear_down_sim() from cleanup().
    void set_up_sim()
    {
        set_up_window();
        start_sim(load_sim_parameters(db_path));
    }

    void tear_down_sim()
    {
        // The communication thread goes with the window, before the drive it talks to.
        window.reset();
        sim.reset();
        qunsetenv("TOVOSOFT_EXTRA_PORTS");
        tear_down();
    }

    // Comm Setting as the user does it: the dialog lists the port and OK takes it; a gateway's url
    // is typed in as its host, port and framing.
    void configure_port(const QString &port_name, double timeout = 0.04)
    {
        const std::optional<CGateway> gateway = CGateway::from_url(port_name);
        if (gateway) {
            configure_gateway(*gateway, timeout);
            return;
        }
        qputenv("TOVOSOFT_EXTRA_PORTS", port_name.toLocal8Bit());
        bool chosen = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->findChild<QComboBox *>(QStringLiteral("cbKind"))->setCurrentIndex(0);
            auto *ports = dialog->findChild<QComboBox *>(QStringLiteral("cbPort"));
            ports->setCurrentIndex(ports->findText(port_name));
            chosen = ports->currentText() == port_name;
            // A pseudo-terminal has no parity; some kernels refuse to set it again on a reopened one.
            auto *parity = dialog->findChild<QComboBox *>(QStringLiteral("cbParity"));
            parity->setCurrentIndex(parity->findText(QStringLiteral("N")));
            chosen = chosen && parity->currentText() == QStringLiteral("N");
            dialog->findChild<QDoubleSpinBox *>(QStringLiteral("sbTimeout"))->setValue(timeout);
            dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        });
        action("actionCommSetting")->trigger();
        QVERIFY2(chosen, "the Comm Setting dialog did not offer the port");
    }

    void configure_gateway(const CGateway &gateway, double timeout)
    {
        bool chosen = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->findChild<QComboBox *>(QStringLiteral("cbKind"))->setCurrentIndex(1);
            auto *host = dialog->findChild<QLineEdit *>(QStringLiteral("leHost"));
            host->clear();
            QTest::keyClicks(host, gateway.host);
            dialog->findChild<QSpinBox *>(QStringLiteral("sbTcpPort"))->setValue(gateway.tcp_port);
            auto *framing = dialog->findChild<QComboBox *>(QStringLiteral("cbFraming"));
            framing->setCurrentIndex(framing->findData(int(gateway.framing)));
            chosen = framing->currentIndex() >= 0 && host->text() == gateway.host;
            dialog->findChild<QDoubleSpinBox *>(QStringLiteral("sbTimeout"))->setValue(timeout);
            dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        });
        action("actionCommSetting")->trigger();
        QVERIFY2(chosen, "the Comm Setting dialog did not take the gateway");
    }

    // Attaches the drive on node 1 (active) and configures the port of the virtual drive.
    CDrive *prepare()
    {
        CDrive *drive = attach(1);
        configure_port(sim->port_name());
        return drive;
    }

    void connect_window()
    {
        action("actionConnect")->trigger();
        QVERIFY2(window->is_connected(), "could not connect to the virtual drive");
    }

    int requests_with_function(int function) const
    {
        const auto log = sim->requests();
        return int(std::count_if(log.begin(), log.end(),
                                 [function](const CVirtualDrive::Request &r) { return r.function == function; }));
    }

    QLabel *label(const char *name) const { return child<QLabel>(name); }
    QString text_of(const char *name) const { return label(name)->text(); }
};
