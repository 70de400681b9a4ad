/*
 * Fills the dialog from its generated form and deletes that form with it.
 */
#include "About.h"

#include "ui_About.h"

CAbout::CAbout(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::About)
{
    ui->setupUi(this);
}

CAbout::~CAbout()
{
    delete ui;
}
