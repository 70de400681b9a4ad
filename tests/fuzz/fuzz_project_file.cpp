#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"
#include "ProjectFile.h"
#include "SerialPort.h"

#include <QStandardItemModel>

#include <cstddef>
#include <cstdint>
#include <memory>

// Project files travel by e-mail and USB stick. Reading one must end in a project or in an
// exception, whatever the bytes; drives are attached from a small built-in layout instead of the
// parameter databases so that the walk over menus and parameters is reached.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QStandardItemModel tree;
    CSerialPort port;
    const ProjectFile::AttachDrive attach = [&tree](CDrive *drive) {
        if (drive->type != QLatin1String("Tovo200"))
            return;
        for (int id = 0; id < 3; ++id) {
            auto *menu = new CMenu(id, QString::number(id), QStringLiteral("Menu"));
            for (int number = 0; number < 4; ++number) {
                auto record = std::make_shared<CParameter>(menu);
                record->menu = id;
                record->param = number * 2;
                menu->param_list.push_back(record);
            }
            drive->appendRow(menu);
        }
        drive->initiate_status_poll_list();
        tree.appendRow(drive);
    };
    try {
        (void)ProjectFile::read_document(QByteArray(reinterpret_cast<const char *>(data), int(size)), port, attach);
        if (port.timeout())
            (void)ProjectFile::build(port, tree);
    } catch (const std::exception &) {
    }
    return 0;
}
