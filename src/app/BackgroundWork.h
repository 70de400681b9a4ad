#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QProgressDialog;
class QWidget;

// Runs one long exchange (a connect's probe, a backup, a restore) on a thread of its own while the
// window stays painted and responsive. A modal progress dialog with Cancel comes up when the work
// takes longer than a glance; until then user input waits, so that no command can slip in
// between. Cancel only asks: the work looks at cancel_requested() where stopping is safe, and
// `on_cancel` may cut short a wait on the line.
class CBackgroundWork : public QObject
{
    Q_OBJECT

public:
    // `maximum` 0 shows a busy bar, 100 a percentage fed through set_progress.
    CBackgroundWork(QWidget *parent, const QString &label, int maximum);
    ~CBackgroundWork() override;

    void on_cancel(std::function<void()> action) { cancel_action = std::move(action); }
    const std::atomic<bool> &cancel_requested() const { return cancelled; }

    // Returns once `work` has ended; what it threw is thrown here, on the calling thread.
    void run(const std::function<void()> &work);

    // How long the dialog waits before it shows: a fast exchange should not flash a window.
    static constexpr int SHOW_AFTER_MS = 300;

public slots:
    void set_progress(int percent);

private:
    void cancel();

    QProgressDialog *dialog;
    std::atomic<bool> cancelled{false};
    std::function<void()> cancel_action;
};
