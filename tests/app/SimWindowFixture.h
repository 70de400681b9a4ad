#pragma once

#include "TestDbFixture.h"

#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

// The window with drives of the test database and a virtual drive serving that database on
// nodes 1 and 2 of a pseudo-terminal, configured through the Comm Setting dialog as a user does.
class CSimWindowFixture : public CTestDbWindowFixture
{
protected:
    std::unique_ptr<CVirtualDrive> sim;

    void start_sim(std::vector<SimParameter> parameters)
    {
        sim = std::make_unique<CVirtualDrive>(std::move(parameters), std::vector<int>{1, 2});
        sim->set_ramp_rate(0);
        sim->start(work->path(QStringLiteral("ttyTOVO")));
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

    // Comm Setting as the user does it: the dialog lists the port and OK takes it.
    void configure_port(const QString &port_name, double timeout = 0.04)
    {
        qputenv("TOVOSOFT_EXTRA_PORTS", port_name.toLocal8Bit());
        bool chosen = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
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
