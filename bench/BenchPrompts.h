#pragma once

#include "UserPrompts.h"

#include <QStringList>

// The prompts of the benchmarks that run the real main window: every box is answered with OK and
// remembered (so that a failed set-up can be reported), every save dialog with `save_path`.
class CBenchPrompts : public CUserPrompts
{
public:
    QMessageBox::StandardButton message(QWidget *, QMessageBox::Icon, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons) override
    {
        said << title + QStringLiteral(": ") + text;
        return QMessageBox::Ok;
    }
    QString save_file_name(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return save_path;
    }
    QString open_file_name(QWidget *, const QString &, const QString &) override { return {}; }

    QString save_path;
    QStringList said;
};
