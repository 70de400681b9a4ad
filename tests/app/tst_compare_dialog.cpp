#include "SimWindowFixture.h"

#include "CommServer.h"
#include "compare/CompareDialog.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>

namespace {

int register_of(int menu_id, int param)
{
    return CParameter::register_address_of(menu_id, param);
}

} // namespace

// The compare dialog in the real window against the virtual drive: what it shows, and that only
// the ticked differences reach the drive (with the store flag) or the project.
class TestCompareDialog : public CSimWindowFixture
{
    Q_OBJECT

    static QTableWidget *rows_of(CCompareDialog *dialog) { return dialog->findChild<QTableWidget *>(QStringLiteral("tw_rows")); }

    static QStringList shown(CCompareDialog *dialog)
    {
        QTableWidget *rows = rows_of(dialog);
        QStringList lines;
        for (int r = 0; r < rows->rowCount(); ++r)
            lines.append(rows->item(r, 1)->text() + QLatin1Char(' ') + rows->item(r, 4)->text() + QLatin1Char('|')
                         + rows->item(r, 5)->text());
        return lines;
    }

    static void tick(CCompareDialog *dialog, const QString &number)
    {
        QTableWidget *rows = rows_of(dialog);
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->item(r, 1)->text() == number)
                rows->item(r, 0)->setCheckState(Qt::Checked);
    }

    static void click(CCompareDialog *dialog, const char *name)
    {
        auto *button = dialog->findChild<QPushButton *>(QString::fromLatin1(name));
        QVERIFY2(button->isEnabled(), name);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::vector<CVirtualDrive::Request> writes_received() const
    {
        std::vector<CVirtualDrive::Request> found;
        for (const CVirtualDrive::Request &r : sim->requests())
            if (r.function == 6)
                found.push_back(r);
        return found;
    }

private slots:
    void initTestCase() { init_app_resources(); }

    void init() { set_up_sim(); }
    void cleanup() { tear_down_sim(); }

    void drive_against_project_and_the_ticked_differences_applied()
    {
        CDrive *drive = prepare();
        // Two changes offline in the project, two on the drive by someone else.
        param(drive, 0, drive_db::TRIM)->value = 7;
        param(drive, 1, 3)->value = 9;
        sim->set_register(1, register_of(0, drive_db::FREQUENCY), 2500);
        sim->set_register(1, register_of(0, drive_db::RANGED), 12);
        // Saved, so that taking a value into the project is what marks it changed.
        prompts->answer_next_file(work->path(QStringLiteral("site.dpj")));
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProjectAs")->trigger();
        QVERIFY(!window->is_project_changed());
        connect_window();

        bool walked = false;
        when_modal_up<CCompareDialog>(this, [&](CCompareDialog *dialog) {
            dialog->choose_sources(CCompareDialog::DRIVE_READ, CCompareDialog::PROJECT);
            click(dialog, "pb_compare");
            QCOMPARE(shown(dialog), QStringList({QStringLiteral("F0.01 25.00 Hz|50.00 Hz"), QStringLiteral("F0.03 -5 |7 "),
                                                 QStringLiteral("F0.08 12 s|15 s"), QStringLiteral("F1.03 3 |9 ")}));
            QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("lb_counts"))->text().contains(QStringLiteral("differing 4")));
            dialog->findChild<QLineEdit *>(QStringLiteral("le_search"))->setText(QStringLiteral("trim"));
            QCOMPARE(shown(dialog), QStringList({QStringLiteral("F0.03 -5 |7 ")}));
            dialog->findChild<QLineEdit *>(QStringLiteral("le_search"))->clear();
            QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("pb_apply_to_drive"))->isEnabled());

            // Two to the drive: the confirmation names the drive and the count.
            tick(dialog, QStringLiteral("F0.03"));
            tick(dialog, QStringLiteral("F1.03"));
            const std::size_t writes_before = writes_received().size();
            QString question;
            prompts->answer_next_box([&question](const CScriptedPrompts::Box &box) {
                question = box.text;
                return QMessageBox::Yes;
            });
            QString summary;
            prompts->answer_next_box([&summary](const CScriptedPrompts::Box &box) {
                summary = box.text;
                return QMessageBox::Ok;
            });
            click(dialog, "pb_apply_to_drive");
            QVERIFY2(question.contains(drive->name) && question.contains(QStringLiteral("Parameters: 2")), qPrintable(question));
            QVERIFY2(summary.contains(QStringLiteral("Successed:2")), qPrintable(summary));
            const auto writes = writes_received();
            QCOMPARE(writes.size() - writes_before, std::size_t(2));
            QCOMPARE(writes[writes_before].reg, register_of(0, drive_db::TRIM));
            QCOMPARE(writes[writes_before].value, 7);
            QVERIFY(writes[writes_before].store);
            QCOMPARE(writes[writes_before + 1].reg, register_of(1, 3));
            QCOMPARE(writes[writes_before + 1].value, 9);
            QVERIFY(writes[writes_before + 1].store);
            // The drive was read again: what it took is no longer a difference.
            QCOMPARE(shown(dialog), QStringList({QStringLiteral("F0.01 25.00 Hz|50.00 Hz"),
                                                 QStringLiteral("F0.08 12 s|15 s")}));

            // One into the project: the drive's frequency.
            dialog->findChild<QPushButton *>(QStringLiteral("pb_untick"))->click();
            tick(dialog, QStringLiteral("F0.01"));
            QVERIFY(!window->is_project_changed());
            click(dialog, "pb_take_into_project");
            QCOMPARE(param(drive, 0, drive_db::FREQUENCY)->value.load(), 2500);
            QVERIFY(window->is_project_changed());
            QVERIFY(!shown(dialog).join(',').contains(QStringLiteral("F0.01")));
            QCOMPARE(writes_received().size(), writes_before + 2);
            walked = true;
            dialog->reject();
        });
        action("actionCompare")->trigger();
        QVERIFY(walked);
        // Nothing else reached the drive afterwards either.
        QCOMPARE(sim->register_value(1, register_of(0, drive_db::RANGED)), 12);
    }

    void offline_project_against_a_backup_file()
    {
        CDrive *drive = prepare();
        const QString path = work->path(QStringLiteral("site.par"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // F0.08 changed, F0.03 as a 16-bit pattern at its default, and a menu the database lacks.
        file.write("1.8:0x11\r\n1.3:0xfffb\r\n9.1:0x2\r\n");
        file.close();
        bool walked = false;
        when_modal_up<CCompareDialog>(this, [&](CCompareDialog *dialog) {
            QVERIFY(dialog->findChild<QComboBox *>(QStringLiteral("cb_source_a"))->findData(CCompareDialog::DRIVE_READ) < 0);
            dialog->choose_sources(CCompareDialog::PROJECT, CCompareDialog::BACKUP_FILE);
            prompts->answer_next_file(path);
            click(dialog, "pb_compare");
            auto *filter = dialog->findChild<QComboBox *>(QStringLiteral("cb_filter"));
            filter->setCurrentIndex(CCompareDialog::ONLY_IN_B);
            QCOMPARE(shown(dialog), QStringList({QStringLiteral("F8.01 (none)|2")}));
            // No parameter behind it: it cannot be ticked.
            QVERIFY(!(rows_of(dialog)->item(0, 0)->flags() & Qt::ItemIsUserCheckable));
            filter->setCurrentIndex(CCompareDialog::DIFFERING);
            QVERIFY(shown(dialog).contains(QStringLiteral("F0.08 15 s|17 s")));
            QVERIFY(!shown(dialog).join(',').contains(QStringLiteral("F0.03")));
            walked = true;
            dialog->reject();
        });
        window->findChild<QTreeView *>(QStringLiteral("project_view"))->setCurrentIndex(drive->index());
        action("actionCompare")->trigger();
        QVERIFY(walked);
    }

    void report_of_the_project_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("html") << QStringLiteral("html");
        QTest::newRow("pdf") << QStringLiteral("pdf");
    }

    void report_of_the_project()
    {
        QFETCH(QString, suffix);
        CDrive *drive = prepare();
        param(drive, 0, drive_db::RANGED)->value = 11;
        const QString path = work->path(QStringLiteral("report.") + suffix);
        prompts->answer_next_box(QMessageBox::No);
        prompts->answer_next_file(path);
        action("actionReportProject")->trigger();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (suffix == QLatin1String("pdf")) {
            QVERIFY(bytes.startsWith("%PDF-"));
            return;
        }
        const QString html = QString::fromUtf8(bytes);
        QVERIFY(html.contains(QStringLiteral("F0.08")));
        QVERIFY(html.contains(drive->name));
        QVERIFY(!html.contains(QStringLiteral("F0.01")));
    }
};

QTEST_MAIN(TestCompareDialog)
#include "tst_compare_dialog.moc"
