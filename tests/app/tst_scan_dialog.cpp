#include "SimWindowFixture.h"

#include "Drive.h"
#include "scan/ScanDialog.h"

#include <QCheckBox>
#include <QProgressDialog>
#include <QSpinBox>
#include <QTableWidget>

// Drive ▸ Scan Bus… in the real window against virtual drives on three nodes that keep to a baud
// rate other than the port's: what the dialog finds, what joins the project, and that the scan
// never runs under a connected session.
class TestScanDialog : public CSimWindowFixture
{
    Q_OBJECT

    static constexpr int DRIVE_BAUD = 19200;

    // Leaves only these baud rates and parities ticked, and nodes 1 to 20.
    static void choose_plan(QDialog *dialog, const QStringList &baudrates, const QStringList &parities)
    {
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>())
            box->setChecked(baudrates.contains(box->text()) || parities.contains(box->text()));
        dialog->findChild<QSpinBox *>(QStringLiteral("sb_last_node"))->setValue(20);
    }

    static void click(QDialog *dialog, const char *name)
    {
        auto *button = dialog->findChild<QPushButton *>(QString::fromLatin1(name));
        QVERIFY2(button->isEnabled(), name);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static QStringList rows_of(QDialog *dialog)
    {
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tw_found"));
        QStringList rows;
        for (int r = 0; r < table->rowCount(); ++r)
            rows.append(QStringLiteral("%1 %2%3 %4")
                            .arg(table->item(r, CScanDialog::NODE)->text(), table->item(r, CScanDialog::BAUDRATE)->text(),
                                 table->item(r, CScanDialog::PARITY)->text(),
                                 table->item(r, CScanDialog::ADD)->checkState() == Qt::Checked ? "ticked" : "-"));
        return rows;
    }

    // Runs `steps` on the scan dialog once it is up; fails the test when it never came.
    void with_scan_dialog(const std::function<void(QDialog *)> &steps)
    {
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QStringLiteral("ScanDialog"))
                return;
            seen = true;
            steps(dialog);
            dialog->reject();
        });
        action("actionScanBus")->trigger();
        QVERIFY2(seen, "the scan dialog did not come up");
    }

    QStringList drives_in_tree() const
    {
        QStringList names;
        for (int row = 0; row < model()->rowCount(); ++row)
            names.append(model()->item(row)->text());
        return names;
    }

private slots:
    void initTestCase() { init_app_resources(); }

    void init()
    {
        set_up_window();
        sim = std::make_unique<CVirtualDrive>(load_sim_parameters(db_path), std::vector<int>{1, 5, 17});
        sim->set_line_baud(DRIVE_BAUD);
        sim->start(work->path(QStringLiteral("ttyTOVO")));
    }
    void cleanup() { tear_down_sim(); }

    void found_drives_join_the_project()
    {
        attach(1);
        configure_port(sim->port_name());

        with_scan_dialog([&](QDialog *dialog) {
            choose_plan(dialog, {"9600", "19200"}, {"N", "E"});
            click(dialog, "pb_start");
            // The drive already in the project is found but not ticked.
            QCOMPARE(rows_of(dialog), (QStringList{"1 19200N -", "5 19200N ticked", "17 19200N ticked"}));
            click(dialog, "pb_add");
            QCOMPARE(drives_in_tree(), (QStringList{"Tovo900@1", "Tovo900@5", "Tovo900@17"}));
            // Added once: nothing is left ticked.
            QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("pb_add"))->isEnabled());
            dialog->findChild<QTableWidget *>(QStringLiteral("tw_found"))->selectRow(1);
            click(dialog, "pb_use_settings");
        });

        QCOMPARE(text_of("port_state"), QStringLiteral("Port %1, 19200 baud, 8N1").arg(sim->port_name()));
        const CDrive *added = as_drive(model()->item(2));
        QCOMPARE(added->address, 17);
        QCOMPARE(added->db_version, drive_db::VERSION);
        QVERIFY(added->rowCount() > 0);
        // The port was closed again, and the window connects at the settings taken over.
        connect_window();
    }

    void a_node_answering_at_several_rates_is_one_row()
    {
        // No line speed of its own: every node answers at both rates.
        sim->set_line_baud(0);
        attach(1);
        configure_port(sim->port_name());
        with_scan_dialog([&](QDialog *dialog) {
            choose_plan(dialog, {"9600", "19200"}, {"N"});
            click(dialog, "pb_start");
            QCOMPARE(rows_of(dialog), (QStringList{"1 9600, 19200N -", "5 9600, 19200N ticked",
                                                   "17 9600, 19200N ticked"}));
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("lb_summary"))->text(), QStringLiteral("3 drive(s) found."));
            click(dialog, "pb_add");
            // The second rate is chosen for the port.
            auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tw_found"));
            table->selectRow(1);
            qobject_cast<QComboBox *>(table->cellWidget(1, CScanDialog::BAUDRATE))->setCurrentIndex(1);
            click(dialog, "pb_use_settings");
        });
        // Each node once.
        QCOMPARE(drives_in_tree(), (QStringList{"Tovo900@1", "Tovo900@5", "Tovo900@17"}));
        QCOMPARE(text_of("port_state"), QStringLiteral("Port %1, 19200 baud, 8N1").arg(sim->port_name()));
    }

    void cancel_keeps_what_was_found()
    {
        attach(1);
        configure_port(sim->port_name());
        // Cancel once the drive has been asked past its last node, while the scan still runs.
        QTimer canceller;
        bool clicked = false;
        connect(&canceller, &QTimer::timeout, this, [&] {
            const auto log = sim->requests();
            auto *progress = window->findChild<QProgressDialog *>(QStringLiteral("work_progress"));
            if (clicked || !progress || !progress->isVisible()
                || std::none_of(log.begin(), log.end(), [](const CVirtualDrive::Request &r) { return r.node > 17; }))
                return;
            clicked = true;
            QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
        });
        canceller.start(20);

        with_scan_dialog([&](QDialog *dialog) {
            choose_plan(dialog, {"19200"}, {"N"});
            dialog->findChild<QSpinBox *>(QStringLiteral("sb_last_node"))->setValue(247);
            click(dialog, "pb_start");
            QCOMPARE(rows_of(dialog), (QStringList{"1 19200N -", "5 19200N ticked", "17 19200N ticked"}));
        });
        QVERIFY(clicked);
        // Stopped early: the drive was not asked about every node.
        QVERIFY(sim->requests().size() < 247);
    }

    void scanning_while_connected_asks_first()
    {
        sim->set_line_baud(0);
        prepare();
        connect_window();

        prompts->answer_next_box(QMessageBox::Cancel);
        action("actionScanBus")->trigger();
        QVERIFY(window->is_connected());
        QCOMPARE(prompts->boxes.last().title, QStringLiteral("Scan Bus"));

        prompts->answer_next_box(QMessageBox::Yes);
        with_scan_dialog([](QDialog *) {});
        QVERIFY(!window->is_connected());
    }

    // Drives of other types and firmware on one line: each row says what its drive reports, and
    // Add takes the database that fits it.
    void each_drive_shows_what_it_reports()
    {
        for (const QString &name : {QStringLiteral("Tovo200/Tovo200_Parameters_V0002.db"),
                                    QStringLiteral("Tovo200/Tovo200_Parameters_V0003.db"),
                                    QStringLiteral("Tovo300/Tovo300_Parameters_V0001.db")}) {
            QVERIFY(QDir().mkpath(QStringLiteral("DBFiles/") + name.section(QLatin1Char('/'), 0, 0)));
            QVERIFY(QFile::copy(QStringLiteral(TOVO_RUN_DIR "/DBFiles/") + name, QStringLiteral("DBFiles/") + name));
        }
        const QString v3 = QStringLiteral(TOVO_RUN_DIR "/DBFiles/Tovo200/Tovo200_Parameters_V0003.db");
        sim = std::make_unique<CVirtualDrive>(load_sim_parameters(v3), std::vector<int>{1, 2, 3, 4});
        const std::optional<SimIdentity> where = load_sim_identity(v3);
        QVERIFY(where);
        sim->set_identity(*where, 200, 102, 2);
        sim->set_identity(*where, 300, 100, 3);
        sim->set_identity(*where, 200, 120, 4);
        sim->start(work->path(QStringLiteral("ttyTOVO")));
        configure_port(sim->port_name());

        with_scan_dialog([&](QDialog *dialog) {
            choose_plan(dialog, {"9600"}, {"N"});
            // Generous: a loaded machine must not turn a late answer into a missing drive.
            dialog->findChild<QSpinBox *>(QStringLiteral("sb_node_timeout"))->setValue(500);
            click(dialog, "pb_start");
            auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tw_found"));
            QStringList rows;
            for (int r = 0; r < table->rowCount(); ++r)
                rows << QStringLiteral("%1: %2 -> %3 %4")
                            .arg(table->item(r, CScanDialog::NODE)->text(), table->item(r, CScanDialog::IDENTITY)->text(),
                                 qobject_cast<QComboBox *>(table->cellWidget(r, CScanDialog::TYPE))->currentText(),
                                 qobject_cast<QComboBox *>(table->cellWidget(r, CScanDialog::VERSION))->currentText());
            QCOMPARE(rows, (QStringList{"1: Tovo200, firmware 1.10, database V3 -> Tovo200 V0003",
                                        "2: Tovo200, firmware 1.02, database V2 -> Tovo200 V0002",
                                        "3: Tovo300, firmware 1.00, database V1 -> Tovo300 V0001",
                                        "4: product 200, firmware 1.20: no installed database fits -> Tovo200 V0003"}));
            // The drive without a fitting database is left for the user to choose.
            table->item(3, CScanDialog::ADD)->setCheckState(Qt::Unchecked);
            click(dialog, "pb_add");
        });
        QCOMPARE(drives_in_tree(), (QStringList{"Tovo200@1", "Tovo200@2", "Tovo300@3"}));
        QCOMPARE(as_drive(model()->item(0))->db_version, 3);
        QCOMPARE(as_drive(model()->item(1))->db_version, 2);
        QCOMPARE(as_drive(model()->item(2))->db_version, 1);
        // Reads only.
        for (const CVirtualDrive::Request &r : sim->requests())
            QCOMPARE(r.function, 3);
    }

    void a_port_that_cannot_open_is_said()
    {
        attach(1);
        configure_port(sim->port_name());
        sim->close_line();
        prompts->answer_next_box(QMessageBox::Ok);
        with_scan_dialog([&](QDialog *dialog) {
            choose_plan(dialog, {"19200"}, {"N"});
            click(dialog, "pb_start");
            QCOMPARE(rows_of(dialog), QStringList());
        });
        QCOMPARE(prompts->boxes.last().title, QStringLiteral("Serial port not found"));
    }
};

QTEST_MAIN(TestScanDialog)
#include "tst_scan_dialog.moc"
