#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

// The program's icons live in the static library tovo_app and must be registered by hand.
inline void init_app_resources()
{
    Q_INIT_RESOURCE(resources);
}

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
