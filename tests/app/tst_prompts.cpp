/*
 * Opens the real file dialogs and message boxes through CWidgetPrompts and checks both what they
 * show and what the call returns. A prompt call blocks until its dialog closes, so each test first
 * arms a handler with when_up and only then makes the call. The handler runs while the dialog is
 * up, copies what it needs into the test's locals and closes the dialog, which lets the call
 * return. The assertions come after that, starting with the flag that tells whether a dialog came
 * at all.
 */
#include "AppTestSupport.h"
#include "UserPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

// The real dialogs behind the prompt seam, on the offscreen platform: what the user gets from them.
class TestPrompts : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    CWidgetPrompts prompts;

    // Runs `act` on the modal dialog of type T as soon as it is up; false when none came.
    template<class T>
    std::shared_ptr<bool> when_up(std::function<void(T *)> act)
    {
        // Shared ownership, because the handler sets the flag after this function has returned and
        // the test reads it later still.
        auto seen = std::make_shared<bool>(false);
        when_modal_up<T>(this, [act, seen](T *dialog) {
            *seen = true;
            // `act` usually holds references to the test's locals, so the prompt call has to be
            // made in the same test function. It must also close the dialog, or the call never
            // returns.
            act(dialog);
        });
        return seen;
    }

private slots:
    // The suffix is passed without its dot. A typed name that already has a suffix is kept, even a
    // different one: "plant.xml" with "dpj" stays "plant.xml" and does not become "plant.xml.dpj".
    void save_dialog_adds_the_suffix_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("returned");
        QTest::newRow("project without suffix") << "plant" << "dpj" << "plant.dpj";
        QTest::newRow("backup without suffix") << "main" << "par" << "main.par";
        QTest::newRow("suffix given") << "plant.dpj" << "dpj" << "plant.dpj";
        QTest::newRow("another suffix given") << "plant.xml" << "dpj" << "plant.xml";
    }

    void save_dialog_adds_the_suffix()
    {
        QFETCH(QString, typed);
        QFETCH(QString, suffix);
        QFETCH(QString, returned);
        QStringList filters;
        QString chosen_filter;
        const auto seen = when_up<QFileDialog>([&](QFileDialog *dialog) {
            filters = dialog->nameFilters();
            chosen_filter = dialog->selectedNameFilter();
            // Typed over the proposed name, then Enter, as the user does.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // The line edit is found by the object name Qt gives it inside its own dialog. Without
            // it the dialog is rejected, so the test fails on the returned path instead of hanging
            // in the modal call.
            if (!name) {
                dialog->reject();
                return;
            }
            name->selectAll();
            QTest::keyClicks(name, typed);
            QTest::keyClick(name, Qt::Key_Return);
        });
        const QString filter = QLatin1String("*.") + suffix;
        const QString path = prompts.save_file_name(nullptr, QStringLiteral("Save project as"),
                                                    dir.filePath(QStringLiteral("proposed")), filter, suffix);
        QVERIFY(*seen);
        QCOMPARE(filters, QStringList{filter});
        QCOMPARE(chosen_filter, filter);
        // A bare typed name lands in the folder of the proposed path: "plant" comes back as
        // plant.dpj inside `dir`.
        QCOMPARE(path, dir.filePath(returned));
    }

    void save_dialog_proposes_the_name()
    {
        QString proposed;
        const auto seen = when_up<QFileDialog>([&](QFileDialog *dialog) {
            // `value(0)` gives an empty string when nothing is selected, so that case fails in the
            // comparison below instead of indexing an empty list.
            proposed = dialog->selectedFiles().value(0);
            dialog->reject();
        });
        const QString path = prompts.save_file_name(nullptr, QStringLiteral("Save parameters to file"),
                                                    dir.filePath(QStringLiteral("Tovo200-Main.par")),
                                                    QStringLiteral("*.par"), QStringLiteral("par"));
        QVERIFY(*seen);
        QCOMPARE(proposed, dir.filePath(QStringLiteral("Tovo200-Main.par")));
        // A rejected dialog is reported as an empty path.
        QVERIFY(path.isEmpty());
    }

    void open_dialog_offers_every_filter()
    {
        QStringList filters;
        const auto seen = when_up<QFileDialog>([&](QFileDialog *dialog) {
            filters = dialog->nameFilters();
            dialog->reject();
        });
        const QString path = prompts.open_file_name(nullptr, QStringLiteral("Open project"),
                                                    QStringLiteral("*.dpj;;All files (*)"));
        QVERIFY(*seen);
        // The ";;" in the argument separates filters, so one string becomes two entries, in the
        // order given.
        QCOMPARE(filters, (QStringList{"*.dpj", "All files (*)"}));
        QVERIFY(path.isEmpty());
    }

    void box_is_wide_enough_for_its_title_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("short text") << "Communication port invalid" << "Setup the comm port first!";
        // Here the text is far narrower than the title, so a box sized by its text alone would be
        // too small.
        QTest::newRow("one word") << "No access to the serial port" << "No.";
        QTest::newRow("Chinese") << QString::fromUtf8("通讯端口无效") << QString::fromUtf8("请先设置通讯端口！");
    }

    // A window manager cuts a title that is wider than its box; the frame also holds the window's
    // icon and buttons beside the title.
    void box_is_wide_enough_for_its_title()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        int width = 0;
        int needed = 0;
        const auto seen = when_up<QMessageBox>([&](QMessageBox *box) {
            // Measured inside the handler, while the box exists. The title's width is taken in the
            // box's font made bold, and the allowance for the rest of the frame is added to it.
            QFont title_font = box->font();
            title_font.setBold(true);
            needed = QFontMetrics(title_font).horizontalAdvance(title) + CWidgetPrompts::TITLE_BAR_ALLOWANCE;
            width = box->width();
            box->button(QMessageBox::Abort)->click();
        });
        prompts.message(nullptr, QMessageBox::Critical, title, text, QMessageBox::Abort);
        QVERIFY(*seen);
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
    }

    void box_holds_its_details()
    {
        QString text;
        QString details;
        const auto seen = when_up<QMessageBox>([&](QMessageBox *box) {
            text = box->text();
            details = box->detailedText();
            // This click closes the box and also decides the answer compared below.
            box->button(QMessageBox::Ok)->click();
        });
        const QMessageBox::StandardButton answer = prompts.message_with_details(
            nullptr, QMessageBox::Warning, QStringLiteral("Values not matched"), QStringLiteral("Two of them."),
            QStringLiteral("A F0.05\nA F0.99"), QMessageBox::Ok);
        QVERIFY(*seen);
        QCOMPARE(answer, QMessageBox::Ok);
        QCOMPARE(text, QStringLiteral("Two of them."));
        QCOMPARE(details, QStringLiteral("A F0.05\nA F0.99"));
    }
};

// The moc output is included after this because the Q_OBJECT class is defined in a source file,
// not in a header.
QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
