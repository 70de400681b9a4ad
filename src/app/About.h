#pragma once

#include <QDialog>

namespace Ui {
class About;
}

// The modal box with the program's name and version.
class CAbout : public QDialog
{
    Q_OBJECT

public:
    explicit CAbout(QWidget *parent);
    ~CAbout() override;

private:
    Ui::About *ui;
};
