#include "Help.h"

#include "ui_Help.h"

CHelp::CHelp(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::Help)
{
    ui->setupUi(this);
}

CHelp::~CHelp()
{
    delete ui;
}
