/*
 * Times saving and loading one generated project through the real main window. Both benchmarks
 * first build a LargeProject, which writes a short seed file, lets the window load it, changes the
 * values and saves the result over the seed. The timed loops then work on that same path. No user
 * is present, so CBenchPrompts answers the boxes, and its record of titles and errors tells
 * whether a step worked. The fixture changes the working directory of the whole process and puts
 * it back when it is destroyed.
 */
#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"
#include "TovoSoftMainWindow.h"
#include "UserPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>

// Saving and loading a large project through the main window: 16 drives of the largest shipped
// database (Tovo300 V0001, 18 menus, 485 parameters each). Loading includes what the user waits
// for: emptying the tree, parsing, attaching every drive from its database and setting the values.
namespace {

constexpr int DRIVES = 16;
const char *const LARGEST_TYPE = "Tovo300";
constexpr int LARGEST_VERSION = 1;

// Answers every box with its first button and remembers the last title, so that a run can tell a
// success box from an error box.
class CBenchPrompts : public CUserPrompts
{
public:
    QMessageBox::StandardButton message(QWidget *, QMessageBox::Icon icon, const QString &title, const QString &,
                                        QMessageBox::StandardButtons) override
    {
        // The title is kept for every icon, but only critical boxes count as errors. The count is
        // never reset, so one error while the project is built is enough to make ready() refuse
        // the run.
        last_title = title;
        if (icon == QMessageBox::Critical)
            ++errors;
        return QMessageBox::Ok;
    }
    QString save_file_name(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        // An empty name is what a cancelled file dialog gives. The benchmarks hand their path to
        // the window directly.
        return {};
    }
    QString open_file_name(QWidget *, const QString &, const QString &) override { return {}; }

    QString last_title;
    int errors = 0;
};

// Keeps the diagnostics of attaching ("db path: ...") out of the benchmark's report.
class CQuietStdout
{
public:
    // Installing the new buffer returns the one it replaces, which is kept for the destructor.
    // sink must stay declared before old, because members are built in that order and its buffer
    // is used here.
    CQuietStdout()
        : old(std::cout.rdbuf(sink.rdbuf()))
    {
    }
    // Runs before sink is destroyed, so std::cout is never left with a dead buffer.
    ~CQuietStdout() { std::cout.rdbuf(old); }

private:
    std::ostringstream sink;
    std::streambuf *old;
};

// A working directory with the run directory's databases and a window holding the large project,
// saved once as large.dpj.
struct LargeProject
{
    QTemporaryDir dir;
    // Read before the constructor's body changes the directory.
    QString old_dir = QDir::currentPath();
    std::shared_ptr<CBenchPrompts> prompts = std::make_shared<CBenchPrompts>();
    std::unique_ptr<CTovoSoftMainWindow> window;
    QString path;
    int parameters = 0;

    LargeProject()
    {
        QDir::setCurrent(dir.path());
        QFile::link(QStringLiteral(TOVO_RUN_DIR "/DBFiles"), dir.filePath(QStringLiteral("DBFiles")));
        window = std::make_unique<CTovoSoftMainWindow>(CMainWindowOptions{prompts, QStringLiteral("en_US")});

        QByteArray drives;
        // Names and addresses count from 1: i = 0 gives "Drive 1" at address 1, i = 15 gives
        // "Drive 16" at address 16. The seed holds no parameter values.
        for (int i = 0; i < DRIVES; ++i)
            drives += "<drive name=\"Drive " + QByteArray::number(i + 1) + "\"><type>" + LARGEST_TYPE +
                      "</type><address>" + QByteArray::number(i + 1) + "</address><db_version>" +
                      QByteArray::number(LARGEST_VERSION) + "</db_version></drive>";
        const QByteArray seed = "<TovoSoftProject version=\"3\"><comm_port type=\"serial\"><port>/dev/ttyUSB0</port>"
                                "<baud>115200</baud><stopbits>1</stopbits><parity>E</parity><timeout>0.04</timeout>"
                                "</comm_port><drives>" +
                                drives + "</drives></TovoSoftProject>";
        path = dir.filePath(QStringLiteral("large.dpj"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(seed);
        file.close();

        // Lives to the end of the constructor, so it covers the load and the save below.
        const CQuietStdout quiet;
        window->load_project(path);
        auto *tree = qobject_cast<QStandardItemModel *>(window->findChild<QTreeView *>("project_view")->model());
        for (int row = 0; row < tree->rowCount(); ++row) {
            const CDrive *drive = as_drive(tree->item(row));
            for (int menu_row = 0; menu_row < drive->database_menu_count(); ++menu_row)
                for (const ParamPtr &p : drive->menu_at(menu_row)->param_list) {
                    // Makes the values differ between drives: for a maximum of 1000 the first
                    // drive gets 1000 and the sixteenth 985.
                    p->value = p->maximum - row;
                    ++parameters;
                }
        }
        // Replaces the seed, so that loading and file_bytes deal with the full project.
        window->save_project_file(path);
    }

    ~LargeProject()
    {
        // The window goes while its working directory is still current and present; dir removes
        // the directory only after this body.
        window.reset();
        QDir::setCurrent(old_dir);
    }

    bool ready(benchmark::State &state) const
    {
        // A load that raised no critical box but gave no parameters is caught by the second test.
        if (prompts->errors > 0 || parameters == 0) {
            state.SkipWithError("the large project could not be built: are the databases in the run directory?");
            return false;
        }
        return true;
    }

    void report(benchmark::State &state) const
    {
        state.counters["drives"] = DRIVES;
        state.counters["parameters"] = parameters;
        // Read after the loop, so a save run reports the size of the file it wrote last.
        state.counters["file_bytes"] = double(QFileInfo(path).size());
    }
};

void BM_SaveLargeProject(benchmark::State &state)
{
    LargeProject project;
    if (!project.ready(state))
        return;
    for (auto _ : state) {
        project.window->save_project_file(project.path);
        // Compared with the exact English text, so it depends on the window being created for
        // en_US.
        if (project.prompts->last_title != QLatin1String("Project Saved successfully!")) {
            state.SkipWithError("saving failed");
            break;
        }
    }
    project.report(state);
}
// The library may call the function several times to find enough iterations for two seconds. Each
// call builds a new project, outside the timed loop.
BENCHMARK(BM_SaveLargeProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadLargeProject(benchmark::State &state)
{
    LargeProject project;
    if (!project.ready(state))
        return;
    for (auto _ : state) {
        // Made anew in each pass, so the captured text does not pile up.
        const CQuietStdout quiet;
        project.window->load_project(project.path);
        if (project.prompts->errors > 0) {
            state.SkipWithError("loading failed");
            break;
        }
    }
    auto *tree = project.window->findChild<QTreeView *>("project_view")->model();
    // Also shows that each load emptied the tree first: two loads that added up would leave 32
    // rows.
    if (tree->rowCount() != DRIVES)
        state.SkipWithError("the project did not load all of its drives");
    project.report(state);
}
BENCHMARK(BM_LoadLargeProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
