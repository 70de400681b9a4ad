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
    // Before the window is shown only the layout's geometry is known, not the viewport's.
    layout()->activate();
    const std::unique_ptr<QTextDocument> laid_out(ui->textBrowser->document()->clone());
    // Unbounded: no text of the table wraps, so this is the width it needs.
    laid_out->setTextWidth(-1);
    const QSize content(int(std::ceil(laid_out->size().width())), int(std::ceil(laid_out->size().height())));
    const int frame = 2 * ui->textBrowser->frameWidth();
    const QSize around = size() - ui->textBrowser->size() + QSize(frame, frame);
    QSize wanted = size().expandedTo(content + around);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableSize());
    resize(wanted);
}
