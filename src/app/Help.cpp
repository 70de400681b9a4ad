#include "Help.h"

#include "ui_Help.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTextDocument>

#include <cmath>
#include <memory>

CHelp::CHelp(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::Help)
{
    ui->setupUi(this);
    fit_document();
}

CHelp::~CHelp()
{
    delete ui;
}

void CHelp::fit_document()
{
    // How much room the table needs depends on the font and the language: the window opens large
    // enough to show all of it unscrolled, never smaller than its layout, never beyond the screen.
    layout()->activate();
    const std::unique_ptr<QTextDocument> laid_out(ui->textBrowser->document()->clone());
    laid_out->setTextWidth(laid_out->idealWidth());
    const QSize content(int(std::ceil(laid_out->size().width())), int(std::ceil(laid_out->size().height())));
    const QSize around = size() - ui->textBrowser->viewport()->size();
    QSize wanted = size().expandedTo(content + around);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableSize());
    resize(wanted);
}
