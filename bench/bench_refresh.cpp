#include "Drive.h"
#include "Menu.h"
#include "ParamDbFixture.h"
#include "Parameter.h"
#include "TovoSoftMainWindow.h"
#include "BenchPrompts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <ctime>
#include <iostream>
#include <memory>
#include <sstream>
#include <sys/resource.h>

// The refresh tick while connected, through the real main window on the offscreen platform and the
// virtual drive (the tovo-drive-sim command, a process of its own, so that its work is not counted
// as the program's).
namespace {

const QString TYPE = QStringLiteral("TovoBench");
constexpr int TICK_MENU_ROW = 0;
constexpr int TICK_MENU_SIZE = 120;
constexpr int CPU_MENU_ROW = 1;
constexpr int CPU_MENU_SIZE = 40;
constexpr int CPU_SECONDS = 30;

// The kinds of parameter the table formats, in turn: integer, frequency with 2 places, signed with
// 1 place, hexadecimal digits.
void add_menu(std::vector<FixtureParameter> &list, int menu, int size)
{
    for (int param = 0; param < size; ++param) {
        FixtureParameter p;
        p.menu = menu;
        p.param = param;
        p.en_name = p.cn_name = QStringLiteral("Parameter %1.%2").arg(menu).arg(param);
        p.en_description = p.cn_description = QStringLiteral("A parameter of the benchmark.");
        p.maximum = 1000;
        switch (param % 4) {
        case 1:
            p.dp = 2;
            p.freq_dp = true;
            p.unit = 1;
            p.maximum = 60000;
            break;
        case 2:
            p.dp = 1;
            p.is_signed = true;
            p.minimum = -1000;
            p.unit = 3;
            break;
        case 3:
            p.multi_limit = true;
            p.maximum = 0x1f23;
            p.default_value = 0x0112;
            break;
        }
        list.push_back(p);
    }
}

QString write_database()
{
    std::vector<FixtureParameter> list;
    add_menu(list, 0, TICK_MENU_SIZE);
    add_menu(list, 1, CPU_MENU_SIZE);
    FixtureParameter modifier;
    modifier.menu = 2;
    modifier.maximum = 1;
    for (int param : {27, 28}) {
        modifier.param = param;
        list.push_back(modifier);
    }
    const std::vector<FixtureMenu> menus{{0, QStringLiteral("0"), QStringLiteral("Large"), QStringLiteral("Large")},
                                         {1, QStringLiteral("1"), QStringLiteral("Shown"), QStringLiteral("Shown")},
                                         {2, QStringLiteral("2"), QStringLiteral("Modifiers"), QStringLiteral("Modifiers")}};
    QDir().mkpath(QStringLiteral("DBFiles/") + TYPE);
    return write_param_db(QDir::current().filePath(QStringLiteral("DBFiles/%1/%1_Parameters_V0001.db").arg(TYPE)),
                          menus, list);
}

// The window connected to a virtual drive whose line runs at `baud` (0: instant), showing a menu.
class CConnectedWindow
{
public:
    CConnectedWindow(int baud, int menu_row)
    {
        QDir::setCurrent(dir.path());
        const QString db = write_database();
        const QString link = dir.filePath(QStringLiteral("ttyBENCH"));
        QStringList arguments{QStringLiteral("--db"), db, QStringLiteral("--link"), link, QStringLiteral("--run"),
                              QStringLiteral("fwd"), QStringLiteral("--ramp"), QStringLiteral("500")};
        if (baud > 0)
            arguments << QStringLiteral("--baud") << QString::number(baud);
        sim.start(QStringLiteral(TOVO_RUN_DIR "/tovo-drive-sim"), arguments);
        while (sim.waitForReadyRead(5000)) {
            if (sim.readAll().contains("TOVOSOFT_EXTRA_PORTS="))
                break;
        }
        if (!QFile::exists(link)) {
            failure = "the virtual drive did not start: build tovo-drive-sim";
            return;
        }

        // A pseudo-terminal has no parity, and some kernels refuse to set it on one.
        const QByteArray project = "<TovoSoftProject version=\"3\"><comm_port type=\"serial\"><port>" + link.toUtf8()
            + "</port><baud>" + QByteArray::number(baud > 0 ? baud : 115200)
            + "</baud><stopbits>1</stopbits><parity>N</parity><timeout>0.2</timeout></comm_port><drives>"
              "<drive name=\"Bench\"><type>" + TYPE.toUtf8()
            + "</type><address>1</address><db_version>1</db_version></drive></drives></TovoSoftProject>";
        QFile file(dir.filePath(QStringLiteral("bench.dpj")));
        file.open(QIODevice::WriteOnly);
        file.write(project);
        file.close();

        window = std::make_unique<CTovoSoftMainWindow>(CMainWindowOptions{prompts, QStringLiteral("en_US")});
        {
            std::ostringstream sink;
            std::streambuf *old = std::cout.rdbuf(sink.rdbuf());
            window->load_project(file.fileName());
            std::cout.rdbuf(old);
        }
        window->show();
        auto *view = window->findChild<QTreeView *>(QStringLiteral("project_view"));
        auto *tree = qobject_cast<QStandardItemModel *>(view->model());
        drive = tree->rowCount() == 1 ? as_drive(tree->item(0)) : nullptr;
        if (!drive) {
            failure = "the project did not load: " + prompts->said.join(QStringLiteral("; ")).toStdString();
            return;
        }
        menu = drive->menu_at(menu_row);
        emit view->doubleClicked(menu->index());
        window->findChild<QAction *>(QStringLiteral("actionConnect"))->trigger();
        if (!window->is_connected())
            failure = "could not connect: " + prompts->said.join(QStringLiteral("; ")).toStdString();
    }

    ~CConnectedWindow()
    {
        window.reset();
        sim.terminate();
        sim.waitForFinished(5000);
        QDir::setCurrent(old_dir);
    }

    bool ready(benchmark::State &state) const
    {
        if (failure.empty())
            return true;
        state.SkipWithError(failure.c_str());
        return false;
    }

    QTableWidget *table() const { return window->findChild<QTableWidget *>(QStringLiteral("tb_params")); }

    // What the 100 ms timer runs for a menu of the active drive.
    void tick() const
    {
        drive->update_status();
        window->setup_param_viewer(menu);
        window->update_drive_status();
    }

    QTemporaryDir dir;
    QString old_dir = QDir::currentPath();
    QProcess sim;
    std::shared_ptr<CBenchPrompts> prompts = std::make_shared<CBenchPrompts>();
    std::unique_ptr<CTovoSoftMainWindow> window;
    CDrive *drive = nullptr;
    CMenu *menu = nullptr;
    std::string failure;
};

std::vector<const QTableWidgetItem *> cells(const QTableWidget *table)
{
    std::vector<const QTableWidgetItem *> all;
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < table->columnCount(); ++column)
            all.push_back(table->item(row, column));
    return all;
}

// One tick. Arguments: whether every value changes between ticks (else only what the drive
// changes), and whether the repaint that the tick causes is included (processing the window's
// pending events, which also runs the real timer's ticks when they are due).
void BM_RefreshTick(benchmark::State &state)
{
    const bool changing = state.range(0) != 0;
    const bool paint = state.range(1) != 0;
    CConnectedWindow connected(0, TICK_MENU_ROW);
    if (!connected.ready(state))
        return;
    connected.tick();
    QCoreApplication::processEvents();
    const auto first = cells(connected.table());
    int step = 0;
    for (auto _ : state) {
        if (changing) {
            ++step;
            for (const ParamPtr &p : connected.menu->param_list)
                p->value = p->minimum + step % 7;
        }
        connected.tick();
        if (paint)
            QCoreApplication::processEvents();
    }
    const auto last = cells(connected.table());
    int new_cells = int(last.size() != first.size());
    for (std::size_t i = 0; i < std::min(first.size(), last.size()); ++i)
        new_cells += first[i] != last[i];
    state.counters["rows"] = connected.table()->rowCount();
    state.counters["new_cells"] = new_cells;
}
BENCHMARK(BM_RefreshTick)
    ->ArgNames({"changing", "paint"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double process_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The program's CPU use (GUI thread and communication thread) while connected and showing a
// 40-parameter menu, with the event loop running as it does for the user. Arguments: the line's baud
// rate (0: instant line, the worst case for the polling thread), and whether the trend is shown.
void BM_ConnectedCpu(benchmark::State &state)
{
    CConnectedWindow connected(int(state.range(0)), CPU_MENU_ROW);
    if (!connected.ready(state))
        return;
    // The trend records either way; with it shown its chart is redrawn too.
    if (state.range(1) != 0)
        connected.window->findChild<QAction *>(QStringLiteral("actionShowTrend"))->trigger();
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    double process = 0;
    double gui = 0;
    for (auto _ : state) {
        const double process_start = process_cpu_seconds();
        const double gui_start = thread_cpu_seconds();
        QTimer::singleShot(CPU_SECONDS * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        process = process_cpu_seconds() - process_start;
        gui = thread_cpu_seconds() - gui_start;
    }
    if (!connected.window->is_connected())
        state.SkipWithError("the connection was lost while measuring");
    state.counters["cpu_percent"] = 100.0 * process / CPU_SECONDS;
    state.counters["gui_thread_percent"] = 100.0 * gui / CPU_SECONDS;
    state.counters["rows"] = connected.table()->rowCount();
}
BENCHMARK(BM_ConnectedCpu)
    ->ArgNames({"baud", "trend"})
    ->Args({9600, 0})
    ->Args({9600, 1})
    ->Args({115200, 0})
    ->Args({115200, 1})
    ->Args({0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
