#pragma once

#include <QDialog>

namespace Ui {
class Help;
}

// The non-modal window that relates status codes, Modbus exception codes and their messages.
class CHelp : public QDialog
{
    Q_OBJECT

public:
    explicit CHelp(QWidget *parent);
    ~CHelp() override;

private:
    void fit_document();

    Ui::Help *ui;
};
