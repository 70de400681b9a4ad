/*
 * Tests the dialog that edits a drive's type, parameter version, address and name, using a tree of
 * empty database files in a temporary directory. The tree is built once and the tests only read
 * it, so a file added there can change the lists that several tests expect. A typical test makes a
 * CDrive, opens a dialog on it, works the widgets through their object names and then looks at the
 * drive: OK writes the fields back, Cancel leaves them alone. The drive is declared before its
 * dialog so that it outlives it.
 */
#include "Drive.h"
#include "DriveSetting.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// Reads the entries in the order the box shows them, so comparisons built on it check the order as
// well as the content.
QStringList items(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order of
// declaration. A slot ending in _data is not a test: it fills the table of rows for the slot with
// the same stem.
class TestDriveSetting : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name, once, before the first test.
    void initTestCase();
    void form();
    void types_listed();
    void unknown_type_shows_the_first();
    void version_selection_data();
    void version_selection();
    void version_entries();
    void type_change_refills_versions();
    void ok_copies_fields();
    void ok_keeps_version_without_number_data();
    void ok_keeps_version_without_number();
    void cancel_changes_nothing();
    void automatic_name_follows_data();
    void automatic_name_follows();
    void address_outside_the_range_is_refused_data();
    void address_outside_the_range_is_refused();
    void path_guard_data();
    void path_guard();
    void root_that_cannot_be_listed_data();
    void root_that_cannot_be_listed();

private:
    std::unique_ptr<CDriveSetting> open_dialog(CDrive &drive);
    // The lookup goes by object name, so renaming a widget in the dialog makes findChild return
    // null and the dereference in the tests crash.
    QComboBox *types(CDriveSetting &dialog) { return dialog.findChild<QComboBox *>(QStringLiteral("cbDriveType")); }
    QComboBox *versions(CDriveSetting &dialog) { return dialog.findChild<QComboBox *>(QStringLiteral("cbVersion")); }
    void touch(const QString &relative);
    static void edit(CDriveSetting &dialog, const QString &type, const QString &name, int address);
    static void press(CDriveSetting &dialog, QDialogButtonBox::StandardButton button);

    // Owns the folder on disk and removes it with everything in it when the test object is
    // destroyed.
    QTemporaryDir dir;
    // Path of the database folder with a trailing slash, because touch() appends relative paths to
    // it directly.
    QString root;
};

// Creates an empty file and any folders above it. The contents do not matter here, since versions
// are taken from file names. A failed QVERIFY returns from this helper only, not from its caller.
void TestDriveSetting::touch(const QString &relative)
{
    const QString path = root + relative;
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void TestDriveSetting::initTestCase()
{
    QVERIFY(dir.isValid());
    root = dir.filePath(QStringLiteral("DBFiles")) + QLatin1Char('/');
    touch(QStringLiteral("Tovo200/Tovo200_Parameters_V0002.db"));
    touch(QStringLiteral("Tovo200/Tovo200_Parameters_V0003.db"));
    // The upper-case suffix must not count as a database. If it did, V0004 would become the newest
    // version and the tests expecting V0003 would fail.
    touch(QStringLiteral("Tovo200/Tovo200_Parameters_V0004.DB"));
    touch(QStringLiteral("Tovo200/readme.db"));
    touch(QStringLiteral("Tovo200/notes.txt"));
    // Lies one folder deeper, which shows that subfolders are searched too. Its version is the
    // lowest but its entry comes last, so the last entry and the newest version are different
    // things.
    touch(QStringLiteral("Tovo200/old/Tovo200_Parameters_V0001.db"));
    touch(QStringLiteral("Tovo300/Tovo300_Parameters_V0001.db"));
    touch(QStringLiteral("Custom9/Custom9_Parameters_V0010.db"));
    // Gives a version entry that holds no number, for the case where OK has nothing to convert.
    touch(QStringLiteral("Custom9/Custom9_Parameters_Vnext.db"));
    // Makes Alpha a type that is listed but has no versions.
    touch(QStringLiteral("Alpha/empty.txt"));
    touch(QStringLiteral("loose_file.db"));
    touch(QStringLiteral(".Legacy/.Legacy_Parameters_V0005.db"));
}

std::unique_ptr<CDriveSetting> TestDriveSetting::open_dialog(CDrive &drive)
{
    return std::make_unique<CDriveSetting>(drive, root);
}

void TestDriveSetting::edit(CDriveSetting &dialog, const QString &type, const QString &name, int address)
{
    // The type goes first because changing it refills the versions and may rewrite an automatic
    // name; the name set afterwards then stands. The box is not editable, so a type that is not
    // listed leaves the selection as it was.
    dialog.findChild<QComboBox *>(QStringLiteral("cbDriveType"))->setCurrentText(type);
    dialog.findChild<QLineEdit *>(QStringLiteral("le_drive_name"))->setText(name);
    dialog.findChild<QSpinBox *>(QStringLiteral("sbAddress"))->setValue(address);
}

void TestDriveSetting::press(CDriveSetting &dialog, QDialogButtonBox::StandardButton button)
{
    // A click on a disabled button does nothing, so this helper can also show that OK is refused.
    // The click is handled before the call returns, and the result can be read at once.
    dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(button)->click();
}

void TestDriveSetting::form()
{
    CDrive drive;
    auto dialog = open_dialog(drive);
    QCOMPARE(dialog->objectName(), QStringLiteral("Dialog"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Drive Setting"));
    QCOMPARE(dialog->size(), QSize(274, 169));
    QVERIFY(!types(*dialog)->isEditable());
    QVERIFY(!versions(*dialog)->isEditable());

    QStringList labels;
    for (const QLabel *label : dialog->findChildren<QLabel *>()) {
        labels << label->text();
        QCOMPARE(label->font().family(), QStringLiteral("等线"));
        QCOMPARE(label->font().pointSize(), 12);
        QVERIFY(!label->font().bold());
    }
    // Sorting removes the dependence on the order in which the labels were created. The empty text
    // comes first, and "Drive Name" precedes "DriveType" because a space sorts before a letter.
    labels.sort();
    // The empty one says why an address is refused, and only then.
    QCOMPARE(labels, (QStringList{QString(), QStringLiteral("Drive Name"), QStringLiteral("DriveType"),
                                  QStringLiteral("Node Address"), QStringLiteral("Param Version")}));
    // The dialog is never shown in this test, so isVisible() would be false for every label.
    // isHidden() is true only for a widget that was hidden explicitly.
    QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("lbAddressRefused"))->isHidden());

    const QSpinBox *address = dialog->findChild<QSpinBox *>(QStringLiteral("sbAddress"));
    QCOMPARE(address->minimum(), 1);
    QCOMPARE(address->maximum(), 247);
    QCOMPARE(address->font().family(), QStringLiteral("等线"));
    QCOMPARE(address->font().pointSize(), 12);
    const QDialogButtonBox *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

void TestDriveSetting::types_listed()
{
    CDrive drive;
    auto dialog = open_dialog(drive);
    // Built-in types first; a scanned folder of the same name is not listed twice, a hidden one is
    // listed like any other, files never.
    QCOMPARE(items(types(*dialog)), (QStringList{QStringLiteral("Tovo200"), QStringLiteral("Tovo300"),
                                                 QStringLiteral(".Legacy"), QStringLiteral("Alpha"),
                                                 QStringLiteral("Custom9")}));
    QCOMPARE(types(*dialog)->currentText(), QStringLiteral("Tovo200"));
}

void TestDriveSetting::unknown_type_shows_the_first()
{
    // The arguments are type, address, version and name, so this drive has address 4 and version
    // 2.
    CDrive drive(QStringLiteral("Mystery"), 4, 2, QStringLiteral("Belt"));
    auto dialog = open_dialog(drive);
    QCOMPARE(types(*dialog)->currentIndex(), 0);
    QCOMPARE(items(versions(*dialog)).first(), QStringLiteral("V0002"));

    // OK saves what the dialog shows, so the unlisted type is replaced by Tovo200. Version 2
    // survives because V0002 is among the entries of that type.
    press(*dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(drive.type, QStringLiteral("Tovo200"));
    QCOMPARE(drive.db_version, 2);
}

void TestDriveSetting::version_selection_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("selected");

    QTest::newRow("V0003 present") << "Tovo200" << 3 << "V0003";
    QTest::newRow("from a subfolder") << "Tovo200" << 1 << "V0001";
    // Version 9 has no file, so the highest of 2, 3 and 1 is chosen, although V0001 is the last
    // entry.
    QTest::newRow("absent: the newest") << "Tovo200" << 9 << "V0003";
    QTest::newRow("other type") << "Custom9" << 10 << "V0010";
}

void TestDriveSetting::version_selection()
{
    QFETCH(QString, type);
    QFETCH(int, version);
    QFETCH(QString, selected);

    CDrive drive(type, 1, version);
    auto dialog = open_dialog(drive);
    QCOMPARE(types(*dialog)->currentText(), type);
    QCOMPARE(versions(*dialog)->currentText(), selected);
}

void TestDriveSetting::version_entries()
{
    CDrive drive;
    auto dialog = open_dialog(drive);
    // Upper-case .DB, readme.db and other files give nothing; the subfolder comes after the folder.
    QCOMPARE(items(versions(*dialog)),
             (QStringList{QStringLiteral("V0002"), QStringLiteral("V0003"), QStringLiteral("V0001")}));

    dialog->update_db_list(QStringLiteral(".Legacy"));
    QCOMPARE(items(versions(*dialog)), QStringList{QStringLiteral("V0005")});
    // Each call replaces the list. V0005 from the call before must be gone, even though this
    // folder offers nothing in its place.
    dialog->update_db_list(QStringLiteral("Alpha"));
    QCOMPARE(versions(*dialog)->count(), 0);
    // A type without a folder gives an empty list and no exception, unlike a missing root folder.
    dialog->update_db_list(QStringLiteral("NoSuchType"));
    QCOMPARE(versions(*dialog)->count(), 0);
}

void TestDriveSetting::type_change_refills_versions()
{
    CDrive drive(QStringLiteral("Tovo200"), 1, 3);
    auto dialog = open_dialog(drive);
    QCOMPARE(versions(*dialog)->currentText(), QStringLiteral("V0003"));

    types(*dialog)->setCurrentText(QStringLiteral("Custom9"));
    // The drive's version 3 does not exist for this type, so V0010 is selected; Vnext has no
    // number to compete with.
    QCOMPARE(items(versions(*dialog)), (QStringList{QStringLiteral("V0010"), QStringLiteral("Vnext")}));
    QCOMPARE(versions(*dialog)->currentIndex(), 0);

    types(*dialog)->setCurrentText(QStringLiteral("Tovo200"));
    // Three entries, not five or more: the entries of Custom9 were cleared before the refill.
    QCOMPARE(versions(*dialog)->count(), 3);
    // The newest, whatever the order of the entries.
    QCOMPARE(versions(*dialog)->currentText(), QStringLiteral("V0003"));

    types(*dialog)->setCurrentText(QStringLiteral("Alpha"));
    QCOMPARE(versions(*dialog)->count(), 0);
}

void TestDriveSetting::ok_copies_fields()
{
    CDrive drive(QStringLiteral("Tovo200"), 1, 2, QStringLiteral("Old"));
    auto dialog = open_dialog(drive);
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("le_drive_name"))->text(), QStringLiteral("Old"));
    QCOMPARE(dialog->findChild<QSpinBox *>(QStringLiteral("sbAddress"))->value(), 1);

    edit(*dialog, QStringLiteral("Tovo300"), QStringLiteral("Conveyor 3"), 17);
    press(*dialog, QDialogButtonBox::Ok);

    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(drive.type, QStringLiteral("Tovo300"));
    QCOMPARE(drive.name, QStringLiteral("Conveyor 3"));
    // The drive came with version 2, which Tovo300 lacks. Its single entry V0001 was selected
    // instead, and the number 1 was taken from that text.
    QCOMPARE(drive.db_version, 1);
    QCOMPARE(drive.address, 17);
}

void TestDriveSetting::ok_keeps_version_without_number_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("entry");

    QTest::newRow("empty version list") << "Alpha" << "";
    QTest::newRow("entry without a number") << "Custom9" << "Vnext";
}

void TestDriveSetting::ok_keeps_version_without_number()
{
    QFETCH(QString, type);
    QFETCH(QString, entry);

    CDrive drive(QStringLiteral("Tovo200"), 5, 3);
    auto dialog = open_dialog(drive);
    types(*dialog)->setCurrentText(type);
    // For Alpha the list is empty and this changes nothing; for Custom9 it moves the selection
    // from V0010 to Vnext. The comparison below confirms that the intended entry is current before
    // OK is pressed.
    versions(*dialog)->setCurrentText(entry);
    QCOMPARE(versions(*dialog)->currentText(), entry);
    press(*dialog, QDialogButtonBox::Ok);

    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(drive.type, type);
    // With no number to read, the drive keeps version 3 while its type still changes.
    QCOMPARE(drive.db_version, 3);
}

void TestDriveSetting::cancel_changes_nothing()
{
    CDrive drive(QStringLiteral("Tovo200"), 7, 3, QStringLiteral("Mixer"));
    auto dialog = open_dialog(drive);
    // Every editable field differs from the drive before Cancel, so a field written too early
    // would show up below.
    edit(*dialog, QStringLiteral("Tovo300"), QStringLiteral("Other"), 99);
    press(*dialog, QDialogButtonBox::Cancel);

    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QCOMPARE(drive.type, QStringLiteral("Tovo200"));
    QCOMPARE(drive.name, QStringLiteral("Mixer"));
    QCOMPARE(drive.db_version, 3);
    QCOMPARE(drive.address, 7);
}

// A name counts as automatic when it equals type@address of the drive as it was opened. Such a
// name follows later changes of either field; other names stay.
void TestDriveSetting::automatic_name_follows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed_name");  // typed before the other fields change; empty: none
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("expected");

    QTest::newRow("automatic, new address") << "Tovo200@5" << "" << "Tovo200" << 9 << "Tovo200@9";
    QTest::newRow("automatic, new type and address") << "Tovo200@5" << "" << "Tovo300" << 12 << "Tovo300@12";
    QTest::newRow("a name of its own") << "Mixer" << "" << "Tovo300" << 12 << "Mixer";
    QTest::newRow("automatic, then typed over") << "Tovo200@5" << "Pump" << "Tovo300" << 12 << "Pump";
    // The drive in the test has address 5, so Tovo200@7 only looks automatic and must not turn
    // into Tovo200@9.
    QTest::newRow("automatic for another address") << "Tovo200@7" << "" << "Tovo200" << 9 << "Tovo200@7";
}

void TestDriveSetting::automatic_name_follows()
{
    QFETCH(QString, name);
    QFETCH(QString, typed_name);
    QFETCH(QString, type);
    QFETCH(int, address);
    QFETCH(QString, expected);

    CDrive drive(QStringLiteral("Tovo200"), 5, 3, name);
    auto dialog = open_dialog(drive);
    auto *name_field = dialog->findChild<QLineEdit *>(QStringLiteral("le_drive_name"));
    if (!typed_name.isEmpty()) {
        // Selecting the old text lets the first key replace it. Key events are used because
        // setText() does not emit textEdited, the signal that stands for typing by the user.
        name_field->selectAll();
        QTest::keyClicks(name_field, typed_name);
    }
    types(*dialog)->setCurrentText(type);
    dialog->findChild<QSpinBox *>(QStringLiteral("sbAddress"))->setValue(address);
    QCOMPARE(name_field->text(), expected);

    press(*dialog, QDialogButtonBox::Ok);
    QCOMPARE(drive.name, expected);
    QCOMPARE(drive.address, address);
}

// 0 and 248 lie directly outside the limits 1 and 247; the other two rows lie further away on
// either side.
void TestDriveSetting::address_outside_the_range_is_refused_data()
{
    QTest::addColumn<int>("address");
    QTest::newRow("0") << 0;
    QTest::newRow("248") << 248;
    QTest::newRow("300") << 300;
    QTest::newRow("negative") << -3;
}

void TestDriveSetting::address_outside_the_range_is_refused()
{
    QFETCH(int, address);
    // A project file may hold any whole number here.
    CDrive drive(QStringLiteral("Tovo200"), address, 3, QStringLiteral("Far"));
    auto dialog = open_dialog(drive);
    // isVisible() is true only when the parent window is shown as well, so the checks on the
    // reason label need this call.
    dialog->show();
    auto *box = dialog->findChild<QSpinBox *>(QStringLiteral("sbAddress"));
    auto *reason = dialog->findChild<QLabel *>(QStringLiteral("lbAddressRefused"));
    QPushButton *ok = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);

    // A spin box clamps values to its range, which would turn 300 into 247 without a word. The box
    // must show the drive's real address instead.
    QCOMPARE(box->value(), address);
    QVERIFY(reason->isVisible());
    QCOMPARE(reason->text(), QStringLiteral("Node address %1 is outside 1 to 247: choose another one.").arg(address));
    QVERIFY(!ok->isEnabled());
    // OK is disabled, so the click has no effect: the dialog stays open and the drive keeps its
    // address.
    press(*dialog, QDialogButtonBox::Ok);
    QVERIFY(dialog->isVisible());
    QCOMPARE(drive.address, address);

    box->setValue(12);
    QVERIFY(!reason->isVisible());
    QVERIFY(ok->isEnabled());
    // Going back to the bad value must be refused again, so the check runs on each change and not
    // just at opening.
    box->setValue(address);
    QVERIFY(!ok->isEnabled());
    // The upper limit itself is allowed.
    box->setValue(247);
    press(*dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(drive.address, 247);
}

void TestDriveSetting::path_guard_data()
{
    QTest::addColumn<QString>("type");

    QTest::newRow("subfolder of a type") << "Tovo200/old";
    // Resolves to the existing Tovo300 folder, so a check for existence alone would let it
    // through.
    QTest::newRow("climbs out and back") << "../DBFiles/Tovo300";
    QTest::newRow("dot: the root itself") << ".";
}

void TestDriveSetting::path_guard()
{
    QFETCH(QString, type);
    CDrive drive(type, 1, 1);
    auto dialog = open_dialog(drive);
    QCOMPARE(types(*dialog)->currentIndex(), 0);

    // Each of these folders exists and holds databases; the guard still lists none.
    dialog->update_db_list(type);
    // The box held the versions of Tovo200 before the call, so zero also proves that a refused
    // type clears the old entries.
    QCOMPARE(versions(*dialog)->count(), 0);
}

void TestDriveSetting::root_that_cannot_be_listed_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("missing folder") << "no_such_folder/";
    QTest::newRow("a file") << "DBFiles/loose_file.db";
}

// An unusable root makes the constructor throw, so no dialog exists afterwards. The second row
// shows that an existing path is not enough: it has to be a folder.
void TestDriveSetting::root_that_cannot_be_listed()
{
    QFETCH(QString, path);
    CDrive drive;
    QVERIFY_EXCEPTION_THROWN(CDriveSetting(drive, dir.filePath(path)), std::runtime_error);
}

// This macro creates a QApplication, which the widgets need. The moc include has to stay because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDriveSetting)
#include "tst_drive_setting.moc"
