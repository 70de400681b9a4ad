#include "TovoSoftMainWindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The icons live in a static library, whose resources are not registered by themselves.
    Q_INIT_RESOURCE(resources);
    CTovoSoftMainWindow window;
    window.show();
    return app.exec();
}
