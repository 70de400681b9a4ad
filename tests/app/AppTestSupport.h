#pragma once

#include "ScriptedPrompts.h"
#include "TovoSoftMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

// The program's icons live in the static library tovo_app and must be registered by hand.
inline void init_app_resources()
{
    Q_INIT_RESOURCE(resources);
}

// A named widget or action of the main window; a missing one is a broken test, not a result.
template<class T>
T *window_child(const CTovoSoftMainWindow &window, const char *name)
{
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("the main window has no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

// Runs `act` on the modal widget of type T at the next turn of an event loop, which the modal
// widget runs. A modal widget of another type is closed instead, so that no test waits on it.
template<class T>
void when_modal_up(QObject *context, std::function<void(T *)> act)
{
    QTimer::singleShot(0, context, [act] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *wanted = qobject_cast<T *>(modal))
            act(wanted);
        else if (modal)
            modal->close();
    });
}

// Makes writes of more than `bytes` fail in this process while it lives, like a full disk.
class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~CFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }

private:
    rlimit saved{};
};

// Every test function runs in a fresh, empty working directory: the program keeps its settings,
// log and catalogue there.
class CTempWorkDir
{
public:
    CTempWorkDir()
        : old_dir(QDir::currentPath())
    {
        QVERIFY2(dir.isValid(), "cannot create a temporary directory");
        QVERIFY(QDir::setCurrent(dir.path()));
    }
    ~CTempWorkDir() { QDir::setCurrent(old_dir); }

    QString path(const QString &name) const { return dir.filePath(name); }

    // Puts the Chinese catalogue built into the run directory beside the program.
    void copy_catalogue() const
    {
        const QString built = QStringLiteral(TOVO_RUN_DIR "/zh_CN.qm");
        QVERIFY2(QFile::exists(built), "zh_CN.qm is missing from the run directory: build tovo_translations");
        QVERIFY(QFile::copy(built, path(QStringLiteral("zh_CN.qm"))));
    }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }

private:
    QTemporaryDir dir;
    QString old_dir;
};

// Base of the window tests: a real main window, started in a fresh working directory with
// scripted prompts. Call set_up() from init() and tear_down() from cleanup().
class CWindowFixture : public QObject
{
protected:
    std::unique_ptr<CTempWorkDir> work;
    std::shared_ptr<CScriptedPrompts> prompts;
    std::unique_ptr<CTovoSoftMainWindow> window;

    void set_up(bool with_catalogue)
    {
        work = std::make_unique<CTempWorkDir>();
        if (with_catalogue)
            work->copy_catalogue();
        prompts = std::make_shared<CScriptedPrompts>();
    }

    void start(const QString &locale)
    {
        window = std::make_unique<CTovoSoftMainWindow>(CMainWindowOptions{prompts, locale});
    }

    // Closes the window before the working directory goes, and fails on any prompt left unscripted.
    void tear_down()
    {
        window.reset();
        work.reset();
        VERIFY_NO_UNEXPECTED_PROMPTS(*prompts);
    }

    template<class T>
    T *child(const char *name) const
    {
        return window_child<T>(*window, name);
    }
    QAction *action(const char *name) const { return child<QAction>(name); }
    // The line a transfer's summary ends with: where the log file it mentions is.
    QString log_file_line() const
    {
        return QStringLiteral("\nLog file: %1").arg(QDir::toNativeSeparators(work->path(QStringLiteral("log.txt"))));
    }
    // Whether a value editor (a number box or the digit lists) is up.
    bool editor_shown() const
    {
        return !child<QWidget>("frame_sb")->isHidden() || !child<QWidget>("frame_cb")->isHidden();
    }
};
