#include "BackgroundWork.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

CBackgroundWork::CBackgroundWork(QWidget *parent, const QString &label, int maximum)
    : QObject(parent)
    , dialog(new QProgressDialog(label, tr("Cancel"), 0, maximum, parent))
{
    dialog->setObjectName(QStringLiteral("work_progress"));
    // The label names drives and files as the user named them, which is no markup.
    auto *plain = new QLabel(dialog);
    plain->setTextFormat(Qt::PlainText);
    dialog->setLabel(plain);
    dialog->setLabelText(label);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Shown by run() itself, not by the dialog's own timer.
    dialog->setMinimumDuration(24 * 3600 * 1000);
    dialog->setValue(0);
    connect(dialog, &QProgressDialog::canceled, this, &CBackgroundWork::cancel);
}

CBackgroundWork::~CBackgroundWork()
{
    delete dialog;
}

void CBackgroundWork::set_progress(int percent)
{
    if (dialog->maximum() > 0)
        dialog->setValue(percent);
}

void CBackgroundWork::cancel()
{
    if (cancelled.exchange(true))
        return;
    dialog->setLabelText(dialog->labelText() + QLatin1Char('\n') + tr("Cancelling…"));
    dialog->setCancelButtonText(QString());
    if (cancel_action)
        cancel_action();
}

void CBackgroundWork::run(const std::function<void()> &work)
{
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    // The pointer that says "working, but you may still click" (Cancel).
    QApplication::setOverrideCursor(Qt::BusyCursor);
    worker->start();

    // First a short wait in which user input is held back (it is handled afterwards, when the
    // modal dialog keeps it from the window), then the dialog for as long as the work takes.
    QTimer glance;
    glance.setSingleShot(true);
    connect(&glance, &QTimer::timeout, &loop, &QEventLoop::quit);
    glance.start(SHOW_AFTER_MS);
    if (!worker->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!worker->isFinished()) {
        dialog->show();
        loop.exec();
    }
    worker->wait();
    QApplication::restoreOverrideCursor();
    dialog->hide();
    if (failure)
        std::rethrow_exception(failure);
}
