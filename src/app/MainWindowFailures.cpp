#include "TovoSoftMainWindow.h"

#include "ProjectFile.h"
#include "SerialPort.h"

#include <QDir>

bool CTovoSoftMainWindow::show_port_failure(const CSerialError &error)
{
    const QString name = QDir::toNativeSeparators(error.port());
    QString title;
    // Names the port or file as %1.
    QString text;
    switch (error.kind()) {
    case CSerialError::NO_SUCH_DEVICE:
        //: Title of an error box; the user guide's troubleshooting lists every one.
        title = tr("Serial port not found");
        text = tr("The serial port %1 does not exist.\n\nPlug in the serial adapter, or choose another port in "
                  "Comm Setting, then connect again.");
        break;
    case CSerialError::BUSY:
        //: Title of an error box; the user guide's troubleshooting lists every one.
        title = tr("Serial port busy");
        text = tr("The serial port %1 is in use by another program.\n\nClose the program that uses it (another "
                  "TovoSoft window, a terminal program), or choose another port in Comm Setting, then connect "
                  "again.");
        break;
    case CSerialError::PERMISSION_DENIED:
        //: Title of an error box; the user guide's troubleshooting lists every one.
        title = tr("No access to the serial port");
        text = tr("You are not allowed to open the serial port %1.\n\nOn Linux, serial ports belong to the group "
                  "dialout: add your user to it (sudo usermod -aG dialout $USER), log out and in again, then "
                  "connect again.");
        break;
    case CSerialError::OTHER:
        return false;
    }
    prompts_->message_with_details(this, QMessageBox::Critical, title, text.arg(name),
                                   QString::fromLocal8Bit(error.what()), QMessageBox::Abort);
    return true;
}

void CTovoSoftMainWindow::show_project_failure(const QString &path, const ProjectFile::ReadError &error)
{
    const QString name = QDir::toNativeSeparators(path);
    QString title;
    // Names the port or file as %1.
    QString text;
    switch (error.kind()) {
    case ProjectFile::ReadError::CANNOT_OPEN:
        //: Title of an error box; the user guide's troubleshooting lists every one.
        title = tr("Cannot open the project file");
        text = tr("The project file %1 could not be opened.\n\nCheck that the file is there and that you may "
                  "read it.");
        break;
    case ProjectFile::ReadError::NOT_A_PROJECT:
        //: Title of an error box; the user guide's troubleshooting lists every one.
        title = tr("Project file incorrect");
        text = tr("%1 is not a TovoSoft project file.\n\nChoose a project file (*.dpj) saved by this version of "
                  "TovoSoft.");
        break;
    case ProjectFile::ReadError::DAMAGED:
        //: Title of an error box; the user guide's troubleshooting lists every one.
        title = tr("Project file damaged");
        text = tr("The project file %1 is damaged and was read only up to the damage: a drive there shows the "
                  "values read before it, and the details list those that were not read.\n\nThe file itself is "
                  "left as it is. Open a copy of it that is whole, or set the project up again.");
        break;
    case ProjectFile::ReadError::NOT_WELL_FORMED:
        //: Title of an error box; the user guide's troubleshooting lists every one.
        title = tr("Project file damaged");
        text = tr("The project file %1 is damaged: its text is cut short or broken, so nothing of it was read.\n\n"
                  "The file itself is left as it is. Open a copy of it that is whole, or set the project up again.");
        break;
    case ProjectFile::ReadError::NO_DATABASE:
        //: Title of an error box; the user guide's troubleshooting lists every one.
        title = tr("Parameter database missing");
        text = tr("The project file %1 holds a drive whose parameter database is not on this computer, and was "
                  "read only up to that drive.\n\nInstall the parameter database in the folder DBFiles, then open "
                  "the project again.");
        break;
    }
    prompts_->message_with_details(this, QMessageBox::Critical, title, text.arg(name),
                                   QString::fromLocal8Bit(error.what()), QMessageBox::Abort);
}
